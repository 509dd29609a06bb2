import QtQuick
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// A fixed list whose first entry (empty) means none. Shows the entry matching the view model's
// property `target` (by value where `values` is given) and writes the picked entry back.
ReadableComboBox {
    id: control
    property var entries: []
    property var values: null
    property string target: ""
    // Set by the owner to take the pick instead of writing the view model.
    property var write: null

    function storedIndex() {
        const stored = target.length > 0 ? AutoUnicomViewModel[target] : undefined
        const list = values ? values : entries
        const index = list.indexOf(stored)
        return index < 0 ? 0 : index
    }

    model: entries
    wheelEnabled: true
    currentIndex: storedIndex()
    onActivated: (index) => {
        const picked = values ? values[index] : entries[index]
        if (write)
            write(picked)
        else
            AutoUnicomViewModel[target] = picked
        currentIndex = Qt.binding(storedIndex)
    }
}
