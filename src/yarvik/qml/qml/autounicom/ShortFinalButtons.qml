import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik.ViewModels 1.0

// Late calls of an IFR arrival: short final, or going around. Dark text on the bright green (white
// reads at 1.6:1 there), white on the program's darker red (4:1 on pure red).
ColumnLayout {
    Button {
        objectName: "shortFinal"
        text: "Short Final"
        Layout.fillWidth: true
        Layout.preferredHeight: 80
        Material.background: "#00ee00"
        Material.foreground: "black"
        onClicked: AutoUnicomViewModel.flightStage = AutoUnicomViewModel.SHORT_FINAL
    }
    Button {
        objectName: "missedApproach"
        text: "Missed Approach"
        Layout.fillWidth: true
        Layout.preferredHeight: 80
        Material.background: "#cc0000"
        onClicked: AutoUnicomViewModel.flightStage = AutoUnicomViewModel.MISSED_APPROACH
    }
}
