#pragma once
// The user interface's mirror of the plugin's state as the UI link reports it: own aircraft
// position and altitudes, transponder, the two COM radios, the network session's status and
// callsign. The link client carries every update over to this object's (GUI) thread in arrival
// order, so every setter runs, and every notify signal is emitted, on the GUI thread.

#include "common/ConnectionState.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace yarvik
{
class SimulatorData : public QObject
{
    Q_OBJECT
public:
    // The plugin's network connection state, as the UI link carries it.
    enum NetworkStatus
    {
        DISCONNECTED = WireValue(ConnectionState::Disconnected),
        CONNECTING = WireValue(ConnectionState::Connecting),
        CONNECTED = WireValue(ConnectionState::Connected),
    };
    Q_ENUM(NetworkStatus)
    enum TransponderMode
    {
        STANDBY = 0,
        ALTICODER = 1
    };
    Q_ENUM(TransponderMode)

    Q_PROPERTY(bool onGround READ onGround WRITE setOnGround NOTIFY onGroundChanged)
    Q_PROPERTY(NetworkStatus networkStatus READ networkStatus WRITE setNetworkStatus NOTIFY networkStatusChanged)
    Q_PROPERTY(QString networkCallsign READ networkCallsign WRITE setNetworkCallsign NOTIFY networkCallsignChanged)
    Q_PROPERTY(int altitude READ altitude NOTIFY altitudeChanged)
    Q_PROPERTY(int roundedAltitude READ roundedAltitude NOTIFY altitudeChanged)
    Q_PROPERTY(int pressureAltitude READ pressureAltitude NOTIFY altitudeChanged)
    Q_PROPERTY(int xpdrCodeA READ xpdrCodeA WRITE setXpdrCodeA NOTIFY xpdrCodeAChanged)
    Q_PROPERTY(TransponderMode xpdrMode READ xpdrMode WRITE setXpdrMode NOTIFY xpdrModeChanged)
    Q_PROPERTY(int radioCom1Freq READ radioCom1Freq WRITE setRadioCom1Freq NOTIFY radioCom1FreqChanged)
    Q_PROPERTY(QString radioCom1Name READ radioCom1Name WRITE setRadioCom1Name NOTIFY radioCom1NameChanged)
    Q_PROPERTY(QStringList radioCom1EmittingStations READ radioCom1EmittingStations WRITE setRadioCom1EmittingStations
                   NOTIFY radioCom1EmittingStationsChanged)
    Q_PROPERTY(int radioCom2Freq READ radioCom2Freq WRITE setRadioCom2Freq NOTIFY radioCom2FreqChanged)
    Q_PROPERTY(QString radioCom2Name READ radioCom2Name WRITE setRadioCom2Name NOTIFY radioCom2NameChanged)
    Q_PROPERTY(QStringList radioCom2EmittingStations READ radioCom2EmittingStations WRITE setRadioCom2EmittingStations
                   NOTIFY radioCom2EmittingStationsChanged)
    Q_PROPERTY(int radioActive READ radioActive WRITE setRadioActive NOTIFY radioActiveChanged)
    Q_PROPERTY(bool radioDualReceive READ radioDualReceive WRITE setRadioDualReceive NOTIFY radioDualReceiveChanged)
    Q_PROPERTY(bool tagging READ tagging WRITE setTagging NOTIFY taggingChanged)

public:
    explicit SimulatorData(QObject* parent = nullptr);

    Q_INVOKABLE double latitude() const { return m_latitude; }
    Q_INVOKABLE double longitude() const { return m_longitude; }
    Q_INVOKABLE double heading() const { return m_heading; }
    // The heading in whole tens of degrees, rounded down: 359.9 gives 350.
    Q_INVOKABLE int roundedHeading() const;
    Q_INVOKABLE int altitude() const { return m_altitude; }
    // The altitude in whole hundreds of feet, towards zero: 1299 gives 1200, -150 gives -100.
    Q_INVOKABLE int roundedAltitude() const { return m_altitude / 100 * 100; }
    Q_INVOKABLE int pressureAltitude() const { return m_pressureAltitude; }

    bool onGround() const { return m_onGround; }
    NetworkStatus networkStatus() const { return m_networkStatus; }
    QString networkCallsign() const { return m_networkCallsign; }
    int xpdrCodeA() const { return m_xpdrCodeA; }
    TransponderMode xpdrMode() const { return m_xpdrMode; }
    int radioCom1Freq() const { return m_radioCom1Freq; }
    QString radioCom1Name() const { return m_radioCom1Name; }
    QStringList radioCom1EmittingStations() const { return m_radioCom1EmittingStations; }
    int radioCom2Freq() const { return m_radioCom2Freq; }
    QString radioCom2Name() const { return m_radioCom2Name; }
    QStringList radioCom2EmittingStations() const { return m_radioCom2EmittingStations; }
    int radioActive() const { return m_radioActive; }
    bool radioDualReceive() const { return m_radioDualReceive; }
    bool tagging() const { return m_tagging; }

    // Each setter stores and signals only when the value changed.
    void setOnGround(bool onGround);
    void setNetworkStatus(NetworkStatus status);
    // From the link: a number that is no connection state changes nothing.
    void setNetworkStatus(int status)
    {
        if (status == DISCONNECTED || status == CONNECTING || status == CONNECTED)
            setNetworkStatus(static_cast<NetworkStatus>(status));
    }
    void setNetworkCallsign(const QString& callsign);
    void setXpdrCodeA(int code);
    void setXpdrMode(TransponderMode mode);
    // From the link: a number that is neither mode is no transponder mode and changes nothing.
    void setXpdrMode(int mode)
    {
        if (mode == STANDBY || mode == ALTICODER)
            setXpdrMode(static_cast<TransponderMode>(mode));
    }
    void setRadioCom1Freq(int kHz);
    void setRadioCom1Name(const QString& name);
    void setRadioCom1EmittingStations(QStringList stations);
    void setRadioCom2Freq(int kHz);
    void setRadioCom2Name(const QString& name);
    void setRadioCom2EmittingStations(QStringList stations);
    void setRadioActive(int radio);
    void setRadioDualReceive(bool on);
    void setTagging(bool on);

    // Latitude and longitude stored silently; altitudes rounded to whole feet and signalled once
    // when either changed.
    void setPosition(double latitude, double longitude, double altitude, bool onGround, double pressureAltitude);
    // Stores the heading; pitch and bank are not used by the program.
    void setAttitude(double pitch, double bank, double heading);

    // Whether a SELCAL call on this frequency (kHz) is heard: on either radio with dual receive,
    // else on the active radio only.
    bool isSELCALTonePlayed(quint32 kHz) const;

signals:
    void onGroundChanged();
    void networkStatusChanged();
    void networkCallsignChanged();
    void altitudeChanged();
    void xpdrCodeAChanged();
    void xpdrModeChanged();
    void radioCom1FreqChanged();
    void radioCom1NameChanged();
    void radioCom1EmittingStationsChanged();
    void radioCom2FreqChanged();
    void radioCom2NameChanged();
    void radioCom2EmittingStationsChanged();
    void radioActiveChanged();
    void radioDualReceiveChanged();
    void taggingChanged();

private:
    bool m_onGround = true;
    NetworkStatus m_networkStatus = DISCONNECTED;
    QString m_networkCallsign;
    int m_altitude = 0;
    int m_pressureAltitude = 0;
    int m_xpdrCodeA = 0;
    TransponderMode m_xpdrMode = STANDBY;
    int m_radioCom1Freq = 0;
    QString m_radioCom1Name;
    QStringList m_radioCom1EmittingStations;
    int m_radioCom2Freq = 0;
    QString m_radioCom2Name;
    QStringList m_radioCom2EmittingStations;
    int m_radioActive = 1;
    bool m_radioDualReceive = false;
    bool m_tagging = false;
    double m_latitude = 0.0;
    double m_longitude = 0.0;
    double m_heading = 0.0;
};
}  // namespace yarvik
