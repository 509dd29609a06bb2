#pragma once
// Where the network session hands what it hears about other aircraft and TCAS coordination.
// In the plugin this is the traffic manager and the TCAS unit; tests put a recorder here.

#include <cstdint>
#include <string>

class INetworkTrafficSink
{
public:
    virtual ~INetworkTrafficSink() = default;
    virtual void OnNetworkConnected() = 0;
    virtual void OnNetworkDisconnected() = 0;
    virtual void NetPlayerPositionReceived(const std::string& callsign, double latitude, double longitude,
                                           double altitude, double pitch, double bank, double heading, int groundSpeed,
                                           bool onGround, bool transponderOn, int squawk) = 0;
    virtual void NetPlayerInfoReceived(const std::string& callsign, const std::string& model) = 0;
    virtual void NetPlayerParamsReceived(const std::string& callsign, uint32_t word) = 0;
    virtual void NetPlayerDeleteReceived(const std::string& callsign) = 0;
    // Another aircraft's TCAS chose a coordination code ("C", "D" or "M") against us.
    virtual void TcasResolutionReceived(const std::string& callsign, const std::string& code) = 0;
};
