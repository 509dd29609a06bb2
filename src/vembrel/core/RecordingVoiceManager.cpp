/*
 * Writes the core's voice requests down as text lines and answers key captures from a worker
 * thread. Requests that change a field store it first and add their line after, so a test that has
 * waited for the line reads the new value. One mutex guards the fields, the lines and the scripted
 * key; it is not recursive, so it is released before Record or a capture's answer runs. The worker
 * starts with the first capture and is joined in EndCaptures, which both shutdown and the
 * destructor call.
 */
#include "vembrel/core/RecordingVoiceManager.h"

#include <algorithm>
#include <cstdio>
#include <thread>


RecordingVoiceManager::RecordingVoiceManager() = default;

RecordingVoiceManager::~RecordingVoiceManager() { EndCaptures(); }

// When the destructor follows shutdown this runs twice: the thread is then no longer joinable, and
// only the last AnswerAll matters. It must not be called from an answer running on the worker,
// which would then join itself.
void RecordingVoiceManager::EndCaptures()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // captureNextKey checks this flag under the same lock before it starts the thread, so no
        // thread can start after this block and m_captureThread can be read below without the
        // lock.
        m_capturesEnded = true;
    }
    m_captureWake.notify_all();
    if (m_captureThread.joinable())
        m_captureThread.join();
    m_captures.AnswerAll("");
}

void RecordingVoiceManager::AnswerCaptures()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_capturesEnded)
    {
        const auto now = std::chrono::steady_clock::now();
        if (!m_nextKey.empty() && now >= m_nextKeyAt && !m_captures.Empty())
        {
            std::string key;
            // Swapping the key out uses it up: later captures get no key until SetNextKey gives
            // another.
            key.swap(m_nextKey);
            lock.unlock();
            m_captures.AnswerAll(key);
            lock.lock();
            // Captures, key and flag may have changed while unlocked, so the conditions are
            // checked again from the top.
            continue;
        }
        lock.unlock();
        const auto untilDue = m_captures.AnswerDue(now);
        lock.lock();
        // Adding duration::max to now would overflow, so that value becomes time_point::max, which
        // below means a wait without a deadline.
        auto wakeAt = untilDue == std::chrono::steady_clock::duration::max()
                          ? std::chrono::steady_clock::time_point::max()
                          : now + untilDue;
        // With 10 s left for the capture and the key due in 50 ms, wakeAt lies 50 ms ahead.
        if (!m_nextKey.empty() && !m_captures.Empty())
            wakeAt = std::min(wakeAt, m_nextKeyAt);
        if (wakeAt == std::chrono::steady_clock::time_point::max())
            m_captureWake.wait(lock);
        else
            m_captureWake.wait_until(lock, wakeAt);
    }
}

std::unique_ptr<KeyCapture> RecordingVoiceManager::captureNextKey(unsigned long seconds, KeyCapture::Answer answer)
{
    Record("captureNextKey " + std::to_string(seconds));
    std::unique_ptr<KeyCapture> capture;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        capture = m_captures.Add(std::chrono::seconds(seconds), std::move(answer));
        // Each new capture restarts the key's delay, also for captures that are waiting already.
        m_nextKeyAt = std::chrono::steady_clock::now() + m_nextKeyDelay;
        if (!m_capturesEnded && !m_captureThread.joinable())
            m_captureThread = std::thread([this] { AnswerCaptures(); });
    }
    m_captureWake.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_capturesEnded)
            return capture;
    }
    // The answer is given outside the lock and before the caller receives the capture object.
    m_captures.AnswerAll("");  // voice has stopped
    return capture;
}

void RecordingVoiceManager::Record(std::string call)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    m_changed.notify_all();
}

void RecordingVoiceManager::initialize(const std::string& input, const std::string& output, const std::string& pttKey,
                                       bool effects, int volume1, int volume2)
{
    {
        // The block ends the lock before Record takes it again. The volumes go into the line only
        // and are not kept.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_input = input;
        m_output = output;
        m_pttKey = pttKey;
        m_effects = effects;
    }
    Record("initialize " + input + "|" + output + "|" + pttKey + "|" + std::to_string(effects) + "|" +
           std::to_string(volume1) + "|" + std::to_string(volume2));
}

void RecordingVoiceManager::shutdown()
{
    // The line is written before the waiting captures get their empty answers.
    Record("shutdown");
    EndCaptures();
}

void RecordingVoiceManager::setCredentials(const std::string& vid, const std::string&, const std::string& callsign)
{
    Record("setCredentials " + vid + " " + callsign);
}

void RecordingVoiceManager::connect(const std::string& server) { Record("connect " + server); }
void RecordingVoiceManager::disconnect() { Record("disconnect"); }

void RecordingVoiceManager::setTS2(uint16_t index, const std::string& server, const std::string& channel)
{
    Record("setTS2 " + std::to_string(index) + " " + server + " " + channel);
}

bool RecordingVoiceManager::isConnected() { return Load(m_connected); }

bool RecordingVoiceManager::isTransmittingVoice() { return Load(m_transmitting); }

std::vector<bool> RecordingVoiceManager::isReceivingVoice() { return Load(m_receiving); }

std::map<uint8_t, std::vector<std::string>> RecordingVoiceManager::emittingStations() { return Load(m_emitting); }

void RecordingVoiceManager::setPosition(double latitude, double longitude, double altitude)
{
    char text[128];
    // Fixed decimals make the line predictable for tests: 52.16567, 20.96712 and 361.04 give
    // "setPosition 52.1657 20.9671 361.0".
    std::snprintf(text, sizeof(text), "setPosition %.4f %.4f %.1f", latitude, longitude, altitude);
    Record(text);
}

void RecordingVoiceManager::setFrequency(uint16_t index, uint32_t kHz)
{
    Record("setFrequency " + std::to_string(index) + " " + std::to_string(kHz));
}

void RecordingVoiceManager::setTXRadio(uint16_t index) { Record("setTXRadio " + std::to_string(index)); }

void RecordingVoiceManager::setRXRadio(uint16_t index, bool on)
{
    // A bool is written as 1 or 0, so switching radio 1 off gives "setRXRadio 1 0".
    Record("setRXRadio " + std::to_string(index) + " " + std::to_string(on));
}

void RecordingVoiceManager::setVolume(uint16_t index, int volume)
{
    Record("setVolume " + std::to_string(index) + " " + std::to_string(volume));
}

void RecordingVoiceManager::setAudioInput(const std::string& id)
{
    Store(m_input, id);
    Record("setAudioInput " + id);
}

void RecordingVoiceManager::setAudioOutput(const std::string& id)
{
    Store(m_output, id);
    Record("setAudioOutput " + id);
}

AudioDeviceList RecordingVoiceManager::listDevices()
{
    AudioDeviceList out;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& d : m_devices)
        {
            auto copy = std::make_unique<AudioDevice>(d);
            // Worked out afresh for each list, replacing whatever the test put in `selected`;
            // input and output ids are compared separately, each only for a device of that
            // direction.
            copy->selected = (d.input && d.id == m_input) || (d.output && d.id == m_output);
            out.push_back(std::move(copy));
        }
    }
    Record("listDevices");
    return out;
}

void RecordingVoiceManager::setEffects(bool on)
{
    Store(m_effects, on);
    Record("setEffects " + std::to_string(on));
}

bool RecordingVoiceManager::effects() { return Load(m_effects); }

void RecordingVoiceManager::setPttKey(const std::string& key)
{
    Store(m_pttKey, key);
    Record("setPttKey " + key);
}

void RecordingVoiceManager::setAudioLocalTest(bool on)
{
    Store(m_localTest, on);
    Record("setAudioLocalTest " + std::to_string(on));
}

bool RecordingVoiceManager::audioLocalTest() { return Load(m_localTest); }

void RecordingVoiceManager::setUseVoice(int mode)
{
    Store(m_useVoice, mode);
    Record("setUseVoice " + std::to_string(mode));
}

int RecordingVoiceManager::useVoice() { return Load(m_useVoice); }

// This and the next three setters change what voice reports and add no line to the calls.
void RecordingVoiceManager::SetTransmitting(bool on) { Store(m_transmitting, on); }

void RecordingVoiceManager::SetReceiving(std::vector<bool> receiving) { Store(m_receiving, std::move(receiving)); }

void RecordingVoiceManager::SetEmittingStations(std::map<uint8_t, std::vector<std::string>> stations)
{
    Store(m_emitting, std::move(stations));
}

void RecordingVoiceManager::SetDevices(std::vector<AudioDevice> devices) { Store(m_devices, std::move(devices)); }

void RecordingVoiceManager::SetNextKey(const std::string& key, std::chrono::milliseconds delay)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nextKey = key;
        // Kept because captureNextKey counts the delay anew from its own start.
        m_nextKeyDelay = delay;
        m_nextKeyAt = std::chrono::steady_clock::now() + delay;
    }
    m_changed.notify_all();
    m_captureWake.notify_all();
}

std::vector<std::string> RecordingVoiceManager::Calls() const { return Load(m_calls); }

void RecordingVoiceManager::ClearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

bool RecordingVoiceManager::WaitForCall(const std::string& call, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The calls are checked before waiting, so a line recorded earlier returns true at once; use
    // ClearCalls first to wait for a new one. The whole line must match.
    return m_changed.wait_for(lock, timeout, [&] {
        for (const auto& c : m_calls)
            if (c == call)
                return true;
        return false;
    });
}

size_t RecordingVoiceManager::CountCalls(const std::string& prefix) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    // rfind from position 0 matches only at the start of the line, and a match adds 1. "setRXRadio
    // 1" counts "setRXRadio 1 0" but also "setRXRadio 10 0"; an empty prefix counts every call.
    for (const auto& c : m_calls)
        n += c.rfind(prefix, 0) == 0;
    return n;
}
