pragma Singleton
import QtQuick

// Stands in for the TCAS view model: settings and traffic as the tests set them, calls recorded.
QtObject {
    enum Mode { STANDBY, TA, TA_RA }
    enum Filter { ALL, NORMAL, ABOVE, BELOW }

    property int range: 10
    property int mode: 0
    property int filter: 1
    property bool soundOn: true
    property var tcasTrafficList: ({})
    property var calls: []

    signal dataChanged()

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function reset() { range = 10; mode = 0; filter = 1; soundOn = true; tcasTrafficList = ({}); calls = [] }

    function increaseRange() { record("increaseRange", []) }
    function decreaseRange() { record("decreaseRange", []) }
    function changeMode() { record("changeMode", []) }
    function changeFilter() { record("changeFilter", []) }
    function toggleSoundOn() { record("toggleSoundOn", []) }
}
