import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// The main screen: flight-plan status, the active frequency's log and input, transponder, radios
// and the buttons that open the other views. It turns the main view model's requests into popups,
// blinking buttons and window alerts, also while an overlay covers it.
FocusScope {
    id: layer

    readonly property int networkStatus: SimulatorData.networkStatus
    readonly property bool online: networkStatus === SimulatorData.CONNECTED
    readonly property var flightPlan: MainViewModel.flightPlanModel
    readonly property bool flightPlanValid: flightPlan ? flightPlan.isValid === true : false
    readonly property bool updateKnown: MainViewModel.newVersionAvailable !== ""
                                        && String(MainViewModel.newVersionDownloadUrl) !== ""

    visible: ConnectViewModel.state === ConnectViewModel.ESTABLISHED
             && LoginViewModel.state === LoginViewModel.AUTHORIZED

    // False when the view model refused the text (a mistyped command): the pilot corrects it.
    function sendActiveFrequencyMessage(text) {
        if (text === "")
            return true
        console.debug("send message: " + text)
        return MessagesViewModel.sendMessageToActiveFrequency(text) !== false
    }

    function sendMessageField() {
        if (sendActiveFrequencyMessage(messageField.text))
            messageField.clear()
    }

    function flightPlanStatusText() {
        var text = NetworkConnectViewModel.callsign
        if (NetworkConnectViewModel.connectAsObserver)
            text += " (OBS)"
        else if (NetworkConnectViewModel.connectAsFollowMe)
            text += " (FM)"
        if (flightPlanValid)
            return text + " " + flightPlan.statusText
        if (online)
            return text + " - No Flight Plan"
        return "No Flight Plan"
    }

    function alertWindow() {
        var window = Creator.getMainWindow()
        if (window && window.alert)
            window.alert(0)
    }

    // The layer exists from program start, so these requests are answered also while an overlay
    // covers it (alerts open above the overlays).
    Component.onCompleted: MessagesViewModel.appendActiveFrequencyMessage("Application ready.")

    Connections {
        target: MainViewModel
        function onAlertRequested(message) { PopupManager.alert(message) }
        function onRequestFlashTaskbarIcon() {
            if (MainViewModel.flashTaskbarIcon)
                layer.alertWindow()
        }
    }

    Connections {
        target: MessagesViewModel
        function onAlertRequested(message) { PopupManager.alert(message) }
        function onShowMessagesPopupRequested() { PopupManager.showPopup("Messages") }
        function onShowAddKivTestAircraftPopupRequested() { PopupManager.showPopup("AddKivTestAircraft") }
        function onNewATISMessage(message) {
            if (!MainViewModel.atisPopupVisible)
                atisBlinkTimer.start()
        }
    }

    Connections {
        target: RadiosViewModel
        function onXpdrIdentAck() {
            if (!identTimer.running)
                identTimer.start()
        }
    }

    Connections {
        target: MessagesViewModel.activePrivateChatsListModel
        function onHasUnreadMessagesChanged() {
            if (MessagesViewModel.activePrivateChatsListModel.hasUnreadMessages) {
                msgBlinkTimer.start()
            } else {
                msgBlinkTimer.stop()
                msgButton.backgroundColorOn = false
            }
        }
    }

    FontLoader {
        id: iconFont
        source: "qrc:/zarn/imports/Yarvik/fonts/Font Awesome 5 Free-Solid-900.otf"
    }

    Timer {
        id: msgBlinkTimer
        objectName: "msgBlinkTimer"
        interval: 500
        repeat: true
        onTriggered: msgButton.backgroundColorOn = !msgButton.backgroundColorOn
    }
    Timer {
        id: atisBlinkTimer
        objectName: "atisBlinkTimer"
        interval: 500
        repeat: true
        onTriggered: atisButton.backgroundColorOn = !atisButton.backgroundColorOn
    }
    Timer {
        id: identTimer
        objectName: "identTimer"
        interval: 5000
        repeat: false
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 15

        // The raised controls are drawn as textures of their own (CachedDrawing.qml): the message
        // field's blinking cursor redraws the window, and these then cost a draw a group.
        CachedDrawing {
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                spacing: 10

                PlainTextButton {
                    objectName: "flightPlanButton"
                    Layout.fillWidth: true
                    text: layer.flightPlanStatusText()
                    Material.background: layer.flightPlanValid ? undefined : "#cc0000"
                    onClicked: PopupManager.showPopup("FlightPlan")
                }
                Button {
                    objectName: "kivButton"
                    text: "KIV"
                    enabled: layer.online
                    onClicked: {
                        if (SimulatorData.networkStatus === SimulatorData.CONNECTED)
                            PopupManager.showPopup("KivChange")
                    }
                }
                Switch {
                    objectName: "pinSwitch"
                    text: "\uf08d"
                    font.family: iconFont.name
                    checked: false
                    onCheckedChanged: MainViewModel.windowPinnedOnTop = checked
                }
            }
        }

        MainTextGroupBox {
            objectName: "mainTextGroupBox"
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            TextField {
                id: messageField
                objectName: "messageField"
                Layout.fillWidth: true
                placeholderText: "Message"
                placeholderTextColor: ReadableColor.placeholder
                maximumLength: 255
                focus: true
                onAccepted: layer.sendMessageField()
                // The style's caret, drawn in a small window of its own: blinking inside the scene
                // would redraw the whole window twice a second. The caret window hides while any
                // visible item of the scene lies over the caret's middle, an invisible input-only
                // one too (NativeCaret.h): keep such items out of the field's place.
                cursorDelegate: NativeCaret {
                    width: 2
                    visible: messageField.activeFocus && !messageField.readOnly  // qmllint disable unqualified
                             && messageField.selectionStart === messageField.selectionEnd
                    color: messageField.Material.accentColor  // qmllint disable unqualified
                    background: messageField.Material.backgroundColor  // qmllint disable unqualified
                }
            }
            Button {
                objectName: "sendButton"
                text: "SEND"
                focusPolicy: Qt.NoFocus
                onClicked: layer.sendMessageField()
            }
            // A disabled button sees no hover: its slot does, to tell the pilot why it is off.
            Item {
                implicitWidth: autoUnicomButton.implicitWidth
                implicitHeight: autoUnicomButton.implicitHeight

                HoverHandler { id: autoUnicomHover }

                Button {
                    id: autoUnicomButton
                    objectName: "autoUnicomButton"
                    anchors.fill: parent
                    text: "AU"
                    enabled: layer.flightPlanValid && !MainViewModel.autoUnicomWindowVisible
                    onClicked: {
                        if (!MainViewModel.autoUnicomWindowVisible)
                            PopupManager.showWindow("AutoUnicom")
                    }
                }
                ToolTip {
                    objectName: "autoUnicomHint"
                    visible: autoUnicomHover.hovered && !layer.flightPlanValid
                    text: "Auto UNICOM needs a flight plan: file one to use it"
                    font.pointSize: 8
                }
            }
        }

        CachedDrawing {
            Layout.fillWidth: true
            Layout.preferredHeight: column.height * 0.15
            GroupBox {
                id: transponderGroup
                objectName: "transponderGroup"
                anchors.fill: parent
                title: "XPDR"

                Item {
                    anchors.fill: parent

                    Label {
                        objectName: "squawkLabel"
                        anchors.left: parent.left
                        anchors.leftMargin: 25
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 28
                        text: SimulatorData.xpdrCodeA > 7777 ? "----" : Utility.lpad(SimulatorData.xpdrCodeA, 4)
                    }
                    TransponderControlButton {
                        objectName: "transponderButton"
                        anchors.centerIn: parent
                        width: 125
                        height: parent.height * 0.65
                    }
                    Button {
                        objectName: "identButton"
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: "ID"
                        Material.background: identTimer.running ? "#cc0000" : undefined
                        onClicked: {
                            if (identTimer.running)
                                return
                            RadiosViewModel.transponderIdent()
                            identTimer.start()
                        }
                    }
                }
            }
        }

        CachedDrawing {
            Layout.fillWidth: true
            RowLayout {
                anchors.fill: parent
                spacing: 10

                RadioDisplayControl {
                    objectName: "com1"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    radioIndex: 1
                    frequency: SimulatorData.radioCom1Freq
                    name: SimulatorData.radioCom1Name
                    emittingStations: SimulatorData.radioCom1EmittingStations
                    volume: RadiosViewModel.radioCom1Volume
                }
                RadioDisplayControl {
                    objectName: "com2"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    radioIndex: 2
                    frequency: SimulatorData.radioCom2Freq
                    name: SimulatorData.radioCom2Name
                    emittingStations: SimulatorData.radioCom2EmittingStations
                    volume: RadiosViewModel.radioCom2Volume
                }
            }
        }

        CachedDrawing {
            Layout.fillWidth: true
            GridLayout {
                anchors.fill: parent
                rows: 2
                columns: 4
                columnSpacing: 10

                Button {
                    objectName: "networkButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: layer.networkStatus === SimulatorData.DISCONNECTED ? "OFFLINE"
                          : layer.networkStatus === SimulatorData.CONNECTING ? "..."
                          : layer.networkStatus === SimulatorData.CONNECTED ? "ONLINE" : "ERROR"
                    Material.background: layer.networkStatus === SimulatorData.DISCONNECTED ? "#cc0000"
                                         : layer.networkStatus === SimulatorData.CONNECTING ? "#ffc107"
                                         : layer.networkStatus === SimulatorData.CONNECTED ? "#008000" : undefined
                    enabled: layer.networkStatus === SimulatorData.DISCONNECTED
                             || layer.networkStatus === SimulatorData.CONNECTED
                    onClicked: PopupManager.showPopup(layer.networkStatus === SimulatorData.DISCONNECTED
                                                      ? "NetworkConnect" : "NetworkDisconnect")
                }
                Button {
                    objectName: "atcButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "ATC"
                    onClicked: PopupManager.showPopup("NearbyATC")
                }
                Button {
                    id: msgButton
                    objectName: "msgButton"
                    property bool backgroundColorOn: false
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "MSG"
                    Material.background: backgroundColorOn ? "#cc0000" : undefined
                    onClicked: {
                        PopupManager.showPopup("Messages")
                        msgBlinkTimer.stop()
                        backgroundColorOn = false
                    }
                }
                Button {
                    objectName: "settingsButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "SETTINGS"
                    onClicked: PopupManager.showPopup("Settings")
                }
                Button {
                    objectName: "tcasButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "TCAS"
                    onClicked: {
                        if (!MainViewModel.tcasWindowVisible)
                            PopupManager.showWindow("TCAS")
                        else
                            MainViewModel.closeTCASWindow()
                    }
                }
                Button {
                    id: atisButton
                    objectName: "atisButton"
                    property bool backgroundColorOn: false
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "D-ATIS"
                    Material.background: backgroundColorOn ? "#00ccff" : undefined
                    // White on the light blink colour is hard to read.
                    Material.foreground: backgroundColorOn ? "black" : undefined
                    onClicked: {
                        PopupManager.showPopup("ATIS")
                        atisBlinkTimer.stop()
                        backgroundColorOn = false
                    }
                }
                Button {
                    objectName: "profileButton"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "PROFILE"
                    onClicked: PopupManager.showPopup("Profile")
                }
                Item {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: Math.max(updateButton.implicitHeight, clockLabel.implicitHeight)

                    Label {
                        id: clockLabel
                        objectName: "clockLabel"
                        anchors.fill: parent
                        visible: !layer.updateKnown
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                        text: "UTC time: " + ClockViewModel.utcTime
                              + (layer.online ? "\nOnline time: " + ClockViewModel.connectedSince : "")
                    }
                    Button {
                        id: updateButton
                        objectName: "updateButton"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: layer.updateKnown
                        text: "UPDATE"
                        // Dark text: white on this orange reads at 3.2:1 only.
                        Material.background: "#ff5722"
                        Material.foreground: "black"
                        onClicked: PopupManager.showPopup("Update")
                    }
                }
            }
        }
    }
}
