import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The logged-in member's profile: name, number, country, division, ratings with hours and staff
// positions; and the way to log out.
PopupBase {
    id: popup

    readonly property var mainWindow: Creator.getMainWindow()
    readonly property var user: LoginViewModel.user

    // "A, B (on trial)", or "None" without positions.
    function staffText(positions) {
        if (!positions || positions.length === 0)
            return "None"
        var parts = []
        for (var i = 0; i < positions.length; ++i)
            parts.push(positions[i].id + (positions[i].onTrial ? " (on trial)" : ""))
        return parts.join(", ")
    }

    function ratingText(rating, member) {
        return rating ? String(rating[member]) : ""
    }

    popupTitle: "USER PROFILE"
    width: mainWindow ? Creator.layoutWidth() * 0.9 : 500
    height: mainWindow ? Creator.layoutHeight() * 0.85 : 500

    popupContentItem: ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            ColumnLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "nameLabel"
                    Layout.fillWidth: true
                    font.pixelSize: 22
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: popup.user ? popup.user.firstName + " " + popup.user.lastName : ""
                }
                Label {
                    objectName: "idLabel"
                    text: popup.user ? String(popup.user.id) : ""
                }
            }
            Repeater {
                model: [["COUNTRY", "countryId"], ["DIVISION", "divisionId"]]
                Rectangle {
                    id: place
                    required property var modelData
                    width: 90
                    height: 74
                    Layout.preferredWidth: 90
                    Layout.preferredHeight: 74
                    color: "#494949"
                    radius: 5
                    Column {
                        anchors.centerIn: parent
                        Label { anchors.horizontalCenter: parent.horizontalCenter; text: place.modelData[0] }
                        Label {
                            objectName: "box_" + place.modelData[1]
                            anchors.horizontalCenter: parent.horizontalCenter
                            font.pixelSize: 22
                            textFormat: Text.PlainText
                            text: popup.user ? popup.user[place.modelData[1]] : ""  // qmllint disable unqualified
                        }
                    }
                }
            }
        }

        ProfileRatingBox {
            objectName: "pilotBox"
            Layout.fillWidth: true
            caption: "PILOT RATING"
            value: popup.ratingText(popup.user ? popup.user.pilotRating : null, "name")
            shortValue: popup.ratingText(popup.user ? popup.user.pilotRating : null, "shortName")
            description: popup.ratingText(popup.user ? popup.user.pilotRating : null, "description")
            hours: popup.user ? popup.user.pilotHours : 0
        }
        ProfileRatingBox {
            objectName: "atcBox"
            Layout.fillWidth: true
            caption: "ATC RATING"
            value: popup.ratingText(popup.user ? popup.user.atcRating : null, "name")
            shortValue: popup.ratingText(popup.user ? popup.user.atcRating : null, "shortName")
            description: popup.ratingText(popup.user ? popup.user.atcRating : null, "description")
            hours: popup.user ? popup.user.atcHours : 0
        }
        ProfileRatingBox {
            objectName: "staffBox"
            Layout.fillWidth: true
            caption: "STAFF POSITIONS"
            wideShortValue: true
            shortValue: popup.staffText(popup.user ? popup.user.staffPositions : null)
            hours: popup.user ? popup.user.staffHours : 0
        }

        Item { Layout.fillHeight: true }

        Button {
            objectName: "logoutButton"
            Layout.alignment: Qt.AlignHCenter
            text: "LOGOUT"
            onClicked: {
                popup.close()
                LoginViewModel.logOut()
            }
        }
    }
}
