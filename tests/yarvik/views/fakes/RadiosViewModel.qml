pragma Singleton
import QtQuick

// Stands in for the radios view model: the voice status, volumes and display option the views bind
// to, and every call recorded.
QtObject {
    property bool radioVoiceActive: false
    property bool radioVoiceTx: false
    property var radioVoiceRx: [false, false]
    property bool showEmittingStationName: false
    property int radioCom1Volume: 50
    property int radioCom2Volume: 50
    property var calls: []

    signal xpdrIdentAck()

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function callsNamed(name) { return calls.filter(function(call) { return call[0] === name }) }
    function reset() {
        calls = []
        radioVoiceActive = false
        radioVoiceTx = false
        radioVoiceRx = [false, false]
        showEmittingStationName = false
        radioCom1Volume = 50
        radioCom2Volume = 50
    }

    function tuneRadioToFrequency(radioIndex, frequency) { record("tuneRadioToFrequency", [radioIndex, frequency]) }
    function setRadioVolume(radioIndex, volume) { record("setRadioVolume", [radioIndex, volume]) }
    function toggleRadioDualReceive() { record("toggleRadioDualReceive", []) }
    function setActiveRadio(radioIndex) { record("setActiveRadio", [radioIndex]) }
    function toggleTransponderMode() { record("toggleTransponderMode", []) }
    function transponderIdent() { record("transponderIdent", []) }
}
