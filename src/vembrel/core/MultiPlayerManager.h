#pragma once

#include "common/Channel.h"
#include "common/Reactor.h"
#include "vembrel/core/IMultiPlayerListener.h"
#include "vembrel/core/ITrafficRegistry.h"
#include "vembrel/core/MultiPlayerAircraft.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vembrel
{
struct SimulatorData;
}

// The plugin's picture of the other aircraft of the flight network. It owns the registry of
// aircraft records and the traffic thread, which runs every task posted into the manager, the
// two periodic timers (interpolation, silence time-out) and every listener call. Other threads
// only post tasks; after Shutdown a posted task is dropped with a debug line, never thrown back
// into the caller (the callers are the simulator's and the network's threads).
//
// Lock order: the registry lock, then a record's lock, then an interpolator's lock, then a listener's own
// lock.
class MultiPlayerManager final : public ITrafficRegistry
{
public:
    using Task = ITrafficRegistry::Task;

    // The periods the traffic thread waits; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds interpolationPeriod{16};
        std::chrono::milliseconds timeoutPeriod{1000};
        uint32_t silenceTimeoutMilliseconds = 30000;
    };

    static constexpr int kDefaultVisibilityRange = 50;
    static constexpr int kMinVisibilityRange = 5;

    // `own`: the own aircraft, whether it is on the ground decides how traffic is drawn.
    explicit MultiPlayerManager(const vembrel::SimulatorData& own);
    ~MultiPlayerManager();
    MultiPlayerManager(const MultiPlayerManager&) = delete;
    MultiPlayerManager& operator=(const MultiPlayerManager&) = delete;

    // Starts the traffic thread. After a Shutdown it starts again with a fresh task queue; the
    // registries keep what they held. Does nothing while the thread runs.
    void Start();
    // Refuses further tasks, lets the thread run every task posted before, then joins it.
    // A second call does nothing.
    void Shutdown();
    bool IsRunning() const;

    // Takes effect at the next Start.
    void SetTiming(const Timing& timing);
    Timing GetTiming() const;

    // Posting operations: they return at once, the work happens on the traffic thread.
    void AddListener(std::string name, IMultiPlayerListener* listener);
    void DeleteListener(const std::string& name);
    void OnNetworkConnected() override;
    void OnNetworkDisconnected() override;
    void SpawnAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) override;
    void DespawnAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) override;
    void ChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft> aircraft) override;

    // Keeps 5..50 nm, anything else becomes 50.
    void SetKivVisibilityRange(int range);
    int GetKivVisibilityRange() const override;

    // Any thread.
    std::shared_ptr<MultiPlayerAircraft> GetAircraftByInternalId(uint32_t id);

    // Calls `function` for every registered record, in callsign order, with the registry lock
    // held across the walk: `function` must not call the manager's locking operations
    // (FindAircraft, GetAircraftByInternalId, RegisterAircraft, UnregisterAircraft, ForEachAircraft);
    // posting is fine. Meant for the traffic thread, which owns the records' plain fields.
    void ForEachAircraft(const std::function<void(const std::shared_ptr<MultiPlayerAircraft>&)>& function) override;

    // Traffic thread only.
    void ForEachListener(const std::function<void(IMultiPlayerListener*)>& function);
    void InterpolateTraffic();
    void TimeoutTraffic();

    // Seams for the tasks of the network's aircraft reports and the test aircraft.
    //
    // Posts a task for the traffic thread; false (and a debug line) once the manager is shut down.
    // A task that the traffic thread itself posts while it stops (the despawns of a disconnect
    // that came just before Shutdown) still runs before the thread ends.
    bool Post(Task task) override;
    // Traffic thread only: runs `task` on the traffic thread after `delayMilliseconds`.
    void PostDelayed(int64_t delayMilliseconds, Task task) override;
    // Any thread: the record registered under a callsign, or null.
    std::shared_ptr<MultiPlayerAircraft> FindAircraft(const std::string& callsign) override;
    // Traffic thread: gives the record the next internal id and enters it in both registries.
    // False (nothing changed) when the callsign is already registered.
    bool RegisterAircraft(const std::shared_ptr<MultiPlayerAircraft>& aircraft) override;
    // Traffic thread: takes a callsign out of both registries and marks the record removed.
    // Returns the record, or null when the callsign was not registered.
    std::shared_ptr<MultiPlayerAircraft> UnregisterAircraft(const std::string& callsign) override;
    // True when a record last heard at `lastUpdate` has been silent for longer than `timeout`.
    static bool IsSilent(uint32_t lastUpdate, uint32_t now, uint32_t timeout);

private:
    void Run(std::shared_ptr<Channel<Task>> channel, std::shared_ptr<Reactor> reactor);
    void RunGuarded(const Task& task, const char* what);
    void InterpolateOnce();
    void ResumeInterpolation();
    void TimeoutOnce();
    void DoSpawn(const std::shared_ptr<MultiPlayerAircraft>& aircraft);
    void DoDespawn(const std::shared_ptr<MultiPlayerAircraft>& aircraft);
    void DoChangeModel(const std::shared_ptr<MultiPlayerAircraft>& aircraft);
    void DoNetworkDisconnected();

    const vembrel::SimulatorData& m_own;
    std::unique_ptr<std::thread> m_thread;
    std::shared_ptr<Channel<Task>> m_channel;  // replaced by a Start after a Shutdown
    std::shared_ptr<Reactor> m_reactor;        // touched by the traffic thread only
    std::map<std::string, std::shared_ptr<MultiPlayerAircraft>> m_aircraftByCallsign;
    std::map<uint32_t, std::shared_ptr<MultiPlayerAircraft>> m_aircraftById;
    std::mutex m_registryMutex;
    std::map<std::string, IMultiPlayerListener*> m_listeners;  // traffic thread only
    int32_t m_lastInternalId = 0;
    std::atomic<int32_t> m_visibilityRange{kDefaultVisibilityRange};

    bool m_interpolating = false;  // the interpolation timer is armed; traffic thread only
    std::deque<Task> m_lateTasks;  // posted by the traffic thread after the close; traffic thread only
    std::atomic<std::thread::id> m_trafficThreadId{};
    Timing m_timing;                    // what the next Start uses
    Timing m_activeTiming;              // copied at Start, read by the traffic thread only
    mutable std::mutex m_controlMutex;  // guards m_thread, m_channel swaps and m_timing
};
