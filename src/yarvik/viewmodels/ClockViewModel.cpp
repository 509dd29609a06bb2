#include "yarvik/viewmodels/ClockViewModel.h"

#include <QMetaMethod>
#include <QTime>

#include <algorithm>

#include "yarvik/viewmodels/OnGuiThread.h"

ClockViewModel::ClockViewModel(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void ClockViewModel::setClock(std::function<QDateTime()> utcNow) { m_clock = std::move(utcNow); }

void ClockViewModel::setConnected()
{
    onThreadOf(this, [this] {
        m_connectionStart = utcNow();
        updateClock();
    });
}

void ClockViewModel::tick()
{
    ++m_tickCount;
    emit ticked();
    updateClock();
}

std::chrono::milliseconds ClockViewModel::timerTick(int ticksPassed)
{
    m_tickCount += quint32(ticksPassed);
    static const QMetaMethod tickedSignal = QMetaMethod::fromSignal(&ClockViewModel::ticked);
    const bool heard = isSignalConnected(tickedSignal);
    const qint64 now = utcNow().toMSecsSinceEpoch();
    const qint64 stillUntil = m_clockStillUntil.load();
    const bool clockDue = now < m_clockStillFrom.load() || now >= stillUntil;
    // At most ten seconds: a clock set or a listener that arrived unannounced waits no longer; each wake-up
    // of a thread that slept long costs a few milliseconds of CPU on a virtual machine.
    if (!heard && !clockDue)
        return std::chrono::milliseconds(std::min<qint64>(stillUntil - now, 10000));
    QMetaObject::invokeMethod(
        this,
        [this, heard] {
            if (heard)
                emit ticked();
            updateClock();
        },
        Qt::QueuedConnection);
    return std::chrono::milliseconds(0);
}

void ClockViewModel::setTickListenerArrived(std::function<void()> arrived)
{
    m_tickListenerArrived = std::move(arrived);
}

void ClockViewModel::connectNotify(const QMetaMethod& signal)
{
    if (signal == QMetaMethod::fromSignal(&ClockViewModel::ticked) && m_tickListenerArrived)
        m_tickListenerArrived();
}

// On the GUI thread, when a clock text may have changed; the texts are formatted only when a view
// reads them after a change.
void ClockViewModel::updateClock()
{
    const QDateTime now = utcNow();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 utcMinute = nowMs / 60000;
    if (utcMinute != m_utcMinute)
    {
        m_utcMinute = utcMinute;
        emit utcTimeChanged();
    }
    const qint64 onlineMinute = m_connectionStart.isValid() ? m_connectionStart.msecsTo(now) / 60000 : -1;
    if (onlineMinute != m_onlineMinute)
    {
        m_onlineMinute = onlineMinute;
        emit connectedSinceChanged();
    }
    // Both texts stay until the next minute of either; a clock set back makes them due at once.
    qint64 from = utcMinute * 60000;
    qint64 until = from + 60000;
    if (m_connectionStart.isValid())
    {
        const qint64 startMs = m_connectionStart.toMSecsSinceEpoch();
        const qint64 onlineMinuteStart = nowMs - ((nowMs - startMs) % 60000 + 60000) % 60000;
        from = std::max(from, onlineMinuteStart);
        until = std::min(until, onlineMinuteStart + 60000);
    }
    m_clockStillFrom = from;
    m_clockStillUntil = until;
}

QString ClockViewModel::utcTime() const { return utcNow().toString(QStringLiteral("hh:mm")); }

QString ClockViewModel::connectedSince() const
{
    if (!m_connectionStart.isValid())
        return QStringLiteral("00:00");
    const qint64 elapsed = m_connectionStart.msecsTo(utcNow());
    return QTime(0, 0).addMSecs(int(elapsed % (24LL * 3600 * 1000))).toString(QStringLiteral("hh:mm"));
}
