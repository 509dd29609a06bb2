pragma Singleton
import QtQuick

// Stands in for the Auto UNICOM view model.
QtObject {
}
