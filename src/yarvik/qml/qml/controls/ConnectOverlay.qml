import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik.Configuration 1.0
import Yarvik.ViewModels 1.0

// Connects to the plugin at an address the user may edit; starts connecting to the stored address
// by itself when it is made.
FocusScope {
    id: overlay

    signal connected()

    readonly property int linkState: ConnectViewModel.state
    readonly property string failedConnectHint:
        "If you are using FSX, P3D or MSFS, please check that the corresponding Vembrel executable is running."
        + " Vembrel on another computer is reached only with a UILinkKey of 16 characters or more in its settings."

    visible: linkState !== ConnectViewModel.ESTABLISHED

    function connectToSimulator() {
        if (linkState === ConnectViewModel.INPUT) {
            ConnectViewModel.connectToVembrel(addressField.text)
            overlay.connected()
        } else if (linkState <= ConnectViewModel.ESTABLISHED) {
            ConnectViewModel.disconnectFromVembrel()
        }
    }

    // The error text of the view model, escaped for the styled label; a failed connection attempt
    // gets a hint on its own line.
    function errorText(message) {
        if (message.startsWith("Failed to connect"))
            return escapeHtml(message) + "<br/>" + failedConnectHint
        return escapeHtml(message)
    }

    function escapeHtml(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    // The stored address is set once, then the program connects without a click.
    Component.onCompleted: {
        addressField.text = ExternalUIConfiguration.address()
        connectToSimulator()
    }

    // Takes every click, so none reaches the layers below.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: function(wheel) { wheel.accepted = true }
    }

    Rectangle {
        anchors.fill: parent
        color: overlay.Material.backgroundColor
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Image {
            Layout.alignment: Qt.AlignHCenter | Qt.AlignTop
            Layout.topMargin: 30
            Layout.preferredWidth: overlay.width * 0.3
            Layout.preferredHeight: overlay.width * 0.3
            source: "qrc:/zarn/imports/Yarvik/images/zarn_logo.png"
            fillMode: Image.PreserveAspectFit
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "Connect to simulator"
            font.pixelSize: 22
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            spacing: 25

            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: overlay.width * 0.75
                Layout.preferredHeight: 140

                ColumnLayout {
                    objectName: "addressInput"
                    width: parent.width
                    anchors.centerIn: parent
                    visible: overlay.linkState === ConnectViewModel.INPUT

                    Label { text: "Simulator Address" }
                    TextField {
                        id: addressField
                        objectName: "addressField"
                        Layout.fillWidth: true
                        focus: true
                    }
                }
                Label {
                    objectName: "connectingLabel"
                    anchors.centerIn: parent
                    visible: overlay.linkState === ConnectViewModel.CONNECTING
                    text: "Connecting to simulator ..."
                    font.pixelSize: 16
                }
                Label {
                    objectName: "authenticatingLabel"
                    anchors.centerIn: parent
                    visible: overlay.linkState === ConnectViewModel.CONNECTED
                             || overlay.linkState === ConnectViewModel.AUTHENTICATING
                    text: "Authenticating ..."
                    font.pixelSize: 16
                }
            }
            Button {
                objectName: "connectButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 100
                Layout.preferredHeight: 50
                visible: overlay.linkState !== ConnectViewModel.ESTABLISHED
                text: overlay.linkState === ConnectViewModel.INPUT ? "Connect" : "Cancel"
                onClicked: overlay.connectToSimulator()
            }
        }
        Label {
            objectName: "connectErrorLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: 30
            padding: 25
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignBottom
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            text: overlay.errorText(ConnectViewModel.connectErrorMessage)
        }
    }
}
