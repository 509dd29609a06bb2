// CPU of the voice paths per 100 ms of speech (one datagram of 5 frames): what one received or one
// transmitted stream costs in the protocols, without the playback pipeline (see VoicePipelineBench).
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <vector>

#include <opus/opus.h>
#include <sodium.h>
#include <speex/speex.h>

#include "vembrel/audio/transport/MsgPackReader.h"
#include "vembrel/audio/transport/MsgPackWriter.h"

namespace
{
// Sums three sines at 8 kHz, so t advances 1/8000 s a sample. The amplitudes add up to 8700 at
// most, well inside int16_t, so the cast cannot overflow.
std::vector<int16_t> Speechlike(size_t samples)
{
    std::vector<int16_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i)
    {
        const double t = i / 8000.0;
        pcm[i] = static_cast<int16_t>(5000 * std::sin(2 * M_PI * 220 * t) + 2500 * std::sin(2 * M_PI * 710 * t) +
                                      1200 * std::sin(2 * M_PI * 1730 * t));
    }
    return pcm;
}

// Writes the counter into the first four bytes, lowest byte first, and leaves the rest zero: 258
// gives 2, 1, 0, 0. Nonces of one key differ until the 32-bit counter wraps.
std::array<uint8_t, crypto_secretbox_NONCEBYTES> Nonce(uint32_t counter)
{
    std::array<uint8_t, crypto_secretbox_NONCEBYTES> n{};
    for (int i = 0; i < 4; ++i)
        n[i] = static_cast<uint8_t>(counter >> (8 * i));
    return n;
}

// Own protocol, transmit: encode 5 frames, pack, seal.
void BM_OwnVoiceTransmit100ms(benchmark::State& state)
{
    if (sodium_init() < 0)
        state.SkipWithError("sodium");
    // 800 samples at 8 kHz are 100 ms, that is five frames of 160 samples (20 ms); the loops below
    // index with f * 160 and rely on this length.
    auto pcm = Speechlike(800);
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(16384));
    std::array<uint8_t, crypto_secretbox_KEYBYTES> key{};
    randombytes_buf(key.data(), key.size());
    // Room for the largest payload: five frames of at most 80 bytes are 400, plus the few
    // MessagePack bytes and the authentication tag.
    std::vector<uint8_t> sealed(2048);
    uint32_t counter = 0;
    for (auto _ : state)
    {
        // Created anew in each iteration, so building the message is part of the measured time.
        MsgPackWriter w;
        // An array header only announces a count, so exactly three items have to follow: the
        // frames, the bool and the last array.
        w.Array(3);
        w.Array(5);
        for (int f = 0; f < 5; ++f)
        {
            // At 16384 bit/s a 20 ms frame averages about 41 bytes, so 80 leaves room for larger
            // ones.
            uint8_t out[80];
            int n = opus_encode(encoder, &pcm[f * 160], 160, out, sizeof out);
            w.Array(1);
            // A negative result is an Opus error code; it is packed as an empty frame, not turned
            // into a huge size.
            w.Bin(out, n > 0 ? size_t(n) : 0);
        }
        w.Bool(false);
        w.Array(1);
        w.Unsigned(0);
        // The key stays the same for the whole run, so each message takes the next counter value.
        auto nonce = Nonce(counter++);
        crypto_secretbox_easy(sealed.data(), w.Data(), w.Size(), nonce.data(), key.data());
        benchmark::DoNotOptimize(sealed.data());
    }
    opus_encoder_destroy(encoder);
}

// Own protocol, receive: open, unpack, decode 5 frames.
void BM_OwnVoiceReceive100ms(benchmark::State& state)
{
    if (sodium_init() < 0)
        state.SkipWithError("sodium");
    auto pcm = Speechlike(800);
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(16384));
    OpusDecoder* decoder = opus_decoder_create(8000, 1, &error);
    // The datagram is built and sealed once, ahead of the timed loop, so encoding and sealing do
    // not count towards the receive cost.
    MsgPackWriter w;
    w.Array(4);
    w.Array(5);
    for (int f = 0; f < 5; ++f)
    {
        uint8_t out[80];
        int n = opus_encode(encoder, &pcm[f * 160], 160, out, sizeof out);
        w.Array(1);
        w.Bin(out, n > 0 ? size_t(n) : 0);
    }
    w.Bool(false);
    w.Array(1);
    w.Array(4);
    w.Unsigned(0);
    w.Float64(-50.0);
    w.Float64(1.0);
    w.Float64(0.0);
    w.Str("EDDF_TWR");
    std::array<uint8_t, crypto_secretbox_KEYBYTES> key{};
    randombytes_buf(key.data(), key.size());
    // The sealed form is longer than the message by the authentication tag; opening it gives back
    // w.Size() bytes, the size of `plain`.
    std::vector<uint8_t> sealed(w.Size() + crypto_secretbox_MACBYTES);
    auto nonce = Nonce(7);
    crypto_secretbox_easy(sealed.data(), w.Data(), w.Size(), nonce.data(), key.data());
    std::vector<uint8_t> plain(w.Size());
    std::vector<int16_t> decoded(800);
    for (auto _ : state)
    {
        if (crypto_secretbox_open_easy(plain.data(), sealed.data(), sealed.size(), nonce.data(), key.data()) != 0)
            state.SkipWithError("open");
        MsgPackReader::Unpacked m;
        m.Parse(plain.data(), plain.size());
        auto items = MsgPackReader::Array(m.Get());
        auto frames = MsgPackReader::Array(*(*items)[0]);
        for (size_t f = 0; f < frames->size(); ++f)
        {
            // Each frame is itself an array of one binary item, as packed above, hence the two
            // steps of indexing.
            auto bytes = MsgPackReader::Bin(*(*MsgPackReader::Array(*(*frames)[f]))[0]);
            int r = opus_decode(decoder, bytes->data(), int(bytes->size()), &decoded[f * 160], 160, 0);
            benchmark::DoNotOptimize(r);
        }
    }
    opus_encoder_destroy(encoder);
    opus_decoder_destroy(decoder);
}

// TeamSpeak 2, transmit: 5 speex frames at quality 10 into 308 bytes.
void BM_TS2Transmit100ms(benchmark::State& state)
{
    auto pcm = Speechlike(800);
    void* encoder = speex_encoder_init(&speex_nb_mode);
    // The control call takes the quality by pointer, so it needs a variable.
    int quality = 10;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    // Narrowband Speex at this quality takes 492 bits a frame: five are 2460 bits, or 307.5 bytes,
    // rounded up to 308.
    char out[308];
    for (auto _ : state)
    {
        // Without the reset the frames of each iteration would be appended to those of the one
        // before.
        speex_bits_reset(&bits);
        for (int f = 0; f < 5; ++f)
            speex_encode_int(encoder, &pcm[f * 160], &bits);
        benchmark::DoNotOptimize(speex_bits_write(&bits, out, sizeof out));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
}

// TeamSpeak 2, receive: 5 speex frames decoded.
void BM_TS2Receive100ms(benchmark::State& state)
{
    auto pcm = Speechlike(800);
    void* encoder = speex_encoder_init(&speex_nb_mode);
    int quality = 10;
    speex_encoder_ctl(encoder, SPEEX_SET_QUALITY, &quality);
    SpeexBits bits;
    speex_bits_init(&bits);
    for (int f = 0; f < 5; ++f)
        speex_encode_int(encoder, &pcm[f * 160], &bits);
    char packet[308];
    int n = speex_bits_write(&bits, packet, sizeof packet);
    void* decoder = speex_decoder_init(&speex_nb_mode);
    std::vector<int16_t> decoded(800);
    for (auto _ : state)
    {
        // Loads the packet again and rewinds to its first bit, since decoding uses the bits up.
        // The five frames follow one another without byte alignment, so they must be decoded in
        // order.
        speex_bits_read_from(&bits, packet, n);
        for (int f = 0; f < 5; ++f)
            speex_decode_int(decoder, &bits, &decoded[f * 160]);
        benchmark::DoNotOptimize(decoded.data());
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(encoder);
    speex_decoder_destroy(decoder);
}
}  // namespace

BENCHMARK(BM_OwnVoiceTransmit100ms);
BENCHMARK(BM_OwnVoiceReceive100ms);
BENCHMARK(BM_TS2Transmit100ms);
BENCHMARK(BM_TS2Receive100ms);
BENCHMARK_MAIN();
