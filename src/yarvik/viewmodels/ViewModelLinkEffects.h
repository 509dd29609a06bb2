#pragma once
// What the plugin's reports do in the program: the link client's effects handed to the main view
// model and its flight plan, the messages, the radios, the audio settings, the clock and the TCAS
// view model. The link client calls them on the GUI thread in arrival order.

#include "yarvik/link/UILinkEffects.h"

class AudioSettingsViewModel;
class ClockViewModel;
class MainViewModel;
class MessagesViewModel;
class RadiosViewModel;
class TCASViewModel;

class ViewModelLinkEffects : public UILinkEffects
{
public:
    // The TCAS view model may be null (its effects are then dropped); the others may not.
    ViewModelLinkEffects(MainViewModel* main, MessagesViewModel* messages, RadiosViewModel* radios,
                         AudioSettingsViewModel* audio, ClockViewModel* clock, TCASViewModel* tcas)
        : m_main(main), m_messages(messages), m_radios(radios), m_audio(audio), m_clock(clock), m_tcas(tcas)
    {
    }

    void showAlert(const QString& text) override;
    void appendActiveFrequencyMessageFormatted(const QString& source, const QString& message,
                                               const QString& color) override;
    void appendATISMessage(const QString& text) override;
    void appendATISATCList(const QString& callsign) override;
    void processInboundTextMessage(const QString& source, const QString& dest, const QString& message) override;
    void playSound(LinkSound sound) override;
    void playSELCAL(const QString& code) override;
    void flashTaskbarIcon() override;
    bool messagesPopupVisible() const override;
    void transponderIdentAck() override;
    void updateRadioVolume(int radio, int volume) override;
    void setRadioVoiceStatus(bool connected, bool transmitting, const QList<bool>& receiving) override;
    void setAudioEffects(bool enabled) override;
    void setAudioLocalTest(bool active) override;
    void pttKeyUpdated(const QString& keyName) override;
    void setConnected() override;
    void audioDeviceChanged() override;
    void clearFlightPlan() override;
    void onFlightPlanReceived(const QString& plan) override;
    void updateTraffic(const QString& callsign, double latitude, double longitude, int altitude, int speed, int heading,
                       int verticalSpeed, const QString& transponder, const QString& level) override;
    void playAlertSound(int code) override;
    void clearTraffic() override;

private:
    MainViewModel* m_main;
    MessagesViewModel* m_messages;
    RadiosViewModel* m_radios;
    AudioSettingsViewModel* m_audio;
    ClockViewModel* m_clock;
    TCASViewModel* m_tcas;
};
