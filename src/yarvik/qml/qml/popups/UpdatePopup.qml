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

    // Markdown with "<" and the "!" that opens an image written as character references: they show
    // as themselves and start neither HTML nor an image.
    function withoutHtmlOrImages(markdown) {
        return markdown.replace(/</g, "&lt;").replace(/!(?=\[)/g, "&#33;")
    }

    popupContentItem: ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10

        Label {
            id: changeLogLabel
            objectName: "changeLogLabel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            wrapMode: Text.Wrap
            // The change log comes from the web API as Markdown. Its raw HTML is shown as text and its
            // images become plain links, so nothing in it loads from elsewhere; links open only
            // through the web-address rule.
            textFormat: Text.MarkdownText
            linkColor: "#8ab4f8"
            text: popup.withoutHtmlOrImages("Version %1 is now available.\n\n%2"
                                            .arg(MainViewModel.newVersionAvailable)
                                            .arg(MainViewModel.newVersionChangeLog))
            onLinkActivated: function(link) { WebLinks.openWebAddress(link) }

            HoverHandler {
                cursorShape: changeLogLabel.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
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
