import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Yarvik 1.0
import Yarvik.SimulatorData 1.0
import Yarvik.ViewModels 1.0

// The log of the active frequency, titled with the active radio's frequency and station; new lines
// keep it scrolled to the end.
GroupBox {
    id: box

    function generateHeaderText(comName, comFreq) {
        var frequency = comFreq === 0 ? "---.---" : (comFreq / 1000).toFixed(3)
        return comName === "" ? frequency : frequency + " / " + comName
    }

    title: SimulatorData.radioActive === 1
           ? generateHeaderText(SimulatorData.radioCom1Name, SimulatorData.radioCom1Freq)
           : generateHeaderText(SimulatorData.radioCom2Name, SimulatorData.radioCom2Freq)

    // The title names a station from the network: plain text.
    label: Label {
        objectName: "titleLabel"
        x: box.leftPadding
        width: box.availableWidth
        text: box.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    // One item per line, made only for the lines in sight: a new line costs the same however
    // long the log is, and every line of the log stays reachable by scrolling.
    ListView {
        id: logView
        objectName: "logView"
        anchors.fill: parent
        anchors.margins: 5
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: MessagesViewModel.activeFrequencyMessagesListModel
        ScrollBar.vertical: ScrollBar {
            objectName: "logScrollBar"
            policy: ScrollBar.AlwaysOn
        }
        // Once per burst of lines, after the view has placed them.
        function followEnd() { positionViewAtEnd() }
        onCountChanged: Qt.callLater(followEnd)  // qmllint disable type

        // A resize changes how much of the log is in sight: the newest line stays in view.
        onHeightChanged: Qt.callLater(followEnd)  // qmllint disable type

        // The colour the lines are drawn on: the window's, through the group box.
        readonly property color textBackground: box.Material.backgroundColor

        // Text of the line under the mouse can be selected and copied.
        LineTextSelector {
            id: selector
            objectName: "logSelector"
            view: logView
            backgroundColor: logView.textBackground
        }

        // Plain text in the line's colour: received text never becomes markup. A very long line
        // shows its first 40 rows ending in an ellipsis, and all of it when clicked: drawn whole,
        // one line of a 60,000-character word costs tens of milliseconds a frame while in sight.
        delegate: Text {
            id: line
            required property var messageColor
            required property string messageText
            property bool expanded: false
            width: ListView.view.width
            // Asked at once: a Text works out its height only when read, and a view that finds its new
            // items 0 high makes one for every line of a long history.
            height: implicitHeight
            rightPadding: 25
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: expanded ? 1000000 : 40
            elide: Text.ElideRight
            // A readable shade of the line's colour on the log's background.
            color: ReadableColor.shade(messageColor, logView.textBackground)  // qmllint disable unqualified
            font.pixelSize: 14
            text: messageText
            TapHandler {
                enabled: line.truncated || line.expanded
                onTapped: line.expanded = !line.expanded
            }
        }
    }
}
