.pragma library

// Where a pilot clicks on a text field: the middle of the text it shows, as drawn. A control may
// draw its text outside the item that takes the click (a spin box squeezed below its style's
// height draws it above a strip a few pixels high); a click at the item's own middle would then
// reach the field where no pilot can aim.
function middle(field) {
    const first = field.positionToRectangle(0)
    const last = field.positionToRectangle(field.text.length)
    return Qt.point((first.x + last.x) / 2, first.y + first.height / 2)
}
