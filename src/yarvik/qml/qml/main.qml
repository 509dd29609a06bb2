import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik.SimulatorData 1.0
import Yarvik.Configuration 1.0

// The main window. Its layers (connect and login overlays, main layer) are added with the views;
// until then it shows the logo and what the plugin reports.
ApplicationWindow {
    id: mainWindow
    visible: true
    // The minimum as the first size: without a window manager nothing else sizes the window.
    width: 520
    height: 640
    minimumWidth: 520
    minimumHeight: 640
    title: "ZARN Pilot Client"
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowMinMaxButtonsHint | Qt.WindowCloseButtonHint

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/zarn/imports/Yarvik/images/zarn_logo.png"
            Layout.preferredWidth: mainWindow.width * 0.3
            Layout.preferredHeight: mainWindow.width * 0.3
            fillMode: Image.PreserveAspectFit
        }
        Label {
            objectName: "pluginAddress"
            Layout.alignment: Qt.AlignHCenter
            text: "Vembrel: " + ExternalUIConfiguration.address()
        }
        Label {
            objectName: "networkCallsign"
            Layout.alignment: Qt.AlignHCenter
            text: SimulatorData.networkStatus === SimulatorData.CONNECTED
                  ? "Online as " + SimulatorData.networkCallsign : "Offline"
        }
        Label {
            objectName: "radios"
            Layout.alignment: Qt.AlignHCenter
            text: "COM1 " + (SimulatorData.radioCom1Freq / 1000).toFixed(3)
                  + "   COM2 " + (SimulatorData.radioCom2Freq / 1000).toFixed(3)
        }
    }
}
