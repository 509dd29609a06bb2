import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// Reminds the pilot of the transponder mode: standby on the ground (until the runway is entered),
// altitude reporting in the air.
GroupBox {
    id: selector
    title: "Reminder"
    readonly property int stage: AutoUnicomViewModel.flightStage
    readonly property bool groundRule: SimulatorData.onGround && SimulatorData.xpdrMode !== SimulatorData.STANDBY
                                       && stage !== AutoUnicomViewModel.TAKE_OFF
                                       && stage !== AutoUnicomViewModel.INTERSECTION_TAKE_OFF
                                       && stage !== AutoUnicomViewModel.AIRBORNE
                                       && stage !== AutoUnicomViewModel.RUNWAY_VACATED
    readonly property bool airborneRule: !SimulatorData.onGround && SimulatorData.xpdrMode !== SimulatorData.ALTICODER
    visible: groundRule || airborneRule

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "reminderText"
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: selector.groundRule ? "While on the ground, your transponder should be set\nto mode STBY."
                             : "While airborne, the transponder must be set\nto mode ALT."
        }
        Button {
            objectName: "reminderButton"
            Layout.fillWidth: true
            text: selector.groundRule ? "Set transponder to STBY" : "Set transponder to ALT"
            onClicked: RadiosViewModel.toggleTransponderMode()
        }
    }
}
