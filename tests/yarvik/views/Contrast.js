.pragma library

// The contrast of text as it was drawn, measured on a grabbed image with the WCAG formula.

// Relative luminance of a colour whose components run from 0 to 1.
function luminance(color) {
    function linear(v) { return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4) }
    return 0.2126 * linear(color.r) + 0.7152 * linear(color.g) + 0.0722 * linear(color.b)
}

function ratio(first, second) {
    var a = luminance(first), b = luminance(second)
    return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05)
}

// A colour as drawn over an opaque background: a translucent one (the style's hint colour is white
// at 30 %) shows mixed with what lies under it.
function over(color, background) {
    var a = color.a
    return Qt.rgba(color.r * a + background.r * (1 - a), color.g * a + background.g * (1 - a),
                   color.b * a + background.b * (1 - a), 1)
}

// The text drawn in a rectangle of a grabbed image (the whole image without one): its background is
// the rectangle's most common colour, its text the pixel that stands out most from it; the glyphs'
// cores carry the full text colour, their antialiased edges only less. Returns the ratio of the two
// and both colours as "#rrggbb" texts.
function textContrast(image, rect) {
    var x0 = rect ? Math.max(0, Math.floor(rect.x)) : 0
    var y0 = rect ? Math.max(0, Math.floor(rect.y)) : 0
    var x1 = rect ? Math.min(image.width, Math.ceil(rect.x + rect.width)) : image.width
    var y1 = rect ? Math.min(image.height, Math.ceil(rect.y + rect.height)) : image.height
    var counts = {}, colors = {}
    for (var y = y0; y < y1; ++y) {
        for (var x = x0; x < x1; ++x) {
            var c = image.pixel(x, y)
            var key = c.toString().substring(0, 7)
            counts[key] = (counts[key] || 0) + 1
            colors[key] = c
        }
    }
    var background = null
    for (var k in counts)
        if (background === null || counts[k] > counts[background])
            background = k
    var text = background, best = 1
    for (var other in colors) {
        var r = ratio(colors[other], colors[background])
        if (r > best) {
            best = r
            text = other
        }
    }
    return { ratio: best, background: background, text: text }
}
