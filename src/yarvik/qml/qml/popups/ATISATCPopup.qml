import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// The ATC stations of one airport; a click asks that station for its ATIS. The list grows as the
// stations arrive and keeps its scroll position meanwhile. The network answers only with stations,
// never with "none": while the list is empty a line says what is going on, and once the network
// has had time to answer, that there is no station.
PopupBase {
    id: popup
    objectName: "atisAtcPopup"

    property string airport: ""
    readonly property var stations: MessagesViewModel.atisAtcList
    readonly property int stationCount: stations ? stations.length : 0
    // How long the network has to name a station before the popup says there is none.
    property int answerTimeMs: 5000
    property bool waitingForAnswer: true
    readonly property string emptyText: {
        if (SimulatorData.networkStatus !== SimulatorData.CONNECTED)
            return "Not connected to the network."
        const where = airport.length > 0 ? " at " + airport : ""
        return waitingForAnswer ? "Looking for stations" + where + " ..." : "No ATC station online" + where + "."
    }

    Timer {
        running: popup.waitingForAnswer
        interval: popup.answerTimeMs
        onTriggered: popup.waitingForAnswer = false
    }

    function calculateHeight(n) {
        var window = Creator.getMainWindow()
        var limit = window ? Creator.layoutHeight() * 0.9 : 55 + 60 * n
        return Math.min(55 + 60 * n, limit)
    }

    width: Creator.getMainWindow() ? Creator.layoutWidth() * 0.4 : 300
    // The empty list keeps one row for the line that says why it is empty.
    height: calculateHeight(Math.max(1, stationCount))
    popupTitle: "ATC STATIONS"

    popupContentItem: ListView {
        id: list
        objectName: "stationList"

        property int currentContentY: 0

        anchors.fill: parent
        clip: true
        model: popup.stations
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }

        onMovementEnded: currentContentY = contentY
        onCountChanged: contentY = currentContentY

        Label {
            objectName: "emptyNotice"
            anchors.fill: parent
            anchors.margins: 5
            // Clear of the scroll bar, which is always shown.
            anchors.rightMargin: 5 + list.ScrollBar.vertical.width
            visible: popup.stationCount === 0
            text: popup.emptyText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            font.pixelSize: 14
        }

        delegate: Rectangle {
            id: station
            required property var modelData
            required property int index
            width: ListView.view.width
            height: 60
            color: index % 2 === 0 ? "#444444" : "#222222"

            Label {
                anchors.centerIn: parent
                text: station.modelData
                textFormat: Text.PlainText
                font.pixelSize: 22
            }
            MouseArea {
                objectName: "stationRow" + station.index
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    MessagesViewModel.requestATIS(station.modelData)
                    popup.close()  // qmllint disable unqualified
                }
            }
        }
    }
}
