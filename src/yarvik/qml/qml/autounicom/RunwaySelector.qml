import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik
import Yarvik.ViewModels

// A runway: number and designator, each a spin box that turns with the mouse wheel. The number
// reads "none" while no runway is chosen; turning below 01 clears the choice again.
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
            validator: RegularExpressionValidator { regularExpression: /none|[0-9]{0,2}/ }
            onValueModified: {
                AutoUnicomViewModel[selector.numberProperty] = value === 0 ? "" : textFromValue(value)
                value = Qt.binding(selector.numberValue)
            }
        }
        SpinBox {
            objectName: "runwayDesignator"
            Layout.preferredWidth: 120
            Layout.preferredHeight: 30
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
