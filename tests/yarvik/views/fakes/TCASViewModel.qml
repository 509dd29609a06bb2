pragma Singleton
import QtQuick

// Stands in for the TCAS view model.
QtObject {
    enum Mode { STANDBY, TA, TA_RA }
    enum Filter { ALL, NORMAL, ABOVE, BELOW }

    property int range: 10
    property int mode: 0
    property int filter: 1
    property bool soundOn: true
    property var tcasTrafficList: ({})
}
