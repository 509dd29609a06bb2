import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The ATC stations of one airport; a click asks that station for its ATIS. The list grows as the
// stations arrive and keeps its scroll position meanwhile.
PopupBase {
    id: popup
    objectName: "atisAtcPopup"

    property string airport: ""
    readonly property var stations: MainViewModel.atisAtcList

    function calculateHeight(n) {
        var window = Creator.getMainWindow()
        var limit = window ? window.height * 0.9 : 55 + 60 * n
        return Math.min(55 + 60 * n, limit)
    }

    width: Creator.getMainWindow() ? Creator.getMainWindow().width * 0.4 : 300
    height: calculateHeight(stations ? stations.length : 0)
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

        delegate: Rectangle {
            required property var modelData
            required property int index
            width: ListView.view.width
            height: 60
            color: index % 2 === 0 ? "#444444" : "#222222"

            Label {
                anchors.centerIn: parent
                text: modelData
                textFormat: Text.PlainText
                font.pixelSize: 22
            }
            MouseArea {
                objectName: "stationRow" + index
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    MainViewModel.requestATIS(modelData)
                    popup.close()
                }
            }
        }
    }
}
