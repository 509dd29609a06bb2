import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0

// The departure: SID or another kind, the initial climb and the transition altitude that decides
// between feet and flight levels in the departure reports.
GroupBox {
    id: selector
    title: "Departure Type"
    property var fixModel: null

    function altitudeSteps(extra) {
        const list = [""]
        for (let feet = 3000; feet <= 10000; feet += 500)
            list.push(String(feet))
        return list.concat(extra)
    }
    readonly property var climbEntries: altitudeSteps([])
    readonly property var transitionEntries: altitudeSteps(["13000", "18000"])

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel { text: "SID" }
        AutoUnicomWaypointSelector {
            objectName: "sid"
            Layout.fillWidth: true
            model: selector.fixModel
            target: "sid"
            trim: true
        }
        AutoUnicomFieldLabel { text: "Other Types" }
        AutoUnicomListSelector {
            objectName: "otherDeparture"
            Layout.fillWidth: true
            target: "otherDeparture"
            entries: ["", "Visual", "Straight Out", "Left Downwind", "Right Downwind", "To The North", "To The East",
                      "To The South", "To The West"]
        }
        AutoUnicomFieldLabel { text: "Initial Climb (ft)" }
        AutoUnicomEditableValueSelector {
            objectName: "initialClimb"
            Layout.fillWidth: true
            target: "initialClimbAltitude"
            entries: selector.climbEntries
            values: selector.climbEntries.map((text) => text.length ? parseInt(text, 10) : 0)
        }
        AutoUnicomFieldLabel { text: "Transition Altitude (ft)" }
        AutoUnicomEditableValueSelector {
            objectName: "transitionAltitude"
            Layout.fillWidth: true
            target: "transitionAltitude"
            entries: selector.transitionEntries
            values: selector.transitionEntries.map((text) => text.length ? parseInt(text, 10) : 0)
        }
    }
}
