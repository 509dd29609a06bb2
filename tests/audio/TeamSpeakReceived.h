#pragma once
// What a TeamSpeak 2 test server received, decoded as a listener hears it: the speex frames of its
// voice packets through one decoder.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <speex/speex.h>

#include "TS2TestServer.h"

// What the TeamSpeak 2 server heard after the first `skip` voice datagrams, in 20 ms frames, through
// one decoder as a listener hears them.
inline std::vector<std::vector<int16_t>> TeamSpeakFrames(const TS2TestServer& ts2, size_t skip)
{
    constexpr size_t kSpeexAt = 17;  // after the voice packet's header
    std::vector<std::vector<int16_t>> frames;
    void* decoder = speex_decoder_init(&speex_nb_mode);
    SpeexBits bits;
    speex_bits_init(&bits);
    size_t seen = 0;
    for (const auto& d : ts2.datagrams())
    {
        if (d.kind() != TS2TestServer::VOICE || seen++ < skip || d.raw.size() <= kSpeexAt)
            continue;
        std::vector<char> data(d.raw.begin() + kSpeexAt, d.raw.end());
        speex_bits_read_from(&bits, data.data(), static_cast<int>(data.size()));
        for (int i = 0; i < 5; ++i)
        {
            std::vector<int16_t> pcm(160, 0);
            speex_decode_int(decoder, &bits, pcm.data());
            frames.push_back(std::move(pcm));
        }
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(decoder);
    return frames;
}
