pragma Singleton
import QtQuick
import Yarvik.Test 1.0

// Stands in for the main view model: the real flight plan model of the test and the window flag.
QtObject {
    property QtObject flightPlanModel: AutoUnicomTest.flightPlan
    property bool autoUnicomWindowVisible: false

    function reset() { autoUnicomWindowVisible = false }
}
