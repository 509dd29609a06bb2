.pragma library

// Text colours that stay readable on the program's dark backgrounds. The frequency log's lines carry
// the colour names their producers chose ("green", "red", "gray"); several of them are too dark on a
// dark background, so the views draw a lighter shade of the same colour: mixed with white just
// enough for a contrast of 4.5:1 (the WCAG level for body text) as drawn. Colours that already reach it are
// drawn as they are.

// Above 4.5 with a margin: the renderer draws the cores of small glyphs a few per cent darker than
// their colour (249 for 255 on an X server).
var MinimumContrast = 5.0

var shades = {}

// Placeholder text of input fields ("Message", "Search", "ICAO"). The style's hint colour, white at
// 30 %, reads at about 2.6:1 on the windows' background; this grey reads at 5.7:1 there (#303030,
// the lightest background a field lies on), so that it stays above 4.5:1 as drawn, and more on the
// popups', and stays well below typed text (white).
var placeholder = "#aaaaaa"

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
    for (var step = 1; step <= 40 && contrast(drawn, back) < MinimumContrast; ++step) {
        var t = step / 40
        // In whole 8-bit steps, as a text item keeps its colour.
        var mix = function(v) { return Math.round((v + (1 - v) * t) * 255) / 255 }
        drawn = Qt.rgba(mix(base.r), mix(base.g), mix(base.b), 1)
    }
    shades[key] = drawn
    return drawn
}
