import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A three-minute count-down (for example the wait after a departure before the next one).
GroupBox {
    id: selector
    title: "3 Minute Timer"
    property int timerResetValue: 180
    property int timerCount: timerResetValue
    readonly property string formattedTimerCount:
        String(Math.floor(Math.max(0, timerCount) / 60)).padStart(2, "0") + ":"
        + String(Math.max(0, timerCount) % 60).padStart(2, "0")
    property bool timerStarted: false
    readonly property bool running: countdown.running
    // Tests shorten the tick.
    property int tickInterval: 1000

    function reset() {
        countdown.stop()
        timerCount = timerResetValue
        timerStarted = false
    }

    Timer {
        id: countdown
        interval: selector.tickInterval
        repeat: true
        onTriggered: {
            selector.timerCount -= 1
            if (selector.timerCount <= 0)
                stop()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        Label {
            objectName: "timerText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: selector.formattedTimerCount
            font.pixelSize: 48
        }
        RowLayout {
            Layout.fillWidth: true
            Button {
                objectName: "timerStart"
                text: "START"
                Layout.fillWidth: true
                enabled: !countdown.running && selector.timerCount > 0
                onClicked: {
                    countdown.start()
                    selector.timerStarted = true
                }
            }
            Button {
                objectName: "timerStop"
                text: "STOP"
                Layout.fillWidth: true
                enabled: countdown.running
                onClicked: countdown.stop()
            }
            Button {
                objectName: "timerReset"
                text: "RESET"
                Layout.fillWidth: true
                enabled: selector.timerStarted
                onClicked: selector.reset()
            }
        }
    }
}
