/*
 * Runs one thread per report of a login and ends them through a generation number. StartLogin,
 * Wake and JoinAll raise the number under the mutex and notify; a loop that finds its own number
 * outdated returns. Ended threads are collected by a later StartLogin or by JoinAll.
 */
#include "vembrel/network/SessionReportThreads.h"

SessionReportThreads::SessionReportThreads(std::function<bool()> connected) : m_connected(std::move(connected)) {}

SessionReportThreads::~SessionReportThreads() { JoinAll(); }

void SessionReportThreads::StartLogin(std::vector<Report> reports)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Threads of an earlier login end now; those that already have are joined (without waiting).
    ++m_generation;
    m_wake.notify_all();
    for (auto& w : m_workers)
        m_retired.push_back(std::move(w));
    m_workers.clear();
    for (auto it = m_retired.begin(); it != m_retired.end();)
    {
        if ((*it)->finished)
        {
            (*it)->thread.join();
            it = m_retired.erase(it);
        }
        else
            ++it;
    }
    // The new threads wait for the lock held here before their first report.
    const uint64_t generation = m_generation;
    for (Report& report : reports)
    {
        auto worker = std::make_unique<Worker>();
        // The raw pointer stays valid when the worker moves between the lists, since only the
        // unique_ptr moves.
        Worker* raw = worker.get();
        ++m_running;
        worker->thread = std::thread([this, raw, generation, report = std::move(report)] {
            RunLoop(generation, report);
            --m_running;
            raw->finished = true;
        });
        m_workers.push_back(std::move(worker));
    }
}

void SessionReportThreads::RunLoop(uint64_t generation, const Report& report)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (generation == m_generation && m_connected())
    {
        // Released during the report, so that a slow one does not block Wake or StartLogin.
        lock.unlock();
        report.run();
        lock.lock();
        // The period counts from the end of the report. A lost connection without a Wake is
        // noticed only after it.
        m_wake.wait_for(lock, report.period, [&] { return generation != m_generation; });
    }
}

void SessionReportThreads::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generation;
    }
    m_wake.notify_all();
}

void SessionReportThreads::JoinAll()
{
    std::vector<std::unique_ptr<Worker>> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generation;
        for (auto& w : m_workers)
            all.push_back(std::move(w));
        for (auto& w : m_retired)
            all.push_back(std::move(w));
        m_workers.clear();
        m_retired.clear();
    }
    m_wake.notify_all();
    // Joined without the mutex, which the ending threads still need.
    for (auto& w : all)
        if (w->thread.joinable())
            w->thread.join();
}
