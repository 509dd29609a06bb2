#include "TS2RecordingPlayer.h"

#include <pthread.h>

#include <speex/speex.h>

#include "TS2TestServer.h"

TS2RecordingPlayer::TS2RecordingPlayer(TS2TestServer& server, const std::vector<std::vector<int16_t>>& frames,
                                       Options options)
    : m_server(server), m_options(std::move(options))
{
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
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), "ts2-player");
}

TS2RecordingPlayer::~TS2RecordingPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

size_t TS2RecordingPlayer::transmissions() const
{
    std::lock_guard lock(m_mutex);
    return m_transmissions;
}

bool TS2RecordingPlayer::waitUntil(std::chrono::steady_clock::time_point until)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_until(lock, until, [this] { return m_stop; });
}

void TS2RecordingPlayer::run()
{
    using Clock = std::chrono::steady_clock;
    auto nextAllowed = Clock::now();
    for (;;)
    {
        const auto now = Clock::now();
        if (now >= nextAllowed && m_server.clientChannel() == m_options.channel)
        {
            nextAllowed = now + m_options.every;
            {
                std::lock_guard lock(m_mutex);
                ++m_transmissions;
            }
            transmit();
        }
        if (!waitUntil(Clock::now() + m_options.poll))
            return;
    }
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
        if (!waitUntil(start + (sent + 1) * std::chrono::milliseconds(100)))
            return;
    }
}
