/*
 * Plays a WAV recording as voice to the clients tuned to one frequency of a test server. LoadWav
 * cuts the file into frames of equal length, and the constructor encodes them all to Opus before
 * it starts the schedule. The schedule is given a test for listeners on the frequency and transmit
 * as the action, which sends the finished packets in groups at the pace of real speech.
 * SpeechLevelOfWav measures the same frames without a server.
 */
#include "RecordingPlayer.h"

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <opus/opus.h>

#include "SpeechLevel.h"
#include "VoiceTestServer.h"

namespace
{
// Builds the value from the highest byte down, whatever the host's byte order: 40 1F 00 00 gives
// 0x1F40, which is 8000. The cast stops a negative char from spreading its sign. The caller must
// make sure that four bytes are there.
uint32_t Little32(const std::vector<char>& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

uint16_t Little16(const std::vector<char>& bytes, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}
}  // namespace

std::vector<std::vector<int16_t>> RecordingPlayer::LoadWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto fail = [&](const std::string& why) { throw std::runtime_error(path + ": " + why); };
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        fail("not a WAV file");

    bool haveFormat = false;
    std::vector<std::vector<int16_t>> frames;
    // Walks the chunks, each with a 4-byte name and a 4-byte size. Fewer than 8 bytes at the end
    // cannot hold a header and are ignored.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = Little32(bytes, at + 4);
        const size_t body = at + 8;
        // Compared by subtraction so that a huge size cannot overflow; the loop condition
        // guarantees that body is within the file.
        if (size > bytes.size() - body)
            fail("a chunk runs past the end of the file");
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0)
        {
            if (size < 16)
                fail("its format chunk is too short");
            // The fields are the format code, where 1 is PCM, the channel count, the sample rate
            // and, at offset 14, the bits per sample. The size check above keeps the last read
            // inside the chunk.
            if (Little16(bytes, body) != 1 || Little16(bytes, body + 2) != 1 || Little32(bytes, body + 4) != 8000 ||
                Little16(bytes, body + 14) != 16)
                fail("the recording must be 16-bit PCM, mono, 8000 Hz");
            haveFormat = true;
        }
        else if (std::memcmp(bytes.data() + at, "data", 4) == 0)
        {
            if (!haveFormat)
                fail("its data come before its format");
            const size_t samples = size / 2;
            for (size_t i = 0; i < samples; ++i)
            {
                // Each new frame starts as silence, so a recording that ends inside a frame is
                // padded with zeros. An odd last byte was already dropped by size / 2.
                if (i % kFrameSamples == 0)
                    frames.emplace_back(kFrameSamples, 0);
                frames.back()[i % kFrameSamples] = static_cast<int16_t>(Little16(bytes, body + 2 * i));
            }
        }
        // A chunk of 5 bytes moves on by 6.
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    if (frames.empty())
        fail("it holds no sound");
    return frames;
}

double RecordingPlayer::SpeechLevelOfWav(const std::string& path)
{
    std::vector<int16_t> samples;
    // The zeros that fill up the last frame are part of what is measured.
    for (const auto& frame : LoadWav(path))
        samples.insert(samples.end(), frame.begin(), frame.end());
    return SpeechLevel(samples);
}

RecordingPlayer::RecordingPlayer(VoiceTestServer& server, std::vector<std::vector<int16_t>> frames, Options options)
    : m_server(server), m_options(std::move(options))
{
    int error = 0;
    // One encoder serves the whole recording because Opus carries state from frame to frame, so
    // the frames must be encoded in order.
    OpusEncoder* encoder = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
    if (!encoder)
        throw std::runtime_error("the opus encoder could not be made");
    for (auto& frame : frames)
    {
        // opus_encode reads exactly kFrameSamples samples, so a shorter frame is filled with
        // silence and a longer one is cut.
        frame.resize(kFrameSamples, 0);
        std::array<uint8_t, 400> out{};
        const int n = opus_encode(encoder, frame.data(), kFrameSamples, out.data(), out.size());
        // A frame that fails to encode leaves an empty packet, which keeps the packet count and so
        // the timing unchanged.
        m_packets.emplace_back(out.begin(), out.begin() + (n > 0 ? n : 0));
    }
    opus_encoder_destroy(encoder);
    // Started last, because transmit reads m_packets. The callbacks hold this, so the player must
    // stay where it is while the schedule runs.
    m_schedule.start(
        "voice-player", {m_options.every, m_options.poll},
        [this] { return !m_server.transceiversOn(m_options.frequencyKHz).empty(); }, [this] { transmit(); });
}

void RecordingPlayer::transmit()
{
    const auto start = std::chrono::steady_clock::now();
    const auto datagramPeriod = std::chrono::milliseconds(20 * kFramesPerDatagram);
    size_t sent = 0;
    for (size_t first = 0; first < m_packets.size(); first += kFramesPerDatagram)
    {
        // Heard on every transceiver of the client on the frequency, at a strong level; a client that
        // tuned away hears the rest no more.
        const auto ids = m_server.transceiversOn(m_options.frequencyKHz);
        if (ids.empty())
            return;
        std::vector<VoiceTestServer::RxTransceiver> heardOn;
        for (uint64_t id : ids)
            heardOn.push_back({id, 0.0, 0.0, 50.0});
        // The last group may be smaller than the others, and only that one is sent with the final
        // flag set.
        const size_t last = std::min(first + kFramesPerDatagram, m_packets.size());
        const std::vector<std::vector<uint8_t>> packets(m_packets.begin() + static_cast<std::ptrdiff_t>(first),
                                                        m_packets.begin() + static_cast<std::ptrdiff_t>(last));
        m_server.sendEncodedVoice(packets, last == m_packets.size(), heardOn, m_options.callsign);
        // Counted before the wait, whose target is measured from the start, so small delays do not
        // add up. With 2 frames per datagram, the third is followed by a wait until 120 ms after
        // the start.
        ++sent;
        // In real time: the client plays what arrives, it keeps no long buffer.
        if (!m_schedule.waitUntil(start + sent * datagramPeriod))
            return;
    }
}
