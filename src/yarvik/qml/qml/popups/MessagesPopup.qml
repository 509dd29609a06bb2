import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Reads and writes the selected private chat. The chats live in the main view model; the selector
// at the top switches between them.
PopupBase {
    id: popup

    readonly property var mainWindow: Creator.getMainWindow()

    popupTitle: "MESSAGES"
    width: mainWindow ? Creator.layoutWidth() * 0.8 : 500
    height: mainWindow ? Creator.layoutHeight() * 0.75 : 400

    // A refused text (a mistyped command) stays in the field for the pilot to correct.
    function sendField() {
        if (MessagesViewModel.sendMessageToSelectedPrivateChat(messageField.text) !== false)
            messageField.clear()
    }

    Component.onCompleted: {
        MessagesViewModel.setMessagesPopupVisible(true)
        messageField.forceActiveFocus()
    }
    onClosed: MessagesViewModel.setMessagesPopupVisible(false)

    popupContentItem: Column {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        MessagesActiveChatControl {
            id: chatControl
            objectName: "chatControl"
            width: parent.width
            height: 40
            onSelectedEndpointChanged: {
                console.debug("Switch to chat: " + selectedEndpoint)
                MessagesViewModel.selectPrivateChatByEndpointId(selectedEndpoint)
            }
        }

        Frame {
            width: parent.width
            height: parent.height - chatControl.height - sendRow.height - 2 * parent.spacing

            // One item per message, made only for the lines in sight: a long chat stays fast.
            ListView {
                id: chatView
                objectName: "chatView"
                anchors.fill: parent
                anchors.margins: 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: MessagesViewModel.selectedPrivateChat
                ScrollBar.vertical: ScrollBar { objectName: "chatScrollBar" }
                // Once per burst of lines, after the view has placed them.
                function followEnd() { positionViewAtEnd() }
                onCountChanged: Qt.callLater(followEnd)  // qmllint disable type

                // Text of the message under the mouse can be selected and copied.
                LineTextSelector {
                    id: selector
                    objectName: "chatSelector"
                    view: chatView
                    // The popup's own background (PopupBase).
                    backgroundColor: "#1c1b1f"
                }

                // A text item: a text edit builds its glyphs again whenever the view scrolls.
                delegate: Text {
                    required property var direction
                    required property string chatLine
                    width: ListView.view.width
                    // Asked at once: a Text works out its height only when read, and a view that finds its new
                    // items 0 high makes one for every line of a long history.
                    height: implicitHeight
                    wrapMode: Text.Wrap
                    rightPadding: 25
                    // The pilot's own lines (direction: sent) in the link blue, received ones white.
                    color: direction ? "#8ab4f8" : "white"
                    font.pixelSize: 14
                    textFormat: Text.PlainText
                    text: chatLine
                }
            }
        }

        Row {
            id: sendRow
            width: parent.width
            spacing: 10

            TextField {
                id: messageField
                objectName: "messageField"
                width: parent.width - sendButton.width - parent.spacing
                maximumLength: 255
                onAccepted: popup.sendField()
            }
            Button {
                id: sendButton
                objectName: "sendButton"
                text: "SEND"
                focusPolicy: Qt.NoFocus
                onClicked: popup.sendField()
            }
        }
    }
}
