import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The chat selector of the messages popup: the selected chat's name and a drop-down of open chats.
Item {
    id: control

    property string selectedEndpoint: ""
    property var dropDown: null

    implicitHeight: 40

    function ensureDropDown() {
        if (dropDown)
            return dropDown
        var component = Creator.createComponent("qrc:/zarn/imports/Yarvik/qml/popups/MessagesActiveChatListPopup.qml")
        if (!component)
            return null
        dropDown = component.createObject(control, { y: control.height + 5, width: control.width, height: 200 })
        if (!dropDown)
            return null
        dropDown.itemSelected.connect(function(endpointId) {
            control.selectedEndpoint = endpointId
            dropDown.close()
        })
        dropDown.itemRemoved.connect(function() { dropDown.close() })
        return dropDown
    }

    function toggleDropDown() {
        var popup = ensureDropDown()
        if (!popup)
            return
        if (popup.opened)
            popup.close()
        else
            popup.open()
    }

    onVisibleChanged: {
        if (!visible && dropDown)
            dropDown.close()
    }

    Rectangle {
        anchors.fill: parent
        color: "#222222"
        border.color: "white"
        border.width: 1
        radius: 2

        Label {
            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: MessagesViewModel.selectedPrivateChatName
            textFormat: Text.PlainText
        }

        Canvas {
            anchors.right: parent.right
            anchors.rightMargin: 15
            anchors.verticalCenter: parent.verticalCenter
            width: 12
            height: 8
            onPaint: {
                var context = getContext("2d")
                context.reset()
                context.fillStyle = "white"
                context.beginPath()
                context.moveTo(0, 0)
                context.lineTo(12, 0)
                context.lineTo(6, 8)
                context.closePath()
                context.fill()
            }
        }

        MouseArea {
            anchors.fill: parent
            onClicked: control.toggleDropDown()
        }
    }
}
