// The demo servers' echo levelling: speech of any loudness a microphone gives comes back at the
// target level; near silence is left as it came.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "SpeechLevel.h"

namespace
{
// One second of a 440 Hz tone at 8 kHz whose peak lies `decibels` below full scale.
std::vector<int16_t> Tone(double decibels)
{
    const double peak = 32767 * std::pow(10.0, decibels / 20);
    std::vector<int16_t> samples(8000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(peak * std::sin(2 * M_PI * 440 * double(i) / 8000)));
    return samples;
}

double Decibels(double ratio) { return 20 * std::log10(ratio); }
}  // namespace

TEST(SpeechLevelTest, SpeechOfAnyLoudnessIsBroughtToTheTarget)
{
    const double tower = SpeechLevel(Tone(-12));
    for (double decibels : {-66.0, -60.0, -40.0, -20.0, -12.0, -3.0})
    {
        SCOPED_TRACE(decibels);
        std::vector<int16_t> speech = Tone(decibels);
        Amplify(speech, GainToLevel(SpeechLevel(speech), tower));
        EXPECT_NEAR(Decibels(SpeechLevel(speech) / tower), 0.0, 1.0);
    }
}

TEST(SpeechLevelTest, NearSilenceIsLeftAsItCame)
{
    const double tower = SpeechLevel(Tone(-12));
    std::vector<int16_t> hiss(8000, 0);
    for (size_t i = 0; i < hiss.size(); i += 2)
        hiss[i] = 3;
    const std::vector<int16_t> before = hiss;
    Amplify(hiss, GainToLevel(SpeechLevel(hiss), tower));
    EXPECT_EQ(hiss, before);
    EXPECT_EQ(GainToLevel(0, tower), 1.0);
}
