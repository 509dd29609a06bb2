#pragma once
// A voice resolver that answers when the test says so: every lookup is held until Release() (from
// then on every lookup is answered at once) or until the fallback (5 s) runs out, then answered
// from the names the test gave it (an unknown name gets no address). The answers come from the
// resolver's own thread, as a slow name server's would.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "vembrel/audio/transport/VoiceResolver.h"

class HeldResolver : public VoiceResolver
{
public:
    explicit HeldResolver(std::map<std::string, asio::ip::udp::endpoint> names,
                          std::chrono::milliseconds fallback = std::chrono::seconds(5))
        : m_names(std::move(names)), m_fallback(fallback), m_thread([this] { Run(); })
    {
    }

    ~HeldResolver() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void resolve(const std::string& host, const std::string& port, Answer answer) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_held.push_back({host, std::move(answer)});
            m_asked.push_back(host + ":" + port);
            if (m_held.size() == 1)
                m_deadline = std::chrono::steady_clock::now() + m_fallback;
        }
        m_changed.notify_all();
    }

    // Answers every lookup held so far, and every later one at once.
    void Release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

    // Waits until n lookups have been asked for, in all.
    bool WaitForLookups(size_t n, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_asked.size() >= n; });
    }

    // Waits until every lookup asked for so far has been answered.
    bool WaitAnswered(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_held.empty() && !m_answering; });
    }

    // How many lookups have been answered.
    size_t Answered()
    {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

    // "host:port" of every lookup asked for, in order.
    std::vector<std::string> Asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    struct Lookup
    {
        std::string host;
        Answer answer;
    };

    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;)
        {
            m_changed.wait(lock, [&] { return m_stopping || !m_held.empty(); });
            if (m_stopping)
                return;
            m_changed.wait_until(lock, m_deadline, [&] { return m_stopping || m_released; });
            if (m_stopping)
                return;
            std::vector<Lookup> due;
            due.swap(m_held);
            m_answering = true;
            // The answers take the voice lock: never call them holding this resolver's own.
            lock.unlock();
            for (auto& lookup : due)
            {
                auto found = m_names.find(lookup.host);
                if (found == m_names.end())
                    lookup.answer(std::nullopt);
                else
                    lookup.answer(found->second);
            }
            lock.lock();
            m_answered += due.size();
            m_answering = false;
            m_changed.notify_all();
        }
    }

    const std::map<std::string, asio::ip::udp::endpoint> m_names;
    const std::chrono::milliseconds m_fallback;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Lookup> m_held;
    std::vector<std::string> m_asked;
    std::chrono::steady_clock::time_point m_deadline{};
    bool m_released = false;
    bool m_answering = false;
    size_t m_answered = 0;
    bool m_stopping = false;
    std::thread m_thread;
};
