#pragma once
// What the hub starts, stops and reads of the network side: the UI link server and the current
// session. The core's owner implements it.

#include "vembrel/network/UILinkLimits.h"

#include <cstdint>
#include <memory>
#include <string>

class ZARNConnection;

class IHubNetwork
{
public:
    virtual ~IHubNetwork() = default;
    // Listens for user interfaces; throws when the address or port cannot be bound.
    virtual void StartUILink(const std::string& address, uint16_t port, const UILinkLimits& limits) = 0;
    // Closes the listener, then every open user interface (their key captures joined). Not on the
    // I/O thread.
    virtual void StopUILink() = 0;
    // The network session, or null.
    virtual std::shared_ptr<ZARNConnection> Session() const = 0;
};
