import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Window
import QtTest
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0
import "../views"

// The main screen's message field draws its caret in a small window of its own, above the scene:
// what the pilot sees is read from the display server's pixels, since a grab of the scene holds
// no caret.
Item {
    id: root
    width: 600
    height: 760

    // What the main window paints behind the layer.
    Rectangle {
        anchors.fill: parent
        color: Material.backgroundColor
    }
    Component {
        id: layerComponent
        MainLayer {
            property real uiScale: 1
            width: root.width / uiScale
            height: root.height / uiScale
            scale: uiScale
            transformOrigin: Item.TopLeft
        }
    }
    // Somewhere else for the keyboard to go.
    Item {
        id: elsewhere
    }
    Popup {
        id: cover
        parent: root.Overlay.overlay
        width: root.width
        height: root.height
        modal: true
        enter: null
        exit: null
    }
    Window {
        id: otherWindow
        width: 80
        height: 60
    }

    ViewTestCase {
        id: testCase
        name: "NativeCaret"

        property var view: null
        property var field: null
        property var caret: null
        property int frames: 0

        Connections {
            target: root.Window.window
            function onFrameSwapped() { ++testCase.frames }
        }

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            ConnectViewModel.state = ConnectViewModel.ESTABLISHED
            LoginViewModel.state = LoginViewModel.AUTHORIZED
            SimulatorData.networkStatus = SimulatorData.DISCONNECTED
            view = createTemporaryObject(layerComponent, root)
            verify(view !== null)
            field = findChild(view, "messageField")
            verify(field !== null)
            root.Window.window.requestActivate()
            tryVerify(function() { return root.Window.window.active }, 5000, "the window is active")
            field.forceActiveFocus()
            // Any key restarts a blink that stopped after a while without input.
            keyClick(Qt.Key_Shift)
            caret = caretOf(field)
            verify(caret !== null, "the field's caret is the windowed one")
        }

        function cleanupView() {
            cover.close()
            otherWindow.hide()
        }

        // Where the caret window is now (a copy: a rectangle read from a property follows it).
        function placeNow() {
            var r = caret.windowRect
            return Qt.rect(r.x, r.y, r.width, r.height)
        }

        // Waits until the scene has drawn no frame for a while: the layer's first frames, the
        // field's focus animation.
        function settle() {
            for (var i = 0; i < 50; ++i) {
                frames = 0
                wait(300)
                if (frames === 0)
                    return
            }
            fail("the scene never came to rest")
        }

        function caretOf(item) {
            for (var i = 0; i < item.children.length; ++i) {
                if (item.children[i].windowRect !== undefined)
                    return item.children[i]
            }
            return null
        }

        // The display's pixel in the middle of where the caret is (or was).
        function pixelAt(place) {
            var window = root.Window.window
            return ScreenPixels.at(window.x + place.x + place.width / 2, window.y + place.y + place.height / 2)
        }

        function isCaret(colour) { return Qt.colorEqual(colour, field.Material.accentColor) }
        function isBehind(colour) { return Qt.colorEqual(colour, field.Material.backgroundColor) }

        // Where the style would draw the caret: the field's caret rectangle, two of its units
        // wide, in the window's whole pixels.
        function expectedPlace() {
            var r = field.mapToItem(null, field.cursorRectangle.x, field.cursorRectangle.y, 2,
                                    field.cursorRectangle.height)
            var left = Math.round(r.x), top = Math.round(r.y)
            return Qt.rect(left, top, Math.round(r.x + r.width) - left, Math.round(r.y + r.height) - top)
        }

        function test_caretIsSeenWhereTheFieldsCaretIsAndBlinksWithoutRedrawingTheScene_data() {
            return [ { tag: "design size", scale: 1 }, { tag: "enlarged window", scale: 1.6 } ]
        }

        function test_caretIsSeenWhereTheFieldsCaretIsAndBlinksWithoutRedrawingTheScene(data) {
            view.uiScale = data.scale
            tryVerify(function() { return caret.shown }, 5000, "the caret window is shown")
            tryCompare(caret, "windowRect", expectedPlace())
            compare(caret.windowRect.width, Math.round(2 * data.scale))
            var place = placeNow()
            settle()
            // It alternates between the caret's colour and what is behind the field.
            for (var turn = 0; turn < 2; ++turn) {
                tryVerify(function() { return isCaret(pixelAt(place)) }, 3000, "lit, turn " + turn)
                tryVerify(function() { return isBehind(pixelAt(place)) }, 3000, "dark, turn " + turn)
            }
            // Three or more blinks, and the scene drew no frame for them (at most one for an unrelated
            // change, such as the clock's minute).
            verify(frames <= 1, frames + " frames drawn while the caret blinked")
        }

        function test_caretFollowsTyping() {
            tryVerify(function() { return caret.shown }, 5000)
            var before = placeNow()
            keyClick("w")
            keyClick("x")
            keyClick(" ")
            tryVerify(function() { return caret.windowRect.x > before.x + 10 }, 3000, "the caret moved right")
            tryCompare(caret, "windowRect", expectedPlace())
            compare(caret.windowRect.y, before.y)
            var after = placeNow()
            tryVerify(function() { return isCaret(pixelAt(after)) }, 3000, "the caret is seen at its new place")
            // At the old place, the text's first letter: the scene draws no caret of its own.
            waitForRendering(view)
            for (var i = 0; i < 6; ++i) {
                verify(!isCaret(pixelAt(before)), "no caret left behind")
                wait(100)
            }
        }

        function test_caretIsGoneWhileItCannotBeSeen_data() {
            return [ { tag: "the field loses the keyboard", hide: function() { elsewhere.forceActiveFocus() },
                       show: function() { field.forceActiveFocus() } },
                     { tag: "a popup over it", hide: function() { cover.open() }, show: function() { cover.close() } },
                     { tag: "another window active",
                       hide: function() { otherWindow.show(); otherWindow.requestActivate() },
                       show: function() { otherWindow.hide(); root.Window.window.requestActivate() } } ]
        }

        function test_caretIsGoneWhileItCannotBeSeen(data) {
            tryVerify(function() { return caret.shown }, 5000)
            var place = placeNow()
            data.hide()
            tryVerify(function() { return !caret.shown }, 5000, "the caret window is hidden")
            waitForRendering(view)
            for (var i = 0; i < 8; ++i) {
                verify(!isCaret(pixelAt(place)), "no caret seen")
                wait(100)
            }
            data.show()
            tryVerify(function() { return caret.shown }, 5000, "shown again")
            tryVerify(function() { return isCaret(pixelAt(place)) }, 3000, "and seen")
        }
    }
}
