import QtQuick
import QtQuick.Controls
import QtTest
import Yarvik 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0
import "../views"

// The network connect popup, the Kiv change popup and the test aircraft popup against small Kiv
// and server lists.
Item {
    id: root
    width: 800
    height: 700

    property QtObject popup: null

    KivFixtures { id: fixtures }

    ViewTestCase {
        name: "KivPopups"

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            NetworkConnectViewModel.reset()
            AddKivTestAircraftViewModel.reset()
            MainViewModel.kivAircraftListModel = fixtures.aircraft
            NetworkConnectViewModel.selectedKivList = fixtures.a320Liveries
            NetworkConnectViewModel.serverListModel = fixtures.servers
        }

        function cleanupView() {
            if (root.popup)
                root.popup.close()
            tryCompare(root, "popup", null)
            MainViewModel.kivAircraftListModel = null
            NetworkConnectViewModel.selectedKivList = null
            NetworkConnectViewModel.serverListModel = null
        }

        function open(name) {
            root.popup = PopupManager.showPopup(name)
            verify(root.popup !== null)
            tryCompare(root.popup, "opened", true)
            return root.popup
        }

        function child(name) {
            var item = findChild(root.popup.contentItem, name)
            verify(item !== null, name)
            return item
        }

        function callsNamed(name) {
            return NetworkConnectViewModel.calls.filter(function(call) { return call[0] === name })
        }

        function typeInto(field, text) {
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (var i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function test_openingLoadsServersAndTheLastKivChoice() {
            NetworkConnectViewModel.lastSelectedKivAircraft = "B738"
            open("NetworkConnect")
            compare(callsNamed("loadServerList").length, 1)
            compare(child("aircraftCombo").currentText, "B738")
            compare(callsNamed("selectKivAircraft").slice(-1)[0], ["selectKivAircraft", "B738"])
            compare(child("liveryCombo").currentIndex, 0, "an unknown last livery gives row 0")
            compare(callsNamed("selectKivVariant").slice(-1)[0], ["selectKivVariant", "A320_AAL"])

            var servers = child("serverCombo")
            compare(servers.currentIndex, 0)
            NetworkConnectViewModel.serverListChanged()
            compare(NetworkConnectViewModel.serverIP, "127.0.0.11", "the list's arrival selects row 0")

            // An address chosen before (the settings' or the last one used) selects its row, or
            // stays as typed when the list lacks it.
            NetworkConnectViewModel.serverIP = "127.0.0.12"
            NetworkConnectViewModel.serverListChanged()
            compare(servers.currentIndex, 1)
            compare(NetworkConnectViewModel.serverIP, "127.0.0.12")
            NetworkConnectViewModel.serverIP = "fsd.example.org"
            NetworkConnectViewModel.serverListChanged()
            compare(servers.currentIndex, -1)
            compare(servers.editText, "fsd.example.org")
            compare(NetworkConnectViewModel.serverIP, "fsd.example.org")

            NetworkConnectViewModel.lastSelectedKivVariant = "A320_BLB"
            NetworkConnectViewModel.lastSelectedKivAircraft = "A320"
            NetworkConnectViewModel.kivLoaded()
            compare(child("aircraftCombo").currentText, "A320")
            compare(child("liveryCombo").currentIndex, 1, "a list arriving while open selects again")
        }

        function test_callsignIsTrimmedUpperCaseAndAtMostTwelve() {
            open("NetworkConnect")
            var field = child("callsignField")
            typeInto(field, " abc12 ")
            compare(field.text, "ABC12")
            compare(NetworkConnectViewModel.callsign, "ABC12")
            typeInto(field, "abcdefghijklm")
            compare(field.text, "ABCDEFGHIJKL", "a thirteenth character is refused")
            compare(NetworkConnectViewModel.callsign, "ABCDEFGHIJKL")
        }

        function test_serverPortAndVoice() {
            open("NetworkConnect")
            var servers = child("serverCombo")
            servers.currentIndex = 1
            servers.activated(1)
            compare(NetworkConnectViewModel.serverIP, "127.0.0.12")
            typeInto(servers.contentItem, " fsd.example.org ")
            compare(NetworkConnectViewModel.serverIP, "fsd.example.org", "a typed host replaces the row's address")

            var port = child("portField")
            typeInto(port, "7000")
            compare(NetworkConnectViewModel.serverPort, 7000)
            typeInto(port, "7a0x")
            compare(port.text, "70", "only digits")
            typeInto(port, "123456")
            compare(port.text, "12345", "at most five")

            var voice = child("voiceCombo")
            var cases = [[NetworkConnectViewModel.NO_VOICE, 2], [NetworkConnectViewModel.RX_ONLY, 1],
                         [NetworkConnectViewModel.RX_TX, 0]]
            for (var i = 0; i < cases.length; ++i) {
                NetworkConnectViewModel.useVoice = cases[i][0]
                compare(voice.currentIndex, cases[i][1])
            }
            voice.currentIndex = 2
            voice.activated(2)
            compare(NetworkConnectViewModel.useVoice, NetworkConnectViewModel.NO_VOICE)
        }

        function test_searchThatMatchesNothingMarksAndDisables() {
            open("NetworkConnect")
            var search = child("aircraftSearchField")
            var connect = child("connectButton")
            verify(connect.enabled)
            typeInto(search, "b7")
            compare(search.text, "B7")
            compare(child("aircraftCombo").currentText, "B738")
            typeInto(search, "q")
            compare(child("aircraftCombo").currentIndex, -1)
            compare(child("aircraftCombo").displayText, "Not found")
            compare(child("liveryCombo").currentIndex, -1)
            verify(!connect.enabled)
            compare(callsNamed("selectKivAircraft").slice(-1)[0], ["selectKivAircraft", ""])
            compare(String(search.color), String(Qt.color("red")))
            typeInto(search, "A3-2")
            compare(search.text, "A32", "the search takes letters and digits only")

            var liverySearch = child("liverySearchField")
            typeInto(liverySearch, "blue")
            compare(child("liveryCombo").currentText, "Blue Bird")
            compare(callsNamed("selectKivVariant").slice(-1)[0], ["selectKivVariant", "A320_BLB"])
        }

        function test_followMePicksTheFollowMeVehicle() {
            open("NetworkConnect")
            typeInto(child("aircraftSearchField"), "B7")
            mouseClick(child("followMeCheckBox"))
            compare(child("aircraftSearchField").text, "")
            compare(child("aircraftCombo").currentText, "ZZZC")
            compare(callsNamed("selectKivAircraft").slice(-1)[0], ["selectKivAircraft", "ZZZC"])
            compare(NetworkConnectViewModel.connectAsFollowMe, true)
            mouseClick(child("followMeCheckBox"))
            compare(NetworkConnectViewModel.connectAsFollowMe, false)

            fixtures.aircraft.remove(2)
            child("aircraftCombo").currentIndex = 1
            mouseClick(child("followMeCheckBox"))
            compare(child("aircraftCombo").currentText, "B738", "without the vehicle the choice stays")
            compare(NetworkConnectViewModel.connectAsFollowMe, true)
            fixtures.aircraft.append({ code: "ZZZC" })
        }

        function test_connectClosesOnlyOnceLoggedIn() {
            var popup = open("NetworkConnect")
            var status = child("connectStatusLabel")
            NetworkConnectViewModel.connectResult = false
            mouseClick(child("connectButton"))
            compare(callsNamed("networkConnect").length, 1)
            verify(popup.opened, "a refused connect keeps the popup open")
            verify(!status.visible)

            // Started: the popup waits for the outcome, saying so, and takes no second CONNECT.
            NetworkConnectViewModel.connectResult = true
            mouseClick(child("connectButton"))
            verify(popup.opened, "the session has not logged in yet")
            verify(!child("connectButton").enabled)
            verify(status.visible)
            compare(status.text, "Connecting to the network…")
            mouseClick(child("connectButton"))
            compare(callsNamed("networkConnect").length, 2)

            // Failed: the popup stays, with the reason.
            NetworkConnectViewModel.connectError = "Failed to connect to the network: Connection refused"
            NetworkConnectViewModel.connecting = false
            verify(popup.opened)
            verify(child("connectButton").enabled)
            compare(status.text, "Failed to connect to the network: Connection refused")
            verify(Qt.colorEqual(status.color, ReadableColor.shade("red", "#1c1b1f")),
                   "a red light enough to read: " + status.color)

            // Logged in: the popup closes.
            mouseClick(child("connectButton"))
            NetworkConnectViewModel.connecting = false
            NetworkConnectViewModel.networkLoggedIn()
            tryCompare(root, "popup", null)
        }

        function test_kivChangeNeedsTypeAndLivery() {
            NetworkConnectViewModel.lastSelectedKivAircraft = "A320"
            NetworkConnectViewModel.lastSelectedKivVariant = "A320_BLB"
            open("KivChange")
            compare(callsNamed("loadServerList").length, 0)
            compare(child("liveryCombo").currentIndex, 1)
            var change = child("changeButton")
            verify(change.enabled)
            typeInto(child("aircraftSearchField"), "X")
            verify(!change.enabled)
            NetworkConnectViewModel.calls = []
            mouseClick(child("cancelButton"))
            tryCompare(root, "popup", null)
            compare(NetworkConnectViewModel.calls, [], "cancel sends nothing")

            open("KivChange")
            var kivName = child("liveryCombo").currentValue
            mouseClick(child("changeButton"))
            compare(callsNamed("changeKiv").length, 1)
            compare(MessagesViewModel.callsNamed("appendActiveFrequencyMessage"),
                    [["appendActiveFrequencyMessage", "Kiv model changed to " + kivName + "."]], "confirmed in the log")
            tryCompare(root, "popup", null)
        }

        function test_testAircraftFieldsAndRanges() {
            open("AddKivTestAircraft")
            compare(AddKivTestAircraftViewModel.callsign, "TEST1")
            compare(child("callsignField").text, "TEST1")
            typeInto(child("kivField"), "a320")
            compare(AddKivTestAircraftViewModel.kiv, "A320")
            compare(child("kivField").text, "A320")
            typeInto(child("callsignField"), "abcdefghij")
            compare(AddKivTestAircraftViewModel.callsign, "ABCDEFGH")

            var ranges = [["latitudeField", "91", "9"], ["latitudeField", "-45.5", "-45.5"],
                          ["longitudeField", "181", "18"], ["longitudeField", "179.25", "179.25"],
                          ["headingField", "360", "36"], ["headingField", "359", "359"]]
            for (var i = 0; i < ranges.length; ++i) {
                typeInto(child(ranges[i][0]), ranges[i][1])
                compare(child(ranges[i][0]).text, ranges[i][2], ranges[i][0] + " " + ranges[i][1])
            }
            compare(AddKivTestAircraftViewModel.latitude, -45.5)
            compare(AddKivTestAircraftViewModel.heading, 359)

            mouseClick(child("spawnButton"))
            compare(AddKivTestAircraftViewModel.calls.slice(-1)[0], ["spawnAircraft"])
            tryCompare(root, "popup", null)
            open("AddKivTestAircraft")
            compare(AddKivTestAircraftViewModel.callsign, "TEST2", "every opening proposes the next callsign")
        }
    }
}
