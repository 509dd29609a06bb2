pragma Singleton
import QtQuick

// Stands in for the test aircraft view model: refresh proposes the next test callsign.
QtObject {
    property string callsign: ""
    property string kiv: ""
    property double longitude: 0
    property double latitude: 0
    property double heading: 0
    property int refreshes: 0
    property var calls: []

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function reset() { callsign = ""; kiv = ""; longitude = 0; latitude = 0; heading = 0; refreshes = 0; calls = [] }

    function refresh() { refreshes += 1; callsign = "TEST" + refreshes; record("refresh", []) }
    function spawnAircraft() { record("spawnAircraft", []) }
}
