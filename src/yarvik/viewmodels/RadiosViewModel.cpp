/*
 * Passes the pilot's radio and transponder actions to the link client and turns the plugin's
 * reports into values and signals for the views. Volume and voice reports go through onThreadOf,
 * so the members change on this object's thread. Tuning also writes the simulator mirror, which
 * dual receive reads back to know what to toggle. The link must exist, as it is used unchecked,
 * while the mirror and the settings may be null.
 */
#include "yarvik/viewmodels/RadiosViewModel.h"

#include <QtDebug>

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/viewmodels/DotCommands.h"
#include "yarvik/viewmodels/OnGuiThread.h"

RadiosViewModel::RadiosViewModel(ExternalInterfaceNetworkClient* link, yarvik::SimulatorData* simulatorData,
                                 ExternalUIConfiguration* settings, QObject* parent)
    : QObject(parent), m_link(link), m_simulatorData(simulatorData), m_settings(settings)
{
    // Set directly, so loading the stored option neither signals nor saves it again; without
    // settings it stays false.
    if (m_settings)
        m_showEmittingStationName = m_settings->showEmittingStationName();
}

// --- What the pilot does -------------------------------------------------------------------------

void RadiosViewModel::setActiveRadio(int radioIndex) { m_link->Send_DATUM_RADIO_ACTIVEINDEX(uint8_t(radioIndex)); }

void RadiosViewModel::toggleRadioDualReceive()
{
    // The message carries the wanted state, not a toggle, so the current one comes from the
    // mirror; without a mirror it counts as off and true is sent.
    const bool dualReceive = m_simulatorData && m_simulatorData->radioDualReceive();
    m_link->Send_DATUM_RADIO_DUAL_RECEIVE(!dualReceive);
}

void RadiosViewModel::tuneRadioToFrequency(int radioIndex, const QString& frequency)
{
    const std::optional<quint32> kHz = DotCommands::frequencyKHz(frequency);
    // Leaving before the send and the mirror write keeps a rejected entry from being shown as
    // tuned.
    if (!kHz)
    {
        qDebug().noquote() << "Not tuning COM" << radioIndex << "to" << frequency << "(outside the airband)";
        return;
    }
    m_link->Send_CL_RADIO_TUNE_FREQ(uint8_t(radioIndex), *kHz);
    // Shown at once; the plugin's report follows.
    if (!m_simulatorData)
        return;
    // Other indexes are still sent above but have no frequency to update here.
    if (radioIndex == 1)
        m_simulatorData->setRadioCom1Freq(int(*kHz));
    else if (radioIndex == 2)
        m_simulatorData->setRadioCom2Freq(int(*kHz));
}

void RadiosViewModel::setRadioVolume(int radioIndex, int volume)
{
    qDebug().noquote() << "Set COM" << radioIndex << "volume" << volume;
    // Each cast keeps only the low eight bits, so callers must stay within 0 to 255: 300 would go
    // out as 44. The volume member is left alone until updateRadioVolume runs.
    m_link->Send_DATUM_RADIO_VOLUME(uint8_t(radioIndex), uint8_t(volume));
}

void RadiosViewModel::toggleTransponderMode() { m_link->Send_CL_TRANSPONDER_TOGGLE(); }

void RadiosViewModel::transponderIdent() { m_link->Send_CL_TRANSPONDER_IDENT(); }

// --- What the plugin reports ---------------------------------------------------------------------

void RadiosViewModel::transponderIdentAck() { emit xpdrIdentAck(); }

void RadiosViewModel::updateRadioVolume(int radio, int volume)
{
    onThreadOf(this, [this, radio, volume] {
        // Any number other than 1 counts as COM2.
        if (radio == 1)
        {
            m_radioCom1Volume = volume;
            emit radioCom1VolumeChanged(volume);
        }
        else
        {
            m_radioCom2Volume = volume;
            emit radioCom2VolumeChanged(volume);
        }
    });
}

void RadiosViewModel::setRadioVoiceStatus(bool active, bool transmitting, const QList<bool>& receiving)
{
    // Captured by value, because a queued change runs after the caller has returned. One signal
    // follows all three assignments, so views never read a mix of old and new status.
    onThreadOf(this, [this, active, transmitting, receiving] {
        m_radioVoiceActive = active;
        m_radioVoiceTx = transmitting;
        m_radioVoiceRx = receiving;
        emit radioVoiceStatusChanged();
    });
}

// --- The display option --------------------------------------------------------------------------

void RadiosViewModel::setShowEmittingStationName(bool show)
{
    if (show == m_showEmittingStationName)
        return;
    m_showEmittingStationName = show;
    // Without settings the choice lasts only as long as this object.
    if (m_settings)
    {
        m_settings->setShowEmittingStationName(show);
        m_settings->saveConfiguration();
    }
    emit showEmittingStationNameChanged();
}
