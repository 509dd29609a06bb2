import QtQuick
import QtQuick.Controls
import QtTest
import Yarvik 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0
import "../views"
import "../views/Contrast.js" as Contrast

// The messages popups over a small chat list, and the nearby ATC and quick frequency popups over a
// small station list that changes while they are open.
Item {
    id: root
    width: 800
    height: 640

    property QtObject popup: null
    property QtObject actions: null
    property var savedChats: null

    ListModel {
        id: chats
        property bool hasUnreadMessages: false
    }
    ListModel { id: stations }
    ListModel { id: chatLines }
    TextField { id: pasteField; visible: false }

    ViewTestCase {
        name: "MessagesAndAtc"

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            root.savedChats = MessagesViewModel.activePrivateChatsListModel
            chats.clear()
            chats.append({ endpointId: "EDDF_TWR", hasUnreadMessages: false })
            chats.append({ endpointId: "[WALLOP]", hasUnreadMessages: true })
            MessagesViewModel.activePrivateChatsListModel = chats
            stations.clear()
            MainViewModel.atcListModelSorted = stations
            chatLines.clear()
        }

        function cleanupView() {
            if (root.actions)
                root.actions.close()
            if (root.popup)
                root.popup.close()
            tryCompare(root, "popup", null)
            tryCompare(root, "actions", null)
            MessagesViewModel.activePrivateChatsListModel = root.savedChats
            MainViewModel.atcListModelSorted = null
        }

        function open(name) {
            root.popup = PopupManager.showPopup(name)
            verify(root.popup !== null)
            tryCompare(root.popup, "opened", true)
            return root.popup
        }

        function child(parentItem, name) {
            var item = findChild(parentItem, name)
            verify(item !== null, name)
            return item
        }

        function addStation(callsign, frequency, atisFrequency, distance) {
            stations.append({ callsign: callsign, frequency: frequency, atisFrequency: atisFrequency,
                              distance: distance })
            MainViewModel.atcListModel.size = stations.count
        }

        function rows(list) {
            list.forceLayout()
            var items = []
            for (var i = 0; i < list.count; ++i) {
                var item = list.itemAtIndex(i)
                if (item)
                    items.push(item)
            }
            return items
        }

        // The drop-down of the chat selector, opened.
        function openChatList() {
            var control = child(root.popup.contentItem, "chatControl")
            mouseClick(control)
            verify(control.dropDown !== null)
            tryCompare(control.dropDown, "opened", true)
            return control.dropDown
        }

        // The chat's lines are readable on the popup and the line under the mouse takes a selection.
        function test_chatLinesAreReadableAndSelectable() {
            chatLines.append({ chatLine: "EDDF_TWR (12)> DLH4AB, cleared to EDDM, squawk 4721", direction: false })
            chatLines.append({ chatLine: "DLH4AB (12)> cleared to EDDM, squawk 4721, DLH4AB", direction: true })
            MessagesViewModel.selectedPrivateChat = chatLines
            var popup = open("Messages")
            var view = child(popup.contentItem, "chatView")
            tryVerify(function() { return view.itemAtIndex(1) !== null })
            waitForRendering(view)
            var image = grabImage(root)
            for (var i = 0; i < 2; ++i) {
                var line = view.itemAtIndex(i)
                var drawn = Contrast.textContrast(image, line.mapToItem(root, 0, 0, line.width, line.height))
                verify(drawn.ratio >= 4.5, "line " + i + ": " + drawn.text + " on " + drawn.background + " is "
                       + drawn.ratio.toFixed(2) + ":1")
            }
            var selector = child(popup.contentItem, "chatSelector")
            var first = view.itemAtIndex(0)
            var over = first.mapToItem(view, 10, first.height / 2)
            mouseMove(view, over.x, over.y)
            tryCompare(selector, "line", first)
            var squawk = selector.positionToRectangle(first.text.indexOf("4721") + 1)
            mouseDoubleClickSequence(selector, squawk.x, squawk.y + squawk.height / 2)
            compare(selector.selectedText, "4721")

            // A drag along the line selects what it passes over.
            mouseClick(view, over.x, over.y)
            compare(selector.selectedText, "")
            var text = first.text
            var from = selector.positionToRectangle(text.indexOf("cleared"))
            var to = selector.positionToRectangle(text.indexOf(", squawk"))
            mousePress(selector, from.x + 1, from.y + from.height / 2)
            mouseMove(selector, (from.x + to.x) / 2, from.y + from.height / 2)
            mouseMove(selector, to.x, to.y + to.height / 2)
            mouseRelease(selector, to.x, to.y + to.height / 2)
            compare(selector.selectedText, "cleared to EDDM")

            // Straight on, a drag across the next line selects it: the copy stays on the line whose
            // text is selected, so the press there reaches the list, not a copy.
            dragAcross(view, view.itemAtIndex(1))
            verify(selector.line === view.itemAtIndex(1), "the copy covers the line dragged across")
            compare(selector.selectedText, view.itemAtIndex(1).text)
            verify(selector.activeFocus, "Ctrl+C copies what the drag selected")

            // The pilot's own lines stand apart from the received ones.
            verify(!Qt.colorEqual(view.itemAtIndex(0).color, view.itemAtIndex(1).color),
                   "own and received lines look alike")
        }

        // A chat that has scrolled, messages of two rows above: a drag over a received line copies
        // a part of that line, and so after scrolling back to the top with the wheel.
        function test_dragInAScrolledChatSelectsTheLineDraggedOver() {
            var clearance = " cleared to LFPG via GIVMI DCT ERNAS Y101 DKB UN869 LUPEN, climb FL070, squawk 4721"
            for (var i = 0; i < 30; ++i) {
                var own = i % 4 === 3
                chatLines.append({ chatLine: (own ? "DLH4AB" : "EDDF_TWR") + " (12)> MSG" + (100 + i)
                                             + (i % 2 === 0 ? clearance : " roger"), direction: own })
            }
            MessagesViewModel.selectedPrivateChat = chatLines
            var popup = open("Messages")
            var view = child(popup.contentItem, "chatView")
            var selector = child(popup.contentItem, "chatSelector")
            tryVerify(function() { return view.itemAtIndex(chatLines.count - 1) !== null && view.contentY > 0 }, 2000,
                      "the chat has scrolled")

            function dragAcrossReceivedLines(where) {
                var received = linesInSight(view).filter(function(line) { return line.text.indexOf("EDDF_TWR") === 0 })
                verify(received.length >= 3, where + ": received lines in sight")
                for (var i = received.length - 3; i < received.length; ++i) {
                    var line = received[i]
                    dragAlongFirstRow(view, line, 220)
                    verify(selector.line === line, where + ": the copy is on the line dragged over, " + line.text)
                    keyClick(Qt.Key_C, Qt.ControlModifier)
                    pasteField.text = ""
                    pasteField.paste()
                    var part = pasteField.text
                    verify(part.length >= "EDDF_TWR (12)> MSG100".length && line.text.indexOf(part) === 0,
                           where + ": '" + part + "' is a part of '" + line.text + "'")
                }
            }
            dragAcrossReceivedLines("scrolled to the end")
            for (var turns = 0; turns < 100 && !view.atYBeginning; ++turns)
                mouseWheel(view, view.width / 2, view.height / 2, 0, 120)
            tryVerify(function() { return view.atYBeginning }, 2000, "the wheel scrolls the chat back to its top")
            dragAcrossReceivedLines("scrolled back to the top")
        }

        function test_messagesPopupMarksItselfAndSends() {
            var popup = open("Messages")
            compare(MessagesViewModel.callsNamed("setMessagesPopupVisible"), [["setMessagesPopupVisible", true]])
            var field = child(popup.contentItem, "messageField")
            verify(field.activeFocus)
            keyClick("h"); keyClick("i"); keyClick(Qt.Key_Return)
            compare(MessagesViewModel.callsNamed("sendMessageToSelectedPrivateChat"),
                    [["sendMessageToSelectedPrivateChat", "hi"]])
            compare(field.text, "")
            mouseClick(child(popup.contentItem, "sendButton"))
            compare(MessagesViewModel.callsNamed("sendMessageToSelectedPrivateChat").length, 2,
                    "an empty text goes to the view model, which ignores it")

            // A mistyped command stays in the field; Return answers the alert (opened as the main
            // layer opens it).
            MessagesViewModel.refusedTexts = [".chta DLH4AB"]
            MessagesViewModel.alertRequested.connect(PopupManager.alert)
            try {
                field.text = ".chta DLH4AB"
                keyClick(Qt.Key_Return)
                verify(findChild(root.Overlay.overlay, "messageLabel") !== null, "the alert is open")
                compare(field.text, ".chta DLH4AB")
                keyClick(Qt.Key_Return)
                tryVerify(function() { return findChild(root.Overlay.overlay, "messageLabel") === null })
                tryVerify(function() { return field.activeFocus }, 2000, "the field has the keyboard again")
            } finally {
                MessagesViewModel.alertRequested.disconnect(PopupManager.alert)
            }
            field.clear()

            var longText = ""
            for (var i = 0; i < 256; ++i)
                longText += "x"
            field.insert(0, longText)
            compare(field.text.length, 255)

            // The chat's rows, one line each, in plain text; a new one scrolls the view to its end.
            chatLines.append({ chatLine: "EDDF_TWR (12)> <b>hello</b>", direction: false })
            MessagesViewModel.selectedPrivateChat = chatLines
            var view = child(popup.contentItem, "chatView")
            tryVerify(function() { return view.itemAtIndex(0) !== null })
            compare(view.itemAtIndex(0).text, "EDDF_TWR (12)> <b>hello</b>")
            compare(view.itemAtIndex(0).textFormat, TextEdit.PlainText)
            for (var n = 0; n < 80; ++n)
                chatLines.append({ chatLine: "EDDF_TWR (12)> line " + n, direction: false })
            tryVerify(function() { return view.atYEnd && view.itemAtIndex(80) !== null }, 2000,
                      "a new message scrolls the chat to its end")
            compare(view.itemAtIndex(80).text, "EDDF_TWR (12)> line 79")
            view.positionViewAtBeginning()
            tryVerify(function() { return view.itemAtIndex(0) !== null }, 2000, "older lines come back on scrolling")

            keyClick(Qt.Key_Escape)
            tryCompare(root, "popup", null)
            compare(MessagesViewModel.callsNamed("setMessagesPopupVisible").slice(-1)[0], ["setMessagesPopupVisible", false])
        }

        function test_chatListSelectsMarksAndCloses() {
            open("Messages")
            var list = openChatList()
            var labels = rows(findChild(list.contentItem, "chatList")).map(function(row) {
                return findChild(row, "chatLabel").text })
            compare(labels, ["EDDF_TWR", "[WALLOP] (NEW MSG)"])
            chats.setProperty(1, "hasUnreadMessages", false)
            chats.append({ endpointId: "LFPG_APP", hasUnreadMessages: true })
            labels = rows(findChild(list.contentItem, "chatList")).map(function(row) {
                return findChild(row, "chatLabel").text })
            compare(labels, ["EDDF_TWR", "[WALLOP]", "LFPG_APP (NEW MSG)"], "the list follows the model")

            var first = rows(findChild(list.contentItem, "chatList"))[0]
            mouseClick(findChild(first, "selectArea"))
            tryCompare(list, "opened", false)
            compare(MessagesViewModel.callsNamed("selectPrivateChatByEndpointId"),
                    [["selectPrivateChatByEndpointId", "EDDF_TWR"]])

            list = openChatList()
            first = rows(findChild(list.contentItem, "chatList"))[0]
            mouseClick(findChild(first, "selectArea"))
            compare(MessagesViewModel.callsNamed("selectPrivateChatByEndpointId").length, 1,
                    "choosing the same chat again calls nothing")

            list = openChatList()
            var second = rows(findChild(list.contentItem, "chatList"))[1]
            mouseClick(findChild(second, "closeChatButton"))
            compare(MessagesViewModel.callsNamed("closePrivateChat"), [["closePrivateChat", "[WALLOP]"]])
            tryCompare(list, "opened", false)
        }

        function test_nearbyListFollowsTheModel() {
            addStation("EDDF_TWR", 119900, 0, 12)
            addStation("UNICOM", 122800, 0, 0)
            var popup = open("NearbyATC")
            var list = child(popup.contentItem, "stationList")
            tryCompare(list, "count", 2)
            var first = rows(list)[0]
            compare(first.color, Qt.color("#444444"))
            compare(rows(list)[1].color, Qt.color("#222222"))
            compare(findChild(first, "frequencyLabel").text, "119.900")
            compare(findChild(first, "distanceLabel").text, "12NM")
            verify(!findChild(first, "atisLabel").visible)
            verify(!findChild(rows(list)[1], "distanceLabel").visible, "UNICOM shows no distance")

            stations.insert(0, { callsign: "EDDF_APP", frequency: 118050, atisFrequency: 128275, distance: 3 })
            tryCompare(list, "count", 3)
            first = rows(list)[0]
            compare(findChild(first, "callsignLabel").text, "EDDF_APP")
            compare(findChild(first, "frequencyLabel").text, "118.050")
            compare(findChild(first, "atisLabel").text, "ATIS 128.275")
            compare(findChild(first, "atisLabel").font.pixelSize, 12)
            stations.move(0, 2, 1)
            compare(findChild(rows(list)[0], "callsignLabel").text, "EDDF_TWR", "re-sorted rows follow")
            stations.remove(2)
            tryCompare(list, "count", 2)
        }

        function test_refreshKeepsTheScrollPosition() {
            for (var i = 0; i < 20; ++i)
                addStation("STATION" + i, 120000 + i * 25, 0, i)
            var popup = open("NearbyATC")
            var list = child(popup.contentItem, "stationList")
            tryCompare(list, "count", 20)
            list.contentY = 300
            list.movementEnded()
            addStation("LATE_TWR", 118500, 0, 50)
            tryCompare(list, "count", 21)
            compare(list.contentY, 300, "a station arriving leaves the view where it was")
        }

        function test_actionPopupOffersWhatTheStationHas_data() {
            return [
                { tag: "unicom", station: ["UNICOM", 122800, 0], height: 130,
                  shown: ["TUNE_1", "TUNE_2"] },
                { tag: "unicom with atis", station: ["UNICOM", 122800, 128275], height: 230,
                  shown: ["TUNE_1", "TUNE_2", "TUNE_ATIS_1", "TUNE_ATIS_2"] },
                { tag: "station", station: ["EDDF_TWR", 118050, 0], height: 230,
                  shown: ["MESSAGE", "TUNE_1", "TUNE_2", "ATIS"] },
                { tag: "station with atis", station: ["EDDF_TWR", 118050, 128275], height: 330,
                  shown: ["MESSAGE", "TUNE_1", "TUNE_2", "TUNE_ATIS_1", "TUNE_ATIS_2", "ATIS"] }
            ]
        }

        function test_actionPopupOffersWhatTheStationHas(data) {
            var popup = open("NearbyATC")
            root.actions = popup.showActionPopup(data.station[0], data.station[1], data.station[2])
            verify(root.actions !== null)
            tryCompare(root.actions, "opened", true)
            // The station's name heads the actions.
            compare(root.actions.height, data.height)
            compare(findChild(root.actions.contentItem, "stationLabel").text, data.station[0])
            var all = ["MESSAGE", "TUNE_1", "TUNE_2", "TUNE_ATIS_1", "TUNE_ATIS_2", "ATIS"]
            for (var i = 0; i < all.length; ++i) {
                var item = findChild(root.actions.contentItem, "action_" + all[i])
                compare(item.visible, data.shown.indexOf(all[i]) >= 0, all[i])
            }
        }

        // The menu opens beside its row, whichever row it is: the row's frequencies stay in sight.
        function test_actionMenuLeavesItsRowInSight() {
            // The main window's first size: the rows' texts reach its middle there.
            root.width = 600
            root.height = 760
            try {
                for (var n = 0; n < 6; ++n)
                    addStation("EDD" + n + "_TWR", 118050 + n * 25, 128275, 10 + n)
                var popup = open("NearbyATC")
                var list = child(popup.contentItem, "stationList")
                tryVerify(function() { return rows(list).length >= 5 })
                for (var i of [0, 2, 4]) {
                    var row = rows(list)[i]
                    mouseClick(findChild(row, "actionButton"))
                    root.actions = popup.actionPopup
                    tryCompare(root.actions, "opened", true)
                    var menu = root.actions.contentItem.mapToItem(root, 0, 0, root.actions.width,
                                                                  root.actions.height)
                    for (var name of ["frequencyLabel", "atisLabel", "callsignLabel"]) {
                        var label = findChild(row, name)
                        var seen = label.mapToItem(root, 0, 0, label.width, label.height)
                        var covered = menu.x < seen.x + seen.width && seen.x < menu.x + menu.width
                            && menu.y < seen.y + seen.height && seen.y < menu.y + menu.height
                        verify(!covered, "row " + i + ": the menu covers " + name)
                    }
                    verify(menu.x >= 0 && menu.x + menu.width <= root.width, "inside the window")
                    verify(menu.y >= 0 && menu.y + menu.height <= root.height, "inside the window")
                    root.actions.close()
                    tryCompare(root, "actions", null)
                }
            } finally {
                if (root.actions)
                    root.actions.close()
                root.width = 800
                root.height = 640
            }
        }

        function test_eachActionCallsAndClosesBoth_data() {
            return [
                { tag: "message", action: "MESSAGE", call: ["showMessagesPopUp", "EDDF_APP"] },
                { tag: "tune 1", action: "TUNE_1", call: ["tuneRadioToFrequency", 1, "118050"] },
                { tag: "tune 2", action: "TUNE_2", call: ["tuneRadioToFrequency", 2, "118050"] },
                { tag: "atis 1", action: "TUNE_ATIS_1", call: ["tuneRadioToFrequency", 1, "128275"] },
                { tag: "atis 2", action: "TUNE_ATIS_2", call: ["tuneRadioToFrequency", 2, "128275"] },
                { tag: "d-atis", action: "ATIS", call: ["requestATIS", "EDDF_APP"] }
            ]
        }

        function test_eachActionCallsAndClosesBoth(data) {
            addStation("EDDF_APP", 118050, 128275, 3)
            var popup = open("NearbyATC")
            var list = child(popup.contentItem, "stationList")
            tryCompare(list, "count", 1)
            mouseClick(findChild(rows(list)[0], "actionButton"))
            root.actions = popup.actionPopup
            verify(root.actions !== null)
            tryCompare(root.actions, "opened", true)
            mouseClick(findChild(root.actions.contentItem, "action_" + data.action))
            compare(MessagesViewModel.calls.concat(RadiosViewModel.calls).slice(-1)[0], data.call)
            tryCompare(root, "actions", null)
            tryCompare(root, "popup", null)
        }

        function test_quickFrequencyTitleHeightAndTuning() {
            addStation("EDDF_TWR", 119900, 0, 12)
            var popup = open("QuickFrequencyChange")
            compare(popup.popupTitle, "TUNE COM1")
            popup.radioIndex = 2
            compare(popup.popupTitle, "TUNE COM2")
            compare(popup.height, 115)
            for (var i = 0; i < 11; ++i)
                addStation("STATION" + i, 120000 + i * 25, 0, 20 + i)
            compare(popup.height, 576, "90 % of a 640-pixel window")
            var list = child(popup.contentItem, "stationList")
            tryCompare(list, "count", 12)
            stations.remove(1, 11)
            MainViewModel.atcListModel.size = 1
            compare(popup.height, 115)

            mouseClick(rows(list)[0])
            compare(RadiosViewModel.calls.slice(-1)[0], ["tuneRadioToFrequency", 2, "119900"])
            tryCompare(root, "popup", null)

            popup = open("QuickFrequencyChange")
            stations.clear()
            MainViewModel.atcListModel.size = 0
            compare(popup.height, 55, "every station gone: empty and open")
            verify(popup.opened)
        }
    }
}
