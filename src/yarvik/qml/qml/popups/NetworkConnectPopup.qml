import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Where the pilot sets up a network session and connects. Every choice goes to the network connect
// view model at once, which keeps it for the next opening.
PopupBase {
    id: popup

    readonly property var mainWindow: Creator.getMainWindow()

    popupTitle: "CONNECT TO NETWORK"
    width: mainWindow ? Creator.layoutWidth() * 0.9 : 600
    height: 600

    // The listed server of the address already chosen (the last one used, or the one the settings
    // name); an address the list lacks stays as typed; without an address, the first row.
    function selectFirstServer() {
        var chosen = NetworkConnectViewModel.serverIP
        var row = chosen ? serverCombo.indexOfValue(chosen) : 0
        if (row < 0) {
            serverCombo.currentIndex = -1
            serverCombo.editText = chosen
            return
        }
        serverCombo.currentIndex = row
        var ip = serverCombo.valueAt(row)
        if (ip)
            NetworkConnectViewModel.serverIP = ip
    }

    function voiceIndex(useVoice) {
        if (useVoice === NetworkConnectViewModel.NO_VOICE)
            return 2
        if (useVoice === NetworkConnectViewModel.RX_ONLY)
            return 1
        return 0
    }

    // The popup stays open while the session connects: it closes once the session logged in, and
    // shows why when the connect failed.
    function connectToNetwork() {
        NetworkConnectViewModel.networkConnect()
    }

    Connections {
        target: NetworkConnectViewModel
        function onNetworkLoggedIn() { popup.close() }
    }

    Component.onCompleted: {
        NetworkConnectViewModel.loadServerList()
        NetworkConnectViewModel.serverListChanged.connect(popup.selectFirstServer)
        NetworkConnectViewModel.kivLoaded.connect(kivSelector.loadLastSelection)
        kivSelector.loadLastSelection()
    }
    Component.onDestruction: {
        NetworkConnectViewModel.serverListChanged.disconnect(popup.selectFirstServer)
        NetworkConnectViewModel.kivLoaded.disconnect(kivSelector.loadLastSelection)
    }

    popupContentItem: GridLayout {
        anchors.fill: parent
        anchors.margins: 10
        columns: 2
        columnSpacing: 10

        Label { text: "Callsign" }
        TextField {
            id: callsignField
            objectName: "callsignField"
            Layout.fillWidth: true
            maximumLength: 12
            text: NetworkConnectViewModel.callsign
            onTextChanged: {
                var cleaned = text.trim().toUpperCase()
                if (cleaned !== text) {
                    text = cleaned
                    return
                }
                NetworkConnectViewModel.callsign = cleaned
            }
        }

        Label { text: "Server" }
        ReadableComboBox {
            id: serverCombo
            objectName: "serverCombo"
            Layout.fillWidth: true
            editable: true
            model: NetworkConnectViewModel.serverListModel
            textRole: "nameAndLoad"
            valueRole: "ip"
            currentIndex: 0
            selectTextByMouse: true
            onActivated: function(index) {
                var ip = valueAt(index)
                if (ip)
                    NetworkConnectViewModel.serverIP = ip
            }
            Connections {
                target: serverCombo.contentItem
                ignoreUnknownSignals: true
                function onTextEdited() { NetworkConnectViewModel.serverIP = serverCombo.editText.trim() }
            }
        }

        Label { text: "Port" }
        TextField {
            objectName: "portField"
            Layout.fillWidth: true
            maximumLength: 5
            validator: IntValidator { bottom: 1; top: 65535 }
            text: NetworkConnectViewModel.serverPort
            onTextChanged: {
                if (acceptableInput)
                    NetworkConnectViewModel.serverPort = Number(text)
            }
        }

        Label { text: "Voice" }
        ReadableComboBox {
            objectName: "voiceCombo"
            Layout.fillWidth: true
            model: ["Tx/Rx", "Receive Only", "No Voice"]
            currentIndex: popup.voiceIndex(NetworkConnectViewModel.useVoice)
            onActivated: function(index) {
                NetworkConnectViewModel.useVoice = index === 2 ? NetworkConnectViewModel.NO_VOICE
                        : index === 1 ? NetworkConnectViewModel.RX_ONLY : NetworkConnectViewModel.RX_TX
            }
        }

        KivSelector {
            id: kivSelector
            objectName: "kivSelector"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            comboWidth: popup.width / 2
        }

        CheckBox {
            objectName: "hideRatingCheckBox"
            Layout.columnSpan: 2
            topPadding: 8
            bottomPadding: 8
            text: "Hide ADM/SUP Rating"
            checked: NetworkConnectViewModel.hideAdmSupRating
            onToggled: NetworkConnectViewModel.hideAdmSupRating = checked
        }
        CheckBox {
            objectName: "observerCheckBox"
            Layout.columnSpan: 2
            topPadding: 8
            bottomPadding: 8
            text: "Connect as Observer"
            checked: NetworkConnectViewModel.connectAsObserver
            onToggled: NetworkConnectViewModel.connectAsObserver = checked
        }
        CheckBox {
            objectName: "followMeCheckBox"
            Layout.columnSpan: 2
            topPadding: 8
            bottomPadding: 8
            text: "Connect as Follow Me"
            checked: NetworkConnectViewModel.connectAsFollowMe
            onToggled: {
                if (checked)
                    kivSelector.selectFollowMeVehicle()
                NetworkConnectViewModel.connectAsFollowMe = checked
            }
        }

        Label {
            objectName: "connectStatusLabel"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            visible: text !== ""
            // A red light enough to read on the popup.
            color: NetworkConnectViewModel.connecting ? Material.foreground : ReadableColor.shade("red", "#1c1b1f")
            text: NetworkConnectViewModel.lookupPending || NetworkConnectViewModel.connecting
                  ? "Connecting to the network…" : NetworkConnectViewModel.connectError
        }

        Button {
            objectName: "connectButton"
            Layout.columnSpan: 2
            Layout.alignment: Qt.AlignHCenter
            text: "CONNECT"
            enabled: kivSelector.complete && !NetworkConnectViewModel.lookupPending
                     && !NetworkConnectViewModel.connecting
            onClicked: popup.connectToNetwork()
        }
    }
}
