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

    function cleanup() {
        cleanupView()
        compare(Warnings.takeUnexpected(), "", "QML warnings or errors during the test")
        compare(Warnings.takeUnmet(), "", "expected messages that never came")
    }
}
