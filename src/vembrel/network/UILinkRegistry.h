#pragma once
// The open connections of one UI link server, in the order they connected: its owner (the plugin
// core) holds it and hands it to the broadcaster and, through the server, to every connection.
// Two cores in one process each have their own. Under its lock run only the broadcasts' sends,
// which queue and return, and a newcomer's admission, which asks the waiting connections' sockets
// and the gate (each under a lock of its own); nothing under it waits for another thread or takes
// the registry's lock again.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class UIClientConnection;

class UILinkRegistry
{
public:
    UILinkRegistry() = default;
    UILinkRegistry(const UILinkRegistry&) = delete;
    UILinkRegistry& operator=(const UILinkRegistry&) = delete;

    // Runs `action` under the lock with the open connections; it may add one (a connection's
    // admission decides and registers in one step).
    void WithConnections(const std::function<void(std::vector<UIClientConnection*>&)>& action);
    // Removes the connection; true when none is left open.
    bool Remove(UIClientConnection* connection);
    // Runs `action` on every open connection, under the lock (the broadcasts).
    void ForEach(const std::function<void(UIClientConnection*)>& action);
    size_t Count() const;

    // Connections made while the count was lower than this one are closed for good.
    uint64_t ClosedGeneration() const { return m_closedGeneration.load(); }
    // Held while a connection handles a message or runs the last-UI rule; recursive, since a
    // handler may close a connection, whose callback takes it again.
    std::recursive_mutex& Handling() { return m_handling; }
    // Closes every connection made so far: none of them is admitted or handles a message any
    // more; the message being handled is finished first. Not on the I/O thread or in a handler.
    void CloseAll();

private:
    mutable std::mutex m_mutex;
    std::vector<UIClientConnection*> m_connections;
    std::atomic<uint64_t> m_closedGeneration{0};
    std::recursive_mutex m_handling;
};
