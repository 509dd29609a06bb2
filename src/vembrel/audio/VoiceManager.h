#pragma once
// The one entry point of voice for the rest of the plugin: the plugin core creates it, sets it up
// with the stored audio settings, drives it from its threads and deletes it at shutdown. Radios are
// numbered from 0 (0 COM1, 1 COM2). Every operation may be called from any of the core's threads.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/KeyCapture.h"
#include "protocol/AudioDevice.h"
#include "vembrel/audio/VoiceSettings.h"
#include "vembrel/audio/transport/AudioTransceiver.h"
#include "vembrel/audio/transport/VoiceResolver.h"

class Audio;

class VoiceManager
{
public:
    // Starts GStreamer (throws std::runtime_error "Failed to initialize GStreamer" when it cannot),
    // both voice transports, the radio stack and the capture sender.
    VoiceManager();
    // The same with other periods or another voice-server signing key, and (tests) another way to
    // look up the voice servers' names.
    explicit VoiceManager(const VoiceSettings& settings, std::shared_ptr<VoiceResolver> resolver = nullptr);
    ~VoiceManager();

    VoiceManager(const VoiceManager&) = delete;
    VoiceManager& operator=(const VoiceManager&) = delete;

    // Volumes 0..100. Selects the devices, key and effects, creates "VHF1" (receiving) and "VHF2"
    // (not receiving) on transceivers 0 and 1, and starts the voice loops.
    void initialize(const std::string& input, const std::string& output, const std::string& pttKey, bool effects,
                    double volume1, double volume2);
    void shutdown();

    void setCredentials(const std::string& vid, const std::string& password, const std::string& callsign);
    void connect(const std::string& server);  // "host" or "host:port" of the own voice server
    void disconnect();
    void setTS2(uint16_t index, const std::string& server, const std::string& channel);

    bool isConnected();                                              // the TeamSpeak 2 client is connected
    bool isTransmittingVoice();                                      // the push-to-talk key is held
    std::vector<bool> isReceivingVoice();                            // one per radio, COM1 first
    std::map<uint8_t, std::vector<std::string>> emittingStations();  // radio number from 1

    void setPosition(double latitude, double longitude, double altitude);
    void setFrequency(uint16_t index, uint32_t kHz);
    void setTXRadio(uint16_t index);
    void setRXRadio(uint16_t index, bool on);
    void setVolume(uint16_t index, int volume);

    void setAudioInput(const std::string& id);
    void setAudioOutput(const std::string& id);
    AudioDeviceList listDevices();

    void setEffects(bool on);
    bool effects();
    void setPttKey(const std::string& key);
    // Answers with the key the pilot holds or presses next within `seconds` (its keycode as text),
    // or "" (time up, voice stopped), on the key watcher's thread; "" at once, on the caller's
    // thread, when there is no keyboard to watch. Dropping the capture ends the wait.
    std::unique_ptr<KeyCapture> captureNextKey(unsigned long seconds, KeyCapture::Answer answer);
    void setAudioLocalTest(bool on);
    bool audioLocalTest();
    void setUseVoice(int mode);
    int useVoice();

    // The transceivers as last announced (tests and diagnostics).
    std::vector<AudioTransceiver> transceivers();
    // The hub, for tests.
    Audio& audio() { return *m_audio; }

private:
    void announceTransceivers();

    std::unique_ptr<Audio> m_audio;
    std::mutex m_transceiverMutex;  // the table is written and read from several core threads
    std::vector<AudioTransceiver> m_transceivers;
    std::atomic<int> m_useVoice{0};
};
