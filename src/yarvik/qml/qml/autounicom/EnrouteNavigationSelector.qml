import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The situation en route: what the aircraft does relative to which waypoint.
GroupBox {
    id: selector
    title: "Enroute Navigation"
    property var fixModel: null
    readonly property bool atCruise: AutoUnicomViewModel.flightStage === AutoUnicomViewModel.CRUISE

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel {
            objectName: "situationLabel"
            text: "Situation"
            missing: selector.atCruise && AutoUnicomViewModel.trackType.length === 0
        }
        AutoUnicomListSelector {
            objectName: "trackType"
            Layout.fillWidth: true
            target: "trackType"
            entries: ["", "on airway", "tracking direct", "direct", "leaving", "passing", "joining", "overhead"]
        }
        AutoUnicomFieldLabel {
            objectName: "targetLabel"
            text: "Target"
            missing: selector.atCruise && AutoUnicomViewModel.flightPlanNextWaypoint.length === 0
        }
        AutoUnicomWaypointSelector {
            objectName: "target"
            Layout.fillWidth: true
            model: selector.fixModel
            target: "flightPlanNextWaypoint"
        }
        AutoUnicomFieldLabel { text: "Type" }
        AutoUnicomListSelector {
            objectName: "nav"
            Layout.fillWidth: true
            target: "nav"
            entries: ["", "intersection", "VOR", "NDB", "FAF", "IAF", "transition"]
        }
    }
}
