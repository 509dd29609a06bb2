import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Asks before leaving the network.
PopupBase {
    id: popup

    readonly property var mainWindow: Creator.getMainWindow()

    popupTitle: "DISCONNECT FROM NETWORK"
    width: mainWindow ? Creator.layoutWidth() * 0.85 : 500
    height: 200

    popupContentItem: GridLayout {
        anchors.fill: parent
        anchors.margins: 20
        columns: 2
        columnSpacing: 10

        Label {
            Layout.columnSpan: 2
            Layout.alignment: Qt.AlignHCenter
            text: "Are you sure you want to disconnect from the network?"
        }
        Button {
            objectName: "noButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "No"
            onClicked: popup.close()
        }
        Button {
            objectName: "yesButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "Yes"
            onClicked: {
                NetworkConnectViewModel.networkDisconnect()
                popup.close()
            }
        }
    }
}
