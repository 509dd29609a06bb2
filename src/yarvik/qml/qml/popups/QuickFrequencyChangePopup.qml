import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Tunes one COM radio to an ATC station with one click, nearest stations first.
PopupBase {
    id: popup

    property int radioIndex: 1
    readonly property var mainWindow: Creator.getMainWindow()
    readonly property var atcList: MainViewModel.atcListModel

    // Grows by one row per station up to 90 % of the main window's height; the list scrolls beyond.
    function calculateHeight(atcListSize) {
        var maximum = (mainWindow ? Creator.layoutHeight() : 640) * 0.9
        return Math.min(maximum, 55 + 60 * atcListSize)
    }

    popupTitle: "TUNE COM" + radioIndex
    width: mainWindow ? Creator.layoutWidth() * 0.4 : 250
    height: calculateHeight(atcList ? atcList.size : 0)

    popupContentItem: ListView {
        id: list
        objectName: "stationList"
        property real currentContentY: 0

        anchors.fill: parent
        clip: true
        model: MainViewModel.atcListModelSorted
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn }
        onMovementEnded: currentContentY = contentY
        onCountChanged: contentY = currentContentY

        delegate: Rectangle {
            id: row
            required property int index
            required property string callsign
            required property int frequency
            width: ListView.view.width
            height: 60
            color: index % 2 === 0 ? "#444444" : "#222222"

            Column {
                anchors.centerIn: parent
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    font.pixelSize: 22
                    text: (row.frequency / 1000.0).toFixed(3)
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    textFormat: Text.PlainText
                    text: row.callsign
                }
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: {
                    RadiosViewModel.tuneRadioToFrequency(popup.radioIndex, String(row.frequency))  // qmllint disable unqualified
                    popup.close()
                }
            }
        }
    }
}
