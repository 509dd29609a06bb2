#pragma once
// UI link frames as a user interface writes them, and a blocking reader of the frames the plugin
// sends, for the benches that drive the plugin in the stand-in host over a plain socket.

#include "protocol/UILinkDefaults.h"
#include "protocol/VembrelUIProtocol.h"

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace benchlink
{

inline void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

inline void PutString(std::vector<uint8_t>& out, const std::string& s)
{
    PutU32(out, static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

// The frames a user interface writes, captured instead of sent.
class FrameRecorder : public VembrelUIProtocol
{
public:
    std::vector<uint8_t> bytes;

protected:
    void SendPayload(const uint8_t* payload, uint32_t length) const override
    {
        std::vector<uint8_t>& out = const_cast<FrameRecorder*>(this)->bytes;
        PutU32(out, length);
        out.insert(out.end(), payload, payload + length);
    }
};

// One UI link frame around a payload.
inline std::vector<uint8_t> Frame(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> frame;
    // Room first: gcc 12 reads growing an empty vector, inlined, as a copy from nothing (-Wstringop-overread).
    frame.reserve(4 + payload.size());
    PutU32(frame, static_cast<uint32_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

inline std::vector<uint8_t> KeyFrame()
{
    std::vector<uint8_t> payload;
    PutU16(payload, VembrelUIProtocol::CL_AUTHENTICATION);
    PutString(payload, std::string(UILinkDefaults::AuthenticationKey));
    return Frame(payload);
}

inline std::vector<uint8_t> VolumeFrame(int radio, int volume)
{
    std::vector<uint8_t> payload;
    PutU16(payload, VembrelUIProtocol::DATUM);
    PutU16(payload, VembrelUIProtocol::DATUM_RADIO_VOLUME);
    PutString(payload, std::to_string(radio) + "|" + std::to_string(volume));
    return Frame(payload);
}

inline std::vector<uint8_t> PingFrame()
{
    std::vector<uint8_t> payload;
    PutU16(payload, VembrelUIProtocol::CL_PING);
    PutU32(payload, 0);
    PutU32(payload, 0);
    return Frame(payload);
}

// Connects to the plugin's UI link on 127.0.0.1 and sends the key, running `frame` (the simulator's
// frames) between tries while the plugin starts listening; false, said on standard error, when it
// never listens.
inline bool ConnectWithKey(asio::ip::tcp::socket& socket, uint16_t port, const std::function<void()>& frame)
{
    std::error_code error;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < deadline;)
    {
        socket.connect({asio::ip::make_address_v4("127.0.0.1"), port}, error);
        if (!error)
            break;
        socket.close();
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (error)
    {
        std::fprintf(stderr, "no UI link: %s\n", error.message().c_str());
        return false;
    }
    asio::write(socket, asio::buffer(KeyFrame()), error);
    return !error;
}

// One frame the plugin sent: its message id and, for a DATUM, the datum's id and text.
struct Received
{
    uint16_t id = 0;
    uint16_t datum = 0;
    std::string text;
};

// Reads the next frame; none once the link is closed.
inline std::optional<Received> ReadFrame(asio::ip::tcp::socket& socket)
{
    std::error_code error;
    uint8_t header[4];
    if (asio::read(socket, asio::buffer(header), error) != sizeof header)
        return std::nullopt;
    const uint32_t length = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t>(header[3]) << 24;
    std::vector<uint8_t> payload(length);
    if (asio::read(socket, asio::buffer(payload), error) != length || length < 2)
        return std::nullopt;
    Received r;
    r.id = static_cast<uint16_t>(payload[0] | payload[1] << 8);
    if (r.id == VembrelUIProtocol::DATUM && length >= 8)
    {
        r.datum = static_cast<uint16_t>(payload[2] | payload[3] << 8);
        const uint32_t size = payload[4] | payload[5] << 8 | payload[6] << 16 | static_cast<uint32_t>(payload[7]) << 24;
        if (size <= length - 8)
            r.text.assign(payload.begin() + 8, payload.begin() + 8 + size);
    }
    return r;
}

}  // namespace benchlink
