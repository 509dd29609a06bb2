import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// A newer version of the program, its change log and the way to download it.
PopupBase {
    id: popup

    popupTitle: "UPDATE"
    width: 400
    height: 600

    popupContentItem: ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10

        Label {
            objectName: "changeLogLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            wrapMode: Text.Wrap
            // The change log comes from the web API: shown as it is, never interpreted.
            textFormat: Text.PlainText
            text: "Version %1 is now available.\n\n%2".arg(MainViewModel.newVersionAvailable)
                                                          .arg(MainViewModel.newVersionChangeLog)
        }
        Button {
            objectName: "downloadButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 20
            text: "Download the update"
            onClicked: WebLinks.openWebAddress(MainViewModel.newVersionDownloadUrl)
        }
    }
}
