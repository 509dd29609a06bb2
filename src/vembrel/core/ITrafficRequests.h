#pragma once
// What the traffic events ask of the network session: another aircraft's model and parameters,
// and the own TCAS's coordination against it. Dropped while there is no session.

#include <string>

class ITrafficRequests
{
public:
    virtual ~ITrafficRequests() = default;
    virtual void Send_PlaneInfoRequest(const std::string& callsign) = 0;
    virtual void Send_PlaneParamsRequest(const std::string& callsign) = 0;
    virtual void Send_TcasResolution(const std::string& callsign, const std::string& code) = 0;
};
