/*
 * Turns a four-letter code into PCM bytes: each letter is looked up as a frequency, the first two
 * sound together, then comes silence, then the last two. Silence is made by the same sample loop
 * as the tones, so its length follows the same arithmetic. Nothing is kept between calls, so equal
 * codes give equal bytes.
 */
#include "yarvik/sound/SelcalSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace SelcalSynth
{
double toneFrequency(QChar letter)
{
    switch (letter.unicode())
    {
    case 'A': return 312.6;
    case 'B': return 346.7;
    case 'C': return 384.6;
    case 'D': return 426.6;
    case 'E': return 473.2;
    case 'F': return 524.8;
    case 'G': return 582.1;
    case 'H': return 645.7;
    case 'J': return 716.1;
    case 'K': return 794.3;
    case 'L': return 881.0;
    case 'M': return 977.2;
    case 'P': return 1083.9;
    case 'Q': return 1202.3;
    case 'R': return 1333.5;
    case 'S': return 1479.1;
    // In tonePair a 0 as the first letter silences the whole pair, while a 0 as the second leaves
    // the first tone alone.
    default: return 0.0;
    }
}

void writeAmplitude(double value, QByteArray& out)
{
    value = std::clamp(value, -1.0, 1.0);
    const auto sample = static_cast<int16_t>(value * 32767.0);  // truncates towards zero
    // The unsigned copy keeps the shift below free of sign bits: -1.0 gives -32767, or 0x8001,
    // stored as 01 80.
    const auto bits = static_cast<uint16_t>(sample);
    out.append(static_cast<char>(bits & 0xFF));
    out.append(static_cast<char>(bits >> 8));
}

QByteArray tonePair(double f1, double f2, int durationMs)
{
    // For 5 ms this is 441 bytes: 220 samples and one padding byte.
    const qsizetype size = qsizetype(Channels) * durationMs * SampleRate * 2 / 1000;
    QByteArray out;
    if (size <= 0)
        return out;
    out.reserve(size);
    const qsizetype samples = size / (2 * Channels);
    const qsizetype fadeSamples = qsizetype(SampleRate) * FadeOutMs / 1000;
    constexpr double pi = std::numbers::pi;
    for (qsizetype i = 0; i < samples; ++i)
    {
        const double t = double(i % SampleRate) / SampleRate;
        double value = 0.0;
        // The product of sine and cosine equals half the sum of both tones, so a pair stays within
        // [-1, 1] without clipping.
        if (f1 > 10.0)
            value =
                (f2 == 0.0) ? std::sin(2.0 * pi * f1 * t) : std::sin((f1 + f2) * pi * t) * std::cos((f1 - f2) * pi * t);
        value = std::clamp(value, -1.0, 1.0);
        if (std::fabs(value) < 1.0 / 65535.0)
            value = 0.0;
        const qsizetype left = samples - i;
        // With 220 fade samples the factor runs from 219/220 down to 0.
        if (left <= fadeSamples)
            value *= double(left - 1) / double(fadeSamples);  // the last sample is exactly 0
        for (int c = 0; c < Channels; ++c)
            writeAmplitude(value, out);
    }
    while (out.size() < size)  // a byte count that is not a whole sample ends in zeros
        out.append('\0');
    return out;
}

QByteArray call(double f1, double f2, double f3, double f4)
{
    QByteArray out = tonePair(f1, f2, PairMs);
    out += tonePair(0.0, 0.0, PauseMs);
    out += tonePair(f3, f4, PairMs);
    return out;
}

QByteArray callForCode(const QString& code)
{
    if (code.size() != 4)
        return {};
    return call(toneFrequency(code[0]), toneFrequency(code[1]), toneFrequency(code[2]), toneFrequency(code[3]));
}
}
