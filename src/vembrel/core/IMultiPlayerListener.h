#pragma once

#include <memory>

class MultiPlayerAircraft;

// A consumer of the traffic manager's aircraft events. Every operation runs on the traffic
// thread; OnUpdateAircraft runs with the manager's registry lock held, so a listener must return
// quickly and must not call back into the manager's locking operations (posting is fine).
class IMultiPlayerListener
{
public:
    virtual void OnCreateAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) = 0;
    virtual void OnDeleteAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) = 0;
    virtual void OnUpdateAircraft(std::shared_ptr<MultiPlayerAircraft> aircraft) = 0;
    virtual void OnChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft> aircraft) = 0;
    virtual void OnNetworkConnected() = 0;
    virtual void OnNetworkDisconnected() = 0;

protected:
    ~IMultiPlayerListener() = default;  // listeners are never deleted through this interface
};
