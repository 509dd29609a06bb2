#pragma once
// What the UI link client asks of the view models when the plugin reports something: the main
// view model's messages, sounds and states, the flight-plan model and the TCAS view model (the
// program's ViewModelLinkEffects hands them to the real view models). The
// link client calls every operation on the GUI thread, one at a time, in the order the frames
// arrived.

#include <QList>
#include <QString>

class QObject;

// The sounds the link client asks for, named here so the link needs nothing from the sound room;
// the program's effects choose the sound file for each.
enum class LinkSound
{
    Connect,
    Disconnect,
    Frequency,
    FrequencyToMe,
    Private,
    Wallop,
    ForceActive,
    Broadcast,
    Error,
    SelcalBuzzer,
};

class UILinkEffects
{
public:
    virtual ~UILinkEffects() = default;

    // Main view model.
    virtual void showAlert(const QString& text) = 0;
    virtual void appendActiveFrequencyMessageFormatted(const QString& source, const QString& message,
                                                       const QString& color) = 0;
    virtual void appendATISMessage(const QString& text) = 0;
    virtual void appendATISATCList(const QString& callsign) = 0;
    virtual void processInboundTextMessage(const QString& source, const QString& dest, const QString& message) = 0;
    virtual void playSound(LinkSound sound) = 0;
    virtual void playSELCAL(const QString& code) = 0;
    virtual void flashTaskbarIcon() = 0;
    virtual bool messagesPopupVisible() const = 0;
    virtual void transponderIdentAck() = 0;
    virtual void updateRadioVolume(int radio, int volume) = 0;
    virtual void setRadioVoiceStatus(bool connected, bool transmitting, const QList<bool>& receiving) = 0;
    virtual void setAudioEffects(bool enabled) = 0;
    virtual void setAudioLocalTest(bool active) = 0;
    virtual void pttKeyUpdated(const QString& keyName) = 0;
    virtual void setConnected() = 0;
    // Announced after the link client emitted the new device lists.
    virtual void audioDeviceChanged() = 0;

    // Flight-plan model.
    virtual void clearFlightPlan() = 0;
    virtual void onFlightPlanReceived(const QString& plan) = 0;

    // TCAS view model.
    virtual void updateTraffic(const QString& callsign, double latitude, double longitude, int altitude, int speed,
                               int heading, int verticalSpeed, const QString& transponder, const QString& level) = 0;
    virtual void playAlertSound(int code) = 0;
    // Forgets every target at once (the network connection ended).
    virtual void clearTraffic() = 0;
};
