/*
 * Passes each effect of the link straight to the view model that carries it out, keeping no state
 * besides the pointers. Calls run synchronously, so effects take hold in the order they arrive.
 * Two things are decided here: soundOf translates the link's sound names into the program's, and
 * the three traffic effects check for a missing TCAS view model. The other pointers are used
 * unchecked and must outlive this object's use.
 */
#include "yarvik/viewmodels/ViewModelLinkEffects.h"

#include "yarvik/sound/SoundType.h"
#include "yarvik/viewmodels/AudioSettingsViewModel.h"
#include "yarvik/viewmodels/ClockViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"
#include "yarvik/viewmodels/RadiosViewModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"

void ViewModelLinkEffects::showAlert(const QString& text) { m_main->showAlert(text); }

void ViewModelLinkEffects::appendActiveFrequencyMessageFormatted(const QString& source, const QString& message,
                                                                 const QString& color)
{
    m_messages->appendActiveFrequencyMessageFormatted(source, message, color);
}

void ViewModelLinkEffects::appendATISMessage(const QString& text) { m_messages->appendATISMessage(text); }

void ViewModelLinkEffects::appendATISATCList(const QString& callsign) { m_messages->appendATISATCList(callsign); }

void ViewModelLinkEffects::processInboundTextMessage(const QString& source, const QString& dest, const QString& message)
{
    m_messages->processInboundTextMessage(source, dest, message);
}

namespace
{
// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new LinkSound left out here.
SoundType soundOf(LinkSound sound)
{
    switch (sound)
    {
    case LinkSound::Connect: return SoundTypes::CONNECT;
    case LinkSound::Disconnect: return SoundTypes::DISCONNECT;
    case LinkSound::Frequency: return SoundTypes::FREQ;
    case LinkSound::FrequencyToMe: return SoundTypes::FREQ_ME;
    case LinkSound::Private: return SoundTypes::PRIVATE;
    case LinkSound::Wallop: return SoundTypes::WALLOP;
    case LinkSound::ForceActive: return SoundTypes::FORCE_ACT;
    case LinkSound::Broadcast: return SoundTypes::BROADCAST;
    case LinkSound::Error: return SoundTypes::ERROR;
    case LinkSound::SelcalBuzzer: return SoundTypes::SELCAL_BUZZER;
    }
    // Reached only by a value outside the cases above, which then sounds as an error.
    return SoundTypes::ERROR;
}
}

void ViewModelLinkEffects::playSound(LinkSound sound) { m_main->playSound(soundOf(sound)); }

void ViewModelLinkEffects::playSELCAL(const QString& code) { m_main->playSELCAL(code); }

void ViewModelLinkEffects::flashTaskbarIcon() { m_main->flashTaskbarIcon(); }

// The one effect that returns an answer, so it cannot be turned into a queued call like the void
// ones could.
bool ViewModelLinkEffects::messagesPopupVisible() const { return m_messages->messagesPopupVisible(); }

void ViewModelLinkEffects::transponderIdentAck() { m_radios->transponderIdentAck(); }

void ViewModelLinkEffects::updateRadioVolume(int radio, int volume) { m_radios->updateRadioVolume(radio, volume); }

void ViewModelLinkEffects::setRadioVoiceStatus(bool connected, bool transmitting, const QList<bool>& receiving)
{
    m_radios->setRadioVoiceStatus(connected, transmitting, receiving);
}

void ViewModelLinkEffects::setAudioEffects(bool enabled) { m_audio->setAudioEffects(enabled); }

void ViewModelLinkEffects::setAudioLocalTest(bool active) { m_audio->setAudioLocalTest(active); }

void ViewModelLinkEffects::pttKeyUpdated(const QString& keyName) { m_audio->pttKeyCaptured(keyName); }

void ViewModelLinkEffects::setConnected() { m_clock->setConnected(); }

// Emits the signal on the audio settings' behalf; Qt signals are public, so another class may do
// so.
void ViewModelLinkEffects::audioDeviceChanged() { emit m_audio->audioDeviceChanged(); }

void ViewModelLinkEffects::clearFlightPlan() { m_main->flightPlanModel()->clear(); }

void ViewModelLinkEffects::onFlightPlanReceived(const QString& plan)
{
    m_main->flightPlanModel()->onFlightPlanReceived(plan);
}

void ViewModelLinkEffects::updateTraffic(const QString& callsign, double latitude, double longitude, int altitude,
                                         int speed, int heading, int verticalSpeed, const QString& transponder,
                                         const QString& level)
{
    // On the GUI thread updateTraffic applies the report at once, so a clearTraffic that follows
    // also removes this target.
    if (m_tcas)
        m_tcas->updateTraffic(callsign, latitude, longitude, altitude, speed, heading, verticalSpeed, transponder,
                              level);
}

// Unlike playSound, this hands over the bare code: the TCAS view model weighs mode, mute and quiet
// window, and requests the sound itself.
void ViewModelLinkEffects::playAlertSound(int code)
{
    if (m_tcas)
        m_tcas->playAlertSound(code);
}

void ViewModelLinkEffects::clearTraffic()
{
    // clearTraffic does not change threads itself, unlike the two calls above, so it relies on
    // being called on the GUI thread.
    if (m_tcas)
        m_tcas->clearTraffic();
}
