import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.Test 1.0
import Yarvik.ViewModels 1.0
import "../views"
import "../views/Contrast.js" as Contrast

// Coloured text as the default renderer draws it: the cores of small glyphs come out a few per cent
// darker than their colour there, so a colour chosen just at 4.5:1 is read below it. The log's line
// colours, the red of the popups' error lines on the popups' background, a selection in the log,
// and in the program's own views the buttons drawn in a colour of their own (the radios' RX and TX
// in each state, the update notice, the Auto UNICOM short final calls) and the main screen's
// message placeholder. A button's background is a shader effect: only this renderer draws it.
Rectangle {
    id: root
    width: 600
    height: 760
    color: Material.backgroundColor

    // Every colour the program gives log lines (the log's delegate draws them so).
    readonly property var logColours: ["white", "cyan", "#00ff00", "green", "orange", "gray", "red", "yellow"]

    Column {
        id: logLines
        Repeater {
            model: root.logColours
            Text {
                required property string modelData
                width: 560
                font.pixelSize: 14
                color: ReadableColor.shade(modelData, root.color)
                text: "DLH4AB (07)> squawk 4721, contact 120.800 " + modelData
            }
        }
    }
    // The popups' background with the red of their error lines.
    Rectangle {
        id: popupBackground
        y: 200
        width: 560
        height: 40
        color: "#1c1b1f"
        Text {
            id: popupError
            anchors.fill: parent
            font.pixelSize: 14
            color: ReadableColor.shade("red", popupBackground.color)
            text: "Failed to connect to the network: Connection refused"
        }
    }
    // The log's selectable copy of a line, over a list of one line.
    ListView {
        id: log
        y: 260
        width: 560
        height: 60
        model: ["METAR EDDM 141020Z 25008KT CAVOK 12/04 Q1016 NOSIG"]
        delegate: Text {
            width: ListView.view.width
            font.pixelSize: 14
            color: ReadableColor.shade("cyan", root.color)
            text: modelData
        }
        // It moves its copy to the line under the pointer.
        LineTextSelector {
            id: selector
            view: log
            backgroundColor: root.color
        }
    }

    // The program's views, over everything above, while a test needs them.
    Component {
        id: mainLayerComponent
        MainLayer {
            width: root.width
            height: root.height
            z: 1
        }
    }
    Component {
        id: loginOverlayComponent
        LoginOverlay {
            width: root.width
            height: root.height
            z: 1
        }
    }
    Component {
        id: shortFinalComponent
        Rectangle {
            width: root.width
            height: root.height
            z: 1
            color: root.color
            ShortFinalButtons { width: 200 }
        }
    }

    ViewTestCase {
        name: "ReadableText"

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            ConnectViewModel.state = ConnectViewModel.ESTABLISHED
            LoginViewModel.state = LoginViewModel.AUTHORIZED
        }

        function mainLayer() {
            const layer = createTemporaryObject(mainLayerComponent, root)
            verify(layer !== null)
            return layer
        }

        // The text drawn by a view's text item, measured in a grab of the window.
        function verifyDrawnReadable(textItem, what) {
            waitForRendering(root)
            verifyReadable(grabImage(root), textItem, what)
        }

        function verifyReadable(image, item, what, rect) {
            const area = rect ? item.mapToItem(root, rect.x, rect.y, rect.width, rect.height)
                              : item.mapToItem(root, 0, 0, item.width, item.height)
            const drawn = Contrast.textContrast(image, area)
            verify(drawn.ratio >= 4.5, what + ": " + drawn.text + " on " + drawn.background + " is "
                   + drawn.ratio.toFixed(2) + ":1")
        }

        function test_colouredTextIsReadableAsDrawn() {
            waitForRendering(root)
            const image = grabImage(root)
            for (let i = 0; i < root.logColours.length; ++i)
                verifyReadable(image, logLines.children[i], "log line " + root.logColours[i])
            verifyReadable(image, popupError, "the popups' error line")
        }

        function test_selectedLogTextIsReadable() {
            const line = log.itemAtIndex(0)
            verify(line !== null)
            mouseMove(log, 10, line.height / 2)
            tryCompare(selector, "line", line)
            const word = selector.positionToRectangle(line.text.indexOf("CAVOK") + 1)
            mouseDoubleClickSequence(selector, word.x, word.y + word.height / 2)
            compare(selector.selectedText, "CAVOK")
            const from = selector.positionToRectangle(line.text.indexOf("CAVOK"))
            const to = selector.positionToRectangle(line.text.indexOf("CAVOK") + 5)
            waitForRendering(root)
            verifyReadable(grabImage(root), selector, "the selected word",
                           Qt.rect(from.x + 1, from.y + 1, to.x - from.x - 2, from.height - 2))
        }

        // RX and TX of a radio: grey while off, green while on, orange while a transmission is
        // heard on that radio or sent on it.
        function test_radioButtonsAreReadable_data() {
            return [
                { tag: "off", active: 2, tx: false, rx: [false, false] },
                { tag: "on", active: 1, tx: false, rx: [false, false] },
                { tag: "receiving and transmitting", active: 1, tx: true, rx: [true, false] },
            ]
        }

        function test_radioButtonsAreReadable(data) {
            SimulatorData.radioActive = data.active
            SimulatorData.radioDualReceive = false
            RadiosViewModel.radioVoiceActive = true
            RadiosViewModel.radioVoiceTx = data.tx
            RadiosViewModel.radioVoiceRx = data.rx
            const com1 = findChild(mainLayer(), "com1")
            for (const name of ["rxButton", "txButton"]) {
                const button = findChild(com1, name)
                verify(button !== null)
                verifyDrawnReadable(button.contentItem, data.tag + ": " + button.text + " on "
                                    + button.Material.background)
            }
        }

        function test_colouredButtonsAreReadable_data() {
            return [
                { tag: "main screen's UPDATE", view: mainLayerComponent, button: "updateButton" },
                { tag: "login overlay's UPDATE", view: loginOverlayComponent, button: "updateButton" },
                { tag: "Short Final", view: shortFinalComponent, button: "shortFinal" },
                { tag: "Missed Approach", view: shortFinalComponent, button: "missedApproach" },
            ]
        }

        function test_colouredButtonsAreReadable(data) {
            MainViewModel.newVersionAvailable = "1.14.0.1"
            MainViewModel.newVersionDownloadUrl = "https://example.org/yarvik.zip"
            // The login overlay shows while the pilot is to log in, the main screen once logged in.
            if (data.view === loginOverlayComponent)
                LoginViewModel.state = LoginViewModel.INPUT
            const view = createTemporaryObject(data.view, root)
            verify(view !== null)
            const button = findChild(view, data.button)
            verify(button !== null && button.visible)
            verifyDrawnReadable(button.contentItem, data.tag + " on " + button.Material.background)
        }

        function test_messagePlaceholderIsReadable() {
            const field = findChild(mainLayer(), "messageField")
            verify(field !== null && field.text === "")
            let placeholder = null
            for (let i = 0; i < field.children.length; ++i) {
                if (field.children[i].text === field.placeholderText)
                    placeholder = field.children[i]
            }
            verify(placeholder !== null && placeholder.visible, "the field shows its placeholder")
            verifyDrawnReadable(placeholder, "the placeholder " + field.placeholderText)
        }
    }
}
