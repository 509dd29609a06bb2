import QtQuick

// Small Kiv lists in the shape the views read: aircraft types with their codes, and liveries of
// the selected type named by their identifiers.
Item {
    property alias aircraft: aircraftList
    property alias a320Liveries: a320List
    property alias servers: serverList

    ListModel {
        id: aircraftList
        function aircraftIndex(code) {
            for (var i = 0; i < count; ++i)
                if (get(i).code === code)
                    return i
            return -1
        }
        ListElement { code: "A320" }
        ListElement { code: "B738" }
        ListElement { code: "ZZZC" }
    }
    ListModel {
        id: a320List
        function kivIndex(kivName) {
            for (var i = 0; i < count; ++i)
                if (get(i).kivName === kivName)
                    return i
            return -1
        }
        ListElement { display: "Air Alpha"; kivName: "A320_AAL" }
        ListElement { display: "Blue Bird"; kivName: "A320_BLB" }
    }
    ListModel {
        id: serverList
        ListElement { nameAndLoad: "EUROPE (12/100)"; ip: "127.0.0.11" }
        ListElement { nameAndLoad: "AMERICA (3/100)"; ip: "127.0.0.12" }
    }
}
