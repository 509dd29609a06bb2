import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// One page of the Auto UNICOM window: the stage buttons on the left, the selectors on the right.
// A page with a timer has the "3 Minute Timer" switch under its buttons; while it is on, the
// timer panel replaces the selectors (the transponder reminder stays).
Item {
    id: page
    property alias stageButtons: buttonColumn.data
    default property alias selectors: selectorColumn.data
    property bool hasTimer: false
    readonly property bool timerShown: hasTimer && timerSwitch.checked
    readonly property alias timer: timerSelector

    // Whether a stage selector shows: at one of its stages, and not under the timer.
    function shows(stages) {
        return !timerShown && stages.indexOf(AutoUnicomViewModel.flightStage) >= 0
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 5
        spacing: 5

        ColumnLayout {
            objectName: "stageColumn"
            Layout.preferredWidth: 160
            Layout.maximumWidth: 160
            Layout.fillHeight: true
            spacing: 0
            ColumnLayout {
                id: buttonColumn
                Layout.fillWidth: true
                spacing: 0
            }
            ColumnLayout {
                visible: page.hasTimer
                Layout.fillWidth: true
                Switch {
                    id: timerSwitch
                    objectName: "timerSwitch"
                    text: "3 Minute Timer"
                }
                Label {
                    objectName: "timerRemaining"
                    visible: timerSelector.timerStarted
                    text: timerSelector.formattedTimerCount
                    font.pixelSize: 16
                    color: timerSelector.timerCount > 0 ? "#4cbb17" : "red"
                }
                ProgressBar {
                    visible: timerSelector.timerStarted
                    Layout.fillWidth: true
                    from: 0
                    to: timerSelector.timerResetValue
                    value: timerSelector.timerCount
                    Material.accent: timerSelector.timerCount > 0 ? Material.Green : Material.Red
                }
                Button {
                    objectName: "timerCompleted"
                    visible: timerSelector.timerStarted && timerSelector.timerCount <= 0
                    text: "Completed"
                    onClicked: timerSelector.reset()
                }
            }
            Item { Layout.fillHeight: true }
        }

        Flickable {
            id: selectorFlick
            objectName: "selectorFlick"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: rightColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // Shown while there is more below, not only while scrolling.
            ScrollBar.vertical: ScrollBar {
                id: selectorScrollBar
                policy: selectorFlick.contentHeight > selectorFlick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            ColumnLayout {
                id: rightColumn
                objectName: "rightColumn"
                // Beside the scroll bar, not under it.
                width: selectorFlick.width
                       - (selectorScrollBar.policy === ScrollBar.AlwaysOn ? selectorScrollBar.width : 0)
                spacing: 5
                ColumnLayout {
                    id: selectorColumn
                    Layout.fillWidth: true
                    spacing: 5
                }
                TimerSelector {
                    id: timerSelector
                    objectName: "timerSelector"
                    Layout.fillWidth: true
                    visible: page.timerShown
                }
            }
        }
    }
}
