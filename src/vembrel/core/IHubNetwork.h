#pragma once
// What the hub and the UI link connections read of the network side: the current session. The
// core's owner implements it.

#include <memory>

class ZARNConnection;

class IHubNetwork
{
public:
    virtual ~IHubNetwork() = default;
    // The network session, or null.
    virtual std::shared_ptr<ZARNConnection> Session() const = 0;
};
