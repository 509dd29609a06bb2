import QtQuick
import QtTest
import Yarvik 1.0

Item {
    ViewTestCase {
        name: "Utility"

        function test_slideFrequency_data() {
            return [
                { tag: "kHz up", base: "122.800", direction: "increase", mode: "decimal", result: "122.805" },
                { tag: "kHz up skips 820", base: "122.815", direction: "increase", mode: "decimal", result: "122.825" },
                { tag: "kHz down skips 820", base: "122.825", direction: "decrease", mode: "decimal", result: "122.815" },
                { tag: "kHz wraps up", base: "122.990", direction: "increase", mode: "decimal", result: "122.000" },
                { tag: "kHz wraps down", base: "122.000", direction: "decrease", mode: "decimal", result: "122.990" },
                { tag: "MHz up", base: "122.800", direction: "increase", mode: "unit", result: "123.800" },
                { tag: "MHz wraps up", base: "137.500", direction: "increase", mode: "unit", result: "117.500" },
                { tag: "MHz wraps down", base: "117.500", direction: "decrease", mode: "unit", result: "137.500" },
                { tag: "short kHz part", base: "122.8", direction: "increase", mode: "decimal", result: "122.805" },
                { tag: "skips 845 and 895 names", base: "121.840", direction: "increase", mode: "decimal", result: "121.850" },
            ]
        }

        function test_slideFrequency(data) {
            compare(Utility.slideFrequency(data.base, data.direction, data.mode, "VHF"), data.result)
        }

        function test_slideFrequency_defaults() {
            compare(Utility.slideFrequency("122.800"), "123.800")
        }

        function test_lpad_data() {
            return [
                { tag: "pads", num: 12, size: 4, result: "0012" },
                { tag: "exact", num: 1200, size: 4, result: "1200" },
                { tag: "longer stays", num: 123456, size: 4, result: "123456" },
                { tag: "zero", num: 0, size: 3, result: "000" },
            ]
        }

        function test_lpad(data) {
            compare(Utility.lpad(data.num, data.size), data.result)
        }

        // Addresses from the settings or the network (the flight-plan filing site, the update
        // download) reach the browser only when they are web addresses.
        function test_onlyWebAddressesOpen_data() {
            return [
                { tag: "https", address: "https://fpl.zarn.net", opened: "https://fpl.zarn.net" },
                { tag: "http", address: "http://example.org/file?a=1", opened: "http://example.org/file?a=1" },
                { tag: "upper case, blanks trimmed", address: "  HTTPS://Example.org ", opened: "HTTPS://Example.org" },
                { tag: "file", address: "file:///etc/passwd", opened: null },
                { tag: "script", address: "javascript:alert(1)", opened: null },
                { tag: "other scheme", address: "ftp://example.org", opened: null },
                { tag: "scheme look-alike", address: "https:example.org", opened: null },
                { tag: "no scheme", address: "fpl.zarn.net", opened: null },
                { tag: "empty", address: "", opened: null },
                { tag: "none", address: undefined, opened: null },
            ]
        }

        function test_onlyWebAddressesOpen(data) {
            var opened = []
            var browser = WebLinks.opener
            WebLinks.opener = function(address) { opened.push(address); return true }
            var result = WebLinks.openWebAddress(data.address)
            WebLinks.opener = browser
            compare(result, data.opened !== null)
            compare(opened, data.opened !== null ? [data.opened] : [])
        }

        // A secondary window opens beside the main window and clear of the other secondary window
        // (the TCAS window is 440 by 440, Auto UNICOM 540 by 760, the main window 600 by 760).
        function test_secondaryWindowsOpenClearOfEachOther_data() {
            const tcas = { width: 440, height: 440 }
            const unicom = { width: 540, height: 760 }
            return [
                { tag: "alone: on the main window's right", screen: [1920, 1080], mainX: 0, window: tcas,
                  others: [], expected: [610, 0] },
                { tag: "Auto UNICOM on the right: beyond it", screen: [1920, 1080], mainX: 0, window: tcas,
                  others: [{ x: 610, y: 0, width: 540, height: 760 }], expected: [1160, 0] },
                { tag: "TCAS on the right: beyond it", screen: [1920, 1080], mainX: 0, window: unicom,
                  others: [{ x: 610, y: 0, width: 440, height: 440 }], expected: [1060, 0] },
                { tag: "room on the left: on the main window's left", screen: [1920, 1080], mainX: 700, window: tcas,
                  others: [{ x: 1310, y: 0, width: 540, height: 760 }], expected: [250, 0] },
                { tag: "no room beside: below the other", screen: [1300, 1300], mainX: 0, window: tcas,
                  others: [{ x: 610, y: 0, width: 540, height: 760 }], expected: [610, 770] },
                { tag: "no room anywhere: on the main window's right as before", screen: [1200, 800], mainX: 0,
                  window: tcas, others: [{ x: 610, y: 0, width: 540, height: 760 }], expected: [610, 0] },
                { tag: "no room anywhere, main at the right edge: on its left", screen: [1200, 800], mainX: 600,
                  window: tcas, others: [{ x: 0, y: 0, width: 540, height: 760 }], expected: [150, 0] },
            ]
        }

        function test_secondaryWindowsOpenClearOfEachOther(data) {
            const before = Creator.getMainWindow()
            Creator.setMainWindow({ x: data.mainX, y: 0, width: 600, height: 760 })
            const window = { x: -1, y: -1, width: data.window.width, height: data.window.height }
            Creator.placeBesideMainWindow(window, data.screen[0], data.screen[1], data.others)
            Creator.setMainWindow(before)
            compare([window.x, window.y], data.expected)
        }
    }
}
