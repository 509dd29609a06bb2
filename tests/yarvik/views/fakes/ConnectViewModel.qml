pragma Singleton
import QtQuick

// Stands in for the connect view model: states as the tests set them, calls recorded.
QtObject {
    enum State { INPUT, CONNECTING, CONNECTED, AUTHENTICATING, ESTABLISHED }

    property int state: 0
    property string connectErrorMessage: ""
    property var calls: []

    signal connectedToVembrel()

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function reset() { state = 0; connectErrorMessage = ""; calls = [] }

    function connectToVembrel(address) { record("connectToVembrel", [address]) }
    function disconnectFromVembrel() { record("disconnectFromVembrel", []) }
}
