#include "common/ITCPConnection.h"

#include "common/TCPClient.h"

ITCPConnection::~ITCPConnection() = default;

void ITCPConnection::Send(const uint8_t* data, uint32_t length) const
{
    if (std::shared_ptr<TCPClient> client = GetClient())
        client->Send(data, length);
}
