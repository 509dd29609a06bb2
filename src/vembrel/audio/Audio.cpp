#include "vembrel/audio/Audio.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <stdexcept>

#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "vembrel/audio/playback/Radio.h"
#include "vembrel/audio/transport/TS2AudioProtocol.h"
#include "vembrel/audio/transport/ZARNAudioProtocol.h"

namespace
{
constexpr uint32_t kUnicomKHz = 122800;
// How long the sender waits for the capture queue while no transmission runs.
constexpr auto kIdleWait = std::chrono::milliseconds(500);
// After the key's release, how long the last words still on their way from the microphone may
// take: the first buffer within it ends the transmission, else a frame of silence does.
constexpr auto kEndGrace = std::chrono::milliseconds(40);

// GStreamer's warnings and errors go to the plugin log.
void gstreamerLogHandler(GstDebugCategory* category, GstDebugLevel level, const gchar* file, const gchar* function,
                         gint line, GObject* object, GstDebugMessage* message, gpointer)
{
    if (level > gst_debug_category_get_threshold(category))
        return;
    gchar* text = gst_debug_log_get_line(category, level, file, function, line, object, message);
    if (text)
    {
        // the formatted line ends in a newline of its own
        size_t length = std::strlen(text);
        if (length > 0 && text[length - 1] == '\n')
            text[length - 1] = '\0';
        sLog->Debug("GStreamer log: %s", text);
        g_free(text);
    }
}

// Voice's own threads carry names, so a profile or a CPU reading tells them apart.
void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// A 20 ms frame out of a captured buffer (shorter buffers are padded with silence).
void CopyFrame(GstBuffer* buffer, int16_t frame[AudioProtocol::kFrameSamples])
{
    std::memset(frame, 0, AudioProtocol::kFrameSamples * sizeof(int16_t));
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    std::memcpy(frame, map.data, std::min<size_t>(map.size, AudioProtocol::kFrameSamples * sizeof(int16_t)));
    gst_buffer_unmap(buffer, &map);
}
// The microphone's buffer as the local test plays it: at the level it is sent, so the pilot hears
// himself as the others will; the playback's own amplification, meant for voice that came over the
// network, would clip it.
GstBuffer* AtSentLevel(GstBuffer* buffer)
{
    GstBuffer* copy = gst_buffer_copy_deep(buffer);
    GstMapInfo map;
    if (gst_buffer_map(copy, &map, GST_MAP_READWRITE))
    {
        auto* samples = reinterpret_cast<int16_t*>(map.data);
        for (size_t i = 0; i < map.size / sizeof(int16_t); ++i)
            samples[i] = static_cast<int16_t>(samples[i] / PlaybackChain::kAmplification);
        gst_buffer_unmap(copy, &map);
    }
    return copy;
}
}  // namespace

Audio::Audio(VoiceSettings settings, std::shared_ptr<VoiceResolver> resolver)
    : m_settings(std::move(settings)), m_tickRest(m_settings.protocolTickEvery, m_settings.tickPeriod)
{
    sLog->Debug("Initializing GStreamer ...");
    static std::once_flag logHook;  // one hook per process, however many hubs are made
    std::call_once(logHook, [] {
        gst_debug_remove_log_function(gst_debug_log_default);
        gst_debug_add_log_function(gstreamerLogHandler, nullptr, nullptr);
    });
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error))
    {
        sLog->Error("Failed to initialize GStreamer: %s", error ? error->message : "unknown error");
        if (error)
            g_error_free(error);
        throw std::runtime_error("Failed to initialize GStreamer");
    }
    if (!gst_debug_is_active())
    {
        gst_debug_set_active(TRUE);
        if (gst_debug_get_default_threshold() <= GST_LEVEL_ERROR)
            gst_debug_set_default_threshold(GST_LEVEL_WARNING);
    }

    sLog->Debug("Initializing TS2 audio ...");
    m_ts2 = std::make_unique<TS2AudioProtocol>(this, m_io, resolver);
    m_ts2->listen();
    sLog->Debug("Initializing ZARN Voice Server audio ...");
    m_zarn = std::make_unique<ZARNAudioProtocol>(this, m_io, resolver);
    m_zarn->listen();
    sLog->Debug("Initializing radio stack ...");
    m_radioStack = std::make_unique<RadioStack>(this);
    m_radioStack->setRetryPeriods(m_settings.deviceRetryFirst, m_settings.deviceRetryLongest);
    sLog->Debug("Starting audio loop ...");
    m_senderThread = std::thread([this] {
        NameThisThread("voice-sender");
        sendBuffers();
    });

    m_radioStack->setWake([this] { wakeTicks(); });
    m_tickTimer = std::make_unique<asio::steady_timer>(m_io);
    tick();
}

Audio::~Audio()
{
    stop();
    if (m_deviceProvider)
    {
        gst_device_provider_stop(m_deviceProvider);
        gst_object_unref(m_deviceProvider);
    }
    m_captureQueue.Close();
    if (m_senderThread.joinable())
        m_senderThread.join();
    // Buffers still queued hold a reference each.
    while (auto buffer = m_captureQueue.Read(std::chrono::steady_clock::now()))
        gst_buffer_unref(*buffer);
    m_radioStack.reset();
    m_zarn.reset();
    m_ts2.reset();
    m_tickTimer.reset();
}

void Audio::start()
{
    if (m_started || m_stopped)
        return;
    m_started = true;
    m_clientConfig.borrow();
    // Key changes wake the tick that rests while nothing happens. The key going down resumes
    // capture at once, from the watcher's thread: the tick's decision and the way through the
    // loop thread would cost the speech's first frames.
    m_ptt.startWatching([this] {
        const bool down = m_ptt.isKeyDownWatched();
        const bool pressed = down && !m_keyDownWatched;
        m_keyDownWatched = down;  // only the watcher's thread calls this
        if (down)
            m_radioStack->openCaptureNow(pressed);
        wakeTicks();
    });
    m_loopThread = std::thread([this] {
        NameThisThread("voice-loop");
        m_radioStack->run();
    });
    m_ioThread = std::thread([this] {
        NameThisThread("voice-io");
        m_io.run();
    });
}

void Audio::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_clientConfig.giveBack();
    // On a thread of its own, so that the caller (the simulator's thread at shutdown) waits only
    // so long for a sound library that hangs.
    auto done = std::make_shared<std::promise<void>>();
    auto stopped = done->get_future();
    std::thread stopper([this, done] {
        NameThisThread("voice-stop");
        // First, so nothing posts to the loop once it is gone (the watcher may itself be waiting
        // for the sound library, which is why this is on the stopping thread too).
        m_ptt.stopWatching();
        m_io.stop();
        if (m_ioThread.joinable())
            m_ioThread.join();
        m_radioStack->stop();
        if (m_loopThread.joinable())
            m_loopThread.join();
        // No capture comes any more: the sender ends once the queue is drained.
        m_captureQueue.Close();
        if (m_senderThread.joinable())
            m_senderThread.join();
        done->set_value();
    });
    if (stopped.wait_for(m_settings.stopTimeout) == std::future_status::ready)
    {
        stopper.join();
        return;
    }
    m_abandoned = true;
    stopper.detach();
    sLog->Error("Voice did not stop within %lld ms: the sound library hangs in its teardown (sound server gone or "
                "frozen). Voice is left behind as it is; restart the simulator to use voice again",
                static_cast<long long>(m_settings.stopTimeout.count()));
}

// ---------------------------------------------------------------------------------------------
// The 20 ms tick on voice's I/O thread

void Audio::tick(bool counted)
{
    bool nothingToDo = false;
    {
        std::unique_lock lock(m_lock);
        if (m_tickRest.tick(counted))
        {
            m_ts2->tick();
            m_zarn->tick();
        }
        const bool connected =
            m_zarn->state() == ConnectionState::Connected || m_ts2->state() == ConnectionState::Connected;
        const bool wasTransmitting = m_transmitting;
        m_transmitting = connected && m_ptt.isKeyPressed();
        if (wasTransmitting && !m_transmitting)
        {
            m_releasedAt = std::chrono::steady_clock::now();
            // The local test plays the microphone whatever the key does.
            if (!m_localTest)
                m_radioStack->markCaptureKeyUp();
        }
        // The microphone's buffers matter only while they are sent or played back to the pilot.
        m_radioStack->setCaptureOpen(m_transmitting || !m_endSent || m_localTest);
        // Playback and capture run only while there is voice to hear or send.
        m_radioStack->setActive(connected || m_localTest);
        m_radioStack->playback().tick(m_transmitting, m_txRadio);
        m_wasConnected = connected;
        // A tick with nothing to do costs only its wake-up, and a wake-up is what costs on an idle
        // machine: while nothing happens the thread sleeps until the protocols' next tick and
        // counts the ticks it slept through. A key change, received voice, a connection coming or
        // going, the local test or the pipelines starting wake it at once.
        const bool keyFollowed = !connected || m_ptt.watching();
        nothingToDo = keyFollowed && !m_transmitting && m_endSent && !m_localTest && m_radioStack->playback().resting();
    }
    armTick(m_tickRest.sleepAfter(nothingToDo, std::chrono::steady_clock::now()));
}

void Audio::armTick(unsigned ticks)
{
    const uint64_t arming = m_tickRest.arm(ticks);
    m_tickTimer->expires_after(m_settings.tickPeriod * ticks);
    m_tickTimer->async_wait([this, arming](const std::error_code& error) {
        // A wake-up re-arms the timer: a wait it replaced may already have been due.
        if (error == asio::error::operation_aborted || !m_tickRest.fired(arming))
            return;
        tick();
    });
}

void Audio::wakeTicks()
{
    asio::post(m_io, [this] {
        // Nothing when it ticks every period anyway. The tick that runs now, in the middle of a
        // period, is not counted, so the protocols never tick early.
        if (!m_tickRest.wake(std::chrono::steady_clock::now()))
            return;
        m_tickTimer->cancel();
        tick(false);
    });
}

void Audio::afterReceive()
{
    // On the I/O thread under the lock: received voice needs the radios ticked, and a connection
    // that came or went starts or stops the pipelines.
    if (!m_tickRest.resting())
        return;
    const bool connected =
        m_zarn->state() == ConnectionState::Connected || m_ts2->state() == ConnectionState::Connected;
    if (connected != m_wasConnected || !m_radioStack->playback().resting())
        wakeTicks();
}

void Audio::setAudioLocalTest(bool on)
{
    m_localTest = on;
    wakeTicks();
}

// ---------------------------------------------------------------------------------------------
// Captured audio

void Audio::enqueueTXVoiceData(GstBuffer* buffer)
{
    // Runs on GStreamer's streaming thread: only queue, never throw.
    gst_buffer_ref(buffer);
    if (!m_captureQueue.TryWrite(buffer))
        gst_buffer_unref(buffer);
}

void Audio::sendBuffers()
{
    static const uint64_t kTestKey = StringUtility::Hash("TEST");
    auto wait = kIdleWait;
    for (;;)
    {
        if (m_captureQueue.IsClosedAndEmpty())
            return;
        auto item = m_captureQueue.Read(std::chrono::steady_clock::now() + wait);
        GstBuffer* buffer = item ? *item : nullptr;
        {
            std::unique_lock lock(m_lock);
            if (buffer && m_localTest)
            {
                GstBuffer* heard = AtSentLevel(buffer);
                m_radioStack->playback().enqueueRX(0, heard, "TEST", kTestKey, -50.0, 300.0, false);
                gst_buffer_unref(heard);
            }
            else if (buffer && (m_transmitting || !m_endSent))
            {
                int16_t frame[AudioProtocol::kFrameSamples];
                CopyFrame(buffer, frame);
                sendFrame(frame);
            }
            else if (!buffer && !m_transmitting && !m_endSent &&
                     std::chrono::steady_clock::now() - m_releasedAt >= kEndGrace)
            {
                // The microphone delivered nothing since the key's release: a source that hands
                // over its audio in blocks may not for seconds. The end goes out now, in silence.
                int16_t silence[AudioProtocol::kFrameSamples] = {};
                sendFrame(silence);
            }
            // While a transmission runs or its end is due, look at least every frame period.
            wait = m_transmitting || !m_endSent ? m_settings.tickPeriod : kIdleWait;
        }
        if (buffer)
            gst_buffer_unref(buffer);
    }
}

void Audio::sendFrame(const int16_t* frame)
{
    const bool end = !m_transmitting;
    m_ts2->enqueueTXVoiceData(frame, end);
    auto radio = m_radioStack->playback().getRadio(m_txRadio);
    if (radio && radio->frequency() == kUnicomKHz)
        m_zarn->enqueueTXVoiceData(frame, end);
    m_endSent = end;
}

void Audio::receiveVoice(uint16_t radioId, std::vector<int16_t>&& pcm, const std::string& station, uint64_t key,
                         double level, double ppm, bool end)
{
    // Called by a transport under the write lock.
    const size_t bytes = pcm.size() * sizeof(int16_t);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, pcm.data(), bytes);
    m_radioStack->playback().enqueueRX(radioId, buffer, station, key, level, ppm, end);
    gst_buffer_unref(buffer);
}

// ---------------------------------------------------------------------------------------------
// Settings from the facade

void Audio::setCredentials(const std::string& vid, const std::string& password, const std::string& callsign)
{
    std::unique_lock lock(m_lock);
    if (vid == m_vid && password == m_password && callsign == m_callsign)
        return;
    m_vid = vid;
    m_password = password;
    m_callsign = callsign;
}

void Audio::connect(const std::string& server)
{
    std::unique_lock lock(m_lock);
    m_connectIntent = 2;
    m_zarn->setServer(server);
}

void Audio::disconnect()
{
    std::unique_lock lock(m_lock);
    m_connectIntent = 0;
}

void Audio::setAudioChannel(uint16_t radio, const std::string& server, const std::string& channel)
{
    std::unique_lock lock(m_lock);
    m_ts2->setChannel(radio, server, channel);
    m_zarn->setTeamSpeakRadio(!server.empty() && !channel.empty() ? radio : ZARNAudioProtocol::kNoRadio);
}

void Audio::setTransceivers(const std::vector<AudioTransceiver>& transceivers)
{
    std::unique_lock lock(m_lock);
    const auto active = m_radioStack->playback().activeTransceivers();
    std::vector<AudioTransceiver> announced;
    for (const auto& t : transceivers)
    {
        if (std::find(active.begin(), active.end(), t.id) == active.end())
            continue;
        announced.push_back(t);
        if (auto radio = m_radioStack->playback().radioById(t.id))
            radio->setFrequency(t.frequency);
    }
    m_zarn->updateTransceivers(announced);
}

void Audio::setVolume(uint16_t radio, double volume)
{
    std::unique_lock lock(m_lock);
    if (auto r = m_radioStack->playback().getRadio(radio))
        r->setVolume(volume);
}

void Audio::setRXRadio(uint16_t radio, bool on)
{
    std::unique_lock lock(m_lock);
    auto r = m_radioStack->playback().getRadio(radio);
    if (!r)
    {
        sLog->Warn("Invalid radio index %d", radio);
        return;
    }
    r->setReceive(on);
    sLog->Debug("Setting RX %d for radio %d", on ? 1 : 0, radio);
}

void Audio::setTXRadio(uint16_t radio)
{
    std::unique_lock lock(m_lock);
    m_txRadio = radio;
    m_zarn->setTXRadio(radio);
}

bool Audio::effects()
{
    std::shared_lock lock(m_lock);
    return m_radioStack->playback().effects();
}

void Audio::setEffects(bool on)
{
    std::unique_lock lock(m_lock);
    m_radioStack->playback().setEffects(on);
}

void Audio::setPttKey(const std::string& key)
{
    m_ptt.setPttKey(key);
    wakeTicks();  // the new key may be held already
}

// What the tick decided: the key held while a voice server is joined. A key held offline sends
// nothing and must not show as transmitting either.
bool Audio::isTransmitting()
{
    std::shared_lock lock(m_lock);
    return m_transmitting;
}

std::vector<bool> Audio::isReceiving()
{
    std::shared_lock lock(m_lock);
    return m_radioStack->playback().isReceiving();
}

std::map<uint8_t, std::vector<std::string>> Audio::emittingStations()
{
    std::shared_lock lock(m_lock);
    return m_radioStack->playback().emittingStations();
}

bool Audio::isConnectedTS2()
{
    std::shared_lock lock(m_lock);
    return m_ts2->state() == ConnectionState::Connected;
}

bool Audio::isConnectedZARN()
{
    std::shared_lock lock(m_lock);
    return m_zarn->state() == ConnectionState::Connected;
}

void Audio::registerRadio(uint16_t id, const std::string& name, bool receive, double volume)
{
    std::unique_lock lock(m_lock);
    auto radio = std::make_shared<Radio>(&m_radioStack->playback(), name);
    radio->setReceive(receive);
    radio->setVolume(volume);
    m_radioStack->playback().registerRadio(id, std::move(radio));
}
