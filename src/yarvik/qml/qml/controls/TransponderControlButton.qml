import QtQuick
import QtQuick.Controls
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// The STBY/ALT slider. A click asks the plugin to switch; the slider moves only when the mirror
// reports the new mode.
Item {
    id: control

    readonly property bool xpdrActive: SimulatorData.xpdrMode === SimulatorData.ALTICODER

    Rectangle {
        anchors.fill: parent
        color: "#444444"

        Label {
            width: parent.width / 2
            height: parent.height
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: "STBY"
        }
        Rectangle {
            x: parent.width / 2
            width: parent.width / 2
            height: parent.height
            color: "green"

            Label {
                anchors.centerIn: parent
                text: "ALT"
            }
        }
    }

    Rectangle {
        objectName: "slider"
        x: control.xpdrActive ? 0 : control.width / 2
        width: control.width / 2
        height: control.height
        color: "#222222"
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: RadiosViewModel.toggleTransponderMode()
    }
}
