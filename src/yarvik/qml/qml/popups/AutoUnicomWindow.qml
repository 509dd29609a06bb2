import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// The Auto UNICOM window: shows the report of the current flight stage (or why it cannot be
// built yet), sends it on the active frequency and moves to the next stage. The selections and the
// stage live in AutoUnicomViewModel, so they survive closing the window.
ApplicationWindow {
    id: root
    objectName: "autoUnicomWindow"
    title: "Auto UNICOM"
    width: 540
    height: 760
    minimumWidth: 540
    minimumHeight: 700
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowMinMaxButtonsHint | Qt.WindowCloseButtonHint
           | Qt.WindowMinimizeButtonHint | (pinSwitch.checked ? Qt.WindowStaysOnTopHint : 0)

    property string message: ""
    property var errorMessages: []
    property ListModel flightPlanFixModel: ListModel {}
    // Tests shorten the altitude copy.
    property int altitudeInterval: 1000
    readonly property var flightPlanModel: MainViewModel.flightPlanModel
    readonly property bool flightPlanValid: flightPlanModel ? flightPlanModel.isValid : false
    property bool building: false

    // The route's fixes for the waypoint lists: an empty first row, then every token but "DCT".
    function importFlightPlan() {
        flightPlanFixModel.clear()
        flightPlanFixModel.append({ "text": "" })
        if (!flightPlanValid)
            return
        for (const token of flightPlanModel.route.split(" "))
            if (token !== "DCT")
                flightPlanFixModel.append({ "text": token })
    }

    // Runs at every change of the view model. Building writes the plan's airports into the view
    // model, which signals again: those nested runs are skipped, the outer run sees their values.
    function generateMessage() {
        if (building)
            return
        building = true
        const report = AutoUnicomComposer.compose(flightPlanModel, SimulatorData.onGround)
        message = report.message  // qmllint disable type
        errorMessages = report.errorMessages
        building = false
        messageBox.text = errorMessages.length > 0 ? errorMessages.join("\n") : message
    }

    function sendActiveFrequencyMessage(text) {
        if (typeof text !== "string" || text.length === 0)
            return
        console.debug("Sent Message: " + text)
        MessagesViewModel.sendMessageToActiveFrequency(AutoUnicomComposer.cutForSending(text))
    }

    function getMetarMessage(icaoCode) {
        return AutoUnicomComposer.metarRequest(icaoCode)
    }

    function requestMetar(icaoCode) {
        if (flightPlanValid)
            sendActiveFrequencyMessage(getMetarMessage(icaoCode))
    }

    function goToNextFlightStage() {
        message = ""
        messageBox.text = ""
        const sent = AutoUnicomViewModel.flightStage
        if (AutoUnicomComposer.showsEnrouteAfterSending(sent))
            tabBar.currentIndex = 1
        AutoUnicomViewModel.flightStage = AutoUnicomComposer.nextFlightStage(sent)
    }

    // SEND and Enter: only a report without errors, and only when there is text to send.
    function sendReport() {
        if (errorMessages.length > 0 || messageBox.text.length === 0)
            return
        sendActiveFrequencyMessage(messageBox.text)
        goToNextFlightStage()
    }

    function formatAltitude(altitude) { return AutoUnicomComposer.formatAltitude(altitude) }
    function formatFlightLevel(altitude) { return AutoUnicomComposer.formatFlightLevel(altitude) }
    function getCurrentFormattedAltitudeOrFlightLevel(checkTransitionLevel) {
        return AutoUnicomComposer.currentAltitudeText(checkTransitionLevel === true)
    }
    function getFormattedAltitudeOrFlightLevel(altitude, checkTransitionLevel) {
        return AutoUnicomComposer.altitudeText(altitude, checkTransitionLevel === true)
    }

    Connections {
        target: AutoUnicomViewModel
        function onDataChanged() { root.generateMessage() }
    }
    // A plan filed, changed or gone (the network connection ended) shows at once: the window never
    // reports from a plan the main window no longer has.
    Connections {
        target: root.flightPlanModel
        function onFlightPlanChanged() {
            root.importFlightPlan()
            root.generateMessage()
        }
    }

    Timer {
        objectName: "altitudeTimer"
        interval: root.altitudeInterval
        repeat: true
        running: true
        onTriggered: {
            AutoUnicomViewModel.altitude = SimulatorData.altitude
            AutoUnicomViewModel.pressureAltitude = SimulatorData.pressureAltitude
        }
    }

    FontLoader {
        id: iconFont
        source: "qrc:/zarn/imports/Yarvik/fonts/Font Awesome 5 Free-Solid-900.otf"
    }

    onClosing: {
        MainViewModel.autoUnicomWindowVisible = false
        PopupManager.closeWindow("AutoUnicom")
    }

    Component.onCompleted: {
        // Beside the main window, not over it nor over the TCAS window.
        Creator.placeBesideMainWindow(root, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight,
                                      PopupManager.openWindows())
        MainViewModel.autoUnicomWindowVisible = true
        importFlightPlan()
        // Shows the current stage's report at once, also when no selector changes a value.
        Qt.callLater(generateMessage)  // qmllint disable type
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2

        RowLayout {
            Layout.fillWidth: true
            Frame {
                Layout.fillWidth: true
                Layout.preferredHeight: 100
                padding: 2
                RowLayout {
                    anchors.fill: parent
                    ScrollView {
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        TextArea {
                            id: messageBox
                            objectName: "messageBox"
                            wrapMode: TextEdit.Wrap
                            font.pixelSize: 12
                            placeholderText: "Message to be sent"
                            placeholderTextColor: ReadableColor.placeholder
                            readOnly: root.errorMessages.length > 0
                            // The style's own text colour: the palette's is black under the dark theme.
                            color: root.errorMessages.length > 0 ? ReadableColor.shade("#ff0000", root.Material.backgroundColor)
                                                          : Material.foreground
                            Keys.onPressed: (event) => {
                                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                    event.accepted = true
                                    root.sendReport()
                                }
                            }
                        }
                    }
                    Button {
                        objectName: "sendButton"
                        text: "SEND"
                        Layout.fillHeight: true
                        enabled: root.errorMessages.length === 0 && messageBox.text.length > 0
                        onClicked: root.sendReport()
                    }
                }
            }
            Switch {
                id: pinSwitch
                objectName: "pinSwitch"
                text: "\uf08d"
                font.family: iconFont.name
            }
        }

        TabBar {
            id: tabBar
            objectName: "tabBar"
            Layout.fillWidth: true
            currentIndex: swipeView.currentIndex
            // The selected tab's label and mark are drawn in the accent: a lighter shade of it,
            // since the accent itself reads at 3:1 on the bar.
            Material.accent: ReadableColor.shade(root.Material.accentColor, root.Material.backgroundColor)
            // Equal tabs would cut the longer labels: each tab is as wide as its label, and the width
            // left over is shared out equally.
            readonly property real spareWidth: {
                let used = spacing * (count - 1)
                for (let i = 0; i < count; ++i)
                    used += itemAt(i).implicitWidth
                return Math.max(0, (width - used) / count)
            }
            component PageTab: TabButton {
                width: implicitWidth + tabBar.spareWidth  // qmllint disable unqualified
                leftPadding: 6
                rightPadding: 6
                font.pixelSize: 12
            }
            PageTab { text: "Departure" }
            PageTab { text: "Enroute" }
            PageTab { text: "Oceanic" }
            PageTab { text: "IFR arrival" }
            PageTab { text: "VFR arrival" }
            PageTab { text: "Diversion" }
        }

        SwipeView {
            id: swipeView
            objectName: "swipeView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabBar.currentIndex
            clip: true

            AutoUnicomPage {
                id: departurePage
                objectName: "departurePage"
                stageButtons: [
                    AutoUnicomMetarButton {
                        objectName: "departureMetar"
                        airport: root.flightPlanValid ? root.flightPlanModel.departureAirport : ""
                        onRequested: (code) => root.requestMetar(code)
                    },
                    AutoUnicomStageButton { objectName: "startAndPushStage"; text: "Start And Push"; stage: AutoUnicomViewModel.PUSH_AND_START },
                    AutoUnicomStageButton { objectName: "taxiToRunwayStage"; text: "Taxi To Runway"; stage: AutoUnicomViewModel.TAXI_TO_RUNWAY },
                    AutoUnicomStageButton { objectName: "holdShortStage"; text: "Hold Short"; stage: AutoUnicomViewModel.HOLD_SHORT; optional: true },
                    AutoUnicomStageButton { objectName: "backtrackStage"; text: "Backtrack"; stage: AutoUnicomViewModel.BACKTRACK_RUNWAY; optional: true },
                    AutoUnicomStageButton { objectName: "intersectionDepStage"; text: "Intersection Dep."; stage: AutoUnicomViewModel.INTERSECTION_TAKE_OFF; optional: true },
                    AutoUnicomStageButton { objectName: "lineUpTakeOffStage"; text: "Line-Up/Take-Off"; stage: AutoUnicomViewModel.TAKE_OFF },
                    AutoUnicomStageButton { objectName: "airborneStage"; text: "Airborne"; stage: AutoUnicomViewModel.AIRBORNE },
                    AutoUnicomStageButton { objectName: "onClimbStage"; text: "On Climb"; stage: AutoUnicomViewModel.ON_CLIMB }
                ]
                hasTimer: true
                Label {
                    objectName: "aircraftStatus"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 14
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: 12
                    text: SimulatorData.onGround ? "Aircraft Status: On Ground" : "Aircraft Status: Airborne"
                }
                TransponderReminder { objectName: "departureReminder"; Layout.fillWidth: true }
                ParkingSelector {
                    objectName: "parkingSelector"
                    Layout.fillWidth: true
                    visible: departurePage.shows([AutoUnicomViewModel.PUSH_AND_START,
                                                  AutoUnicomViewModel.TAXI_TO_RUNWAY])
                }
                TaxiRouteSelector {
                    objectName: "taxiRouteSelector"
                    Layout.fillWidth: true
                    visible: departurePage.shows([AutoUnicomViewModel.TAXI_TO_RUNWAY, AutoUnicomViewModel.HOLD_SHORT,
                                                  AutoUnicomViewModel.BACKTRACK_RUNWAY,
                                                  AutoUnicomViewModel.INTERSECTION_TAKE_OFF])
                }
                RunwaySelector {
                    objectName: "departureRunwaySelector"
                    title: "Departure Runway"
                    Layout.fillWidth: true
                    numberProperty: "departureRunwayNumber"
                    designatorProperty: "departureRunwayDesignator"
                    visible: departurePage.shows([AutoUnicomViewModel.TAXI_TO_RUNWAY, AutoUnicomViewModel.HOLD_SHORT,
                                                  AutoUnicomViewModel.BACKTRACK_RUNWAY,
                                                  AutoUnicomViewModel.INTERSECTION_TAKE_OFF,
                                                  AutoUnicomViewModel.TAKE_OFF, AutoUnicomViewModel.AIRBORNE])
                }
                DepartureTypeSelector {
                    objectName: "departureTypeSelector"
                    Layout.fillWidth: true
                    fixModel: root.flightPlanFixModel
                    visible: departurePage.shows([AutoUnicomViewModel.INTERSECTION_TAKE_OFF,
                                                  AutoUnicomViewModel.TAKE_OFF, AutoUnicomViewModel.AIRBORNE,
                                                  AutoUnicomViewModel.ON_CLIMB])
                }
            }

            AutoUnicomPage {
                id: enroutePage
                objectName: "enroutePage"
                stageButtons: [
                    AutoUnicomStageButton { objectName: "inCruiseStage"; text: "In Cruise"; stage: AutoUnicomViewModel.CRUISE },
                    AutoUnicomStageButton { objectName: "stepClimbStage"; text: "Step Climb"; stage: AutoUnicomViewModel.STEP_CLIMB_DESCENT; optional: true },
                    AutoUnicomHoldingGroup { }
                ]
                TransponderReminder { objectName: "enrouteReminder"; Layout.fillWidth: true }
                EnrouteNavigationSelector {
                    objectName: "enrouteNavigationSelector"
                    Layout.fillWidth: true
                    fixModel: root.flightPlanFixModel
                    visible: enroutePage.shows([AutoUnicomViewModel.CRUISE, AutoUnicomViewModel.STEP_CLIMB_DESCENT])
                }
                StepClimbDescentSelector {
                    objectName: "stepClimbDescentSelector"
                    Layout.fillWidth: true
                    visible: enroutePage.shows([AutoUnicomViewModel.CRUISE, AutoUnicomViewModel.STEP_CLIMB_DESCENT])
                }
                HoldingProcedureSelector {
                    objectName: "holdingProcedureSelector"
                    Layout.fillWidth: true
                    fixModel: root.flightPlanFixModel
                    visible: enroutePage.shows([AutoUnicomViewModel.ENTERING_HOLD, AutoUnicomViewModel.HOLDING,
                                                AutoUnicomViewModel.HOLDING_DESCENT, AutoUnicomViewModel.EXITING_HOLD])
                }
            }

            AutoUnicomPage {
                id: oceanicPage
                objectName: "oceanicPage"
                stageButtons: [
                    AutoUnicomRoutingGroup { },
                    AutoUnicomStageButton { objectName: "approachOCAStage"; text: "Approach OCA"; stage: AutoUnicomViewModel.APPROACHING_OCA },
                    AutoUnicomStageButton { objectName: "enterOCAStage"; text: "Enter OCA"; stage: AutoUnicomViewModel.ENTERING_OCA },
                    AutoUnicomStageButton { objectName: "posReportStage"; text: "Pos. Report"; stage: AutoUnicomViewModel.POSITION_REPORT },
                    AutoUnicomStageButton { objectName: "exitOCAStage"; text: "Exit OCA"; stage: AutoUnicomViewModel.EXITING_OCA }
                ]
                TransponderReminder { objectName: "oceanicReminder"; Layout.fillWidth: true }
                NorthAtlanticReportSelector {
                    objectName: "northAtlanticReportSelector"
                    Layout.fillWidth: true
                    fixModel: root.flightPlanFixModel
                    visible: oceanicPage.shows([AutoUnicomViewModel.APPROACHING_OCA, AutoUnicomViewModel.ENTERING_OCA,
                                                AutoUnicomViewModel.POSITION_REPORT, AutoUnicomViewModel.EXITING_OCA])
                }
            }

            AutoUnicomPage {
                id: ifrPage
                objectName: "ifrArrivalPage"
                stageButtons: [
                    AutoUnicomMetarButton {
                        objectName: "ifrArrivalMetar"
                        airport: root.flightPlanValid ? root.flightPlanModel.destinationAirport : ""
                        onRequested: (code) => root.requestMetar(code)
                    },
                    AutoUnicomStageButton { objectName: "topOfDescentStage"; text: "Top Of Descent"; stage: AutoUnicomViewModel.TOP_OF_DESCENT },
                    AutoUnicomStageButton { objectName: "onDescentStage"; text: "On Descent"; stage: AutoUnicomViewModel.ON_DESCENT },
                    AutoUnicomStageButton { objectName: "approachStage"; text: "Approach"; stage: AutoUnicomViewModel.APPROACH },
                    AutoUnicomStageButton { objectName: "onFinalStage"; text: "On Final"; stage: AutoUnicomViewModel.ON_FINAL },
                    AutoUnicomStageButton { objectName: "runwayVacatedStage"; text: "Runway Vacated"; stage: AutoUnicomViewModel.RUNWAY_VACATED }
                ]
                hasTimer: true
                TransponderReminder { objectName: "ifrReminder"; Layout.fillWidth: true }
                InboundSelector {
                    objectName: "inboundSelector"
                    Layout.fillWidth: true
                    fixModel: root.flightPlanFixModel
                    visible: ifrPage.shows([AutoUnicomViewModel.TOP_OF_DESCENT, AutoUnicomViewModel.ON_DESCENT,
                                            AutoUnicomViewModel.APPROACH])
                }
                IfrArrivalSelector {
                    objectName: "ifrArrivalSelector"
                    Layout.fillWidth: true
                    fixModel: root.flightPlanFixModel
                    visible: !ifrPage.timerShown
                }
                ShortFinalButtons {
                    objectName: "shortFinalButtons"
                    Layout.fillWidth: true
                    visible: !ifrPage.timerShown && !SimulatorData.onGround
                             && AutoUnicomViewModel.flightStage === AutoUnicomViewModel.RUNWAY_VACATED
                }
                RunwaySelector {
                    objectName: "ifrArrivalRunwaySelector"
                    title: "Arrival Runway"
                    Layout.fillWidth: true
                    numberProperty: "arrivalRunwayNumber"
                    designatorProperty: "arrivalRunwayDesignator"
                    visible: !ifrPage.timerShown
                }
            }

            AutoUnicomPage {
                id: vfrPage
                objectName: "vfrArrivalPage"
                stageButtons: [
                    AutoUnicomMetarButton {
                        objectName: "vfrArrivalMetar"
                        airport: root.flightPlanValid ? root.flightPlanModel.destinationAirport : ""
                        onRequested: (code) => root.requestMetar(code)
                    },
                    AutoUnicomStageButton { objectName: "downwindLegStage"; text: "Downwind Leg"; stage: AutoUnicomViewModel.DOWNWIND },
                    AutoUnicomStageButton { objectName: "baseLegStage"; text: "Base Leg"; stage: AutoUnicomViewModel.BASE },
                    AutoUnicomStageButton { objectName: "onFinalVfrStage"; text: "On Final"; stage: AutoUnicomViewModel.ON_FINAL_VFR },
                    AutoUnicomStageButton { objectName: "vfrRunwayVacatedStage"; text: "Runway Vacated"; stage: AutoUnicomViewModel.RUNWAY_VACATED }
                ]
                hasTimer: true
                TransponderReminder { objectName: "vfrReminder"; Layout.fillWidth: true }
                VfrArrivalSelector {
                    objectName: "vfrArrivalSelector"
                    Layout.fillWidth: true
                    visible: !vfrPage.timerShown
                }
                RunwaySelector {
                    objectName: "vfrArrivalRunwaySelector"
                    title: "Arrival Runway"
                    Layout.fillWidth: true
                    numberProperty: "arrivalRunwayNumber"
                    designatorProperty: "arrivalRunwayDesignator"
                    visible: !vfrPage.timerShown
                }
            }

            Flickable {
                id: diversionPage
                objectName: "diversionPage"
                contentWidth: width
                contentHeight: diversionSelector.implicitHeight + 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    id: diversionScrollBar
                    policy: diversionPage.contentHeight > diversionPage.height ? ScrollBar.AlwaysOn
                                                                                : ScrollBar.AsNeeded
                }
                DiversionSelector {
                    id: diversionSelector
                    objectName: "diversionSelector"
                    x: 5
                    y: 5
                    width: diversionPage.width - 10
                           - (diversionScrollBar.policy === ScrollBar.AlwaysOn ? diversionScrollBar.width : 0)
                    onMetarRequested: (code) => root.requestMetar(code)
                }
            }
        }
    }
}
