import QtQuick
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// An editable list of values: picking an entry writes its value, typing writes the typed integer
// (an optional prefix such as "FL" is ignored). Text that is empty or no number keeps the stored
// value, so a half-typed field never clears a transition altitude.
ReadableComboBox {
    id: control
    property var entries: []
    property var values: []
    property string target: ""
    property int maximum: 660000
    property string prefix: ""

    function storedIndex() {
        const index = values.indexOf(AutoUnicomViewModel[target])
        return index < 0 ? 0 : index
    }
    function showStored() {
        const stored = AutoUnicomViewModel[target]
        const index = values.indexOf(stored)
        if (index >= 0)
            currentIndex = index
        else
            editText = String(stored)
    }
    function storeTyped(text) {
        let digits = text.trim()
        if (prefix.length > 0 && digits.toUpperCase().startsWith(prefix))
            digits = digits.substring(prefix.length)
        if (!/^[0-9]+$/.test(digits))
            return
        const value = parseInt(digits, 10)
        if (value <= maximum)
            AutoUnicomViewModel[target] = value
    }

    model: entries
    editable: true
    wheelEnabled: true
    validator: RegularExpressionValidator {
        regularExpression: control.prefix.length > 0 ? /(FL|fl)?[0-9]{0,6}/ : /[0-9]{0,6}/
    }
    onActivated: (index) => { AutoUnicomViewModel[target] = values[index] }
    Component.onCompleted: showStored()

    Connections {
        target: control.contentItem
        ignoreUnknownSignals: true
        function onTextEdited() { control.storeTyped(control.contentItem.text) }  // qmllint disable type
    }
}
