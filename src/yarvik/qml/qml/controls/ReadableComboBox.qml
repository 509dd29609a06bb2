import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The style's combo box, readable on the dark theme: its list marks the current entry in bold white
// (the style's accent colour on the list's grey highlight was hard to read), and neither the box
// nor its list casts a shadow (it left small dark notches at the edges).
ComboBox {
    id: control

    delegate: MenuItem {
        width: ListView.view.width
        text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole])  // qmllint disable unqualified
                               : modelData
        font.bold: control.currentIndex === index  // qmllint disable unqualified
        Material.foreground: control.currentIndex === index ? "white" : ListView.view.contentItem.Material.foreground  // qmllint disable unqualified
        highlighted: control.highlightedIndex === index  // qmllint disable unqualified
        hoverEnabled: control.hoverEnabled  // qmllint disable unqualified
    }

    // The style's face, drawn plainly: its shadow layer left the notches.
    background: Rectangle {
        implicitWidth: 120
        implicitHeight: control.Material.buttonHeight
        radius: 2
        color: control.editable ? "transparent" : control.Material.dialogColor

        Rectangle {
            visible: control.editable
            y: control.baselineOffset
            width: parent.width
            height: control.activeFocus ? 2 : 1
            color: control.activeFocus ? control.Material.accentColor : control.Material.hintTextColor
        }
    }

    popup.background: Rectangle {
        radius: 2
        color: control.Material.dialogColor
        border.color: "#5a5a5a"
    }
}
