#pragma once
// The hub of voice: owns both voice transports, the radio stack, push-to-talk, voice's own I/O
// loop with its 20 ms tick, and the queue that carries captured audio to the sender thread. It
// decides when the pilot transmits and where captured voice goes, under one reader-writer lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <gst/gst.h>

#include "common/Channel.h"
#include "protocol/AudioDevice.h"
#include "vembrel/audio/AudioPtt.h"
#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/SoundServerClientConfig.h"
#include "vembrel/audio/TickRest.h"
#include "vembrel/audio/VoiceSettings.h"
#include "vembrel/audio/transport/AudioProtocolHost.h"
#include "vembrel/audio/transport/AudioTransceiver.h"
#include "vembrel/audio/transport/VoiceResolver.h"

class TS2AudioProtocol;
class ZARNAudioProtocol;

class Audio : public AudioProtocolHost, public CaptureTarget
{
public:
    // Without a resolver the transports look names up with the system's.
    explicit Audio(VoiceSettings settings = {}, std::shared_ptr<VoiceResolver> resolver = nullptr);
    ~Audio() override;

    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    void start();
    // Ends the voice loops and the pipelines. Waits at most the settings' stop timeout: the sound
    // library can hang for good in its own teardown (a sound server that dies or freezes during a
    // capture). Then the stop is logged as given up and the hub is abandoned.
    void stop();
    // The stop gave up: a thread may still be inside the hub, which must then never be destroyed.
    bool abandoned() const { return m_abandoned.load(); }

    void setCredentials(const std::string& vid, const std::string& password, const std::string& callsign);
    void connect(const std::string& server);
    void disconnect();
    void setAudioChannel(uint16_t radio, const std::string& server, const std::string& channel);
    void setTransceivers(const std::vector<AudioTransceiver>& transceivers);
    void setVolume(uint16_t radio, double volume);
    void setRXRadio(uint16_t radio, bool on);
    void setTXRadio(uint16_t radio);
    bool effects();
    void setEffects(bool on);
    void setPttKey(const std::string& key);
    // The key the pilot holds or presses next (AudioPtt); answered on the key watcher's thread.
    std::unique_ptr<KeyCapture> captureNextKey(std::chrono::steady_clock::duration limit, KeyCapture::Answer answer)
    {
        return m_ptt.captureNextKey(limit, std::move(answer));
    }
    bool isTransmitting();
    std::vector<bool> isReceiving();
    std::map<uint8_t, std::vector<std::string>> emittingStations();
    bool isConnectedTS2();
    bool isConnectedZARN();
    bool audioLocalTest() const { return m_localTest.load(); }
    void setAudioLocalTest(bool on);
    AudioDeviceList listAudioDevices();
    void setDefaultDevices(const std::string& inputId, const std::string& outputId);

    // Registers a radio with the stack (setup, before start).
    void registerRadio(uint16_t id, const std::string& name, bool receive, double volume);

    RadioStack& radioStack() { return *m_radioStack; }

    // CaptureTarget: GStreamer's streaming thread hands over one captured buffer.
    void enqueueTXVoiceData(GstBuffer* buffer) override;

    // AudioProtocolHost
    std::shared_mutex& voiceLock() override { return m_lock; }
    const std::string& vid() const override { return m_vid; }
    const std::string& password() const override { return m_password; }
    const std::string& callsign() const override { return m_callsign; }
    uint8_t connectIntent() const override { return m_connectIntent; }
    bool localTest() const override { return m_localTest.load(); }
    const VoiceSettings& settings() const override { return m_settings; }
    void receiveVoice(uint16_t radioId, std::vector<int16_t>&& pcm, const std::string& station, uint64_t key,
                      double level, double ppm, bool end) override;
    void afterReceive() override;

private:
    // A tick that is not counted runs the tick's work between two periods (a wake-up).
    void tick(bool counted = true);
    // Arms the timer for the tick that comes `ticks` periods from now.
    void armTick(unsigned ticks);
    // Ends a tick's rest at once (from any thread); nothing when it ticks every period anyway.
    void wakeTicks();
    void sendBuffers();
    // Hands one captured frame to the transports, with the end flag once the key is up (under the lock).
    void sendFrame(const int16_t* frame);
    void releaseDeviceProvider();  // under m_providerMutex

    VoiceSettings m_settings;
    std::string m_vid;
    std::string m_password;
    std::string m_callsign;
    std::shared_mutex m_lock;
    uint8_t m_connectIntent = 0;
    std::thread m_senderThread;
    Channel<GstBuffer*> m_captureQueue;
    AudioPtt m_ptt;
    bool m_keyDownWatched = false;  // on the key watcher's thread: the key was down at its last change
    asio::io_context m_io;
    std::unique_ptr<asio::steady_timer> m_tickTimer;
    // The tick's rest, on the voice I/O thread, and whether the last tick found a protocol connected.
    TickRest m_tickRest;
    bool m_wasConnected = false;
    std::unique_ptr<TS2AudioProtocol> m_ts2;
    std::unique_ptr<ZARNAudioProtocol> m_zarn;
    std::atomic<bool> m_localTest{false};
    bool m_transmitting = false;
    bool m_endSent = true;
    std::chrono::steady_clock::time_point m_releasedAt;  // when the last transmission's key went up
    uint16_t m_txRadio = 0;
    SoundServerClientConfig m_clientConfig;  // while voice runs
    std::unique_ptr<RadioStack> m_radioStack;
    std::mutex m_providerMutex;  // listings come from several threads
    GstDeviceProvider* m_deviceProvider = nullptr;
    std::thread m_loopThread;
    std::thread m_ioThread;
    bool m_started = false;
    bool m_stopped = false;
    std::atomic<bool> m_abandoned{false};
};
