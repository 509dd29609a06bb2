import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// Picks another Kiv aircraft type and livery while connected; the plugin changes the own model in
// the running session.
PopupBase {
    id: popup

    readonly property var mainWindow: Creator.getMainWindow()

    popupTitle: "CHANGE KIV"
    width: mainWindow ? Creator.layoutWidth() * 0.9 : 600
    height: 235

    Component.onCompleted: kivSelector.loadLastSelection()

    // The style's raised buttons draw through a shadow layer that left a dark notch in the top edge
    // of CANCEL here; these draw a plain face of the same colour instead.
    component PlainFaceButton: Button {
        id: faceButton
        background: Rectangle {
            implicitHeight: 36
            radius: 2
            color: faceButton.down ? "#58575a" : faceButton.hovered ? "#4b4a4d" : "#3f3e40"
            opacity: faceButton.enabled ? 1 : 0.5
        }
    }

    popupContentItem: GridLayout {
        anchors.fill: parent
        anchors.margins: 10
        columns: 2

        KivSelector {
            id: kivSelector
            objectName: "kivSelector"
            Layout.columnSpan: 2
            Layout.fillWidth: true
            comboWidth: popup.width / 2
        }

        RowLayout {
            Layout.columnSpan: 2
            Layout.fillWidth: true
            spacing: 10

            PlainFaceButton {
                objectName: "cancelButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "CANCEL"
                onClicked: popup.close()
            }
            PlainFaceButton {
                objectName: "changeButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                text: "CHANGE"
                enabled: kivSelector.complete
                onClicked: {
                    var kivName = kivSelector.chosenKivName
                    NetworkConnectViewModel.changeKiv()
                    // The plugin answers nothing: the pilot sees the change confirmed in the log.
                    MessagesViewModel.appendActiveFrequencyMessage("Kiv model changed to " + kivName + ".")
                    popup.close()
                }
            }
        }
    }
}
