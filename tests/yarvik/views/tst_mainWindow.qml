import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0
import "Contrast.js" as Contrast

Item {
    id: root

    property var window: null
    property int quits: 0

    function overlayLabels() {
        var labels = []
        var items = window.Overlay.overlay.children
        for (var i = 0; i < items.length; ++i) {
            var label = testCase.findChild(items[i], "messageLabel")
            if (label)
                labels.push(label)
        }
        return labels
    }

    ViewTestCase {
        id: testCase
        name: "MainWindow"

        function init() {
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            ConnectViewModel.reset()
            LoginViewModel.reset()
            NetworkConnectViewModel.reset()
            SimulatorData.networkStatus = SimulatorData.DISCONNECTED
            root.quits = 0
            var component = Qt.createComponent("qrc:/zarn/imports/Yarvik/qml/main.qml")
            compare(component.status, Component.Ready, component.errorString())
            root.window = component.createObject(null)
            verify(root.window !== null)
            root.window.quitApplication = function() { root.quits += 1 }
            tryCompare(root.window, "visible", true)
        }

        function cleanupView() {
            root.window.destroy()
            root.window = null
            wait(0)
        }

        function test_windowHasASizeAndRecordsItself() {
            verify(root.window.width >= 520 && root.window.height >= 640)
            compare(Creator.getMainWindow(), root.window)
            compare(root.window.title, "ZARN Pilot Client")
        }

        // A large window draws the layers larger, fonts included, instead of stretching the layout
        // around small text; the first and the minimum size are drawn as they are.
        function test_contentGrowsWithTheWindow() {
            var window = root.window
            var button = findChild(window.contentItem, "connectButton")
            verify(button !== null)
            var heightOnScreen = function() { return button.mapToItem(window.contentItem, 0, 0, 1, button.height).height }
            var firstHeight = heightOnScreen()
            compare(window.uiScale, 1)

            window.width = 1600
            window.height = 1000
            tryCompare(window, "uiScale", 1000 / 760)
            fuzzyCompare(heightOnScreen(), firstHeight * 1000 / 760, 0.01)
            var connect = findChild(window.contentItem, "connectOverlay")
            fuzzyCompare(connect.width * window.uiScale, 1600, 0.01)
            fuzzyCompare(connect.height * window.uiScale, 1000, 0.01)


            window.width = 520
            window.height = 640
            tryCompare(window, "uiScale", 1)
            compare(heightOnScreen(), firstHeight)
        }

        // Popups grow with the window like the layers: drawn enlarged by the window's scale, in the
        // middle of the window and inside it, and their drop-downs under their boxes at the boxes'
        // width. The first size draws them as they are.
        function test_popupsGrowWithTheWindow_data() {
            return [
                { tag: "settings 1600x1000", name: "Settings", width: 1600, height: 1000 },
                { tag: "flight plan 1600x1000", name: "FlightPlan", width: 1600, height: 1000 },
                { tag: "nearby ATC 1600x1000", name: "NearbyATC", width: 1600, height: 1000 },
                { tag: "network connect 1600x1000", name: "NetworkConnect", width: 1600, height: 1000 },
                { tag: "settings 1500x1900", name: "Settings", width: 1500, height: 1900 },
                { tag: "settings 600x760", name: "Settings", width: 600, height: 760 },
            ]
        }

        function test_popupsGrowWithTheWindow(data) {
            var window = root.window
            window.width = data.width
            window.height = data.height
            var scale = Math.min(2.5, Math.max(1, Math.min(data.width / 600, data.height / 760)))
            tryCompare(window, "uiScale", scale)

            var popup = PopupManager.showPopup(data.name)
            verify(popup !== null)
            tryCompare(popup, "opened", true)
            verifyDrawnInTheMiddle(popup, data.width, data.height, scale)
            var title = findChild(popup.contentItem, "popupTitleLabel")
            fuzzyCompare(title.mapToItem(null, 0, 0, 1, title.height).height, title.height * scale, 0.5)

            if (data.name === "Settings") {
                var combo = findChild(popup.contentItem, "inputCombo")
                combo.popup.open()
                tryCompare(combo.popup, "opened", true)
                var comboBox = combo.mapToItem(null, 0, 0, combo.width, combo.height)
                var dropDown = combo.popup.contentItem.mapToItem(null, 0, 0, combo.popup.contentItem.width, 1)
                fuzzyCompare(combo.popup.width * scale, comboBox.width, 1)
                verify(dropDown.x >= comboBox.x - 1 && dropDown.x <= comboBox.x + combo.popup.leftPadding * scale + 1,
                       "the drop-down opens at its box")
                combo.popup.close()
            }
            popup.close()
            tryVerify(function() { return !popup || !popup.visible })
        }

        // A popup as the window draws it: enlarged by `scale`, in the middle of a window of that
        // size and inside it.
        function verifyDrawnInTheMiddle(popup, width, height, scale) {
            var box = popup.contentItem.mapToItem(null, 0, 0, popup.width, popup.height)
            fuzzyCompare(box.width, popup.width * scale, 0.5)
            fuzzyCompare(box.height, popup.height * scale, 0.5)
            fuzzyCompare(box.x + box.width / 2, width / 2, 1)
            fuzzyCompare(box.y + box.height / 2, height / 2, 1)
            verify(box.x >= 0 && box.y >= 0 && box.x + box.width <= width + 0.5 && box.y + box.height <= height + 0.5,
                   "inside the window")
        }

        // A popup open while the window is resized follows it: still in the middle and inside,
        // at the new size's scale, whether the popup's own size follows the window or not.
        function test_openPopupStaysInTheMiddleWhenTheWindowIsResized_data() {
            return [
                { tag: "settings growing", name: "Settings", from: [600, 760], to: [1600, 1000] },
                { tag: "settings shrinking", name: "Settings", from: [1600, 1000], to: [520, 640] },
                { tag: "settings taller", name: "Settings", from: [1600, 1000], to: [1500, 1900] },
                { tag: "nearby ATC growing", name: "NearbyATC", from: [600, 760], to: [1600, 1000] },
                { tag: "nearby ATC shrinking", name: "NearbyATC", from: [1600, 1000], to: [600, 760] },
                { tag: "close confirmation growing", name: "AppCloseConfirmation", from: [520, 640], to: [1200, 1500] },
            ]
        }

        function test_openPopupStaysInTheMiddleWhenTheWindowIsResized(data) {
            var window = root.window
            var scaleAt = function(size) { return Math.min(2.5, Math.max(1, Math.min(size[0] / 600, size[1] / 760))) }
            window.width = data.from[0]
            window.height = data.from[1]
            tryCompare(window, "uiScale", scaleAt(data.from))

            var popup = PopupManager.showPopup(data.name)
            verify(popup !== null)
            tryCompare(popup, "opened", true)
            verifyDrawnInTheMiddle(popup, data.from[0], data.from[1], scaleAt(data.from))

            window.width = data.to[0]
            window.height = data.to[1]
            tryCompare(window, "uiScale", scaleAt(data.to))
            verifyDrawnInTheMiddle(popup, data.to[0], data.to[1], scaleAt(data.to))
            popup.close()
            tryVerify(function() { return !popup || !popup.visible })
        }

        // The colour drawn behind `item`: the nearest opaque rectangle it lies on, else the window's.
        function backgroundBehind(item) {
            for (var under = item.parent; under; under = under.parent) {
                if (under instanceof Rectangle && under.color.a === 1)
                    return under.color
            }
            return root.window.color
        }

        // A field's placeholder, in the colour the field hands the renderer laid over the background
        // it lies on, reads at 4.5:1 at least and stays dimmer than typed text.
        function test_placeholdersAreReadable_data() {
            return [
                { tag: "main screen's Message", popup: "", field: "messageField" },
                { tag: "network connect's aircraft Search", popup: "NetworkConnect", field: "aircraftSearchField" },
                { tag: "network connect's livery Search", popup: "NetworkConnect", field: "liverySearchField" },
            ]
        }

        function test_placeholdersAreReadable(data) {
            var popup = null
            if (data.popup !== "") {
                popup = PopupManager.showPopup(data.popup)
                verify(popup !== null)
                tryCompare(popup, "opened", true)
            }
            var field = findChild(popup ? popup.contentItem : root.window.contentItem, data.field)
            verify(field !== null && field.placeholderText !== "")
            var background = backgroundBehind(field)
            var placeholder = Contrast.over(field.placeholderTextColor, background)
            var ratio = Contrast.ratio(placeholder, background)
            verify(ratio >= 4.5, field.placeholderTextColor + " drawn as " + placeholder + " on " + background + " is "
                   + ratio.toFixed(2) + ":1")
            // Typed text has the style's text colour (the Kiv search fields turn red while nothing matches).
            var typed = Contrast.ratio(Contrast.over(field.Material.foreground, background), background)
            verify(typed >= 1.5 * ratio, "typed text (" + typed.toFixed(2) + ":1) stands out from the placeholder ("
                   + ratio.toFixed(2) + ":1)")
            if (popup) {
                popup.close()
                tryVerify(function() { return !popup || !popup.visible })
            }
        }

        function test_connectOverlayConnectsOnStart() {
            compare(ConnectViewModel.calls.length, 1)
            compare(ConnectViewModel.calls[0][0], "connectToVembrel")
            compare(ConnectViewModel.calls[0][1], "127.0.0.1")
        }

        function test_exactlyOneLayerShows_data() {
            var rows = []
            var connectNames = ["INPUT", "CONNECTING", "CONNECTED", "AUTHENTICATING", "ESTABLISHED"]
            var loginNames = ["INPUT", "LOGIN_IN_PROGRESS", "LOGGED_IN", "AUTHORIZED"]
            for (var c = 0; c < connectNames.length; ++c) {
                for (var l = 0; l < loginNames.length; ++l) {
                    var layer = c < 4 ? "connectOverlay" : (l < 3 ? "loginOverlay" : "mainLayer")
                    rows.push({ tag: connectNames[c] + "/" + loginNames[l], connectState: c, loginState: l, layer: layer })
                }
            }
            return rows
        }

        function test_exactlyOneLayerShows(data) {
            ConnectViewModel.state = data.connectState
            LoginViewModel.state = data.loginState
            var names = ["connectOverlay", "loginOverlay", "mainLayer"]
            for (var i = 0; i < names.length; ++i) {
                var layer = findChild(root.window.contentItem, names[i])
                compare(layer.visible, names[i] === data.layer, names[i])
            }
        }

        function test_focusMovesAfterConnectAndAuthorization() {
            ConnectViewModel.state = ConnectViewModel.ESTABLISHED
            var login = findChild(root.window.contentItem, "loginOverlay")
            var main = findChild(root.window.contentItem, "mainLayer")
            var connect = findChild(root.window.contentItem, "connectOverlay")
            ConnectViewModel.state = ConnectViewModel.INPUT
            connect.connectToSimulator()
            verify(login.activeFocus, "login overlay gets the focus while the login state is INPUT")
            LoginViewModel.state = LoginViewModel.AUTHORIZED
            verify(main.activeFocus, "the main layer gets the focus once the pilot is authorised")
            LoginViewModel.state = LoginViewModel.LOGGED_IN
            ConnectViewModel.state = ConnectViewModel.INPUT
            connect.connectToSimulator()
            verify(main.activeFocus, "the main layer gets the focus when the login is past INPUT")
        }

        function test_closeQuitsUnlessOnline_data() {
            return [
                { tag: "disconnected", status: SimulatorData.DISCONNECTED, quits: 1 },
                { tag: "connecting", status: SimulatorData.CONNECTING, quits: 1 },
                { tag: "connected", status: SimulatorData.CONNECTED, quits: 0 },
            ]
        }

        function test_closeQuitsUnlessOnline(data) {
            SimulatorData.networkStatus = data.status
            root.window.close()
            compare(root.quits, data.quits)
            var confirmation = findChild(root.window.Overlay.overlay, "yesButton")
            compare(confirmation !== null, data.quits === 0, "the confirmation opens only while online")
            if (data.quits === 0)
                verify(root.window.visible)
            if (confirmation)
                mouseClick(findChild(root.window.Overlay.overlay, "noButton"))
        }

        function test_pinFollowsTheViewModel() {
            verify((root.window.flags & Qt.WindowStaysOnTopHint) === 0)
            MainViewModel.windowPinnedOnTop = true
            verify((root.window.flags & Qt.WindowStaysOnTopHint) !== 0)
            MainViewModel.windowPinnedOnTop = false
            verify((root.window.flags & Qt.WindowStaysOnTopHint) === 0)
        }

        function test_alertOpensAboveTheConnectOverlay() {
            ConnectViewModel.state = ConnectViewModel.CONNECTING
            MainViewModel.alertRequested("Plugin version mismatch")
            var labels = root.overlayLabels()
            compare(labels.length, 1)
            compare(labels[0].text, "Plugin version mismatch")
            verify(labels[0].visible)
            var connect = findChild(root.window.contentItem, "connectOverlay")
            verify(connect.visible)
            // The click goes to whatever lies on top at the button's place: the alert, not the overlay.
            mouseClick(findChild(labels[0].parent, "okButton"))
            tryVerify(function() { return root.overlayLabels().length === 0 })
        }

        // Nothing on screen follows the 20 Hz tick (it redrew the whole window each time).
        function test_noItemFollowsTheTick() {
            function followers(item) {
                var found = item.text === ClockViewModel.tickString ? 1 : 0
                for (var i = 0; i < item.children.length; ++i)
                    found += followers(item.children[i])
                return found
            }
            ClockViewModel.tickString = "*"
            ClockViewModel.ticked()
            compare(followers(root.window.contentItem), 0)
        }
    }
}
