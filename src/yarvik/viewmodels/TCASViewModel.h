#pragma once
// The TCAS window's view model: the targets the plugin reports, keyed by callsign and forgotten
// when they stop reporting, the window's display settings (range, mode, filter, sound) and the
// aural alerts.
//
// Threads: the UI link may report traffic and alerts from any thread; both are carried over to
// this object's (GUI) thread in arrival order. The map and its targets are created, changed,
// read and deleted there only, so the window's reads never race an update.

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "yarvik/sound/SoundType.h"
#include "yarvik/viewmodels/QmlSingleton.h"

class TCASTrafficModel;

class TCASViewModel : public QObject, public QmlSingleton<TCASViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Mode
    {
        STANDBY = 0,
        TA = 1,
        TA_RA = 2
    };
    Q_ENUM(Mode)
    enum Filter
    {
        ALL = 0,
        NORMAL = 1,
        ABOVE = 2,
        BELOW = 3
    };
    Q_ENUM(Filter)

private:
    Q_PROPERTY(int range READ range WRITE setRange NOTIFY dataChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY dataChanged)
    Q_PROPERTY(Filter filter READ filter WRITE setFilter NOTIFY dataChanged)
    Q_PROPERTY(bool soundOn READ soundOn WRITE setSoundOn NOTIFY dataChanged)
    Q_PROPERTY(QVariantMap tcasTrafficList READ tcasTrafficList NOTIFY dataChanged)

public:
    // The waits of the view model; tests shorten them.
    struct Timings
    {
        int cleanUpIntervalMs = 10000;
        // A target whose last report is this many whole seconds old or older is forgotten.
        int forgetAfterSeconds = 21;
        // After an alert sounds, further alerts other than "clear" and 0 stay silent this long.
        int quietWindowMs = 3000;
    };

    explicit TCASViewModel(QObject* parent = nullptr);
    ~TCASViewModel() override;

    void setTimings(const Timings& timings);
    // Seconds since the epoch; the system clock unless a test drives it.
    void setClock(std::function<qint64()> nowSeconds);

    int range() const { return m_range; }
    void setRange(int range);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    bool soundOn() const { return m_soundOn; }
    void setSoundOn(bool soundOn);
    // Callsign to target (a TCASTrafficModel object).
    QVariantMap tcasTrafficList() const;
    // The target of that callsign, or none.
    TCASTrafficModel* target(const QString& callsign) const { return m_traffic.value(callsign); }
    bool quietWindowOpen() const { return m_quietWindowOpen; }

    Q_INVOKABLE void increaseRange();
    Q_INVOKABLE void decreaseRange();
    Q_INVOKABLE void changeMode();
    Q_INVOKABLE void changeFilter();
    Q_INVOKABLE void toggleSoundOn();

    // One target report of the plugin's TCAS; any thread.
    void updateTraffic(const QString& callsign, double latitude, double longitude, int altitude, int speed, int heading,
                       int verticalSpeed, const QString& xpdrMode, const QString& trafficTypeText);
    // One alert code of the plugin's TCAS; any thread.
    void playAlertSound(int code);

public slots:
    // Forgets the targets that stopped reporting; runs on the view model's timer.
    void cleanUpTraffic();
    // Forgets every target now (the network connection ended); GUI thread.
    void clearTraffic();

signals:
    void dataChanged();
    void alertPlayed();
    // The aural alert to play; connected to the main view model's sounds.
    void playSoundRequested(SoundType type);

private slots:
    void onAlertPlayed();
    void alertSoundCompleted();

private:
    bool onOwnThread() const;
    void applyTraffic(const QString& callsign, double latitude, double longitude, int altitude, int speed, int heading,
                      int verticalSpeed, const QString& xpdrMode, const QString& trafficTypeText);
    void applyAlert(int code);

    int m_range = 10;
    Mode m_mode = STANDBY;
    Filter m_filter = NORMAL;
    bool m_soundOn = true;
    bool m_quietWindowOpen = false;
    QHash<QString, TCASTrafficModel*> m_traffic;
    QTimer* m_cleanUpTimer;
    QTimer* m_quietWindowTimer;
    Timings m_timings;
    std::function<qint64()> m_now;
};
