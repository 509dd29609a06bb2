import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// The TCAS traffic display in a window of its own. It repaints on every change of the TCAS view
// model and once a second; each paint reads the traffic and the own position once, on the GUI
// thread, and draws from that snapshot (TCASDisplay, painted natively).
ApplicationWindow {
    id: window

    readonly property var filterTexts: ["ALL", "NORM", "ABV", "BLW"]
    readonly property var modeTexts: ["STBY", "TA", "TA/RA"]

    title: "TCAS"
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowMinMaxButtonsHint | Qt.WindowCloseButtonHint
           | Qt.WindowMinimizeButtonHint
    width: 440
    height: 440
    minimumWidth: 440
    minimumHeight: 440

    // Opens beside the main window, not over it nor over the Auto UNICOM window.
    function placeBesideMainWindow() {
        Creator.placeBesideMainWindow(window, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight,
                                      PopupManager.openWindows())
    }

    Component.onCompleted: {
        placeBesideMainWindow()
        MainViewModel.tcasWindowVisible = true
    }
    onClosing: {
        MainViewModel.tcasWindowVisible = false
        PopupManager.closeWindow("TCAS")
    }

    Connections {
        target: MainViewModel
        function onRequestCloseTCASWindow() { window.close() }
    }

    background: Rectangle { color: "black" }

    TCASDisplay {
        id: display
        objectName: "tcasCanvas"
        anchors.fill: parent
        viewModel: TCASViewModel
        simulatorData: SimulatorData

        Component.onCompleted: TCASViewModel.dataChanged.connect(display.requestPaint)
        Component.onDestruction: TCASViewModel.dataChanged.disconnect(display.requestPaint)

        Timer {
            objectName: "repaintTimer"
            interval: 1000
            repeat: true
            running: true
            onTriggered: display.requestPaint()
        }
    }

    Button {
        objectName: "rangeDownButton"
        x: 5
        y: 2
        width: 50
        text: "-"
        onClicked: TCASViewModel.decreaseRange()
    }
    Button {
        objectName: "rangeUpButton"
        x: 60
        y: 2
        width: 50
        text: "+"
        onClicked: TCASViewModel.increaseRange()
    }
    Button {
        objectName: "filterButton"
        anchors.right: parent.right
        anchors.rightMargin: 2
        y: 2
        width: 90
        font.pixelSize: 12
        text: window.filterTexts[TCASViewModel.filter] || ""
        onClicked: TCASViewModel.changeFilter()
    }
    Button {
        objectName: "modeButton"
        x: 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        width: 90
        font.pixelSize: 12
        text: window.modeTexts[TCASViewModel.mode] || ""
        onClicked: TCASViewModel.changeMode()
    }
    Button {
        objectName: "soundButton"
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 2
        width: 100
        font.pixelSize: 12
        text: TCASViewModel.soundOn ? "SND ON" : "SND OFF"
        onClicked: TCASViewModel.toggleSoundOn()
    }
}
