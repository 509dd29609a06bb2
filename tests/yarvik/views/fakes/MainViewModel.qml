pragma Singleton
import QtQuick

// Stands in for the main view model: the properties and signals the views bind to, with small
// stand-ins of its models, and every call recorded.
QtObject {
    // Rows with the roles of the frequency log (messageText, messageColor).
    property ListModel activeFrequencyMessagesListModel: ListModel {}
    property QtObject activePrivateChatsListModel: QtObject { property bool hasUnreadMessages: false }
    property QtObject atcListModel: QtObject { property int size: 0 }
    property QtObject atisListModel: QtObject { property string text: "" }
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
    property string selectedPrivateChatText: ""
    // The selected chat's rows (role chatLine), or null.
    property var selectedPrivateChat: null
    property var atisAtcList: []
    property bool windowPinnedOnTop: false
    property bool tcasWindowVisible: false
    property bool atisPopupVisible: false
    property bool autoUnicomWindowVisible: false
    property bool radioVoiceActive: false
    property bool radioVoiceTx: false
    property var radioVoiceRx: [false, false]
    property bool showEmittingStationName: false
    property bool flashTaskbarIcon: false
    property int radioCom1Volume: 50
    property int radioCom2Volume: 50
    property string newVersionAvailable: ""
    property url newVersionDownloadUrl: ""
    property string newVersionChangeLog: ""
    property string selectedPrivateChatName: ""
    property var calls: []
    // Texts the send calls refuse as the real view model refuses a mistyped command: with the
    // alert, and false so the view keeps the text.
    property var refusedTexts: []

    signal alertRequested(string message)
    signal showMessagesPopupRequested()
    signal showAddKivTestAircraftPopupRequested()
    signal requestFlashTaskbarIcon()
    signal newATISMessage(string message)
    signal xpdrIdentAck()
    signal requestCloseTCASWindow()

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function callsNamed(name) { return calls.filter(function(call) { return call[0] === name }) }
    function reset() {
        calls = []
        refusedTexts = []
        activeFrequencyMessagesListModel.clear()
        activePrivateChatsListModel.hasUnreadMessages = false
        atcListModel.size = 0
        atisListModel.text = ""
        flightPlanModel.isValid = false
        flightPlanModel.statusText = ""
        flightPlanModel.departureAirport = ""
        flightPlanModel.destinationAirport = ""
        flightPlanModel.alternateAirport = ""
        flightPlanModel.secondAlternateAirport = ""
        atisAtcList = []
        windowPinnedOnTop = false
        tcasWindowVisible = false
        atisPopupVisible = false
        autoUnicomWindowVisible = false
        radioVoiceActive = false
        radioVoiceTx = false
        radioVoiceRx = [false, false]
        showEmittingStationName = false
        flashTaskbarIcon = false
        radioCom1Volume = 50
        radioCom2Volume = 50
        newVersionAvailable = ""
        newVersionDownloadUrl = ""
        selectedPrivateChatName = ""
        selectedPrivateChatText = ""
        selectedPrivateChat = null
        flightPlanModel.formattedFlightPlan = ""
    }

    // Recorded, and shown in the log as the real model would.
    function appendActiveFrequencyMessage(message, color) {
        record("appendActiveFrequencyMessage", [message])
        activeFrequencyMessagesListModel.append({ messageText: message, messageColor: color ? color : "white" })
    }
    function refuses(text) {
        if (refusedTexts.indexOf(text) < 0)
            return false
        alertRequested("Invalid command: " + text.split(" ")[0])
        return true
    }
    function sendMessageToActiveFrequency(text) {
        record("sendMessageToActiveFrequency", [text])
        return !refuses(text)
    }
    function tuneRadioToFrequency(radioIndex, frequency) { record("tuneRadioToFrequency", [radioIndex, frequency]) }
    function setRadioVolume(radioIndex, volume) { record("setRadioVolume", [radioIndex, volume]) }
    function toggleRadioDualReceive() { record("toggleRadioDualReceive", []) }
    function setActiveRadio(radioIndex) { record("setActiveRadio", [radioIndex]) }
    function toggleTransponderMode() { record("toggleTransponderMode", []) }
    function transponderIdent() { record("transponderIdent", []) }
    function closeTCASWindow() { record("closeTCASWindow", []); requestCloseTCASWindow() }
    function clearATISATCList() { record("clearATISATCList", []); atisAtcList = [] }
    function requestAirportATCList(airportIcao) { record("requestAirportATCList", [airportIcao]) }
    function requestATIS(atcPosition) { record("requestATIS", [atcPosition]) }
    function setMessagesPopupVisible(visible) { record("setMessagesPopupVisible", [visible]) }
    function sendMessageToSelectedPrivateChat(text) {
        record("sendMessageToSelectedPrivateChat", [text])
        return !refuses(text)
    }
    function selectPrivateChatByEndpointId(endpointId) { record("selectPrivateChatByEndpointId", [endpointId]) }
    function closePrivateChat(endpointId) { record("closePrivateChat", [endpointId]) }
    function showMessagesPopUp(endpointId) { record("showMessagesPopUp", [endpointId]) }
    function setTaskbarAlert(enabled) { record("setTaskbarAlert", [enabled]) }
}
