/*
 * Runs a TeamSpeak 2 voice session over UDP as a small state machine. Each tick starts a login,
 * times it out, or keeps the session alive while following the wanted server and channel; a login
 * goes from connect through onServerResolved to onLoginReply, which stores the two values that
 * later packets carry. Datagrams enter at recv, pass the inbound check and reach a handler that
 * reads m_recvBuffer. Channel lists fill m_channels, which switchChannel needs, and the current
 * channel changes to a new name only when the server reports it. Outgoing packets share
 * m_sendBuffer, so each is built and passed to send before the next.
 */
#include "vembrel/audio/transport/TS2AudioProtocol.h"

#include <cstring>
#include <vector>

#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "vembrel/audio/transport/AudioProtocolHost.h"
#include "vembrel/audio/transport/TS2Packet.h"

using TS2::Packet;

namespace
{
const std::string kEmpty;

// A fixed carrier offset per TeamSpeak member, from -5.0 to 4.9 ppm.
double PpmOf(uint32_t id)
{
    // Mixing the bits spreads neighbouring ids over the range, while one id gets the same offset
    // every time. Id 0 stays 0 and gives -5.0; a hash ending in 37 gives 3.7 - 5.0 = -1.3 ppm.
    uint32_t h = (id ^ (id >> 16)) * 73244475u;
    h = (h ^ (h >> 16)) * 73244475u;
    h = h ^ (h >> 16);
    return static_cast<double>(h % 100) / 10.0 - 5.0;
}
}  // namespace

TS2AudioProtocol::TS2AudioProtocol(AudioProtocolHost* hub, asio::io_context& io,
                                   std::shared_ptr<VoiceResolver> resolver)
    : AudioProtocol(hub, io, std::move(resolver))
{
    speex_bits_init(&m_decoderBits);
    speex_bits_init(&m_encoderBits);
    m_decoder = speex_decoder_init(&speex_nb_mode);
    m_encoder = speex_encoder_init(&speex_nb_mode);
    // Quality 10 sets the packet size: narrowband speex then spends 492 bits on a frame, so five
    // frames take 2460 bits, which round up to the 308 bytes of kSpeexBytes. Another quality would
    // no longer match that size.
    int quality = 10;
    if (m_encoder)
        speex_encoder_ctl(m_encoder, SPEEX_SET_QUALITY, &quality);
}

TS2AudioProtocol::~TS2AudioProtocol()
{
    // Either codec may be null if its init failed; the voice paths test for that too.
    if (m_decoder)
        speex_decoder_destroy(m_decoder);
    if (m_encoder)
        speex_encoder_destroy(m_encoder);
    speex_bits_destroy(&m_decoderBits);
    speex_bits_destroy(&m_encoderBits);
}

// Only records what is wanted. The next tick compares it with the connected server and current
// channel, and logs out or switches there.
void TS2AudioProtocol::setChannel(uint16_t radio, const std::string& server, const std::string& channel)
{
    m_radio = radio;
    if (server != m_serverText)
        cancelResolve();  // the old server's address is not wanted any more
    m_serverText = server;
    m_channel = channel;
}

uint32_t TS2AudioProtocol::readU32(size_t offset) const
{
    // Least significant byte first: 01 02 00 00 reads as 513. There is no bounds check here, so
    // the caller must have made sure that offset + 3 lies inside the datagram.
    return static_cast<uint32_t>(m_recvBuffer[offset]) | static_cast<uint32_t>(m_recvBuffer[offset + 1]) << 8 |
           static_cast<uint32_t>(m_recvBuffer[offset + 2]) << 16 |
           static_cast<uint32_t>(m_recvBuffer[offset + 3]) << 24;
}

uint16_t TS2AudioProtocol::readU16(size_t offset) const
{
    return static_cast<uint16_t>(m_recvBuffer[offset] | m_recvBuffer[offset + 1] << 8);
}

bool TS2AudioProtocol::readText(size_t& offset, size_t length, std::string& text) const
{
    text.clear();
    while (offset < length && m_recvBuffer[offset] != 0)
        text.push_back(static_cast<char>(m_recvBuffer[offset++]));
    // The part read so far stays in text even when the result is false; onChannelUpdate relies on
    // that.
    if (offset >= length)
        return false;
    ++offset;  // the terminator
    return true;
}

// ---------------------------------------------------------------------------------------------
// Periodic work

void TS2AudioProtocol::tick()
{
    switch (m_state)
    {
    case ConnectionState::Connected:
        sendPing();
        // An open session is kept for any intent but 0, while wantsConnection asks for exactly 2
        // before a new login.
        if (m_serverText == m_connectedServer && m_hub->connectIntent() != 0)
        {
            // m_currentChannel follows the server's confirmation, not our request, so the request
            // is repeated each tick until onChannelChange has seen the answer.
            if (m_channel != m_currentChannel)
                switchChannel();
        }
        else
            disconnect();
        break;
    case ConnectionState::Connecting:
        if (m_serverText != m_connectedServer)
        {
            // The waiting time was earned by the old server; with it cleared, the next tick can
            // try the new one at once.
            m_attempts = 0;
            m_countdown = 0;
            disconnect();
        }
        else if (std::chrono::steady_clock::now() - m_loginSent > m_hub->settings().ts2LoginTimeout)
        {
            // No answer to the login: give it up; the countdown below retries it.
            sLog->Warn("TS Login to %s timed out", m_connectedServer.c_str());
            // m_attempts and m_countdown are left alone here, so the growing wait between logins
            // still applies.
            m_state = ConnectionState::Disconnected;
            m_connectedServer.clear();
            m_currentChannel.clear();
        }
        break;
    default:
        if (wantsConnection())
        {
            // The wait is counted in ticks spent disconnected and grows by 15 with each try. The
            // first login goes out at once and sets 15; after 15 ticks of counting down, the 16th
            // sends the second login and sets 30. A successful login resets both numbers.
            if (m_countdown == 0)
            {
                m_countdown = static_cast<uint16_t>(15 * m_attempts + 15);
                ++m_attempts;
                connect();
            }
            else
                --m_countdown;
        }
        break;
    }
}

bool TS2AudioProtocol::wantsConnection() const
{
    return m_hub->connectIntent() == 2 && !m_hub->vid().empty() && !m_hub->callsign().empty() &&
           !m_serverText.empty() && !m_channel.empty();
}

void TS2AudioProtocol::connect() { resolveServer(m_serverText, TS2_PORT); }

void TS2AudioProtocol::onServerResolved(const asio::ip::udp::endpoint& server)
{
    // The pilot may have left voice while the name was looked up.
    if (m_state != ConnectionState::Disconnected || !wantsConnection())
        return;
    m_server = server;
    Packet p(m_sendBuffer.data(), m_sendBuffer.size());
    const std::string clientName = kClientName;
    // Four kind bytes and three 32-bit values put the checksum at offset 16, the same place where
    // the check of the login reply looks for it.
    p << uint8_t{0xF4} << uint8_t{0xBE} << uint8_t{0x03} << uint8_t{0x00} << uint32_t{0} << uint32_t{0} << uint32_t{1}
      << Packet::CRC{} << Packet::STR{clientName, 29} << Packet::STR{clientName, 29} << uint32_t{2} << uint8_t{0x20}
      << uint8_t{0x00} << uint8_t{0x3C} << uint8_t{0x00} << uint8_t{0x01} << uint8_t{0x02}
      << Packet::STR{m_hub->vid(), 29} << Packet::STR{m_hub->password(), 29} << Packet::STR{m_hub->callsign(), 29}
      << Packet::END{};
    send(p.length());
    // Starts the timeout that tick measures against ts2LoginTimeout.
    m_loginSent = std::chrono::steady_clock::now();
    sLog->Info("TS Connecting to server %s", m_serverText.c_str());
    m_state = ConnectionState::Connecting;
    // Remembers which server this login went to, so that tick notices when setChannel names
    // another one.
    m_connectedServer = m_serverText;
    m_currentChannel.clear();
}

void TS2AudioProtocol::disconnect()
{
    if (m_state == ConnectionState::Disconnected)
        return;
    sLog->Info("TS Disconnected");
    m_state = ConnectionState::Disconnected;
    Packet p(m_sendBuffer.data(), m_sendBuffer.size());
    p << uint8_t{0xF0} << uint8_t{0xBE} << uint8_t{0x2C} << uint8_t{0x01} << m_sessionValue << m_clientValue
      << m_controlCounter++ << uint32_t{0} << Packet::CRC{} << Packet::END{};
    send(p.length());
    // After a session that was logged in, the countdown is already 0, so a changed server is tried
    // on the next tick.
    m_connectedServer.clear();
    m_currentChannel.clear();
}

void TS2AudioProtocol::sendPing()
{
    Packet p(m_sendBuffer.data(), m_sendBuffer.size());
    // Pings have their own counter. The login carried 1 in this position, so pings go on from 2.
    p << uint8_t{0xF4} << uint8_t{0xBE} << uint8_t{0x01} << uint8_t{0x00} << m_sessionValue << m_clientValue
      << m_pingCounter++ << Packet::CRC{} << Packet::END{};
    send(p.length());
}

void TS2AudioProtocol::switchChannel()
{
    auto found = m_channels.find(m_channel);
    // The channel list may not have arrived yet. Nothing is sent then, and the next tick looks
    // again.
    if (found == m_channels.end())
    {
        sLog->Info("TS Unable to switch to channel %s (not found)", m_channel.c_str());
        return;
    }
    sLog->Info("TS Switching to channel %s", m_channel.c_str());
    Packet p(m_sendBuffer.data(), m_sendBuffer.size());
    p << uint8_t{0xF0} << uint8_t{0xBE} << uint8_t{0x2F} << uint8_t{0x01} << m_sessionValue << m_clientValue
      << m_controlCounter++ << uint32_t{0} << Packet::CRC{} << found->second << Packet::STR{kEmpty, 29}
      << Packet::END{};
    send(p.length());
}

// ---------------------------------------------------------------------------------------------
// Transmitting

void TS2AudioProtocol::enqueueTXVoiceData(const int16_t* samples, bool end)
{
    // samples must point to a full frame of kFrameSamples values, even on the call that ends the
    // transmission.
    if (m_state != ConnectionState::Connected || !m_encoder)
        return;
    // The bits of five frames pile up in one packet. Resetting at the first frame also throws away
    // what a dropped partial packet left behind.
    if (m_frameCount == 0)
        speex_bits_reset(&m_encoderBits);
    // speex wants a writable frame
    int16_t frame[kFrameSamples];
    std::memcpy(frame, samples, sizeof frame);
    speex_encode_int(m_encoder, frame, &m_encoderBits);
    ++m_frameCount;

    // When end comes with the fifth frame, the full packet still goes out before the encoder is
    // reset below.
    if (m_frameCount == kFramesPerPacket)
    {
        Packet p(m_sendBuffer.data(), m_sendBuffer.size());
        p << uint8_t{0xF2} << uint8_t{0xBE} << uint8_t{0x00} << uint8_t{0x0C} << m_sessionValue << m_clientValue
          << m_voiceCounter++ << uint16_t{0} << uint8_t{0x05};
        // The buffer is shared with other packets, so bytes the encoder doesn't fill would
        // otherwise carry their remains.
        std::memset(m_sendBuffer.data() + p.length(), 0, kSpeexBytes);
        speex_bits_write(&m_encoderBits, reinterpret_cast<char*>(m_sendBuffer.data() + p.length()), kSpeexBytes);
        // p counts only the 17 header bytes, because speex wrote the speech past it: 17 + 308 =
        // 325, the fixed size sent here.
        send(kVoicePacketSize);
        m_frameCount = 0;
    }
    else if (end)
        m_frameCount = 0;  // a partial packet at the end of a transmission is dropped
    // The encoder looks ahead and keeps its filters' state: kept, the end of this transmission
    // would open the next one.
    if (end)
        speex_encoder_ctl(m_encoder, SPEEX_RESET_STATE, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Receiving

void TS2AudioProtocol::recv(size_t length)
{
    using Outcome = TS2::InboundCheck::Outcome;
    const uint8_t* d = m_recvBuffer.data();
    // The four kind bytes are compared below, before any other length check.
    if (length < 4)
        return;
    if (m_state == ConnectionState::Connecting)
    {
        // onLoginReply reads as far as byte 175, which this length covers.
        if (length >= 177 && d[0] == 0xF4 && d[1] == 0xBE && d[2] == 0x04 && d[3] == 0x00)
        {
            const auto verdict = TS2::InboundCheck::loginReply(d, length);
            if (verdict.outcome == Outcome::Take)
                onLoginReply(length);
            else
                dropped(verdict.reason);
        }
        // Voice and control packets can't be checked before the login reply has brought the
        // session values, so they are ignored until then.
        return;
    }
    if (m_state != ConnectionState::Connected)
        return;
    if (d[0] == 0xF3 && d[1] == 0xBE && d[2] == 0x00 && d[3] == 0x0C)
    {
        // The check also records the packet's counter. Run twice on one datagram, it would refuse
        // the second time.
        const auto verdict = m_inbound.voice(d, length, std::chrono::steady_clock::now());
        if (verdict.outcome == Outcome::Take)
            onVoice(length);
        else
            dropped(verdict.reason);
    }
    else if (d[0] == 0xF0 && d[1] == 0xBE)
    {
        const auto verdict = m_inbound.control(d, length);
        if (verdict.outcome == Outcome::Take)
            onControl(length);
        else
        {
            if (verdict.outcome == Outcome::Again)
                sendAck(length);  // its acknowledgment may have been lost: the server sent it again
            dropped(verdict.reason);
        }
    }
}

void TS2AudioProtocol::dropped(const char* reason)
{
    // One call site: the logger's flood guard bounds a stream of these.
    sLog->Warn("TS Dropped a datagram from the server: %s", reason);
}

void TS2AudioProtocol::onLoginReply(size_t)
{
    const uint8_t* d = m_recvBuffer.data();
    if (d[89] == 0xFF && d[90] == 0xFF && d[91] == 0xFF)
    {
        sLog->Error("TS Invalid Login");
        // The try still counts, so the next login waits for the countdown.
        m_state = ConnectionState::Disconnected;
        return;
    }
    sLog->Info("TS Connected to server %s", m_connectedServer.c_str());
    m_clientValue = readU32(8);
    m_sessionValue = readU32(172);
    // Must come before the first voice or control packet is checked: it sets the values they are
    // compared with and forgets the counters of the last session.
    m_inbound.start(m_sessionValue, m_clientValue);
    m_voiceCounter = 0;
    m_controlCounter = 1;
    m_pingCounter = 2;
    m_state = ConnectionState::Connected;
    m_attempts = 0;
    m_countdown = 0;
    // Channel ids belong to the server that sent them; ids from an earlier session must not be
    // used in a switch.
    m_channels.clear();

    Packet p(m_sendBuffer.data(), m_sendBuffer.size());
    p << uint8_t{0xF0} << uint8_t{0xBE} << uint8_t{0x05} << uint8_t{0x00} << m_sessionValue << m_clientValue
      << m_controlCounter++ << uint32_t{0} << Packet::CRC{} << Packet::STR{kEmpty, 95} << Packet::END{};
    send(p.length());
    // A flag left over from the previous session would swallow the first list of this one.
    m_skipNextList = false;
}

void TS2AudioProtocol::sendAck(size_t)
{
    const uint8_t* d = m_recvBuffer.data();
    const uint8_t kindLow = d[15];
    const uint8_t kindHigh = d[16];
    // The reply repeats the server's counter, so m_controlCounter does not advance for
    // acknowledgments.
    const uint32_t counter = readU32(12);
    Packet p(m_sendBuffer.data(), m_sendBuffer.size());
    p << uint8_t{0xF1} << uint8_t{0xBE} << kindLow << kindHigh << m_sessionValue << m_clientValue << counter;
    send(p.length());
}

void TS2AudioProtocol::onControl(size_t length)
{
    // Acknowledged before its kind is looked at, so kinds that are not handled below are answered
    // too.
    sendAck(length);
    const uint8_t* d = m_recvBuffer.data();
    if (d[2] == 0x06 && d[3] == 0x00)
        onChannelList(length);
    else if (d[2] == 0x6E && d[3] == 0x00 && length >= 45)
        onChannelUpdate(length);
    else if (d[2] == 0x67 && d[3] == 0x00 && length >= 37)
        onChannelChange(length);
}

void TS2AudioProtocol::onChannelList(size_t length)
{
    // The flag is copied before this packet overwrites it. If list A has a nonzero value at offset
    // 18, A is read and the next list B is skipped; B's own value then decides about the one after
    // it.
    const bool skip = m_skipNextList;
    m_skipNextList = length >= 20 && readU16(18) != 0;
    if (skip || length < 48)
        return;
    size_t offset = 28;
    std::string name;
    std::string skipped;
    // Each entry is an id, 12 bytes passed over, the name and two more texts. The condition keeps
    // the id inside the packet.
    while (offset + 16 <= length)
    {
        const uint32_t id = readU32(offset);
        offset += 16;
        // A name the packet cuts off is another channel's, or none.
        if (!readText(offset, length, name))
            break;
        // Keys are upper case, so the channel given to setChannel must be upper case to be found.
        StringUtility::StringToUpper(name);
        m_channels[name] = id;
        // Another entry is tried only when at least 20 bytes are left. The channel just stored
        // stays even if its later texts are cut.
        if (!readText(offset, length, skipped) || !readText(offset, length, skipped) || offset + 19 >= length)
            break;
    }
}

void TS2AudioProtocol::onChannelUpdate(size_t length)
{
    const uint32_t id = readU32(28);
    size_t offset = 44;
    std::string name;
    readText(offset, length, name);  // the name may run to the packet's end
    StringUtility::StringToUpper(name);
    m_channels.erase(name);
    // Only the entry under this name is replaced. After a renaming, the former name still maps to
    // the same id, which onChannelChange allows for.
    m_channels[name] = id;
    sLog->Info("Received new channel %s (%d)", name.c_str(), static_cast<int>(id));
}

void TS2AudioProtocol::onChannelChange(size_t)
{
    const uint32_t id = readU32(32);
    // Names that once held this id may linger: the wanted channel, when it is this one, is the
    // one the server confirms, else the switch would be asked for again and again.
    const auto wanted = m_channels.find(m_channel);
    if (wanted != m_channels.end() && wanted->second == id)
    {
        m_currentChannel = m_channel;
        sLog->Info("TS Switched to channel %s", m_channel.c_str());
        return;
    }
    // The server put us in a channel other than the wanted one. Taking its name makes tick see the
    // difference and ask again; an unknown id leaves the current channel as it was.
    for (const auto& [name, channelId] : m_channels)
    {
        if (channelId == id)
        {
            m_currentChannel = name;
            sLog->Info("TS Switched to channel %s", name.c_str());
            return;
        }
    }
}

void TS2AudioProtocol::onVoice(size_t length)
{
    const uint32_t senderId = readU32(16);
    speex_bits_read_from(&m_decoderBits, reinterpret_cast<char*>(m_recvBuffer.data() + 23),
                         static_cast<int>(length - 23));
    // Zeros mean silence if there is no decoder or a frame can't be decoded. Five frames of 160
    // samples make 800, or 100 ms at 8000 Hz.
    std::vector<int16_t> pcm(kFramesPerPacket * kFrameSamples, 0);
    if (m_decoder)
        for (unsigned i = 0; i < kFramesPerPacket; ++i)
            speex_decode_int(m_decoder, &m_decoderBits, &pcm[i * kFrameSamples]);
    // Decoding has run by now, so the decoder keeps up with the stream while the local test holds
    // the speech back.
    if (m_hub->localTest())
        return;
    // end is false for every packet, so nothing here tells the hub that a talker has stopped.
    m_hub->receiveVoice(m_radio, std::move(pcm), "", senderId, -50.0, PpmOf(senderId), false);
}
