import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Yarvik 1.0
import Yarvik.Test 1.0
import "../views"
import "../views/Contrast.js" as Contrast

// Coloured text as the default renderer draws it: the cores of small glyphs come out a few per cent
// darker than their colour there, so a colour chosen just at 4.5:1 is read below it. The log's line
// colours, the red of the popups' error lines on the popups' background, and a selection in the log.
Rectangle {
    id: root
    width: 600
    height: 600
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

    ViewTestCase {
        name: "ReadableText"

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
    }
}
