/*
 * Runs a UDP peer on one io_context thread: each datagram is logged, then handled by its first
 * four bytes, and replies go to whoever sent last. Control packets are built with the next
 * counter, filled in, sealed with their CRC and sent, in that order. Voice from the client is
 * gathered until a timer finds it has ended, queued, and played back by a second timer. The public
 * functions that build or send packets pass that work to the same io_context through RunOnIo,
 * since the counters and the socket have no lock.
 */
#include "TS2TestServer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <pthread.h>

#include <speex/speex.h>
#include <zlib.h>

#include "RunOnIo.h"
#include "SpeechLevel.h"

namespace
{
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11. Callers make sure that four bytes
    // exist at that position.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// zlib's CRC-32 over the whole packet with the field zeroed, stored little-endian in the field.
void Seal(std::vector<uint8_t>& packet, size_t at)
{
    // A packet too short to hold the field is left as it is.
    if (packet.size() < at + 4)
        return;
    // The field has to be zero before the sum is taken, so sealing a packet again after a change
    // gives the right value too.
    PutU32(packet, at, 0);
    PutU32(packet, at, static_cast<uint32_t>(crc32(0L, packet.data(), static_cast<uInt>(packet.size()))));
}
}  // namespace

void TS2TestServer::SealControl(std::vector<uint8_t>& packet) { Seal(packet, 20); }
void TS2TestServer::SealLoginReply(std::vector<uint8_t>& packet) { Seal(packet, 16); }

TS2TestServer::TS2TestServer(Options options)
    : m_options(std::move(options)), m_socket(m_io), m_echoEnd(m_io), m_echoTimer(m_io)
{
    asio::ip::udp::endpoint local(asio::ip::make_address(m_options.address), m_options.port);
    m_socket.open(local.protocol());
    m_socket.set_option(asio::socket_base::reuse_address(true));
    m_socket.bind(local);
    // Queued before the thread starts, as run() returns at once when the io_context has no work.
    receive();
    m_thread = std::thread([this] { m_io.run(); });
    pthread_setname_np(m_thread.native_handle(), "ts2-peer");  // tells peer CPU from client CPU
}

TS2TestServer::~TS2TestServer()
{
    // Stopping makes run() return; the join then keeps handlers from touching members that are
    // being destroyed.
    m_io.stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<TS2TestServer::Datagram> TS2TestServer::datagrams() const { return m_datagrams.all(); }

bool TS2TestServer::waitFor(const std::function<bool(const std::vector<Datagram>&)>& predicate,
                            std::chrono::milliseconds timeout) const
{
    return m_datagrams.waitFor(predicate, timeout);
}

size_t TS2TestServer::count(uint32_t kind) const
{
    return m_datagrams.count([kind](const Datagram& d) { return d.kind() == kind; });
}

size_t TS2TestServer::countAcks() const
{
    return m_datagrams.count(
        [](const Datagram& d) { return d.raw.size() >= 2 && d.raw[0] == 0xF1 && d.raw[1] == 0xBE; });
}

void TS2TestServer::receive()
{
    // The buffer and the sender are members because they must outlive this call. The next receive
    // is started after handle() returns, so there is one outstanding at a time.
    m_socket.async_receive_from(asio::buffer(m_buffer), m_sender, [this](const std::error_code& error, size_t length) {
        // A cancelled receive ends the loop, while any other error just leads to the next receive.
        if (error == asio::error::operation_aborted)
            return;
        if (!error)
        {
            std::vector<uint8_t> d(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(length));
            m_client = m_sender;
            // Logged before it is answered, so a test may find the datagram here while the reply
            // is still to come.
            m_datagrams.add({std::chrono::steady_clock::now(), d});
            handle(d);
        }
        receive();
    });
}

void TS2TestServer::sendTo(const std::vector<uint8_t>& bytes)
{
    std::error_code ignored;
    m_socket.send_to(asio::buffer(bytes), m_client, 0, ignored);
}

void TS2TestServer::handle(const std::vector<uint8_t>& d)
{
    // Wrapped just to use kind(). A datagram under four bytes has kind 0 and falls through to the
    // default case.
    Datagram probe{{}, d};
    switch (probe.kind())
    {
    case LOGIN:
    {
        if (!m_options.answerLogin)
            break;
        std::vector<uint8_t> reply(180, 0);
        reply[0] = 0xF4;
        reply[1] = 0xBE;
        reply[2] = 0x04;
        reply[3] = 0x00;
        // A new login leaves the client in no channel until a switch is confirmed.
        m_clientChannel = 0;
        PutU32(reply, 8, m_options.clientValue);
        PutU32(reply, 172, m_options.sessionValue);
        // Set before sealing, so the CRC matches the changed bytes.
        if (m_options.invalidLogin)
            reply[89] = reply[90] = reply[91] = 0xFF;
        SealLoginReply(reply);
        sendTo(reply);
        break;
    }
    case LOGIN2: sendChannelList(); break;
    case SWITCH:
        // The channel id is in bytes 24..27, so shorter requests are neither counted nor answered.
        // With confirmSwitchAfter at 3, two requests go unanswered, and the third and later ones
        // are confirmed. The count carries on across logins.
        if (d.size() >= 28 && ++m_switches >= m_options.confirmSwitchAfter)
        {
            // Stored before the confirmation is sent, so clientChannel() already knows the channel
            // when the client hears of it.
            m_clientChannel = GetU32(d, 24);
            sendChannelChange(GetU32(d, 24));
        }
        break;
    case DISCONNECT: m_clientChannel = 0; break;
    case VOICE:
        if (m_options.echoVoice)
            echo(d);
        break;
    default: break;
    }
}

// A control packet: F0 BE kind, session, client, counter at 12..15, CRC at 20..23, then the body.
std::vector<uint8_t> TS2TestServer::controlPacket(uint8_t k0, uint8_t k1, size_t size)
{
    // The size must be at least 24 for the CRC field to fit; bytes 16 and up stay zero for the
    // caller to fill.
    std::vector<uint8_t> p(size, 0);
    p[0] = 0xF0;
    p[1] = 0xBE;
    p[2] = k0;
    p[3] = k1;
    PutU32(p, 4, m_options.sessionValue);
    PutU32(p, 8, m_options.clientValue);
    PutU32(p, 12, m_counter++);
    return p;
}

void TS2TestServer::sendControl(std::vector<uint8_t> packet)
{
    // Sealed last, when the body is complete, because the CRC covers all of it. The log keeps the
    // sealed bytes; login replies and sendDatagram bypass it.
    SealControl(packet);
    m_sentControl.add(packet);
    sendTo(packet);
}

void TS2TestServer::sendChannelList() { sendControl(channelList()); }

std::vector<uint8_t> TS2TestServer::channelList()
{
    std::vector<uint8_t> p = controlPacket(0x06, 0x00, 28);
    // bytes 18..19 = 0: the next list is read too
    for (const auto& [id, name] : m_options.channels)
    {
        // An entry is 16 bytes starting with the id, then name, topic and description, each ended
        // by a zero. LOBBY takes 16 + 6 + 6 + 1 = 29 bytes.
        size_t at = p.size();
        p.resize(at + 16, 0);
        PutU32(p, at, id);
        for (char c : name)
            p.push_back(static_cast<uint8_t>(c));
        p.push_back(0);
        for (char c : std::string("topic"))
            p.push_back(static_cast<uint8_t>(c));
        p.push_back(0);
        p.push_back(0);  // empty description
    }
    return p;
}

void TS2TestServer::sendChannelChange(uint32_t id)
{
    std::vector<uint8_t> p = controlPacket(0x67, 0x00, 40);
    PutU32(p, 32, id);
    sendControl(std::move(p));
}

void TS2TestServer::sendChannelUpdate(uint32_t id, const std::string& name)
{
    RunOnIo(m_io, [=, this] {
        std::vector<uint8_t> p = controlPacket(0x6E, 0x00, 44);
        PutU32(p, 28, id);
        for (char c : name)
            p.push_back(static_cast<uint8_t>(c));
        p.push_back(0);
        sendControl(std::move(p));
    });
}

std::vector<uint8_t> TS2TestServer::channelChangeDatagram(uint32_t id)
{
    std::vector<uint8_t> p;
    // The packet is filled through a reference and returned right after, so this relies on RunOnIo
    // coming back once the function has run.
    RunOnIo(m_io, [&, this] {
        p = controlPacket(0x67, 0x00, 40);
        PutU32(p, 32, id);
        SealControl(p);
    });
    return p;
}

std::vector<uint8_t> TS2TestServer::channelListDatagram()
{
    std::vector<uint8_t> p;
    RunOnIo(m_io, [&, this] {
        p = channelList();
        SealControl(p);
    });
    return p;
}

std::vector<uint8_t> TS2TestServer::voiceDatagram(uint32_t senderId, const std::vector<int16_t>& pcm800)
{
    // Encoded on the caller's thread; just the packet with its shared counter is made through the
    // io_context.
    const std::vector<uint8_t> speex = Speex(pcm800);
    std::vector<uint8_t> p;
    RunOnIo(m_io, [&, this] { p = voicePacket(senderId, speex.data(), speex.size()); });
    return p;
}

void TS2TestServer::sendDatagram(const std::vector<uint8_t>& bytes)
{
    RunOnIo(m_io, [&, this] { sendTo(bytes); });
}

std::vector<std::vector<uint8_t>> TS2TestServer::sentControl() const { return m_sentControl.all(); }

std::string TS2TestServer::clientChannel() const
{
    // Read once, so the whole search compares one value even if the server's thread changes it
    // meanwhile. An id that is not in the list gives an empty name.
    const uint32_t id = m_clientChannel;
    for (const auto& [channelId, name] : m_options.channels)
        if (id != 0 && channelId == id)
            return name;
    return {};
}

// Keeps the speex data of the transmission going on; once none came for a while it has ended.
void TS2TestServer::echo(const std::vector<uint8_t>& packet)
{
    // The client's voice packets have 17 bytes before the speex data, unlike the 23 of
    // voicePacket().
    if (packet.size() < 17 + kSpeexBytes)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_echoPackets == 0)
    {
        m_echoBegun = now;
        m_echoInBlocks = false;
    }
    // Counted beyond echoMaxPackets too, since the pace check below needs the true number.
    ++m_echoPackets;
    if (m_echoHeard.size() < m_options.echoMaxPackets)
        m_echoHeard.emplace_back(packet.begin() + 17, packet.begin() + 17 + kSpeexBytes);
    // Ahead of real time by more than a few packets a sender's jitter bunches: blocks.
    constexpr auto kPacket = std::chrono::milliseconds(100);
    // In real time the fifth packet comes at 400 ms, and 500 > 800 is false; five packets arriving
    // at once give 500 > 400, which is true. The flag then holds until the transmission ends.
    if (m_echoPackets * kPacket > now - m_echoBegun + 4 * kPacket)
        m_echoInBlocks = true;
    // Setting a new expiry cancels the pending wait, whose handler then gets an error and returns,
    // so each packet puts off the end.
    m_echoEnd.expires_after(m_echoInBlocks ? m_options.echoBlockEndAfter : m_options.echoEndAfter);
    m_echoEnd.async_wait([this](const std::error_code& error) {
        if (error || m_echoPackets == 0)
            return;
        m_echoPackets = 0;
        // Nothing is kept when echoMaxPackets is 0.
        if (m_echoHeard.empty())
            return;
        m_echoPending.push_back(m_options.echoLevel > 0 ? AtLevel(m_echoHeard, m_options.echoLevel)
                                                        : std::move(m_echoHeard));
        // Brings the vector to a known empty state after the move, and drops the old packets when
        // AtLevel just read them.
        m_echoHeard.clear();
        // A running playback takes the new transmission from the queue itself; a second chain of
        // waits would send packets twice as fast.
        if (!m_echoPlaying)
        {
            m_echoPlaying = true;
            m_echoTimer.expires_after(std::chrono::milliseconds(0));
            playEcho();
        }
    });
}

std::vector<std::vector<uint8_t>> TS2TestServer::AtLevel(const std::vector<std::vector<uint8_t>>& packets, double level)
{
    // One decoder and one encoder run through the whole transmission, as both carry state between
    // frames. Each packet is 5 frames of 160 samples, hence 800.
    void* decoder = speex_decoder_init(&speex_nb_mode);
    void* encoder = speex_encoder_init(&speex_nb_mode);
    int quality = 10;  // what the client uses
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> pcm(packets.size() * 800, 0);
    for (size_t p = 0; p < packets.size(); ++p)
    {
        std::vector<uint8_t> data = packets[p];
        speex_bits_read_from(&bits, reinterpret_cast<char*>(data.data()), static_cast<int>(data.size()));
        for (size_t f = 0; f < 5; ++f)
            speex_decode_int(decoder, &bits, &pcm[p * 800 + f * 160]);
    }
    // Measured over the whole transmission and applied in one go, after all packets are decoded
    // and before any is encoded.
    Amplify(pcm, GainToLevel(SpeechLevel(pcm), level));
    std::vector<std::vector<uint8_t>> out;
    for (size_t p = 0; p < packets.size(); ++p)
    {
        // Empties the bits for the next packet but leaves the encoder's state, so the stream goes
        // on.
        speex_bits_reset(&bits);
        for (size_t f = 0; f < 5; ++f)
            speex_encode_int(encoder, &pcm[p * 800 + f * 160], &bits);
        std::vector<uint8_t> data(kSpeexBytes, 0);
        speex_bits_write(&bits, reinterpret_cast<char*>(data.data()), static_cast<int>(data.size()));
        out.push_back(std::move(data));
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    speex_encoder_destroy(encoder);
    return out;
}

// One packet every 100 ms, as the client would have sent it.
void TS2TestServer::playEcho()
{
    m_echoTimer.async_wait([this](const std::error_code& error) {
        // With the queue empty the chain ends, and clearing the flag lets the next ended
        // transmission start a new one.
        if (error || m_echoPending.empty())
        {
            m_echoPlaying = false;
            return;
        }
        // Never empty: echo() queues no empty transmission, and AtLevel returns as many packets as
        // it gets.
        auto& packets = m_echoPending.front();
        const auto& speex = packets[m_echoNext++];
        sendTo(voicePacket(kEchoMember, speex.data(), speex.size()));
        if (m_echoNext >= packets.size())
        {
            m_echoPending.pop_front();
            m_echoNext = 0;
        }
        // Counted from the previous expiry, not from now, so a late handler does not shift later
        // packets. After the last packet one more wait follows, which starts the next transmission
        // or ends the chain.
        m_echoTimer.expires_at(m_echoTimer.expiry() + std::chrono::milliseconds(100));
        playEcho();
    });
}

std::vector<uint8_t> TS2TestServer::voicePacket(uint32_t senderId, const uint8_t* speex, size_t size)
{
    std::vector<uint8_t> p(23 + kSpeexBytes, 0);
    p[0] = 0xF3;
    p[1] = 0xBE;
    p[2] = 0x00;
    p[3] = 0x0C;
    PutU32(p, 4, m_options.sessionValue);
    PutU32(p, 8, m_options.clientValue);
    // One counter serves all senders, low byte first, and wraps from 65535 to 0. It is raised in
    // the line for the high byte, so the low byte has to be written first.
    p[12] = static_cast<uint8_t>(m_voiceCounter);
    p[13] = static_cast<uint8_t>(m_voiceCounter++ >> 8);
    PutU32(p, 16, senderId);
    p[22] = 0x05;
    // Shorter data is followed by zeros and longer data is cut, so the packet is 331 bytes in
    // either case.
    std::memcpy(p.data() + 23, speex, std::min(size, kSpeexBytes));
    return p;
}

void TS2TestServer::sendSpeex(uint32_t senderId, const std::vector<uint8_t>& speex)
{
    RunOnIo(m_io, [&, this] { sendTo(voicePacket(senderId, speex.data(), speex.size())); });
}

std::vector<uint8_t> TS2TestServer::Speex(const std::vector<int16_t>& pcm800)
{
    // A new encoder for each call, so successive packets do not continue one stream; sendSpeex()
    // is there for that.
    void* encoder = speex_encoder_init(&speex_nb_mode);
    int quality = 10;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> pcm = pcm800;
    // Missing samples become silence and samples beyond 800 are dropped.
    pcm.resize(800, 0);
    for (int i = 0; i < 5; ++i)
        speex_encode_int(encoder, &pcm[i * 160], &bits);
    // At quality 10 a narrowband frame takes 492 bits, so five take 2460, which fill 308 bytes.
    std::vector<uint8_t> speex(kSpeexBytes, 0);
    speex_bits_write(&bits, reinterpret_cast<char*>(speex.data()), static_cast<int>(speex.size()));
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    return speex;
}

void TS2TestServer::sendVoice(uint32_t senderId, const std::vector<int16_t>& pcm800)
{
    const std::vector<uint8_t> speex = Speex(pcm800);
    RunOnIo(m_io, [&, this] { sendTo(voicePacket(senderId, speex.data(), speex.size())); });
}

// Reads packets in the client's layout, with speex data from byte 17, not those made by
// voicePacket(). A packet without any data gives 800 samples of silence, and each call decodes
// with no state from earlier packets.
std::vector<int16_t> TS2TestServer::DecodeVoice(const std::vector<uint8_t>& packet)
{
    std::vector<int16_t> pcm(800, 0);
    if (packet.size() < 18)
        return pcm;
    void* decoder = speex_decoder_init(&speex_nb_mode);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<uint8_t> data(packet.begin() + 17, packet.end());
    speex_bits_read_from(&bits, reinterpret_cast<char*>(data.data()), static_cast<int>(data.size()));
    for (int i = 0; i < 5; ++i)
        speex_decode_int(decoder, &bits, &pcm[i * 160]);
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    return pcm;
}
