import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A button whose text comes from the network (callsigns, airports): shown as plain text, never as
// markup.
Button {
    id: button

    contentItem: Label {
        text: button.text
        textFormat: Text.PlainText
        font: button.font
        color: button.enabled ? button.Material.foreground : button.Material.hintTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
