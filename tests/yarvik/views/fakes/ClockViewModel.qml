pragma Singleton
import QtQuick

// Stands in for the clock view model: texts the tests set, and the tick they emit.
QtObject {
    property string tickString: ""
    property string utcTime: "12:34"
    property string connectedSince: "00:00"

    signal ticked()
}
