import QtQuick
import QtQuick.Controls
import QtTest
import Yarvik 1.0
import Yarvik.ViewModels 1.0
import Yarvik.Test 1.0
import "../views"

// The TCAS window painted into an image: pixels are checked where the display's geometry puts
// them. A 440 by 440 display has its centre at (220, 220) and a radius of 210 pixels.
Item {
    id: root
    width: 800
    height: 700

    property QtObject tcasWindow: null

    Component {
        id: targetComponent
        // A target as the window reads it: where the traffic model places it from the own aircraft.
        QtObject {
            property string xpdrMode: "C"
            property int trafficType: 1
            property int verticalSpeed: 0
            property real distance: 5
            property real bearing: 0
            property int relativeAltitude: 0
            function calculateBearing(lat, lon, heading) { return bearing }
            function calculateDistance(lat, lon) { return distance }
            function calculateRelativeAltitude(altitude) { return relativeAltitude }
            function calculateRelativeAltitudeString(altitude) {
                var hundreds = Math.round(Math.abs(relativeAltitude) / 100)
                return (relativeAltitude < 0 ? "-" : "+") + (hundreds < 10 ? "0" : "") + hundreds
            }
        }
    }

    // Stands for the main window where the TCAS window places itself.
    Item {
        id: fakeMainWindow
        width: 200
        height: 300
    }

    ViewTestCase {
        id: testCase
        name: "TCASWindow"

        readonly property int centre: 220
        readonly property int radius: 210

        function init() {
            Creator.setMainWindow(root)
            MainViewModel.reset()
            MessagesViewModel.reset()
            RadiosViewModel.reset()
            TCASViewModel.reset()
            TCASViewModel.mode = TCASViewModel.TA_RA
            TCASViewModel.filter = TCASViewModel.ALL
        }

        function cleanupView() {
            if (root.tcasWindow)
                root.tcasWindow.close()
            tryCompare(root, "tcasWindow", null)
        }

        function openWindow() {
            PopupManager.showWindow("TCAS")
            root.tcasWindow = PopupManager.keptWindow("TCAS")
            verify(root.tcasWindow !== null)
            verify(waitForRendering(root.tcasWindow.contentItem))
            compare(root.tcasWindow.width, 440)
            compare(root.tcasWindow.height, 440)
            return root.tcasWindow
        }

        function test_opensBesideTheMainWindow_data() {
            // Where the main window stands, from the screen's right edge when fromRight is set.
            return [
                { tag: "room on the right", mainX: 20, fromRight: false, expectedX: (screen) => 230 },
                { tag: "at the screen's right edge", mainX: 210, fromRight: true, expectedX: (screen) => screen - 660 },
            ]
        }
        function test_opensBesideTheMainWindow(data) {
            PopupManager.showWindow("TCAS")
            const screen = PopupManager.keptWindow("TCAS").Screen.desktopAvailableWidth
            PopupManager.keptWindow("TCAS").close()
            fakeMainWindow.x = data.fromRight ? screen - data.mainX : data.mainX
            fakeMainWindow.y = 40
            Creator.setMainWindow(fakeMainWindow)
            const window = openWindow()
            compare(window.x, data.expectedX(screen))
            compare(window.y, 40)
        }

        function target(properties) {
            return targetComponent.createObject(root, properties)
        }

        // Paints the traffic and returns the canvas's picture once a frame has shown the paint.
        // The frame counted is the one after the paint: waiting for "the next frame" once the paint
        // was seen would wait for the display's once-a-second repaint.
        function paint(traffic) {
            var display = findChild(root.tcasWindow.contentItem, "tcasCanvas")
            verify(display !== null)
            TCASViewModel.tcasTrafficList = traffic
            var before = paintSpy.count
            paintSpy.target = display
            frameSpy.target = root.tcasWindow
            TCASViewModel.dataChanged()
            tryVerify(function() { return paintSpy.count > before })
            tryVerify(function() { return frameSpy.count > framesAtPaint }, 5000, "a frame after the paint")
            return grabImage(display)
        }

        // Colour families that survive anti-aliasing on the black background.
        function isColour(pixel, colour) {
            var r = pixel.r, g = pixel.g, b = pixel.b
            var high = Math.max(r, g, b), low = Math.min(r, g, b)
            switch (colour) {
            case "black": return high < 0.1
            case "red": return r > 0.35 && g < 0.15 && b < 0.15
            case "yellow": return r > 0.35 && g > 0.35 && b < 0.15 && Math.abs(r - g) < 0.15
            case "white": return low > 0.6 && high - low < 0.1
            case "gray": return low > 0.15 && high < 0.6 && high - low < 0.1
            }
            fail("unknown colour " + colour)
        }
        // Whether any pixel of the box has the colour (text and thin lines are anti-aliased).
        function boxHas(image, x1, y1, x2, y2, colour) {
            for (var x = Math.floor(x1); x <= x2; ++x)
                for (var y = Math.floor(y1); y <= y2; ++y)
                    if (isColour(image.pixel(x, y), colour))
                        return true
            return false
        }

        SignalSpy { id: paintSpy; signalName: "painted" }
        SignalSpy { id: frameSpy; signalName: "frameSwapped" }
        // The window's frame count when the display last painted.
        property int framesAtPaint: 0
        Connections {
            target: paintSpy.target
            function onPainted() { testCase.framesAtPaint = frameSpy.count }
        }

        function test_windowMarksItselfVisibleAndClosesEitherWay() {
            openWindow()
            compare(MainViewModel.tcasWindowVisible, true)
            root.tcasWindow.close()
            tryCompare(root, "tcasWindow", null)
            compare(MainViewModel.tcasWindowVisible, false)
            compare(PopupManager.keptWindow("TCAS"), null)

            openWindow()
            MainViewModel.closeTCASWindow()
            tryCompare(root, "tcasWindow", null)
            compare(MainViewModel.tcasWindowVisible, false)
        }

        function test_buttonsShowAndChangeTheSettings() {
            var window = openWindow()
            var data = [["filterButton", "changeFilter"], ["modeButton", "changeMode"],
                        ["soundButton", "toggleSoundOn"], ["rangeUpButton", "increaseRange"],
                        ["rangeDownButton", "decreaseRange"]]
            for (var i = 0; i < data.length; ++i) {
                TCASViewModel.calls = []
                mouseClick(findChild(window.contentItem, data[i][0]))
                compare(TCASViewModel.calls, [[data[i][1]]], data[i][0])
            }
            var filter = findChild(window.contentItem, "filterButton")
            var texts = ["ALL", "NORM", "ABV", "BLW"]
            for (var f = 0; f < texts.length; ++f) {
                TCASViewModel.filter = f
                compare(filter.text, texts[f])
            }
            var mode = findChild(window.contentItem, "modeButton")
            TCASViewModel.mode = TCASViewModel.STANDBY
            compare(mode.text, "STBY")
            TCASViewModel.mode = TCASViewModel.TA_RA
            compare(mode.text, "TA/RA")
            TCASViewModel.soundOn = false
            compare(findChild(window.contentItem, "soundButton").text, "SND OFF")
        }

        function test_ownShipAndRangeMarks() {
            openWindow()
            var image = paint({})
            verify(isColour(image.pixel(centre, centre + 10), "yellow"), "own-ship body")
            verify(isColour(image.pixel(centre - 7, centre), "yellow"), "own-ship wing")
            // Twelve dots on the 2 NM circle (42 px at range 10); the 12 and 3 o'clock ones sit one
            // pixel up and left.
            verify(isColour(image.pixel(centre - 1, centre - 42 - 1), "yellow"), "12 o'clock dot")
            verify(isColour(image.pixel(centre + 42 - 1, centre - 1), "yellow"), "3 o'clock dot")
            verify(boxHas(image, centre - 3, centre - radius - 1, centre + 3, centre - radius + 1, "gray"),
                   "outer ring at the full radius")
            verify(boxHas(image, 2, 40, 60, 62, "white"), "range text")

            TCASViewModel.range = 40
            image = paint({})
            verify(!isColour(image.pixel(centre - 1, centre - 10 - 1), "yellow"), "no dots at range 40")
            verify(boxHas(image, centre - 3, centre - 53.5, centre + 3, centre - 51.5, "gray"),
                   "dashed 10 NM ring at 52.5 px")
        }

        function test_symbolsByThreatLevel() {
            openWindow()
            // 5 NM dead ahead at range 10: half a radius above the centre.
            var x = centre, y = centre - radius / 2
            var cases = [
                { type: 4, symbolAt: [x, y], colour: "red" },
                { type: 3, symbolAt: [x, y], colour: "yellow" },
                { type: 2, symbolAt: [x, y], colour: "white" },
                { type: 1, symbolAt: [x, y - 4], colour: "white", hollow: true }
            ]
            for (var i = 0; i < cases.length; ++i) {
                var c = cases[i]
                var image = paint({ "AAA": target({ trafficType: c.type, verticalSpeed: 800, relativeAltitude: 500 }) })
                verify(boxHas(image, c.symbolAt[0] - 1, c.symbolAt[1] - 1, c.symbolAt[0] + 1, c.symbolAt[1] + 1,
                              c.colour), "symbol of type " + c.type)
                if (c.hollow)
                    verify(isColour(image.pixel(x, y), "black"), "other traffic is hollow")
                verify(boxHas(image, x + 7, y - 2, x + 9, y + 2, c.colour), "arrow of type " + c.type)
                verify(boxHas(image, x - 8, y - 22, x + 20, y - 10, c.colour), "label of type " + c.type)
            }
        }

        function test_positionFollowsBearingAndDistance() {
            openWindow()
            // 10 NM at 90 degrees right, at range 10: on the ring to the right of the centre.
            var image = paint({ "AAA": target({ trafficType: 4, distance: 10, bearing: Math.PI / 2 }) })
            verify(isColour(image.pixel(centre + radius, centre), "red"), "target exactly at the range")
            image = paint({ "AAA": target({ trafficType: 4, distance: 10.1, bearing: Math.PI / 2 }) })
            verify(isColour(image.pixel(centre + radius, centre), "black"), "target beyond the range")
        }

        function test_filterKeepsItsLimits_data() {
            return [
                { tag: "normal 2700 above", filter: 1, altitude: 2700, shown: true },
                { tag: "normal 2700 below", filter: 1, altitude: -2700, shown: true },
                { tag: "normal 2800 below", filter: 1, altitude: -2800, shown: false },
                { tag: "above 9900 above", filter: 2, altitude: 9900, shown: true },
                { tag: "above 10000 above", filter: 2, altitude: 10000, shown: false },
                { tag: "above 2800 below", filter: 2, altitude: -2800, shown: false },
                { tag: "below 9900 below", filter: 3, altitude: -9900, shown: true },
                { tag: "below 2800 above", filter: 3, altitude: 2800, shown: false },
                { tag: "all 20000 above", filter: 0, altitude: 20000, shown: true }
            ]
        }

        function test_filterKeepsItsLimits(data) {
            openWindow()
            TCASViewModel.filter = data.filter
            var image = paint({ "AAA": target({ trafficType: 4, relativeAltitude: data.altitude }) })
            compare(isColour(image.pixel(centre, centre - radius / 2), "red"), data.shown)
        }

        function test_labelAndArrowFollowTheVerticalSpeed_data() {
            return [
                { tag: "climbing 500", speed: 500, arrow: "up", labelAbove: true },
                { tag: "climbing 499", speed: 499, arrow: "none", labelAbove: true },
                { tag: "level", speed: 0, arrow: "none", labelAbove: true },
                { tag: "descending 500", speed: -500, arrow: "down", labelAbove: false }
            ]
        }

        function test_labelAndArrowFollowTheVerticalSpeed(data) {
            openWindow()
            var x = centre, y = centre - radius / 2
            var image = paint({ "AAA": target({ trafficType: 3, verticalSpeed: data.speed, relativeAltitude: -500 }) })
            compare(boxHas(image, x + 7, y - 1, x + 9, y + 1, "yellow"), data.arrow !== "none", "arrow bar")
            if (data.arrow === "up")
                verify(boxHas(image, x + 5, y - 2, x + 6, y - 1, "yellow"), "head at the upper end")
            if (data.arrow === "down")
                verify(boxHas(image, x + 5, y + 1, x + 6, y + 2, "yellow"), "head at the lower end")
            compare(boxHas(image, x - 8, y - 22, x + 4, y - 10, "yellow"), data.labelAbove, "label above")
            compare(boxHas(image, x - 8, y + 6, x + 4, y + 16, "yellow"), !data.labelAbove, "label below")
        }

        function test_transponderOffAndStandbyDrawNoTarget() {
            openWindow()
            var y = centre - radius / 2
            var image = paint({ "AAA": target({ trafficType: 4, xpdrMode: "0" }) })
            verify(isColour(image.pixel(centre, y), "black"), "transponder off")

            TCASViewModel.mode = TCASViewModel.STANDBY
            image = paint({ "AAA": target({ trafficType: 4 }) })
            verify(isColour(image.pixel(centre, y), "black"), "standby draws no traffic")
            verify(boxHas(image, centre - 60, centre - 52, centre + 60, centre - 38, "red"), "T C A S    O F F")
            verify(isColour(image.pixel(centre, centre + 10), "yellow"), "own ship still drawn")
        }
    }
}
