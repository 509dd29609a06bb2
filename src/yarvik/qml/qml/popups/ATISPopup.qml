import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Datalink ATIS: the received ATIS text and the airports of the flight plan (or a typed one) whose
// stations can be asked for their ATIS.
PopupBase {
    id: popup

    readonly property var flightPlan: MainViewModel.flightPlanModel

    width: Creator.getMainWindow() ? Creator.layoutWidth() * 0.8 : 400
    height: Creator.getMainWindow() ? Creator.layoutHeight() * 0.75 : 400
    popupTitle: "Datalink-ATIS"

    onOpened: MainViewModel.atisPopupVisible = true
    onClosed: MainViewModel.atisPopupVisible = false

    function displayAirportButton(airport) {
        return airport !== undefined && airport !== null && airport !== "" && airport !== "ZZZZ"
    }

    function requestAirport(code) {
        MessagesViewModel.clearATISATCList()
        MessagesViewModel.requestAirportATCList(code)
        var stations = PopupManager.showPopup("ATISATC")
        if (stations)
            stations.airport = code
    }

    function sendAirportATISRequest() {
        var code = airportField.text.trim().toUpperCase()
        console.debug("search ATIS airport: " + code)
        if (code !== "")
            requestAirport(code)
        airportField.clear()
    }

    popupContentItem: ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 14

            Repeater {
                model: popup.flightPlan ? [popup.flightPlan.departureAirport, popup.flightPlan.destinationAirport,
                                           popup.flightPlan.alternateAirport, popup.flightPlan.secondAlternateAirport]
                                        : []
                PlainTextButton {
                    objectName: "airportButton" + index
                    required property var modelData
                    required property int index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    visible: popup.displayAirportButton(modelData)  // qmllint disable unqualified
                    text: modelData === undefined ? "" : modelData
                    onClicked: popup.requestAirport(modelData)  // qmllint disable unqualified
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Label { text: "Airport ICAO: " }
            TextField {
                id: airportField
                objectName: "airportField"
                Layout.fillWidth: true
                focus: true
                onAccepted: popup.sendAirportATISRequest()
            }
        }

        Frame {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollView {
                id: scrollView
                objectName: "atisScrollView"
                anchors.fill: parent
                anchors.margins: 10
                contentHeight: atisText.implicitHeight
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical.policy: ScrollBar.AlwaysOn
                onContentHeightChanged: ScrollBar.vertical.position = 1.0 - ScrollBar.vertical.size

                TextEdit {
                    id: atisText
                    objectName: "atisText"
                    width: scrollView.availableWidth
                    rightPadding: 25
                    readOnly: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: "white"
                    font.pixelSize: 14
                    text: MessagesViewModel.atisListModel ? MessagesViewModel.atisListModel.text : ""
                }
            }
        }
    }
}
