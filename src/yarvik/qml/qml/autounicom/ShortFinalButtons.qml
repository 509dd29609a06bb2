import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Yarvik.ViewModels 1.0

// Late calls of an IFR arrival: short final, or going around.
ColumnLayout {
    Button {
        objectName: "shortFinal"
        text: "Short Final"
        Layout.fillWidth: true
        Layout.preferredHeight: 80
        Material.background: "#00ee00"
        onClicked: AutoUnicomViewModel.flightStage = AutoUnicomViewModel.SHORT_FINAL
    }
    Button {
        objectName: "missedApproach"
        text: "Missed Approach"
        Layout.fillWidth: true
        Layout.preferredHeight: 80
        Material.background: "red"
        onClicked: AutoUnicomViewModel.flightStage = AutoUnicomViewModel.MISSED_APPROACH
    }
}
