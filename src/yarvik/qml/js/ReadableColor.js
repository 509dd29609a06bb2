.pragma library

// Text colours that stay readable on the program's dark backgrounds. The frequency log's lines carry
// the colour names their producers chose ("green", "red", "gray"); several of them are too dark on a
// dark background, so the views draw a lighter shade of the same colour: mixed with white just
// enough for a contrast of 4.5:1 (the WCAG level for body text). Colours that already reach it are
// drawn as they are.

var MinimumContrast = 4.6  // a little above 4.5: the drawn colour is rounded to 8 bits a channel

var shades = {}

function luminance(color) {
    function linear(v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
    return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b)
}

function contrast(first, second) {
    var a = luminance(first), b = luminance(second)
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
}

// The colour to draw text of the colour `name` in on `background`; remembered per pair, so a long
// log asks for each colour once.
function shade(name, background) {
    var key = name + "|" + background
    var known = shades[key]
    if (known !== undefined)
        return known
    var base = Qt.lighter(name, 1.0)
    var back = Qt.lighter(background, 1.0)
    var drawn = base
    for (var step = 1; step <= 20 && contrast(drawn, back) < MinimumContrast; ++step) {
        var t = step / 20
        drawn = Qt.rgba(base.r + (1 - base.r) * t, base.g + (1 - base.g) * t, base.b + (1 - base.b) * t, 1)
    }
    shades[key] = drawn
    return drawn
}
