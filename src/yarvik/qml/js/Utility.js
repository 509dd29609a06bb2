.pragma library

// Zero padding and the mouse-wheel stepping of a COM frequency.

function lpad(num, size) {
    var text = String(num)
    while (text.length < size)
        text = "0" + text
    return text
}

// The next frequency text ("122.805") after one wheel step on the MHz part (mode "unit") or the kHz
// part (any other mode). kHz steps skip the channel names that 8.33 kHz spacing does not have, and
// both parts wrap around their band.
function slideFrequency(base, direction, mode, type) {
    if (direction === undefined) direction = "increase"
    if (mode === undefined) mode = "unit"
    var parts = String(base).split(".")
    var mhz = Number(parts[0])
    var khzText = parts.length > 1 ? parts[1] : ""
    while (khzText.length < 3)
        khzText += "0"
    var khz = Number(khzText)

    var sign = direction === "increase" ? 1 : -1
    if (mode === "unit") {
        mhz += sign
        if (mhz > 137) mhz = 117
        else if (mhz < 117) mhz = 137
    } else {
        khz += sign * 5
        if ((khz + 5) % 25 === 0)
            khz += sign * 5
        if (khz > 990) khz = 0
        else if (khz < 0) khz = 990
    }
    return String(mhz) + "." + lpad(khz, 3)
}
