import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// Asks before closing while online. "Yes" ends the network session and quits once the plugin
// reports it down, or after quitTimeoutMs without that report, so the program can always be closed.
PopupBase {
    id: popup

    property int quitTimeoutMs: 5000
    // What quitting does; the views' tests replace it. Qt.exit, not Qt.quit: quit asks the windows
    // to close first, and the main window refuses while the network session is up.
    property var quitApplication: function() { Qt.exit(0) }
    property bool quitRequested: false
    property bool quitDone: false

    width: 400
    height: 150
    popupTitle: "Confirmation"

    function quitNow() {
        quitTimer.stop()
        if (quitDone)
            return
        quitDone = true
        popup.quitApplication()  // qmllint disable type
    }

    function confirm() {
        if (!quitRequested) {
            quitRequested = true
            quitTimer.start()
        }
        NetworkConnectViewModel.networkDisconnect()
        if (SimulatorData.networkStatus === SimulatorData.DISCONNECTED)
            quitNow()
    }

    Connections {
        target: SimulatorData
        enabled: popup.quitRequested
        function onNetworkStatusChanged() {
            if (SimulatorData.networkStatus === SimulatorData.DISCONNECTED)
                popup.quitNow()
        }
    }

    Timer {
        id: quitTimer
        interval: popup.quitTimeoutMs
        onTriggered: popup.quitNow()
    }

    popupContentItem: GridLayout {
        anchors.fill: parent
        anchors.margins: 10
        rows: 2
        columns: 2
        rowSpacing: 10
        columnSpacing: 10

        Label {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            Layout.fillHeight: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: "You are still connected to the network.\nDo you want to disconnect and close?"
        }
        Button {
            objectName: "noButton"
            Layout.fillWidth: true
            text: "No"
            onClicked: popup.close()
        }
        Button {
            objectName: "yesButton"
            Layout.fillWidth: true
            text: "Yes"
            onClicked: popup.confirm()
        }
    }
}
