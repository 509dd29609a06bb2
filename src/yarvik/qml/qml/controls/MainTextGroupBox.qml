import QtQuick
import QtQuick.Controls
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

    ScrollView {
        id: scrollView
        objectName: "logScrollView"
        anchors.fill: parent
        anchors.margins: 5
        contentHeight: logText.implicitHeight
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn
        onContentHeightChanged: ScrollBar.vertical.position = 1.0 - ScrollBar.vertical.size

        // A resize changes the visible share: the newest line stays in view.
        Connections {
            target: scrollView.ScrollBar.vertical
            function onSizeChanged() {
                scrollView.ScrollBar.vertical.position = 1.0 - scrollView.ScrollBar.vertical.size
            }
        }

        // The log model prepares this text with every line escaped; it is the one rich text here.
        TextEdit {
            id: logText
            objectName: "logText"
            width: scrollView.availableWidth
            rightPadding: 25
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.RichText
            wrapMode: TextEdit.Wrap
            color: "white"
            font.pixelSize: 14
            text: MainViewModel.activeFrequencyMessagesListModel
                  ? MainViewModel.activeFrequencyMessagesListModel.htmlText : ""
        }
    }
}
