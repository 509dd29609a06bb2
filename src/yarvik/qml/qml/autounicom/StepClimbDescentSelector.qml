import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The new cruise altitude of a step climb or descent, in flight levels 010 to 450.
GroupBox {
    id: selector
    title: "Step Climb/Descent"
    readonly property var levels: {
        const list = [""]
        for (let level = 10; level <= 450; level += 10)
            list.push((level < 100 ? "0" : "") + level)
        return list
    }

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel {
            objectName: "altitudeAdjustmentLabel"
            text: "Altitude adjustment"
            missing: AutoUnicomViewModel.flightStage === AutoUnicomViewModel.STEP_CLIMB_DESCENT
                     && AutoUnicomViewModel.stepClimbAltitude === 0
        }
        AutoUnicomListSelector {
            objectName: "stepClimbAltitude"
            Layout.fillWidth: true
            target: "stepClimbAltitude"
            entries: selector.levels
            values: selector.levels.map((text) => text.length ? parseInt(text, 10) * 100 : 0)
        }
    }
}
