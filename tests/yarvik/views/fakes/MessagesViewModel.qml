pragma Singleton
import QtQuick

// Stands in for the messages view model: the log, chats and ATIS lines the views bind to, with
// small stand-ins of its models, and every call recorded.
QtObject {
    // Rows with the roles of the frequency log (messageText, messageColor).
    property ListModel activeFrequencyMessagesListModel: ListModel {}
    property QtObject activePrivateChatsListModel: QtObject { property bool hasUnreadMessages: false }
    property QtObject atisListModel: QtObject { property string text: "" }
    property string selectedPrivateChatText: ""
    // The selected chat's rows (role chatLine), or null.
    property var selectedPrivateChat: null
    property var atisAtcList: []
    property string selectedPrivateChatName: ""
    property var calls: []
    // Texts the send calls refuse as the real view model refuses a mistyped command: with the
    // alert, and false so the view keeps the text.
    property var refusedTexts: []

    signal alertRequested(string message)
    signal showMessagesPopupRequested()
    signal showAddKivTestAircraftPopupRequested()
    signal newATISMessage(string message)

    function record(name, args) { calls = calls.concat([[name].concat(args)]) }
    function callsNamed(name) { return calls.filter(function(call) { return call[0] === name }) }
    function reset() {
        calls = []
        refusedTexts = []
        activeFrequencyMessagesListModel.clear()
        activePrivateChatsListModel.hasUnreadMessages = false
        atisListModel.text = ""
        atisAtcList = []
        selectedPrivateChatName = ""
        selectedPrivateChatText = ""
        selectedPrivateChat = null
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
}
