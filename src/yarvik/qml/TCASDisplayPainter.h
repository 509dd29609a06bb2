#pragma once
// Paints the TCAS display from a snapshot with QPainter: the own aircraft in the centre with the
// heading up, the range marks, and each target with its symbol by threat level, its relative
// altitude and a climb or descent arrow.
//
// What does not move between paints (range text, own ship, rings, the standby notice) is drawn once
// into a layer kept until the size, range or mode changes; the labels' text is laid out once per
// distinct label. A painter serves one display and is used from one thread at a time.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QStaticText>

#include "yarvik/qml/TCASDisplaySnapshot.h"

class QPainter;

class TCASDisplayPainter
{
public:
    TCASDisplayPainter();

    // Paints the whole display of that size (logical pixels) over whatever the device held.
    void paint(QPainter& painter, QSizeF size, const TCASDisplaySnapshot& snapshot);

    // Whether the filter shows a target at that relative altitude (feet), limits included.
    static bool passesFilter(int filter, int relativeAltitude);

private:
    struct Geometry
    {
        double centerX;
        double centerY;
        double radius;
    };
    static Geometry geometryOf(QSizeF size);

    void paintStaticLayer(QPainter& painter, QSizeF size, const TCASDisplaySnapshot& snapshot);
    void drawStaticParts(QPainter& painter, const Geometry& geometry, const TCASDisplaySnapshot& snapshot) const;
    void drawTarget(QPainter& painter, const Geometry& geometry, int range, const TCASDisplaySnapshot::Target& target);
    const QStaticText& label(const QString& text);

    QFont m_font;
    double m_ascent;
    QImage m_layer;
    QSizeF m_layerSize;
    int m_layerRange = -1;
    int m_layerMode = -1;
    QHash<QString, QStaticText> m_labels;
};
