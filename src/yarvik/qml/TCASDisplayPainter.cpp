/*
 * Each paint first lays down a cached image of the fixed parts, then draws the targets that lie
 * within range and pass the altitude filter straight on top of it. The image is rebuilt when the
 * size, device scale, range or mode differs from what it was made for, so anything else
 * drawStaticParts comes to depend on must join that comparison in paintStaticLayer. Both passes
 * take their centre and radius from geometryOf, which keeps rings and targets on one scale. Label
 * layouts are cached separately and survive a rebuild of the image.
 */
#include "yarvik/qml/TCASDisplayPainter.h"

#include "yarvik/models/TCASTrafficModel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace
{
const QColor Yellow(255, 255, 0);
const QColor Gray(128, 128, 128);
const QColor Red(255, 0, 0);
const QColor White(255, 255, 255);

constexpr double LineWidth = 1.5;
constexpr double Pi = 3.141592653589793;
constexpr qsizetype MaxCachedLabels = 1000;

// Solid lines with square-cut ends and mitred corners.
QPen linePen(const QColor& colour)
{
    QPen pen(colour, LineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Gives the colour of a target's label and arrow. Other and proximate traffic, like an unknown
// type, come out white.
QColor colourOf(int trafficType)
{
    switch (trafficType)
    {
    case TCASTrafficModel::TRAFFIC_ADVISORY: return Yellow;
    case TCASTrafficModel::RESOLUTION_ADVISORY: return Red;
    default: return White;
    }
}
}  // namespace

TCASDisplayPainter::TCASDisplayPainter() : m_font(QStringLiteral("sans-serif"))
{
    m_font.setStyleHint(QFont::SansSerif);
    // Set in pixels, not points, so that the text keeps its proportion to the fixed pixel offsets
    // of symbols and labels.
    m_font.setPixelSize(14);
    m_ascent = QFontMetricsF(m_font).ascent();
}

// ABOVE widens only the upper limit and BELOW only the lower one: a target at +5000 passes ABOVE
// but neither NORMAL nor BELOW. ALL and unknown filter values let everything through.
bool TCASDisplayPainter::passesFilter(int filter, int relativeAltitude)
{
    switch (filter)
    {
    case TCASDisplaySnapshot::NORMAL: return relativeAltitude >= -2700 && relativeAltitude <= 2700;
    case TCASDisplaySnapshot::ABOVE: return relativeAltitude >= -2700 && relativeAltitude <= 9900;
    case TCASDisplaySnapshot::BELOW: return relativeAltitude >= -9900 && relativeAltitude <= 2700;
    default: return true;
    }
}

TCASDisplayPainter::Geometry TCASDisplayPainter::geometryOf(QSizeF size)
{
    // The shorter side sets the radius, less a margin of 10 pixels: a size of 400 by 300 gives the
    // centre (200, 150) and a radius of 140.
    return {size.width() / 2, size.height() / 2, std::min(size.width(), size.height()) / 2 - 10};
}

void TCASDisplayPainter::paint(QPainter& painter, QSizeF size, const TCASDisplaySnapshot& snapshot)
{
    // Must come first: the layer overwrites the pixels beneath it, so targets drawn earlier would
    // vanish.
    paintStaticLayer(painter, size, snapshot);
    // The range test also keeps drawTarget from dividing by zero.
    if (snapshot.mode == TCASDisplaySnapshot::STANDBY || snapshot.range <= 0)
        return;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setFont(m_font);
    const Geometry geometry = geometryOf(size);
    for (const TCASDisplaySnapshot::Target& target : snapshot.targets)
    {
        if (target.distance <= snapshot.range && passesFilter(snapshot.filter, target.relativeAltitude))
            drawTarget(painter, geometry, snapshot.range, target);
    }
}

void TCASDisplayPainter::paintStaticLayer(QPainter& painter, QSizeF size, const TCASDisplaySnapshot& snapshot)
{
    // Device pixels per logical pixel, so that the layer is as sharp as the rest of the paint.
    const double scale = painter.deviceTransform().m11();
    // The null test covers the first paint; the scale test covers a move to a screen with another
    // pixel ratio.
    if (m_layer.isNull() || m_layerSize != size || m_layer.devicePixelRatio() != scale ||
        m_layerRange != snapshot.range || m_layerMode != snapshot.mode)
    {
        // Rounded up so that a fractional size is still covered to its edge: a width of 100.5 at
        // scale 1.5 is 150.75 and gives 151 pixels.
        m_layer = QImage(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
                         QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(scale);
        // A new QImage holds uninitialised pixels, and the antialiased edges blend with what lies
        // below them.
        m_layer.fill(Qt::black);
        QPainter layer(&m_layer);
        layer.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        drawStaticParts(layer, geometryOf(size), snapshot);
        m_layerSize = size;
        m_layerRange = snapshot.range;
        m_layerMode = snapshot.mode;
    }
    painter.save();
    // Source mode copies pixels instead of blending them with the old frame. Save and restore keep
    // it from reaching the targets, which need normal blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), m_layer);
    painter.restore();
}

void TCASDisplayPainter::drawStaticParts(QPainter& painter, const Geometry& g,
                                         const TCASDisplaySnapshot& snapshot) const
{
    painter.setFont(m_font);
    painter.setPen(White);
    painter.drawText(QPointF(5, 60), QStringLiteral("RNG %1").arg(snapshot.range));

    // Own ship: body, wings and tail.
    painter.setPen(linePen(Yellow));
    painter.drawLine(QPointF(g.centerX, g.centerY - 5), QPointF(g.centerX, g.centerY + 15));
    painter.drawLine(QPointF(g.centerX - 9, g.centerY), QPointF(g.centerX + 9, g.centerY));
    painter.drawLine(QPointF(g.centerX - 4, g.centerY + 12), QPointF(g.centerX + 4, g.centerY + 12));

    // The layer is drawn before paint tests the range, so zero or less can arrive here; the floor
    // of 1 keeps the divisions below defined.
    const int range = std::max(snapshot.range, 1);
    QPen dashed = linePen(Gray);
    // Dash lengths count in pen widths, so at a width of 1.5 both dash and gap are 3 pixels long.
    dashed.setDashPattern({2, 2});
    // A ring from 3 o'clock round counter-clockwise: its dashes start there, a gap ends there.
    const auto dashedRing = [&](double r) {
        const QRectF bounds(g.centerX - r, g.centerY - r, 2 * r, 2 * r);
        QPainterPath ring;
        // Without this, arcTo would join the path's origin to the ring with a straight line.
        ring.arcMoveTo(bounds, 0);
        ring.arcTo(bounds, 0, 360);
        painter.strokePath(ring, dashed);
    };
    // With a radius of 140, range 10 puts the dots 28 pixels from the centre, and range 40 puts
    // the inner ring at 35.
    if (range < 21)
    {
        // Twelve dots at 2 NM, one per clock position; those at 3, 6, 9 and 12 o'clock sit a pixel up
        // and left.
        const double r = g.radius / range * 2;
        for (int i = 0; i < 12; ++i)
        {
            const double angle = i * Pi / 6;
            const double x = g.centerX + r * std::sin(angle);
            const double y = g.centerY - r * std::cos(angle);
            const double shift = i % 3 == 0 ? 1 : 0;
            painter.fillRect(QRectF(x - shift, y - shift, 1, 1), Yellow);
        }
    }
    else
    {
        dashedRing(g.radius / range * 10);
    }
    dashedRing(g.radius);

    if (snapshot.mode == TCASDisplaySnapshot::STANDBY)
    {
        const QString off = QStringLiteral("T C A S    O F F");
        painter.setPen(Red);
        painter.drawText(QPointF(g.centerX - QFontMetricsF(m_font).horizontalAdvance(off) / 2, g.centerY - 40), off);
    }
}

void TCASDisplayPainter::drawTarget(QPainter& painter, const Geometry& g, int range,
                                    const TCASDisplaySnapshot::Target& target)
{
    // Bearing 0 points up and grows clockwise; the cosine is subtracted because y grows downwards.
    // With range 10 and radius 140, a target at 5 NM and bearing Pi / 2 lies 70 pixels right of
    // the centre.
    const double scaled = target.distance / range * g.radius;
    const double x = g.centerX + std::sin(target.bearing) * scaled;
    const double y = g.centerY - std::cos(target.bearing) * scaled;

    switch (target.trafficType)
    {
    case TCASTrafficModel::OTHER_TRAFFIC:
    case TCASTrafficModel::PROXIMATE_TRAFFIC:
    {
        const QPointF diamond[] = {{x, y - 4}, {x + 4, y}, {x, y + 4}, {x - 4, y}};
        if (target.trafficType == TCASTrafficModel::PROXIMATE_TRAFFIC)
        {
            // Pen and brush are both set in each branch, because the painter still carries those
            // of the previous target.
            painter.setPen(Qt::NoPen);
            painter.setBrush(White);
        }
        else
        {
            painter.setPen(linePen(White));
            painter.setBrush(Qt::NoBrush);
        }
        painter.drawPolygon(diamond, 4);
        break;
    }
    case TCASTrafficModel::TRAFFIC_ADVISORY:
        painter.setPen(Qt::NoPen);
        painter.setBrush(Yellow);
        painter.drawEllipse(QPointF(x, y), 5, 5);
        break;
    case TCASTrafficModel::RESOLUTION_ADVISORY: painter.fillRect(QRectF(x - 4, y - 4, 8, 8), Red); break;
    // An unknown type gets no symbol, but its label and arrow are still drawn.
    default: break;
    }

    const QColor colour = colourOf(target.trafficType);
    // The label's baseline is below the symbol when descending, above it otherwise.
    const double baseline = target.verticalSpeed < 0 ? y + 15 : y - 10;
    painter.setPen(colour);
    // drawStaticText takes the top of the text where drawText takes the baseline, hence the
    // subtracted ascent.
    painter.drawStaticText(QPointF(x - 8, baseline - m_ascent), label(target.label));

    // The arrow starts at 500 feet per minute either way: at -499 the label is already below the
    // symbol, but no arrow shows.
    if (std::abs(target.verticalSpeed) > 499)
    {
        painter.setPen(linePen(colour));
        painter.drawLine(QPointF(x + 8, y - 5), QPointF(x + 8, y + 5));
        if (target.verticalSpeed < 0)
        {
            painter.drawLine(QPointF(x + 8, y + 5), QPointF(x + 5, y + 2));
            painter.drawLine(QPointF(x + 8, y + 5), QPointF(x + 11, y + 2));
        }
        else
        {
            painter.drawLine(QPointF(x + 8, y - 5), QPointF(x + 5, y - 1));
            painter.drawLine(QPointF(x + 8, y - 5), QPointF(x + 11, y - 1));
        }
    }
}

// The reference points into m_labels, and a later call may clear or rehash it, so use it before
// asking for another label.
const QStaticText& TCASDisplayPainter::label(const QString& text)
{
    auto it = m_labels.find(text);
    if (it == m_labels.end())
    {
        // Labels are a sign and a few digits, so only wide altitude spreads over a long session
        // fill the cache; starting over then costs one layout per label.
        if (m_labels.size() >= MaxCachedLabels)
            m_labels.clear();
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
        // The font must be the one paint sets on the painter, or Qt lays the text out again when
        // drawing.
        laidOut.prepare(QTransform(), m_font);
        it = m_labels.insert(text, laidOut);
    }
    return *it;
}
