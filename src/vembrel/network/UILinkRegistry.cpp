#include "vembrel/network/UILinkRegistry.h"

#include "common/TCPClient.h"
#include "vembrel/network/UIClientConnection.h"

#include <algorithm>
#include <memory>

void UILinkRegistry::WithConnections(const std::function<void(std::vector<UIClientConnection*>&)>& action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    action(m_connections);
}

bool UILinkRegistry::Remove(UIClientConnection* connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), connection), m_connections.end());
    return m_connections.empty();
}

void UILinkRegistry::ForEach(const std::function<void(UIClientConnection*)>& action)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (UIClientConnection* c : m_connections)
        action(c);
}

size_t UILinkRegistry::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections.size();
}

void UILinkRegistry::CloseAll()
{
    std::vector<std::shared_ptr<TCPClient>> clients;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // From here on every connection made so far is shut: a connection the server accepts late
        // is refused, and no further message of these is handled.
        ++m_closedGeneration;
        for (UIClientConnection* c : m_connections)
            if (auto client = c->GetClient())
                clients.push_back(client);
    }
    // Waits for the message being handled, if any: a single message, not the whole read it came in.
    {
        std::lock_guard<std::recursive_mutex> handling(m_handling);
    }
    for (auto& client : clients)
        client->Disconnect();
}
