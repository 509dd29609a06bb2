#pragma once
// A small TeamSpeak 2 client: login with the network credentials, the server's channel list,
// switching to the channel of the tuned station, keep-alive pings, and speex narrowband voice.
// Every datagram from the server passes its checks (TS2InboundCheck) before it is handled.

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

#include <speex/speex.h>
#include <speex/speex_bits.h>

#include "vembrel/audio/transport/AudioProtocol.h"
#include "vembrel/audio/transport/TS2InboundCheck.h"

class TS2AudioProtocol : public AudioProtocol
{
public:
    static constexpr const char* TS2_PORT = "8767";
    static constexpr const char* kClientName = "ZARN Pilot Client";
    static constexpr size_t kVoicePacketSize = 325;
    static constexpr size_t kSpeexBytes = 308;
    static constexpr unsigned kFramesPerPacket = 5;

    TS2AudioProtocol(AudioProtocolHost* hub, asio::io_context& io, std::shared_ptr<VoiceResolver> resolver = nullptr);
    ~TS2AudioProtocol() override;

    // The TeamSpeak 2 server and channel, and the radio that plays its voice.
    void setChannel(uint16_t radio, const std::string& server, const std::string& channel);

    void tick() override;
    void enqueueTXVoiceData(const int16_t* samples, bool end) override;

    uint16_t radio() const { return m_radio; }
    const std::string& currentChannel() const { return m_currentChannel; }

protected:
    void recv(size_t length) override;
    void onServerResolved(const asio::ip::udp::endpoint& server) override;

private:
    // Logged in to the network with a station to talk on: a login may go out.
    bool wantsConnection() const;
    void connect();
    void disconnect();
    void switchChannel();
    void sendPing();
    void sendAck(size_t length);
    void onLoginReply(size_t length);
    void onVoice(size_t length);
    void onControl(size_t length);
    void onChannelList(size_t length);
    void onChannelUpdate(size_t length);
    void onChannelChange(size_t length);
    void dropped(const char* reason);

    uint32_t readU32(size_t offset) const;
    uint16_t readU16(size_t offset) const;
    // A zero-terminated text from offset, never past length; offset moves past the terminator.
    // False when the packet ends before the terminator: the text is cut.
    bool readText(size_t& offset, size_t length, std::string& text) const;

    std::string m_serverText;
    std::string m_channel;
    uint16_t m_radio = 1;
    uint32_t m_clientValue = 0;
    uint32_t m_sessionValue = 0;
    uint32_t m_controlCounter = 1;
    uint32_t m_pingCounter = 2;
    uint16_t m_voiceCounter = 0;
    std::string m_connectedServer;
    std::string m_currentChannel;
    std::unordered_map<std::string, uint32_t> m_channels;
    TS2::InboundCheck m_inbound;
    bool m_skipNextList = false;
    uint16_t m_attempts = 0;
    uint16_t m_countdown = 0;
    std::chrono::steady_clock::time_point m_loginSent{};
    SpeexBits m_decoderBits{};
    SpeexBits m_encoderBits{};
    void* m_decoder = nullptr;
    void* m_encoder = nullptr;
    uint8_t m_frameCount = 0;
};
