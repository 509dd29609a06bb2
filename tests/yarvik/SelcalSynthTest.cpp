// SELCAL synthesis: sizes, the tone table, the pause, the shape of each pair.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QChar>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "yarvik/sound/SelcalSynth.h"

namespace
{
int16_t sampleAt(const QByteArray& audio, qsizetype index)
{
    const auto lo = static_cast<uint8_t>(audio[index * 2]);
    const auto hi = static_cast<uint8_t>(audio[index * 2 + 1]);
    return static_cast<int16_t>(lo | (hi << 8));
}

// Strength of one frequency in a stretch of samples (Goertzel), normalised to the stretch length.
double toneStrength(const QByteArray& audio, qsizetype first, qsizetype count, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / SelcalSynth::SampleRate;
    double s1 = 0.0, s2 = 0.0;
    for (qsizetype i = 0; i < count; ++i)
    {
        const double s = sampleAt(audio, first + i) / 32767.0 + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) / count;
}
}

TEST(SelcalSynth, ToneTable)
{
    const struct
    {
        char letter;
        double hz;
    } table[] = {{'A', 312.6},  {'B', 346.7},  {'C', 384.6},  {'D', 426.6}, {'E', 473.2}, {'F', 524.8},
                 {'G', 582.1},  {'H', 645.7},  {'J', 716.1},  {'K', 794.3}, {'L', 881.0}, {'M', 977.2},
                 {'P', 1083.9}, {'Q', 1202.3}, {'R', 1333.5}, {'S', 1479.1}};
    for (const auto& row : table)
        EXPECT_DOUBLE_EQ(SelcalSynth::toneFrequency(QChar(row.letter)), row.hz) << row.letter;
    for (char none : {'I', 'N', 'O', 'T', 'a', '1', '-', ' '})
        EXPECT_EQ(SelcalSynth::toneFrequency(QChar(none)), 0.0) << none;
}

TEST(SelcalSynth, CallIsTwoPairsAroundHalfASecondOfSilence)
{
    const QByteArray audio = SelcalSynth::callForCode("ABCD");
    ASSERT_EQ(audio.size(), 220500);
    EXPECT_EQ(SelcalSynth::tonePair(312.6, 346.7, 1000).size(), 88200);
    EXPECT_EQ(SelcalSynth::tonePair(0, 0, 500).size(), 44100);
    EXPECT_EQ(SelcalSynth::tonePair(312.6, 0, 0).size(), 0);

    const QByteArray pause = audio.mid(88200, 44100);
    EXPECT_EQ(pause, QByteArray(44100, '\0'));

    // Each pair begins at a zero sample (t = 0) and ends at zero without a click.
    EXPECT_EQ(sampleAt(audio, 0), 0);
    EXPECT_EQ(sampleAt(audio, 66150), 0);
    EXPECT_EQ(sampleAt(audio, 44099), 0);
    EXPECT_EQ(sampleAt(audio, 110249), 0);

    // The first pair carries A and B, the second C and D, and not each other's tones.
    const qsizetype n = 22050;  // half a second inside each pair
    EXPECT_GT(toneStrength(audio, 10000, n, 312.6), 0.2);
    EXPECT_GT(toneStrength(audio, 10000, n, 346.7), 0.2);
    EXPECT_LT(toneStrength(audio, 10000, n, 384.6), 0.02);
    EXPECT_GT(toneStrength(audio, 66150 + 10000, n, 384.6), 0.2);
    EXPECT_GT(toneStrength(audio, 66150 + 10000, n, 426.6), 0.2);
    EXPECT_LT(toneStrength(audio, 66150 + 10000, n, 312.6), 0.02);
}

TEST(SelcalSynth, PairIsTheMeanOfTwoSines)
{
    const QByteArray pair = SelcalSynth::tonePair(312.6, 346.7, 1000);
    for (qsizetype i : {1, 100, 12345, 30000})
    {
        const double t = double(i) / SelcalSynth::SampleRate;
        const double expected =
            (std::sin(2 * std::numbers::pi * 312.6 * t) + std::sin(2 * std::numbers::pi * 346.7 * t)) / 2;
        EXPECT_NEAR(sampleAt(pair, i) / 32767.0, expected, 1.0 / 16000) << i;
    }
    const QByteArray single = SelcalSynth::tonePair(1000.0, 0.0, 1000);
    EXPECT_EQ(sampleAt(single, 11),
              static_cast<int16_t>(std::sin(2 * std::numbers::pi * 1000.0 * 11 / 44100.0) * 32767.0));
}

TEST(SelcalSynth, CodesOutsideTheToneSet)
{
    // AB-C: the second pair starts with '-', so it is silent.
    const QByteArray silentSecond = SelcalSynth::callForCode("AB-C");
    ASSERT_EQ(silentSecond.size(), 220500);
    EXPECT_EQ(silentSecond.mid(88200), QByteArray(132300, '\0'));
    EXPECT_GT(toneStrength(silentSecond, 10000, 22050, 346.7), 0.2);

    // ABC-: C sounds alone in the second pair.
    const QByteArray lone = SelcalSynth::callForCode("ABC-");
    EXPECT_GT(toneStrength(lone, 66150 + 10000, 22050, 384.6), 0.4);

    EXPECT_TRUE(SelcalSynth::callForCode("AB-CD").isEmpty());
    EXPECT_TRUE(SelcalSynth::callForCode("ABC").isEmpty());
}

TEST(SelcalSynth, SamplesAreTruncatedTowardsZero)
{
    QByteArray out;
    SelcalSynth::writeAmplitude(1.5, out);
    SelcalSynth::writeAmplitude(-1.0, out);
    SelcalSynth::writeAmplitude(0.5, out);
    SelcalSynth::writeAmplitude(-0.5, out);
    ASSERT_EQ(out.size(), 8);
    EXPECT_EQ(sampleAt(out, 0), 32767);
    EXPECT_EQ(sampleAt(out, 1), -32767);
    EXPECT_EQ(sampleAt(out, 2), 16383);
    EXPECT_EQ(sampleAt(out, 3), -16383);
    EXPECT_EQ(static_cast<uint8_t>(out[4]), 0xFF);  // little-endian 16383 = 0x3FFF
    EXPECT_EQ(static_cast<uint8_t>(out[5]), 0x3F);
}
