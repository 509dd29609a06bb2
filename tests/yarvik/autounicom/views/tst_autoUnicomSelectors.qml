import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.Test 1.0
import Yarvik.ViewModels 1.0
import "../../views"
import "ShownText.js" as ShownText

// The Auto UNICOM selectors on their own: what each writes into the view model, what it shows
// when created, and the aids (timer, transponder reminder, short-final buttons).
Item {
    id: root
    width: 520
    height: 900

    ListModel {
        id: fixes
        ListElement { text: "" }
        ListElement { text: "ABC" }
        ListElement { text: "UL975" }
    }

    Component { id: parkingComponent; ParkingSelector { width: root.width } }
    Component { id: taxiComponent; TaxiRouteSelector { width: root.width } }
    Component { id: runwayComponent; RunwaySelector { width: root.width } }
    Component { id: departureTypeComponent; DepartureTypeSelector { width: root.width; fixModel: fixes } }
    Component { id: enrouteComponent; EnrouteNavigationSelector { width: root.width; fixModel: fixes } }
    Component { id: stepClimbComponent; StepClimbDescentSelector { width: root.width } }
    Component { id: holdingComponent; HoldingProcedureSelector { width: root.width; fixModel: fixes } }
    Component { id: inboundComponent; InboundSelector { width: root.width; fixModel: fixes } }
    Component { id: ifrComponent; IfrArrivalSelector { width: root.width; fixModel: fixes } }
    Component { id: vfrComponent; VfrArrivalSelector { width: root.width } }
    Component { id: shortFinalComponent; ShortFinalButtons { width: root.width } }
    Component { id: oceanicComponent; NorthAtlanticReportSelector { width: root.width; fixModel: fixes } }
    Component { id: diversionComponent; DiversionSelector { width: root.width; height: root.height } }
    Component { id: timerComponent; TimerSelector { width: root.width } }
    Component { id: reminderComponent; TransponderReminder { width: root.width } }

    ViewTestCase {
        id: testCase
        name: "AutoUnicomSelectors"

        function init() {
            AutoUnicomTest.resetSelections()
            AutoUnicomTest.setPosition(0, 0, true)
            AutoUnicomTest.setTransponderMode(SimulatorData.STANDBY)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
        }

        function make(component) {
            const selector = createTemporaryObject(component, root)
            verify(selector !== null)
            waitForRendering(selector)
            return selector
        }
        function child(parent, name) {
            const item = findChild(parent, name)
            verify(item !== null, "no item named " + name)
            return item
        }
        // Steps a list or spin box with the arrow keys, as the pilot does.
        function step(control, key, times) {
            control.forceActiveFocus()
            for (let i = 0; i < (times === undefined ? 1 : times); ++i)
                keyClick(key)
        }
        function typeInto(control, text) {
            const field = control.contentItem && control.contentItem.selectAll ? control.contentItem : control
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            for (const c of text)
                keyClick(c)
        }

        function test_listSelectorsWriteTheirPickAndShowTheStoredEntry() {
            AutoUnicomViewModel.parkingType = "Stand"
            const parking = make(parkingComponent)
            const type = child(parking, "parkingType")
            compare(type.currentText, "Stand")
            step(type, Qt.Key_Down)
            compare(AutoUnicomViewModel.parkingType, "GA Apron")
            // A write from elsewhere shows at once.
            AutoUnicomViewModel.parkingType = ""
            compare(type.currentIndex, 0)
            // Creation writes nothing, and a value not in the list shows the empty entry.
            AutoUnicomViewModel.parkingType = "Hangar"
            const other = make(parkingComponent)
            compare(child(other, "parkingType").currentIndex, 0)
            compare(AutoUnicomViewModel.parkingType, "Hangar")
        }

        function test_textFieldsUpperCaseAndLimitTheirLength() {
            const parking = make(parkingComponent)
            typeInto(child(parking, "gateNumber"), "a12bc")
            compare(AutoUnicomViewModel.gateNumber, "A12B")
            const taxi = make(taxiComponent)
            typeInto(child(taxi, "taxiRoute"), "w2 w")
            compare(AutoUnicomViewModel.taxiRoute, "W2 W")
            typeInto(child(taxi, "intersection"), "e1xy")
            compare(AutoUnicomViewModel.intersection, "E1X")
        }

        function test_intersectionLabelTurnsRedWhenTheStageNeedsIt() {
            const taxi = make(taxiComponent)
            const label = child(taxi, "intersectionLabel")
            compare(label.text, "Holding point")
            verify(!label.missing)
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.INTERSECTION_TAKE_OFF
            compare(label.text, "Intersection")
            verify(Qt.colorEqual(label.color, ReadableColor.shade("red", label.Material.backgroundColor)),
                   "a red light enough to read: " + label.color)
            AutoUnicomViewModel.intersection = "E1"
            verify(!label.missing)
        }

        function test_runwaySpinBoxes() {
            const runway = make(runwayComponent)
            const number = child(runway, "runwayNumber")
            const designator = child(runway, "runwayDesignator")
            compare(number.displayText, "none")
            step(number, Qt.Key_Up, 9)
            compare(AutoUnicomViewModel.departureRunwayNumber, "09")
            compare(AutoUnicomViewModel.departureRunwayDesignator, "")
            step(designator, Qt.Key_Up, 3)
            compare(AutoUnicomViewModel.departureRunwayDesignator, "R")
            // Text that is no number keeps the runway.
            typeInto(number, "")
            keyClick(Qt.Key_Return)
            compare(AutoUnicomViewModel.departureRunwayNumber, "09")
            typeInto(number, "27")
            keyClick(Qt.Key_Return)
            compare(AutoUnicomViewModel.departureRunwayNumber, "27")
            // Turning below 01 clears the choice.
            AutoUnicomViewModel.departureRunwayNumber = "01"
            compare(number.displayText, "01")
            step(number, Qt.Key_Down)
            compare(AutoUnicomViewModel.departureRunwayNumber, "")
            compare(number.displayText, "none")
        }

        // The pilot clicks into the runway and types it, as into any field: what is shown is
        // replaced, a complete runway is taken while typed, a designator may follow the digits.
        function test_runwayIsTyped() {
            const runway = make(runwayComponent)
            const number = child(runway, "runwayNumber")
            const designator = child(runway, "runwayDesignator")
            const clickInto = () => {
                designator.forceActiveFocus()
                const shown = ShownText.middle(number.contentItem)
                mouseClick(number.contentItem, shown.x, shown.y)
                verify(number.contentItem.activeFocus, "the click on the runway shown gives it the keyboard")
                tryVerify(() => number.contentItem.selectedText === number.contentItem.text)
            }
            clickInto()
            keyClick("2")
            keyClick("6")
            compare(AutoUnicomViewModel.departureRunwayNumber, "26", "taken without Return")
            compare(AutoUnicomViewModel.departureRunwayDesignator, "")
            keyClick("r")
            compare(AutoUnicomViewModel.departureRunwayDesignator, "R")
            compare(designator.displayText, "R")
            keyClick(Qt.Key_Return)
            compare(AutoUnicomViewModel.departureRunwayNumber, "26")
            compare(number.displayText, "26")

            // One digit may be the first of two: it is taken at Return.
            clickInto()
            keyClick("9")
            compare(AutoUnicomViewModel.departureRunwayNumber, "26")
            keyClick(Qt.Key_Return)
            compare(AutoUnicomViewModel.departureRunwayNumber, "09")
            compare(AutoUnicomViewModel.departureRunwayDesignator, "R", "the designator stays")

            // A digit and a designator are a whole runway.
            clickInto()
            keyClick("4")
            keyClick("l")
            compare(AutoUnicomViewModel.departureRunwayNumber, "04")
            compare(AutoUnicomViewModel.departureRunwayDesignator, "L")
            keyClick(Qt.Key_Return)

            // What is no runway changes nothing; letters other than L, C and R cannot be typed.
            clickInto()
            keyClick("3")
            keyClick("7")
            keyClick(Qt.Key_Return)
            compare(AutoUnicomViewModel.departureRunwayNumber, "04")
            clickInto()
            keyClick("1")
            keyClick("x")
            compare(number.contentItem.text, "1")
            keyClick("8")
            compare(AutoUnicomViewModel.departureRunwayNumber, "18")
        }

        function test_arrivalRunwaySelectorsShareTheArrivalRunway() {
            const ifr = createTemporaryObject(runwayComponent, root,
                                              { numberProperty: "arrivalRunwayNumber",
                                                designatorProperty: "arrivalRunwayDesignator" })
            const vfr = createTemporaryObject(runwayComponent, root,
                                              { numberProperty: "arrivalRunwayNumber",
                                                designatorProperty: "arrivalRunwayDesignator" })
            step(child(ifr, "runwayNumber"), Qt.Key_Up, 2)
            compare(AutoUnicomViewModel.arrivalRunwayNumber, "02")
            compare(child(vfr, "runwayNumber").displayText, "02")
            compare(AutoUnicomViewModel.departureRunwayNumber, "")
        }

        function test_departureTypeAltitudesPickedOrTyped() {
            const departure = make(departureTypeComponent)
            const climb = child(departure, "initialClimb")
            compare(climb.currentIndex, 0)
            step(climb, Qt.Key_Down, 2)
            compare(AutoUnicomViewModel.initialClimbAltitude, 3500)
            typeInto(climb, "4200")
            compare(AutoUnicomViewModel.initialClimbAltitude, 4200)
            const transition = child(departure, "transitionAltitude")
            compare(transition.currentText, "10000")
            // An emptied field keeps the stored transition altitude.
            typeInto(transition, "")
            compare(AutoUnicomViewModel.transitionAltitude, 10000)
            typeInto(transition, "18000")
            compare(AutoUnicomViewModel.transitionAltitude, 18000)
        }

        function test_waypointListsWriteTypedAndPickedFixes() {
            const departure = make(departureTypeComponent)
            const sid = child(departure, "sid")
            typeInto(sid, "abc1d")
            compare(AutoUnicomViewModel.sid, "ABC1D")
            // Only letters and digits, at most eight.
            typeInto(sid, "ab-cdefghijk")
            compare(AutoUnicomViewModel.sid, "ABCDEFGH")
            sid.activated(2)
            compare(AutoUnicomViewModel.sid, "UL975")
            // A stored choice survives a new selector over a refilled list.
            AutoUnicomViewModel.sid = "XYZ1A"
            const again = make(departureTypeComponent)
            compare(child(again, "sid").editText, "XYZ1A")
            fixes.append({ text: "KOLIN" })
            wait(0)
            compare(AutoUnicomViewModel.sid, "XYZ1A")
            fixes.remove(3)
        }

        function test_enrouteLabelsAreRedAtCruiseUntilChosen() {
            const enroute = make(enrouteComponent)
            verify(!child(enroute, "situationLabel").missing)
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.CRUISE
            verify(child(enroute, "situationLabel").missing)
            verify(child(enroute, "targetLabel").missing)
            step(child(enroute, "trackType"), Qt.Key_Down, 3)
            compare(AutoUnicomViewModel.trackType, "direct")
            verify(!child(enroute, "situationLabel").missing)
            typeInto(child(enroute, "target"), "kolin")
            compare(AutoUnicomViewModel.flightPlanNextWaypoint, "KOLIN")
            verify(!child(enroute, "targetLabel").missing)
        }

        function test_stepClimbListOfLevels() {
            AutoUnicomViewModel.stepClimbAltitude = 35000
            const stepClimb = make(stepClimbComponent)
            const list = child(stepClimb, "stepClimbAltitude")
            compare(list.count, 46)
            compare(list.currentText, "350")
            step(list, Qt.Key_Down)
            compare(AutoUnicomViewModel.stepClimbAltitude, 36000)
            compare(list.textAt(1), "010")
        }

        function test_holdingSelector() {
            AutoUnicomViewModel.holdDirection = "left turns"
            const holding = make(holdingComponent)
            compare(AutoUnicomViewModel.holdDirection, "right turns")
            const direction = child(holding, "holdDirection")
            verify(!direction.visible)
            mouseClick(child(holding, "holdAsPublished"))
            compare(AutoUnicomViewModel.holdAsPublished, false)
            tryCompare(direction, "visible", true)
            waitForRendering(holding)
            compare(direction.text, "RIGHT TURNS")
            mouseClick(direction)
            compare(AutoUnicomViewModel.holdDirection, "left turns")
            const track = child(holding, "holdInboundTrack")
            AutoUnicomViewModel.holdInboundTrack = 90
            compare(track.displayText, "090")
            AutoUnicomViewModel.holdInboundTrack = 360
            step(track, Qt.Key_Up)
            compare(AutoUnicomViewModel.holdInboundTrack, 1)
            compare(child(holding, "holdAltitude").count, 28)
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.ENTERING_HOLD
            verify(child(holding, "holdLengthLabel").missing)
            verify(child(holding, "holdWaypointLabel").missing)
        }

        function test_transitionLevelPickedOrTyped() {
            const inbound = make(inboundComponent)
            const level = child(inbound, "transitionLevel")
            compare(level.count, 24)
            compare(level.currentText, "FL110")
            compare(AutoUnicomViewModel.transitionLevel, 110)
            level.activated(level.find("FL120"))
            compare(AutoUnicomViewModel.transitionLevel, 120)
            typeInto(level, "95")
            compare(AutoUnicomViewModel.transitionLevel, 95)
            typeInto(level, "FL60")
            compare(AutoUnicomViewModel.transitionLevel, 60)
            typeInto(level, "")
            compare(AutoUnicomViewModel.transitionLevel, 60)
        }

        function test_ifrArrivalSelector() {
            const ifr = make(ifrComponent)
            typeInto(child(ifr, "star"), "lam3a")
            compare(AutoUnicomViewModel.star, "LAM3A")
            step(child(ifr, "approach"), Qt.Key_Down)
            compare(AutoUnicomViewModel.approach, "ILS")
        }

        function test_vfrSwitchesWriteTheirStartValues() {
            AutoUnicomViewModel.circDirection = "RIGHT"
            AutoUnicomViewModel.circIntentions = "Touch And Go"
            const vfr = make(vfrComponent)
            compare(AutoUnicomViewModel.circDirection, "LEFT")
            compare(AutoUnicomViewModel.circIntentions, "Full Stop")
            mouseClick(child(vfr, "circDirection"))
            compare(AutoUnicomViewModel.circDirection, "RIGHT")
            compare(child(vfr, "circDirection").text, "Right")
            mouseClick(child(vfr, "circIntentions"))
            compare(AutoUnicomViewModel.circIntentions, "Touch And Go")
            compare(child(vfr, "circIntentions").text, "Touch `n` Go")
        }

        function test_shortFinalButtonsSetTheirStages() {
            const buttons = make(shortFinalComponent)
            mouseClick(child(buttons, "shortFinal"))
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.SHORT_FINAL)
            mouseClick(child(buttons, "missedApproach"))
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.MISSED_APPROACH)
            compare(MessagesViewModel.sent, [])
        }

        function test_oceanicSpinBoxesWriteTheirTexts() {
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.ENTERING_OCA
            const oceanic = make(oceanicComponent)
            // Start values are written when created, so the report and the boxes agree.
            compare(AutoUnicomViewModel.natCNorth, "45N")
            compare(AutoUnicomViewModel.natCWest, "000W")
            compare(AutoUnicomViewModel.natCurrentHH, "00")
            compare(AutoUnicomViewModel.natNNorth, "00N")
            compare(AutoUnicomViewModel.natDirection, "westbound")
            child(oceanic, "natCNorth").value = -4
            step(child(oceanic, "natCNorth"), Qt.Key_Down)
            compare(AutoUnicomViewModel.natCNorth, "05S")
            child(oceanic, "natCWest").value = -19
            step(child(oceanic, "natCWest"), Qt.Key_Down)
            compare(AutoUnicomViewModel.natCWest, "020E")
            step(child(oceanic, "natNextMM"), Qt.Key_Down)
            compare(AutoUnicomViewModel.natNextMM, "59")
            // Reopened, the boxes show what is stored.
            const again = make(oceanicComponent)
            compare(child(again, "natCNorth").displayText, "05S")
            compare(AutoUnicomViewModel.natCWest, "020E")
        }

        function test_trackNamesFollowModeAndDirection() {
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.APPROACHING_OCA
            const oceanic = make(oceanicComponent)
            const tracks = child(oceanic, "natTrkID")
            compare(tracks.currentText, "ALPHA")
            compare(AutoUnicomViewModel.natTrkID, "")
            AutoUnicomViewModel.oceanicMode = AutoUnicomViewModel.PACOTS
            mouseClick(child(oceanic, "natDirection"))
            compare(AutoUnicomViewModel.natDirection, "eastbound")
            compare(tracks.model, ["1", "2", "3", "4", "8", "11", "12", "14", "15"])
            step(tracks, Qt.Key_Down, 2)
            compare(AutoUnicomViewModel.natTrkID, "3")
            AutoUnicomViewModel.oceanicMode = AutoUnicomViewModel.NAT
            compare(tracks.currentText, "PAPA")
            compare(AutoUnicomViewModel.natTrkID, "3")
            AutoUnicomViewModel.oceanicMode = AutoUnicomViewModel.RANDOM_ROUTING
            verify(!tracks.visible)
            const route = child(oceanic, "oceanicRoute")
            verify(route.visible)
            typeInto(route, "50n 20w")
            compare(AutoUnicomViewModel.oceanicRoute, "50n 20w")
            verify(!child(oceanic, "natALT").visible)
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.POSITION_REPORT
            verify(child(oceanic, "natALT").visible)
        }

        function test_diversionSwitches() {
            AutoUnicomViewModel.firstAlternateAirport = "EDDN"
            AutoUnicomViewModel.secondAlternateAirport = "EDDS"
            const diversion = make(diversionComponent)
            const first = child(diversion, "firstAlternateSwitch")
            const second = child(diversion, "secondAlternateSwitch")
            mouseClick(first)
            verify(first.checked)
            compare(AutoUnicomViewModel.diversionAirport, "EDDN")
            mouseClick(second)
            verify(!first.checked)
            compare(AutoUnicomViewModel.diversionAirport, "EDDS")
            // A click on a switch that is on turns it off and still chooses its airport.
            mouseClick(first)
            mouseClick(first)
            verify(!first.checked)
            compare(AutoUnicomViewModel.diversionAirport, "EDDN")

            const other = child(diversion, "otherAlternateSwitch")
            mouseClick(other)
            typeInto(child(diversion, "otherAlternate"), "lfpg")
            compare(AutoUnicomViewModel.otherAlternateAirport, "LFPG")
            compare(AutoUnicomViewModel.diversionAirport, "LFPG")
            compare(child(diversion, "diversionAirport").text, "LFPG")

            const divert = child(diversion, "divert")
            compare(divert.text, "Divert?")
            mouseClick(divert)
            verify(AutoUnicomViewModel.diversionActive)
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.DIVERTING)
            compare(divert.text, "Diverting")
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.NONE
            mouseClick(divert)
            verify(!AutoUnicomViewModel.diversionActive)
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.DIVERTING)

            const requests = []
            diversion.metarRequested.connect((code) => requests.push(code))
            mouseClick(child(child(diversion, "secondAlternateMetar"), "metarButton"))
            compare(requests, ["EDDS"])
        }

        // "ICAO" stands where an airport is missing; it must not read as one.
        function test_missingAirportsShowAPlaceholder() {
            AutoUnicomViewModel.firstAlternateAirport = "EDDN"
            const diversion = make(diversionComponent)
            const shown = child(diversion, "diversionAirport")
            compare(shown.text, "ICAO")
            verify(shown.font.italic)
            verify(Qt.colorEqual(shown.color, ReadableColor.placeholder), "in the placeholders' colour: " + shown.color)
            const second = child(diversion, "secondAlternateAirportLabel")
            compare(second.text, "ICAO")
            verify(second.font.italic)
            const secondMetar = child(child(diversion, "secondAlternateMetar"), "metarButton")
            compare(secondMetar.text, "ICAO")
            verify(!secondMetar.enabled)

            const first = child(diversion, "firstAlternateAirportLabel")
            compare(first.text, "EDDN")
            verify(!first.font.italic)
            compare(first.color, first.Material.foreground)
            verify(child(child(diversion, "firstAlternateMetar"), "metarButton").enabled)
            mouseClick(child(diversion, "firstAlternateSwitch"))
            compare(shown.text, "EDDN")
            verify(!shown.font.italic)
        }

        function test_timerCountsDownAndStops() {
            const timer = make(timerComponent)
            timer.tickInterval = 5
            timer.timerResetValue = 4
            timer.reset()
            compare(timer.formattedTimerCount, "00:04")
            mouseClick(child(timer, "timerStart"))
            verify(timer.timerStarted)
            tryCompare(timer, "timerCount", 0)
            verify(!timer.running)
            verify(!child(timer, "timerStart").enabled)
            compare(timer.formattedTimerCount, "00:00")
            mouseClick(child(timer, "timerReset"))
            compare(timer.timerCount, 4)
            verify(!timer.timerStarted)
            verify(child(timer, "timerStart").enabled)
            timer.timerResetValue = 180
            timer.reset()
            compare(timer.formattedTimerCount, "03:00")
        }

        function test_transponderReminder() {
            const reminder = make(reminderComponent)
            verify(!reminder.visible)
            AutoUnicomTest.setTransponderMode(SimulatorData.ALTICODER)
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.TAXI_TO_RUNWAY
            verify(reminder.visible)
            compare(child(reminder, "reminderButton").text, "Set transponder to STBY")
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.TAKE_OFF
            verify(!reminder.visible)
            AutoUnicomTest.setPosition(3000, 3000, false)
            verify(!reminder.visible)
            AutoUnicomTest.setTransponderMode(SimulatorData.STANDBY)
            verify(reminder.visible)
            compare(child(reminder, "reminderText").text, "While airborne, the transponder must be set\nto mode ALT.")
            mouseClick(child(reminder, "reminderButton"))
            compare(RadiosViewModel.transponderToggles, 1)
        }
    }
}
