import QtQuick
import QtQuick.Controls
import QtTest
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0

Item {
    id: root
    width: 800
    height: 700

    property int quits: 0
    property QtObject popup: null

    ViewTestCase {
        name: "Dialogs"

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            NetworkConnectViewModel.reset()
            SimulatorData.networkStatus = SimulatorData.CONNECTED
            root.quits = 0
        }

        function cleanupView() {
            if (root.popup)
                root.popup.close()
            tryCompare(root, "popup", null)
        }

        function openConfirmation(timeoutMs) {
            root.popup = PopupManager.showPopup("AppCloseConfirmation")
            verify(root.popup !== null)
            root.popup.quitApplication = function() { root.quits += 1 }
            if (timeoutMs !== undefined)
                root.popup.quitTimeoutMs = timeoutMs
            tryCompare(root.popup, "opened", true)
            return root.popup
        }

        function test_closeConfirmationNoKeepsEverything() {
            var popup = openConfirmation()
            mouseClick(findChild(popup.contentItem, "noButton"))
            tryCompare(root, "popup", null)
            compare(NetworkConnectViewModel.calls, [])
            compare(root.quits, 0)
        }

        function test_closeConfirmationYesQuitsOnTheDisconnectReport() {
            var popup = openConfirmation()
            var yes = findChild(popup.contentItem, "yesButton")
            mouseClick(yes)
            mouseClick(yes)
            compare(NetworkConnectViewModel.calls, [["networkDisconnect"], ["networkDisconnect"]],
                    "every click asks again")
            compare(root.quits, 0, "still waiting for the plugin")
            SimulatorData.networkStatus = SimulatorData.DISCONNECTED
            compare(root.quits, 1, "quits once, however often Yes was clicked")
        }

        function test_closeConfirmationQuitsWithoutAReport() {
            var popup = openConfirmation(200)
            mouseClick(findChild(popup.contentItem, "yesButton"))
            compare(root.quits, 0)
            tryCompare(root, "quits", 1, 3000)
            SimulatorData.networkStatus = SimulatorData.DISCONNECTED
            compare(root.quits, 1)
        }

        function test_atisPopupMarksItselfVisible() {
            root.popup = PopupManager.showPopup("ATIS")
            tryCompare(MainViewModel, "atisPopupVisible", true)
            compare(root.popup.width, root.width * 0.8)
            compare(root.popup.height, root.height * 0.75)
            root.popup.close()
            tryCompare(MainViewModel, "atisPopupVisible", false)
        }

        function test_airportButtons_data() {
            return [
                { tag: "departure and destination", airports: ["EDDF", "EGLL", "", ""], shown: [true, true, false, false] },
                { tag: "ZZZZ alternate", airports: ["EDDF", "EGLL", "ZZZZ", "EDDK"], shown: [true, true, false, true] },
            ]
        }

        function test_airportButtons(data) {
            var plan = MainViewModel.flightPlanModel
            plan.departureAirport = data.airports[0]
            plan.destinationAirport = data.airports[1]
            plan.alternateAirport = data.airports[2]
            plan.secondAlternateAirport = data.airports[3]
            root.popup = PopupManager.showPopup("ATIS")
            tryCompare(root.popup, "opened", true)
            for (var i = 0; i < 4; ++i) {
                var button = findChild(root.popup.contentItem, "airportButton" + i)
                compare(button.visible, data.shown[i], "button " + i)
                if (data.shown[i])
                    compare(button.text, data.airports[i])
            }
        }

        function stationPopup() {
            return findChild(root, "atisAtcPopup")
        }

        function test_typedAirportRequestsItsStations() {
            root.popup = PopupManager.showPopup("ATIS")
            tryCompare(root.popup, "opened", true)
            var field = findChild(root.popup.contentItem, "airportField")
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(MessagesViewModel.calls, [], "an empty field sends nothing")
            compare(stationPopup(), null)
            field.text = "  eddf "
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            compare(MessagesViewModel.calls, [["clearATISATCList"], ["requestAirportATCList", "EDDF"]])
            var stations = findChild(root, "atisAtcPopup")
            verify(stations !== null)
            compare(stations.airport, "EDDF")
            tryCompare(stations, "opened", true)
            stations.close()
        }

        function test_stationListGrowsAndPicksAStation() {
            root.popup = PopupManager.showPopup("ATIS")
            tryCompare(root.popup, "opened", true)
            var stations = PopupManager.showPopup("ATISATC")
            stations.airport = "EDDF"
            tryCompare(stations, "opened", true)
            compare(stations.height, 55 + 60, "one row for the line that says why the list is empty")
            MessagesViewModel.atisAtcList = ["EDDF_TWR", "EDDF_GND"]
            compare(stations.height, 55 + 120)
            var many = []
            for (var i = 0; i < 20; ++i)
                many.push("EDDF_" + i)
            MessagesViewModel.atisAtcList = many
            compare(stations.height, root.height * 0.9)
            MessagesViewModel.atisAtcList = ["EDDF_TWR", "EDDF_GND"]
            var row = findChild(stations.contentItem, "stationRow1")
            verify(row !== null)
            mouseClick(row)
            compare(MessagesViewModel.callsNamed("requestATIS"), [["requestATIS", "EDDF_GND"]])
            tryCompare(stations, "opened", false)
            verify(root.popup.opened, "the ATIS popup stays open")
        }

        // The network names stations and never says "none": the empty list says what is going on.
        function test_emptyStationListSaysWhy() {
            var stations = PopupManager.showPopup("ATISATC")
            root.popup = stations
            stations.airport = "LFPO"
            var notice = findChild(stations.contentItem, "emptyNotice")
            verify(notice !== null)
            verify(notice.visible)
            compare(notice.text, "Looking for stations at LFPO ...")
            stations.answerTimeMs = 100
            tryCompare(notice, "text", "No ATC station online at LFPO.")
            MessagesViewModel.atisAtcList = ["LFPO_TWR"]
            verify(!notice.visible)
            compare(stations.height, 55 + 60)
            MessagesViewModel.atisAtcList = []
            verify(notice.visible)
            SimulatorData.networkStatus = SimulatorData.DISCONNECTED
            compare(notice.text, "Not connected to the network.")
        }

        function test_stationListKeepsItsScrollPosition() {
            var stations = PopupManager.showPopup("ATISATC")
            tryCompare(stations, "opened", true)
            var many = []
            for (var i = 0; i < 30; ++i)
                many.push("EDDF_" + i)
            MessagesViewModel.atisAtcList = many
            var list = findChild(stations.contentItem, "stationList")
            list.contentY = 300
            list.movementEnded()
            compare(list.currentContentY, 300)
            MessagesViewModel.atisAtcList = many.concat(["EDDF_X"])
            compare(list.contentY, 300)
            stations.close()
        }

        function test_atisTextScrollsToTheEnd() {
            var lines = []
            for (var i = 0; i < 100; ++i)
                lines.push("EDDF ATIS line " + i)
            root.popup = PopupManager.showPopup("ATIS")
            tryCompare(root.popup, "opened", true)
            MessagesViewModel.atisListModel.text = lines.join("\n")
            var text = findChild(root.popup.contentItem, "atisText")
            compare(text.textFormat, TextEdit.PlainText)
            var bar = findChild(root.popup.contentItem, "atisScrollView").ScrollBar.vertical
            tryVerify(function() { return bar.size < 1 && Math.abs(bar.position - (1 - bar.size)) < 0.001 })
        }
    }
}
