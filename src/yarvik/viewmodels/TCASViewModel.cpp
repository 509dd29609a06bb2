/*
 * Keeps the reported targets and display settings for the window, and turns alert codes into sound
 * requests. Reports enter through updateTraffic and playAlertSound, which change to the object's
 * thread if needed and then run applyTraffic and applyAlert. applyTraffic stamps the target with
 * m_now, and cleanUpTraffic later measures its age by the same clock. applyAlert filters by sound
 * switch, mode and quiet window; alertPlayed opens that window and a single-shot timer closes it.
 */
#include "yarvik/viewmodels/TCASViewModel.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <iterator>

#include "yarvik/models/TCASTrafficModel.h"

namespace
{
// The display's ranges in nautical miles, nearest first: the range buttons step along them and
// stop at either end; a range off the scale steps to 5.
constexpr int RangeScale[] = {3, 5, 10, 15, 20, 40};

int rangeStep(int range, int direction)
{
    const auto* found = std::find(std::begin(RangeScale), std::end(RangeScale), range);
    if (found == std::end(RangeScale))
        return 5;
    // Signed, so that a step below index 0 can be clamped: 3 with -1 gives index -1, then 0, and
    // stays 3; 40 with +1 gives index 6, then 5, and stays 40.
    const std::ptrdiff_t last = std::ptrdiff_t(std::size(RangeScale)) - 1;
    return RangeScale[std::clamp<std::ptrdiff_t>(found - std::begin(RangeScale) + direction, 0, last)];
}

// The value after `value` in `cycle`, the first after the last; a value off the cycle stays.
template <typename T, std::size_t N>
T nextInCycle(T value, const T (&cycle)[N])
{
    const T* found = std::find(std::begin(cycle), std::end(cycle), value);
    return found == std::end(cycle) ? value : cycle[(std::size_t(found - std::begin(cycle)) + 1) % N];
}

// The aural alert of each alert code in mode TA/RA; none for 2 and above 15.
bool soundForCode(int code, SoundType& sound)
{
    switch (code)
    {
    case 1: sound = SoundType::TCAS_TRAFFIC; return true;
    case 3: sound = SoundType::TCAS_CLEAR; return true;
    case 4: sound = SoundType::TCAS_CLIMB; return true;
    case 5: sound = SoundType::TCAS_DESCEND; return true;
    case 6: sound = SoundType::TCAS_MONITOR_VS_1; return true;
    case 7: sound = SoundType::TCAS_MONITOR_VS_2; return true;
    case 8: sound = SoundType::TCAS_CLIMB_NOW; return true;
    case 9: sound = SoundType::TCAS_DESCEND_NOW; return true;
    case 10: sound = SoundType::TCAS_CLIMB_INCR; return true;
    case 11: sound = SoundType::TCAS_DESCEND_INCR; return true;
    case 12: sound = SoundType::TCAS_MONITOR_VS_3; return true;
    case 13: sound = SoundType::TCAS_MONITOR_VS_4; return true;
    case 14: sound = SoundType::TCAS_CLIMB_X; return true;
    case 15: sound = SoundType::TCAS_DESCEND_X; return true;
    default: return false;
    }
}
}  // namespace

TCASViewModel::TCASViewModel(QObject* parent)
    : QObject(parent), m_cleanUpTimer(new QTimer(this)), m_quietWindowTimer(new QTimer(this)),
      m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{
    m_quietWindowTimer->setSingleShot(true);
    connect(m_quietWindowTimer, &QTimer::timeout, this, &TCASViewModel::alertSoundCompleted);
    connect(this, &TCASViewModel::alertPlayed, this, &TCASViewModel::onAlertPlayed);
    connect(m_cleanUpTimer, &QTimer::timeout, this, &TCASViewModel::cleanUpTraffic);
    m_cleanUpTimer->start(m_timings.cleanUpIntervalMs);
}

// The targets are children of this object, so QObject deletes those still in the map.
TCASViewModel::~TCASViewModel() { m_cleanUpTimer->stop(); }

void TCASViewModel::setTimings(const Timings& timings)
{
    m_timings = timings;
    // Starting a running QTimer restarts it, so the new interval counts from now. The other two
    // waits are read at their next use; a quiet window already open keeps its old length.
    m_cleanUpTimer->start(m_timings.cleanUpIntervalMs);
}

void TCASViewModel::setClock(std::function<qint64()> nowSeconds) { m_now = std::move(nowSeconds); }

void TCASViewModel::setRange(int range)
{
    // Values off the button scale are accepted too; the next button press then brings the range to
    // 5.
    if (m_range == range)
        return;
    m_range = range;
    emit dataChanged();
}

void TCASViewModel::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit dataChanged();
}

void TCASViewModel::setFilter(Filter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    emit dataChanged();
}

void TCASViewModel::setSoundOn(bool soundOn)
{
    if (m_soundOn == soundOn)
        return;
    m_soundOn = soundOn;
    emit dataChanged();
}

QVariantMap TCASViewModel::tcasTrafficList() const
{
    QVariantMap map;
    // The map is built anew on each call but points to the live targets, which stay owned by this
    // object.
    for (auto it = m_traffic.cbegin(); it != m_traffic.cend(); ++it)
        map.insert(it.key(), QVariant::fromValue<QObject*>(it.value()));
    return map;
}

void TCASViewModel::increaseRange()
{
    m_range = rangeStep(m_range, +1);
    emit dataChanged();
}

void TCASViewModel::decreaseRange()
{
    m_range = rangeStep(m_range, -1);
    emit dataChanged();
}

void TCASViewModel::changeMode()
{
    m_mode = nextInCycle(m_mode, {STANDBY, TA, TA_RA});
    emit dataChanged();
}

void TCASViewModel::changeFilter()
{
    // BELOW is at index 3 of 4, and (3 + 1) % 4 = 0 leads back to ALL.
    m_filter = nextInCycle(m_filter, {ALL, NORMAL, ABOVE, BELOW});
    emit dataChanged();
}

void TCASViewModel::toggleSoundOn()
{
    m_soundOn = !m_soundOn;
    emit dataChanged();
}

bool TCASViewModel::onOwnThread() const { return QThread::currentThread() == thread(); }

void TCASViewModel::updateTraffic(const QString& callsign, double latitude, double longitude, int altitude, int speed,
                                  int heading, int verticalSpeed, const QString& xpdrMode,
                                  const QString& trafficTypeText)
{
    if (onOwnThread())
    {
        applyTraffic(callsign, latitude, longitude, altitude, speed, heading, verticalSpeed, xpdrMode, trafficTypeText);
        return;
    }
    // The lambda copies the strings, because the caller's references may be gone when the queued
    // call runs.
    QMetaObject::invokeMethod(
        this,
        [=, this] {
            applyTraffic(callsign, latitude, longitude, altitude, speed, heading, verticalSpeed, xpdrMode,
                         trafficTypeText);
        },
        Qt::QueuedConnection);
}

void TCASViewModel::applyTraffic(const QString& callsign, double latitude, double longitude, int altitude, int speed,
                                 int heading, int verticalSpeed, const QString& xpdrMode,
                                 const QString& trafficTypeText)
{
    // For a new callsign operator[] inserts a null pointer, and the reference lets the new target
    // be stored in that slot. A known callsign keeps its object, so pointers to it stay valid.
    TCASTrafficModel*& target = m_traffic[callsign];
    if (!target)
        target = new TCASTrafficModel(this);
    target->update(callsign, latitude, longitude, altitude, speed, heading, verticalSpeed, xpdrMode,
                   TCASTrafficModel::trafficTypeFromText(trafficTypeText), m_now());
}

void TCASViewModel::clearTraffic()
{
    // A view may still hold a target while it paints: deleted once control returns.
    for (TCASTrafficModel* target : std::as_const(m_traffic))
        target->deleteLater();
    m_traffic.clear();
}

void TCASViewModel::cleanUpTraffic()
{
    const qint64 now = m_now();
    for (auto it = m_traffic.begin(); it != m_traffic.end();)
    {
        // With the default 21 seconds, a target stamped 100 stays at 120 and goes at 121. The
        // check runs every 10 seconds by default, so a silent target can linger up to about 31.
        if (now - it.value()->lastUpdateSeconds() >= m_timings.forgetAfterSeconds)
        {
            // A view may still hold the target while it paints: deleted once control returns.
            it.value()->deleteLater();
            it = m_traffic.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void TCASViewModel::playAlertSound(int code)
{
    if (onOwnThread())
        applyAlert(code);
    else
        QMetaObject::invokeMethod(
            this, [this, code] { applyAlert(code); }, Qt::QueuedConnection);
}

void TCASViewModel::applyAlert(int code)
{
    qDebug().noquote() << "Play TCAS Alert:" << code;
    // Muted or in standby, a code is dropped before the quiet window is looked at, so even 0 or 3
    // does not close it then.
    if (!m_soundOn)
    {
        qDebug().noquote() << "TCAS Alert Sound Muted";
        return;
    }
    if (m_mode == STANDBY)
        return;
    if (m_quietWindowOpen)
    {
        // Both codes end the quiet window early: 0 then stops at the check below, while 3 goes on
        // and opens a new window.
        if (code != 0 && code != 3)
            return;
        m_quietWindowOpen = false;
        m_quietWindowTimer->stop();
    }
    if (code < 1)
        return;
    // The connection is direct on this thread, so onAlertPlayed has opened the window before the
    // sound is requested.
    emit alertPlayed();

    SoundType sound = SoundType::TCAS_TRAFFIC;
    // In TA soundForCode is not called, and a code from 1 up requests TCAS_TRAFFIC. In TA_RA the
    // code chooses: 4 gives TCAS_CLIMB, 2 requests nothing.
    if (m_mode == TA || (m_mode == TA_RA && soundForCode(code, sound)))
        emit playSoundRequested(sound);
}

void TCASViewModel::onAlertPlayed()
{
    if (m_quietWindowOpen)
        return;
    m_quietWindowOpen = true;
    // One timer: a window closed early by "clear" and opened again gets its full time.
    m_quietWindowTimer->start(m_timings.quietWindowMs);
}

void TCASViewModel::alertSoundCompleted() { m_quietWindowOpen = false; }
