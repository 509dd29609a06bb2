import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// One box of the profile: a caption and a value on the first line, a short value with the hours
// and a description on the second.
Rectangle {
    id: box

    property string caption: ""
    property string value: ""
    property string shortValue: ""
    property string hours: ""
    property string description: ""
    // The staff box shows its list in the short value's large text across the box.
    property bool wideShortValue: false

    implicitHeight: 90
    color: "#494949"
    radius: 5

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 5

        RowLayout {
            Layout.fillWidth: true
            Label { text: box.caption; font.bold: true }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "valueLabel"
                textFormat: Text.PlainText
                text: box.value
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                Layout.preferredWidth: box.wideShortValue ? -1 : 40
                Layout.fillWidth: box.wideShortValue
                Label {
                    objectName: "shortValueLabel"
                    Layout.fillWidth: box.wideShortValue
                    font.pixelSize: 22
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    text: box.shortValue
                }
                Label {
                    objectName: "hoursLabel"
                    font.pixelSize: 12
                    text: box.hours + " hours"
                }
            }
            Label {
                objectName: "descriptionLabel"
                Layout.fillWidth: true
                // A description that only repeats the rating's name is not shown twice.
                visible: !box.wideShortValue && box.description.toLowerCase() !== box.value.toLowerCase()
                horizontalAlignment: Text.AlignRight
                wrapMode: Text.Wrap
                font.pixelSize: 12
                textFormat: Text.PlainText
                text: box.description
            }
        }
    }
}
