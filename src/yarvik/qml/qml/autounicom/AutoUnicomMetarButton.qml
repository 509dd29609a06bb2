import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// "Fetch METAR" for one airport, captioned with its code ("ICAO" while there is none).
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
        text: group.airport.length > 0 ? group.airport : "ICAO"
        onClicked: group.requested(group.airport)
    }
}
