import QtQuick
import QtQuick.Controls
import QtTest
import Yarvik 1.0
import Yarvik.Configuration 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0
import "../views"
import "../views/Contrast.js" as Contrast

// Flight plan, profile, settings, update and network disconnect popups.
Item {
    id: root
    width: 800
    height: 700

    property QtObject popup: null
    property var opened: []

    ListModel {
        id: inputDevices
        property int selected: 1
        function selectedIndex() { return selected }
        ListElement { name: "Built-in microphone"; deviceId: "mic-0" }
        ListElement { name: "Headset"; deviceId: "mic-1" }
    }
    ListModel {
        id: outputDevices
        property int selected: -1
        function selectedIndex() { return selected }
        ListElement { name: "Speakers"; deviceId: "out-0" }
        ListElement { name: "Headset"; deviceId: "out-1" }
    }

    Component {
        id: userComponent
        QtObject {
            property int id: 1234567
            property string firstName: "Ada"
            property string lastName: "<b>Lovelace</b>"
            property string countryId: "FR"
            property string divisionId: "EU"
            property var pilotRating: ({ name: "Private Pilot", shortName: "PP", description: "Visual flying" })
            property var atcRating: null
            property int pilotHours: 120
            property int atcHours: 3
            property int staffHours: 40
            property var staffPositions: [{ id: "FR-DIR", onTrial: false }, { id: "EU-TRN", onTrial: true }]
        }
    }

    ViewTestCase {
        name: "SmallPopups"

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            AudioSettingsViewModel.reset()
            ConnectViewModel.reset()
            LoginViewModel.reset()
            NetworkConnectViewModel.reset()
            root.opened = []
            WebLinks.opener = function(address) { root.opened = root.opened.concat([address]); return true }
        }

        function cleanupView() {
            if (root.popup)
                root.popup.close()
            tryCompare(root, "popup", null)
            LoginViewModel.user = null
            AudioSettingsViewModel.inputAudioDeviceListModel = null
            AudioSettingsViewModel.outputAudioDeviceListModel = null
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

        function test_flightPlanShowsTheNoticeOrThePlan() {
            open("FlightPlan")
            var text = child("flightPlanText")
            var address = ExternalUIConfiguration.flightPlanFilingUrl()
            verify(address !== "")
            compare(text.textFormat, TextEdit.RichText)
            var shown = text.getText(0, text.length)
            verify(shown.indexOf("No Flight Plan.") === 0, shown)
            verify(shown.indexOf("File at " + address) > 0, shown)
            verify(text.text.indexOf("href=\"" + address + "\"") >= 0, "the address is a link")
            text.linkActivated(address)
            compare(root.opened, [address])
            text.linkActivated("file:///etc/passwd")
            compare(root.opened, [address], "only web addresses open")

            MainViewModel.flightPlanModel.formattedFlightPlan = "(FPL-<ABC>-IS\n-A320/M)"
            MainViewModel.flightPlanModel.isValid = true
            compare(text.textFormat, TextEdit.PlainText)
            compare(text.text, "(FPL-<ABC>-IS\n-A320/M)")
            MainViewModel.flightPlanModel.isValid = false
            compare(text.textFormat, TextEdit.RichText, "a cleared plan brings the notice back")
        }

        function test_profileShowsTheMember() {
            LoginViewModel.user = userComponent.createObject(root)
            open("Profile")
            compare(child("nameLabel").text, "Ada <b>Lovelace</b>")
            compare(child("nameLabel").textFormat, Text.PlainText)
            compare(child("idLabel").text, "1234567")
            compare(child("box_countryId").text, "FR")
            var pilot = child("pilotBox")
            compare(findChild(pilot, "valueLabel").text, "Private Pilot")
            compare(findChild(pilot, "shortValueLabel").text, "PP")
            compare(findChild(pilot, "hoursLabel").text, "120 hours")
            verify(findChild(pilot, "descriptionLabel").visible)
            // A description that repeats the name is shown once.
            LoginViewModel.user.pilotRating = { name: "Private Pilot", shortName: "PP", description: "private pilot" }
            verify(!findChild(pilot, "descriptionLabel").visible)
            compare(findChild(pilot, "valueLabel").text, "Private Pilot")
            compare(findChild(child("atcBox"), "valueLabel").text, "", "no ATC rating: empty texts")
            compare(findChild(child("staffBox"), "shortValueLabel").text, "FR-DIR, EU-TRN (on trial)")

            LoginViewModel.user.staffPositions = []
            compare(findChild(child("staffBox"), "shortValueLabel").text, "None")

            mouseClick(child("logoutButton"))
            tryCompare(root, "popup", null)
            compare(LoginViewModel.calls, [["logOut"]])
        }

        function test_settingsDevicesFollowThePlugin() {
            AudioSettingsViewModel.inputAudioDeviceListModel = inputDevices
            AudioSettingsViewModel.outputAudioDeviceListModel = outputDevices
            inputDevices.selected = 1
            outputDevices.selected = -1
            open("Settings")
            compare(child("inputCombo").currentIndex, 1)
            compare(child("outputCombo").currentIndex, -1, "no device chosen")
            compare(child("outputCombo").displayText, "System default", "the plugin then uses the default")
            compare(child("inputCombo").displayText, child("inputCombo").currentText)

            inputDevices.selected = 0
            outputDevices.selected = 1
            AudioSettingsViewModel.audioDeviceChanged()
            compare(child("inputCombo").currentIndex, 0)
            compare(child("outputCombo").currentIndex, 1)

            child("outputCombo").activated(0)
            compare(AudioSettingsViewModel.callsNamed("requestAudioOutput"), [["requestAudioOutput", "out-0"]])
            child("inputCombo").activated(1)
            compare(AudioSettingsViewModel.callsNamed("requestAudioInput"), [["requestAudioInput", "mic-1"]])
        }

        function test_settingsSwitches() {
            MainViewModel.flashTaskbarIcon = true
            open("Settings")
            mouseClick(child("effectsCheckBox"))
            compare(AudioSettingsViewModel.callsNamed("requestAudioEffects"), [["requestAudioEffects", true]])
            mouseClick(child("localTestCheckBox"))
            compare(AudioSettingsViewModel.callsNamed("requestAudioLocalTest"), [["requestAudioLocalTest", true]])
            mouseClick(child("iconAlertCheckBox"))
            mouseClick(child("emittingStationCheckBox"))
            compare(MainViewModel.callsNamed("setTaskbarAlert"), [], "preferences wait for Apply")
            compare(RadiosViewModel.showEmittingStationName, false)

            keyClick(Qt.Key_Escape)
            tryCompare(root, "popup", null)
            compare(AudioSettingsViewModel.callsNamed("requestAudioLocalTest").slice(-1)[0], ["requestAudioLocalTest", false],
                    "closing ends the local test")
            compare(MainViewModel.callsNamed("setTaskbarAlert"), [])

            open("Settings")
            mouseClick(child("iconAlertCheckBox"))
            mouseClick(child("emittingStationCheckBox"))
            mouseClick(child("applyButton"))
            tryCompare(root, "popup", null)
            compare(MainViewModel.callsNamed("setTaskbarAlert"), [["setTaskbarAlert", false]])
            compare(RadiosViewModel.showEmittingStationName, true)

            open("Settings")
            mouseClick(child("disconnectSimulatorButton"))
            tryCompare(root, "popup", null)
            compare(ConnectViewModel.calls, [["disconnectFromVembrel"]])
        }

        function test_pushToTalkCapture() {
            open("Settings")
            var button = child("pttButton")
            compare(button.text, "Set Push-To-Talk key")
            // The plugin names its key to a reconnecting interface: no capture was asked for.
            AudioSettingsViewModel.pttKeyUpdated("Right Ctrl")
            compare(button.text, "Set Push-To-Talk key")
            mouseClick(button)
            compare(AudioSettingsViewModel.callsNamed("selectPTTKey").length, 1)
            compare(button.text, "Press any key...")
            // Drawn as enabled, so that its text can be read; a click while it waits does nothing.
            verifyReadable(button, "the waiting push-to-talk button")
            mouseClick(button)
            compare(AudioSettingsViewModel.callsNamed("selectPTTKey").length, 1)
            AudioSettingsViewModel.pttKeyUpdated("")
            compare(button.text, "No key detected. Try again?")
            verify(button.enabled)
            verify(!child("pttKeyLabel").visible, "no key known yet")
            mouseClick(button)
            // The view model names the key the plugin took before it tells the popup.
            AudioSettingsViewModel.pttKeyName = "F12"
            AudioSettingsViewModel.pttKeyUpdated("F12")
            compare(button.text, "Push-To-Talk is ready!")
            compare(child("pttKeyLabel").text, "Push-To-Talk key: F12", "names the key it took")
            verify(child("pttKeyLabel").visible)
            compare(AudioSettingsViewModel.callsNamed("selectPTTKey").length, 2)

            root.popup.close()
            tryCompare(root, "popup", null)
            open("Settings")
            compare(child("pttButton").text, "Set Push-To-Talk key", "a new capture starts afresh")
            compare(child("pttKeyLabel").text, "Push-To-Talk key: F12", "the key is still named")
            verify(child("pttKeyLabel").visible)
        }

        // The links of a label and a point on each, found by probing it on a grid.
        function linkPoints(label) {
            var points = {}
            for (var y = 2; y < label.height; y += 4) {
                for (var x = 2; x < label.width; x += 4) {
                    var link = label.linkAt(x, y)
                    if (link !== "" && !(link in points))
                        points[link] = Qt.point(x, y)
                }
            }
            return points
        }

        function test_updateRendersTheChangeLogAsMarkdown() {
            var logo = "qrc:/zarn/imports/Yarvik/images/zarn_logo.png"
            MainViewModel.newVersionAvailable = "2.1.0"
            MainViewModel.newVersionChangeLog = "* **faster** start-up\n* [notes](https://example.org/notes)\n"
                + "* [local](file:///etc/passwd)\n\n![logo](" + logo + ")\n\n<img src=\"" + logo + "\">"
            open("Update")
            var label = child("changeLogLabel")
            compare(label.textFormat, Text.MarkdownText)
            // The logo is 235 pixels high: drawn as an image it would fill half the label.
            verify(label.contentHeight < 200, "no image drawn: " + label.contentHeight)
            var points = linkPoints(label)
            compare(Object.keys(points).sort(), ["file:///etc/passwd", "https://example.org/notes", logo].sort())
            var notes = points["https://example.org/notes"]
            verifyReadable(label, "the change log's link", Qt.rect(notes.x, notes.y - 5, 24, 10))
            for (var link in points)
                mouseClick(label, points[link].x, points[link].y)
            compare(root.opened, ["https://example.org/notes"], "only the web address opens")
        }

        function test_updateOpensOnlyWebAddresses() {
            MainViewModel.newVersionAvailable = "2.1.0"
            MainViewModel.newVersionChangeLog = "* faster"
            MainViewModel.newVersionDownloadUrl = "https://downloads.example.org/yarvik-2.1.0"
            open("Update")
            mouseClick(child("downloadButton"))
            compare(root.opened, ["https://downloads.example.org/yarvik-2.1.0"])
            verify(root.popup.opened, "the popup stays open")
            MainViewModel.newVersionDownloadUrl = "file:///tmp/yarvik"
            mouseClick(child("downloadButton"))
            compare(root.opened.length, 1)
        }

        // The contrast of the text drawn in a rectangle of an item (the whole item without one), at
        // least the minimum for normal text. Popups are drawn in the window's overlay: the picture
        // is the window's.
        // Each grab draws the window as it stands, so no frame is waited for first.
        function verifyReadable(item, what, rect) {
            const area = rect ? item.mapToItem(root, rect.x, rect.y, rect.width, rect.height)
                              : item.mapToItem(root, 0, 0, item.width, item.height)
            // Until the text is in the picture: a popup that just opened may not have drawn it yet.
            let drawn = null
            tryVerify(() => (drawn = Contrast.textContrast(grabImage(root), area)).ratio > 1)
            verify(drawn.ratio >= 4.5, what + ": " + drawn.text + " on " + drawn.background + " is "
                   + drawn.ratio.toFixed(2) + ":1")
        }

        function test_dropDownCurrentItemIsReadable() {
            AudioSettingsViewModel.inputAudioDeviceListModel = inputDevices
            open("Settings")
            const combo = child("inputCombo")
            combo.popup.open()
            tryCompare(combo.popup, "opened", true)
            const current = combo.popup.contentItem.itemAtIndex(combo.currentIndex)
            verify(current !== null)
            verifyReadable(current, "the current device")
            combo.popup.close()
        }

        function test_flightPlanLinkIsReadable() {
            MainViewModel.flightPlanModel.isValid = false
            open("FlightPlan")
            const text = child("flightPlanText")
            // The link follows "No Flight Plan.", two line breaks and "File at ".
            const start = text.positionToRectangle(25), end = text.positionToRectangle(40)
            verifyReadable(text, "the link", Qt.rect(start.x, start.y, end.x - start.x, start.height))
        }

        function test_networkDisconnectAsksFirst() {
            open("NetworkDisconnect")
            mouseClick(child("noButton"))
            tryCompare(root, "popup", null)
            compare(NetworkConnectViewModel.calls, [], "No sends nothing")
            open("NetworkDisconnect")
            mouseClick(child("yesButton"))
            tryCompare(root, "popup", null)
            compare(NetworkConnectViewModel.calls, [["networkDisconnect"]])
        }
    }
}
