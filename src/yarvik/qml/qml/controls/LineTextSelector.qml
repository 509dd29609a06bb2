import QtQuick
import QtQuick.Controls

// Lets the pilot select and copy the text of a list of plain text lines (the frequency log, a chat)
// while the list keeps drawing cheap text items: the line under the mouse is covered by a
// selectable copy of itself. Drag to select, double-click for a word, Ctrl+C to copy; a right click
// offers to copy the selection or the whole line. The list's delegates are Text items. Declared in
// the list, it puts its pointer handlers on the list's content item.
TextEdit {
    id: selector

    // The list whose lines are covered.
    property ListView view: null
    // The colour behind the lines: the copy paints it, so the line below does not show through.
    property color backgroundColor: "transparent"
    // The line covered, or null.
    property Item line: null
    // Where a drag that began on a line the copy did not cover started in the text, or -1.
    property int dragAnchor: -1

    // Positions are the pointer's in the scene: the handlers below sit on the list's content item,
    // which moves as the list scrolls, so only the scene says where the pointer is on the screen.
    function inContent(scenePosition) {
        return view.contentItem.mapFromItem(null, scenePosition.x, scenePosition.y)
    }
    // Whenever the pointer moves over the list: the copy moves to the line there, unless the pilot
    // holds a selection.
    function follow(scenePosition) {
        if (!view || selectedText !== "")
            return
        var at = inContent(scenePosition)
        var found = view.itemAt(at.x, at.y)
        // A line cut short shows only its first rows: it is drawn as it is, not covered.
        line = found && found.text !== undefined && !found.truncated ? found : null  // qmllint disable type
    }
    // A click elsewhere in the list ends the selection, and the copy goes where the pointer is;
    // clicks on the copy itself are its own (a double click selects a word).
    function release(scenePosition) {
        if (!view)
            return
        var at = inContent(scenePosition)
        if (line && at.y >= y && at.y < y + height)
            return
        deselect()
        follow(scenePosition)
    }
    // The right button's menu is for the line under the pointer: a selection held on another line
    // gives way to it, as to a click.
    function openMenu(scenePosition) {
        release(scenePosition)
        if (!line)
            return
        var inText = mapFromItem(null, scenePosition.x, scenePosition.y)
        menu.popup(inText.x, inText.y)
    }
    // A drag in the list that began off the copy: the copy stays on a line with a selection until a
    // click elsewhere, so a drag across another line went past it. The copy moves to the line where
    // the drag began, and the drag selects there as a drag over the copy would.
    function startDrag(from, to) {
        dragAnchor = -1
        if (!view)
            return
        deselect()
        follow(from)
        if (!line)
            return
        var inText = mapFromItem(null, from.x, from.y)
        dragAnchor = positionAt(inText.x, inText.y)
        forceActiveFocus()
        extendDrag(to)
    }
    function extendDrag(scenePosition) {
        if (dragAnchor < 0 || !line)
            return
        var inText = mapFromItem(null, scenePosition.x, scenePosition.y)
        select(dragAnchor, positionAt(inText.x, inText.y))
    }

    parent: view ? view.contentItem : null
    // Above the list's lines, which the list puts at 1: under them, the line would draw over its
    // copy (the covered line looks bold, a selection keeps the line's colour).
    z: 2
    visible: line !== null
    x: line ? line.x : 0
    y: line ? line.y : 0
    width: line ? line.width : 0
    leftPadding: line ? line.leftPadding : 0  // qmllint disable type
    rightPadding: line ? line.rightPadding : 0  // qmllint disable type
    topPadding: line ? line.topPadding : 0  // qmllint disable type
    bottomPadding: line ? line.bottomPadding : 0  // qmllint disable type
    text: line ? line.text : ""  // qmllint disable type
    color: line ? line.color : "white"  // qmllint disable type
    font.pixelSize: line ? line.font.pixelSize : 14  // qmllint disable type
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    readOnly: true
    selectByMouse: true
    // The accent's blue darkened until white reads on it at 5:1 (the accent itself gives 4.3:1).
    selectionColor: "#586f90"
    selectedTextColor: "white"
    // The copy keeps no history of its own: a new line starts without selection.
    onLineChanged: {
        deselect()
        dragAnchor = -1
    }

    Rectangle {
        anchors.fill: parent
        z: -1
        color: selector.backgroundColor
    }

    // On the list's content item, below its lines and the copy: a press on the copy is the copy's
    // own. (Qt 6.4 puts a handler given the list itself there too.)
    HoverHandler {
        parent: selector.view ? selector.view.contentItem : null
        onPointChanged: selector.follow(point.scenePosition)
    }
    // A drag that misses the copy selects all the same, and does not scroll the list.
    DragHandler {
        parent: selector.view ? selector.view.contentItem : null
        target: null
        acceptedButtons: Qt.LeftButton
        onActiveChanged: {
            if (active)
                selector.startDrag(centroid.scenePressPosition, centroid.scenePosition)
        }
        onCentroidChanged: {
            if (active)
                selector.extendDrag(centroid.scenePosition)
        }
    }
    TapHandler {
        parent: selector.view ? selector.view.contentItem : null
        acceptedButtons: Qt.LeftButton
        onTapped: function(eventPoint) { selector.release(eventPoint.scenePosition) }
    }
    // The menu opens as the button goes down, as menus do.
    TapHandler {
        parent: selector.view ? selector.view.contentItem : null
        acceptedButtons: Qt.RightButton
        onPressedChanged: {
            if (pressed)
                selector.openMenu(point.scenePosition)
        }
    }

    Menu {
        id: menu
        objectName: "lineMenu"
        MenuItem {
            objectName: "copySelectionItem"
            text: "Copy"
            enabled: selector.selectedText !== ""
            onTriggered: selector.copy()
        }
        MenuItem {
            objectName: "copyLineItem"
            text: "Copy line"
            onTriggered: {
                selector.selectAll()
                selector.copy()
                selector.deselect()
            }
        }
    }
}
