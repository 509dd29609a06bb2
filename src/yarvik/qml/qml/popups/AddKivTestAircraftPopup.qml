import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Edits and spawns a test aircraft next to the own aircraft. Each opening proposes a new test
// callsign and the own position and heading.
PopupBase {
    id: popup

    popupTitle: "ADD KIV TEST AIRCRAFT"
    width: 400
    height: 400

    Component.onCompleted: AddKivTestAircraftViewModel.refresh()

    popupContentItem: GridLayout {
        anchors.fill: parent
        anchors.margins: 10
        rows: 6
        columns: 2
        columnSpacing: 10

        Label { text: "Callsign" }
        TextField {
            objectName: "callsignField"
            Layout.fillWidth: true
            maximumLength: 8
            text: AddKivTestAircraftViewModel.callsign.toUpperCase()
            onTextEdited: AddKivTestAircraftViewModel.callsign = text.toUpperCase()
        }

        Label { text: "KIV-Code" }
        TextField {
            objectName: "kivField"
            Layout.fillWidth: true
            text: AddKivTestAircraftViewModel.kiv.toUpperCase()
            onTextEdited: AddKivTestAircraftViewModel.kiv = text.toUpperCase()
        }

        Label { text: "Longitude" }
        NumberField {
            objectName: "longitudeField"
            Layout.fillWidth: true
            // Decimals from -180 to 180 with a point, nothing beyond (a number validator would let
            // 181 be typed on its way to something valid).
            validator: RegularExpressionValidator { regularExpression: /-?(180(\.0*)?|(1[0-7]\d|\d{1,2})(\.\d*)?)/ }
            value: AddKivTestAircraftViewModel.longitude
            onValueEdited: function(value) { AddKivTestAircraftViewModel.longitude = value }
        }

        Label { text: "Latitude" }
        NumberField {
            objectName: "latitudeField"
            Layout.fillWidth: true
            validator: RegularExpressionValidator { regularExpression: /-?(90(\.0*)?|[0-8]?\d(\.\d*)?)/ }
            value: AddKivTestAircraftViewModel.latitude
            onValueEdited: function(value) { AddKivTestAircraftViewModel.latitude = value }
        }

        Label { text: "Heading" }
        NumberField {
            objectName: "headingField"
            Layout.fillWidth: true
            validator: RegularExpressionValidator { regularExpression: /3[0-5]\d|[12]\d\d|\d{1,2}/ }
            value: AddKivTestAircraftViewModel.heading
            onValueEdited: function(value) { AddKivTestAircraftViewModel.heading = value }
        }

        Button {
            objectName: "spawnButton"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: "Spawn test aircraft"
            onClicked: {
                AddKivTestAircraftViewModel.spawnAircraft()
                popup.close()
            }
        }
    }
}
