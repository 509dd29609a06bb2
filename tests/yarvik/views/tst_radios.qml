import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0

Item {
    id: root
    width: 600
    height: 300

    Component {
        id: radioComponent
        RadioDisplayControl {
            width: 300
            height: 140
        }
    }

    ViewTestCase {
        name: "Radios"

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            SimulatorData.radioActive = 1
            SimulatorData.radioDualReceive = false
        }

        function makeRadio(properties) {
            var radio = createTemporaryObject(radioComponent, root, properties)
            verify(radio !== null)
            waitForRendering(radio)
            return radio
        }

        function wheelOn(item, upwards) {
            mouseWheel(item, item.width / 2, item.height / 2, 0, upwards ? 120 : -120)
        }

        function test_wheelSteps_data() {
            return [
                { tag: "kHz up", frequency: 122815, area: "decimalArea", up: true, result: "122.825" },
                { tag: "kHz down", frequency: 122800, area: "decimalArea", up: false, result: "122.790" },
                { tag: "MHz up wraps inside the airband", frequency: 136500, area: "unitArea", up: true, result: "118.500" },
                { tag: "MHz down wraps inside the airband", frequency: 118250, area: "unitArea", up: false, result: "136.250" },
                { tag: "MHz up past 136.975", frequency: 135990, area: "unitArea", up: true, result: "118.990" },
                { tag: "MHz down onto 136.990", frequency: 118990, area: "unitArea", up: false, result: "135.990" },
                { tag: "MHz down", frequency: 122800, area: "unitArea", up: false, result: "121.800" },
            ]
        }

        function test_wheelSteps(data) {
            var radio = makeRadio({ radioIndex: 2, frequency: data.frequency })
            wheelOn(findChild(radio, data.area), data.up)
            compare(RadiosViewModel.callsNamed("tuneRadioToFrequency"), [["tuneRadioToFrequency", 2, data.result]])
        }

        function test_unknownFrequencyIgnoresTheWheel() {
            var radio = makeRadio({ frequency: 0 })
            compare(findChild(radio, "frequencyLabel").text, "---.---")
            wheelOn(findChild(radio, "unitArea"), true)
            wheelOn(findChild(radio, "decimalArea"), false)
            compare(RadiosViewModel.callsNamed("tuneRadioToFrequency"), [])
        }

        function test_clicksOpenQuickTuningOnlyWithKnownStations() {
            var radio = makeRadio({ frequency: 0 })
            mouseClick(findChild(radio, "unitArea"))
            mouseClick(findChild(radio, "stationLabel"))
            MainViewModel.atcListModel.size = 3
            mouseClick(findChild(radio, "decimalArea"))
            tryVerify(function() { return root.Overlay.overlay.children.length > 0 }, 2000, "the tuning popup opens")
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return root.Overlay.overlay.children.length === 0 }, 2000, "Escape closes it")
        }

        function test_frequencyColour() {
            var radio = makeRadio({ radioIndex: 2, frequency: 118500 })
            var label = findChild(radio, "frequencyLabel")
            compare(label.text, "118.500")
            RadiosViewModel.radioVoiceActive = true
            verify(Qt.colorEqual(label.color, "white"), "not the active radio")
            SimulatorData.radioActive = 2
            verify(Qt.colorEqual(label.color, "cyan"))
            RadiosViewModel.radioVoiceActive = false
            verify(Qt.colorEqual(label.color, "white"))
        }

        function test_stationLabel_data() {
            return [
                { tag: "two emitting", option: true, name: "EDDF_TWR", emitting: ["A", "B"], color: "red", text: "A\nB" },
                { tag: "one emitting", option: true, name: "EDDF_TWR", emitting: ["A"], color: "orange", text: "A" },
                { tag: "option off", option: false, name: "EDDF_TWR", emitting: ["A"], color: "cyan", text: "EDDF_TWR" },
                { tag: "UNICOM", option: false, name: "UNICOM", emitting: [], color: "white", text: "UNICOM" },
                { tag: "nothing", option: true, name: "", emitting: [], color: "white", text: "-" },
            ]
        }

        function test_stationLabel(data) {
            RadiosViewModel.showEmittingStationName = data.option
            var radio = makeRadio({ name: data.name, emittingStations: data.emitting })
            var label = findChild(radio, "stationLabel")
            compare(label.text, data.text)
            verify(Qt.colorEqual(label.color, data.color), label.color + " is not " + data.color)
            compare(label.textFormat, Text.PlainText)
        }

        function test_rxAndTx() {
            var com1 = makeRadio({ radioIndex: 1 })
            var com2 = makeRadio({ radioIndex: 2, x: 300 })
            var rx1 = findChild(com1, "rxButton"), tx1 = findChild(com1, "txButton")
            var rx2 = findChild(com2, "rxButton"), tx2 = findChild(com2, "txButton")
            mouseClick(rx1)
            mouseClick(tx1)
            compare(RadiosViewModel.calls, [], "RX and TX of the transmitting radio do nothing")
            verify(Qt.colorEqual(rx1.Material.background, "#008000"))
            verify(!Qt.colorEqual(rx2.Material.background, "#008000"))
            mouseClick(rx2)
            compare(RadiosViewModel.calls, [["toggleRadioDualReceive"]])
            SimulatorData.radioDualReceive = true
            verify(Qt.colorEqual(rx2.Material.background, "#008000"), "both RX green with dual receive")
            mouseClick(tx2)
            compare(RadiosViewModel.calls[1], ["setActiveRadio", 2])
            RadiosViewModel.radioVoiceTx = true
            verify(Qt.colorEqual(tx1.Material.background, "#ff8c00"))
            RadiosViewModel.radioVoiceRx = [false, true]
            verify(Qt.colorEqual(rx2.Material.background, "#ff8c00"))
            RadiosViewModel.radioVoiceRx = [true]
            verify(Qt.colorEqual(rx2.Material.background, "#008000"), "a missing element counts as false")
        }

        // Wheel notches, keys and drags step the volume; each step is sent and shown at once, and
        // the plugin's reports of earlier steps do not turn the dial back under a quick wheel.
        function test_volumeDial() {
            var radio = makeRadio({ radioIndex: 2, volume: 40 })
            var dial = findChild(radio, "volumeDial")
            var label = findChild(radio, "volumeLabel")
            compare(dial.value, 40)
            compare(label.text, "40%")
            var wheel = findChild(radio, "volumeWheelArea")
            wheelOn(wheel, true)
            wheelOn(wheel, true)
            radio.volume = 45  // the plugin's report of the first notch arrives late
            compare(dial.value, 50, "a late report of an earlier step does not turn the dial back")
            wheelOn(wheel, true)
            wheelOn(wheel, false)
            compare(RadiosViewModel.callsNamed("setRadioVolume"),
                    [["setRadioVolume", 2, 45], ["setRadioVolume", 2, 50], ["setRadioVolume", 2, 55],
                     ["setRadioVolume", 2, 50]])
            compare(label.text, "50%")
            radio.volume = 50
            radio.volume = 70
            compare(dial.value, 70, "once its last step is reported, the dial follows the reported volume")

            // A fine-grained wheel: half notches add up.
            RadiosViewModel.calls = []
            mouseWheel(wheel, wheel.width / 2, wheel.height / 2, 0, 60)
            compare(RadiosViewModel.callsNamed("setRadioVolume"), [])
            mouseWheel(wheel, wheel.width / 2, wheel.height / 2, 0, 60)
            compare(RadiosViewModel.callsNamed("setRadioVolume"), [["setRadioVolume", 2, 75]])
            radio.volume = 75

            // The keys, once a click gave the dial the keyboard.
            RadiosViewModel.calls = []
            mouseClick(dial)
            verify(dial.activeFocus)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_PageDown)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_End)
            keyClick(Qt.Key_Home)
            compare(RadiosViewModel.callsNamed("setRadioVolume"),
                    [["setRadioVolume", 2, 80], ["setRadioVolume", 2, 60], ["setRadioVolume", 2, 100],
                     ["setRadioVolume", 2, 0]], "an unchanged volume is not sent again")
            compare(label.text, "0%")
            radio.volume = 0

            // A drag to the right (or up) turns it up, one percent per two pixels.
            RadiosViewModel.calls = []
            mousePress(dial, dial.width / 2, dial.height / 2)
            mouseMove(dial, dial.width / 2 + 20, dial.height / 2)
            mouseMove(dial, dial.width / 2 + 20, dial.height / 2 - 40)
            mouseRelease(dial, dial.width / 2 + 20, dial.height / 2 - 40)
            var sent = RadiosViewModel.callsNamed("setRadioVolume")
            compare(sent[0], ["setRadioVolume", 2, 10])
            compare(sent[sent.length - 1], ["setRadioVolume", 2, 30])
            compare(dial.value, 30)
        }
    }
}
