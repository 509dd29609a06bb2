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
        Button {
            objectName: "okButton"
            Layout.fillWidth: true
            text: "Ok"
            onClicked: dialog.close()
        }
    }
}
