import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Audio devices, audio switches, display preferences and the push-to-talk key. The audio switches
// act at once; the two display preferences only through "Apply".
PopupBase {
    id: popup

    // "", "pending", "timeout" or "done": the push-to-talk capture's progress in this popup.
    property string pttState: ""
    readonly property var inputDevices: AudioSettingsViewModel.inputAudioDeviceListModel
    readonly property var outputDevices: AudioSettingsViewModel.outputAudioDeviceListModel

    function pttText(state) {
        switch (state) {
        case "pending": return "Press any key..."
        case "timeout": return "No key detected. Try again?"
        case "done": return "Push-To-Talk is ready!"
        default: return "Set Push-To-Talk key"
        }
    }

    function followSelectedDevices() {
        inputCombo.currentIndex = inputDevices ? inputDevices.selectedIndex() : -1
        outputCombo.currentIndex = outputDevices ? outputDevices.selectedIndex() : -1
    }

    // The plugin also names its key to an interface that (re)connects: only a capture this popup
    // asked for ends in "done" or "timeout".
    function onPttKeyUpdated(key) {
        if (popup.pttState === "pending")
            popup.pttState = key === "" ? "timeout" : "done"
    }

    popupTitle: "SETTINGS"
    width: 400
    height: 520

    Component.onCompleted: {
        AudioSettingsViewModel.audioDeviceChanged.connect(popup.followSelectedDevices)
        AudioSettingsViewModel.pttKeyUpdated.connect(popup.onPttKeyUpdated)
        followSelectedDevices()
    }
    Component.onDestruction: {
        AudioSettingsViewModel.audioDeviceChanged.disconnect(popup.followSelectedDevices)
        AudioSettingsViewModel.pttKeyUpdated.disconnect(popup.onPttKeyUpdated)
    }
    // However the popup closes, the local audio test ends with it.
    onClosed: AudioSettingsViewModel.requestAudioLocalTest(false)

    popupContentItem: GridLayout {
        anchors.fill: parent
        anchors.margins: 10
        columns: 2
        rows: 10
        columnSpacing: 10

        Button {
            objectName: "disconnectSimulatorButton"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: "Disconnect from simulator"
            onClicked: {
                ConnectViewModel.disconnectFromVembrel()
                popup.close()
            }
        }

        Label { text: "Audio input" }
        ReadableComboBox {
            id: inputCombo
            objectName: "inputCombo"
            Layout.fillWidth: true
            // Nothing chosen: the plugin uses the system's default device.
            displayText: currentIndex < 0 ? "System default" : currentText
            model: popup.inputDevices
            textRole: "name"
            valueRole: "deviceId"
            onActivated: function(index) { AudioSettingsViewModel.requestAudioInput(valueAt(index)) }
        }

        Label { text: "Audio output" }
        ReadableComboBox {
            id: outputCombo
            objectName: "outputCombo"
            Layout.fillWidth: true
            // Nothing chosen: the plugin uses the system's default device.
            displayText: currentIndex < 0 ? "System default" : currentText
            model: popup.outputDevices
            textRole: "name"
            valueRole: "deviceId"
            onActivated: function(index) { AudioSettingsViewModel.requestAudioOutput(valueAt(index)) }
        }

        CheckBox {
            id: emittingStationCheckBox
            objectName: "emittingStationCheckBox"
            Layout.columnSpan: 2
            topPadding: 8
            bottomPadding: 8
            text: "Show emitting station name\n(Voice Unicom only)"
            checked: RadiosViewModel.showEmittingStationName
        }
        CheckBox {
            objectName: "localTestCheckBox"
            Layout.columnSpan: 2
            topPadding: 8
            bottomPadding: 8
            text: "Enable Audio Local Test"
            checked: AudioSettingsViewModel.audioLocalTest
            onClicked: AudioSettingsViewModel.requestAudioLocalTest(checked)
        }
        CheckBox {
            objectName: "effectsCheckBox"
            Layout.columnSpan: 2
            topPadding: 8
            bottomPadding: 8
            text: "Enable Audio VHF Effects"
            checked: AudioSettingsViewModel.audioEffects
            onClicked: AudioSettingsViewModel.requestAudioEffects(checked)
        }
        CheckBox {
            id: iconAlertCheckBox
            objectName: "iconAlertCheckBox"
            Layout.columnSpan: 2
            topPadding: 8
            bottomPadding: 8
            text: "Enable Icon Alert"
            checked: MainViewModel.flashTaskbarIcon
        }

        Button {
            objectName: "applyButton"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: "Apply"
            onClicked: {
                RadiosViewModel.showEmittingStationName = emittingStationCheckBox.checked
                MainViewModel.setTaskbarAlert(iconAlertCheckBox.checked)
                popup.close()
            }
        }

        // The key stays named for as long as the program runs, however often the popup opens.
        Label {
            objectName: "pttKeyLabel"
            Layout.columnSpan: 2
            visible: AudioSettingsViewModel.pttKeyName !== ""
            text: "Push-To-Talk key: " + AudioSettingsViewModel.pttKeyName
            textFormat: Text.PlainText
        }
        Button {
            objectName: "pttButton"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            text: popup.pttText(popup.pttState)
            // A disabled button's text is too faint to read: while a capture is pending the button
            // stays drawn as enabled and a click does nothing.
            onClicked: {
                if (popup.pttState === "pending")
                    return
                popup.pttState = "pending"
                AudioSettingsViewModel.selectPTTKey()
            }
        }
    }
}
