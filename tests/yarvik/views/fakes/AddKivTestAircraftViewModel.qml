pragma Singleton
import QtQuick

// Stands in for the test aircraft view model.
QtObject {
}
