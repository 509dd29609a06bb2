#pragma once
// The user interface's preview ("test") aircraft: shown near the own aircraft until removed.
// The traffic events implement it; the UI link asks for them. Both return at once.

#include <string>

class IPreviewAircraft
{
public:
    virtual ~IPreviewAircraft() = default;
    virtual void CreateKivTestAircraft(const std::string& callsign, const std::string& model, double longitude,
                                       double latitude, int heading) = 0;
    virtual void DeleteKivTestAircraft(const std::string& callsign) = 0;
};
