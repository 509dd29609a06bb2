import QtQuick
import QtQuick.Controls
import QtTest
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.Test 1.0
import Yarvik.ViewModels 1.0
import "../../views"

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
        AutoUnicomWindow { visible: true }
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
        }

        function openWindow(withPlan) {
            if (withPlan === undefined || withPlan)
                AutoUnicomTest.receiveFlightPlan(root.planLine)
            const window = createTemporaryObject(windowComponent, root)
            verify(window !== null)
            tryCompare(window, "visible", true)
            waitForRendering(window.contentItem)
            return window
        }
        function child(window, name) {
            const item = findChild(window.contentItem, name)
            verify(item !== null, "no item named " + name)
            return item
        }
        function messageBox(window) { return child(window, "messageBox") }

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

        function test_fixListDropsDirectsAndStartsEmpty() {
            const window = openWindow()
            const fixes = []
            for (let i = 0; i < window.flightPlanFixModel.count; ++i)
                fixes.push(window.flightPlanFixModel.get(i).text)
            compare(fixes, ["", "ABC", "XYZ", "UL975"])

            const noPlan = openWindow(false)
            compare(noPlan.flightPlanFixModel.count, 4)   // the plan above is still held
            AutoUnicomTest.clearFlightPlan()
            noPlan.importFlightPlan()
            compare(noPlan.flightPlanFixModel.count, 1)
            compare(noPlan.flightPlanFixModel.get(0).text, "")
        }
    }
}
