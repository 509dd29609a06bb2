#pragma once
// A stand-in for the organisation's voice server on loopback: answers hello, key exchange and
// login, acknowledges keep-alives, records every datagram (opened where sealed), keeps the
// client's announced transceivers and can send voice, call status and close to the client.
// Usable in-process by tests and as a program.

#include <array>
#include <chrono>
#include <ctime>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <sodium.h>

#include "ReceivedLog.h"

class VoiceTestServer
{
public:
    struct Options
    {
        std::string address = "127.0.0.1";
        uint16_t port = 0;                   // 0: ephemeral
        std::vector<uint8_t> signSecretKey;  // 64 bytes; empty: a fresh key pair
        std::vector<uint8_t> cookie{0xC0, 0x0C, 0x1E, 0x42};
        bool answerHello = true;
        bool answerKey = true;
        bool badSignature = false;
        bool acceptLogin = true;
        std::string refuseReason = "refused";
        bool ackKeepAlives = true;
        // Plays the client's voice back as station "ECHO": each transmission whole, once it has ended
        // (a client that transmits hears nothing), in real time, its first echoMaxFrames 20 ms frames.
        bool echoVoice = false;
        size_t echoMaxFrames = 30 * 50;
        // When set, each transmission is played back at this speech level (SpeechLevel), whatever
        // the level it came in at: as loud as the station whose recording set it. 0: as it came.
        double echoLevel = 0;
    };

    struct Datagram
    {
        std::chrono::steady_clock::time_point at;  // when the kernel received it
        std::vector<uint8_t> raw;
        bool wellFormed = false;  // an array of type, cookie, counter, payload
        uint64_t type = 0;
        std::vector<uint8_t> cookie;
        uint64_t counter = 0;
        std::vector<uint8_t> payload;  // as sent
        bool opened = false;           // sealed and opened with the session key
        std::vector<uint8_t> plain;    // opened payload, or the payload itself when plain
    };

    // One transceiver entry of a voice datagram: id, value A, ppm, value C (level = A - C).
    struct RxTransceiver
    {
        uint64_t id;
        double a;
        double ppm;
        double c;
    };

    explicit VoiceTestServer(Options options);
    VoiceTestServer() : VoiceTestServer(Options{}) {}
    ~VoiceTestServer();

    uint16_t port() const { return m_port; }
    std::string address() const { return m_options.address; }
    std::string signaturePublicKeyHex() const;

    std::vector<Datagram> datagrams() const;
    // Waits until the predicate over all datagrams so far holds; false at the deadline.
    bool waitFor(const std::function<bool(const std::vector<Datagram>&)>& predicate,
                 std::chrono::milliseconds timeout) const;
    size_t count(uint64_t type) const;
    bool sessionReady() const;
    // Ids of the client's transceivers announced on a frequency (kHz), as its last announcement left them.
    std::vector<uint64_t> transceiversOn(uint32_t frequencyKHz) const;

    // Sends to the last client heard. Frames are 160 samples each, encoded with opus.
    void sendVoice(const std::vector<std::vector<int16_t>>& frames, bool end,
                   const std::vector<RxTransceiver>& transceivers, const std::string& callsign);
    // The same with frames encoded already (one opus packet each), so that a stream keeps one encoder.
    void sendEncodedVoice(const std::vector<std::vector<uint8_t>>& packets, bool end,
                          const std::vector<RxTransceiver>& transceivers, const std::string& callsign);
    // Returns the server counter the datagram carried.
    uint64_t sendCallStatus(uint64_t status, const std::string& caller, const std::string& callId);
    void sendClose();
    void sendAck();
    void sendRaw(const std::vector<uint8_t>& bytes);
    // Sends a datagram from another socket (another port) to the client.
    void sendFromOtherPort(const std::vector<uint8_t>& bytes);
    uint64_t lastServerCounter() const;

    // Decodes the opus frames of a client voice datagram's opened payload.
    static std::vector<std::vector<int16_t>> DecodeVoiceFrames(const std::vector<uint8_t>& plain);
    // The opus packets of a client voice datagram's opened payload, as they came (empty where an
    // entry holds no bytes, so each frame keeps its place).
    static std::vector<std::vector<uint8_t>> VoicePackets(const std::vector<uint8_t>& plain);

private:
    void receive();
    // A kernel receive stamp (wall clock) on the steady clock.
    static std::chrono::steady_clock::time_point ArrivalTime(const timespec& stamp);
    void handle(Datagram d);
    void noteTransceivers(const Datagram& d);
    void sendMessage(uint64_t type, const std::vector<uint8_t>& payload);  // plain payload
    void sendSealed(uint64_t type, const std::vector<uint8_t>& message);
    // Keeps the packets of the client's transmission; at its end plays them back as "ECHO".
    void echo(const std::vector<uint8_t>& plain);
    void playEcho();
    // The packets of a transmission again, their speech at that level.
    static std::vector<std::vector<uint8_t>> AtLevel(const std::vector<std::vector<uint8_t>>& packets, double level);

    Options m_options;
    mutable asio::io_context m_io;
    asio::ip::udp::socket m_socket;
    asio::ip::udp::socket m_otherSocket;
    asio::ip::udp::endpoint m_sender;
    asio::ip::udp::endpoint m_client;
    std::array<uint8_t, 4096> m_buffer{};
    uint16_t m_port = 0;
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> m_signPublic{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> m_signSecret{};
    std::array<uint8_t, crypto_kx_PUBLICKEYBYTES> m_kxPublic{};
    std::array<uint8_t, crypto_kx_SECRETKEYBYTES> m_kxSecret{};
    std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> m_rx{};
    std::array<uint8_t, crypto_kx_SESSIONKEYBYTES> m_tx{};
    bool m_haveSession = false;
    std::vector<std::vector<uint8_t>> m_echoHeard;                // of the transmission going on
    std::deque<std::vector<std::vector<uint8_t>>> m_echoPending;  // ended transmissions, oldest first
    size_t m_echoNext = 0;                                        // next packet of the oldest
    asio::steady_timer m_echoTimer;
    bool m_echoPlaying = false;
    uint64_t m_counter = 0;

    ReceivedLog<Datagram> m_datagrams;
    mutable std::mutex m_mutex;                   // guards m_transceivers
    std::map<uint64_t, uint32_t> m_transceivers;  // id -> frequency in kHz
    std::thread m_thread;
};
