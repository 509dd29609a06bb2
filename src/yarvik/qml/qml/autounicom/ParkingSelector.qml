import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Where the aircraft is parked: the push-back and taxi reports start from there.
GroupBox {
    title: "Parking"
    readonly property string parkingType: AutoUnicomViewModel.parkingType
    readonly property string gateNumber: AutoUnicomViewModel.gateNumber

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel { text: "Parking type" }
        AutoUnicomListSelector {
            objectName: "parkingType"
            Layout.fillWidth: true
            target: "parkingType"
            entries: ["", "Gate", "Stand", "GA Apron", "Cargo Ramp", "Domestic", "International"]
        }
        AutoUnicomFieldLabel { text: "Gate ID" }
        TextField {
            objectName: "gateNumber"
            Layout.fillWidth: true
            maximumLength: 4
            text: AutoUnicomViewModel.gateNumber
            onTextEdited: AutoUnicomViewModel.gateNumber = text.toUpperCase()
        }
    }
}
