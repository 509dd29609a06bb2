#pragma once
// Connection object for length-prefixed binary frames (the UI link's framing): a frame is a
// 32-bit little-endian payload length followed by the payload. Received bytes are reassembled
// and each complete payload is handed to OnBufferReceived, in stream order.
//
// A frame announcing more than MaxFrameLength() bytes (kMaxFrameLength unless a subclass lowers
// it, e.g. before a peer has authenticated) is not buffered: it is logged as an error and the
// connection is closed. The reassembly buffer starts empty on every new connection. Once the
// connection is closed, the frames still waiting in the chunk in hand are dropped, not handled.

#include "common/Buffer.h"
#include "common/ITCPConnection.h"

#include <cstdint>

class TCPBufferedConnection : public ITCPConnection
{
public:
    static constexpr uint32_t kMaxFrameLength = 16u * 1024u * 1024u;

    TCPBufferedConnection() = default;
    ~TCPBufferedConnection() override = default;

    void OnDataReceived(uint8_t* data, uint32_t length) override;
    void ResetStreamState() override;

    // Delivers the next complete frame; true when more bytes remain to be examined. Consumed
    // frames are dropped from the buffer in one move after each received chunk (Compact), not
    // after every frame, so a chunk of many small frames costs one move.
    bool ScanForInboundPacket();

    // Sends one frame with this payload; the bytes are copied before the call returns. How it
    // waits to be written: TCPClient::Send.
    void SendBuffer(const uint8_t* data, uint32_t length, QueuedAs how = {}) const;

    // One complete payload; valid only during the call. May send and may disconnect the client.
    virtual void OnBufferReceived(uint8_t* payload, uint32_t length) = 0;

    // The longest payload the next frame may announce; asked afresh for every frame header.
    virtual uint32_t MaxFrameLength() const { return kMaxFrameLength; }
    // A frame announced more than MaxFrameLength bytes; the connection is being closed. Logs it.
    virtual void OnFrameTooLong(uint32_t length, uint32_t limit);

protected:
    Buffer m_receiveBuffer;

private:
    // True when a client carries this connection and has disconnected.
    bool IsClosed() const;
    // Moves the bytes after the consumed frames to the start of the buffer.
    void Compact();

    // Offset of the next frame in the receive buffer (0 between received chunks).
    uint32_t m_frameStart = 0;
    // Set after an oversize frame: the rest of that connection's bytes are ignored.
    bool m_discarding = false;
};
