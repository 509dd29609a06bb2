import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// A runway: number and designator, each a spin box that turns with the mouse wheel. The number
// reads "none" while no runway is chosen; turning below 01 clears the choice again. The number can
// also be typed, with its designator behind it ("9", "26", "26R"): typing replaces what is shown,
// and a complete runway is taken while it is typed.
GroupBox {
    id: selector
    // The view model properties this selector shows and writes.
    property string numberProperty: "departureRunwayNumber"
    property string designatorProperty: "departureRunwayDesignator"
    readonly property string number: AutoUnicomViewModel[numberProperty]
    readonly property string designator: AutoUnicomViewModel[designatorProperty]
    readonly property var designators: ["", "L", "C", "R"]

    function numberValue() {
        const value = parseInt(number, 10)
        return isNaN(value) ? 0 : value
    }

    // A typed runway: two digits, or one or two followed by L, C or R. A single digit may still
    // become the first of two, so it is taken when the typing ends (Return or leaving the field).
    function takeTyped(text) {
        const typed = /^([0-9]{1,2})([LCR]?)$/i.exec(text.trim())
        if (!typed || (typed[1].length < 2 && typed[2].length === 0))
            return
        const value = parseInt(typed[1], 10)
        if (value < 1 || value > 36)
            return
        AutoUnicomViewModel[numberProperty] = (value < 10 ? "0" : "") + value
        if (typed[2].length > 0)
            AutoUnicomViewModel[designatorProperty] = typed[2].toUpperCase()
    }

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel { text: "Runway"; missing: selector.number.length === 0 }
        AutoUnicomFieldLabel { text: "L | C | R" }
        SpinBox {
            id: numberBox
            objectName: "runwayNumber"
            Layout.preferredWidth: 120
            Layout.preferredHeight: 30
            // The style's paddings are for its own, taller box: at 30 they leave the field a strip
            // a few pixels high, and the runway is drawn above it, where a click misses the field.
            topPadding: 0
            bottomPadding: 0
            from: 0
            to: 36
            editable: true
            wheelEnabled: true
            value: selector.numberValue()
            textFromValue: (value) => value === 0 ? "none" : (value < 10 ? "0" : "") + value
            // Text that is no runway number keeps the value shown before.
            valueFromText: (text) => {
                if (text.trim().toLowerCase() === "none")
                    return 0
                const parsed = parseInt(text, 10)
                return isNaN(parsed) || parsed < 0 || parsed > 36 ? value : parsed
            }
            validator: RegularExpressionValidator { regularExpression: /none|[0-9]{0,2}[LCRlcr]?/ }
            onValueModified: {
                AutoUnicomViewModel[selector.numberProperty] = value === 0 ? "" : textFromValue(value)  // qmllint disable type
                value = Qt.binding(selector.numberValue)
            }
            // Whether the pilot typed since the field took the keyboard.
            property bool typedSinceFocus: false
            Connections {
                target: numberBox.contentItem
                // What is shown is selected, so that the first key replaces it: at once, for the
                // keyboard may come with the window's activation after the click, just before the
                // first key; and again after a click that gave the focus has placed the cursor,
                // unless the pilot has typed by then.
                function onActiveFocusChanged() {
                    if (!numberBox.contentItem.activeFocus)
                        return
                    numberBox.typedSinceFocus = false
                    numberBox.contentItem.selectAll()  // qmllint disable type
                    Qt.callLater(() => {
                        if (!numberBox.typedSinceFocus)
                            numberBox.contentItem.selectAll()
                    })
                }
                function onTextEdited() {
                    numberBox.typedSinceFocus = true
                    selector.takeTyped(numberBox.contentItem.text)  // qmllint disable type
                }
                // Taken with Return: the next runway typed replaces it.
                function onAccepted() { numberBox.contentItem.selectAll() }  // qmllint disable type
            }
        }
        SpinBox {
            objectName: "runwayDesignator"
            Layout.preferredWidth: 120
            Layout.preferredHeight: 30
            topPadding: 0
            bottomPadding: 0
            from: 0
            to: 3
            wheelEnabled: true
            value: Math.max(0, selector.designators.indexOf(selector.designator))
            textFromValue: (value) => selector.designators[value]
            valueFromText: (text) => Math.max(0, selector.designators.indexOf(text.toUpperCase()))
            onValueModified: {
                AutoUnicomViewModel[selector.designatorProperty] = selector.designators[value]
                value = Qt.binding(() => Math.max(0, selector.designators.indexOf(selector.designator)))
            }
        }
    }
}
