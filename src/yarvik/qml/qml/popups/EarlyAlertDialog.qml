import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown instead of the main window when another instance already runs; OK ends the program
// with status 1.
ApplicationWindow {
    visible: true
    minimumWidth: 400
    minimumHeight: 150
    title: "ZARN Tarvelin: Yarvik"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10

        Label {
            Layout.fillWidth: true
            text: "Another instance of the Yarvik is already open. Please close that instance before starting another."
            font.pixelSize: 14
            wrapMode: Text.WordWrap
        }
        Button {
            objectName: "okButton"
            Layout.alignment: Qt.AlignHCenter
            text: "OK"
            focus: true
            onClicked: Qt.exit(1)
        }
    }
}
