import QtQuick
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// An editable waypoint list over the window's route fixes: the pilot picks a fix or types up to
// eight letters or digits. Only the pilot's own picks and keystrokes are written, upper-cased
// (and trimmed where `trim` is set), so refilling the fix list never changes a stored choice.
ReadableComboBox {
    id: control
    property string target: ""
    property bool trim: false

    function store(text) {
        let value = text.toUpperCase()
        if (trim)
            value = value.trim()
        AutoUnicomViewModel[target] = value
    }
    function showStored() {
        const stored = AutoUnicomViewModel[target]
        if (editText !== stored)
            editText = stored
    }

    editable: true
    textRole: "text"
    wheelEnabled: true
    validator: RegularExpressionValidator { regularExpression: /[A-Za-z0-9]{0,8}/ }
    onActivated: (index) => store(textAt(index))
    onCountChanged: Qt.callLater(showStored)  // qmllint disable type
    Component.onCompleted: showStored()

    Connections {
        target: control.contentItem
        ignoreUnknownSignals: true
        function onTextEdited() { control.store(control.contentItem.text) }  // qmllint disable type
    }
    Connections {
        target: AutoUnicomViewModel
        function onDataChanged() {
            if (!control.contentItem.activeFocus)
                control.showStored()
        }
    }
}
