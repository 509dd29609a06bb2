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

    // The first size, and the size the layers are laid out for.
    readonly property int designWidth: 600
    readonly property int designHeight: 760
    // A window larger than that draws everything larger, fonts included, rather than stretching the
    // layout around small text: the layers are laid out at the window's size divided by this factor
    // and drawn enlarged by it. Never below 1: smaller windows are laid out as they are.
    readonly property real uiScale: Math.min(2.5, Math.max(1, Math.min(width / designWidth, height / designHeight)))

    visible: true
    // Without a window manager nothing else sizes the window.
    width: designWidth
    height: designHeight
    minimumWidth: 520
    minimumHeight: 640
    title: "ZARN Pilot Client"
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowMinMaxButtonsHint | Qt.WindowCloseButtonHint
           | (MainViewModel.windowPinnedOnTop ? Qt.WindowStaysOnTopHint : 0)

    Component.onCompleted: Creator.setMainWindow(mainWindow)

    // Popups, drop-downs and menus are drawn in the window's overlay; scaled like the layers, they
    // grow with the window too. Scaling each popup would not do: the style's open animation sets
    // a popup's own scale. A popup of the window is placed in the window's coordinates and laid out
    // in the layers' units (Creator's centreInMainWindow and layoutWidth).
    Binding {
        target: mainWindow.Overlay.overlay
        property: "transformOrigin"
        value: Item.TopLeft
    }
    Binding {
        target: mainWindow.Overlay.overlay
        property: "scale"
        value: mainWindow.uiScale
    }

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
        width: mainWindow.width / mainWindow.uiScale
        height: mainWindow.height / mainWindow.uiScale
        scale: mainWindow.uiScale
        transformOrigin: Item.TopLeft
    }

    ConnectOverlay {
        id: connectOverlay
        objectName: "connectOverlay"
        width: mainWindow.width / mainWindow.uiScale
        height: mainWindow.height / mainWindow.uiScale
        scale: mainWindow.uiScale
        transformOrigin: Item.TopLeft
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
        width: mainWindow.width / mainWindow.uiScale
        height: mainWindow.height / mainWindow.uiScale
        scale: mainWindow.uiScale
        transformOrigin: Item.TopLeft
        onUserAuthorized: mainLayer.forceActiveFocus()
    }
}
