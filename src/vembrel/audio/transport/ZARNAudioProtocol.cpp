/*
 * Runs a voice connection from name lookup to decoded sound. While disconnected, tick starts a
 * lookup, whose answer sends the hello; recv then takes the server's cookie, its key and its login
 * reply in turn, and the last makes the state Connected. Outgoing messages are packed in
 * m_payload, sealed into m_work once there are keys, and framed by sendPlain, which spends one
 * send counter per datagram. Those buffers are shared, so a message must be sent before the next
 * is begun. Microphone frames go out in batches, and received voice goes to the hub.
 */
#include "vembrel/audio/transport/ZARNAudioProtocol.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "vembrel/audio/transport/AudioProtocolHost.h"
#include "vembrel/audio/transport/MsgPackReader.h"

namespace
{
constexpr int kSampleRate = 8000;
constexpr int kBitRate = 16384;
// At 16384 bit/s a 20 ms frame averages about 41 bytes, so this cap leaves room for louder or
// busier frames.
constexpr size_t kMaxOpusFrame = 80;

// Nonce of a sealed payload: the low 32 bits of the datagram's counter, little-endian, then zeros.
std::array<uint8_t, crypto_secretbox_NONCEBYTES> NonceFor(uint64_t counter)
{
    std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    // Counter 258 gives 02 01 00 00 and then zeros. Both ends must build the same bytes, or
    // nothing sealed can be opened.
    for (int i = 0; i < 4; ++i)
        nonce[i] = static_cast<uint8_t>(counter >> (8 * i));
    return nonce;
}

// The VID as the server wants it: a number; 0 when the text is none or out of range.
int64_t VidNumber(const std::string& vid)
{
    int64_t value = 0;
    auto [end, error] = std::from_chars(vid.data(), vid.data() + vid.size(), value);
    // from_chars stops at the first character that is no digit and still reports success, so the
    // comparison with the end is what turns "12a" into 0 instead of 12.
    if (error != std::errc() || end != vid.data() + vid.size())
        return 0;
    return value;
}
}  // namespace

ZARNAudioProtocol::ZARNAudioProtocol(AudioProtocolHost* hub, asio::io_context& io,
                                     std::shared_ptr<VoiceResolver> resolver)
    : AudioProtocol(hub, io, std::move(resolver))
{
    if (sodium_init() < 0)
        sLog->Error("ZARNVoice: unable to initialise libsodium");

    const std::string& keyText = m_hub->settings().serverSignatureKey;
    size_t keyLength = 0;
    // A text that is too short still decodes without an error, hence the length check: 64 hex
    // digits make the 32 bytes wanted. Without a valid key recv refuses every S_KEY message, so
    // the handshake cannot reach the login.
    if (sodium_hex2bin(m_signatureKey.data(), m_signatureKey.size(), keyText.data(), keyText.size(), nullptr,
                       &keyLength, nullptr) != 0 ||
        keyLength != m_signatureKey.size())
        sLog->Error("ZARNVoice: invalid public signature key");
    else
        m_signatureKeyValid = true;

    int error = OPUS_OK;
    // A missing encoder stops only sending: enqueueTXVoiceData drops its frames, while receiving
    // goes on.
    m_encoder = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
    if (error != OPUS_OK)
    {
        std::printf("%s\n", opus_strerror(error));
        m_encoder = nullptr;
    }
    else
        opus_encoder_ctl(m_encoder, OPUS_SET_BITRATE(kBitRate));

    for (auto& decoder : m_decoders)
    {
        // An opus decoder carries state from frame to frame, so there are several and onVoice
        // picks one by the speaker's callsign. A slot left null yields silence.
        decoder = opus_decoder_create(kSampleRate, 1, &error);
        if (error != OPUS_OK)
        {
            std::printf("%s\n", opus_strerror(error));
            decoder = nullptr;
        }
    }
}

ZARNAudioProtocol::~ZARNAudioProtocol()
{
    if (m_encoder)
        opus_encoder_destroy(m_encoder);
    for (auto* decoder : m_decoders)
        if (decoder)
            opus_decoder_destroy(decoder);
}

void ZARNAudioProtocol::setServer(const std::string& server)
{
    // The old connection is closed while m_server still holds its address, so the disconnect
    // message goes to the server being left. The next tick connects to the new one if the hub
    // still wants voice.
    if (m_state != ConnectionState::Disconnected && server != m_serverText)
        disconnectWith("asked by third party");
    if (server != m_serverText)
        cancelResolve();  // the newer server wins over a lookup still pending
    m_serverText = server;
}

// ---------------------------------------------------------------------------------------------
// Sending

void ZARNAudioProtocol::sendPlain(uint32_t type, const uint8_t* payload, size_t length)
{
    m_packer.Clear();
    m_packer.Array(4);
    m_packer.Unsigned(type);
    m_packer.Bin(m_cookie.data(), m_cookie.size());
    // Spent even when the packet proves too big below and is not sent, so the next datagram still
    // gets a counter of its own.
    m_packer.Unsigned(m_sendCounter++);
    m_packer.Bin(payload, length);
    if (m_packer.Size() <= kBufferSize)
    {
        std::memcpy(m_sendBuffer.data(), m_packer.Data(), m_packer.Size());
        send(m_packer.Size());
    }
    m_packer.Clear();
}

void ZARNAudioProtocol::sendSealed(uint32_t type, const uint8_t* payload, size_t length)
{
    // Sealing adds a 16-byte tag, so the limit is on the sealed size. The framing comes on top of
    // that, which is why sendPlain tests the size again.
    if (length + crypto_secretbox_MACBYTES > m_work.size())
        return;  // could not go out in one datagram anyway
    // The counter this datagram will carry makes the nonce.
    auto nonce = NonceFor(m_sendCounter);
    crypto_secretbox_easy(m_work.data(), payload, length, nonce.data(), m_sealingKey.data());
    // Nothing may be sent between building the nonce and this call: sendPlain writes m_sendCounter
    // into the datagram and advances it, and the receiver derives the nonce from the number it
    // reads there.
    sendPlain(type, m_work.data(), length + crypto_secretbox_MACBYTES);
}

bool ZARNAudioProtocol::open(uint64_t counter, const uint8_t* sealed, size_t length, std::vector<uint8_t>& plain) const
{
    // Anything shorter than the tag would make the subtraction below wrap around to a huge size.
    if (length < crypto_secretbox_MACBYTES)
        return false;
    plain.resize(length - crypto_secretbox_MACBYTES);
    auto nonce = NonceFor(counter);
    // Fails when the key, the counter or a single byte differs from what the server sealed; plain
    // is not to be used then.
    return crypto_secretbox_open_easy(plain.data(), sealed, length, nonce.data(), m_openingKey.data()) == 0;
}

void ZARNAudioProtocol::sendDisconnect() { sendSealed(C_DISCONNECT, nullptr, 0); }

void ZARNAudioProtocol::disconnectWith(const char* reason)
{
    sLog->Warn("ZARNVoice: Disconnecting (%s)", reason);
    // This is no lasting stop: the next tick connects again as long as the hub has a VID and its
    // intent is 2.
    m_state = ConnectionState::Disconnected;
    sendDisconnect();
}

void ZARNAudioProtocol::connect()
{
    if (m_serverText.empty())
        return;
    auto parts = StringUtility::Explode(m_serverText, ":");
    // "host:7000" gives both parts, while a bare "host" gets the default port 6900.
    if (parts.size() < 2)
        parts.push_back(ZARN_AUDIO_PORT);
    // tick comes here each time it runs while disconnected, so without this test a slow lookup
    // would be started over and over.
    if (lookupPending(parts[0], parts[1]))
        return;  // its answer goes on connecting
    sLog->Info("ZARNVoice: connecting to %s:%s", parts[0].c_str(), parts[1].c_str());
    resolveServer(parts[0], parts[1]);
}

void ZARNAudioProtocol::onServerResolved(const asio::ip::udp::endpoint& server)
{
    // The pilot may have left voice while the name was looked up.
    if (m_state != ConnectionState::Disconnected || m_hub->vid().empty() || m_hub->connectIntent() != 2)
        return;
    m_server = server;
    m_state = ConnectionState::Connecting;
    // The clock starts after the lookup, so a slow name server does not use up the connect
    // timeout.
    m_connectTime = std::chrono::steady_clock::now();
    sendPlain(C_HELLO, nullptr, 0);
}

// ---------------------------------------------------------------------------------------------
// Periodic work

void ZARNAudioProtocol::tick()
{
    const auto now = std::chrono::steady_clock::now();
    const VoiceSettings& settings = m_hub->settings();
    switch (m_state)
    {
    case ConnectionState::Connected:
        // With a period of 5 s, a client that stood still for 60 s adds 5 s here, not 60. The sum
        // must be made before m_lastTick is moved on.
        if (m_awaitingAck)
            m_unansweredFor +=
                std::min<std::chrono::steady_clock::duration>(now - m_lastTick, settings.keepAlivePeriod);
        m_lastTick = now;
        if (now - m_lastKeepAlive > settings.keepAlivePeriod)
        {
            sendSealed(C_KEEPALIVE, nullptr, 0);
            m_lastKeepAlive = now;
            // Keep-alives go on at each period while an ack is owed, and sending one does not
            // restart the wait; only an S_ACK or a new login clears m_unansweredFor.
            m_awaitingAck = true;
        }
        if (m_unansweredFor > settings.ackTimeout)
            disconnectWith("ack timeout");
        else if (m_hub->connectIntent() == 0)
            disconnectWith("asked by user");
        break;
    case ConnectionState::Connecting:
        // Hello, key and login are each sent once and not repeated, so a datagram lost in the
        // handshake ends here, and the next tick begins again with a new lookup.
        if (now - m_connectTime > settings.connectTimeout)
            disconnectWith("connect timeout");
        break;
    default:
        // Intent 2 is needed to start a connection and 0 ends one; any other value leaves a
        // running connection up but starts none.
        if (!m_hub->vid().empty() && m_hub->connectIntent() == 2)
            connect();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Transmitting

void ZARNAudioProtocol::enqueueTXVoiceData(const int16_t* samples, bool end)
{
    if (m_state != ConnectionState::Connected)
        return;
    // m_frameCount is at most 4 here, because reaching 5 empties the queue below. samples must
    // hold a full kFrameSamples.
    std::memcpy(&m_frames[m_frameCount * kFrameSamples], samples, kFrameSamples * sizeof(int16_t));
    ++m_frameCount;
    if (m_frameCount < kMaxQueuedFrames && !end)
        return;

    const unsigned queued = m_frameCount;
    // Reset before the encoder is tested: otherwise, with no encoder, the count would grow and the
    // copy above would run past m_frames.
    m_frameCount = 0;
    if (!m_encoder)
        return;  // without an encoder there is nothing to send

    std::array<std::array<uint8_t, kMaxOpusFrame>, kMaxQueuedFrames> encoded{};
    std::array<int, kMaxQueuedFrames> sizes{};
    unsigned written = 0;
    for (unsigned i = 0; i < queued; ++i)
    {
        // Encoding goes to the slot at written, not i, so a skipped frame's slot is used again.
        // Sizes 40, 1 and 38 leave two frames, in slots 0 and 1.
        int size =
            opus_encode(m_encoder, &m_frames[i * kFrameSamples], kFrameSamples, encoded[written].data(), kMaxOpusFrame);
        if (size > 2)  // 2 bytes or fewer is a frame with nothing to hear, or an error
            sizes[written++] = size;
    }
    // The encoder looks a few milliseconds ahead: kept, the end of this transmission would open
    // the next one.
    if (end)
        opus_encoder_ctl(m_encoder, OPUS_RESET_STATE);

    m_payload.Clear();
    // The message is [[[opus], ...], end, [radio]]. It goes out even with no frame worth sending,
    // so the server still learns of the end of a transmission.
    m_payload.Array(3);
    m_payload.Array(written);
    for (unsigned i = 0; i < written; ++i)
    {
        m_payload.Array(1);
        m_payload.Bin(encoded[i].data(), static_cast<size_t>(sizes[i]));
    }
    m_payload.Bool(end);
    m_payload.Array(1);
    m_payload.Unsigned(m_txRadio);
    sendSealed(C_VOICE, m_payload.Data(), m_payload.Size());
    m_payload.Clear();
}

void ZARNAudioProtocol::updateTransceivers(const std::vector<AudioTransceiver>& transceivers)
{
    if (m_state != ConnectionState::Connected)
        return;
    std::vector<uint16_t> ids;
    for (const auto& t : transceivers)
        ids.push_back(t.id);
    std::vector<uint16_t> gone;
    for (uint16_t id : m_announcedIds)
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            gone.push_back(id);
    // This has to come before the packing below, since deleteTransceivers uses the same m_payload.
    // With 0, 1 and 2 announced and 0 and 2 given now, it sends the deletion of 1.
    if (!gone.empty())
        deleteTransceivers(gone);
    m_announcedIds = ids;

    m_payload.Clear();
    m_payload.Array(1);
    m_payload.Array(static_cast<uint32_t>(transceivers.size()));
    for (const auto& t : transceivers)
    {
        m_payload.Array(7);
        m_payload.Unsigned(t.id);
        m_payload.Unsigned(t.frequency);
        m_payload.Float64(t.latitude);
        m_payload.Float64(t.longitude);
        m_payload.Float64(t.altitude);
        m_payload.Float64(t.power);
        m_payload.Float32(t.ppm);
    }
    sendSealed(C_TRANSCEIVERS, m_payload.Data(), m_payload.Size());
    m_payload.Clear();
}

void ZARNAudioProtocol::deleteTransceivers(const std::vector<uint16_t>& ids)
{
    if (m_state != ConnectionState::Connected)
        return;
    m_payload.Clear();
    m_payload.Array(1);
    m_payload.Array(static_cast<uint32_t>(ids.size()));
    for (uint16_t id : ids)
        m_payload.Unsigned(id);
    sendSealed(C_DELETE_TRANSCEIVERS, m_payload.Data(), m_payload.Size());
    m_payload.Clear();
}

// ---------------------------------------------------------------------------------------------
// Receiving

void ZARNAudioProtocol::recv(size_t length)
{
    // Datagrams may still arrive after a disconnect; a late login reply among them would otherwise
    // set the state back to Connected.
    if (m_state == ConnectionState::Disconnected)
        return;

    MsgPackReader::Unpacked datagram;
    if (!datagram.Parse(m_recvBuffer.data(), length))
        return;
    // The server's datagrams are [type, counter, payload], without the cookie that the client's
    // carry in second place. Further elements are ignored.
    auto elements = MsgPackReader::Array(datagram.Get());
    if (!elements || elements->size() < 3)
        return;
    auto type = MsgPackReader::Unsigned(*(*elements)[0]);
    auto counter = MsgPackReader::Unsigned(*(*elements)[1]);
    auto payload = MsgPackReader::Bin(*(*elements)[2]);
    if (!type || !counter || !payload)
        return;

    std::vector<uint8_t> plain;
    // This first switch only turns the payload into plain bytes, by opening it, checking its
    // signature or taking it as it is. The second one acts on the message, so a payload that fails
    // here changes no state.
    switch (*type)
    {
    case S_LOGIN:
    case S_ACK:
    case S_VOICE:
    case 20:
    case S_CALL_STATUS:
    case 22:
    case 23:
        if (!open(*counter, payload->data(), payload->size(), plain))
        {
            sLog->Error("ZARNVoice: unable to decrypt packet");
            return;
        }
        break;
    case S_KEY:
    {
        if (payload->size() < crypto_sign_BYTES)
        {
            sLog->Error("ZARNVoice: invalid payload size");
            return;
        }
        // The signature is the last 64 bytes: a payload of 100 has 36 bytes of message, with the
        // signature at offset 36. onServerKey derives the session keys from that message, so it is
        // given only bytes that the configured key has signed.
        const size_t signedLength = payload->size() - crypto_sign_BYTES;
        if (!m_signatureKeyValid || crypto_sign_verify_detached(payload->data() + signedLength, payload->data(),
                                                                signedLength, m_signatureKey.data()) != 0)
        {
            sLog->Error("ZARNVoice: invalid server signature");
            return;
        }
        plain.assign(payload->begin(), payload->begin() + static_cast<std::ptrdiff_t>(signedLength));
        break;
    }
    case S_HELLO_VERIFY:
    case S_CLOSE: plain = std::move(*payload); break;
    default: return;
    }

    MsgPackReader::Unpacked message;
    // This holds for acks and closes too: one whose payload does not parse has no effect, although
    // its content is not read.
    if (!message.Parse(plain.data(), plain.size()))
        return;
    const msgpack_object& body = message.Get();
    const bool needsArray =
        *type == S_HELLO_VERIFY || *type == S_KEY || *type == S_LOGIN || *type == S_VOICE || *type == S_CALL_STATUS;
    if (needsArray && body.type != MSGPACK_OBJECT_ARRAY)
        return;

    switch (*type)
    {
    case S_HELLO_VERIFY: onHelloVerify(body); break;
    case S_KEY: onServerKey(body); break;
    case S_LOGIN: onLoginResponse(body); break;
    case S_ACK:
        // The ack is not matched to a particular keep-alive; whichever arrives clears the whole
        // wait.
        m_awaitingAck = false;
        m_unansweredFor = {};
        break;
    case S_VOICE: onVoice(body); break;
    case S_CALL_STATUS: onCallStatus(body, *counter); break;
    case S_CLOSE: m_state = ConnectionState::Disconnected; break;
    default: break;  // opened and ignored
    }
}

void ZARNAudioProtocol::onHelloVerify(const msgpack_object& payload)
{
    auto items = MsgPackReader::Array(payload);
    if (!items || items->empty())
        return;
    auto cookie = MsgPackReader::Bin(*(*items)[0]);
    if (!cookie)
        return;
    // From here on sendPlain puts this cookie into each datagram. The key pair is made anew for
    // every such message, and onServerKey works with the latest one.
    m_cookie = std::move(*cookie);
    crypto_kx_keypair(m_clientPublicKey.data(), m_clientSecretKey.data());

    m_payload.Clear();
    m_payload.Array(1);
    m_payload.Bin(m_clientPublicKey.data(), m_clientPublicKey.size());
    // Sent unsealed, because the session keys exist only after the server's own key has come.
    sendPlain(C_KEY, m_payload.Data(), m_payload.Size());
    m_payload.Clear();
}

void ZARNAudioProtocol::onServerKey(const msgpack_object& payload)
{
    auto items = MsgPackReader::Array(payload);
    if (!items || items->size() < 2)
        return;
    auto serverKey = MsgPackReader::Bin(*(*items)[0]);
    // libsodium reads a fixed 32 bytes from this key, so any other size must be turned away first.
    if (!serverKey || serverKey->size() != crypto_kx_PUBLICKEYBYTES)
        return;
    auto challenge = MsgPackReader::Bin(*(*items)[1]);
    if (!challenge)
        return;
    // libsodium writes its receive key to the first argument and its transmit key to the second.
    // Here the first seals and the second opens, so the server has to open with its transmit key
    // and seal with its receive key. Changing the order on one side alone makes every sealed
    // payload fail.
    if (crypto_kx_client_session_keys(m_sealingKey.data(), m_openingKey.data(), m_clientPublicKey.data(),
                                      m_clientSecretKey.data(), serverKey->data()) != 0)
        return;

    m_payload.Clear();
    m_payload.Array(5);
    m_payload.Signed(VidNumber(m_hub->vid()));
    m_payload.Str(m_hub->password());
    m_payload.Str(m_hub->callsign());
    m_payload.Unsigned(1);
    // The server's challenge goes back unchanged inside the sealed login, which shows that this
    // client derived the same keys.
    m_payload.Bin(challenge->data(), challenge->size());
    sendSealed(C_LOGIN, m_payload.Data(), m_payload.Size());
    m_payload.Clear();
}

void ZARNAudioProtocol::onLoginResponse(const msgpack_object& payload)
{
    auto items = MsgPackReader::Array(payload);
    if (!items || items->size() < 2)
        return;
    auto accepted = MsgPackReader::Bool(*(*items)[0]);
    // A first element that is missing its boolean type counts as a refusal. No disconnect message
    // follows a refusal, and tick tries again while the intent is 2.
    if (accepted && *accepted)
    {
        m_state = ConnectionState::Connected;
        // An ack still owed from an earlier connection must not count against this one.
        m_awaitingAck = false;
        m_unansweredFor = {};
        m_lastTick = std::chrono::steady_clock::now();
        sLog->Info("ZARNVoice: Connected");
        return;
    }
    auto reason = MsgPackReader::Str(*(*items)[1]);
    sLog->Warn("ZARNVoice: Unable to connect (%s)", reason ? reason->c_str() : "");
    m_state = ConnectionState::Disconnected;
}

void ZARNAudioProtocol::onVoice(const msgpack_object& payload)
{
    // A voice message is [frames, end, transceivers, callsign].
    auto items = MsgPackReader::Array(payload);
    if (!items || items->size() < 4)
        return;
    const std::string callsign = MsgPackReader::Str(*(*items)[3]).value_or("");
    const uint64_t key = StringUtility::Hash(callsign);
    // The same callsign hashes to the same slot each time, so its frames meet the decoder state
    // they left behind: key 70 uses slot 70 % 32 = 6.
    OpusDecoder* decoder = m_decoders[key % kDecoderCount];

    // The buffer is five frames long and starts as silence, and each frame is decoded at its own
    // index. A bad or missing one thus leaves a gap of the right length and does not shift those
    // after it.
    std::vector<int16_t> pcm(kMaxQueuedFrames * kFrameSamples, 0);
    if (auto frames = MsgPackReader::Array(*(*items)[0]))
    {
        for (size_t i = 0; i < frames->size() && i < kMaxQueuedFrames; ++i)
        {
            auto frame = MsgPackReader::Array(*(*frames)[i]);
            if (!frame || frame->empty() || !decoder)
                continue;
            auto bytes = MsgPackReader::Bin(*(*frame)[0]);
            if (!bytes || bytes->empty())
                continue;
            int decoded = opus_decode(decoder, bytes->data(), static_cast<opus_int32>(bytes->size()),
                                      &pcm[i * kFrameSamples], kFrameSamples, 0);
            // A failed decode may have written part of the frame, so it is cleared back to
            // silence.
            if (decoded < 0)
                std::fill_n(&pcm[i * kFrameSamples], kFrameSamples, 0);
        }
    }

    // The transceiver that hears the station best names the radio, the level and the offset.
    uint64_t id = 0;
    double level = 0.0;
    double ppm = 0.0;
    bool chosen = false;
    if (auto transceivers = MsgPackReader::Array(*(*items)[2]))
    {
        for (const msgpack_object* entry : *transceivers)
        {
            auto fields = MsgPackReader::Array(*entry);
            if (!fields || fields->size() < 4)
                continue;
            // An entry is [id, a, ppm, c], and its level is a - c, so a larger c makes the station
            // weaker.
            const double a = MsgPackReader::Number(*(*fields)[1]).value_or(0.0);
            const double c = MsgPackReader::Number(*(*fields)[3]).value_or(0.0);
            const double entryPpm = MsgPackReader::Number(*(*fields)[2]).value_or(0.0);
            // A level or offset that is no number would become the radio's volumes and tones.
            if (!std::isfinite(a - c) || !std::isfinite(entryPpm))
                continue;
            // A level of exactly 0 counts as no choice yet, and any later entry replaces it.
            // Levels 0, -3 and -5 in that order end with -3: it replaces the 0, and -5 is not
            // above it.
            if (!chosen || level == 0.0 || a - c > level)
            {
                id = MsgPackReader::Unsigned(*(*fields)[0]).value_or(0);
                level = a - c;
                ppm = entryPpm;
                chosen = true;
            }
        }
    }
    const bool end = MsgPackReader::Bool(*(*items)[1]).value_or(false);

    // Tested after decoding, so the decoder keeps up with the station's stream even while its
    // sound is dropped. The range test must precede the cast below, or id 65537 would arrive as
    // radio 1.
    if (id == m_teamSpeakRadio || m_hub->localTest() || id > 0xFFFF)
        return;
    m_hub->receiveVoice(static_cast<uint16_t>(id), std::move(pcm), callsign, key, level, ppm, end);
}

void ZARNAudioProtocol::onCallStatus(const msgpack_object& payload, uint64_t serverCounter)
{
    auto items = MsgPackReader::Array(payload);
    if (!items || items->size() < 4)
        return;

    m_payload.Clear();
    m_payload.Array(3);
    // The server's own counter tells it which datagram is acknowledged. This goes out for each
    // status message, before looking at what the status is.
    m_payload.Unsigned(serverCounter);
    m_payload.Bool(true);
    m_payload.Str("");
    sendSealed(C_CALL_ACK, m_payload.Data(), m_payload.Size());
    m_payload.Clear();

    // Only status 3 is answered with a rejection; a status that is no unsigned number reads as 0
    // and ends here.
    if (MsgPackReader::Unsigned(*(*items)[0]).value_or(0) != 3)
        return;
    const std::string caller = MsgPackReader::Str(*(*items)[1]).value_or("");
    const std::string callId = MsgPackReader::Str(*(*items)[3]).value_or("");
    sLog->Info("ZARNVoice: received call from %s, rejecting", caller.c_str());
    m_payload.Array(2);
    m_payload.Unsigned(2);
    m_payload.Str(callId);
    sendSealed(C_CALL_REJECT, m_payload.Data(), m_payload.Size());
    m_payload.Clear();
}
