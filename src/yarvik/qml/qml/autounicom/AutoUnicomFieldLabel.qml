import QtQuick
import QtQuick.Controls

// A selector's label; red while the current stage needs the input and it is still empty.
Label {
    property bool missing: false
    color: missing ? "red" : palette.windowText
}
