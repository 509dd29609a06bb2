#pragma once
// The TCAS window's display: a Qt Quick item that paints the traffic display with QPainter. Each
// paint request reads the TCAS view model and the simulator-data mirror once, on the GUI thread,
// into a snapshot; the paint then draws that snapshot only.

#include <QQuickPaintedItem>

#include "yarvik/qml/TCASDisplayPainter.h"
#include "yarvik/qml/TCASDisplaySnapshot.h"

class TCASDisplay : public QQuickPaintedItem
{
    Q_OBJECT
    // The TCAS view model: range, mode, filter and tcasTrafficList.
    Q_PROPERTY(QObject* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    // The simulator-data mirror: own position, heading and altitude.
    Q_PROPERTY(QObject* simulatorData READ simulatorData WRITE setSimulatorData NOTIFY simulatorDataChanged)

public:
    explicit TCASDisplay(QQuickItem* parent = nullptr);

    QObject* viewModel() const { return m_viewModel; }
    void setViewModel(QObject* viewModel);
    QObject* simulatorData() const { return m_simulatorData; }
    void setSimulatorData(QObject* simulatorData);

    // Reads a new snapshot and paints it in the next frame.
    Q_INVOKABLE void requestPaint();

    void paint(QPainter* painter) override;

signals:
    void viewModelChanged();
    void simulatorDataChanged();
    // A paint has drawn its snapshot; on the GUI thread.
    void painted();

protected:
    void updatePolish() override;
    void componentComplete() override;

private:
    QObject* m_viewModel = nullptr;
    QObject* m_simulatorData = nullptr;
    TCASDisplaySnapshot m_snapshot;
    TCASDisplayPainter m_painter;
};
