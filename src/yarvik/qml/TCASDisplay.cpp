#include "yarvik/qml/TCASDisplay.h"

#include <QMetaObject>

TCASDisplay::TCASDisplay(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    // A black display, opaque like the window behind it.
    setFillColor(Qt::black);
    setOpaquePainting(true);
}

void TCASDisplay::setViewModel(QObject* viewModel)
{
    if (m_viewModel == viewModel)
        return;
    m_viewModel = viewModel;
    emit viewModelChanged();
    requestPaint();
}

void TCASDisplay::setSimulatorData(QObject* simulatorData)
{
    if (m_simulatorData == simulatorData)
        return;
    m_simulatorData = simulatorData;
    emit simulatorDataChanged();
    requestPaint();
}

void TCASDisplay::requestPaint()
{
    // The snapshot is taken in the polish step, just before the frame, so that several requests
    // in one turn of the event loop read the models once.
    polish();
    update();
}

void TCASDisplay::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    requestPaint();
}

void TCASDisplay::updatePolish() { m_snapshot = TCASDisplaySnapshot::read(m_viewModel, m_simulatorData); }

void TCASDisplay::paint(QPainter* painter)
{
    // Runs while the GUI thread waits for the frame's synchronisation: it reads the snapshot only.
    m_painter.paint(*painter, size(), m_snapshot);
    QMetaObject::invokeMethod(this, &TCASDisplay::painted, Qt::AutoConnection);
}
