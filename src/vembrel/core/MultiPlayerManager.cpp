/*
 * Runs one thread that alternates between timers and queued tasks and turns changes of the
 * registry into listener calls. A request such as SpawnAircraft is wrapped by Post, picked up by
 * Run and carried out there by the matching Do method. Two timer chains share that loop:
 * InterpolateTraffic moves the spawned records, and TimeoutTraffic removes those that went quiet.
 * Both registry maps change together under m_registryMutex, while m_removed and m_spawned on a
 * record decide what a late or repeated task may still do. Tasks posted before Start wait in the
 * queue until the thread runs.
 */
#include "vembrel/core/MultiPlayerManager.h"

#include "common/LogUtility.h"
#include "common/SystemUtility.h"
#include "vembrel/core/SimulatorData.h"

#include <exception>
#include <vector>

MultiPlayerManager::MultiPlayerManager(const vembrel::SimulatorData& own)
    : m_own(own), m_channel(std::make_shared<Channel<Task>>()), m_reactor(std::make_shared<Reactor>())
{
}

MultiPlayerManager::~MultiPlayerManager() { Shutdown(); }

void MultiPlayerManager::Start()
{
    std::lock_guard<std::mutex> lock(m_controlMutex);
    if (m_thread)
        return;
    if (m_channel->IsClosed())
    {
        // A restart after Shutdown: a fresh queue and fresh timers.
        m_channel = std::make_shared<Channel<Task>>();
        m_reactor = std::make_shared<Reactor>();
    }
    // Copied before the thread is created, so the traffic thread can read its periods without
    // m_controlMutex, and a later SetTiming does not disturb a running thread.
    m_activeTiming = m_timing;
    m_thread = std::make_unique<std::thread>(&MultiPlayerManager::Run, this, m_channel, m_reactor);
}

void MultiPlayerManager::Shutdown()
{
    std::unique_ptr<std::thread> thread;
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        m_channel->Close();
        if (m_thread && m_thread->get_id() == std::this_thread::get_id())
            return;  // called from a task: the thread ends after this pass; the next call joins it
        // Moved out under the lock but joined after it is released: Post and TimeoutTraffic take
        // m_controlMutex on the traffic thread, so joining while holding it could deadlock.
        thread = std::move(m_thread);
    }
    if (thread && thread->joinable())
        thread->join();
}

bool MultiPlayerManager::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_controlMutex);
    return m_thread != nullptr;
}

void MultiPlayerManager::SetTiming(const Timing& timing)
{
    std::lock_guard<std::mutex> lock(m_controlMutex);
    m_timing = timing;
}

MultiPlayerManager::Timing MultiPlayerManager::GetTiming() const
{
    std::lock_guard<std::mutex> lock(m_controlMutex);
    return m_timing;
}

bool MultiPlayerManager::Post(Task task)
{
    std::shared_ptr<Channel<Task>> channel;
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        // Start may replace m_channel, so the pointer is copied under the lock; the copy keeps the
        // queue alive during the write even if a restart swaps it.
        channel = m_channel;
    }
    if (channel->TryWrite(std::move(task)))
        return true;
    // Only a refused write gets here. The traffic thread's own tasks go to m_lateTasks, which
    // needs no lock because no other thread touches it. Moving the task a second time requires
    // that a refused TryWrite has left it intact.
    if (std::this_thread::get_id() == m_trafficThreadId.load())
    {
        m_lateTasks.push_back(std::move(task));
        return true;
    }
    sLog->Debug("MultiPlayer: traffic manager is shut down, task dropped");
    return false;
}

void MultiPlayerManager::PostDelayed(int64_t delayMilliseconds, Task task)
{
    m_reactor->AddTimeout(delayMilliseconds, std::move(task));
}

void MultiPlayerManager::RunGuarded(const Task& task, const char* what)
{
    // A task that throws must not end the traffic thread (and with it the simulator).
    try
    {
        task();
    }
    catch (const std::exception& e)
    {
        sLog->Error("MultiPlayer: exception in %s: %s", what, e.what());
    }
    catch (...)
    {
        sLog->Error("MultiPlayer: unknown exception in %s", what);
    }
}

void MultiPlayerManager::Run(std::shared_ptr<Channel<Task>> channel, std::shared_ptr<Reactor> reactor)
{
    m_trafficThreadId.store(std::this_thread::get_id());
    // Each of these calls does a first round and arms its own timer, so they must run before the
    // loop waits. After a restart the registry may still hold aircraft, and interpolation then
    // resumes here without a new registration.
    InterpolateTraffic();
    TimeoutTraffic();
    for (;;)
    {
        // Closed alone is not enough to stop: tasks queued before the close still run, and the
        // timers keep being served until the queue is empty.
        if (channel->IsClosedAndEmpty())
        {
            // Work the last tasks gave themselves (they may add more), then end.
            while (!m_lateTasks.empty())
            {
                Task task = std::move(m_lateTasks.front());
                m_lateTasks.pop_front();
                RunGuarded(task, "task");
            }
            // A default id matches no running thread, so from here on a refused Post drops its
            // task instead of adding to a list that nobody empties.
            m_trafficThreadId.store(std::thread::id());
            return;
        }
        try
        {
            reactor->Update();
        }
        catch (const std::exception& e)
        {
            sLog->Error("MultiPlayer: exception in timer: %s", e.what());
        }
        catch (...)
        {
            sLog->Error("MultiPlayer: unknown exception in timer");
        }
        // Both timers re-arm themselves, so a deadline exists; the bound only guards the case
        // where a timer was lost to an exception.
        const auto fallback = Reactor::Clock::now() + m_activeTiming.timeoutPeriod;
        const auto next = reactor->NextDeadline();
        // With a timer due in 16 ms and a time-out period of 1000 ms the wait ends after 16 ms;
        // with no timer at all it ends after 1000 ms.
        const auto deadline = next ? std::min(*next, fallback) : fallback;
        // Timers are served only between runs of this inner loop, so a slow task delays
        // interpolation and the silence check.
        while (auto task = channel->Read(deadline))
            RunGuarded(*task, "task");
    }
}

void MultiPlayerManager::AddListener(std::string name, IMultiPlayerListener* listener)
{
    // The map is changed only on the traffic thread and therefore has no lock. A second listener
    // under the same name replaces the first. The manager does not own the pointer: the listener
    // must outlive the task that DeleteListener posts, not just the DeleteListener call.
    Post([this, name = std::move(name), listener] { m_listeners[name] = listener; });
}

void MultiPlayerManager::DeleteListener(const std::string& name)
{
    Post([this, name] { m_listeners.erase(name); });
}

void MultiPlayerManager::OnNetworkConnected()
{
    Post([this] { ForEachListener([](IMultiPlayerListener* l) { l->OnNetworkConnected(); }); });
}

void MultiPlayerManager::OnNetworkDisconnected()
{
    Post([this] { DoNetworkDisconnected(); });
}

void MultiPlayerManager::SpawnAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft)
{
    // The captured shared pointer keeps the record alive until the task has run, even if it leaves
    // the registry meanwhile.
    Post([this, aircraft = std::move(aircraft)] { DoSpawn(aircraft); });
}

void MultiPlayerManager::DespawnAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft)
{
    Post([this, aircraft = std::move(aircraft)] { DoDespawn(aircraft); });
}

void MultiPlayerManager::ChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft> aircraft)
{
    Post([this, aircraft = std::move(aircraft)] { DoChangeModel(aircraft); });
}

void MultiPlayerManager::SetKivVisibilityRange(int range)
{
    // A value below the minimum is not raised to it: 3 becomes 50, not 5.
    if (range < kMinVisibilityRange || range > kDefaultVisibilityRange)
        range = kDefaultVisibilityRange;
    m_visibilityRange.store(range);
}

int MultiPlayerManager::GetKivVisibilityRange() const { return m_visibilityRange.load(); }

std::shared_ptr<MultiPlayerAircraft> MultiPlayerManager::GetAircraftByInternalId(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    auto it = m_aircraftById.find(id);
    return it == m_aircraftById.end() ? nullptr : it->second;
}

std::shared_ptr<MultiPlayerAircraft> MultiPlayerManager::FindAircraft(const std::string& callsign)
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    auto it = m_aircraftByCallsign.find(callsign);
    return it == m_aircraftByCallsign.end() ? nullptr : it->second;
}

bool MultiPlayerManager::RegisterAircraft(const std::shared_ptr<MultiPlayerAircraft>& aircraft)
{
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        if (m_aircraftByCallsign.count(aircraft->m_callsign) != 0)
            return false;
        // Must be read before the insertion below, after which the map is no longer empty.
        first = m_aircraftByCallsign.empty();
        // Incremented before use, so the first id is 1 and 0 remains the mark of a record that was
        // not registered yet. The count goes on across restarts.
        aircraft->m_internalId = static_cast<uint32_t>(++m_lastInternalId);
        m_aircraftByCallsign[aircraft->m_callsign] = aircraft;
        m_aircraftById[aircraft->m_internalId] = aircraft;
    }
    // The interpolation timer sleeps while there is no aircraft: the first one wakes it.
    if (first)
        Post([this] { ResumeInterpolation(); });
    return true;
}

std::shared_ptr<MultiPlayerAircraft> MultiPlayerManager::UnregisterAircraft(const std::string& callsign)
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    auto it = m_aircraftByCallsign.find(callsign);
    if (it == m_aircraftByCallsign.end())
        return nullptr;
    // Copied before the erase, which destroys the map's own pointer and invalidates the iterator.
    std::shared_ptr<MultiPlayerAircraft> aircraft = it->second;
    m_aircraftByCallsign.erase(it);
    m_aircraftById.erase(aircraft->m_internalId);
    // A spawn task still in the queue sees this flag and leaves the record alone.
    aircraft->m_removed.store(true);
    return aircraft;
}

// With lastUpdate 4294967000 and now 30000 the wrapped difference is 30296, which exceeds a
// timeout of 30000; exactly 30000 does not. A report slightly newer than `now` gives a small
// negative number. Both sides are widened to 64 bits because comparing that number with an
// unsigned timeout would turn it into a huge one.
bool MultiPlayerManager::IsSilent(uint32_t lastUpdate, uint32_t now, uint32_t timeout)
{
    // Signed difference of the 32-bit clock: the same as lastUpdate + timeout < now, without
    // a false time-out when the sum wraps after 49.7 days.
    return static_cast<int64_t>(static_cast<int32_t>(now - lastUpdate)) > static_cast<int64_t>(timeout);
}

void MultiPlayerManager::ForEachAircraft(
    const std::function<void(const std::shared_ptr<MultiPlayerAircraft>&)>& function)
{
    std::lock_guard<std::mutex> lock(m_registryMutex);
    for (const auto& [callsign, aircraft] : m_aircraftByCallsign)
        function(aircraft);
}

// A listener that calls AddListener or DeleteListener from inside its callback does not disturb
// this walk, since both only post the change.
void MultiPlayerManager::ForEachListener(const std::function<void(IMultiPlayerListener*)>& function)
{
    for (const auto& [name, listener] : m_listeners)
        function(listener);
}

void MultiPlayerManager::InterpolateTraffic()
{
    // Guarded so that an exception cannot skip the lines below, which re-arm the timer.
    RunGuarded([this] { InterpolateOnce(); }, "interpolation");
    // With no aircraft there is nothing to move, and the traffic thread need not wake 60 times a
    // second: the timer stops until RegisterAircraft wakes it (checked under the registry lock that
    // RegisterAircraft takes too, so no registration is missed).
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        m_interpolating = !m_aircraftByCallsign.empty();
    }
    if (m_interpolating)
        m_reactor->AddTimeout(m_activeTiming.interpolationPeriod, [this] { InterpolateTraffic(); });
}

void MultiPlayerManager::ResumeInterpolation()
{
    // Prevents a second timer chain. If an aircraft is registered before Start, Run's first pass
    // already arms the timer, and the queued wake-up then finds nothing to do.
    if (!m_interpolating)
        InterpolateTraffic();
}

void MultiPlayerManager::InterpolateOnce()
{
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        // Read once, so that one pass treats every aircraft by the same ground state.
        const bool ownOnGround = m_own.m_onGround.load();
        for (const auto& [callsign, aircraft] : m_aircraftByCallsign)
        {
            if (!aircraft->m_spawned.load())
                continue;
            Interpolator& interpolator = aircraft->m_interpolator;
            if (!interpolator.Usable())
            {
                sLog->Error("%s interpolator not usable!", callsign.c_str());
                continue;
            }
            const PlanePosition* newest = interpolator.GetPosition(0);
            const PlanePosition* previous = interpolator.GetPosition(1);
            // Movement needs two samples; an aircraft with only one is passed over and keeps the
            // position it has.
            if (newest == nullptr || previous == nullptr)
                continue;
            const int32_t interval = static_cast<int32_t>(newest->m_receivedTime - previous->m_receivedTime);
            int32_t target = interval;
            // Reports 5000 ms apart give a target of 4900 when both aircraft are airborne, and
            // 5000 when either is on the ground. In the airborne case a negative interval counts
            // as 0, which makes the target -100.
            if (!ownOnGround && !newest->m_onGround)
                target = (interval < 0 ? 0 : interval) - 100;
            interpolator.SetRenderDelay(target, 10);

            // One clock value serves the goal, the position and its time stamp, so the three
            // belong to the same instant.
            const uint32_t now = Now();
            PlanePosition* position = interpolator.GetInterpolatedPosition();
            if (interpolator.CalculateGoal(now))
            {
                interpolator.CalculatePosition(position, now);
                // The stamp is the moment being shown, not the present: at clock 100000 with a
                // delay of 5000 it is 95000.
                position->m_time = now - static_cast<uint32_t>(interpolator.GetRenderDelay());
                // Starts from the stored position and overwrites only the fields below, so the
                // others, m_time among them, keep their values.
                PlanePosition rendered = aircraft->GetRenderedPosition();
                rendered.m_latitude = position->m_latitude;
                rendered.m_longitude = position->m_longitude;
                rendered.m_altitude = position->m_altitude;
                rendered.m_pitch = position->m_pitch;
                rendered.m_bank = position->m_bank;
                rendered.m_heading = position->m_heading;
                rendered.m_speed = position->m_speed;
                rendered.m_reserved = position->m_reserved;
                rendered.m_onGround = position->m_onGround;
                // Stored and published before the listeners are called, so a listener that asks
                // for the rendered position gets the new one.
                aircraft->SetRenderedPosition(rendered);
                // The registry lock is still held here: a listener's OnUpdateAircraft must not
                // call the manager's registry operations, but it may post.
                for (const auto& [name, listener] : m_listeners)
                    listener->OnUpdateAircraft(aircraft);
            }
            else
            {
                // The rendered position stays as it was and the listeners hear nothing in this
                // pass.
                sLog->Error("Failed to render position");
            }
        }
    }
}

void MultiPlayerManager::TimeoutTraffic()
{
    // Tasks queued while this thread was held up (it woke late from its wait, or a slow timer ran
    // before this one) go first: a position that arrived in time is not judged silent.
    std::shared_ptr<Channel<Task>> channel;
    {
        std::lock_guard<std::mutex> lock(m_controlMutex);
        channel = m_channel;
    }
    // Taken once before the loop, so the deadline has already passed and the reads collect what is
    // queued instead of waiting for more.
    const auto now = Reactor::Clock::now();
    while (auto task = channel->Read(now))
        RunGuarded(*task, "task");
    RunGuarded([this] { TimeoutOnce(); }, "time-out");
    m_reactor->AddTimeout(m_activeTiming.timeoutPeriod, [this] { TimeoutTraffic(); });
}

void MultiPlayerManager::TimeoutOnce()
{
    // Silent records are gathered first because erasing them during the walk would invalidate its
    // iterator. The vector also keeps them alive after both maps have let go.
    std::vector<std::shared_ptr<MultiPlayerAircraft>> silent;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        for (const auto& [callsign, aircraft] : m_aircraftByCallsign)
        {
            // Test aircraft are exempt and stay registered however old their last update is.
            if (aircraft->m_testAircraft)
                continue;
            // The check runs once per time-out period, so with the default timing a record goes
            // between 30 and roughly 31 seconds after its last update.
            if (IsSilent(aircraft->m_lastUpdate.load(), Now(), m_activeTiming.silenceTimeoutMilliseconds))
                silent.push_back(aircraft);
        }
        for (const auto& aircraft : silent)
        {
            m_aircraftByCallsign.erase(aircraft->m_callsign);
            m_aircraftById.erase(aircraft->m_internalId);
            aircraft->m_removed.store(true);
        }
    }
    for (const auto& aircraft : silent)
    {
        sLog->Info("KIV Timeout, despawning %s", aircraft->m_callsign.c_str());
        DespawnAircraft(aircraft);
    }
}

void MultiPlayerManager::DoNetworkDisconnected()
{
    std::map<std::string, std::shared_ptr<MultiPlayerAircraft>> gone;
    {
        std::lock_guard<std::mutex> lock(m_registryMutex);
        // The swap empties the registry in one step under the lock and leaves the records in
        // `gone`, so the despawns can be posted without holding it.
        gone.swap(m_aircraftByCallsign);
        m_aircraftById.clear();
    }
    for (const auto& [callsign, aircraft] : gone)
    {
        aircraft->m_removed.store(true);
        DespawnAircraft(aircraft);
    }
    // The despawns above are only queued, so listeners hear of the disconnect first and get their
    // OnDeleteAircraft calls afterwards.
    ForEachListener([](IMultiPlayerListener* l) { l->OnNetworkDisconnected(); });
}

namespace
{
const char* Flag(bool set, const char* text) { return set ? text : ""; }
}  // namespace

void MultiPlayerManager::DoSpawn(const std::shared_ptr<MultiPlayerAircraft>& aircraft)
{
    PlanePosition position = aircraft->GetRenderedPosition();
    // Longitude 0 means that nothing was rendered yet. That is normal before a first spawn,
    // because InterpolateOnce skips records that are not spawned.
    if (position.m_longitude == 0.0)
        position = aircraft->m_interpolator.GetPresentPosition();
    const char* callsign = aircraft->m_callsign.c_str();
    sLog->Debug("Maybe spawn %s %.4f %s%s%s", callsign, static_cast<double>(static_cast<float>(position.m_longitude)),
                Flag(aircraft->m_infoReceived, "info "), Flag(aircraft->m_paramsReceived, "params "),
                Flag(aircraft->m_spawned.load(), "spawned "));
    // A record taken out of the registries before this task ran is not brought back.
    if (aircraft->m_callsign.empty() || position.m_longitude == 0.0 || !aircraft->m_infoReceived ||
        !aircraft->m_paramsReceived || aircraft->m_removed.load())
        return;
    // Set only after the checks above, so a refused attempt leaves the flag clear and a later
    // request can succeed. Nothing here retries: the spawn must be requested again once the
    // information, parameters and position are there. The exchange lets a repeated request end
    // here without a second OnCreateAircraft.
    if (aircraft->m_spawned.exchange(true))
        return;
    sLog->Info("Spawning %s", callsign);
    // Each listener gets the update right after the creation, so it need not wait for the next
    // interpolation pass to learn the position.
    ForEachListener([&aircraft](IMultiPlayerListener* l) {
        l->OnCreateAircraft(aircraft);
        l->OnUpdateAircraft(aircraft);
    });
    sLog->Debug("Spawned %s", callsign);
}

void MultiPlayerManager::DoDespawn(const std::shared_ptr<MultiPlayerAircraft>& aircraft)
{
    const char* callsign = aircraft->m_callsign.c_str();
    sLog->Debug("Maybe despawn %s %s%s%s", callsign, Flag(aircraft->m_infoReceived, "info "),
                Flag(aircraft->m_paramsReceived, "params "), Flag(aircraft->m_spawned.load(), "spawned "));
    if (!aircraft->m_infoReceived || !aircraft->m_paramsReceived)
        return;
    // Clears the flag and tests it in one step, so two despawn requests for a record lead to one
    // OnDeleteAircraft, and a record that was never spawned to none. Unless it is marked removed,
    // the record can be spawned again later.
    if (!aircraft->m_spawned.exchange(false))
        return;
    sLog->Info("Despawning %s", callsign);
    ForEachListener([&aircraft](IMultiPlayerListener* l) { l->OnDeleteAircraft(aircraft); });
    sLog->Debug("Despawned %s", callsign);
}

void MultiPlayerManager::DoChangeModel(const std::shared_ptr<MultiPlayerAircraft>& aircraft)
{
    // Only information and parameters are required here, not m_spawned, so a listener can be told
    // of a new model for an aircraft that is not spawned at the moment.
    if (!aircraft->m_infoReceived || !aircraft->m_paramsReceived)
        return;
    sLog->Info("Updating aircraft %s", aircraft->m_callsign.c_str());
    ForEachListener([&aircraft](IMultiPlayerListener* l) { l->OnChangeAircraftModel(aircraft); });
}
