import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yarvik 1.0
import Yarvik.ViewModels 1.0

// The oceanic report fields: direction and track (or random routing), the current and the next
// position with their times, the new level and the Mach number.
Frame {
    id: selector
    property var fixModel: ListModel {}
    readonly property int stage: AutoUnicomViewModel.flightStage
    readonly property bool randomRouting: AutoUnicomViewModel.oceanicMode === AutoUnicomViewModel.RANDOM_ROUTING
    readonly property bool routeShown: stage === AutoUnicomViewModel.APPROACHING_OCA
                                       || stage === AutoUnicomViewModel.ENTERING_OCA
    readonly property bool nextShown: stage === AutoUnicomViewModel.ENTERING_OCA
                                      || stage === AutoUnicomViewModel.POSITION_REPORT
    readonly property bool eastbound: AutoUnicomViewModel.natDirection === "eastbound"
    readonly property var trackNames: {
        if (AutoUnicomViewModel.oceanicMode === AutoUnicomViewModel.NAT)
            return eastbound ? ["PAPA", "ROMEO", "SIERRA", "TANGO", "UNIFORM", "VICTOR", "WHISKEY", "X-RAY", "YANKEY", "ZULU"]
                             : ["ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL", "JULIET",
                                "KILO", "LIMA", "MIKE"]
        if (AutoUnicomViewModel.oceanicMode === AutoUnicomViewModel.PACOTS)
            return eastbound ? ["1", "2", "3", "4", "8", "11", "12", "14", "15"]
                             : ["ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "HOTEL", "INDIA", "JULIET",
                                "KILO", "MIKE"]
        return [""]
    }
    readonly property var newLevels: {
        const list = [""]
        for (let level = 280; level <= 450; level += 10)
            list.push(String(level))
        return list
    }
    readonly property var machNumbers: {
        const list = [""]
        for (let hundredths = 75; hundredths <= 92; ++hundredths)
            list.push("M0." + hundredths)
        return list
    }

    component Latitude: AutoUnicomTextSpinBox {
        // "45N", "05S"
        format: (value) => String(Math.abs(value)).padStart(2, "0") + (value >= 0 ? "N" : "S")
        parse: (text) => {
            const match = /^([0-9]{1,2})([NS])$/i.exec(String(text).trim())
            return match ? parseInt(match[1], 10) * (match[2].toUpperCase() === "S" ? -1 : 1) : NaN
        }
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,2}[NSns]?/ }
    }
    component Longitude: AutoUnicomTextSpinBox {
        // "030W", "020E"
        from: -179
        to: 180
        format: (value) => String(Math.abs(value)).padStart(3, "0") + (value >= 0 ? "W" : "E")
        parse: (text) => {
            const match = /^([0-9]{1,3})([EW])$/i.exec(String(text).trim())
            return match ? parseInt(match[1], 10) * (match[2].toUpperCase() === "E" ? -1 : 1) : NaN
        }
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,3}[EWew]?/ }
    }
    // Hours and minutes share the field column: two boxes of the usual width would run past it.
    component Time: AutoUnicomTextSpinBox {
        Layout.preferredWidth: 90
        Layout.fillWidth: true
        from: 0
        format: (value) => String(value).padStart(2, "0")
        parse: (text) => /^[0-9]{1,2}$/.test(String(text).trim()) ? parseInt(text, 10) : NaN
        validator: RegularExpressionValidator { regularExpression: /[0-9]{0,2}/ }
    }

    GridLayout {
        anchors.fill: parent
        columns: 2
        AutoUnicomFieldLabel { text: "Track direction" }
        Switch {
            objectName: "natDirection"
            text: checked ? "eastbound" : "westbound"
            checked: false
            onToggled: AutoUnicomViewModel.natDirection = checked ? "eastbound" : "westbound"
            Component.onCompleted: AutoUnicomViewModel.natDirection = "westbound"
        }
        AutoUnicomFieldLabel { text: "Track name"; visible: selector.routeShown && !selector.randomRouting }
        AutoUnicomListSelector {
            objectName: "natTrkID"
            visible: selector.routeShown && !selector.randomRouting
            Layout.fillWidth: true
            target: "natTrkID"
            entries: selector.trackNames
        }
        AutoUnicomFieldLabel { text: "Routing"; visible: selector.routeShown && selector.randomRouting }
        TextField {
            objectName: "oceanicRoute"
            visible: selector.routeShown && selector.randomRouting
            Layout.fillWidth: true
            text: AutoUnicomViewModel.oceanicRoute
            onTextEdited: AutoUnicomViewModel.oceanicRoute = text
        }

        Label { text: "Current waypoint"; font.bold: true; Layout.columnSpan: 2 }
        AutoUnicomFieldLabel { text: "Waypoint" }
        AutoUnicomWaypointSelector {
            objectName: "natCurrentWP"
            Layout.fillWidth: true
            model: selector.fixModel
            target: "natCurrentWP"
            trim: true
        }
        AutoUnicomFieldLabel { text: "Lat." }
        Latitude { objectName: "natCNorth"; target: "natCNorth"; from: -90; to: 90; startValue: 45 }
        AutoUnicomFieldLabel { text: "Lon." }
        Longitude { objectName: "natCWest"; target: "natCWest" }
        AutoUnicomFieldLabel { text: "Current time (UTC)" }
        RowLayout {
            Layout.fillWidth: true
            Time { objectName: "natCurrentHH"; target: "natCurrentHH"; to: 23 }
            Time { objectName: "natCurrentMM"; target: "natCurrentMM"; to: 59 }
        }
        AutoUnicomFieldLabel { text: "New altitude"; visible: selector.stage === AutoUnicomViewModel.POSITION_REPORT }
        AutoUnicomListSelector {
            objectName: "natALT"
            visible: selector.stage === AutoUnicomViewModel.POSITION_REPORT
            Layout.fillWidth: true
            target: "natALT"
            entries: selector.newLevels
        }

        Label { text: "Next waypoint"; font.bold: true; visible: selector.nextShown; Layout.columnSpan: 2 }
        AutoUnicomFieldLabel { text: "Waypoint"; visible: selector.nextShown }
        AutoUnicomWaypointSelector {
            objectName: "natNextWP"
            visible: selector.nextShown
            Layout.fillWidth: true
            model: selector.fixModel
            target: "natNextWP"
            trim: true
        }
        AutoUnicomFieldLabel { text: "Lat."; visible: selector.nextShown }
        Latitude { objectName: "natNNorth"; visible: selector.nextShown; target: "natNNorth"; from: -89; to: 90 }
        AutoUnicomFieldLabel { text: "Lon."; visible: selector.nextShown }
        Longitude { objectName: "natNWest"; visible: selector.nextShown; target: "natNWest" }
        AutoUnicomFieldLabel { text: "Estimated time (UTC)"; visible: selector.nextShown }
        RowLayout {
            visible: selector.nextShown
            Layout.fillWidth: true
            Time { objectName: "natNextHH"; target: "natNextHH"; to: 23 }
            Time { objectName: "natNextMM"; target: "natNextMM"; to: 59 }
        }
        AutoUnicomFieldLabel { text: "Mach speed" }
        AutoUnicomListSelector {
            objectName: "natSPD"
            Layout.fillWidth: true
            target: "natSPD"
            entries: selector.machNumbers
        }
    }
}
