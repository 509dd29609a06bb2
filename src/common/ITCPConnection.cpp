#include "common/ITCPConnection.h"

#include "common/TCPClient.h"

ITCPConnection::~ITCPConnection() = default;

void ITCPConnection::Send(const uint8_t* data, uint32_t length) const
{
    if (std::shared_ptr<TCPClient> client = GetClient())
        client->Send(data, length);
}

std::shared_ptr<TCPClient> ITCPConnection::GetClient() const
{
    std::lock_guard<std::mutex> lock(m_clientMutex);
    return m_client;
}

void ITCPConnection::SetClient(std::shared_ptr<TCPClient> client)
{
    std::shared_ptr<TCPClient> previous;
    {
        std::lock_guard<std::mutex> lock(m_clientMutex);
        previous = std::move(m_client);
        m_client = std::move(client);
    }
    // `previous` is released outside the lock: it may be the last owner of the old client.
}
