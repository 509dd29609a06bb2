/*
 * Runs real transports on an asio loop without the hub. Start takes raw pointers to the protocols,
 * has each one listen, then starts the thread on which a self-renewing timer ticks them. Delivered
 * speech goes through receiveVoice into a list under its own mutex, which tests copy or wait on.
 * Tests change protocol state through Locked and poll it through WaitUntil, both on the lock that
 * the tick holds. The protocols are not owned, so Stop has to come before they are destroyed.
 */
#pragma once
// Stands in for the voice hub around one or two transports: its own I/O thread, a tick of the
// protocols at a short period under the voice lock, and a record of the speech they deliver.

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "vembrel/audio/transport/AudioProtocol.h"
#include "vembrel/audio/transport/AudioProtocolHost.h"

class ProtocolTestHost : public AudioProtocolHost
{
public:
    struct Rx
    {
        uint16_t radio;
        std::vector<int16_t> pcm;
        std::string station;
        uint64_t key;
        double level;
        double ppm;
        bool end;
    };

    explicit ProtocolTestHost(VoiceSettings settings = FastSettings()) : m_settings(std::move(settings)) {}
    // Destroying a thread that is still joinable ends the process, so the join in Stop must
    // precede the members' destruction.
    ~ProtocolTestHost() override { Stop(); }

    // Short time-outs let tests of lost links end within a second. The ack time-out spans six
    // keep-alive periods (600 / 100 ms); fields not set here keep their defaults.
    static VoiceSettings FastSettings()
    {
        VoiceSettings s;
        s.keepAlivePeriod = std::chrono::milliseconds(100);
        s.ackTimeout = std::chrono::milliseconds(600);
        s.connectTimeout = std::chrono::milliseconds(400);
        s.ts2LoginTimeout = std::chrono::milliseconds(300);
        return s;
    }

    asio::io_context& io() { return m_io; }

    // Ticks the protocols every period under the write lock, on the host's I/O thread.
    void Start(std::vector<AudioProtocol*> protocols, std::chrono::milliseconds period)
    {
        m_protocols = std::move(protocols);
        m_period = period;
        for (auto* p : m_protocols)
            p->listen();
        m_timer = std::make_unique<asio::steady_timer>(m_io);
        // Armed before the thread runs: run() returns at once when the context has no work
        // pending.
        Arm();
        m_thread = std::thread([this] { m_io.run(); });
    }

    // Must not be called with the voice lock held, since the join would wait for a tick that waits
    // for that lock. A second call does nothing more. The context is not restarted, so a Start
    // after this would not tick.
    void Stop()
    {
        m_io.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    template <typename F>
    void Locked(F f)
    {
        std::unique_lock lock(m_lock);
        f();
    }

    std::vector<Rx> received()
    {
        std::lock_guard lock(m_rxMutex);
        return m_rx;
    }

    // Counts everything received since construction, as the list is never cleared.
    bool WaitRx(size_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_rxMutex);
        return m_rxChanged.wait_for(lock, timeout, [&] { return m_rx.size() >= n; });
    }

    // Waits until the predicate, evaluated under the voice lock, holds.
    bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            {
                std::shared_lock lock(m_lock);
                if (predicate())
                    return true;
            }
            // The lock is released while sleeping, so that the tick can take it exclusively.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One last look catches a change during the final sleep, and evaluates the predicate even
        // with a zero timeout.
        std::shared_lock lock(m_lock);
        return predicate();
    }

    // AudioProtocolHost
    std::shared_mutex& voiceLock() override { return m_lock; }
    const std::string& vid() const override { return m_vid; }
    const std::string& password() const override { return m_password; }
    const std::string& callsign() const override { return m_callsign; }
    uint8_t connectIntent() const override { return m_intent; }
    bool localTest() const override { return m_localTest; }
    const VoiceSettings& settings() const override { return m_settings; }
    void receiveVoice(uint16_t radioId, std::vector<int16_t>&& pcm, const std::string& station, uint64_t key,
                      double level, double ppm, bool end) override
    {
        {
            std::lock_guard lock(m_rxMutex);
            m_rx.push_back({radioId, std::move(pcm), station, key, level, ppm, end});
        }
        m_rxChanged.notify_all();
    }

    std::string m_vid = "1234567";
    std::string m_password = "s3cret-pw";
    std::string m_callsign = "DLH123";
    std::atomic<uint8_t> m_intent{2};
    std::atomic<bool> m_localTest{false};
    VoiceSettings m_settings;

private:
    // The timer fires once and is armed again after the ticks, so passes never overlap and the
    // period counts from the end of a pass.
    void Arm()
    {
        m_timer->expires_after(m_period);
        m_timer->async_wait([this](const std::error_code& error) {
            if (error)
                return;
            {
                std::unique_lock lock(m_lock);
                for (auto* p : m_protocols)
                    p->tick();
            }
            Arm();
        });
    }

    // Declared before the timer, which needs its context until it is destroyed.
    asio::io_context m_io;
    std::unique_ptr<asio::steady_timer> m_timer;
    std::vector<AudioProtocol*> m_protocols;
    std::chrono::milliseconds m_period{50};
    std::shared_mutex m_lock;
    std::thread m_thread;
    // Separate from m_lock, so that a WaitUntil predicate can call received() while the voice lock
    // is held.
    std::mutex m_rxMutex;
    std::condition_variable m_rxChanged;
    std::vector<Rx> m_rx;
};

// A sine tone of 160-sample frames at 8000 Hz.
inline std::vector<int16_t> ToneFrame(double hz, double amplitude, size_t index)
{
    std::vector<int16_t> frame(160);
    for (size_t i = 0; i < 160; ++i)
    {
        // The index carries the phase on: frame 1 starts at sample 160, t = 0.02 s, so consecutive
        // frames join without a jump.
        double t = static_cast<double>(index * 160 + i) / 8000.0;
        frame[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * t));
    }
    return frame;
}

inline double Rms(const int16_t* samples, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(samples[i]) * samples[i];
    // No samples give 0 instead of a division by zero.
    return n ? std::sqrt(sum / double(n)) : 0.0;
}
