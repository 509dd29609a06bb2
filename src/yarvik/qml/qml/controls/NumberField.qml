import QtQuick
import QtQuick.Controls

// A text field for a number kept elsewhere: it shows the value when the value changes, and reports
// what the pilot typed once it is acceptable, without rewriting the text being typed ("45." stays).
TextField {
    id: field

    property real value: 0

    signal valueEdited(real value)

    function showValue() {
        if (text === "" || Number(text) !== value)
            text = String(value)
    }

    onValueChanged: showValue()
    Component.onCompleted: showValue()
    onTextEdited: {
        if (acceptableInput)
            valueEdited(Number(text))
    }
}
