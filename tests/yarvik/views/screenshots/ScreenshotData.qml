import QtQuick

// What the tour shows in the network connect, Kiv, messages, ATC, profile, settings and TCAS
// views: small lists in the shape the views read, a member's profile and a few TCAS targets.
QtObject {
    property ListModel kivTypes: ListModel {
        function aircraftIndex(code) {
            for (var i = 0; i < count; ++i)
                if (get(i).code === code)
                    return i
            return -1
        }
        ListElement { code: "A320" }
        ListElement { code: "A321" }
        ListElement { code: "B738" }
        ListElement { code: "ZZZC" }
    }
    property ListModel a320Liveries: ListModel {
        function kivIndex(kivName) {
            for (var i = 0; i < count; ++i)
                if (get(i).kivName === kivName)
                    return i
            return -1
        }
        ListElement { display: "Generic white"; kivName: "A320_GEN" }
        ListElement { display: "Lufthansa"; kivName: "A320_DLH" }
        ListElement { display: "Air France"; kivName: "A320_AFR" }
    }
    property ListModel servers: ListModel {
        ListElement { nameAndLoad: "EUROPE-CENTRAL (87/250)"; ip: "127.0.0.11" }
        ListElement { nameAndLoad: "EUROPE-WEST (42/250)"; ip: "127.0.0.12" }
        ListElement { nameAndLoad: "AMERICA-EAST (12/250)"; ip: "127.0.0.13" }
    }
    // The selected chat's lines (role chatLine).
    property ListModel chatLines: ListModel {}
    property ListModel chats: ListModel {
        property bool hasUnreadMessages: true
        ListElement { endpointId: "EDDF_TWR"; hasUnreadMessages: false }
        ListElement { endpointId: "BAW12"; hasUnreadMessages: true }
        ListElement { endpointId: "[WALLOP]"; hasUnreadMessages: false }
    }
    property ListModel stations: ListModel {
        ListElement { callsign: "EDDF_TWR"; frequency: 119900; atisFrequency: 118025; distance: 1 }
        ListElement { callsign: "EDDF_APP"; frequency: 118050; atisFrequency: 128275; distance: 2 }
        ListElement { callsign: "UNICOM"; frequency: 122800; atisFrequency: 0; distance: 0 }
        ListElement { callsign: "EDGG_CTR"; frequency: 127500; atisFrequency: 0; distance: 45 }
    }
    property ListModel inputDevices: ListModel {
        function selectedIndex() { return 1 }
        ListElement { name: "Built-in microphone"; deviceId: "mic-0" }
        ListElement { name: "USB headset"; deviceId: "mic-1" }
    }
    property ListModel outputDevices: ListModel {
        function selectedIndex() { return 0 }
        ListElement { name: "USB headset"; deviceId: "out-0" }
        ListElement { name: "Speakers"; deviceId: "out-1" }
    }
    property string flightPlanText: "(FPL-DLH4AB-IS\n-A320/M-SDE2E3FGHIJ1RWY/LB1\n-EDDF1430\n"
                                    + "-N0450F360 ANEKI1L ANEKI Y163 NATOR N850 ABNUR\n-EGLL0120 EGKK\n"
                                    + "-PBN/A1B1C1D1O1S2 DOF/261214 REG/DAIPA)"
    property QtObject user: QtObject {
        property int id: 1234567
        property string firstName: "Ada"
        property string lastName: "Lindqvist"
        property string countryId: "DE"
        property string divisionId: "EU"
        property var pilotRating: ({ name: "Private Pilot", shortName: "PP", description: "Visual and night flying" })
        property var atcRating: ({ name: "Aerodrome Controller", shortName: "AS2", description: "Tower positions" })
        property int pilotHours: 412
        property int atcHours: 37
        property int staffHours: 120
        property var staffPositions: [{ id: "DE-EC", onTrial: false }, { id: "EU-TRN", onTrial: true }]
    }

    property Component target: Component {
        QtObject {
            property string xpdrMode: "C"
            property int trafficType: 1
            property int verticalSpeed: 0
            property real distance: 5
            property real bearing: 0
            property int relativeAltitude: 0
            function calculateBearing(lat, lon, heading) { return bearing }
            function calculateDistance(lat, lon) { return distance }
            function calculateRelativeAltitude(altitude) { return relativeAltitude }
            function calculateRelativeAltitudeString(altitude) {
                var hundreds = Math.round(Math.abs(relativeAltitude) / 100)
                return (relativeAltitude < 0 ? "-" : "+") + (hundreds < 10 ? "0" : "") + hundreds
            }
        }
    }

    // Four targets, one of each threat level, around the own aircraft.
    function traffic() {
        return {
            "BAW12": target.createObject(this, { trafficType: 4, distance: 2.5, bearing: 0.3, relativeAltitude: 300, verticalSpeed: -1200 }),
            "DLH7K": target.createObject(this, { trafficType: 3, distance: 4.5, bearing: -0.9, relativeAltitude: -800, verticalSpeed: 900 }),
            "EZY45": target.createObject(this, { trafficType: 2, distance: 6, bearing: 2.4, relativeAltitude: 1500 }),
            "RYR8M": target.createObject(this, { trafficType: 1, distance: 8.5, bearing: 1.2, relativeAltitude: -2200 })
        }
    }
}
