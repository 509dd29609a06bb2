import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik.ViewModels 1.0

// A wrapping spin box that stores its shown text in the view model property `target`. When
// created it shows the stored text (or its start value) and writes it, so the report and the box
// always agree.
SpinBox {
    id: box
    property string target: ""
    property int startValue: 0
    property var format: (value) => String(value)
    // The value of a stored text, or NaN.
    property var parse: (text) => parseInt(text, 10)

    Layout.preferredWidth: 115
    Layout.preferredHeight: 30
    wrap: true
    wheelEnabled: true
    textFromValue: (value) => format(value)
    valueFromText: (text) => {
        const parsed = parse(text)
        return isNaN(parsed) ? value : parsed
    }
    onValueModified: AutoUnicomViewModel[target] = format(value)  // qmllint disable type
    Component.onCompleted: {
        const stored = parse(AutoUnicomViewModel[target])
        value = isNaN(stored) || stored < from || stored > to ? startValue : stored
        AutoUnicomViewModel[target] = format(value)
    }
}
