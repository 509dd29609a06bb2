import QtQuick
import QtQuick.Controls
import QtTest
import Yarvik 1.0
import Yarvik.Test 1.0

Item {
    id: root
    width: 600
    height: 700

    // Guarded references: they turn null when the popup is destroyed.
    property QtObject first: null
    property QtObject second: null

    // The message labels of the open alerts, bottom to top.
    function alertLabels() {
        var labels = []
        var items = root.Overlay.overlay.children
        for (var i = 0; i < items.length; ++i) {
            var label = findChildIn(items[i], "messageLabel")
            if (label)
                labels.push(label)
        }
        return labels
    }
    function findChildIn(item, name) { return testCase.findChild(item, name) }

    ViewTestCase {
        id: testCase
        name: "PopupManager"

        function init() {
            Creator.setMainWindow(root)
        }

        function test_showPopupCentresAndReturnsIt() {
            var popup = PopupManager.showPopup("AppCloseConfirmation")
            verify(popup !== null)
            tryCompare(popup, "opened", true)
            compare(popup.x, root.width / 2 - popup.width / 2)
            compare(popup.y, root.height / 2 - popup.height / 2)
            popup.close()
        }

        function test_twoCallsOpenTwoStackedPopupsAndClosedOnesAreDestroyed() {
            root.first = PopupManager.showPopup("AppCloseConfirmation")
            root.second = PopupManager.showPopup("AppCloseConfirmation")
            verify(root.first !== root.second)
            tryCompare(root.second, "opened", true)
            verify(root.first.opened)
            verify(root.second.z >= root.first.z)
            root.second.close()
            tryCompare(root, "second", null, 2000, "a closed popup is destroyed")
            verify(root.first.opened)
            root.first.close()
            tryCompare(root, "first", null)
        }

        function test_unknownPopupReturnsNullAndLogsWhy() {
            Warnings.expect("Failed to create component \\(status=3\\) for qrc:/zarn/imports/Yarvik/qml/popups/NoSuchPopup.qml")
            Warnings.expect("NoSuchPopup.qml:-1 No such file or directory")
            compare(PopupManager.showPopup("NoSuch"), null)
        }

        function test_alertShowsTheTextAsPlainText() {
            PopupManager.alert("first")
            PopupManager.alert("<b>ATC</b> says hello")
            var labels = alertLabels()
            compare(labels.length, 2)
            compare(labels[0].text, "first")
            compare(labels[1].text, "<b>ATC</b> says hello", "the newest alert is on top")
            compare(labels[1].textFormat, Text.PlainText)
            root.first = labels[0]
            root.second = labels[1]
            mouseClick(findChild(labels[1].parent, "okButton"))
            tryCompare(root, "second", null, 2000, "Ok closes the dialog, which is destroyed")
            verify(root.first !== null, "the older alert stays open")
            mouseClick(findChild(labels[0].parent, "okButton"))
            tryCompare(root, "first", null)
        }

        function test_closeWindowOfUnknownNameDoesNothing() {
            PopupManager.closeWindow("NoSuchWindow")
            compare(PopupManager.keptWindow("NoSuchWindow"), null)
        }
    }
}
