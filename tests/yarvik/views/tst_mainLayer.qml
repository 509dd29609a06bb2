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
    width: 600
    height: 760

    Component {
        id: layerComponent
        MainLayer { anchors.fill: parent }
    }
    // What the main window paints behind the layer.
    Component {
        id: windowBackgroundComponent
        Rectangle { anchors.fill: parent; z: -1; color: Material.backgroundColor }
    }
    TextField { id: pasteField; visible: false }

    ViewTestCase {
        name: "MainLayer"

        property var view: null

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            NetworkConnectViewModel.reset()
            ConnectViewModel.state = ConnectViewModel.ESTABLISHED
            LoginViewModel.state = LoginViewModel.AUTHORIZED
            SimulatorData.networkStatus = SimulatorData.DISCONNECTED
            SimulatorData.radioActive = 1
            SimulatorData.radioCom1Freq = 122800
            SimulatorData.radioCom1Name = ""
            SimulatorData.radioCom2Freq = 0
            SimulatorData.radioCom2Name = ""
            view = createTemporaryObject(layerComponent, root)
            verify(view !== null)
            waitForRendering(view)
        }

        function child(name) {
            var item = findChild(view, name)
            verify(item !== null, name)
            return item
        }

        function test_applicationReadyIsLoggedOnce() {
            compare(MessagesViewModel.callsNamed("appendActiveFrequencyMessage"), [["appendActiveFrequencyMessage", "Application ready."]])
        }

        function test_flightPlanStatus_data() {
            return [
                { tag: "offline", callsign: "ABC123", observer: true, followMe: false, status: 0, valid: false,
                  text: "No Flight Plan", red: true },
                { tag: "observer online", callsign: "ABC123", observer: true, followMe: false, status: 2, valid: false,
                  text: "ABC123 (OBS) - No Flight Plan", red: true },
                { tag: "follow-me online", callsign: "EDDF_FM_1", observer: false, followMe: true, status: 2, valid: false,
                  text: "EDDF_FM_1 (FM) - No Flight Plan", red: true },
                { tag: "observer wins over follow-me", callsign: "X", observer: true, followMe: true, status: 2, valid: false,
                  text: "X (OBS) - No Flight Plan", red: true },
                { tag: "markup in the callsign stays text", callsign: "<b>X</b>", observer: false, followMe: false,
                  status: 2, valid: false, text: "<b>X</b> - No Flight Plan", red: true },
                { tag: "valid plan", callsign: "DLH4AB", observer: false, followMe: false, status: 2, valid: true,
                  text: "DLH4AB EDDF-EGLL", red: false },
            ]
        }

        function test_flightPlanStatus(data) {
            NetworkConnectViewModel.callsign = data.callsign
            NetworkConnectViewModel.connectAsObserver = data.observer
            NetworkConnectViewModel.connectAsFollowMe = data.followMe
            SimulatorData.networkStatus = data.status
            MainViewModel.flightPlanModel.statusText = "EDDF-EGLL"
            MainViewModel.flightPlanModel.isValid = data.valid
            var button = child("flightPlanButton")
            compare(button.text, data.text)
            compare(button.contentItem.textFormat, Text.PlainText)
            compare(Qt.colorEqual(button.Material.background, "#cc0000"), data.red)
        }

        function test_messageFieldSendsAndClears() {
            var field = child("messageField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            mouseClick(child("sendButton"))
            compare(MessagesViewModel.callsNamed("sendMessageToActiveFrequency"), [], "an empty field sends nothing")
            field.text = "hello tower"
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            field.text = ".wx EDDF"
            mouseClick(child("sendButton"))
            compare(field.text, "")
            compare(MessagesViewModel.callsNamed("sendMessageToActiveFrequency"),
                    [["sendMessageToActiveFrequency", "hello tower"], ["sendMessageToActiveFrequency", ".wx EDDF"]])
            compare(field.maximumLength, 255)
        }

        // A mistyped command is refused with the alert; the text stays for the pilot to correct,
        // and Return or Escape answers the alert and hands the keyboard back to the field.
        function test_refusedCommandKeepsTheTextAndTheAlertAnswersTheKeyboard_data() {
            return [ { tag: "Return", key: Qt.Key_Return }, { tag: "Enter", key: Qt.Key_Enter },
                     { tag: "Escape", key: Qt.Key_Escape } ]
        }

        function test_refusedCommandKeepsTheTextAndTheAlertAnswersTheKeyboard(data) {
            MessagesViewModel.refusedTexts = [".wz EDDF"]
            var field = child("messageField")
            field.forceActiveFocus()
            field.text = ".wz EDDF"
            keyClick(Qt.Key_Return)
            var label = findChild(root.Overlay.overlay, "messageLabel")
            verify(label !== null, "the alert is open")
            compare(label.text, "Invalid command: .wz")
            compare(field.text, ".wz EDDF", "the refused text stays")
            keyClick(data.key)
            tryVerify(function() { return findChild(root.Overlay.overlay, "messageLabel") === null }, 2000,
                      "the key closes the alert")
            tryVerify(function() { return field.activeFocus }, 2000, "the field has the keyboard again")
            // The pilot mends the typo where it is.
            keyClick(Qt.Key_End)
            for (var i = 0; i < 5; ++i)
                keyClick(Qt.Key_Left)
            keyClick(Qt.Key_Backspace)
            keyClick("x")
            compare(field.text, ".wx EDDF")
        }

        function test_networkButton_data() {
            return [
                { tag: "DISCONNECTED", status: 0, text: "OFFLINE", color: "#cc0000", enabled: true },
                { tag: "CONNECTING", status: 1, text: "...", color: "#ffc107", enabled: false },
                { tag: "CONNECTED", status: 2, text: "ONLINE", color: "#008000", enabled: true },
                { tag: "other", status: 3, text: "ERROR", color: "", enabled: false },
            ]
        }

        function test_networkButton(data) {
            SimulatorData.networkStatus = data.status
            var button = child("networkButton")
            compare(button.text, data.text)
            compare(button.enabled, data.enabled)
            if (data.color !== "")
                verify(Qt.colorEqual(button.Material.background, data.color))
        }

        function test_kivAndAutoUnicomEnablement() {
            compare(child("kivButton").enabled, false)
            SimulatorData.networkStatus = SimulatorData.CONNECTED
            compare(child("kivButton").enabled, true)
            compare(child("autoUnicomButton").enabled, false, "no valid flight plan")
            MainViewModel.flightPlanModel.isValid = true
            compare(child("autoUnicomButton").enabled, true)
            MainViewModel.autoUnicomWindowVisible = true
            compare(child("autoUnicomButton").enabled, false, "the window is open")
        }

        function test_autoUnicomButtonTellsWhyItIsOff() {
            var button = child("autoUnicomButton")
            var hint = child("autoUnicomHint")
            verify(!button.enabled)
            mouseMove(button, button.width / 2, button.height / 2)
            tryCompare(hint, "visible", true)
            compare(hint.text, "Auto UNICOM needs a flight plan: file one to use it")
            mouseMove(view, 1, 1)
            tryCompare(hint, "visible", false)

            MainViewModel.flightPlanModel.isValid = true
            verify(button.enabled)
            mouseMove(button, button.width / 2, button.height / 2)
            verify(!hint.visible, "with a flight plan there is nothing to explain")
            MainViewModel.flightPlanModel.isValid = false
            tryCompare(hint, "visible", true)
        }

        function test_pinSwitchWritesTheWindowFlag() {
            var pin = child("pinSwitch")
            compare(pin.checked, false)
            compare(pin.text, "\uf08d")
            mouseClick(pin)
            compare(MainViewModel.windowPinnedOnTop, true)
            mouseClick(pin)
            compare(MainViewModel.windowPinnedOnTop, false)
        }

        function test_msgBlinksUntilClickedAndRestartsOnlyOnANewUnreadFlag() {
            var timer = child("msgBlinkTimer")
            var msg = child("msgButton")
            MessagesViewModel.activePrivateChatsListModel.hasUnreadMessages = true
            verify(timer.running)
            tryCompare(msg, "backgroundColorOn", true, 2000)
            mouseClick(msg)
            compare(MessagesViewModel.callsNamed("setMessagesPopupVisible"), [["setMessagesPopupVisible", true]])
            keyClick(Qt.Key_Escape)
            tryVerify(function() { return MessagesViewModel.callsNamed("setMessagesPopupVisible").length === 2 })
            compare(MessagesViewModel.callsNamed("setMessagesPopupVisible")[1], ["setMessagesPopupVisible", false])
            verify(!timer.running)
            compare(msg.backgroundColorOn, false)
            MessagesViewModel.activePrivateChatsListModel.hasUnreadMessages = false
            verify(!timer.running)
            MessagesViewModel.activePrivateChatsListModel.hasUnreadMessages = true
            verify(timer.running, "the blink restarts when the flag goes false and true again")
            MessagesViewModel.activePrivateChatsListModel.hasUnreadMessages = false
            verify(!timer.running)
            compare(msg.backgroundColorOn, false)
        }

        function test_atisBlinksOnlyWhileThePopupIsClosed() {
            var timer = child("atisBlinkTimer")
            MainViewModel.atisPopupVisible = true
            MessagesViewModel.newATISMessage("EDDF ATIS A")
            verify(!timer.running)
            MainViewModel.atisPopupVisible = false
            MessagesViewModel.newATISMessage("EDDF ATIS B")
            verify(timer.running)
            tryCompare(child("atisButton"), "backgroundColorOn", true, 2000)
            mouseClick(child("atisButton"))
            verify(!timer.running)
            compare(child("atisButton").backgroundColorOn, false)
            tryCompare(MainViewModel, "atisPopupVisible", true, 2000, "the ATIS popup opened")
            keyClick(Qt.Key_Escape)
            tryCompare(MainViewModel, "atisPopupVisible", false)
        }

        // The D-ATIS button's blink colour and the colour its text is drawn in. The style draws a
        // button's background through a shader effect that the tests' software renderer leaves
        // out, so the two colours are the ones the button hands the style, not sampled pixels.
        function test_atisBlinkIsReadable() {
            var button = child("atisButton")
            button.backgroundColorOn = true
            var ratio = Contrast.ratio(button.Material.background, button.contentItem.color)
            verify(ratio >= 4.5, button.contentItem.color + " on " + button.Material.background + " is "
                   + ratio.toFixed(2) + ":1")
            button.backgroundColorOn = false
        }

        function test_frequencyDigitsKeepClearOfTheVolumeDial() {
            SimulatorData.radioCom1Freq = 136975
            SimulatorData.radioCom2Freq = 118005
            // The main window's minimum width.
            root.width = 520
            waitForRendering(view)
            for (var name of ["com1", "com2"]) {
                var radio = child(name)
                var label = findChild(radio, "frequencyLabel")
                var dial = findChild(radio, "volumeDial")
                var digitsEnd = label.mapToItem(radio, label.contentWidth, 0).x
                var ringStart = dial.mapToItem(radio, dial.background.x, 0).x
                verify(digitsEnd + 2 <= ringStart, name + ": digits end at " + digitsEnd + ", the dial at " + ringStart)
            }
            root.width = 600
        }

        function test_tcasButtonOpensOrClosesTheWindow() {
            mouseClick(child("tcasButton"))
            compare(MainViewModel.callsNamed("closeTCASWindow"), [])
            verify(PopupManager.keptWindow("TCAS") !== null)
            compare(MainViewModel.tcasWindowVisible, true)
            mouseClick(child("tcasButton"))
            compare(MainViewModel.callsNamed("closeTCASWindow").length, 1)
            tryVerify(function() { return PopupManager.keptWindow("TCAS") === null }, 5000,
                      "the window closes on request")
        }

        function test_lastCellShowsClockOrUpdate() {
            var clock = child("clockLabel")
            var update = child("updateButton")
            compare(clock.text, "UTC time: 12:34")
            SimulatorData.networkStatus = SimulatorData.CONNECTED
            ClockViewModel.connectedSince = "01:05"
            compare(clock.text, "UTC time: 12:34\nOnline time: 01:05")
            MainViewModel.newVersionAvailable = "1.14.0.1"
            verify(clock.visible && !update.visible)
            MainViewModel.newVersionDownloadUrl = "https://example.org/yarvik.zip"
            verify(!clock.visible && update.visible)
        }

        function test_groupBoxTitle_data() {
            return [
                { tag: "COM1 unknown", active: 1, freq1: 0, name1: "", title: "---.---" },
                { tag: "COM1 with station", active: 1, freq1: 122800, name1: "UNICOM", title: "122.800 / UNICOM" },
                { tag: "COM2 when active is 2", active: 2, freq1: 122800, name1: "UNICOM", title: "118.500 / EDDF_TWR" },
                { tag: "COM2 for any other", active: 0, freq1: 122800, name1: "UNICOM", title: "118.500 / EDDF_TWR" },
            ]
        }

        function test_groupBoxTitle(data) {
            SimulatorData.radioCom1Freq = data.freq1
            SimulatorData.radioCom1Name = data.name1
            SimulatorData.radioCom2Freq = 118500
            SimulatorData.radioCom2Name = "EDDF_TWR"
            SimulatorData.radioActive = data.active
            compare(child("mainTextGroupBox").title, data.title)
            compare(child("titleLabel").text, data.title)
            compare(child("titleLabel").textFormat, Text.PlainText)
        }

        // Disconnecting: the plan, the stations and the network state go at once, a line says so;
        // the log stays at its newest line.
        function test_logKeepsItsNewestLineOnDisconnecting() {
            SimulatorData.networkStatus = SimulatorData.CONNECTED
            MainViewModel.flightPlanModel.isValid = true
            var log = MessagesViewModel.activeFrequencyMessagesListModel
            for (var i = 0; i < 100; ++i)
                log.append({ messageText: "line " + i, messageColor: "white" })
            var view = child("logView")
            tryVerify(function() { return view.atYEnd })
            SimulatorData.radioCom1Name = ""
            MainViewModel.flightPlanModel.isValid = false
            SimulatorData.networkStatus = SimulatorData.DISCONNECTED
            log.append({ messageText: "NETWORK (07)> Disconnected from the network", messageColor: "orange" })
            var newest = log.count - 1
            tryVerify(function() { return view.atYEnd && view.itemAtIndex(newest) !== null }, 2000,
                      "the log shows its newest line")
            wait(0)
            verify(view.atYEnd, "and stays there")
        }

        function test_logFollowsTheEndAndKeepsEveryLine() {
            var log = MessagesViewModel.activeFrequencyMessagesListModel
            // The layer may already have logged its own lines (e.g. "Application ready.").
            var first = log.count
            var newest = first + 200
            for (var i = 0; i < 200; ++i)
                log.append({ messageText: "line " + i, messageColor: i === 0 ? "red" : "white" })
            log.append({ messageText: "<b>not bold</b>", messageColor: "cyan" })
            var view = child("logView")
            tryVerify(function() { return view.atYEnd && view.itemAtIndex(newest) !== null }, 2000,
                      "new lines scroll the log to its end")
            var last = view.itemAtIndex(newest)
            compare(last.text, "<b>not bold</b>")
            compare(last.textFormat, TextEdit.PlainText)
            verify(Qt.colorEqual(last.color, "cyan"))
            compare(view.itemAtIndex(first), null, "only the lines in sight are made")

            view.positionViewAtBeginning()
            tryVerify(function() { return view.itemAtIndex(first) !== null }, 2000, "older lines come back on scrolling")
            compare(view.itemAtIndex(first).text, "line 0")
            verify(Qt.colorEqual(view.itemAtIndex(first).color, ReadableColor.shade("red", view.textBackground)),
                   "drawn in a readable shade of the line's colour")

            // A smaller window shows less of the log: still its newest line.
            view.positionViewAtEnd()
            tryVerify(function() { return view.atYEnd })
            var heightBefore = view.height
            root.height = 420
            try {
                tryVerify(function() { return view.height < heightBefore })
                tryVerify(function() { return view.atYEnd && view.itemAtIndex(newest) !== null }, 1000,
                          "the log returns to its newest line after a resize")
            } finally {
                root.height = 760
            }
        }

        // Every colour the program gives log lines, drawn on the main window's background.
        function test_everyLogLineIsReadable() {
            createTemporaryObject(windowBackgroundComponent, root)
            var colours = ["white", "cyan", "#00ff00", "green", "orange", "Orange", "gray", "red", "yellow"]
            var log = MessagesViewModel.activeFrequencyMessagesListModel
            log.clear()
            for (var colour of colours)
                log.append({ messageText: "DLH4AB (07)> squawk 4721, contact 120.800 " + colour, messageColor: colour })
            var view = child("logView")
            tryVerify(function() { return view.itemAtIndex(colours.length - 1) !== null })
            waitForRendering(view)
            var image = grabImage(root)
            for (var i = 0; i < colours.length; ++i) {
                var line = view.itemAtIndex(i)
                var area = line.mapToItem(root, 0, 0, line.width, line.height)
                var drawn = Contrast.textContrast(image, area)
                verify(drawn.ratio >= 4.5, colours[i] + ": " + drawn.text + " on " + drawn.background + " is "
                       + drawn.ratio.toFixed(2) + ":1")
            }
            compare(log.get(3).messageColor, "green", "the log keeps the colour's name")
        }

        // The line under the mouse takes a selection: a double click takes a word, Ctrl+C copies
        // it; the right button's menu copies the whole line.
        function test_logTextCanBeSelectedAndCopied() {
            var log = MessagesViewModel.activeFrequencyMessagesListModel
            var text = "EDDF_TWR (07)> DLH4AB squawk 4721 contact 120.800"
            log.append({ messageText: "line above", messageColor: "white" })
            log.append({ messageText: text, messageColor: "red" })
            var view = child("logView")
            var index = log.count - 1
            tryVerify(function() { return view.atYEnd && view.itemAtIndex(index) !== null })
            var line = view.itemAtIndex(index)
            var selector = child("logSelector")
            var over = line.mapToItem(view, 10, line.height / 2)
            mouseMove(view, over.x, over.y)
            tryCompare(selector, "line", line)
            compare(selector.text, text)
            verify(Qt.colorEqual(selector.color, line.color), "the copy looks like the line")

            var squawk = selector.positionToRectangle(text.indexOf("4721") + 1)
            mouseDoubleClickSequence(selector, squawk.x, squawk.y + squawk.height / 2)
            compare(selector.selectedText, "4721")
            keyClick(Qt.Key_C, Qt.ControlModifier)
            pasteField.text = ""
            pasteField.paste()
            compare(pasteField.text, "4721")

            // A drag along the line selects what it passes over; the list does not move with it.
            var contentY = view.contentY
            var from = selector.positionToRectangle(text.indexOf("contact"))
            var to = selector.positionToRectangle(text.length)
            mousePress(selector, from.x + 1, from.y + from.height / 2)
            mouseMove(selector, (from.x + to.x) / 2, from.y + from.height / 2)
            mouseMove(selector, to.x + 5, to.y + to.height / 2)
            mouseRelease(selector, to.x + 5, to.y + to.height / 2)
            compare(selector.selectedText, "contact 120.800")
            compare(view.contentY, contentY)

            // Moving over another line keeps the selection; a drag there selects on that line, and
            // a click elsewhere ends the selection.
            var above = view.itemAtIndex(index - 1)
            var overAbove = above.mapToItem(view, 10, above.height / 2)
            mouseMove(view, overAbove.x, overAbove.y)
            compare(selector.line, line)
            dragAcross(view, above)
            verify(selector.line === above, "the copy covers the line dragged across")
            compare(selector.selectedText, "line above")
            compare(view.contentY, contentY)
            mouseMove(view, over.x, over.y)
            verify(selector.line === above, "the copy stays on the selected line")
            mouseClick(view, over.x, over.y)
            compare(selector.selectedText, "")
            tryCompare(selector, "line", line)

            mouseClick(selector, 10, selector.height / 2, Qt.RightButton)
            var copyLine = findChild(root.Overlay.overlay, "copyLineItem")
            verify(copyLine !== null, "the menu is open")
            mouseClick(copyLine)
            pasteField.text = ""
            pasteField.paste()
            compare(pasteField.text, text)
        }

        // What Ctrl+C puts on the clipboard.
        function copied() {
            keyClick(Qt.Key_C, Qt.ControlModifier)
            pasteField.text = ""
            pasteField.paste()
            return pasteField.text
        }

        // A log that has scrolled, lines of two and three rows above the lines dragged: a drag
        // copies a part of the line it went over, and so after scrolling back to the top with the
        // wheel; the right button's menu copies the line under the pointer, also while another
        // line holds a selection.
        function test_dragInAScrolledLogSelectsTheLineDraggedOver() {
            var log = MessagesViewModel.activeFrequencyMessagesListModel
            var clearance = " cleared to LFPG via GIVMI DCT ERNAS Y101 DKB UN869 LUPEN, climb FL070, squawk 4721"
            for (var i = 0; i < 40; ++i) {
                var rows = i % 3 === 0 ? clearance + clearance : (i % 3 === 1 ? clearance : " roger")
                log.append({ messageText: "LINE" + i + " (07)>" + rows, messageColor: "white" })
            }
            var view = child("logView")
            var selector = child("logSelector")
            var newest = log.count - 1
            tryVerify(function() { return view.itemAtIndex(newest) !== null && view.contentY > 0 }, 2000,
                      "the log has scrolled")

            function dragAcrossThreeLines(where) {
                // The rows of a view just scrolled are made at its next layout, on a busy machine a
                // while after it has moved.
                tryVerify(function() { return linesInSight(view).length >= 5 }, 5000, where + ": lines in sight")
                var lines = linesInSight(view)
                var wrapped = lines.filter(function(line) { return line.lineCount > 1 })
                verify(wrapped.length > 0 && wrapped[0].y < lines[lines.length - 1].y, where + ": wrapped rows above")
                for (var i = lines.length - 3; i < lines.length; ++i) {
                    var line = lines[i]
                    dragAlongFirstRow(view, line, 80)
                    verify(selector.line === line, where + ": the copy is on the line dragged over, " + line.text)
                    var part = copied()
                    verify(part.length >= 6 && line.text.indexOf(part) === 0,
                           where + ": '" + part + "' is a part of '" + line.text + "'")
                }
            }
            dragAcrossThreeLines("scrolled to the end")

            for (var turns = 0; turns < 100 && !view.atYBeginning; ++turns)
                mouseWheel(view, view.width / 2, view.height / 2, 0, 120)
            tryVerify(function() { return view.atYBeginning }, 2000, "the wheel scrolls the log back to its top")
            dragAcrossThreeLines("scrolled back to the top")

            // The right button over another line than the selected one: its menu copies that line.
            var lines = linesInSight(view)
            var selected = lines[lines.length - 1]
            var other = lines[lines.length - 2]
            dragAlongFirstRow(view, selected, 80)
            verify(selector.selectedText !== "", "a selection on one line")
            var point = other.mapToItem(view, other.leftPadding + 20, other.topPadding + other.font.pixelSize / 2)
            mouseMove(view, point.x, point.y)
            mousePress(view, point.x, point.y, Qt.RightButton)
            var copyLine = findChild(root.Overlay.overlay, "copyLineItem")
            verify(copyLine !== null && copyLine.visible, "the menu is open")
            mouseRelease(view, point.x, point.y, Qt.RightButton)
            verify(selector.line === other, "the menu is the line's under the pointer")
            mouseClick(copyLine)
            pasteField.text = ""
            pasteField.paste()
            compare(pasteField.text, other.text)
        }

        function test_veryLongLineShowsAllOfItWhenClicked() {
            var word = ""
            for (var i = 0; i < 6000; ++i)
                word += "WWWWWWWWWW"
            var log = MessagesViewModel.activeFrequencyMessagesListModel
            log.append({ messageText: word, messageColor: "white" })
            var index = log.count - 1
            var view = child("logView")
            tryVerify(function() { return view.itemAtIndex(index) !== null })
            var line = view.itemAtIndex(index)
            verify(line.truncated, "the line ends in an ellipsis")
            compare(line.lineCount, 40)
            compare(line.text, word, "the item keeps the whole line")
            // The view keeps its end in sight, so the top of a line taller than the view can lie above
            // it, where the view's clip keeps clicks from the line: click where the line shows.
            var inSight = line.mapFromItem(view, view.width / 2, view.height / 2)
            verify(inSight.y > 0 && inSight.y < line.height, "the line fills the view")
            mouseClick(line, inSight.x, inSight.y)
            tryVerify(function() { return !line.truncated && line.lineCount > 40 }, 10000, "a click shows all of it")
        }

        function test_squawkLabel_data() {
            return [
                { tag: "7000", code: 7000, text: "7000" },
                { tag: "12", code: 12, text: "0012" },
                { tag: "7777", code: 7777, text: "7777" },
                { tag: "above 7777", code: 7778, text: "----" },
            ]
        }

        function test_squawkLabel(data) {
            SimulatorData.xpdrCodeA = data.code
            compare(child("squawkLabel").text, data.text)
        }

        function test_transponderSliderFollowsTheMirror() {
            var button = child("transponderButton")
            var slider = findChild(button, "slider")
            SimulatorData.xpdrMode = SimulatorData.STANDBY
            compare(slider.x, button.width / 2, "STBY: the slider hides ALT")
            mouseClick(button)
            compare(RadiosViewModel.callsNamed("toggleTransponderMode").length, 1)
            compare(slider.x, button.width / 2, "the slider waits for the plugin's report")
            SimulatorData.xpdrMode = SimulatorData.ALTICODER
            compare(slider.x, 0)
        }

        function test_identTimer() {
            var ident = child("identButton")
            var timer = child("identTimer")
            mouseClick(ident)
            verify(timer.running)
            verify(Qt.colorEqual(ident.Material.background, "#cc0000"))
            mouseClick(ident)
            compare(RadiosViewModel.callsNamed("transponderIdent").length, 1, "a click during the highlight sends nothing")
            timer.interval = 300
            timer.restart()
            RadiosViewModel.xpdrIdentAck()
            tryCompare(timer, "running", false, 250 + 500)
            verify(!Qt.colorEqual(ident.Material.background, "#cc0000"))
            RadiosViewModel.xpdrIdentAck()
            verify(timer.running, "an ident reported by the plugin starts the highlight")
        }

        function test_alertAndPopupRequestsOpenPopups() {
            MainViewModel.alertRequested("Callsign is required")
            var label = findChild(root.Overlay.overlay, "messageLabel")
            verify(label !== null)
            compare(label.text, "Callsign is required")
            mouseClick(findChild(root.Overlay.overlay, "okButton"))
            tryVerify(function() { return findChild(root.Overlay.overlay, "messageLabel") === null })
        }
    }
}
