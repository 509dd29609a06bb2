.pragma library

// Draws the TCAS display into a 2D canvas context from one snapshot of the traffic: the own
// aircraft in the centre with the heading up, range marks, and each target with a symbol by
// threat level, its relative altitude and a climb or descent arrow.

// Modes and filters as the TCAS view model numbers them.
var STANDBY = 0
var FILTER_ALL = 0, FILTER_NORMAL = 1, FILTER_ABOVE = 2, FILTER_BELOW = 3
// Traffic types as the traffic model numbers them.
var OTHER_TRAFFIC = 1, PROXIMATE_TRAFFIC = 2, TRAFFIC_ADVISORY = 3, RESOLUTION_ADVISORY = 4

var font = "14px sans-serif"

// centerX, centerY and radius (pixels) of a canvas of that size.
function geometry(width, height) {
    return { centerX: width / 2, centerY: height / 2, radius: Math.min(width, height) / 2 - 10 }
}

// Whether a relative altitude in feet is shown under the filter, limits included.
function passesFilter(filter, relativeAltitude) {
    switch (filter) {
    case FILTER_NORMAL: return relativeAltitude >= -2700 && relativeAltitude <= 2700
    case FILTER_ABOVE: return relativeAltitude >= -2700 && relativeAltitude <= 9900
    case FILTER_BELOW: return relativeAltitude >= -9900 && relativeAltitude <= 2700
    default: return true
    }
}

function line(ctx, x1, y1, x2, y2) {
    ctx.beginPath()
    ctx.moveTo(x1, y1)
    ctx.lineTo(x2, y2)
    ctx.stroke()
}

function dashedRing(ctx, g, r) {
    ctx.save()
    ctx.strokeStyle = "gray"
    ctx.lineWidth = 1.5
    ctx.setLineDash([2, 2])
    ctx.beginPath()
    ctx.arc(g.centerX, g.centerY, r, 0, 2 * Math.PI)
    ctx.stroke()
    ctx.restore()
}

function drawOwnShip(ctx, g) {
    ctx.strokeStyle = "yellow"
    ctx.lineWidth = 1.5
    line(ctx, g.centerX, g.centerY - 5, g.centerX, g.centerY + 15)
    line(ctx, g.centerX - 9, g.centerY, g.centerX + 9, g.centerY)
    line(ctx, g.centerX - 4, g.centerY + 12, g.centerX + 4, g.centerY + 12)
}

function drawRangeMarks(ctx, g, range) {
    if (range < 21) {
        var r = g.radius / range * 2
        ctx.fillStyle = "yellow"
        for (var i = 0; i < 12; ++i) {
            var angle = i * Math.PI / 6
            var x = g.centerX + r * Math.sin(angle)
            var y = g.centerY - r * Math.cos(angle)
            if (i % 3 === 0)
                ctx.fillRect(x - 1, y - 1, 1, 1)
            else
                ctx.fillRect(x, y, 1, 1)
        }
    } else {
        dashedRing(ctx, g, g.radius / range * 10)
    }
    dashedRing(ctx, g, g.radius)
}

function drawSymbol(ctx, type, x, y) {
    switch (type) {
    case OTHER_TRAFFIC:
    case PROXIMATE_TRAFFIC:
        ctx.beginPath()
        ctx.moveTo(x, y - 4)
        ctx.lineTo(x + 4, y)
        ctx.lineTo(x, y + 4)
        ctx.lineTo(x - 4, y)
        ctx.closePath()
        if (type === PROXIMATE_TRAFFIC) {
            ctx.fillStyle = "white"
            ctx.fill()
        } else {
            ctx.strokeStyle = "white"
            ctx.lineWidth = 1.5
            ctx.stroke()
        }
        break
    case TRAFFIC_ADVISORY:
        ctx.fillStyle = "yellow"
        ctx.beginPath()
        ctx.arc(x, y, 5, 0, 2 * Math.PI)
        ctx.fill()
        break
    case RESOLUTION_ADVISORY:
        ctx.fillStyle = "red"
        ctx.fillRect(x - 4, y - 4, 8, 8)
        break
    }
}

function colourOf(type) {
    if (type === TRAFFIC_ADVISORY)
        return "yellow"
    if (type === RESOLUTION_ADVISORY)
        return "red"
    return "white"
}

function drawTarget(ctx, g, range, own, target) {
    if (String(target.xpdrMode) === "0")
        return
    var bearing = target.calculateBearing(own.latitude, own.longitude, own.heading)
    var distance = target.calculateDistance(own.latitude, own.longitude)
    if (distance > range)
        return
    if (!passesFilter(own.filter, target.calculateRelativeAltitude(own.altitude)))
        return

    var scaled = distance / range * g.radius
    var x = g.centerX + Math.sin(bearing) * scaled
    var y = g.centerY - Math.cos(bearing) * scaled
    var type = Number(target.trafficType)
    drawSymbol(ctx, type, x, y)

    var colour = colourOf(type)
    var verticalSpeed = Number(target.verticalSpeed)
    ctx.fillStyle = colour
    ctx.textAlign = "left"
    ctx.fillText(target.calculateRelativeAltitudeString(own.altitude), x - 8, verticalSpeed < 0 ? y + 15 : y - 10)

    if (Math.abs(verticalSpeed) > 499) {
        ctx.strokeStyle = colour
        ctx.lineWidth = 1.5
        line(ctx, x + 8, y - 5, x + 8, y + 5)
        if (verticalSpeed < 0) {
            line(ctx, x + 8, y + 5, x + 5, y + 2)
            line(ctx, x + 8, y + 5, x + 11, y + 2)
        } else {
            line(ctx, x + 8, y - 5, x + 5, y - 1)
            line(ctx, x + 8, y - 5, x + 11, y - 1)
        }
    }
}

// snapshot: { range, mode, filter, latitude, longitude, heading, altitude, traffic: {callsign: target} }
function paint(ctx, width, height, snapshot) {
    var g = geometry(width, height)
    ctx.reset()
    ctx.clearRect(0, 0, width, height)

    ctx.font = font
    ctx.fillStyle = "white"
    ctx.textAlign = "left"
    ctx.fillText("RNG " + snapshot.range, 5, 60)

    drawOwnShip(ctx, g)
    drawRangeMarks(ctx, g, snapshot.range)

    if (snapshot.mode === STANDBY) {
        ctx.fillStyle = "red"
        ctx.textAlign = "center"
        ctx.fillText("T C A S    O F F", g.centerX, g.centerY - 40)
        return
    }
    var callsigns = Object.keys(snapshot.traffic).sort()
    for (var i = 0; i < callsigns.length; ++i)
        drawTarget(ctx, g, snapshot.range, snapshot, snapshot.traffic[callsigns[i]])
}
