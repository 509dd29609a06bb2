pragma Singleton
import QtQuick

// Stands in for the network connect view model.
QtObject {
    enum UseVoice { NO_VOICE, RX_TX, RX_ONLY }

    property string callsign: ""
    property int useVoice: 1
    property bool hideAdmSupRating: false
    property bool connectAsObserver: false
    property bool connectAsFollowMe: false
    property string serverIP: ""
    property int serverPort: 6809
    property var serverListModel: null
    property var selectedKivList: null
    property string lastSelectedKivAircraft: ""
    property string lastSelectedKivVariant: ""
    property var calls: []

    property bool lookupPending: false
    property bool connecting: false
    property string connectError: ""

    signal kivLoaded()
    signal networkConnectFinished(bool started)
    signal networkLoggedIn()
    signal serverListChanged()
    // What networkConnect answers.
    property bool connectResult: true

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function reset() {
        callsign = ""; connectAsObserver = false; connectAsFollowMe = false; calls = []
        hideAdmSupRating = false; useVoice = 1; serverIP = ""; serverPort = 6809; serverListModel = null
        selectedKivList = null; lastSelectedKivAircraft = ""; lastSelectedKivVariant = ""; connectResult = true
        lookupPending = false; connecting = false; connectError = ""
    }

    function loadServerList() { record("loadServerList", []) }
    function networkConnect() {
        record("networkConnect", [])
        connecting = connectResult
        return connectResult
    }
    function networkDisconnect() { record("networkDisconnect", []) }
    function selectKivAircraft(code) { record("selectKivAircraft", [code]) }
    function selectKivVariant(kivName) { record("selectKivVariant", [kivName]) }
    function changeKiv() { record("changeKiv", []) }
}
