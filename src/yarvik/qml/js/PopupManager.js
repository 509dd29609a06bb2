.pragma library
.import "Creator.js" as Creator

// Opens popups, alerts and secondary windows of the module by name. Popups are destroyed when they
// close, so a long session does not collect hidden ones; windows are kept by name until closed.

var moduleFolder = "qrc:/zarn/imports/Yarvik/qml/popups/"
var windows = ({})

// A new centred instance of the file, parented to the main window; null when it cannot be made.
function createCentred(fileName) {
    var component = Creator.createComponent(moduleFolder + fileName)
    if (component === null)
        return null
    var window = Creator.getMainWindow()
    var popup = component.createObject(window)
    if (popup === null) {
        console.error("Failed to create an instance of " + moduleFolder + fileName)
        return null
    }
    Creator.centreInMainWindow(popup)
    if (popup.destroyOnClose !== undefined)
        popup.destroyOnClose = true
    else
        popup.closed.connect(function() { if (popup) popup.destroy() })
    return popup
}

// Opens the popup `name`Popup.qml and returns it, or null when it cannot be made: callers test the
// result before setting properties on it.
function showPopup(name) {
    var popup = createCentred(name + "Popup.qml")
    if (popup === null)
        return null
    popup.open()
    return popup
}

function alert(text) {
    var dialog = createCentred("AlertDialog.qml")
    if (dialog === null)
        return
    dialog.text = text
    dialog.open()
}

function showWindow(name) {
    var component = Creator.createComponent(moduleFolder + name + "Window.qml")
    if (component === null)
        return
    var window = component.createObject(Creator.getMainWindow())
    if (window === null) {
        console.error("Failed to create an instance of " + moduleFolder + name + "Window.qml")
        return
    }
    windows[name] = window
    window.show()
}

function closeWindow(name) {
    if (!windows.hasOwnProperty(name))
        return
    var window = windows[name]
    delete windows[name]
    window.destroy()
}

// The secondary windows open, to place a new one clear of them.
function openWindows() {
    return Object.keys(windows).map(function(name) { return windows[name] })
}

// The window kept under the name, or null.
function keptWindow(name) {
    return windows.hasOwnProperty(name) ? windows[name] : null
}
