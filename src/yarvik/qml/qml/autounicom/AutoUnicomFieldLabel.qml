import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Yarvik 1.0

// A selector's label; red while the current stage needs the input and it is still empty.
Label {
    property bool missing: false
    color: missing ? ReadableColor.shade("red", Material.backgroundColor) : Material.foreground
}
