#pragma once
// The traffic manager's registry without its thread, for a fuzz target: every task runs at once on
// the caller's thread, delayed ones too, so that one input's traffic work is done when the input
// is. Its visibility range covers the whole earth: every position the session passes on goes
// through the traffic records and the TCAS unit, wherever the own aircraft is.

#include "vembrel/core/ITrafficRegistry.h"

#include <map>
#include <memory>
#include <string>

class InlineTrafficRegistry final : public ITrafficRegistry
{
public:
    bool Post(Task task) override
    {
        task();
        return true;
    }
    void PostDelayed(int64_t, Task task) override { task(); }

    std::shared_ptr<MultiPlayerAircraft> FindAircraft(const std::string& callsign) override
    {
        auto it = m_aircraft.find(callsign);
        return it == m_aircraft.end() ? nullptr : it->second;
    }
    bool RegisterAircraft(const std::shared_ptr<MultiPlayerAircraft>& aircraft) override
    {
        return m_aircraft.emplace(aircraft->m_callsign, aircraft).second;
    }
    std::shared_ptr<MultiPlayerAircraft> UnregisterAircraft(const std::string& callsign) override
    {
        auto it = m_aircraft.find(callsign);
        if (it == m_aircraft.end())
            return nullptr;
        auto aircraft = it->second;
        m_aircraft.erase(it);
        return aircraft;
    }
    void ForEachAircraft(const std::function<void(const std::shared_ptr<MultiPlayerAircraft>&)>& function) override
    {
        for (const auto& [callsign, aircraft] : m_aircraft)
            function(aircraft);
    }

    void SpawnAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) override { aircraft->m_spawned = true; }
    void DespawnAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) override { aircraft->m_removed = true; }
    void ChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft>) override {}
    void OnNetworkConnected() override {}
    void OnNetworkDisconnected() override {}
    int GetKivVisibilityRange() const override { return 11000; }

private:
    std::map<std::string, std::shared_ptr<MultiPlayerAircraft>> m_aircraft;
};
