/*
 * Every way of adding a callback ends in the TimePoint overload of AddTimeout, which inserts by
 * deadline. Update can therefore stop at the first entry not yet due, and NextDeadline needs only
 * the front.
 */
#include "common/Reactor.h"

void Reactor::AddTimeout(TimePoint deadline, Callback callback)
{
    auto position = m_timeouts.begin();
    while (position != m_timeouts.end() && position->deadline < deadline)
        ++position;
    m_timeouts.insert(position, Timeout{deadline, std::move(callback)});  // before equal deadlines
}

void Reactor::AddTimeout(std::chrono::milliseconds delay, Callback callback)
{
    AddTimeout(Clock::now() + delay, std::move(callback));
}

void Reactor::AddTimeout(int64_t delayMilliseconds, Callback callback)
{
    AddTimeout(std::chrono::milliseconds(delayMilliseconds), std::move(callback));
}

void Reactor::AddImmediate(Callback callback) { AddTimeout(Clock::now(), std::move(callback)); }

void Reactor::Update() { Update(Clock::now()); }

void Reactor::Update(TimePoint now)
{
    auto firstNotDue = m_timeouts.begin();
    while (firstNotDue != m_timeouts.end() && firstNotDue->deadline < now)
        ++firstNotDue;
    if (firstNotDue == m_timeouts.begin())
        return;

    // Detach the due entries in one splice: callbacks may add to the live list meanwhile.
    std::list<Timeout> batch;
    // The nodes move without copying a callback, and a callback that calls Update itself cannot
    // run these entries a second time. If one throws, the entries after it are destroyed without
    // running.
    batch.splice(batch.begin(), m_timeouts, m_timeouts.begin(), firstNotDue);
    for (Timeout& timeout : batch)
        timeout.callback();  // an empty callback throws std::bad_function_call
}

std::optional<Reactor::TimePoint> Reactor::NextDeadline() const
{
    if (m_timeouts.empty())
        return std::nullopt;
    return m_timeouts.front().deadline;
}
