import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Fetch METAR" for one airport, captioned with its code. While there is none the caption is the
// placeholder "ICAO", greyed with the button, so that it does not read as an airport.
GroupBox {
    id: group
    property string airport: ""
    signal requested(string icaoCode)

    title: "Fetch METAR"
    Layout.fillWidth: true
    Layout.preferredHeight: 80
    Layout.topMargin: 10
    Button {
        objectName: "metarButton"
        anchors.fill: parent
        enabled: group.airport.length > 0
        text: enabled ? group.airport : "ICAO"
        font.italic: !enabled
        onClicked: group.requested(group.airport)
    }
}
