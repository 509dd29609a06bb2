#pragma once
// A stand-in TeamSpeak 2 server on a loopback address, port 8767 by default: answers the login,
// lists its channels, confirms a channel switch after a chosen number of requests, records every
// datagram, can send speex voice to the client and can play the client's transmissions back to it.
// Its login reply and control packets carry their CRC-32, and its packets their session, client id
// and counters, as a client checks them; a test can also have it send datagrams of its own making.
// Usable in-process by tests and as a program.

#include <array>
#include <atomic>
#include <deque>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <asio.hpp>

#include "ReceivedLog.h"

class TS2TestServer
{
public:
    struct Options
    {
        std::string address = "127.0.0.1";
        uint16_t port = 8767;
        std::vector<std::pair<uint32_t, std::string>> channels{{1, "LOBBY"}, {7, "EDDF_TWR"}, {9, "EDDM_APP"}};
        bool answerLogin = true;
        bool invalidLogin = false;
        unsigned confirmSwitchAfter = 1;  // switch requests before the change is confirmed
        uint32_t clientValue = 0x11223344;
        uint32_t sessionValue = 0x55667788;
        // Plays each of the client's transmissions back to it as member kEchoMember once it has ended
        // (no voice for echoEndAfter; a client that transmits hears nothing), whole, in real time,
        // up to echoMaxPackets packets of 100 ms.
        bool echoVoice = false;
        std::chrono::milliseconds echoEndAfter{300};
        // A client whose microphone hands over its audio in blocks sends a block's packets at once
        // and then nothing until the next block, the key still down: once a transmission came
        // faster than it plays, it has ended only after this long without voice (a block and more).
        std::chrono::milliseconds echoBlockEndAfter{2500};
        size_t echoMaxPackets = 300;
        // When set, each transmission is played back at this speech level (SpeechLevel), whatever
        // the level it came in at: as loud as the station whose recording set it. 0: as it came.
        double echoLevel = 0;
    };

    static constexpr uint32_t kEchoMember = 4242;
    static constexpr size_t kSpeexBytes = 308;  // five 20 ms frames of one voice packet

    struct Datagram
    {
        std::chrono::steady_clock::time_point at;
        std::vector<uint8_t> raw;
        // First four bytes as one number, big-endian reading order: F4BE0300 for a login.
        uint32_t kind() const
        {
            return raw.size() < 4 ? 0
                                  : uint32_t(raw[0]) << 24 | uint32_t(raw[1]) << 16 | uint32_t(raw[2]) << 8 | raw[3];
        }
    };

    static constexpr uint32_t LOGIN = 0xF4BE0300, LOGIN2 = 0xF0BE0500, PING = 0xF4BE0100, SWITCH = 0xF0BE2F01,
                              DISCONNECT = 0xF0BE2C01, VOICE = 0xF2BE000C;

    explicit TS2TestServer(Options options);
    ~TS2TestServer();

    std::vector<Datagram> datagrams() const;
    bool waitFor(const std::function<bool(const std::vector<Datagram>&)>& predicate,
                 std::chrono::milliseconds timeout) const;
    size_t count(uint32_t kind) const;
    // Acknowledgments start F1 BE; their second two bytes vary.
    size_t countAcks() const;

    // Sends 5 frames of 160 samples as one speex voice packet from that member.
    void sendVoice(uint32_t senderId, const std::vector<int16_t>& pcm800);
    // Sends one voice packet of speex data encoded already (kSpeexBytes), so that a stream keeps one encoder.
    void sendSpeex(uint32_t senderId, const std::vector<uint8_t>& speex);
    // The channel the client was last switched to; empty before a switch and after its disconnect.
    std::string clientChannel() const;
    void sendChannelUpdate(uint32_t id, const std::string& name);

    // Datagrams as the server would send them next, each taking its counter, but not sent: a test
    // sends them, changed or not, with sendDatagram.
    std::vector<uint8_t> channelChangeDatagram(uint32_t id);
    std::vector<uint8_t> channelListDatagram();
    std::vector<uint8_t> voiceDatagram(uint32_t senderId, const std::vector<int16_t>& pcm800);
    void sendDatagram(const std::vector<uint8_t>& bytes);
    // The control packets the server has sent, in order (to replay them).
    std::vector<std::vector<uint8_t>> sentControl() const;
    // Writes the CRC-32 of a control packet (bytes 20..23) or of a login reply (16..19).
    static void SealControl(std::vector<uint8_t>& packet);
    static void SealLoginReply(std::vector<uint8_t>& packet);

    static std::vector<int16_t> DecodeVoice(const std::vector<uint8_t>& packet);

private:
    void receive();
    void handle(const std::vector<uint8_t>& d);
    void sendTo(const std::vector<uint8_t>& bytes);
    void sendChannelList();
    void sendChannelChange(uint32_t id);
    // A control packet of that kind and size with the next counter, its body zero.
    std::vector<uint8_t> controlPacket(uint8_t k0, uint8_t k1, size_t size);
    void sendControl(std::vector<uint8_t> packet);
    std::vector<uint8_t> channelList();
    std::vector<uint8_t> voicePacket(uint32_t senderId, const uint8_t* speex, size_t size);
    static std::vector<uint8_t> Speex(const std::vector<int16_t>& pcm800);
    void echo(const std::vector<uint8_t>& packet);
    void playEcho();
    // The speex data of a transmission again, its speech at that level.
    static std::vector<std::vector<uint8_t>> AtLevel(const std::vector<std::vector<uint8_t>>& packets, double level);

    Options m_options;
    asio::io_context m_io;
    asio::ip::udp::socket m_socket;
    asio::ip::udp::endpoint m_sender;
    asio::ip::udp::endpoint m_client;
    std::array<uint8_t, 4096> m_buffer{};
    uint32_t m_counter = 1;
    uint16_t m_voiceCounter = 0;
    unsigned m_switches = 0;
    std::atomic<uint32_t> m_clientChannel{0};                     // id, 0 for none
    std::vector<std::vector<uint8_t>> m_echoHeard;                // of the transmission going on
    std::chrono::steady_clock::time_point m_echoBegun;            // its first packet's arrival
    size_t m_echoPackets = 0;                                     // it has sent, beyond the limit too
    bool m_echoInBlocks = false;                                  // it came faster than it plays
    std::deque<std::vector<std::vector<uint8_t>>> m_echoPending;  // ended transmissions, oldest first
    size_t m_echoNext = 0;                                        // next packet of the oldest
    asio::steady_timer m_echoEnd;
    asio::steady_timer m_echoTimer;
    bool m_echoPlaying = false;

    ReceivedLog<Datagram> m_datagrams;
    ReceivedLog<std::vector<uint8_t>> m_sentControl;
    std::thread m_thread;
};
