import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A selector's label; red while the current stage needs the input and it is still empty.
Label {
    property bool missing: false
    color: missing ? "red" : Material.foreground
}
