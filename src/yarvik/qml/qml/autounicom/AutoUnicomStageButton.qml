import QtQuick
import QtQuick.Controls
import Yarvik.ViewModels 1.0

// A stage button: checked exactly while the view model is at its stage; a click selects it.
RadioButton {
    property int stage: AutoUnicomViewModel.NONE
    // Optional stages are drawn at half opacity until chosen.
    property bool optional: false

    checkable: false
    autoExclusive: false
    checked: AutoUnicomViewModel.flightStage === stage
    opacity: optional && !checked ? 0.5 : 1.0
    topPadding: 8
    bottomPadding: 8
    onClicked: AutoUnicomViewModel.flightStage = stage
}
