import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The taxiways to the runway and the holding point (or the intersection of an intersection departure).
GroupBox {
    id: selector
    title: "Taxi Route"
    readonly property string taxiRoute: AutoUnicomViewModel.taxiRoute
    readonly property string intersection: AutoUnicomViewModel.intersection
    readonly property bool intersectionDeparture:
        AutoUnicomViewModel.flightStage === AutoUnicomViewModel.INTERSECTION_TAKE_OFF

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel { text: "Taxiways" }
        TextField {
            objectName: "taxiRoute"
            Layout.fillWidth: true
            maximumLength: 20
            placeholderText: "(Example: W2  W  A3  E  E1)"
            placeholderTextColor: ReadableColor.placeholder
            text: AutoUnicomViewModel.taxiRoute
            onTextEdited: AutoUnicomViewModel.taxiRoute = text.toUpperCase()
        }
        AutoUnicomFieldLabel {
            objectName: "intersectionLabel"
            text: selector.intersectionDeparture ? "Intersection" : "Holding point"
            missing: selector.intersectionDeparture && AutoUnicomViewModel.intersection.length === 0
        }
        TextField {
            objectName: "intersection"
            Layout.fillWidth: true
            maximumLength: 3
            text: AutoUnicomViewModel.intersection
            onTextEdited: AutoUnicomViewModel.intersection = text.toUpperCase()
        }
    }
}
