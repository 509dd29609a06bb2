.pragma library

// Holds the main window (the parent of every popup and secondary window), makes components and
// places secondary windows beside the main window.

var mainWindow = null

// Component.Ready; a library has no QtQuick import to name it.
var componentReady = 1

function setMainWindow(window) {
    mainWindow = window
}

function getMainWindow() {
    return mainWindow
}

// How much larger than laid out the main window draws its layers and popups (1 for a window
// that does not scale).
function uiScale() {
    return mainWindow && mainWindow.uiScale ? mainWindow.uiScale : 1
}

// The main window's size in the units its layers and popups are laid out in.
function layoutWidth() {
    return mainWindow ? mainWindow.width / uiScale() : 0
}

function layoutHeight() {
    return mainWindow ? mainWindow.height / uiScale() : 0
}

// Keeps a popup of the main window in its middle, also when the window or the popup is resized
// while it is open. The popup is positioned in the window's coordinates and drawn enlarged by the
// window's scale from its top left corner.
function centreInMainWindow(popup) {
    if (!mainWindow)
        return
    var window = mainWindow
    var scale = function() { return window.uiScale ? window.uiScale : 1 }
    popup.x = Qt.binding(function() { return (window.width - popup.width * scale()) / 2 })
    popup.y = Qt.binding(function() { return (window.height - popup.height * scale()) / 2 })
}

// Puts a popup of the main window beside `item` (a row it acts on), its right edge at the item's:
// below the item, else above it; where neither has room, level with it, so that it covers only the
// item's right end (a row's text starts on the left). Always inside the window.
function placeBesideItem(popup, item) {
    if (!mainWindow)
        return
    var scale = uiScale()
    var width = popup.width * scale, height = popup.height * scale
    var row = item.mapToItem(null, 0, 0, item.width, item.height)
    var below = row.y + row.height
    popup.x = Math.max(0, Math.min(mainWindow.width - width, row.x + row.width - width))
    if (below + height <= mainWindow.height)
        popup.y = below
    else if (row.y - height >= 0)
        popup.y = row.y - height
    else
        popup.y = Math.max(0, Math.min(mainWindow.height - height, row.y + (row.height - height) / 2))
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

// Puts a secondary window beside the main window, level with its top, rather than wherever the
// system puts new windows (over the main window, often), and clear of the other secondary windows
// open (`others`): on the main window's right, else on its left, else beside or below one of the
// others, wherever it fits on the screen. When nothing fits clear of them all, it goes on the main
// window's right, else its left, else at the screen's right edge. screenWidth, screenHeight: the
// screen's available size, which a library cannot read.
function placeBesideMainWindow(window, screenWidth, screenHeight, others) {
    if (!mainWindow)
        return
    var gap = 10
    var placed = (others || []).filter(function(other) { return other && other !== window && other.visible !== false })
    var candidates = [
        { x: mainWindow.x + mainWindow.width + gap, y: mainWindow.y },
        { x: mainWindow.x - window.width - gap, y: mainWindow.y },
    ]
    placed.forEach(function(other) {
        candidates.push({ x: other.x + other.width + gap, y: other.y })
        candidates.push({ x: other.x - window.width - gap, y: other.y })
        candidates.push({ x: other.x, y: other.y + other.height + gap })
    })
    var overlaps = function(spot, other) {
        return spot.x < other.x + other.width && other.x < spot.x + window.width
            && spot.y < other.y + other.height && other.y < spot.y + window.height
    }
    var fits = function(spot) {
        return spot.x >= 0 && spot.y >= 0 && spot.x + window.width <= screenWidth
            && (!screenHeight || spot.y + window.height <= screenHeight)
            && !overlaps(spot, mainWindow) && placed.every(function(other) { return !overlaps(spot, other) })
    }
    var clear = candidates.filter(fits)
    if (clear.length > 0) {
        window.x = clear[0].x
        window.y = clear[0].y
        return
    }
    var right = candidates[0].x
    var left = candidates[1].x
    window.x = right + window.width <= screenWidth ? right : left >= 0 ? left : Math.max(0, screenWidth - window.width)
    window.y = mainWindow.y
}
