import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The ATC stations the plugin reports, nearest first; the arrow opens what the pilot can do with one.
PopupBase {
    id: popup

    readonly property var mainWindow: Creator.getMainWindow()
    // The action menu opened last, while it exists.
    property QtObject actionPopup: null

    popupTitle: "NEARBY ATC STATIONS"
    width: mainWindow ? Creator.layoutWidth() * 0.8 : 500
    height: mainWindow ? Creator.layoutHeight() * 0.75 : 400

    // `row`: the station's row, which the menu opens beside so that it covers none of its text.
    function showActionPopup(stationId, stationFreq, atisFreq, row) {
        var component = Creator.createComponent("qrc:/zarn/imports/Yarvik/qml/popups/NearbyATCActionPopup.qml")
        if (component === null)
            return null
        var window = Creator.getMainWindow()
        var action = component.createObject(window)
        if (action === null)
            return null
        action.stationId = stationId
        action.stationFreq = String(stationFreq)
        action.atisFreq = atisFreq > 0 ? String(atisFreq) : ""
        action.nearbyATCPopup = popup
        if (row)
            Creator.placeBesideItem(action, row)
        else
            Creator.centreInMainWindow(action)
        action.open()
        actionPopup = action
        return action
    }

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
            required property int atisFrequency
            required property int distance
            width: ListView.view.width
            height: 60
            color: index % 2 === 0 ? "#444444" : "#222222"

            Column {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter

                Row {
                    spacing: 10
                    Label {
                        objectName: "frequencyLabel"
                        font.pixelSize: 22
                        text: (row.frequency / 1000.0).toFixed(3)
                    }
                    Label {
                        objectName: "atisLabel"
                        anchors.baseline: parent.children[0].baseline
                        visible: row.atisFrequency > 0
                        font.pixelSize: 12
                        text: "ATIS " + (row.atisFrequency / 1000.0).toFixed(3)
                    }
                }
                Label {
                    objectName: "callsignLabel"
                    textFormat: Text.PlainText
                    text: row.callsign
                }
            }

            Button {
                id: actionButton
                objectName: "actionButton"
                anchors.right: parent.right
                anchors.rightMargin: 30
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2192"
                onClicked: popup.showActionPopup(row.callsign, row.frequency, row.atisFrequency, row)  // qmllint disable unqualified
            }
            Label {
                objectName: "distanceLabel"
                anchors.right: actionButton.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                visible: row.callsign !== "UNICOM"
                text: row.distance + "NM"
            }
        }
    }
}
