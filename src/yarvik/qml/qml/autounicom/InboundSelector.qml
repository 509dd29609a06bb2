import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0

// The arrival's inbound direction and situation, and the transition level that decides between
// feet and flight levels on descent.
GroupBox {
    id: selector
    title: "Inbound"
    property var fixModel: null
    readonly property var levelEntries: {
        const list = [""]
        for (let level = 30; level <= 100; level += 5)
            list.push("FL" + String(level).padStart(3, "0"))
        for (let level = 110; level <= 180; level += 10)
            list.push("FL" + level)
        return list
    }

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel { text: "Inbound from" }
        AutoUnicomListSelector {
            objectName: "inboundFrom"
            Layout.fillWidth: true
            target: "inboundFrom"
            entries: ["", "North", "East", "South", "West", "North East", "North West", "South East", "South West"]
        }
        AutoUnicomFieldLabel { text: "Situation" }
        AutoUnicomListSelector {
            objectName: "inboundTrackType"
            Layout.fillWidth: true
            target: "trackType"
            entries: ["", "on airway", "tracking direct", "direct", "leaving", "passing", "joining", "overhead"]
        }
        AutoUnicomFieldLabel { text: "Target" }
        AutoUnicomWaypointSelector {
            objectName: "inboundTarget"
            Layout.fillWidth: true
            model: selector.fixModel
            target: "flightPlanNextWaypoint"
        }
        AutoUnicomFieldLabel { text: "Transition" }
        AutoUnicomListSelector {
            objectName: "inboundNav"
            Layout.fillWidth: true
            target: "nav"
            entries: ["", "intersection", "VOR", "NDB", "FAF", "IAF", "transition"]
        }
        AutoUnicomFieldLabel { text: "Transition Level (FL)" }
        AutoUnicomEditableValueSelector {
            objectName: "transitionLevel"
            Layout.fillWidth: true
            target: "transitionLevel"
            maximum: 200
            prefix: "FL"
            entries: selector.levelEntries
            values: selector.levelEntries.map((text) => text.length ? parseInt(text.substring(2), 10) : 0)
        }
    }
}
