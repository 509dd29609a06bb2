#pragma once
// What the network's aircraft reports and the preview aircraft do with the traffic manager: post
// work to its traffic thread, keep its registry of aircraft records, and spawn, change and remove
// aircraft. The owner hands it to NetworkTrafficEvents (the manager implements it).

#include "common/SystemUtility.h"
#include "vembrel/core/MultiPlayerAircraft.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ITrafficRegistry
{
public:
    using Task = std::function<void()>;

    // Posts a task for the traffic thread; false once the traffic thread has been shut down.
    virtual bool Post(Task task) = 0;
    // Traffic thread only: runs `task` on the traffic thread after `delayMilliseconds`.
    virtual void PostDelayed(int64_t delayMilliseconds, Task task) = 0;

    // The record registered under a callsign, or null.
    virtual std::shared_ptr<MultiPlayerAircraft> FindAircraft(const std::string& callsign) = 0;
    // Traffic thread: false (nothing changed) when the callsign is already registered.
    virtual bool RegisterAircraft(const std::shared_ptr<MultiPlayerAircraft>& aircraft) = 0;
    // Traffic thread: the record taken out, or null when the callsign was not registered.
    virtual std::shared_ptr<MultiPlayerAircraft> UnregisterAircraft(const std::string& callsign) = 0;
    // Every registered record, in callsign order, under the registry's lock.
    virtual void ForEachAircraft(const std::function<void(const std::shared_ptr<MultiPlayerAircraft>&)>& function) = 0;

    virtual void SpawnAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) = 0;
    virtual void DespawnAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) = 0;
    virtual void ChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft> aircraft) = 0;
    virtual void OnNetworkConnected() = 0;
    virtual void OnNetworkDisconnected() = 0;
    // Nautical miles around the own aircraft within which network aircraft are shown.
    virtual int GetKivVisibilityRange() const = 0;

    // The own-aircraft process clock as the traffic thread uses it (32 bits).
    static uint32_t Now() { return static_cast<uint32_t>(SystemUtility::GetTimerMilliseconds()); }

protected:
    ~ITrafficRegistry() = default;
};
