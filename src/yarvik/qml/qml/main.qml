import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// The main window: the main layer under the connect and login overlays, one of the three showing
// by the states of the link and the login; popups open above whichever shows.
ApplicationWindow {
    id: mainWindow
    objectName: "mainWindow"

    // What quitting does; the views' tests replace it. Qt.exit, not Qt.quit: quit asks the windows
    // to close first, and the main window refuses while the network session is up.
    property var quitApplication: function() { Qt.exit(0) }

    visible: true
    // The first size: without a window manager nothing else sizes the window.
    width: 600
    height: 760
    minimumWidth: 520
    minimumHeight: 640
    title: "ZARN Pilot Client"
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowMinMaxButtonsHint | Qt.WindowCloseButtonHint
           | (MainViewModel.windowPinnedOnTop ? Qt.WindowStaysOnTopHint : 0)

    Component.onCompleted: Creator.setMainWindow(mainWindow)

    onClosing: function(close) {
        if (SimulatorData.networkStatus === SimulatorData.CONNECTED) {
            close.accepted = false
            PopupManager.showPopup("AppCloseConfirmation")
            return
        }
        mainWindow.quitApplication()
    }

    MainLayer {
        id: mainLayer
        objectName: "mainLayer"
        anchors.fill: parent
    }

    ConnectOverlay {
        id: connectOverlay
        objectName: "connectOverlay"
        anchors.fill: parent
        onConnected: {
            if (LoginViewModel.state === LoginViewModel.INPUT)
                loginOverlay.forceActiveFocus()
            else
                mainLayer.forceActiveFocus()
        }
    }

    LoginOverlay {
        id: loginOverlay
        objectName: "loginOverlay"
        anchors.fill: parent
        onUserAuthorized: mainLayer.forceActiveFocus()
    }
}
