#pragma once
// A voice stand-in that does no audio: it keeps the state the core asks for, records every call
// as one text line, and lets tests set what voice reports (connected, transmitting, receiving,
// emitting stations, devices, the next pressed key). Key captures are answered on a thread of
// its own, as voice answers them on its key watcher's.

#include "vembrel/core/IVoiceManager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

class RecordingVoiceManager : public IVoiceManager
{
public:
    RecordingVoiceManager();
    ~RecordingVoiceManager() override;

    void initialize(const std::string& input, const std::string& output, const std::string& pttKey, bool effects,
                    int volume1, int volume2) override;
    void shutdown() override;
    void setCredentials(const std::string& vid, const std::string& password, const std::string& callsign) override;
    void connect(const std::string& server) override;
    void disconnect() override;
    void setTS2(uint16_t index, const std::string& server, const std::string& channel) override;
    bool isConnected() override;
    bool isTransmittingVoice() override;
    std::vector<bool> isReceivingVoice() override;
    std::map<uint8_t, std::vector<std::string>> emittingStations() override;
    void setPosition(double latitude, double longitude, double altitude) override;
    void setFrequency(uint16_t index, uint32_t kHz) override;
    void setTXRadio(uint16_t index) override;
    void setRXRadio(uint16_t index, bool on) override;
    void setVolume(uint16_t index, int volume) override;
    void setAudioInput(const std::string& id) override;
    void setAudioOutput(const std::string& id) override;
    AudioDeviceList listDevices() override;
    void setEffects(bool on) override;
    bool effects() override;
    void setPttKey(const std::string& key) override;
    std::unique_ptr<KeyCapture> captureNextKey(unsigned long seconds, KeyCapture::Answer answer) override;
    void setAudioLocalTest(bool on) override;
    bool audioLocalTest() override;
    void setUseVoice(int mode) override;
    int useVoice() override;

    // Test controls.
    void SetTransmitting(bool on);
    void SetReceiving(std::vector<bool> receiving);
    void SetEmittingStations(std::map<uint8_t, std::vector<std::string>> stations);
    void SetDevices(std::vector<AudioDevice> devices);
    // The key the captures waiting then, or the next one, are answered with, `delay` after that
    // (or after SetNextKey, when one waits already); empty: they wait out their time.
    void SetNextKey(const std::string& key, std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    // Recorded calls, e.g. "setVolume 0 40"; credentials are recorded without the password.
    std::vector<std::string> Calls() const;
    void ClearCalls();
    bool WaitForCall(const std::string& call, std::chrono::milliseconds timeout) const;
    size_t CountCalls(const std::string& prefix) const;

private:
    void Record(std::string call);
    // A field of the stand-in, written or read under its lock.
    template <typename T>
    void Store(T& field, T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        field = std::move(value);
    }
    template <typename T>
    T Load(const T& field) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return field;
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    bool m_connected = false;
    bool m_transmitting = false;
    std::vector<bool> m_receiving{false, false};
    std::map<uint8_t, std::vector<std::string>> m_emitting{{1, {}}, {2, {}}};
    std::vector<AudioDevice> m_devices;
    std::string m_input, m_output, m_pttKey;
    bool m_effects = false;
    bool m_localTest = false;
    int m_useVoice = 0;
    std::string m_nextKey;
    std::chrono::milliseconds m_nextKeyDelay{0};
    std::chrono::steady_clock::time_point m_nextKeyAt;

    // The key captures: waiting ones, and the thread that answers them (from the first on).
    void AnswerCaptures();
    void EndCaptures();
    KeyCaptures m_captures;
    std::condition_variable m_captureWake;
    bool m_capturesEnded = false;  // shutdown: captures are answered "" at once
    std::thread m_captureThread;
};
