/*
 * Passes audio choices out to the link and turns the reports that come back into property changes.
 * Device choices are marked in the local lists at once, whereas the effects and local test flags
 * change only through their setters, not through the requests. Those setters and the key report do
 * their comparing and writing inside the queued function, so the fields are touched on one thread.
 */
#include "yarvik/viewmodels/AudioSettingsViewModel.h"

#include "yarvik/link/ExternalInterfaceNetworkClient.h"
#include "yarvik/viewmodels/OnGuiThread.h"
#include "yarvik/viewmodels/PushToTalkKeyName.h"

AudioSettingsViewModel::AudioSettingsViewModel(ExternalInterfaceNetworkClient* link, QObject* parent)
    : QObject(parent), m_link(link), m_inputAudioDeviceListModel(new AudioDeviceListModel(this)),
      m_outputAudioDeviceListModel(new AudioDeviceListModel(this))
{
    // Without a link the lists exist but receive no reports; the request methods use the link
    // unchecked and so need one.
    if (!m_link)
        return;
    connect(m_link, &ExternalInterfaceNetworkClient::inputAudioDevicesReceived, m_inputAudioDeviceListModel,
            &AudioDeviceListModel::onDevicesReceived);
    connect(m_link, &ExternalInterfaceNetworkClient::outputAudioDevicesReceived, m_outputAudioDeviceListModel,
            &AudioDeviceListModel::onDevicesReceived);
}

void AudioSettingsViewModel::requestAudioInput(const QString& deviceId)
{
    m_link->Send_DATUM_AUDIO_INPUT(deviceId);
    m_inputAudioDeviceListModel->setSelectedDevice(deviceId);
}

void AudioSettingsViewModel::requestAudioOutput(const QString& deviceId)
{
    m_link->Send_DATUM_AUDIO_OUTPUT(deviceId);
    m_outputAudioDeviceListModel->setSelectedDevice(deviceId);
}

void AudioSettingsViewModel::requestAudioEffects(bool enabled) { m_link->Send_DATUM_AUDIO_EFFECTS(enabled); }

void AudioSettingsViewModel::requestAudioLocalTest(bool active) { m_link->Send_CL_REQUEST_AUDIO_LOCAL_TEST(active); }

// The empty string carries no key: it asks for a capture, whose result arrives in
// pttKeyCaptured().
void AudioSettingsViewModel::selectPTTKey() { m_link->Send_DATUM_AUDIO_PTT(std::string()); }

void AudioSettingsViewModel::setAudioEffects(bool enabled)
{
    onThreadOf(this, [this, enabled] {
        if (enabled == m_audioEffects)
            return;
        m_audioEffects = enabled;
        emit audioEffectsChanged();
    });
}

void AudioSettingsViewModel::setAudioLocalTest(bool active)
{
    onThreadOf(this, [this, active] {
        if (active == m_audioLocalTest)
            return;
        m_audioLocalTest = active;
        emit audioLocalTestChanged();
    });
}

void AudioSettingsViewModel::pttKeyCaptured(const QString& keycode)
{
    // The keycode is captured by value because the function may run after the caller's string is
    // gone.
    onThreadOf(this, [this, keycode] {
        const QString name = PushToTalkKeyName::fromKeycode(keycode);
        // An empty name leaves the last captured key in place.
        if (!name.isEmpty() && name != m_pttKeyName)
        {
            m_pttKeyName = name;
            emit pttKeyNameChanged();
        }
        // Sent even for an unchanged or empty name, so a view waiting for the capture learns that
        // it ended.
        emit pttKeyUpdated(name);
    });
}
