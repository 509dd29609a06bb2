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

    function cleanup() {
        cleanupView()
        compare(Warnings.takeUnexpected(), "", "QML warnings or errors during the test")
        compare(Warnings.takeUnmet(), "", "expected messages that never came")
    }
}
