#pragma once
// What the network session's traffic reports do to the traffic manager: records made on the first
// position, model and parameter requests sent back, positions fed to the interpolator and the
// TCAS unit (and shown as TCAS traffic on the user interfaces), spawn / model change / removal,
// and the user interface's preview ("test") aircraft. Every operation posts a task to the
// traffic thread and returns. A position report replaces one of the same aircraft that still
// waits for the traffic thread (it is handled where the older one was queued): a network faster
// than the traffic thread costs one waiting report per aircraft, not one per line. A delete drops
// the aircraft's waiting report.

#include "vembrel/core/IPreviewAircraft.h"
#include "vembrel/core/ITrafficRegistry.h"
#include "vembrel/network/INetworkTrafficSink.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class IUIBroadcaster;
class ITrafficRequests;
namespace vembrel
{
struct SimulatorData;
}

namespace TCAS2
{
class tcas_unit;
}

class NetworkTrafficEvents : public INetworkTrafficSink, public IPreviewAircraft
{
public:
    // Works on the traffic manager through `manager`, measuring distances from the own aircraft in
    // `own`. Positions also go to `tcas` and as TCAS traffic to `ui`; models and parameters are asked of `requests`. Each of
    // the last three may be null (the manager's own tests), and is then left out.
    NetworkTrafficEvents(ITrafficRegistry& manager, const vembrel::SimulatorData& own, TCAS2::tcas_unit* tcas = nullptr,
                         IUIBroadcaster* ui = nullptr, ITrafficRequests* requests = nullptr);

    void OnNetworkConnected() override;
    void OnNetworkDisconnected() override;
    void NetPlayerPositionReceived(const std::string& callsign, double latitude, double longitude, double altitude,
                                   double pitch, double bank, double heading, int groundSpeed, bool onGround,
                                   bool transponderOn, int squawk) override;
    void NetPlayerInfoReceived(const std::string& callsign, const std::string& model) override;
    void NetPlayerParamsReceived(const std::string& callsign, uint32_t word) override;
    void NetPlayerDeleteReceived(const std::string& callsign) override;
    void TcasResolutionReceived(const std::string& callsign, const std::string& code) override;

    // Preview aircraft of the user interface.
    void CreateKivTestAircraft(const std::string& callsign, const std::string& model, double longitude, double latitude,
                               int heading) override;
    void DeleteKivTestAircraft(const std::string& callsign) override;
    // The own aircraft's parameters word changed: every preview aircraft takes it over at once
    // (no render delay), so it mirrors the own gear, lights and flaps.
    void SyncKivTestAircraftParam(uint32_t word);

private:
    struct PositionReport
    {
        double latitude, longitude, altitude, pitch, bank, heading;
        int groundSpeed;
        bool onGround, transponderOn;
        int squawk;
    };
    // The newest report of an aircraft, and the task posted to handle it.
    struct Waiting
    {
        PositionReport report;
        uint64_t task;
    };

    ITrafficRegistry& m_manager;
    const vembrel::SimulatorData& m_own;
    TCAS2::tcas_unit* m_tcas;
    IUIBroadcaster* m_ui;
    ITrafficRequests* m_requests;
    // Each aircraft whose report waits for the traffic thread.
    std::mutex m_waitingMutex;
    std::unordered_map<std::string, Waiting> m_waitingPositions;
    uint64_t m_lastTask = 0;
};
