import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// One COM radio: frequency (the wheel steps the MHz part on the left half and the kHz part on the
// right half), the station on it, the volume dial and its RX/TX buttons.
GroupBox {
    id: radio

    property int radioIndex: 1
    property int volume: 0
    property int frequency: 122800
    property string name: ""
    property var emittingStations: []

    readonly property bool isActive: SimulatorData.radioActive === radioIndex
    readonly property int emittingCount: emittingStations ? emittingStations.length : 0

    title: "COM " + radioIndex

    function formatFreq(frequency) {
        return frequency === 0 ? "---.---" : (frequency / 1000).toFixed(3)
    }

    function openQuickTuning() {
        if (!MainViewModel.atcListModel || MainViewModel.atcListModel.size <= 0)
            return
        var popup = PopupManager.showPopup("QuickFrequencyChange")
        if (popup)
            popup.radioIndex = radio.radioIndex
    }

    function stepFrequency(angleDeltaY, mode) {
        if (frequencyLabel.text === "---.---" || angleDeltaY === 0)
            return
        var next = Utility.slideFrequency(frequencyLabel.text, angleDeltaY > 0 ? "increase" : "decrease", mode, "VHF")
        if (mode === "unit")
            next = wrapInAirband(next, angleDeltaY > 0)
        RadiosViewModel.tuneRadioToFrequency(radio.radioIndex, next)
    }

    // The MHz wheel turns round inside the airband (118.000 to 136.975): past either end it goes
    // on from the other, where a step to 117 or 137 would only be refused.
    function wrapInAirband(text, up) {
        var kHz = Math.round(Number(text) * 1000)
        if (kHz >= 118000 && kHz <= 136975)
            return text
        var decimals = text.split(".")[1]
        var mhz = up ? 118 : 136
        if (Number(mhz + "." + decimals) > 136.975)
            mhz = 135
        return mhz + "." + decimals
    }

    function stationColor() {
        if (RadiosViewModel.showEmittingStationName && emittingCount === 1)
            return "orange"
        if (RadiosViewModel.showEmittingStationName && emittingCount > 1)
            return "red"
        if (name !== "")
            return name === "UNICOM" ? "white" : "cyan"
        return "white"
    }

    function stationText() {
        if (RadiosViewModel.showEmittingStationName && emittingCount > 0)
            return emittingStations.join("\n")
        return name !== "" ? name : "-"
    }

    RowLayout {
        anchors.fill: parent

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5

            Label {
                id: frequencyLabel
                objectName: "frequencyLabel"
                text: radio.formatFreq(radio.frequency)
                color: radio.isActive && RadiosViewModel.radioVoiceActive ? "cyan" : "white"
                font.pixelSize: 28
                // Narrow windows shrink the digits rather than draw them into the volume dial.
                Layout.fillWidth: true
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 16

                MouseArea {
                    objectName: "unitArea"
                    width: frequencyLabel.contentWidth / 2
                    height: parent.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: radio.openQuickTuning()
                    onWheel: function(wheel) { radio.stepFrequency(wheel.angleDelta.y, "unit") }
                }
                MouseArea {
                    objectName: "decimalArea"
                    x: frequencyLabel.contentWidth / 2
                    width: frequencyLabel.contentWidth / 2
                    height: parent.height
                    cursorShape: Qt.PointingHandCursor
                    onClicked: radio.openQuickTuning()
                    onWheel: function(wheel) { radio.stepFrequency(wheel.angleDelta.y, "decimal") }
                }
            }
            Label {
                objectName: "stationLabel"
                Layout.fillWidth: true
                text: radio.stationText()
                color: radio.stationColor()
                textFormat: Text.PlainText

                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: radio.openQuickTuning()
                }
            }
        }

        // The volume: wheel, drag (sideways or up and down) and the keys once it has the keyboard
        // focus (a click or Tab gives it), the value shown below the ring.
        ColumnLayout {
            spacing: 1
            Layout.leftMargin: 6

            Dial {
                id: dial
                objectName: "volumeDial"
                // As wide as the ring it draws, with a gap before it.
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                Layout.alignment: Qt.AlignHCenter
                inputMode: Dial.Horizontal
                from: 0
                to: 100
                stepSize: 1
                focusPolicy: Qt.StrongFocus
                // The volume the pilot set last, shown until the plugin has reported it back: its
                // reports of earlier steps would otherwise turn the dial back under a quick wheel.
                property int pendingVolume: -1
                // Steps of a wheel notch and of a key press; Page keys move four steps.
                readonly property int notchStep: 5
                // Wheel turn not yet a whole notch (fine-grained wheels and touchpads).
                property int wheelRest: 0
                // Pixels of dragging for one percent.
                readonly property real dragPixelsPerPercent: 2
                value: pendingVolume >= 0 ? pendingVolume : radio.volume

                function setVolume(volume) {
                    volume = Math.max(from, Math.min(to, Math.round(volume)))
                    if (volume === Math.round(value))
                        return
                    pendingVolume = volume
                    settleTimer.restart()
                    RadiosViewModel.setRadioVolume(radio.radioIndex, volume)
                }

                Connections {
                    target: radio
                    function onVolumeChanged() {
                        if (radio.volume === dial.pendingVolume)
                            dial.pendingVolume = -1
                    }
                }
                // A report that never comes (the plugin refused the volume) leaves the dial on
                // the volume the plugin reported last.
                Timer {
                    id: settleTimer
                    interval: 1500
                    onTriggered: dial.pendingVolume = -1
                }

                Keys.onPressed: function(event) {
                    var steps = { [Qt.Key_Up]: 1, [Qt.Key_Right]: 1, [Qt.Key_Down]: -1, [Qt.Key_Left]: -1,
                                  [Qt.Key_PageUp]: 4, [Qt.Key_PageDown]: -4 }
                    if (event.key in steps)
                        dial.setVolume(dial.value + steps[event.key] * dial.notchStep)
                    else if (event.key === Qt.Key_Home)
                        dial.setVolume(dial.from)
                    else if (event.key === Qt.Key_End)
                        dial.setVolume(dial.to)
                    else
                        return
                    event.accepted = true
                }

                ToolTip.visible: hovered && !dragArea.pressed
                ToolTip.text: "Volume - Scroll Mouse to Adjust"
                ToolTip.toolTip.font.pointSize: 8

                // Every wheel notch counts, and a drag turns the dial by the distance moved.
                MouseArea {
                    id: dragArea
                    objectName: "volumeWheelArea"
                    anchors.fill: parent
                    preventStealing: true
                    property point pressPoint
                    property int pressVolume
                    onPressed: function(mouse) {
                        dial.forceActiveFocus()
                        pressPoint = Qt.point(mouse.x, mouse.y)
                        pressVolume = Math.round(dial.value)
                    }
                    onPositionChanged: function(mouse) {
                        var moved = (mouse.x - pressPoint.x) - (mouse.y - pressPoint.y)
                        dial.setVolume(pressVolume + moved / dial.dragPixelsPerPercent)
                    }
                    onWheel: function(wheel) {
                        var turn = dial.wheelRest + wheel.angleDelta.y
                        var notches = turn > 0 ? Math.floor(turn / 120) : Math.ceil(turn / 120)
                        dial.wheelRest = turn - notches * 120
                        if (notches !== 0)
                            dial.setVolume(dial.value + notches * dial.notchStep)
                    }
                }

                background: Rectangle {
                    id: dialBackground
                    x: dial.width / 2 - width / 2
                    y: dial.height / 2 - height / 2
                    width: 30
                    height: 30
                    radius: width / 2
                    color: "transparent"
                    border.color: dial.activeFocus ? dial.Material.accentColor : "white"
                    border.width: dial.activeFocus ? 2 : 1
                    opacity: dial.enabled ? 1 : 0.3
                }
                handle: Rectangle {
                    x: dialBackground.x + dialBackground.width / 2 - width / 2
                    y: dialBackground.y + dialBackground.height / 2 - height / 2
                    width: 5
                    height: 5
                    radius: 2.5
                    color: "white"
                    opacity: dial.enabled ? 1 : 0.3
                    transform: [
                        Translate { y: -dialBackground.height * 0.4 / 2 },
                        Rotation {
                            angle: dial.angle
                            origin.x: 2.5
                            origin.y: 2.5
                        }
                    ]
                }
            }
            Label {
                objectName: "volumeLabel"
                Layout.alignment: Qt.AlignHCenter
                text: Math.round(dial.value) + "%"
                font.pixelSize: 11
            }
        }

        RadioActiveIndicator {
            objectName: "activeIndicator"
            Layout.leftMargin: 10
            radioIndex: radio.radioIndex
            activeTx: radio.isActive
            txInProgress: radio.isActive && RadiosViewModel.radioVoiceTx
            activeRx: SimulatorData.radioDualReceive || radio.isActive
            rxInProgress: {
                var rx = RadiosViewModel.radioVoiceRx
                return rx !== undefined && rx !== null && rx.length > radio.radioIndex - 1
                       && rx[radio.radioIndex - 1] === true
            }
        }
    }
}
