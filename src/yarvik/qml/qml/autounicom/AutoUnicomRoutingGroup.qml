import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik.ViewModels 1.0

// The kind of oceanic routing: organised tracks of the North Atlantic or the Pacific, or random.
GroupBox {
    title: "Type of routing"
    Layout.fillWidth: true
    component ModeButton: RadioButton {
        property int mode: AutoUnicomViewModel.NAT
        checkable: false
        autoExclusive: false
        checked: AutoUnicomViewModel.oceanicMode === mode
        onClicked: AutoUnicomViewModel.oceanicMode = mode
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ModeButton { objectName: "natMode"; text: "NAT"; mode: AutoUnicomViewModel.NAT }
        ModeButton { objectName: "pacotsMode"; text: "PACOTS"; mode: AutoUnicomViewModel.PACOTS }
        ModeButton { objectName: "randomMode"; text: "Random"; mode: AutoUnicomViewModel.RANDOM_ROUTING }
    }
}
