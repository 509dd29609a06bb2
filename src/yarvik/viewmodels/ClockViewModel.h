#pragma once
// The main screen's clock: the UTC time and the time online, and the program's 20 Hz tick. At
// rest it is idle: the tick thread wakes the GUI thread only when a clock text is due to change or
// someone listens to the tick.
//
// Threads: the view model and the views belong to the GUI thread; timerTick runs on the tick
// thread, setConnected may be called from any thread (the change is queued to the GUI thread).

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <chrono>
#include <functional>

#include "yarvik/viewmodels/QmlSingleton.h"

class ClockViewModel : public QObject, public QmlSingleton<ClockViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "" or "*", toggled at every tick.
    Q_PROPERTY(QString tickString READ tickString NOTIFY ticked)
    // The clock texts change once a minute: their own signals, not every tick, make the views read them.
    Q_PROPERTY(QString connectedSince READ connectedSince NOTIFY connectedSinceChanged)
    Q_PROPERTY(QString utcTime READ utcTime NOTIFY utcTimeChanged)

public:
    explicit ClockViewModel(QObject* parent = nullptr);

    // The clock the texts read (tests drive it). The tick thread reads it too, so it must be
    // callable from any thread.
    void setClock(std::function<QDateTime()> utcNow);

    QString tickString() const { return m_tickCount.load() % 2 ? QStringLiteral("*") : QString(); }
    // "hh:mm"; the online time "00:00" while not connected.
    QString connectedSince() const;
    QString utcTime() const;

    void tick();
    // The tick thread's tick, on that thread, with the ticks since its last call: the tick runs on
    // the GUI thread only when it has something to do there (someone listens to `ticked`, or a clock
    // text is due to change), so a tick at rest wakes nothing else. Returns how long the next ticks
    // have nothing to do: until a clock text is due, at most ten seconds, while nobody listens.
    std::chrono::milliseconds timerTick(int ticksPassed = 1);
    // Called when someone starts listening to `ticked` (the tick thread then ticks at once again).
    void setTickListenerArrived(std::function<void()> arrived);
    // The network session started: the online time counts from now.
    void setConnected();

signals:
    void ticked();
    void utcTimeChanged();
    void connectedSinceChanged();

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    QDateTime utcNow() const { return m_clock(); }
    // Emits the clock texts' change signals when the minute they show has moved on.
    void updateClock();

    std::function<QDateTime()> m_clock;
    std::atomic<quint32> m_tickCount{0};
    QDateTime m_connectionStart;
    // The minutes the clock texts last showed (minutes since the epoch, and online), to notice a change.
    qint64 m_utcMinute = -1;
    qint64 m_onlineMinute = -1;
    // Milliseconds since the epoch within which both clock texts stay as they are, for the tick
    // thread to tell when they are due (empty at first: the first tick tells the views the texts).
    std::atomic<qint64> m_clockStillFrom{0};
    std::atomic<qint64> m_clockStillUntil{0};
    std::function<void()> m_tickListenerArrived;
};
