import QtQuick
import QtQuick.Controls

// The base of every modal popup: a framed box with a title bar over the derived popup's content.
// A derived popup sets popupTitle, its size and popupContentItem.
Popup {
    id: popup

    property string popupTitle: ""
    property Item popupContentItem: Item {}
    // Set by the popup manager for the popups it makes, so closed ones do not pile up.
    property bool destroyOnClose: false

    margins: 0
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onClosed: {
        if (destroyOnClose)
            destroy()
    }

    contentItem: Rectangle {
        color: "#1c1b1f"
        border.color: "white"
        border.width: 1
        clip: true

        Column {
            anchors.fill: parent
            anchors.leftMargin: 1
            anchors.rightMargin: 1
            anchors.topMargin: 1

            Rectangle {
                width: parent.width
                height: 50
                color: "#1c1b1f"

                Label {
                    objectName: "popupTitleLabel"
                    anchors.centerIn: parent
                    text: popup.popupTitle
                    textFormat: Text.PlainText
                    font.pixelSize: 24
                }
            }

            Item {
                id: contentArea
                width: parent.width
                height: popup.height - 50 - 2
                data: [popup.popupContentItem]
            }
        }
    }
}
