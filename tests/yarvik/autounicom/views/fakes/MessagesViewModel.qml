pragma Singleton
import QtQuick

// Stands in for the messages view model: every text sent to the frequency recorded.
QtObject {
    property var sent: []

    function reset() { sent = [] }
    function sendMessageToActiveFrequency(text) { sent = sent.concat([text]) }
}
