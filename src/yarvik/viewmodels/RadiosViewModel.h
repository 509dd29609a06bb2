#pragma once
// The radios the pilot works: the active radio and dual receive, tuning, the two volumes, the voice
// status (connected, transmitting, receiving on each radio), the emitting station's name shown
// beside a frequency, and the transponder's mode and ident. It turns what the pilot does into UI
// link messages and what the plugin reports into the views' values.
//
// Threads: the view model and the views belong to the GUI thread. The operations the link client
// calls may also be called from another thread: their changes are queued to the GUI thread in the
// order of the calls.

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "yarvik/viewmodels/QmlSingleton.h"

class ExternalInterfaceNetworkClient;
class ExternalUIConfiguration;

namespace yarvik
{
class SimulatorData;
}

class RadiosViewModel : public QObject, public QmlSingleton<RadiosViewModel>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool radioVoiceActive MEMBER m_radioVoiceActive NOTIFY radioVoiceStatusChanged)
    Q_PROPERTY(bool radioVoiceTx MEMBER m_radioVoiceTx NOTIFY radioVoiceStatusChanged)
    Q_PROPERTY(QList<bool> radioVoiceRx MEMBER m_radioVoiceRx NOTIFY radioVoiceStatusChanged)
    Q_PROPERTY(int radioCom1Volume MEMBER m_radioCom1Volume NOTIFY radioCom1VolumeChanged)
    Q_PROPERTY(int radioCom2Volume MEMBER m_radioCom2Volume NOTIFY radioCom2VolumeChanged)
    Q_PROPERTY(bool showEmittingStationName READ showEmittingStationName WRITE setShowEmittingStationName NOTIFY
                   showEmittingStationNameChanged)

public:
    // Sends through the link client, shows a new frequency in the mirror at once and keeps the
    // display option in the settings.
    RadiosViewModel(ExternalInterfaceNetworkClient* link, yarvik::SimulatorData* simulatorData,
                    ExternalUIConfiguration* settings, QObject* parent = nullptr);

    bool radioVoiceActive() const { return m_radioVoiceActive; }
    bool radioVoiceTx() const { return m_radioVoiceTx; }
    QList<bool> radioVoiceRx() const { return m_radioVoiceRx; }
    int radioCom1Volume() const { return m_radioCom1Volume; }
    int radioCom2Volume() const { return m_radioCom2Volume; }
    bool showEmittingStationName() const { return m_showEmittingStationName; }
    // Stores, signals and saves the setting, only when the value changes.
    void setShowEmittingStationName(bool show);

    // Invokables of the views.
    Q_INVOKABLE void setActiveRadio(int radioIndex);
    Q_INVOKABLE void toggleRadioDualReceive();
    // The frequency as typed ("122.800", "122.8"); outside the airband nothing is sent.
    Q_INVOKABLE void tuneRadioToFrequency(int radioIndex, const QString& frequency);
    Q_INVOKABLE void setRadioVolume(int radioIndex, int volume);
    Q_INVOKABLE void toggleTransponderMode();
    Q_INVOKABLE void transponderIdent();

    // Operations of the link client.
    void transponderIdentAck();
    void updateRadioVolume(int radio, int volume);
    void setRadioVoiceStatus(bool active, bool transmitting, const QList<bool>& receiving);

signals:
    void xpdrIdentAck();
    void radioVoiceStatusChanged();
    void showEmittingStationNameChanged();
    void radioCom1VolumeChanged(int volume);
    void radioCom2VolumeChanged(int volume);

private:
    ExternalInterfaceNetworkClient* m_link;
    yarvik::SimulatorData* m_simulatorData;
    ExternalUIConfiguration* m_settings;
    bool m_radioVoiceActive = false;
    bool m_radioVoiceTx = false;
    QList<bool> m_radioVoiceRx{false, false};
    int m_radioCom1Volume = 50;
    int m_radioCom2Volume = 50;
    bool m_showEmittingStationName = false;
};
