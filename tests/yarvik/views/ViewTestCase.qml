import QtQuick
import QtTest
import Yarvik.Test 1.0

// The base of the views' test cases: every test fails on a QML warning or error it caused, and on
// a message it announced with Warnings.expect but never saw.
TestCase {
    when: windowShown

    function initTestCase() {
        Warnings.ensureInstalled()
    }

    // A test case's own clean-up, run before the checks.
    function cleanupView() {
    }

    // A drag with the mouse as a pilot makes it (the pointer moves there first) across the whole
    // of `line`, a line of `view`, from its first character past its last, drifting down a row
    // on its way as a hand does.
    function dragAcross(view, line) {
        var row = line.mapToItem(view, 0, line.topPadding + line.font.pixelSize / 2)
        var start = row.x + line.leftPadding + 1
        var end = row.x + line.width - line.rightPadding - 1
        var below = row.y + line.font.pixelSize
        mouseMove(view, start, row.y)
        mousePress(view, start, row.y)
        mouseMove(view, (start + end) / 2, (row.y + below) / 2)
        mouseMove(view, end, below)
        mouseRelease(view, end, below)
    }

    // A slow drag as a pilot makes it along the first row of `line`, a line of `view`: the pointer
    // rests on the line, the button goes down on its first character, and the pointer moves on
    // `width` pixels in steps of 4.
    function dragAlongFirstRow(view, line, width) {
        var start = line.mapToItem(view, line.leftPadding + 1, line.topPadding + line.font.pixelSize / 2)
        mouseMove(view, start.x + width, start.y)
        mouseMove(view, start.x, start.y)
        mousePress(view, start.x, start.y)
        for (var step = 4; step <= width; step += 4)
            mouseMove(view, start.x + step, start.y)
        mouseRelease(view, start.x + width, start.y)
    }

    // The lines of `view` drawn whole inside it, top to bottom.
    function linesInSight(view) {
        var lines = []
        for (var i = 0; i < view.count; ++i) {
            var line = view.itemAtIndex(i)
            if (!line)
                continue
            var top = line.mapToItem(view, 0, 0).y
            if (top >= 0 && top + line.height <= view.height)
                lines.push(line)
        }
        return lines
    }

    function cleanup() {
        cleanupView()
        compare(Warnings.takeUnexpected(), "", "QML warnings or errors during the test")
        compare(Warnings.takeUnmet(), "", "expected messages that never came")
    }
}
