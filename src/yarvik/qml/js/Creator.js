.pragma library

// Holds the main window (the parent of every popup and secondary window) and makes components.

var mainWindow = null

// Component.Ready; a library has no QtQuick import to name it.
var componentReady = 1

function setMainWindow(window) {
    mainWindow = window
}

function getMainWindow() {
    return mainWindow
}

// A ready component for the URL, or null with the reason in the log.
function createComponent(url) {
    var component = Qt.createComponent(url)
    if (component === null) {
        console.error("Failed to create component (null) for " + url)
        return null
    }
    if (component.status !== componentReady) {
        console.error("Failed to create component (status=" + component.status + ") for " + url)
        console.error(component.errorString())
        return null
    }
    return component
}
