#pragma once
// How long the machine kept one of this process's threads from running, for tests whose periods are
// counted in a thread's own runs (a timer re-armed after each run): the time the thread was ready
// but waited for a CPU (the kernel's run-queue wait from /proc schedstat), plus the time the whole
// process was stopped (a watcher's sleeps overrunning by more than its own run-queue wait).
// Sampled every 5 ms while the object lives.

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ThreadHoldUp
{
public:
    using Clock = std::chrono::steady_clock;

    // The thread is found by its name (looked for until it has taken it).
    explicit ThreadHoldUp(const std::string& threadName)
    {
        m_sampler = std::thread([this, threadName] {
            const std::string own = "/proc/thread-self/schedstat";
            const auto period = std::chrono::milliseconds(5);
            auto last = Clock::now();
            auto lastOwnWait = RunQueueWait(own);
            Clock::duration stopped{};
            while (!m_stop)
            {
                std::this_thread::sleep_for(period);
                if (!m_found)
                {
                    m_path = SchedStatPathOf(threadName);
                    m_found = !m_path.empty();
                }
                const auto now = Clock::now();
                const auto ownWait = RunQueueWait(own);
                // A sleep that overran by more than this thread waited for a CPU: the process was
                // stopped meanwhile.
                const auto overrun = (now - last - period) - (ownWait - lastOwnWait);
                if (overrun > std::chrono::milliseconds(1))
                    stopped += overrun;
                last = now;
                lastOwnWait = ownWait;
                if (!m_found)
                    continue;
                std::lock_guard lock(m_mutex);
                m_samples.push_back({now, RunQueueWait(m_path) + stopped});
            }
        });
    }
    ~ThreadHoldUp()
    {
        m_stop = true;
        m_sampler.join();
    }

    bool found() const { return m_found; }

    // The hold-up from `from` to `to`, from the samples just outside that span (so it errs long by
    // a sample period's worth at most).
    std::chrono::milliseconds between(Clock::time_point from, Clock::time_point to) const
    {
        std::lock_guard lock(m_mutex);
        Clock::duration before{}, after{};
        bool haveAfter = false;
        for (const auto& sample : m_samples)
        {
            if (sample.at <= from)
                before = sample.heldUp;
            if (sample.at >= to)
            {
                after = sample.heldUp;
                haveAfter = true;
                break;
            }
        }
        if (!haveAfter && !m_samples.empty())
            after = m_samples.back().heldUp;
        return std::chrono::duration_cast<std::chrono::milliseconds>(after - before);
    }

private:
    struct Sample
    {
        Clock::time_point at;
        Clock::duration heldUp;  // a running total
    };

    static std::string SchedStatPathOf(const std::string& name)
    {
        std::string found;
        if (DIR* tasks = opendir("/proc/self/task"))
        {
            while (dirent* entry = readdir(tasks))
            {
                const std::string task = std::string("/proc/self/task/") + entry->d_name;
                std::ifstream comm(task + "/comm");
                std::string line;
                if (std::getline(comm, line) && line == name)
                    found = task + "/schedstat";
            }
            closedir(tasks);
        }
        return found;
    }

    // The second field of schedstat: nanoseconds spent ready on a run queue.
    static Clock::duration RunQueueWait(const std::string& path)
    {
        if (path.empty())
            return {};
        unsigned long long running = 0, waiting = 0;
        if (FILE* file = std::fopen(path.c_str(), "r"))
        {
            if (std::fscanf(file, "%llu %llu", &running, &waiting) != 2)
                waiting = 0;
            std::fclose(file);
        }
        return std::chrono::nanoseconds(waiting);
    }

    std::string m_path;  // the sampler's own
    std::atomic<bool> m_found{false};
    mutable std::mutex m_mutex;
    std::vector<Sample> m_samples;
    std::atomic<bool> m_stop{false};
    std::thread m_sampler;
};
