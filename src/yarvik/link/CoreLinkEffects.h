#pragma once
// What the program does with the plugin's reports until the view models take them over: it plays
// the link's sounds and SELCAL calls through the sound service and logs alerts; messages, lists,
// the flight plan and TCAS traffic have no view yet and are left to the log lines of the link
// client.

#include "yarvik/link/UILinkEffects.h"

class SoundService;

class CoreLinkEffects : public UILinkEffects
{
public:
    explicit CoreLinkEffects(SoundService* sounds) : m_sounds(sounds) {}

    void showAlert(const QString& text) override;
    void appendActiveFrequencyMessageFormatted(const QString&, const QString&, const QString&) override {}
    void appendATISMessage(const QString&) override {}
    void appendATISATCList(const QString&) override {}
    void processInboundTextMessage(const QString&, const QString&, const QString&) override {}
    void playSound(int soundType) override;
    void playSELCAL(const QString& code) override;
    void flashTaskbarIcon() override {}
    bool messagesPopupVisible() const override { return false; }
    void transponderIdentAck() override {}
    void updateRadioVolume(int, int) override {}
    void setRadioVoiceStatus(bool, bool, const QList<bool>&) override {}
    void setAudioEffects(bool) override {}
    void setAudioLocalTest(bool) override {}
    void pttKeyUpdated(const QString&) override {}
    void setConnected() override {}
    void audioDeviceChanged() override {}
    void clearFlightPlan() override {}
    void onFlightPlanReceived(const QString&) override {}
    void updateTraffic(const QString&, double, double, int, int, int, int, const QString&, const QString&) override {}
    void playAlertSound(int) override {}

private:
    SoundService* m_sounds;
};
