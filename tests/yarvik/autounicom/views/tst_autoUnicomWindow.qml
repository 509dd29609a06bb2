import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.Test 1.0
import Yarvik.ViewModels 1.0
import "../../views"
import "../../views/Contrast.js" as Contrast
import "ShownText.js" as ShownText

// The Auto UNICOM window: the report for the stage, sending and the stage after it, the fix list,
// the METAR buttons, the altitude copy, and what survives closing the window.
Item {
    id: root
    width: 200
    height: 200

    readonly property string planLine:
        "DLH4AB::I:1/A320/M-SDFGW/C:N0450:EDDF:930::F350:EDDM:0:45:::EDDN:PBN/B1:ABC DCT XYZ UL975 DCT:S::EDDS"

    Component {
        id: windowComponent
        AutoUnicomWindow {
            // Frames drawn so far: a window that has drawn one has laid out what it shows.
            property int framesDrawn: 0
            visible: true
            onFrameSwapped: framesDrawn += 1
        }
    }

    // A window that has the keyboard before the Auto UNICOM window is clicked (the main window).
    Component {
        id: otherWindowComponent
        Window {
            width: 100
            height: 100
            visible: true
        }
    }

    ViewTestCase {
        id: testCase
        name: "AutoUnicomWindow"

        function init() {
            AutoUnicomTest.resetSelections()
            AutoUnicomTest.clearFlightPlan()
            AutoUnicomTest.setPosition(0, 0, true)
            AutoUnicomTest.setTransponderMode(SimulatorData.STANDBY)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
        }

        function openWindow(withPlan) {
            if (withPlan === undefined || withPlan)
                AutoUnicomTest.receiveFlightPlan(root.planLine)
            const window = createTemporaryObject(windowComponent, root)
            verify(window !== null)
            tryCompare(window, "visible", true)
            tryVerify(() => window.framesDrawn > 0, 5000, "the window was drawn")
            return window
        }
        function child(window, name) {
            const item = findChild(window.contentItem, name)
            verify(item !== null, "no item named " + name)
            return item
        }
        function messageBox(window) { return child(window, "messageBox") }
        // Shows a tab and waits until its page has slid into place.
        function showPage(window, index) {
            child(window, "tabBar").currentIndex = index
            const swipeView = child(window, "swipeView")
            tryVerify(() => Math.abs(swipeView.itemAt(index).mapToItem(swipeView, 0, 0).x) < 1)
        }

        function test_opensWithTheWelcomeAndSetsItsFlag() {
            const window = openWindow()
            compare(window.title, "Auto UNICOM")
            verify(MainViewModel.autoUnicomWindowVisible)
            tryCompare(messageBox(window), "text",
                       "Welcome to Auto Unicom. Please double check your messages before sending!")
            verify(messageBox(window).readOnly)
            verify(!child(window, "sendButton").enabled)
            compare(AutoUnicomViewModel.departureAirport, "EDDF")
            compare(AutoUnicomViewModel.firstAlternateAirport, "EDDN")
            compare(AutoUnicomViewModel.secondAlternateAirport, "EDDS")
        }

        // The window opens beside the main window, level with its top, never over it.
        function test_opensBesideTheMainWindow() {
            const main = { x: 20, y: 30, width: 200, height: 300 }
            Creator.setMainWindow(main)
            const window = openWindow()
            Creator.setMainWindow(null)
            compare(window.x, main.x + main.width + 10)
            compare(window.y, main.y)
        }

        function test_theReportIsReadable() {
            const window = openWindow()
            selectEverything()
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.TAXI_TO_RUNWAY
            const box = messageBox(window)
            tryVerify(() => box.text.indexOf("taxiing") >= 0)
            waitForRendering(window.contentItem)
            const area = box.mapToItem(window.contentItem, 0, 0, box.width, box.height)
            let drawn = null
            tryVerify(() => (drawn = Contrast.textContrast(grabImage(window.contentItem), area)).ratio > 1)
            verify(drawn.ratio >= 4.5, drawn.text + " on " + drawn.background + " is " + drawn.ratio.toFixed(2) + ":1")
        }

        // The tabs' labels as drawn, the selected tab's (in the accent colour) on every page.
        function test_tabLabelsAreReadable() {
            const window = openWindow()
            const tabBar = child(window, "tabBar")
            for (let page = 0; page < tabBar.count; ++page) {
                showPage(window, page)
                waitForRendering(window.contentItem)
                const image = grabImage(window.contentItem)
                for (const tab of [tabBar.itemAt(page), tabBar.itemAt((page + 1) % tabBar.count)]) {
                    const label = tab.contentItem
                    const area = label.mapToItem(window.contentItem, 0, 0, label.width, label.height)
                    const drawn = Contrast.textContrast(image, area)
                    verify(drawn.ratio >= 4.5, (tab.checked ? "selected " : "") + tab.text + ": " + drawn.text + " on "
                           + drawn.background + " is " + drawn.ratio.toFixed(2) + ":1")
                }
            }
        }

        function test_fixListDropsDirectsAndStartsEmpty() {
            const window = openWindow()
            const fixes = []
            for (let i = 0; i < window.flightPlanFixModel.count; ++i)
                fixes.push(window.flightPlanFixModel.get(i).text)
            compare(fixes, ["", "ABC", "XYZ", "UL975"])

            const noPlan = openWindow(false)
            compare(noPlan.flightPlanFixModel.count, 4)   // the plan above is still held
            AutoUnicomTest.clearFlightPlan()
            compare(noPlan.flightPlanFixModel.count, 1)
            compare(noPlan.flightPlanFixModel.get(0).text, "")
        }

        // The plan goes with the network connection: the open window forgets it at once, as the
        // main window does, and takes the next one filed.
        function test_followsThePlanWhileOpen() {
            const window = openWindow()
            selectEverything()
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.TAXI_TO_RUNWAY
            const box = messageBox(window)
            tryVerify(() => box.text.indexOf("EDDF") >= 0)
            AutoUnicomTest.clearFlightPlan()
            compare(AutoUnicomViewModel.departureAirport, "")
            compare(AutoUnicomViewModel.firstAlternateAirport, "")
            verify(box.text.indexOf("EDDF") < 0, "the report names no airport of the old plan: " + box.text)
            compare(window.flightPlanFixModel.count, 1)
            AutoUnicomTest.receiveFlightPlan(root.planLine.replace("EDDF", "EDDK"))
            compare(AutoUnicomViewModel.departureAirport, "EDDK")
            verify(box.text.indexOf("EDDK") >= 0, box.text)
            compare(window.flightPlanFixModel.count, 4)
        }

        // Selections under which every stage of the advance table has a report without errors.
        function selectEverything() {
            AutoUnicomViewModel.departureRunwayNumber = "27"
            AutoUnicomViewModel.arrivalRunwayNumber = "09"
            AutoUnicomViewModel.trackType = "direct"
            AutoUnicomViewModel.flightPlanNextWaypoint = "XYZ"
            AutoUnicomViewModel.holdWaypoint = "XYZ"
            AutoUnicomViewModel.holdAltitude = "FL120"
            AutoUnicomViewModel.holdExiting = "then continue as filed"
            AutoUnicomViewModel.intersection = "E1"
        }

        function stageButtons_rows() {
            return [
                { tag: "Start And Push", page: 0, button: "startAndPushStage", stage: AutoUnicomViewModel.PUSH_AND_START },
                { tag: "Intersection Dep.", page: 0, button: "intersectionDepStage", stage: AutoUnicomViewModel.INTERSECTION_TAKE_OFF },
                { tag: "On Climb", page: 0, button: "onClimbStage", stage: AutoUnicomViewModel.ON_CLIMB },
                { tag: "Step Climb", page: 1, button: "stepClimbStage", stage: AutoUnicomViewModel.STEP_CLIMB_DESCENT },
                { tag: "Exit Hold", page: 1, button: "exitHoldStage", stage: AutoUnicomViewModel.EXITING_HOLD },
                { tag: "Pos. Report", page: 2, button: "posReportStage", stage: AutoUnicomViewModel.POSITION_REPORT },
                { tag: "Top Of Descent", page: 3, button: "topOfDescentStage", stage: AutoUnicomViewModel.TOP_OF_DESCENT },
                { tag: "IFR Runway Vacated", page: 3, button: "runwayVacatedStage", stage: AutoUnicomViewModel.RUNWAY_VACATED },
                { tag: "VFR On Final", page: 4, button: "onFinalVfrStage", stage: AutoUnicomViewModel.ON_FINAL_VFR },
            ]
        }
        function test_stageButtonsSelectAndShowTheirStage() {
            const window = openWindow()
            // Optional stages are drawn faint until chosen.
            compare(child(window, "holdShortStage").opacity, 0.5)
            for (const data of stageButtons_rows()) {
                showPage(window, data.page)
                const button = child(window, data.button)
                verify(!button.checked, data.tag)
                mouseClick(button)
                compare(AutoUnicomViewModel.flightStage, data.stage, data.tag)
                verify(button.checked, data.tag)
                compare(button.opacity, 1.0, data.tag)
                AutoUnicomViewModel.flightStage = AutoUnicomViewModel.NONE
                verify(!button.checked, data.tag)
            }
        }

        function sendingAdvancesTheStage_rows() {
            return [
                { tag: "push", from: AutoUnicomViewModel.PUSH_AND_START, to: AutoUnicomViewModel.TAXI_TO_RUNWAY },
                { tag: "taxi", from: AutoUnicomViewModel.TAXI_TO_RUNWAY, to: AutoUnicomViewModel.TAKE_OFF },
                { tag: "hold short", from: AutoUnicomViewModel.HOLD_SHORT, to: AutoUnicomViewModel.TAKE_OFF },
                { tag: "backtrack", from: AutoUnicomViewModel.BACKTRACK_RUNWAY, to: AutoUnicomViewModel.TAKE_OFF },
                { tag: "take-off", from: AutoUnicomViewModel.TAKE_OFF, to: AutoUnicomViewModel.AIRBORNE },
                { tag: "airborne", from: AutoUnicomViewModel.AIRBORNE, to: AutoUnicomViewModel.ON_CLIMB },
                { tag: "climb", from: AutoUnicomViewModel.ON_CLIMB, to: AutoUnicomViewModel.CRUISE, tab: 1 },
                { tag: "cruise stays", from: AutoUnicomViewModel.CRUISE, to: AutoUnicomViewModel.CRUISE },
                { tag: "top of descent", from: AutoUnicomViewModel.TOP_OF_DESCENT, to: AutoUnicomViewModel.ON_DESCENT },
                { tag: "descent", from: AutoUnicomViewModel.ON_DESCENT, to: AutoUnicomViewModel.APPROACH },
                { tag: "approach", from: AutoUnicomViewModel.APPROACH, to: AutoUnicomViewModel.ON_FINAL },
                { tag: "final", from: AutoUnicomViewModel.ON_FINAL, to: AutoUnicomViewModel.RUNWAY_VACATED },
                { tag: "short final", from: AutoUnicomViewModel.SHORT_FINAL, to: AutoUnicomViewModel.RUNWAY_VACATED },
                { tag: "vacated", from: AutoUnicomViewModel.RUNWAY_VACATED, to: AutoUnicomViewModel.END_OF_FLIGHT },
                { tag: "approaching OCA", from: AutoUnicomViewModel.APPROACHING_OCA, to: AutoUnicomViewModel.ENTERING_OCA },
                { tag: "entering OCA", from: AutoUnicomViewModel.ENTERING_OCA, to: AutoUnicomViewModel.POSITION_REPORT },
                { tag: "exiting OCA", from: AutoUnicomViewModel.EXITING_OCA, to: AutoUnicomViewModel.CRUISE, tab: 1 },
                { tag: "entering hold", from: AutoUnicomViewModel.ENTERING_HOLD, to: AutoUnicomViewModel.HOLDING },
                { tag: "holding", from: AutoUnicomViewModel.HOLDING, to: AutoUnicomViewModel.HOLDING_DESCENT },
                { tag: "hold descent", from: AutoUnicomViewModel.HOLDING_DESCENT, to: AutoUnicomViewModel.EXITING_HOLD },
                { tag: "downwind", from: AutoUnicomViewModel.DOWNWIND, to: AutoUnicomViewModel.BASE },
                { tag: "base", from: AutoUnicomViewModel.BASE, to: AutoUnicomViewModel.ON_FINAL_VFR },
                { tag: "final full stop", from: AutoUnicomViewModel.ON_FINAL_VFR, to: AutoUnicomViewModel.RUNWAY_VACATED },
                { tag: "final touch and go", from: AutoUnicomViewModel.ON_FINAL_VFR, to: AutoUnicomViewModel.DOWNWIND,
                  touchAndGo: true },
                { tag: "missed approach", from: AutoUnicomViewModel.MISSED_APPROACH, to: AutoUnicomViewModel.DOWNWIND },
                { tag: "diverting stays", from: AutoUnicomViewModel.DIVERTING, to: AutoUnicomViewModel.DIVERTING },
            ]
        }
        // One window for the whole table: each row starts from its stage with the same selections.
        function test_sendingAdvancesTheStage() {
            const window = openWindow()
            const send = child(window, "sendButton")
            const tabBar = child(window, "tabBar")
            for (const row of sendingAdvancesTheStage_rows()) {
                MainViewModel.reset()
                MessagesViewModel.reset()
                RadiosViewModel.reset()
                tabBar.currentIndex = 0
                selectEverything()
                AutoUnicomViewModel.circIntentions = row.touchAndGo ? "Touch And Go" : "Full Stop"
                AutoUnicomViewModel.flightStage = row.from
                const report = messageBox(window).text
                verify(report.length > 0, row.tag)
                compare(window.errorMessages, [], row.tag)
                verify(send.enabled, row.tag)
                mouseClick(send)
                compare(MessagesViewModel.sent, [report], row.tag)
                compare(AutoUnicomViewModel.flightStage, row.to, row.tag)
                compare(tabBar.currentIndex, row.tab === undefined ? 0 : row.tab, row.tag)
                if (row.to === row.from) {
                    // The stage stays: the box stays empty until the next change, and SEND does nothing.
                    compare(messageBox(window).text, "", row.tag)
                    mouseClick(send)
                    compare(MessagesViewModel.sent.length, 1, row.tag)
                }
                AutoUnicomViewModel.flightStage = AutoUnicomViewModel.NONE
            }
        }

        function test_touchAndGoSwitchDecidesTheEndOfTheCircuit() {
            const window = openWindow()
            AutoUnicomViewModel.arrivalRunwayNumber = "09"
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.ON_FINAL_VFR
            showPage(window, 4)
            const intentions = child(window, "circIntentions")
            mouseClick(intentions)
            compare(AutoUnicomViewModel.circIntentions, "Touch And Go")
            compare(messageBox(window).text, "EDDM Traffic, A320 on final runway 09, touch and go")
            mouseClick(child(window, "sendButton"))
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.DOWNWIND)
        }

        // A window that has just opened is not yet the active one (the main window keeps the keyboard
        // until the pilot clicks into the new one): the click on the runway field that activates the
        // window gives the field the keyboard, and the digits typed then are the runway's.
        function test_runwayTypedAfterTheClickThatActivatesTheWindow() {
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.TAKE_OFF
            const window = openWindow()
            const other = createTemporaryObject(otherWindowComponent, root)
            other.requestActivate()
            tryVerify(() => AutoUnicomTest.focusWindow() === other, 5000, "the other window has the keyboard")
            const number = child(child(window, "departureRunwaySelector"), "runwayNumber")
            const field = number.contentItem
            // On "none", where the pilot aims.
            const shown = ShownText.middle(field)
            mousePress(field, shown.x, shown.y)
            window.requestActivate()
            mouseRelease(field, shown.x, shown.y)
            tryVerify(() => AutoUnicomTest.focusWindow() === window, 5000, "the click activates the window")
            keyClick("2")
            keyClick("6")
            compare(AutoUnicomViewModel.departureRunwayNumber, "26")
            compare(AutoUnicomViewModel.sid, "")
        }

        // The typing fields of every page (runways, holds, altitudes, waypoints, the alternate) draw their
        // text inside the item that takes the click, so a click on what a field shows gives it the keyboard.
        function editableFields(item, found) {
            if (!item.visible)
                return found
            if (typeof item.positionToRectangle === "function" && item.readOnly === false)
                found.push(item)
            for (let i = 0; i < item.children.length; ++i)
                editableFields(item.children[i], found)
            return found
        }
        function test_everyFieldTakesTheClickOnWhatItShows_data() {
            return [
                { tag: "Departure", page: 0, stage: AutoUnicomViewModel.TAKE_OFF },
                { tag: "Enroute, holding", page: 1, stage: AutoUnicomViewModel.HOLDING },
                { tag: "Oceanic", page: 2, stage: AutoUnicomViewModel.ENTERING_OCA },
                { tag: "IFR arrival", page: 3, stage: AutoUnicomViewModel.ON_FINAL },
                { tag: "VFR arrival", page: 4, stage: AutoUnicomViewModel.DOWNWIND },
                { tag: "Diversion", page: 5, stage: AutoUnicomViewModel.DIVERTING },
            ]
        }
        function test_everyFieldTakesTheClickOnWhatItShows(data) {
            AutoUnicomViewModel.flightStage = data.stage
            AutoUnicomViewModel.holdAsPublished = false
            const window = openWindow()
            showPage(window, data.page)
            waitForRendering(window.contentItem)
            const page = child(window, "swipeView").itemAt(data.page)
            const fields = editableFields(page, [])
            verify(fields.length > 0, "the page has fields to type into")
            for (const field of fields) {
                const shown = ShownText.middle(field)
                verify(shown.x >= 0 && shown.x < field.width && shown.y >= 0 && shown.y < field.height,
                       "a field on " + data.tag + " (" + field + " in " + field.parent + ") draws its text at y "
                       + shown.y.toFixed(1) + ", outside its " + field.height.toFixed(1) + " pixels")
            }
        }

        function test_endOfFlightCannotBeSent() {
            const window = openWindow()
            AutoUnicomViewModel.arrivalRunwayNumber = "09"
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.RUNWAY_VACATED
            compare(messageBox(window).text, "EDDM Traffic, runway 09 vacated, taxiing to the gate")
            mouseClick(child(window, "sendButton"))
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.END_OF_FLIGHT)
            compare(messageBox(window).text, "Thank you for using Auto Unicom.")
            const box = messageBox(window)
            verify(Qt.colorEqual(box.color, ReadableColor.shade("#ff0000", window.Material.backgroundColor)),
                   "a red light enough to read: " + box.color)
            waitForRendering(window.contentItem)
            const area = box.mapToItem(window.contentItem, 0, 0, box.width, box.height)
            let drawn = null
            tryVerify(() => (drawn = Contrast.textContrast(grabImage(window.contentItem), area)).ratio > 1)
            verify(drawn.ratio >= 4.5, drawn.text + " on " + drawn.background + " is " + drawn.ratio.toFixed(2) + ":1")
            verify(!child(window, "sendButton").enabled)
        }

        function test_returnSendsWithoutNewLineAndErrorsBlockIt() {
            const window = openWindow()
            const box = messageBox(window)
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.TAXI_TO_RUNWAY
            compare(box.text, "A runway MUST be selected before this message can be generated")
            box.forceActiveFocus()
            keyClick(Qt.Key_Return)
            keyClick(Qt.Key_Enter)
            compare(MessagesViewModel.sent, [])
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.TAXI_TO_RUNWAY)

            AutoUnicomViewModel.departureRunwayNumber = "27"
            compare(box.text, "EDDF Traffic, A320 taxiing holding point runway 27")
            verify(!box.readOnly)
            box.cursorPosition = box.text.length
            keyClick(Qt.Key_Enter)
            compare(MessagesViewModel.sent, ["EDDF Traffic, A320 taxiing holding point runway 27"])
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.TAKE_OFF)
        }

        function test_theBoxCanBeEditedBeforeSendingAndIsCutTo254() {
            const window = openWindow()
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.PUSH_AND_START
            const box = messageBox(window)
            box.text = "x".repeat(300)
            mouseClick(child(window, "sendButton"))
            compare(MessagesViewModel.sent, ["x".repeat(254)])
        }

        function test_metarButtonsSendOnlyForFourLetterCodes() {
            const window = openWindow()
            mouseClick(child(window, "departureMetar"))
            compare(MessagesViewModel.sent, [".metar EDDF"])
            compare(child(window, "departureMetar").airport, "EDDF")
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.NONE)

            AutoUnicomTest.receiveFlightPlan(root.planLine.replace(":EDDF:", ":EDF:"))
            mouseClick(child(window, "departureMetar"))
            compare(MessagesViewModel.sent, [".metar EDDF"])

            AutoUnicomTest.clearFlightPlan()
            compare(findChild(child(window, "departureMetar"), "metarButton").text, "ICAO")
            verify(!findChild(child(window, "departureMetar"), "metarButton").enabled, "a placeholder, not an airport")
            mouseClick(child(window, "departureMetar"))
            compare(MessagesViewModel.sent, [".metar EDDF"])
        }

        function test_altitudeIsCopiedEverySecond() {
            const window = openWindow()
            compare(findChild(window, "altitudeTimer").interval, 1000)
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.ON_CLIMB
            AutoUnicomTest.setPosition(8040, 8000, false)
            tryCompare(AutoUnicomViewModel, "altitude", 8040, 2500)
            compare(AutoUnicomViewModel.pressureAltitude, 8000)
            // A change of the ground flag alone waits for the next change of the view model.
            compare(messageBox(window).text, "Traffic, A320 climbing out of EDDF, passing 8000ft for F350")
        }

        function test_closingAndReopeningKeepsStageAndSelections() {
            let window = openWindow()
            AutoUnicomViewModel.flightStage = AutoUnicomViewModel.TAXI_TO_RUNWAY
            AutoUnicomViewModel.departureRunwayNumber = "27"
            AutoUnicomViewModel.parkingType = "Stand"
            AutoUnicomViewModel.gateNumber = "%2"
            window.close()
            compare(MainViewModel.autoUnicomWindowVisible, false)
            window.destroy()
            wait(0)

            window = openWindow()
            verify(MainViewModel.autoUnicomWindowVisible)
            compare(AutoUnicomViewModel.flightStage, AutoUnicomViewModel.TAXI_TO_RUNWAY)
            tryCompare(messageBox(window), "text", "EDDF Traffic, A320 leaving Stand %2, taxiing holding point runway 27")
            compare(child(window, "runwayNumber").displayText, "27")
            verify(child(window, "taxiToRunwayStage").checked)
        }

        // The window's first size and its minimum.
        function test_everyPageAndTabFitsTheWindow_data() {
            return [{ tag: "first size", minimum: false }, { tag: "minimum size", minimum: true }]
        }
        // The stages a page's buttons offer, its groups' buttons included.
        function stagesOf(item) {
            let stages = []
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (typeof c.stage === "number" && typeof c.optional === "boolean")
                    stages.push(c.stage)
                stages = stages.concat(stagesOf(c))
            }
            return stages
        }
        // The first visible item under item whose right edge lies beyond the view's (its path), or
        // null. A control counts as a whole (its shadow may reach out), a frame by its content.
        function pastRightEdge(item, view) {
            const children = item.contentChildren !== undefined ? item.contentChildren
                           : item.background !== undefined ? [] : item.children
            for (let i = 0; i < children.length; ++i) {
                const c = children[i]
                if (!c.visible || c.width <= 0)
                    continue
                const name = c.objectName || c.text || String(c)
                if (c.mapToItem(view, c.width, 0).x > view.width + 0.5)
                    return name + " (" + c.mapToItem(view, c.width, 0).x + " > " + view.width + ")"
                const inner = pastRightEdge(c, view)
                if (inner !== null)
                    return name + "/" + inner
            }
            return null
        }
        function test_everyPageAndTabFitsTheWindow(data) {
            const window = openWindow()
            AutoUnicomTest.setTransponderMode(SimulatorData.ALTICODER)
            selectEverything()
            if (data.minimum) {
                window.width = window.minimumWidth
                window.height = window.minimumHeight
            }
            waitForRendering(window.contentItem)
            const tabBar = child(window, "tabBar")
            for (let i = 0; i < tabBar.count; ++i) {
                const tab = tabBar.itemAt(i)
                verify(tab.contentItem.implicitWidth <= tab.availableWidth + 0.5, tab.text + " is elided")
                verify(tab.x + tab.width <= tabBar.width + 0.5, tab.text + " runs past the bar")
            }
            const swipeView = child(window, "swipeView")
            for (let page = 0; page < swipeView.count; ++page) {
                showPage(window, page)
                const pageItem = swipeView.itemAt(page)
                const stages = stagesOf(pageItem)
                for (const stage of stages.length > 0 ? stages : [AutoUnicomViewModel.DIVERTING]) {
                    AutoUnicomViewModel.flightStage = stage
                    waitForRendering(window.contentItem)
                    const where = pageItem.objectName + " at stage " + stage
                    // The page's own scrolling area (the diversion page is one), its content and its bar.
                    const diversion = pageItem.objectName === "diversionPage"
                    const flick = diversion ? pageItem : findChild(pageItem, "selectorFlick")
                    const content = findChild(pageItem, diversion ? "diversionSelector" : "rightColumn")
                    const past = pastRightEdge(content, flick)
                    verify(past === null, where + ": " + past + " runs past the right edge")
                    verify(flick.contentHeight >= content.implicitHeight - 0.5, where + " cannot scroll to its end")
                    if (flick.contentHeight > flick.height)
                        verify(flick.ScrollBar.vertical.visible && flick.ScrollBar.vertical.policy === ScrollBar.AlwaysOn,
                               where + " hides that it scrolls")
                    const stageColumn = findChild(pageItem, "stageColumn")
                    if (stageColumn)
                        verify(stageColumn.implicitHeight <= stageColumn.height + 0.5, where + ": stage buttons cut")
                }
            }
        }

        // Every page drawn with a stage chosen; saved as PNG files when a folder is given.
        function pages_rows() {
            return [
                { tag: "departure", page: 0, stage: AutoUnicomViewModel.TAXI_TO_RUNWAY },
                { tag: "enroute", page: 1, stage: AutoUnicomViewModel.ENTERING_HOLD },
                { tag: "oceanic", page: 2, stage: AutoUnicomViewModel.POSITION_REPORT },
                { tag: "ifr-arrival", page: 3, stage: AutoUnicomViewModel.ON_DESCENT },
                { tag: "vfr-arrival", page: 4, stage: AutoUnicomViewModel.DOWNWIND },
                { tag: "diversion", page: 5, stage: AutoUnicomViewModel.DIVERTING },
            ]
        }
        function test_everyPageRenders() {
            const window = openWindow()
            AutoUnicomTest.setTransponderMode(SimulatorData.ALTICODER)
            selectEverything()
            const dir = AutoUnicomTest.screenshotDir()
            // At the window's first size, then at its minimum.
            for (const suffix of ["", "-minimum"]) {
                if (suffix.length > 0) {
                    window.width = window.minimumWidth
                    window.height = window.minimumHeight
                }
                for (const data of pages_rows()) {
                    AutoUnicomViewModel.flightStage = data.stage
                    showPage(window, data.page)
                    // The grab draws the window as it stands.
                    const image = grabImage(window.contentItem)
                    compare(image.width, window.contentItem.width, data.tag)
                    if (dir.length > 0)
                        image.save(dir + "/autounicom-" + data.tag + suffix + ".png")
                }
            }
        }
    }
}
