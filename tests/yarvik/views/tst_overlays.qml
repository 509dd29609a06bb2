import QtQuick
import QtQuick.Controls
import QtTest
import Yarvik 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0

Item {
    id: root
    width: 600
    height: 760

    Component {
        id: connectComponent
        ConnectOverlay { anchors.fill: parent }
    }
    Component {
        id: loginComponent
        LoginOverlay { anchors.fill: parent }
    }

    ViewTestCase {
        name: "Overlays"

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            ConnectViewModel.reset()
            LoginViewModel.reset()
        }

        function makeConnect() {
            var overlay = createTemporaryObject(connectComponent, root)
            verify(overlay !== null)
            return overlay
        }

        function makeLogin() {
            ConnectViewModel.state = ConnectViewModel.ESTABLISHED
            var overlay = createTemporaryObject(loginComponent, root)
            verify(overlay !== null)
            return overlay
        }

        function test_connectOverlayShowsTheLinkState_data() {
            return [
                { tag: "INPUT", state: 0, shown: "addressInput", button: "Connect" },
                { tag: "CONNECTING", state: 1, shown: "connectingLabel", button: "Cancel" },
                { tag: "CONNECTED", state: 2, shown: "authenticatingLabel", button: "Cancel" },
                { tag: "AUTHENTICATING", state: 3, shown: "authenticatingLabel", button: "Cancel" },
            ]
        }

        function test_connectOverlayShowsTheLinkState(data) {
            var overlay = makeConnect()
            ConnectViewModel.state = data.state
            var parts = ["addressInput", "connectingLabel", "authenticatingLabel"]
            for (var i = 0; i < parts.length; ++i)
                compare(findChild(overlay, parts[i]).visible, parts[i] === data.shown, parts[i])
            compare(findChild(overlay, "connectButton").text, data.button)
        }

        function test_connectButtonConnectsThenCancels() {
            var overlay = makeConnect()
            var connectedSpy = createTemporaryObject(spyComponent, root, { target: overlay, signalName: "connected" })
            ConnectViewModel.calls = []
            var field = findChild(overlay, "addressField")
            field.text = "192.0.2.7"
            mouseClick(findChild(overlay, "connectButton"))
            compare(ConnectViewModel.calls, [["connectToVembrel", "192.0.2.7"]])
            compare(connectedSpy.count, 1, "connected is emitted whatever the outcome")
            ConnectViewModel.state = ConnectViewModel.AUTHENTICATING
            mouseClick(findChild(overlay, "connectButton"))
            compare(ConnectViewModel.calls[1], ["disconnectFromVembrel"])
            compare(connectedSpy.count, 1)
        }

        function test_enterInTheAddressFieldDoesNotConnect() {
            var overlay = makeConnect()
            ConnectViewModel.calls = []
            var field = findChild(overlay, "addressField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(ConnectViewModel.calls, [])
        }

        function test_connectErrorText_data() {
            return [
                { tag: "failed connect gets the hint", message: "Failed to connect: Connection refused",
                  hint: true },
                { tag: "other errors do not", message: "Invalid Vembrel IP or host name", hint: false },
                { tag: "markup in the reason is shown as text", message: "Failed to connect: <b>x</b>",
                  hint: true },
            ]
        }

        function test_connectErrorText(data) {
            var overlay = makeConnect()
            ConnectViewModel.connectErrorMessage = data.message
            var label = findChild(overlay, "connectErrorLabel")
            compare(label.text.indexOf("<br/>If you are using FSX, P3D or MSFS") >= 0, data.hint)
            verify(label.text.indexOf("<b>") < 0, "the view model's text is escaped")
        }

        function test_overlaysTakeEveryClick() {
            var underneath = createTemporaryObject(clickCounter, root)
            var overlay = makeConnect()
            mouseClick(overlay, 5, overlay.height - 5)
            compare(underneath.clicks, 0)
        }

        function test_loginOverlayShowsTheLoginState_data() {
            return [
                { tag: "INPUT", state: 0, input: true, button: "Login" },
                { tag: "LOGIN_IN_PROGRESS", state: 1, input: false, button: "Cancel" },
                { tag: "LOGGED_IN", state: 2, input: false, button: "Cancel" },
            ]
        }

        function test_loginOverlayShowsTheLoginState(data) {
            var overlay = makeLogin()
            LoginViewModel.state = data.state
            compare(findChild(overlay, "credentialsInput").visible, data.input)
            compare(findChild(overlay, "progressLabel").visible, !data.input)
            compare(findChild(overlay, "loginButton").text, data.button)
        }

        function test_loginButtonLogsInOrCancels() {
            var overlay = makeLogin()
            mouseClick(findChild(overlay, "loginButton"))
            compare(LoginViewModel.calls, [["logIn"]])
            LoginViewModel.state = LoginViewModel.LOGIN_IN_PROGRESS
            mouseClick(findChild(overlay, "loginButton"))
            compare(LoginViewModel.calls[1], ["logOut"])
        }

        function test_fieldsWriteTrimmedValuesAndFollowTheViewModel() {
            LoginViewModel.vid = "1234567"
            LoginViewModel.password = "stored"
            var overlay = makeLogin()
            var vid = findChild(overlay, "vidField")
            var password = findChild(overlay, "passwordField")
            compare(vid.text, "1234567")
            compare(password.text, "stored")
            compare(password.echoMode, TextInput.Password)
            password.text = "  secret  "
            compare(LoginViewModel.password, "secret")
            LoginViewModel.vid = "7654321"
            compare(vid.text, "7654321")
        }

        function test_vidTakesDigitsOnlyAndTabMovesBothWays() {
            var overlay = makeLogin()
            var vid = findChild(overlay, "vidField")
            var password = findChild(overlay, "passwordField")
            vid.forceActiveFocus()
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_2)
            compare(vid.text, "12")
            compare(LoginViewModel.vid, "12")
            keyClick(Qt.Key_Tab)
            verify(password.activeFocus)
            keyClick(Qt.Key_Tab)
            verify(vid.activeFocus)
        }

        function test_returnInEitherFieldLogsIn_data() {
            return [
                { tag: "VID, Return", field: "vidField", key: Qt.Key_Return },
                { tag: "password, Return", field: "passwordField", key: Qt.Key_Return },
                { tag: "password, Enter", field: "passwordField", key: Qt.Key_Enter },
            ]
        }

        function test_returnInEitherFieldLogsIn(data) {
            var overlay = makeLogin()
            findChild(overlay, data.field).forceActiveFocus()
            keyClick(data.key)
            compare(LoginViewModel.calls, [["logIn"]])
            // A login under way is not started again (the button then cancels it).
            LoginViewModel.state = LoginViewModel.LOGIN_IN_PROGRESS
            findChild(overlay, data.field).forceActiveFocus()
            keyClick(data.key)
            compare(LoginViewModel.calls, [["logIn"]])
        }

        function test_userAuthorizedOnAuthorization() {
            var overlay = makeLogin()
            var spy = createTemporaryObject(spyComponent, root, { target: overlay, signalName: "userAuthorized" })
            LoginViewModel.state = LoginViewModel.LOGGED_IN
            compare(spy.count, 0)
            LoginViewModel.state = LoginViewModel.AUTHORIZED
            compare(spy.count, 1)
            verify(!overlay.visible)
        }

        function test_updateButtonNeedsVersionAndAddress_data() {
            return [
                { tag: "nothing known", version: "", url: "", shown: false },
                { tag: "version only", version: "1.14.0.1", url: "", shown: false },
                { tag: "address only", version: "", url: "https://example.org/get", shown: false },
                { tag: "both", version: "1.14.0.1", url: "https://example.org/get", shown: true },
            ]
        }

        function test_updateButtonNeedsVersionAndAddress(data) {
            var overlay = makeLogin()
            MainViewModel.newVersionAvailable = data.version
            MainViewModel.newVersionDownloadUrl = data.url
            compare(findChild(overlay, "updateButton").visible, data.shown)
        }

        function test_typingAgainClearsTheLoginError() {
            var overlay = makeLogin()
            var fields = [findChild(overlay, "vidField"), findChild(overlay, "passwordField")]
            for (var i = 0; i < fields.length; ++i) {
                LoginViewModel.loginErrorMessage = "The user credentials were incorrect."
                LoginViewModel.vid = "1234567"
                LoginViewModel.password = "stored"
                compare(LoginViewModel.loginErrorMessage, "The user credentials were incorrect.",
                        "values from the view model are no typing")
                fields[i].forceActiveFocus()
                keyClick(Qt.Key_5)
                compare(LoginViewModel.loginErrorMessage, "", fields[i].objectName)
                compare(findChild(overlay, "loginErrorLabel").text, "")
            }
        }

        function test_passwordIsHiddenFromAssistiveTechnology() {
            LoginViewModel.password = "s3cret-Pass"
            var overlay = makeLogin()
            var password = findChild(overlay, "passwordField")
            verify(Accessibility.isPasswordEdit(password))
            compare(Accessibility.name(password), "Password")
            compare(Accessibility.value(password), "")
            compare(Accessibility.wholeText(password), "")
        }

        function test_loginErrorIsPlainText() {
            var overlay = makeLogin()
            LoginViewModel.loginErrorMessage = "<i>Please enter a valid VID</i>"
            var label = findChild(overlay, "loginErrorLabel")
            compare(label.text, "<i>Please enter a valid VID</i>")
            compare(label.textFormat, Text.PlainText)
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }
    Component {
        id: clickCounter
        MouseArea {
            property int clicks: 0
            anchors.fill: parent
            onClicked: clicks += 1
        }
    }
}
