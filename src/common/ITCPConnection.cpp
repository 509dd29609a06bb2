/*
 * Passes outgoing bytes to the attached client and logs the overflow of its send queue.
 */
#include "common/ITCPConnection.h"

#include "common/LogUtility.h"
#include "common/TCPClient.h"

ITCPConnection::~ITCPConnection() = default;

void ITCPConnection::Send(const uint8_t* data, uint32_t length, QueuedAs how) const
{
    // The local shared pointer keeps the client alive through the call, even if SetClient replaces
    // it meanwhile.
    if (std::shared_ptr<TCPClient> client = GetClient())
        client->Send(data, length, how);
}

void ITCPConnection::OnSendQueueOverflow(const std::string& peer, size_t queued, size_t limit)
{
    sLog->Error("TCPClient: %s reads too slowly: %zu bytes would wait to be sent, more than the %zu allowed; "
                "closing the connection",
                peer.c_str(), queued, limit);
}
