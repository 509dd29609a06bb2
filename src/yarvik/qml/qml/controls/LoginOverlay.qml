import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Takes the pilot's VID and password once the link to the plugin is established and shows the
// progress and errors of the login.
FocusScope {
    id: overlay

    signal userAuthorized()

    readonly property int loginState: LoginViewModel.state

    visible: ConnectViewModel.state === ConnectViewModel.ESTABLISHED
             && loginState !== LoginViewModel.AUTHORIZED

    // Return in either field logs in like the button; a login already under way is left alone.
    function logIn() {
        if (loginState === LoginViewModel.INPUT)
            LoginViewModel.logIn()
    }

    Connections {
        target: LoginViewModel
        function onStateChanged() {
            if (LoginViewModel.state === LoginViewModel.AUTHORIZED)
                overlay.userAuthorized()
        }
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
            text: "Login"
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
                    objectName: "credentialsInput"
                    width: parent.width
                    anchors.centerIn: parent
                    visible: overlay.loginState === LoginViewModel.INPUT

                    Label { text: "VID" }
                    TextField {
                        id: vidField
                        objectName: "vidField"
                        Layout.fillWidth: true
                        focus: true
                        text: LoginViewModel.vid
                        validator: IntValidator { bottom: 0 }
                        KeyNavigation.tab: passwordField
                        // Also with a VID the validator does not take yet: the view model says what is wrong.
                        Keys.onReturnPressed: overlay.logIn()
                        Keys.onEnterPressed: overlay.logIn()
                        onTextChanged: LoginViewModel.vid = text.trim()
                        // The pilot typing again answers the last error.
                        onTextEdited: LoginViewModel.loginErrorMessage = ""
                    }
                    Label { text: "Password" }
                    TextField {
                        id: passwordField
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        text: LoginViewModel.password
                        echoMode: TextInput.Password
                        KeyNavigation.tab: vidField
                        Keys.onReturnPressed: overlay.logIn()
                        Keys.onEnterPressed: overlay.logIn()
                        onTextChanged: LoginViewModel.password = text.trim()
                        onTextEdited: LoginViewModel.loginErrorMessage = ""
                    }
                }
                Label {
                    objectName: "progressLabel"
                    anchors.centerIn: parent
                    visible: overlay.loginState !== LoginViewModel.INPUT
                    text: "Login in progress"
                    font.pixelSize: 16
                }
            }
            Button {
                objectName: "loginButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 100
                Layout.preferredHeight: 50
                text: overlay.loginState === LoginViewModel.INPUT ? "Login" : "Cancel"
                onClicked: {
                    if (overlay.loginState === LoginViewModel.INPUT)
                        LoginViewModel.logIn()
                    else
                        LoginViewModel.logOut()
                }
            }
        }
        Button {
            objectName: "updateButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 100
            Layout.preferredHeight: 50
            visible: MainViewModel.newVersionAvailable !== "" && String(MainViewModel.newVersionDownloadUrl) !== ""
            text: "UPDATE"
            // Dark text: white on this orange reads at 3.2:1 only.
            Material.background: "#ff5722"
            Material.foreground: "black"
            onClicked: PopupManager.showPopup("Update")
        }
        Label {
            objectName: "loginErrorLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.bottomMargin: 30
            padding: 25
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignBottom
            font.pixelSize: 16
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: LoginViewModel.loginErrorMessage
        }
    }
}
