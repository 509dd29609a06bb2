/*
 * Runs a UDP voice peer on one background thread that drains the socket, unpacks and unseals each
 * datagram, logs it and then replies as the options say. The path is receive(), handle(),
 * noteTransceivers(), the log, and last the reply through sendMessage() or sendSealed(). Session
 * keys, server counter and echo state belong to that thread, so public calls reach them through
 * RunOnIo; the transceiver map has a mutex instead. A key exchange must come before sealed
 * messages can be opened. Echoed voice is collected until its transmission ends, then sent back by
 * a timer that re-arms itself.
 */
#include "VoiceTestServer.h"

#include <algorithm>
#include <cmath>


#include <pthread.h>
#include <sys/socket.h>
#include <time.h>

#include <cstring>
#include <stdexcept>

#include <opus/opus.h>

#include "RunOnIo.h"
#include "SpeechLevel.h"
#include "vembrel/audio/transport/MsgPackReader.h"
#include "vembrel/audio/transport/MsgPackWriter.h"

namespace
{
// The nonce is the low 32 bits of the message counter, lowest byte first, with the remaining bytes
// zero: counter 258 (0x102) gives 02 01 00 00 and then zeros. Both ends compute it from the
// counter in the message header, so it is never sent separately.
std::array<uint8_t, crypto_secretbox_NONCEBYTES> NonceFor(uint64_t counter)
{
    std::array<uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    for (int i = 0; i < 4; ++i)
        nonce[i] = static_cast<uint8_t>(counter >> (8 * i));
    return nonce;
}

std::vector<uint8_t> Bytes(const MsgPackWriter& w) { return std::vector<uint8_t>(w.Data(), w.Data() + w.Size()); }

// Types whose payload handle() tries to open with the session key. The hello (0) and the key
// exchange (1) are left out because they come before that key exists.
bool IsSealedClientType(uint64_t type)
{
    return type == 2 || type == 3 || type == 4 || type == 5 || type == 6 || type == 7 || type == 21 || type == 999;
}
}  // namespace

VoiceTestServer::VoiceTestServer(Options options)
    : m_options(std::move(options)), m_socket(m_io), m_otherSocket(m_io), m_echoTimer(m_io)
{
    // This must precede every other libsodium call. It returns 1 when the library is already
    // initialised, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium");
    // Only a key of exactly the expected size is used, and its public half is derived from it so
    // that the two match. A key of any other size, not just an empty one, leads to a fresh pair.
    if (m_options.signSecretKey.size() == crypto_sign_SECRETKEYBYTES)
    {
        std::copy(m_options.signSecretKey.begin(), m_options.signSecretKey.end(), m_signSecret.begin());
        crypto_sign_ed25519_sk_to_pk(m_signPublic.data(), m_signSecret.data());
    }
    else
        crypto_sign_keypair(m_signPublic.data(), m_signSecret.data());
    crypto_kx_keypair(m_kxPublic.data(), m_kxSecret.data());

    asio::ip::udp::endpoint local(asio::ip::make_address(m_options.address), m_options.port);
    m_socket.open(local.protocol());
    m_socket.bind(local);
    // With port 0 the system picks a free port at bind, so the real number has to be read back
    // from the socket.
    m_port = m_socket.local_endpoint().port();
    // The kernel stamps every datagram as it arrives: on loopback that is within the sender's send
    // call, so the times hold even when this thread runs late on a loaded machine. The stamp comes
    // with the datagram itself (a control message); asking for it afterwards (SIOCGSTAMP) fails
    // while this option is on.
    const int on = 1;
    setsockopt(m_socket.native_handle(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    m_otherSocket.open(local.protocol());
    // Same address, but port 0 gives this socket a port of its own, which is what makes
    // sendFromOtherPort() look like a different sender.
    m_otherSocket.bind(asio::ip::udp::endpoint(local.address(), 0));
    // The first wait is queued before the thread starts: run() returns at once when it has no
    // work, and nothing would be received.
    receive();
    m_thread = std::thread([this] { m_io.run(); });
    pthread_setname_np(m_thread.native_handle(), "voice-peer");  // tells peer CPU from client CPU
}

VoiceTestServer::~VoiceTestServer()
{
    // The thread must have ended before any member goes, since its handlers use the sockets, the
    // timer and the log. stop() makes run() return even though a wait is still pending.
    m_io.stop();
    if (m_thread.joinable())
        m_thread.join();
}


std::string VoiceTestServer::signaturePublicKeyHex() const
{
    // Two hex digits a byte plus the closing zero: a 32-byte key needs 65 characters.
    char hex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, m_signPublic.data(), m_signPublic.size());
    return hex;
}

std::vector<VoiceTestServer::Datagram> VoiceTestServer::datagrams() const { return m_datagrams.all(); }

bool VoiceTestServer::waitFor(const std::function<bool(const std::vector<Datagram>&)>& predicate,
                              std::chrono::milliseconds timeout) const
{
    return m_datagrams.waitFor(predicate, timeout);
}

size_t VoiceTestServer::count(uint64_t type) const
{
    // The wellFormed test matters for type 0: a datagram that did not parse keeps the default type
    // 0 and would otherwise count as a hello.
    return m_datagrams.count([type](const Datagram& d) { return d.wellFormed && d.type == type; });
}

std::vector<uint64_t> VoiceTestServer::transceiversOn(uint32_t frequencyKHz) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint64_t> ids;
    for (const auto& [id, frequency] : m_transceivers)
        if (frequency == frequencyKHz)
            ids.push_back(id);
    return ids;
}

bool VoiceTestServer::sessionReady() const
{
    bool ready = false;
    // The flag is written on the io thread without a lock, so it is read there too. The lambda
    // writes to a local variable, which relies on RunOnIo returning only after the lambda has run.
    RunOnIo(m_io, [&] { ready = m_haveSession; });
    return ready;
}

uint64_t VoiceTestServer::lastServerCounter() const
{
    uint64_t value = 0;
    // m_counter is the number the next message will carry, so after three messages (0, 1, 2) it is
    // 3 and the result is 2. The result is also 0 when nothing has been sent.
    RunOnIo(m_io, [&] { value = m_counter == 0 ? 0 : m_counter - 1; });
    return value;
}

std::chrono::steady_clock::time_point VoiceTestServer::ArrivalTime(const timespec& stamp)
{
    // The stamp is wall-clock time: carry its age over to the steady clock, read together with the
    // wall clock. A thread preempted between the two readings (a busy machine) would shift the
    // time by as long as it waited: the readings are taken again until they lie within 1 ms.
    const auto wall = [] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto stampTime = std::chrono::seconds(stamp.tv_sec) + std::chrono::nanoseconds(stamp.tv_nsec);
    auto steadyNow = std::chrono::steady_clock::now();
    auto wallNow = wall();
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        // The steady reading sits between two wall readings, so their distance bounds how far
        // apart the clocks were read. After ten tries the last readings are used as they are.
        const auto before = wall();
        steadyNow = std::chrono::steady_clock::now();
        wallNow = wall();
        if (wallNow - before < std::chrono::milliseconds(1))
            break;
    }
    const auto age = wallNow - stampTime;
    // With a stamp of 10.000 s, a wall clock at 10.004 s and a steady clock at 500.000 s, the age
    // is 4 ms and the arrival 499.996 s. A negative age, as when the wall clock was set back,
    // counts as zero so that no arrival lies in the future.
    return age.count() < 0 ? steadyNow : steadyNow - age;
}

void VoiceTestServer::receive()
{
    // Asio only reports that the socket is readable here; the reading is done by recvmsg, which
    // also delivers the control message with the stamp. Each wait serves once, so the handler
    // calls receive() again at its end, except after a cancellation.
    m_socket.async_wait(asio::socket_base::wait_read, [this](const std::error_code& error) {
        if (error == asio::error::operation_aborted)
            return;
        // Everything queued, each datagram with the kernel's stamp of its arrival.
        for (;;)
        {
            sockaddr_storage from{};
            iovec data{m_buffer.data(), m_buffer.size()};
            // CMSG_FIRSTHDR reads this buffer as a cmsghdr, so it needs that type's alignment,
            // which a plain char array does not promise.
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            // MSG_DONTWAIT ends the loop when the queue is empty; a blocking read would hold up
            // the thread that also runs the timer and the senders.
            const ssize_t length = recvmsg(m_socket.native_handle(), &message, MSG_DONTWAIT);
            if (length < 0)
                break;  // nothing more queued (or a transient error): wait again
            Datagram d;
            // Stands in when no stamp came with the datagram; the loop below replaces it
            // otherwise.
            d.at = std::chrono::steady_clock::now();
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS)
                {
                    timespec stamp{};
                    // Copied rather than cast, because CMSG_DATA does not promise the alignment of
                    // a timespec.
                    std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
                    d.at = ArrivalTime(stamp);
                }
            d.raw.assign(m_buffer.begin(), m_buffer.begin() + length);
            // The endpoint takes its length first and its bytes second. The sender then becomes
            // m_client before handle() runs, because the replies go to m_client.
            m_sender.resize(message.msg_namelen);
            std::memcpy(m_sender.data(), &from, message.msg_namelen);
            m_client = m_sender;
            handle(std::move(d));
        }
        receive();
    });
}

// Fills in as much of the datagram as can be read, then logs it whatever the outcome. One that is
// not an array of four fields of the right kinds keeps only its raw bytes and time, and gets no
// reply.
void VoiceTestServer::handle(Datagram d)
{
    MsgPackReader::Unpacked top;
    if (top.Parse(d.raw.data(), d.raw.size()))
    {
        auto items = MsgPackReader::Array(top.Get());
        if (items && items->size() == 4)
        {
            auto type = MsgPackReader::Unsigned(*(*items)[0]);
            auto cookie = MsgPackReader::Bin(*(*items)[1]);
            auto counter = MsgPackReader::Unsigned(*(*items)[2]);
            auto payload = MsgPackReader::Bin(*(*items)[3]);
            if (type && cookie && counter && payload)
            {
                d.wellFormed = true;
                d.type = *type;
                d.cookie = *cookie;
                d.counter = *counter;
                d.payload = *payload;
                // The plain form starts as the payload itself and is replaced only when opening
                // succeeds. After a failure it still holds the sealed bytes, so readers must check
                // opened first.
                d.plain = *payload;
                // The size test protects the subtraction below: a payload shorter than the 16-byte
                // authentication tag would wrap around to a huge length.
                if (IsSealedClientType(d.type) && m_haveSession && d.payload.size() >= crypto_secretbox_MACBYTES)
                {
                    std::vector<uint8_t> plain(d.payload.size() - crypto_secretbox_MACBYTES);
                    auto nonce = NonceFor(d.counter);
                    // m_tx opens what the client sends and m_rx seals what goes to it, the reverse
                    // of what the libsodium names suggest. The client has to use the matching
                    // halves, so changing one side alone makes opening fail.
                    if (crypto_secretbox_open_easy(plain.data(), d.payload.data(), d.payload.size(), nonce.data(),
                                                   m_tx.data()) == 0)
                    {
                        d.opened = true;
                        d.plain = std::move(plain);
                    }
                }
            }
        }
    }

    // The map is updated before the datagram is logged, so a caller that waitFor() wakes on an
    // announcement already finds its frequencies in transceiversOn().
    noteTransceivers(d);
    // The log takes d by move, so the replies below work from a copy.
    const Datagram copy = d;
    m_datagrams.add(std::move(d));
    if (!copy.wellFormed)
        return;

    switch (copy.type)
    {
    case 0:
        // The hello is answered unsealed with the configured cookie. It leaves an earlier session
        // key and the server counter as they were.
        if (m_options.answerHello)
        {
            MsgPackWriter w;
            w.Array(1);
            w.Bin(m_options.cookie.data(), m_options.cookie.size());
            sendMessage(0, Bytes(w));
        }
        break;
    case 1:
    {
        MsgPackReader::Unpacked message;
        if (!message.Parse(copy.plain.data(), copy.plain.size()))
            break;
        auto items = MsgPackReader::Array(message.Get());
        if (!items || items->empty())
            break;
        auto clientKey = MsgPackReader::Bin(*(*items)[0]);
        if (!clientKey || clientKey->size() != crypto_kx_PUBLICKEYBYTES)
            break;
        // Derives both session keys from the client's public key and the server's own pair. It
        // fails for an unacceptable public key, and then no reply goes out.
        if (crypto_kx_server_session_keys(m_rx.data(), m_tx.data(), m_kxPublic.data(), m_kxSecret.data(),
                                          clientKey->data()) != 0)
            break;
        // The session counts as ready even when answerKey is off and the client never hears of it.
        m_haveSession = true;
        if (!m_options.answerKey)
            break;
        std::array<uint8_t, 16> challenge{};
        randombytes_buf(challenge.data(), challenge.size());
        MsgPackWriter w;
        w.Array(2);
        w.Bin(m_kxPublic.data(), m_kxPublic.size());
        w.Bin(challenge.data(), challenge.size());
        std::vector<uint8_t> payload = Bytes(w);
        std::array<uint8_t, crypto_sign_BYTES> signature{};
        // The signature covers exactly the packed bytes of the key and the challenge, and is
        // appended raw behind them. The receiver must therefore split off the last 64 bytes before
        // it verifies; repacking the array differently would break the match.
        crypto_sign_detached(signature.data(), nullptr, payload.data(), payload.size(), m_signSecret.data());
        // Inverting one byte is enough to make verification fail while the message keeps its size
        // and shape.
        if (m_options.badSignature)
            signature[0] ^= 0xFF;
        payload.insert(payload.end(), signature.begin(), signature.end());
        // Sent unsealed, since the client needs the key inside it to derive the session keys.
        sendMessage(1, payload);
        break;
    }
    case 2:
    {
        MsgPackWriter w;
        w.Array(2);
        // The answer depends on the options alone; the contents of the login are not examined. The
        // reason string is empty on acceptance.
        w.Bool(m_options.acceptLogin);
        w.Str(m_options.acceptLogin ? std::string() : m_options.refuseReason);
        sendSealed(2, Bytes(w));
        break;
    }
    case 3:
        if (m_options.ackKeepAlives)
            sendAck();
        break;
    case 4:
        // Voice that was not opened is still sealed bytes, which echo() could not read as frames.
        if (m_options.echoVoice && copy.opened)
            echo(copy.plain);
        break;
    default: break;
    }
}

// A hello or a disconnect starts the client afresh; an announcement is [[id, frequency, latitude,
// longitude, altitude, power, ppm]...], a deletion [[id...]].
void VoiceTestServer::noteTransceivers(const Datagram& d)
{
    if (!d.wellFormed)
        return;
    if (d.type == 0 || d.type == 999)
    {
        std::lock_guard lock(m_mutex);
        m_transceivers.clear();
        return;
    }
    if ((d.type != 5 && d.type != 6) || !d.opened)
        return;
    MsgPackReader::Unpacked message;
    if (!message.Parse(d.plain.data(), d.plain.size()))
        return;
    auto items = MsgPackReader::Array(message.Get());
    if (!items || items->empty())
        return;
    auto entries = MsgPackReader::Array(*(*items)[0]);
    if (!entries)
        return;
    // Locked only once the message has parsed, then held for the whole list, so transceiversOn()
    // sees an announcement entirely or not at all.
    std::lock_guard lock(m_mutex);
    for (const msgpack_object* entry : *entries)
    {
        if (d.type == 6)
        {
            // A deletion lists bare ids, where an announcement lists arrays. Erasing an unknown id
            // does nothing.
            if (auto id = MsgPackReader::Unsigned(*entry))
                m_transceivers.erase(*id);
            continue;
        }
        auto fields = MsgPackReader::Array(*entry);
        if (!fields || fields->size() < 2)
            continue;
        auto id = MsgPackReader::Unsigned(*(*fields)[0]);
        auto frequency = MsgPackReader::Unsigned(*(*fields)[1]);
        // Entries merge into the map: a known id moves to its new frequency, and ids not mentioned
        // stay. An unreadable entry is skipped without losing the others.
        if (id && frequency)
            m_transceivers[*id] = static_cast<uint32_t>(*frequency);
    }
}

// Packs type, counter and payload, with no cookie, unlike the client's four fields. Sealed and
// unsealed messages share one counter, and it advances even if the send fails. It must run on the
// io thread.
void VoiceTestServer::sendMessage(uint64_t type, const std::vector<uint8_t>& payload)
{
    MsgPackWriter w;
    w.Array(3);
    w.Unsigned(type);
    w.Unsigned(m_counter++);
    w.Bin(payload.data(), payload.size());
    std::error_code ignored;
    m_socket.send_to(asio::buffer(w.Data(), w.Size()), m_client, 0, ignored);
}

void VoiceTestServer::sendSealed(uint64_t type, const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> sealed(message.size() + crypto_secretbox_MACBYTES);
    // The nonce uses the counter before sendMessage() advances it, so the header carries the same
    // number. Anything sent between these steps would take that number and leave the client unable
    // to open this message.
    auto nonce = NonceFor(m_counter);
    crypto_secretbox_easy(sealed.data(), message.data(), message.size(), nonce.data(), m_rx.data());
    sendMessage(type, sealed);
}

void VoiceTestServer::sendAck()
{
    RunOnIo(m_io, [this] {
        MsgPackWriter w;
        w.Bool(true);
        sendSealed(3, Bytes(w));
    });
}

void VoiceTestServer::sendVoice(const std::vector<std::vector<int16_t>>& frames, bool end,
                                const std::vector<RxTransceiver>& transceivers, const std::string& callsign)
{
    std::vector<std::vector<uint8_t>> packets;
    int error = 0;
    // Each call has its own encoder, so the codec state does not carry over from one call to the
    // next. A recording sent in several datagrams should be encoded once and go through
    // sendEncodedVoice().
    OpusEncoder* encoder = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
    for (const auto& frame : frames)
    {
        std::array<uint8_t, 400> out{};
        std::vector<int16_t> pcm = frame;
        // Brings a frame to exactly 160 samples, padding a short one with silence and cutting a
        // long one.
        pcm.resize(160, 0);
        int n = encoder ? opus_encode(encoder, pcm.data(), 160, out.data(), out.size()) : -1;
        // A frame that could not be encoded becomes an empty packet, so the frames after it keep
        // their places.
        packets.emplace_back(out.begin(), out.begin() + (n > 0 ? n : 0));
    }
    if (encoder)
        opus_encoder_destroy(encoder);
    sendEncodedVoice(packets, end, transceivers, callsign);
}

void VoiceTestServer::sendEncodedVoice(const std::vector<std::vector<uint8_t>>& packets, bool end,
                                       const std::vector<RxTransceiver>& transceivers, const std::string& callsign)
{
    // The message is [[[packet]...], end, [[id, a, ppm, c]...], callsign]. The arguments are
    // captured by reference, so they must live until RunOnIo has run the lambda.
    RunOnIo(m_io, [&, this] {
        MsgPackWriter w;
        w.Array(4);
        w.Array(static_cast<uint32_t>(packets.size()));
        for (const auto& packet : packets)
        {
            // Each packet sits in an array of its own, the same shape VoicePackets() unwraps from
            // the client's voice.
            w.Array(1);
            w.Bin(packet.data(), packet.size());
        }
        w.Bool(end);
        w.Array(static_cast<uint32_t>(transceivers.size()));
        for (const auto& t : transceivers)
        {
            w.Array(4);
            w.Unsigned(t.id);
            w.Float64(t.a);
            w.Float64(t.ppm);
            w.Float64(t.c);
        }
        w.Str(callsign);
        sendSealed(4, Bytes(w));
    });
}

uint64_t VoiceTestServer::sendCallStatus(uint64_t status, const std::string& caller, const std::string& callId)
{
    uint64_t used = 0;
    RunOnIo(m_io, [&, this] {
        // Read in the same io task as the send, so no other message can take this number in
        // between.
        used = m_counter;
        MsgPackWriter w;
        w.Array(4);
        w.Unsigned(status);
        w.Str(caller);
        w.Str("");
        w.Str(callId);
        sendSealed(21, Bytes(w));
    });
    return used;
}

void VoiceTestServer::sendClose()
{
    RunOnIo(m_io, [this] {
        MsgPackWriter w;
        w.Bool(true);
        // The close goes out unsealed, so it needs no session.
        sendMessage(999, Bytes(w));
    });
}

void VoiceTestServer::sendRaw(const std::vector<uint8_t>& bytes)
{
    // The bytes go out exactly as given, with no header or sealing, and the server counter does
    // not move.
    RunOnIo(m_io, [=, this] {
        std::error_code ignored;
        m_socket.send_to(asio::buffer(bytes), m_client, 0, ignored);
    });
}

void VoiceTestServer::sendFromOtherPort(const std::vector<uint8_t>& bytes)
{
    RunOnIo(m_io, [=, this] {
        std::error_code ignored;
        m_otherSocket.send_to(asio::buffer(bytes), m_client, 0, ignored);
    });
}

void VoiceTestServer::echo(const std::vector<uint8_t>& plain)
{
    MsgPackReader::Unpacked message;
    if (!message.Parse(plain.data(), plain.size()))
        return;
    auto items = MsgPackReader::Array(message.Get());
    if (!items || items->size() < 2)
        return;
    for (auto& packet : VoicePackets(plain))
        if (!packet.empty() && m_echoHeard.size() < m_options.echoMaxFrames)
        {
            m_echoHeard.push_back(std::move(packet));
        }
    // A missing or unreadable end mark counts as not ended, and the collecting goes on.
    if (!MsgPackReader::Bool(*(*items)[1]).value_or(false))
        return;
    if (!m_echoHeard.empty())
        m_echoPending.push_back(m_options.echoLevel > 0 ? AtLevel(m_echoHeard, m_options.echoLevel)
                                                        : std::move(m_echoHeard));
    // Needed in both cases: after the move the vector's contents are unspecified, and after
    // AtLevel() it still holds the old packets.
    m_echoHeard.clear();
    // Only one timer chain may run, or datagrams would go out faster than real time. While one
    // plays, a new transmission just waits its turn in the queue.
    if (!m_echoPlaying)
    {
        m_echoPlaying = true;
        m_echoTimer.expires_after(std::chrono::milliseconds(0));
        playEcho();
    }
}

std::vector<std::vector<uint8_t>> VoiceTestServer::AtLevel(const std::vector<std::vector<uint8_t>>& packets,
                                                           double level)
{
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(8000, 1, &error);
    OpusEncoder* encoder = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
    if (!decoder || !encoder)
    {
        if (decoder)
            opus_decoder_destroy(decoder);
        if (encoder)
            opus_encoder_destroy(encoder);
        // Without a codec the echo still plays, at the level it came in.
        return packets;
    }
    std::vector<int16_t> pcm(packets.size() * 160, 0);
    // One decoder takes the packets in order because opus carries state from frame to frame.
    // Packet i fills samples i * 160 onwards, so packet 3 covers 480 to 639.
    for (size_t i = 0; i < packets.size(); ++i)
    {
        // A frame that does not decode stays silent.
        int16_t* frame = &pcm[i * 160];
        if (opus_decode(decoder, packets[i].data(), static_cast<opus_int32>(packets[i].size()), frame, 160, 0) < 0)
            std::fill_n(frame, 160, int16_t{0});
    }
    // A single gain for the whole transmission keeps its loud and quiet parts in proportion.
    Amplify(pcm, GainToLevel(SpeechLevel(pcm), level));
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        std::vector<uint8_t> packet(400);
        const int n = opus_encode(encoder, &pcm[i * 160], 160, packet.data(), static_cast<opus_int32>(packet.size()));
        packet.resize(n > 0 ? static_cast<size_t>(n) : 0);
        out.push_back(std::move(packet));
    }
    opus_decoder_destroy(decoder);
    opus_encoder_destroy(encoder);
    return out;
}

// One datagram of five frames each 100 ms, as a client that plays what arrives expects.
void VoiceTestServer::playEcho()
{
    m_echoTimer.async_wait([this](const std::error_code& error) {
        // An empty queue ends the chain, and clearing the flag lets the next echo() start a new
        // one.
        if (error || m_echoPending.empty())
        {
            m_echoPlaying = false;
            return;
        }
        auto& packets = m_echoPending.front();
        // Twelve packets go out as 0 to 4, 5 to 9, then 10 and 11 with the end mark, as last then
        // equals the size.
        const size_t first = m_echoNext, last = std::min(first + 5, packets.size());
        const std::vector<std::vector<uint8_t>> chunk(packets.begin() + static_cast<std::ptrdiff_t>(first),
                                                      packets.begin() + static_cast<std::ptrdiff_t>(last));
        const bool end = last == packets.size();
        // Transceiver 0 is named with A = 0 and C = 50, a level of -50.
        sendEncodedVoice(chunk, end, {{0, 0.0, 1.0, 50.0}}, "ECHO");
        m_echoNext = end ? 0 : last;
        // The reference packets dies with this pop, so it must come after every use of it.
        if (end)
            m_echoPending.pop_front();
        // Counted from the previous due time, not from now: a handler that runs 7 ms late waits
        // only 93 ms, so delays do not add up. The pause also follows the last datagram, which
        // keeps the next transmission from running into it.
        m_echoTimer.expires_at(m_echoTimer.expiry() + std::chrono::milliseconds(100));
        playEcho();
    });
}

std::vector<std::vector<uint8_t>> VoiceTestServer::VoicePackets(const std::vector<uint8_t>& plain)
{
    std::vector<std::vector<uint8_t>> out;
    MsgPackReader::Unpacked message;
    if (!message.Parse(plain.data(), plain.size()))
        return out;
    auto items = MsgPackReader::Array(message.Get());
    if (!items || items->empty())
        return out;
    auto frames = MsgPackReader::Array(*(*items)[0]);
    if (!frames)
        return out;
    for (const msgpack_object* f : *frames)
    {
        auto entry = MsgPackReader::Array(*f);
        // An entry that is no array, is empty or holds no bytes yields an empty packet, so the
        // result has one element for each entry.
        auto bytes = entry && !entry->empty() ? MsgPackReader::Bin(*(*entry)[0]) : std::nullopt;
        out.push_back(bytes ? std::vector<uint8_t>(bytes->begin(), bytes->end()) : std::vector<uint8_t>());
    }
    return out;
}

std::vector<std::vector<int16_t>> VoiceTestServer::DecodeVoiceFrames(const std::vector<uint8_t>& plain)
{
    std::vector<std::vector<int16_t>> out;
    int error = 0;
    // The decoder is new for each call, so a datagram is decoded without the state of those before
    // it.
    OpusDecoder* decoder = opus_decoder_create(8000, 1, &error);
    for (const std::vector<uint8_t>& packet : VoicePackets(plain))
    {
        // Starts as silence, so an empty packet or a missing decoder still gives 160 samples and
        // the frame count matches the packets.
        std::vector<int16_t> pcm(160, 0);
        if (!packet.empty() && decoder)
            if (opus_decode(decoder, packet.data(), static_cast<opus_int32>(packet.size()), pcm.data(), 160, 0) < 0)
                std::fill(pcm.begin(), pcm.end(), 0);
        out.push_back(std::move(pcm));
    }
    if (decoder)
        opus_decoder_destroy(decoder);
    return out;
}
