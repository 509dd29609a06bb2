import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The hold: fix, published or own entry (turns, inbound track, leg length), reason, target
// altitude and what follows it.
GroupBox {
    id: selector
    title: "Hold Procedures"
    property var fixModel: null
    readonly property int stage: AutoUnicomViewModel.flightStage
    readonly property bool ownHold: !AutoUnicomViewModel.holdAsPublished
    readonly property var holdAltitudes: {
        const list = [""]
        for (let level = 290; level >= 100; level -= 10)
            list.push("FL" + level)
        for (let feet = 9000; feet >= 3000; feet -= 1000)
            list.push(feet + "ft")
        return list
    }

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel {
            objectName: "holdWaypointLabel"
            text: "Waypoint"
            missing: AutoUnicomViewModel.holdWaypoint.length === 0
        }
        AutoUnicomWaypointSelector {
            objectName: "holdWaypoint"
            Layout.fillWidth: true
            model: selector.fixModel
            target: "holdWaypoint"
            trim: true
        }
        AutoUnicomFieldLabel { text: "Waypoint type" }
        AutoUnicomListSelector {
            objectName: "holdNav"
            Layout.fillWidth: true
            target: "nav"
            entries: ["", "intersection", "VOR", "NDB", "FAF", "IAF", "transition"]
        }
        AutoUnicomFieldLabel { text: "As published" }
        Switch {
            objectName: "holdAsPublished"
            text: checked ? "YES" : "NO"
            checked: AutoUnicomViewModel.holdAsPublished
            onToggled: {
                AutoUnicomViewModel.holdAsPublished = checked
                checked = Qt.binding(() => AutoUnicomViewModel.holdAsPublished)
            }
        }
        AutoUnicomFieldLabel { text: "Turn direction"; visible: selector.ownHold }
        Switch {
            objectName: "holdDirection"
            visible: selector.ownHold
            text: checked ? "RIGHT TURNS" : "LEFT TURNS"
            checked: true
            onToggled: AutoUnicomViewModel.holdDirection = checked ? "right turns" : "left turns"
            Component.onCompleted: AutoUnicomViewModel.holdDirection = "right turns"
        }
        AutoUnicomFieldLabel { text: "Inbound track"; visible: selector.ownHold }
        SpinBox {
            objectName: "holdInboundTrack"
            visible: selector.ownHold
            from: 1
            to: 360
            wrap: true
            editable: true
            wheelEnabled: true
            value: AutoUnicomViewModel.holdInboundTrack
            textFromValue: (value) => String(value).padStart(3, "0")
            valueFromText: (text) => {
                const parsed = parseInt(text, 10)
                return isNaN(parsed) || parsed < 1 || parsed > 360 ? value : parsed
            }
            validator: RegularExpressionValidator { regularExpression: /[0-9]{0,3}/ }
            onValueModified: {
                AutoUnicomViewModel.holdInboundTrack = value
                value = Qt.binding(() => AutoUnicomViewModel.holdInboundTrack)
            }
        }
        AutoUnicomFieldLabel {
            objectName: "holdLengthLabel"
            text: "Leg length"
            visible: selector.ownHold
            missing: (selector.stage === AutoUnicomViewModel.ENTERING_HOLD || selector.stage === AutoUnicomViewModel.HOLDING)
                     && AutoUnicomViewModel.holdLength.length === 0
        }
        AutoUnicomListSelector {
            objectName: "holdLength"
            visible: selector.ownHold
            Layout.fillWidth: true
            target: "holdLength"
            entries: ["", "1 min", "1.5 mins", "2 mins", "3 mins", "5 mins", "6 mins", "1.5 nm", "2 nm", "2.5 nm",
                      "3 nm", "5 nm", "10 nm"]
        }
        AutoUnicomFieldLabel { text: "Reason" }
        AutoUnicomListSelector {
            objectName: "holdReasoning"
            Layout.fillWidth: true
            target: "holdReasoning"
            entries: ["", "To lose some height", "Too heavy", "Due to weather", "Due to traffic congestion"]
        }
        AutoUnicomFieldLabel {
            objectName: "holdAltitudeLabel"
            text: "Target altitude"
            missing: selector.stage === AutoUnicomViewModel.HOLDING_DESCENT && AutoUnicomViewModel.holdAltitude.length === 0
        }
        AutoUnicomListSelector {
            objectName: "holdAltitude"
            Layout.fillWidth: true
            target: "holdAltitude"
            entries: selector.holdAltitudes
        }
        AutoUnicomFieldLabel {
            objectName: "holdExitingLabel"
            text: "Exiting"
            missing: selector.stage === AutoUnicomViewModel.EXITING_HOLD && AutoUnicomViewModel.holdExiting.length === 0
        }
        AutoUnicomListSelector {
            objectName: "holdExiting"
            Layout.fillWidth: true
            target: "holdExiting"
            entries: ["", "then continue as filed", "then transitioning for approach", "then continuing the STAR arrival",
                      "then proceeding direct the FAF", "then tracking direct to the IAF",
                      "now remaining visual, and resuming own navigation"]
        }
    }
}
