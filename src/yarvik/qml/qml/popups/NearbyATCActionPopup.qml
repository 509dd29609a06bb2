import QtQuick
import QtQuick.Controls
import Yarvik.ViewModels 1.0

// What the pilot can do with one ATC station: chat, tune a radio to it or to its ATIS, or ask for
// its D-ATIS. Every action closes this menu and the station list.
Popup {
    id: popup

    property string stationId: ""
    property string stationFreq: ""
    property string atisFreq: ""
    property var nearbyATCPopup: null

    readonly property bool isUnicom: stationId === "UNICOM"
    readonly property bool hasAtis: atisFreq !== ""
    // The menu names its station above the actions: it opens beside its row, never over it.
    readonly property int headerHeight: 30

    function isShown(actionId) {
        switch (actionId) {
        case "MESSAGE":
        case "ATIS":
            return !isUnicom
        case "TUNE_ATIS_1":
        case "TUNE_ATIS_2":
            return hasAtis
        default:
            return true
        }
    }

    function run(actionId) {
        switch (actionId) {
        case "MESSAGE": MessagesViewModel.showMessagesPopUp(stationId); break
        case "TUNE_1": RadiosViewModel.tuneRadioToFrequency(1, stationFreq); break
        case "TUNE_2": RadiosViewModel.tuneRadioToFrequency(2, stationFreq); break
        case "TUNE_ATIS_1": RadiosViewModel.tuneRadioToFrequency(1, atisFreq); break
        case "TUNE_ATIS_2": RadiosViewModel.tuneRadioToFrequency(2, atisFreq); break
        case "ATIS": MessagesViewModel.requestATIS(stationId); break
        }
        popup.close()
        if (nearbyATCPopup)
            nearbyATCPopup.close()
    }

    margins: 0
    padding: 0
    width: 150
    height: headerHeight + 50 * (2 + (isUnicom ? 0 : 2) + (hasAtis ? 2 : 0))
    onClosed: destroy()

    contentItem: Rectangle {
        color: "#222222"
        border.color: "white"
        border.width: 1

        Label {
            objectName: "stationLabel"
            x: 1
            y: 1
            width: parent.width - 2
            height: popup.headerHeight - 1
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.bold: true
            textFormat: Text.PlainText
            text: popup.stationId
            background: Rectangle { color: "#1c1b1f" }
        }

        ListView {
            anchors.fill: parent
            anchors.margins: 1
            anchors.topMargin: popup.headerHeight
            clip: true
            interactive: false
            model: [
                { actionId: "MESSAGE", label: "MESSAGE" },
                { actionId: "TUNE_1", label: "TUNE COM 1" },
                { actionId: "TUNE_2", label: "TUNE COM 2" },
                { actionId: "TUNE_ATIS_1", label: "TUNE ATIS COM 1" },
                { actionId: "TUNE_ATIS_2", label: "TUNE ATIS COM 2" },
                { actionId: "ATIS", label: "REQ. D-ATIS" }
            ]

            delegate: Rectangle {
                id: action
                required property var modelData
                readonly property bool shown: popup.isShown(modelData.actionId)  // qmllint disable unqualified
                objectName: "action_" + modelData.actionId
                width: ListView.view.width
                height: shown ? 50 : 0
                visible: shown
                color: "#222222"

                Label {
                    anchors.centerIn: parent
                    text: action.modelData.label
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: popup.run(action.modelData.actionId)  // qmllint disable unqualified
                }
            }
        }
    }
}
