pragma Singleton
import QtQuick

// Stands in for the login view model.
QtObject {
    enum State { INPUT, LOGIN_IN_PROGRESS, LOGGED_IN, AUTHORIZED }

    property int state: 0
    property string vid: ""
    property string password: ""
    property string loginErrorMessage: ""
    property var user: null
    property var calls: []

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function reset() { state = 0; vid = ""; password = ""; loginErrorMessage = ""; calls = [] }

    function logIn() { record("logIn", []) }
    function logOut() { record("logOut", []) }
    function clientCredentialsAuthorize() { record("clientCredentialsAuthorize", []) }
}
