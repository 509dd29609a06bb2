import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One message and an "Ok" button. The text may come from the network, so it is shown as plain text.
PopupBase {
    id: dialog

    property alias text: messageLabel.text

    width: 400
    height: 200
    popupTitle: "Alert"

    // The item that had the keyboard before the alert (the field the pilot typed a command in)
    // has it again once the alert is answered.
    property Item focusBefore: null
    onAboutToShow: focusBefore = parent && parent.Window ? parent.Window.activeFocusItem : null
    onClosed: {
        if (focusBefore && focusBefore.visible)
            focusBefore.forceActiveFocus()
    }

    popupContentItem: ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        Label {
            id: messageLabel
            objectName: "messageLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            elide: Text.ElideRight
        }
        // Holds the keyboard focus: Return or Enter answers the dialog like a click on "Ok".
        Button {
            objectName: "okButton"
            Layout.fillWidth: true
            text: "Ok"
            focus: true
            onClicked: dialog.close()
            Keys.onReturnPressed: dialog.close()
            Keys.onEnterPressed: dialog.close()
        }
    }
}
