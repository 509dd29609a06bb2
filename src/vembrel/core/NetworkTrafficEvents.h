#pragma once
// What the network session's traffic reports do to the traffic manager: records made on the first
// position, model and parameter requests sent back, positions fed to the interpolator and the
// TCAS unit (and shown as TCAS traffic on the user interfaces), spawn / model change / removal,
// and the user interface's preview ("test") aircraft. Every operation posts a task to the
// traffic thread and returns.

#include "vembrel/network/INetworkTrafficSink.h"

#include <cstdint>
#include <string>

class MultiPlayerManager;

class NetworkTrafficEvents : public INetworkTrafficSink
{
public:
    // Works on the given manager (the process-wide one by default).
    explicit NetworkTrafficEvents(MultiPlayerManager* manager = nullptr);

    void OnNetworkConnected() override;
    void OnNetworkDisconnected() override;
    void NetPlayerPositionReceived(const std::string& callsign, double latitude, double longitude, double altitude,
                                   double pitch, double bank, double heading, int groundSpeed, bool onGround,
                                   bool transponderOn, int squawk) override;
    void NetPlayerInfoReceived(const std::string& callsign, const std::string& model) override;
    void NetPlayerParamsReceived(const std::string& callsign, uint32_t word) override;
    void NetPlayerDeleteReceived(const std::string& callsign) override;
    void TcasResolutionReceived(const std::string& callsign, const std::string& code) override;

    // Preview aircraft of the user interface, on the process-wide manager.
    static void CreateKivTestAircraft(const std::string& callsign, const std::string& model, double longitude,
                                      double latitude, int heading);
    static void DeleteKivTestAircraft(const std::string& callsign);
    // The own aircraft's parameters word changed: every preview aircraft takes it over at once
    // (no render delay), so it mirrors the own gear, lights and flaps.
    static void SyncKivTestAircraftParam(uint32_t word);

    // The same on a given manager.
    static void CreateKivTestAircraft(MultiPlayerManager& manager, const std::string& callsign,
                                      const std::string& model, double longitude, double latitude, int heading);
    static void DeleteKivTestAircraft(MultiPlayerManager& manager, const std::string& callsign);
    static void SyncKivTestAircraftParam(MultiPlayerManager& manager, uint32_t word);

private:
    MultiPlayerManager* Manager() const;
    MultiPlayerManager* m_manager;
};
