import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The diversion page: choose the airport to divert to among the flight plan's alternates or one
// typed by the pilot, fetch its weather, and declare the diversion.
Item {
    id: selector
    // The window sends the request (a METAR only for four-letter codes).
    signal metarRequested(string icaoCode)


    function select(which, airport) {
        AutoUnicomViewModel.diversionAirport = airport
        for (const other of [firstSwitch, secondSwitch, otherSwitch])
            if (other !== which)
                other.checked = false
    }

    component AlternateSwitch: Switch {
        id: alternate
        text: checked ? "Selected" : "Select"
        contentItem: Label {
            leftPadding: alternate.indicator.width + alternate.spacing
            verticalAlignment: Text.AlignVCenter
            text: alternate.text
            color: alternate.checked ? "#00ee00" : Material.foreground
        }
    }
    component MetarGroup: AutoUnicomMetarButton {
        Layout.fillWidth: false
        Layout.preferredHeight: -1
        Layout.topMargin: 0
    }
    // An airport, or the placeholder "ICAO" drawn as a placeholder while there is none.
    component AirportLabel: Label {
        property string airport: ""
        property color airportColor: Material.foreground
        text: airport.length > 0 ? airport : "ICAO"
        font.pixelSize: 30
        font.italic: airport.length === 0
        color: airport.length > 0 ? airportColor : ReadableColor.placeholder
    }

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        width: Math.min(parent.width, 480)

        Label { text: "Diversion airport"; Layout.alignment: Qt.AlignHCenter }
        AirportLabel {
            objectName: "diversionAirport"
            Layout.alignment: Qt.AlignHCenter
            airport: AutoUnicomViewModel.diversionAirport
            airportColor: AutoUnicomViewModel.diversionActive ? "#00ee00" : Material.foreground
        }

        GroupBox {
            title: "First alternate"
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                AlternateSwitch {
                    id: firstSwitch
                    objectName: "firstAlternateSwitch"
                    onClicked: selector.select(firstSwitch, AutoUnicomViewModel.firstAlternateAirport)
                }
                AirportLabel {
                    objectName: "firstAlternateAirportLabel"
                    airport: AutoUnicomViewModel.firstAlternateAirport
                    Layout.fillWidth: true
                }
                MetarGroup {
                    objectName: "firstAlternateMetar"
                    onRequested: (code) => selector.metarRequested(code)
                    airport: AutoUnicomViewModel.firstAlternateAirport }
            }
        }
        GroupBox {
            title: "Second alternate"
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                AlternateSwitch {
                    id: secondSwitch
                    objectName: "secondAlternateSwitch"
                    onClicked: selector.select(secondSwitch, AutoUnicomViewModel.secondAlternateAirport)
                }
                AirportLabel {
                    objectName: "secondAlternateAirportLabel"
                    airport: AutoUnicomViewModel.secondAlternateAirport
                    Layout.fillWidth: true
                }
                MetarGroup {
                    objectName: "secondAlternateMetar"
                    onRequested: (code) => selector.metarRequested(code)
                    airport: AutoUnicomViewModel.secondAlternateAirport }
            }
        }
        GroupBox {
            title: "Other alternate"
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                AlternateSwitch {
                    id: otherSwitch
                    objectName: "otherAlternateSwitch"
                    onClicked: selector.select(otherSwitch, AutoUnicomViewModel.otherAlternateAirport)
                }
                TextField {
                    objectName: "otherAlternate"
                    placeholderText: "ICAO"
                    placeholderTextColor: ReadableColor.placeholder
                    maximumLength: 6
                    Layout.fillWidth: true
                    text: AutoUnicomViewModel.otherAlternateAirport
                    onTextEdited: {
                        const code = text.toUpperCase().trim()
                        AutoUnicomViewModel.otherAlternateAirport = code
                        if (otherSwitch.checked)
                            AutoUnicomViewModel.diversionAirport = code
                    }
                }
                MetarGroup {
                    objectName: "otherAlternateMetar"
                    onRequested: (code) => selector.metarRequested(code)
                    airport: AutoUnicomViewModel.otherAlternateAirport }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Reason" }
            AutoUnicomListSelector {
                objectName: "diversionReason"
                Layout.fillWidth: true
                target: "diversionReason"
                entries: ["", "due to weather", "due to a technical problem", "due to a medical emergency",
                          "due to fuel", "due to a closed runway"]
            }
        }
        Switch {
            objectName: "divert"
            Layout.alignment: Qt.AlignHCenter
            text: checked ? "Diverting" : "Divert?"
            checked: AutoUnicomViewModel.diversionActive
            onToggled: {
                AutoUnicomViewModel.diversionActive = checked
                AutoUnicomViewModel.flightStage = AutoUnicomViewModel.DIVERTING
                checked = Qt.binding(() => AutoUnicomViewModel.diversionActive)
            }
        }
    }
}
