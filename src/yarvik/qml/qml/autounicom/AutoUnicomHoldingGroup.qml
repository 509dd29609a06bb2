import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The four hold stages of the Enroute page.
GroupBox {
    title: "Holding"
    Layout.fillWidth: true
    component HoldStage: AutoUnicomStageButton {
        optional: true
        topPadding: 4
        bottomPadding: 4
    }
    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        HoldStage { objectName: "enterHoldStage"; text: "Enter Hold"; stage: AutoUnicomViewModel.ENTERING_HOLD }
        HoldStage { objectName: "holdingStage"; text: "Holding"; stage: AutoUnicomViewModel.HOLDING }
        HoldStage { objectName: "descendingStage"; text: "Descending"; stage: AutoUnicomViewModel.HOLDING_DESCENT }
        HoldStage { objectName: "exitHoldStage"; text: "Exit Hold"; stage: AutoUnicomViewModel.EXITING_HOLD }
    }
}
