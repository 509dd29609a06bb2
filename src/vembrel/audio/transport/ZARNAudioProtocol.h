#pragma once
// Client of the organisation's own voice server: MessagePack datagrams, a key exchange checked
// against the server's signing key, sealed payloads, opus voice in 20 ms frames, and the
// announcement of the simulated transceivers.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <opus/opus.h>
#include <sodium.h>

#include "vembrel/audio/transport/AudioProtocol.h"
#include "vembrel/audio/transport/AudioTransceiver.h"
#include "vembrel/audio/transport/MsgPackWriter.h"

class ZARNAudioProtocol : public AudioProtocol
{
public:
    static constexpr const char* ZARN_AUDIO_PORT = "6900";
    static constexpr uint16_t kNoRadio = 99;
    static constexpr unsigned kDecoderCount = 32;
    static constexpr unsigned kMaxQueuedFrames = 5;

    // Client message types.
    enum ClientType : uint32_t
    {
        C_HELLO = 0,
        C_KEY = 1,
        C_LOGIN = 2,
        C_KEEPALIVE = 3,
        C_VOICE = 4,
        C_TRANSCEIVERS = 5,
        C_DELETE_TRANSCEIVERS = 6,
        C_CALL_ACK = 7,
        C_CALL_REJECT = 21,
        C_DISCONNECT = 999,
    };
    // Server message types.
    enum ServerType : uint32_t
    {
        S_HELLO_VERIFY = 0,
        S_KEY = 1,
        S_LOGIN = 2,
        S_ACK = 3,
        S_VOICE = 4,
        S_CALL_STATUS = 21,
        S_CLOSE = 999,
    };

    ZARNAudioProtocol(AudioProtocolHost* hub, asio::io_context& io, std::shared_ptr<VoiceResolver> resolver = nullptr);
    ~ZARNAudioProtocol() override;

    void setServer(const std::string& server);
    void setTeamSpeakRadio(uint16_t radio) { m_teamSpeakRadio = radio; }
    void setTXRadio(uint16_t radio) { m_txRadio = radio; }

    void tick() override;
    void enqueueTXVoiceData(const int16_t* samples, bool end) override;

    void updateTransceivers(const std::vector<AudioTransceiver>& transceivers);
    void deleteTransceivers(const std::vector<uint16_t>& ids);

protected:
    void recv(size_t length) override;
    void onServerResolved(const asio::ip::udp::endpoint& server) override;

private:
    void connect();
    void disconnectWith(const char* reason);
    void sendDisconnect();

    // Sends [type, cookie, counter, payload] with the payload as given.
    void sendPlain(uint32_t type, const uint8_t* payload, size_t length);
    // Seals the payload with the counter's nonce first.
    void sendSealed(uint32_t type, const uint8_t* payload, size_t length);
    bool open(uint64_t counter, const uint8_t* sealed, size_t length, std::vector<uint8_t>& plain) const;

    void onHelloVerify(const msgpack_object& payload);
    void onServerKey(const msgpack_object& payload);
    void onLoginResponse(const msgpack_object& payload);
    void onVoice(const msgpack_object& payload);
    void onCallStatus(const msgpack_object& payload, uint64_t serverCounter);

    std::array<uint8_t, crypto_kx_PUBLICKEYBYTES> m_clientPublicKey{};
    std::array<uint8_t, crypto_kx_SECRETKEYBYTES> m_clientSecretKey{};
    std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> m_openingKey{};
    std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> m_sealingKey{};
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> m_signatureKey{};
    bool m_signatureKeyValid = false;
    std::array<uint8_t, kBufferSize> m_work{};
    std::vector<uint8_t> m_cookie;
    uint16_t m_teamSpeakRadio = kNoRadio;
    uint16_t m_txRadio = 0;
    std::string m_serverText;
    MsgPackWriter m_packer;
    MsgPackWriter m_payload;
    OpusEncoder* m_encoder = nullptr;
    std::array<OpusDecoder*, kDecoderCount> m_decoders{};
    uint8_t m_frameCount = 0;
    std::array<int16_t, kMaxQueuedFrames * kFrameSamples> m_frames{};
    uint64_t m_sendCounter = 0;
    std::chrono::steady_clock::time_point m_connectTime{};
    std::chrono::steady_clock::time_point m_lastKeepAlive{};
    // How long a keep-alive has waited for its ack while this client ran. A tick adds at most one
    // keep-alive period, so a client that was itself held up (a simulator loading scenery, a busy
    // machine) reads the ack waiting on its socket before it gives up on a server that answers.
    bool m_awaitingAck = false;
    std::chrono::steady_clock::duration m_unansweredFor{};
    std::chrono::steady_clock::time_point m_lastTick{};
    std::vector<uint16_t> m_announcedIds;
};
