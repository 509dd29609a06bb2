pragma Singleton
import QtQuick
import Yarvik.Test 1.0

// Stands in for the main view model: the real flight plan model of the test, the window flag,
// and every text sent and transponder toggle recorded.
QtObject {
    property QtObject flightPlanModel: AutoUnicomTest.flightPlan
    property bool autoUnicomWindowVisible: false
    property var sent: []
    property int transponderToggles: 0

    function reset() {
        sent = []
        transponderToggles = 0
        autoUnicomWindowVisible = false
    }
    function sendMessageToActiveFrequency(text) { sent = sent.concat([text]) }
    function toggleTransponderMode() { transponderToggles += 1 }
}
