import QtQuick
import QtQuick.Controls
import Yarvik.ViewModels 1.0

// The drop-down of open private chats under the chat selector: a click picks a chat, "X" closes it.
Popup {
    id: popup

    property int listEntryHeight: 40

    signal itemSelected(string endpointId)
    signal itemRemoved()

    margins: 0
    padding: 0

    contentItem: Rectangle {
        color: "#444444"

        ListView {
            id: list
            objectName: "chatList"
            anchors.fill: parent
            clip: true
            model: MessagesViewModel.activePrivateChatsListModel

            delegate: Rectangle {
                id: row
                required property string endpointId
                required property bool hasUnreadMessages
                width: ListView.view.width
                height: popup.listEntryHeight  // qmllint disable unqualified
                color: "#444444"

                Row {
                    anchors.fill: parent
                    spacing: 10

                    Button {
                        objectName: "closeChatButton"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "X"
                        onClicked: {
                            console.debug("Closing chat: " + row.endpointId)
                            MessagesViewModel.closePrivateChat(row.endpointId)
                            popup.itemRemoved()  // qmllint disable unqualified
                        }
                    }
                    Label {
                        objectName: "chatLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: row.endpointId + (row.hasUnreadMessages ? " (NEW MSG)" : "")
                    }
                }
                MouseArea {
                    objectName: "selectArea"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: parent.width * 0.8
                    onClicked: popup.itemSelected(row.endpointId)  // qmllint disable unqualified
                }
            }
        }
    }
}
