pragma Singleton
import QtQuick

// Stands in for the radios view model: every transponder toggle counted.
QtObject {
    property int transponderToggles: 0

    function reset() { transponderToggles = 0 }
    function toggleTransponderMode() { transponderToggles += 1 }
}
