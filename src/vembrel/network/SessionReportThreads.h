#pragma once
// The threads that report the own aircraft to the network server while a login lasts: one per
// report, each running its report at once and then once per period for as long as the
// connection is open. A new login ends the threads of the one before, so no report ever runs
// twice; threads that have ended are joined without waiting, the rest when the owner asks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SessionReportThreads
{
public:
    struct Report
    {
        std::chrono::milliseconds period;
        std::function<void()> run;
    };

    // `connected` is asked at the start of every cycle; a thread ends once it says no.
    explicit SessionReportThreads(std::function<bool()> connected);
    ~SessionReportThreads();
    SessionReportThreads(const SessionReportThreads&) = delete;
    SessionReportThreads& operator=(const SessionReportThreads&) = delete;

    // Ends the reports of an earlier login and starts these.
    void StartLogin(std::vector<Report> reports);
    // Tells every thread to end now (the connection closed); none is joined here, so this is
    // safe on the network I/O thread.
    void Wake();
    // Wakes and joins every thread. Never call it on the network I/O thread.
    void JoinAll();
    // How many report threads are running now.
    int Running() const { return m_running.load(); }

private:
    struct Worker
    {
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    void RunLoop(uint64_t generation, const Report& report);

    const std::function<bool()> m_connected;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    uint64_t m_generation = 0;                       // a new one tells older threads to end
    std::vector<std::unique_ptr<Worker>> m_workers;  // this login's
    std::vector<std::unique_ptr<Worker>> m_retired;  // earlier logins', woken
    std::atomic<int> m_running{0};
};
