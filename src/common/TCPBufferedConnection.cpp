/*
 * Received chunks collect in one buffer, and a scan loop walks an offset over it, handing on each
 * complete payload in place. The incomplete tail moves to the front once the loop stops. An
 * oversize frame or a closed connection puts the object in a discarding state, which lasts until
 * the stream state is reset for the next connection.
 */
#include "common/TCPBufferedConnection.h"

#include "common/LogUtility.h"
#include "common/TCPClient.h"

void TCPBufferedConnection::OnDataReceived(uint8_t* data, uint32_t length)
{
    if (m_discarding)
        return;
    m_receiveBuffer.Append(data, length);
    // A read holds hundreds of frames; once the connection is closed (from any thread) none of the
    // rest is handled.
    while (!IsClosed())
    {
        if (!ScanForInboundPacket())
        {
            Compact();
            return;
        }
    }
    m_discarding = true;
    m_receiveBuffer.Clear();
    m_frameStart = 0;
}

bool TCPBufferedConnection::IsClosed() const
{
    // With no client attached the connection counts as open, so frames are still delivered.
    const std::shared_ptr<TCPClient> client = GetClient();
    return client && client->GetState() == ConnectionState::Disconnected;
}

void TCPBufferedConnection::ResetStreamState()
{
    m_receiveBuffer.Clear();
    m_frameStart = 0;
    m_discarding = false;
}

void TCPBufferedConnection::OnFrameTooLong(uint32_t length, uint32_t limit)
{
    sLog->Error("TCPBufferedConnection: frame of %u bytes exceeds the limit of %u bytes, closing the connection",
                length, limit);
}

bool TCPBufferedConnection::ScanForInboundPacket()
{
    if (m_discarding)
        return false;
    const uint32_t available = m_receiveBuffer.GetSize() - m_frameStart;
    if (available < 4)
        return false;
    m_receiveBuffer.SetReadPosition(m_frameStart);
    const uint32_t length = m_receiveBuffer.ReadUInt32();
    const uint32_t limit = MaxFrameLength();
    if (length > limit)
    {
        OnFrameTooLong(length, limit);
        // Set before Disconnect, whose callbacks run on this thread, so they already find the
        // stream discarded and the buffer empty.
        m_discarding = true;
        m_receiveBuffer.Clear();
        m_frameStart = 0;
        if (std::shared_ptr<TCPClient> client = GetClient())
            client->Disconnect();
        return false;
    }
    const uint64_t frameSize = static_cast<uint64_t>(length) + 4;  // cannot wrap round
    // A payload of 10 bytes needs 14 here; with 13 the header stays unconsumed and is read again
    // after the next chunk.
    if (frameSize > available)
        return false;

    OnBufferReceived(m_receiveBuffer.GetBuffer() + m_frameStart + 4, length);

    if (frameSize == available)
    {
        m_receiveBuffer.Clear();
        m_frameStart = 0;
        // False although a frame was delivered: nothing is left to examine.
        return false;
    }
    m_frameStart += static_cast<uint32_t>(frameSize);
    return true;
}

void TCPBufferedConnection::Compact()
{
    if (m_frameStart == 0)
        return;
    // For example, 30 bytes holding two 14-byte frames leave the offset at 28, so the last 2 bytes
    // move to the start.
    const uint32_t rest = m_receiveBuffer.GetSize() - m_frameStart;
    m_receiveBuffer.MoveData(m_frameStart, 0, rest);
    m_receiveBuffer.Resize(rest);
    m_receiveBuffer.SetWritePosition(rest);
    m_frameStart = 0;
}

void TCPBufferedConnection::SendBuffer(const uint8_t* data, uint32_t length, QueuedAs how) const
{
    // Prefix and payload leave in a single Send, so no other sender's frame can fall between them.
    Buffer frame;
    frame.WriteUInt32(length);  // little-endian on every host
    frame.Append(data, length);
    Send(frame.GetBuffer(), frame.GetSize(), how);
}
