import QtQuick
import QtQuick.Controls
import Yarvik 1.0
import Yarvik.Configuration 1.0
import Yarvik.ViewModels 1.0

// The filed flight plan as the network knows it, or where and how to file one.
PopupBase {
    id: popup

    readonly property var flightPlan: MainViewModel.flightPlanModel
    readonly property bool planValid: flightPlan ? flightPlan.isValid === true : false
    readonly property string filingAddress: ExternalUIConfiguration.flightPlanFilingUrl()
    readonly property string linkColor: "#8ab4f8"

    function noticeText() {
        // Rich text draws links in the palette's dark blue whatever the item's palette says: the
        // link's own colour keeps it readable on the dark popup.
        var link = "<a href=\"" + filingAddress + "\"><span style=\"color:" + linkColor + "\">" + filingAddress
                + "</span></a>"
        return "No Flight Plan.<br/><br/>"
                + "File at " + link + "<br/><br/>"
                + "After the flight plan has been filled and highlighted in green in the flight plan server, "
                + "connect to the ZARN network if not done and wait for 1 minute for flight plan correlation.<br/><br/>"
                + "If flight plan is not correlated, verify that you have the same callsign (Yarvik connection and flight plan)."
    }

    popupTitle: "FLIGHT PLAN"
    width: 400
    height: 550

    popupContentItem: ScrollView {
        id: scrollView
        anchors.fill: parent
        anchors.margins: 10
        clip: true
        contentWidth: popup.width * 0.9

        TextArea {
            objectName: "flightPlanText"
            width: popup.width * 0.9
            readOnly: true
            selectByMouse: true
            color: "white"
            selectionColor: "gray"
            palette.link: popup.linkColor
            font.pixelSize: 14
            wrapMode: TextEdit.WrapAtWordBoundaryOrAnywhere
            // The plan's text changes with the model while it is valid.
            textFormat: popup.planValid ? TextEdit.PlainText : TextEdit.RichText
            text: popup.planValid ? popup.flightPlan.formattedFlightPlan : popup.noticeText()
            onLinkActivated: function(link) { WebLinks.openWebAddress(link) }
        }
    }
}
