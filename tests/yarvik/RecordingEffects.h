/*
 * Each override turns its arguments into one string and passes it to record(), which checks the
 * calling thread and then appends the string to calls. A test drives the link client with this
 * object and compares the list afterwards. The one query, messagesPopupVisible(), answers from a
 * field the test sets; it checks the thread but adds no entry. The application object must exist
 * before the first call, because the thread check reads its thread.
 */
#pragma once
// A stand-in for the view models that records every call the link client makes, as text, and
// counts calls that did not run on the GUI thread.

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include "yarvik/link/UILinkEffects.h"

class RecordingEffects : public UILinkEffects
{
public:
    // In call order. The word before the bracket is often shorter than the method's name, such as
    // "frequency" or "atis", so expected texts must use the word given here.
    QStringList calls;
    int offGuiThread = 0;
    bool popupVisible = false;

    void showAlert(const QString& text) override { record("showAlert(" + text + ")"); }
    void appendActiveFrequencyMessageFormatted(const QString& source, const QString& message,
                                               const QString& color) override
    {
        record("frequency(" + source + "|" + message + "|" + color + ")");
    }
    void appendATISMessage(const QString& text) override { record("atis(" + text + ")"); }
    void appendATISATCList(const QString& callsign) override { record("airportAtc(" + callsign + ")"); }
    void processInboundTextMessage(const QString& source, const QString& dest, const QString& message) override
    {
        record("inbound(" + source + "|" + dest + "|" + message + ")");
    }
    void playSound(LinkSound sound) override { record("sound(" + QString::number(static_cast<int>(sound)) + ")"); }
    void playSELCAL(const QString& code) override { record("selcal(" + code + ")"); }
    void flashTaskbarIcon() override { record("flash()"); }
    bool messagesPopupVisible() const override
    {
        // The interface makes this query const, while checkThread() may raise the counter, hence
        // the cast.
        const_cast<RecordingEffects*>(this)->checkThread();
        return popupVisible;
    }
    void transponderIdentAck() override { record("identAck()"); }
    void updateRadioVolume(int radio, int volume) override { record(QString("volume(%1|%2)").arg(radio).arg(volume)); }
    void setRadioVoiceStatus(bool connected, bool transmitting, const QList<bool>& receiving) override
    {
        // One digit per radio: connected, not transmitting and receiving {true, false} give
        // "voiceStatus(1|0|10)".
        QString flags;
        for (bool r : receiving)
            flags += r ? "1" : "0";
        record(QString("voiceStatus(%1|%2|%3)").arg(connected).arg(transmitting).arg(flags));
    }
    void setAudioEffects(bool enabled) override { record(QString("audioEffects(%1)").arg(enabled)); }
    void setAudioLocalTest(bool active) override { record(QString("localTest(%1)").arg(active)); }
    void pttKeyUpdated(const QString& keyName) override { record("ptt(" + keyName + ")"); }
    void setConnected() override { record("setConnected()"); }
    void audioDeviceChanged() override { record("audioDeviceChanged()"); }
    void clearFlightPlan() override { record("clearFlightPlan()"); }
    void onFlightPlanReceived(const QString& plan) override { record("flightPlan(" + plan + ")"); }
    void updateTraffic(const QString& callsign, double latitude, double longitude, int altitude, int speed, int heading,
                       int verticalSpeed, const QString& transponder, const QString& level) override
    {
        // Numbers take arg()'s default format of six significant digits, so a latitude of
        // 50.123456 is recorded as 50.1235. The last two texts go in together, so a marker inside
        // the transponder text is not replaced by the level.
        record(QString("traffic(%1|%2|%3|%4|%5|%6|%7|%8|%9)")
                   .arg(callsign)
                   .arg(latitude)
                   .arg(longitude)
                   .arg(altitude)
                   .arg(speed)
                   .arg(heading)
                   .arg(verticalSpeed)
                   .arg(transponder, level));
    }
    void playAlertSound(int code) override { record("tcasAlert(" + QString::number(code) + ")"); }
    void clearTraffic() override { record("clearTraffic()"); }

private:
    void checkThread()
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            ++offGuiThread;
    }
    void record(const QString& call)
    {
        checkThread();
        calls.append(call);
    }
};
