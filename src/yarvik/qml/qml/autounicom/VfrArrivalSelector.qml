import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The VFR circuit: how it is joined, its direction and what follows the final.
GroupBox {
    title: "VFR Approach"

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel { text: "Circuit Entry" }
        AutoUnicomListSelector {
            objectName: "circEntry"
            Layout.fillWidth: true
            target: "circEntry"
            entries: ["", "on", "joining", "situated", "turning"]
        }
        AutoUnicomFieldLabel { text: "Circuit Direction" }
        Switch {
            objectName: "circDirection"
            text: checked ? "Right" : "Left"
            checked: false
            onToggled: AutoUnicomViewModel.circDirection = checked ? "RIGHT" : "LEFT"
            Component.onCompleted: AutoUnicomViewModel.circDirection = "LEFT"
        }
        AutoUnicomFieldLabel { text: "Intentions" }
        Switch {
            objectName: "circIntentions"
            text: checked ? "Touch `n` Go" : "Full Stop"
            checked: false
            onToggled: AutoUnicomViewModel.circIntentions = checked ? "Touch And Go" : "Full Stop"
            Component.onCompleted: AutoUnicomViewModel.circIntentions = "Full Stop"
        }
    }
}
