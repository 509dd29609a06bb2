import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0

// The STAR and the approach flown.
GroupBox {
    id: selector
    title: "IFR Arrival"
    property var fixModel: null

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel { text: "STAR" }
        AutoUnicomWaypointSelector {
            objectName: "star"
            Layout.fillWidth: true
            model: selector.fixModel
            target: "star"
            trim: true
        }
        AutoUnicomFieldLabel { text: "Approach" }
        AutoUnicomListSelector {
            objectName: "approach"
            Layout.fillWidth: true
            target: "approach"
            entries: ["", "ILS", "LOC", "RNAV", "RNP", "RNP AR", "VOR", "VOR/DME", "NDB", "visual", "straight-in"]
        }
    }
}
