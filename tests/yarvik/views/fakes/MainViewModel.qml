pragma Singleton
import QtQuick

// Stands in for the main view model: the window's flags and notices the views bind to, with small
// stand-ins of its models, and every call recorded.
QtObject {
    property QtObject atcListModel: QtObject { property int size: 0 }
    property QtObject flightPlanModel: QtObject {
        property bool isValid: false
        property string statusText: ""
        property string departureAirport: ""
        property string destinationAirport: ""
        property string alternateAirport: ""
        property string secondAlternateAirport: ""
        property string formattedFlightPlan: ""
    }
    // The views' tests put small list models here.
    property var kivAircraftListModel: null
    property var atcListModelSorted: null
    property bool windowPinnedOnTop: false
    property bool tcasWindowVisible: false
    property bool atisPopupVisible: false
    property bool autoUnicomWindowVisible: false
    property bool flashTaskbarIcon: false
    property string newVersionAvailable: ""
    property url newVersionDownloadUrl: ""
    property string newVersionChangeLog: ""
    property var calls: []

    signal alertRequested(string message)
    signal requestFlashTaskbarIcon()
    signal requestCloseTCASWindow()

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function callsNamed(name) { return calls.filter(function(call) { return call[0] === name }) }
    function reset() {
        calls = []
        atcListModel.size = 0
        flightPlanModel.isValid = false
        flightPlanModel.statusText = ""
        flightPlanModel.departureAirport = ""
        flightPlanModel.destinationAirport = ""
        flightPlanModel.alternateAirport = ""
        flightPlanModel.secondAlternateAirport = ""
        windowPinnedOnTop = false
        tcasWindowVisible = false
        atisPopupVisible = false
        autoUnicomWindowVisible = false
        flashTaskbarIcon = false
        newVersionAvailable = ""
        newVersionDownloadUrl = ""
        flightPlanModel.formattedFlightPlan = ""
    }

    function closeTCASWindow() { record("closeTCASWindow", []); requestCloseTCASWindow() }
    function setTaskbarAlert(enabled) { record("setTaskbarAlert", [enabled]) }
}
