import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// Walks the main window through its views with the view models' stand-ins and saves a picture of
// each: connect overlay, login overlay, the main screen during a flight, and the dialogs.
QtObject {
    id: tour

    property var window: null
    property var openPopup: null
    // The window the next picture shows when it is not the main window (the TCAS window).
    property var grabTarget: null
    property int step: 0

    function logLine(source, minute, text, colour) {
        return { messageText: source + " (" + minute + ")> " + text, messageColor: colour }
    }

    // An item below `item` by its objectName, or null.
    function findByName(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findByName(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    // The row of the nearby ATC popup's station list at `index`, which its actions open beside.
    function stationRow(popup, index) {
        var list = findByName(popup.contentItem, "stationList")
        if (!list)
            return null
        list.forceLayout()
        return list.itemAtIndex(index)
    }

    function closePopup() {
        if (openPopup)
            openPopup.close()
        openPopup = null
    }

    property var steps: [
        function() {
            ConnectViewModel.state = ConnectViewModel.INPUT
            ConnectViewModel.connectErrorMessage = "Failed to connect: Connection refused"
            return "01-connect-overlay"
        },
        function() {
            ConnectViewModel.connectErrorMessage = ""
            ConnectViewModel.state = ConnectViewModel.CONNECTING
            return "02-connect-overlay-connecting"
        },
        function() {
            ConnectViewModel.state = ConnectViewModel.ESTABLISHED
            LoginViewModel.vid = "1234567"
            LoginViewModel.password = "secret"
            return "03-login-overlay"
        },
        function() {
            LoginViewModel.state = LoginViewModel.LOGIN_IN_PROGRESS
            return "04-login-overlay-in-progress"
        },
        function() {
            LoginViewModel.state = LoginViewModel.AUTHORIZED
            SimulatorData.networkStatus = SimulatorData.CONNECTED
            SimulatorData.networkCallsign = "DLH4AB"
            SimulatorData.radioActive = 1
            SimulatorData.radioCom1Freq = 119900
            SimulatorData.radioCom1Name = "EDDF_TWR"
            SimulatorData.radioCom2Freq = 122800
            SimulatorData.radioCom2Name = "UNICOM"
            SimulatorData.xpdrCodeA = 2000
            SimulatorData.xpdrMode = SimulatorData.ALTICODER
            NetworkConnectViewModel.callsign = "DLH4AB"
            MainViewModel.flightPlanModel.isValid = true
            MainViewModel.flightPlanModel.statusText = "EDDF - EGLL (IFR)"
            MainViewModel.flightPlanModel.departureAirport = "EDDF"
            MainViewModel.flightPlanModel.destinationAirport = "EGLL"
            MainViewModel.flightPlanModel.alternateAirport = "EGKK"
            RadiosViewModel.radioVoiceActive = true
            RadiosViewModel.radioCom1Volume = 70
            ClockViewModel.utcTime = "14:07"
            ClockViewModel.connectedSince = "00:42"
            MainViewModel.atcListModel.size = 4
            var lines = [
                { messageText: "Application ready.", messageColor: "white" },
                logLine("NETWORK", "06", "Connected to the network", "green"),
                logLine("EDDF_TWR", "06", "DLH4AB, taxi to holding point runway 25C via N, QNH 1013", "#00ff00"),
                logLine("DLH4AB", "06", "taxi to holding point 25C via N, QNH 1013, DLH4AB", "green"),
                logLine("METAR", "07", "EDDF 141350Z 24012KT 9999 FEW030 08/03 Q1013 NOSIG", "cyan"),
                logLine("BAW12", "07", "Frankfurt Tower, BAW12 ready for departure 25C", "white"),
                logLine("EDDF_TWR", "07", "BAW12, line up and wait runway 25C", "white"),
                logLine("EDDF_TWR", "07", "[MSG] DLH4AB, squawk 4721, contact Langen Radar 120.800", "gray"),
            ]
            lines.forEach(function(line) { MessagesViewModel.activeFrequencyMessagesListModel.append(line) })
            return "05-main-screen"
        },
        function() {
            MessagesViewModel.activePrivateChatsListModel.hasUnreadMessages = true
            MainViewModel.newVersionAvailable = "1.14.0.1"
            MainViewModel.newVersionDownloadUrl = "https://example.org/download/yarvik-1.14.0.1"
            SimulatorData.radioCom1EmittingStations = ["EDDF_TWR"]
            RadiosViewModel.showEmittingStationName = true
            RadiosViewModel.radioVoiceRx = [true, false]
            // A web API outage while online: a notice in the log, the main screen stays.
            MessagesViewModel.activeFrequencyMessagesListModel.append({
                messageText: "Could not reach the web API during login renewal request, please retry. If the problem "
                    + "persists, please check if the APIs are operational on https://status.zarn.net. If they are, "
                    + "please contact user support.",
                messageColor: "orange" })
            // A network connect that failed: the reason, once, from the plugin.
            MessagesViewModel.activeFrequencyMessagesListModel.append(
                logLine("#!", "08", "Failed to connect to the network: Connection refused", "red"))
            return "06-main-screen-notices"
        },
        function() {
            // The pilot selects the squawk in a line of the log to copy it.
            var log = shooter.find(window, "logView")
            var selector = shooter.find(window, "logSelector")
            var index = log.count - 3
            log.positionViewAtEnd()
            log.forceLayout()
            selector.line = log.itemAtIndex(index)
            if (selector.line) {
                var start = selector.text.indexOf("4721")
                selector.select(start, start + 4)
            }
            return "06-log-text-selected"
        },
        function() {
            shooter.find(window, "logSelector").line = null
            // A mistyped command: the alert answers it, the text stays in the field for correction.
            shooter.find(window, "messageField").text = ".wz EDDF"
            MainViewModel.alertRequested("Invalid command: .wz")
            return "06-invalid-command-keeps-the-text"
        },
        function() {
            shooter.closePopups(window)
            shooter.find(window, "messageField").text = ""
            // Auto UNICOM needs a flight plan: the pilot pointing at its button reads why it is off.
            MainViewModel.flightPlanModel.isValid = false
            shooter.hover(window, shooter.find(window, "autoUnicomButton"))
            return "06-auto-unicom-hint"
        },
        function() {
            shooter.hover(window, null)
            MainViewModel.flightPlanModel.isValid = true
            MainViewModel.alertRequested("Invalid callsign format for follow me.")
            return "07-alert-dialog"
        },
        function() {
            shooter.closePopups(window)
            window.close()
            return "08-close-confirmation"
        },
        function() {
            MessagesViewModel.atisListModel.text = [
                "EDDF_ATIS: FRANKFURT INFORMATION KILO 1350Z",
                "EXPECT ILS APPROACH RUNWAY 25L, DEPARTURES RUNWAY 25C AND 18",
                "WIND 240 DEGREES 12 KNOTS, VISIBILITY 10 KILOMETERS OR MORE",
                "FEW 3000 FEET, TEMPERATURE 8, DEW POINT 3, QNH 1013",
                "ACKNOWLEDGE INFORMATION KILO ON FIRST CONTACT",
            ].join("\n")
            shooter.closePopups(window)
            openPopup = PopupManager.showPopup("ATIS")
            return "09-atis-popup"
        },
        function() {
            MessagesViewModel.atisAtcList = ["EDDF_ATIS", "EDDF_DEL", "EDDF_GND", "EDDF_TWR", "EDDF_APP"]
            var stations = PopupManager.showPopup("ATISATC")
            if (stations)
                stations.airport = "EDDF"
            return "10-atis-stations-popup"
        },
        function() {
            shooter.closePopups(window)
            SimulatorData.networkStatus = SimulatorData.DISCONNECTED
            MainViewModel.kivAircraftListModel = views2.kivTypes
            NetworkConnectViewModel.selectedKivList = views2.a320Liveries
            NetworkConnectViewModel.serverListModel = views2.servers
            NetworkConnectViewModel.lastSelectedKivAircraft = "A320"
            NetworkConnectViewModel.lastSelectedKivVariant = "A320_DLH"
            PopupManager.showPopup("NetworkConnect")
            return "12-network-connect-popup"
        },
        function() {
            // CONNECT sent: the popup waits for the session, saying so.
            NetworkConnectViewModel.connecting = true
            return "12-network-connect-popup-connecting"
        },
        function() {
            // The connect failed: the popup stays open with the plugin's reason.
            NetworkConnectViewModel.connecting = false
            NetworkConnectViewModel.connectError = "Failed to connect to the network: Connection refused"
            return "12-network-connect-popup-failed"
        },
        function() {
            shooter.closePopups(window)
            SimulatorData.networkStatus = SimulatorData.CONNECTED
            PopupManager.showPopup("KivChange")
            return "13-kiv-change-popup"
        },
        function() {
            shooter.closePopups(window)
            AddKivTestAircraftViewModel.kiv = "B738"
            AddKivTestAircraftViewModel.latitude = 50.0379
            AddKivTestAircraftViewModel.longitude = 8.5622
            AddKivTestAircraftViewModel.heading = 250
            PopupManager.showPopup("AddKivTestAircraft")
            return "14-add-kiv-test-aircraft-popup"
        },
        function() {
            shooter.closePopups(window)
            MessagesViewModel.activePrivateChatsListModel = views2.chats
            MessagesViewModel.selectedPrivateChatName = "EDDF_TWR"
            MessagesViewModel.selectedPrivateChatText = [
                "EDDF_TWR (13)> DLH4AB, are you able to accept an intersection departure from N4?",
                "DLH4AB (13)> Affirm, N4 is fine for us.",
                "EDDF_TWR (14)> Thanks, expect N4, I will call you back."
            ].join("\n")
            views2.chatLines.clear()
            MessagesViewModel.selectedPrivateChatText.split("\n").forEach(function(line) {
                views2.chatLines.append({ chatLine: line, direction: line.indexOf("DLH4AB (") === 0 }) })
            MessagesViewModel.selectedPrivateChat = views2.chatLines
            openPopup = PopupManager.showPopup("Messages")
            return "15-messages-popup"
        },
        function() {
            // The chat selector heads the popup's column.
            if (openPopup)
                openPopup.popupContentItem.children[0].toggleDropDown()
            return "16-messages-chat-list"
        },
        function() {
            shooter.closePopups(window)
            MainViewModel.atcListModelSorted = views2.stations
            MainViewModel.atcListModel.size = views2.stations.count
            openPopup = PopupManager.showPopup("NearbyATC")
            return "17-nearby-atc-popup"
        },
        function() {
            if (openPopup)
                openPopup.showActionPopup("EDDF_APP", 118050, 128275, stationRow(openPopup, 1))
            return "18-nearby-atc-actions"
        },
        function() {
            shooter.closePopups(window)
            var popup = PopupManager.showPopup("QuickFrequencyChange")
            if (popup)
                popup.radioIndex = 2
            return "19-quick-frequency-change-popup"
        },
        function() {
            shooter.closePopups(window)
            MainViewModel.flightPlanModel.formattedFlightPlan = views2.flightPlanText
            PopupManager.showPopup("FlightPlan")
            return "20-flight-plan-popup"
        },
        function() {
            shooter.closePopups(window)
            MainViewModel.flightPlanModel.isValid = false
            PopupManager.showPopup("FlightPlan")
            return "21-flight-plan-popup-none"
        },
        function() {
            shooter.closePopups(window)
            MainViewModel.flightPlanModel.isValid = true
            LoginViewModel.user = views2.user
            PopupManager.showPopup("Profile")
            return "22-profile-popup"
        },
        function() {
            shooter.closePopups(window)
            AudioSettingsViewModel.inputAudioDeviceListModel = views2.inputDevices
            AudioSettingsViewModel.outputAudioDeviceListModel = views2.outputDevices
            AudioSettingsViewModel.audioEffects = true
            // A push-to-talk key captured earlier in this run.
            AudioSettingsViewModel.pttKeyName = "F9"
            PopupManager.showPopup("Settings")
            return "23-settings-popup"
        },
        function() {
            shooter.closePopups(window)
            MainViewModel.newVersionChangeLog = "- Faster start-up\n- TCAS labels follow the vertical speed\n- Fixed the ATIS list"
            PopupManager.showPopup("Update")
            return "24-update-popup"
        },
        function() {
            shooter.closePopups(window)
            PopupManager.showPopup("NetworkDisconnect")
            return "25-network-disconnect-popup"
        },
        function() {
            shooter.closePopups(window)
            TCASViewModel.mode = TCASViewModel.TA_RA
            TCASViewModel.filter = TCASViewModel.ALL
            TCASViewModel.range = 10
            TCASViewModel.tcasTrafficList = views2.traffic()
            PopupManager.showWindow("TCAS")
            grabTarget = PopupManager.keptWindow("TCAS")
            return "26-tcas-window"
        },
        function() {
            // The whole X screen: the TCAS window opens beside the main window.
            PopupManager.showWindow("TCAS")
            grabTarget = PopupManager.keptWindow("TCAS")
            screenGrab = true
            return "27-tcas-window-beside-the-main-window"
        },
        function() {
            var popup = PopupManager.showPopup("Settings")
            var combo = popup ? shooter.find(popup, "inputCombo") : null
            if (combo)
                combo.popup.open()
            return "28-settings-drop-down-open"
        },
        function() {
            shooter.closePopups(window)
            var popup = PopupManager.showPopup("KivChange")
            var change = popup ? shooter.find(popup, "changeButton") : null
            if (change)
                change.clicked()
            return "29-kiv-model-changed"
        },
        function() {
            shooter.closePopups(window)
            var atis = shooter.find(window, "atisButton")
            if (atis)
                atis.backgroundColorOn = true
            return "30-d-atis-blinking"
        },
        function() {
            var atis = shooter.find(window, "atisButton")
            if (atis)
                atis.backgroundColorOn = false
            window.width = window.minimumWidth
            return "31-main-screen-minimum-width"
        },
        function() {
            window.width = 600
            MainViewModel.flightPlanModel.isValid = false
            PopupManager.showPopup("FlightPlan")
            return "32-flight-plan-link"
        },
        function() {
            shooter.closePopups(window)
            MainViewModel.newVersionChangeLog = "## What is new\n\n- **Faster** start-up\n- TCAS labels follow the vertical speed\n"
                + "- Fixed the ATIS list\n\nRelease notes: [example.org/notes](https://example.org/notes)"
            PopupManager.showPopup("Update")
            return "33-update-popup-markdown"
        },
        function() {
            shooter.closePopups(window)
            MainViewModel.flightPlanModel.isValid = true
            MainViewModel.atcListModelSorted = views2.stations
            openPopup = PopupManager.showPopup("NearbyATC")
            if (openPopup)
                openPopup.showActionPopup("EDDF_APP", 118050, 128275, stationRow(openPopup, 1))
            return "34-nearby-atc-actions-named"
        },
        function() {
            // An airport whose stations the network does not name: the list says so.
            shooter.closePopups(window)
            MessagesViewModel.atisAtcList = []
            openPopup = PopupManager.showPopup("ATIS")
            var stations = PopupManager.showPopup("ATISATC")
            if (stations) {
                stations.answerTimeMs = 200
                stations.airport = "LFPO"
            }
            return "35-atis-stations-none"
        },
        function() {
            // A settings file that could not be read, told when the window shows.
            shooter.closePopups(window)
            MainViewModel.alertRequested("Your settings file could not be read. It was kept as "
                + "/root/.config/ReradErovod/ZARN Pilot Client.conf.unreadable and Tarvelin starts with its "
                + "default settings.")
            return "36-settings-file-notice"
        },
        function() {
            // A large window: everything drawn larger, fonts included.
            shooter.closePopups(window)
            window.width = 1600
            window.height = 1000
            return "37-main-screen-1600x1000"
        },
        function() {
            PopupManager.showPopup("FlightPlan")
            return "38-flight-plan-popup-1600x1000"
        },
        function() {
            // Popups and their drop-downs grow with the window like the main screen.
            shooter.closePopups(window)
            var popup = PopupManager.showPopup("Settings")
            var combo = popup ? shooter.find(popup, "inputCombo") : null
            if (combo)
                combo.popup.open()
            return "39-settings-drop-down-1600x1000"
        },
    ]
    // The next picture is of the whole screen (scripts/screenshots.sh runs the tour on an X server).
    property bool screenGrab: false

    property Timer timer: Timer {
        interval: 1500
        repeat: true
        onTriggered: {
            if (tour.step > 0 && tour.screenGrab)
                shooter.grabScreen(tour.pendingName)
            else if (tour.step > 0)
                shooter.grab(tour.grabTarget ? tour.grabTarget : tour.window, tour.pendingName)
            tour.screenGrab = false
            if (tour.grabTarget) {
                tour.grabTarget.close()
                tour.grabTarget = null
            }
            if (tour.step >= tour.steps.length) {
                stop()
                tour.earlyAlert()
                return
            }
            tour.pendingName = tour.steps[tour.step]()
            tour.step += 1
        }
    }
    property string pendingName: ""

    // Lists, a profile and traffic for the network, Kiv, message, ATC, settings and TCAS views.
    property ScreenshotData views2: ScreenshotData {}

    // Keeps frames coming, so the popups' opening animations run to their end between pictures.
    property Timer frames: Timer {
        interval: 16
        repeat: true
        running: tour.window !== null
        onTriggered: tour.window.update()
    }

    function earlyAlert() {
        var component = Qt.createComponent("qrc:/zarn/imports/Yarvik/qml/popups/EarlyAlertDialog.qml")
        var dialog = component.createObject(null, { width: 420, height: 160 })
        earlyTimer.dialog = dialog
        earlyTimer.start()
    }

    property Timer earlyTimer: Timer {
        property var dialog: null
        interval: 600
        onTriggered: {
            if (dialog) {
                shooter.grab(dialog, "11-second-instance-alert")
                dialog.destroy()
                dialog = null
                tour.window.destroy()
                restart()
                return
            }
            shooter.finish()
        }
    }

    Component.onCompleted: {
        var component = Qt.createComponent("qrc:/zarn/imports/Yarvik/qml/main.qml")
        window = component.createObject(null)
        window.width = 600
        window.height = 800
        window.quitApplication = function() {}
        timer.start()
    }
}
