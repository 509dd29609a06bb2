/*
 * Encodes a recording into speex packets once, then hands a schedule two callbacks: one asks the
 * server whether the client is in the chosen channel, the other sends the packets at their playing
 * speed through sendSpeex.
 */
#include "TS2RecordingPlayer.h"

#include <speex/speex.h>

#include "TS2TestServer.h"

TS2RecordingPlayer::TS2RecordingPlayer(TS2TestServer& server, const std::vector<std::vector<int16_t>>& frames,
                                       Options options)
    : m_server(server), m_options(std::move(options))
{
    // One encoder serves the whole recording, because speex carries state from frame to frame and
    // a new encoder per packet would break the stream.
    void* encoder = speex_encoder_init(&speex_nb_mode);
    int quality = 10;  // what the client uses
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    constexpr size_t kFramesPerPacket = 5;
    for (size_t first = 0; first < frames.size(); first += kFramesPerPacket)
    {
        speex_bits_reset(&bits);
        for (size_t i = first; i < first + kFramesPerPacket; ++i)
        {
            // Frames past the end are silence, so 7 frames give two packets, the second with three
            // silent frames.
            std::vector<int16_t> frame = i < frames.size() ? frames[i] : std::vector<int16_t>();
            frame.resize(160, 0);
            speex_encode_int(encoder, frame.data(), &bits);
        }
        std::vector<uint8_t> packet(TS2TestServer::kSpeexBytes, 0);
        speex_bits_write(&bits, reinterpret_cast<char*>(packet.data()), static_cast<int>(packet.size()));
        m_packets.push_back(std::move(packet));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    // Started last, as transmit() reads m_packets.
    m_schedule.start(
        "ts2-player", {m_options.every, m_options.poll},
        [this] { return m_server.clientChannel() == m_options.channel; }, [this] { transmit(); });
}

void TS2RecordingPlayer::transmit()
{
    const auto start = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < m_packets.size(); ++sent)
    {
        // A client that left the channel hears the rest no more.
        if (m_server.clientChannel() != m_options.channel)
            return;
        m_server.sendSpeex(m_options.member, m_packets[sent]);
        // Deadlines count from the start of the transmission, so late wake-ups do not add up: the
        // third packet is due at 200 ms regardless.
        if (!m_schedule.waitUntil(start + (sent + 1) * std::chrono::milliseconds(100)))
            return;
    }
}
