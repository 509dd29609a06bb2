pragma Singleton
import QtQuick

// Stands in for the audio settings view model: the properties and signals the settings popup
// binds to, and every call recorded.
QtObject {
    // The views' tests put small list models here.
    property var inputAudioDeviceListModel: null
    property var outputAudioDeviceListModel: null
    property bool audioLocalTest: false
    property bool audioEffects: false
    property string pttKeyName: ""
    property var calls: []

    signal pttKeyUpdated(string key)
    signal audioDeviceChanged()

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function callsNamed(name) { return calls.filter(function(call) { return call[0] === name }) }
    function reset() {
        calls = []
        audioLocalTest = false
        audioEffects = false
        pttKeyName = ""
    }

    function requestAudioInput(deviceId) { record("requestAudioInput", [deviceId]) }
    function requestAudioOutput(deviceId) { record("requestAudioOutput", [deviceId]) }
    function requestAudioLocalTest(active) { record("requestAudioLocalTest", [active]) }
    function requestAudioEffects(enabled) { record("requestAudioEffects", [enabled]) }
    function selectPTTKey() { record("selectPTTKey", []) }
}
