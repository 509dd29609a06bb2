// The radio model without a sound server: levels, attenuation of weaker stations, beat tones,
// noise, clicks and the effects switch, checked on the radio's state after each tick.
#include <gtest/gtest.h>

#include <cmath>

#include <gst/gst.h>

#include "common/MathUtility.h"
#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/playback/Radio.h"

namespace
{
// The stack needs a target for captured audio; these tests look at the receiving side, so it
// ignores what it is given.
struct NullTarget : CaptureTarget
{
    void enqueueTXVoiceData(GstBuffer*) override {}
};

// The caller owns the returned reference. Newly allocated buffer memory is not initialised, hence
// the memset.
GstBuffer* Silence()
{
    GstBuffer* b = gst_buffer_new_allocate(nullptr, 1600, nullptr);
    gst_buffer_memset(b, 0, 0, 1600);
    return b;
}

// A stack with radios 0 and 1, whose state moves on when a test feeds a datagram or calls tick.
// The target is declared before the stack, which holds a pointer to it, and so outlives it.
struct RadioStackFixture : ::testing::Test
{
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
    void SetUp() override
    {
        stack = std::make_unique<RadioStack>(&target);
        stack->playback().registerRadio(0, std::make_shared<Radio>(&stack->playback(), "VHF1"));
        stack->playback().registerRadio(1, std::make_shared<Radio>(&stack->playback(), "VHF2"));
    }
    // Stands for one received datagram: the key tells stations apart and the level is in dB. The
    // reference made here is dropped after the call, so the buffer lives on only if the playback
    // side holds its own.
    void Feed(uint16_t id, uint64_t key, double level, double ppm, bool end = false, const std::string& name = "S")
    {
        GstBuffer* b = Silence();
        stack->playback().enqueueRX(id, b, name, key, level, ppm, end);
        gst_buffer_unref(b);
    }
    NullTarget target;
    std::unique_ptr<RadioStack> stack;
};
}  // namespace

TEST(RadioCurves, NoiseAndSignalFollowTheLevel)
{
    // Strong signals: almost full signal, no noise; towards -93 dB the noise rises to full.
    EXPECT_NEAR(Radio::signalVolume(-50), 1.0 - std::pow(93.0, -43.0 / 45.0), 1e-12);
    EXPECT_LT(Radio::noiseVolume(-50), 1e-6);
    // 93^-0.1 is about 0.64: one decibel above -93 the noise is still well short of full.
    EXPECT_NEAR(Radio::noiseVolume(-92), std::pow(93.0, -0.1), 1e-12);
    EXPECT_EQ(Radio::noiseVolume(-95), 1.0);
    EXPECT_GT(Radio::noiseVolume(-92), Radio::noiseVolume(-80));
    EXPECT_GT(Radio::signalVolume(-60), Radio::signalVolume(-85));
    // The ends of this range matter most: with the exponent (-93 - level) / 45, a level of -120
    // would give 1 - 93^0.6, about -14, so the signal curve has to be limited to stay within 0 and
    // 1.
    for (double level : {-120.0, -100.0, -93.0, -80.0, -60.0, -20.0, 0.0})
    {
        EXPECT_GE(Radio::signalVolume(level), 0.0);
        EXPECT_LE(Radio::signalVolume(level), 1.0);
        EXPECT_GE(Radio::noiseVolume(level), 0.0);
        EXPECT_LE(Radio::noiseVolume(level), 1.0);
    }
}

TEST(RadioCurves, BeatTonesBetweenCarrierOffsets)
{
    struct Case
    {
        double ppmA, ppmB;
        size_t tones;
        // The expected pitch is the offset difference times 120 Hz: 2.0 against -1.5 is 3.5 ppm,
        // so 420 Hz. Differences of 0.5 ppm (60 Hz) and 20 ppm (2400 Hz) give no tone. The
        // expected volume below, 0.4, is the lower of the pair's two.
        double hz;
    } cases[] = {{2.0, -1.5, 1, 420.0}, {0.5, 0.0, 0, 0.0}, {20.0, 0.0, 0, 0.0}, {1.0, 0.0, 1, 120.0}};
    for (const auto& c : cases)
    {
        auto tones = Radio::BeatTones({{c.ppmA, 0.8}, {c.ppmB, 0.4}});
        ASSERT_EQ(tones.size(), c.tones) << c.ppmA << " " << c.ppmB;
        if (c.tones)
        {
            EXPECT_NEAR(tones[0].frequency, c.hz, 1e-9);
            EXPECT_NEAR(tones[0].volume, 0.4, 1e-9);
        }
    }
    // Four stations: six pairs, three tones at most; quiet pairs still sound at 0.01.
    auto four = Radio::BeatTones({{0.0, 0.001}, {1.0, 0.5}, {2.0, 0.5}, {3.0, 0.5}});
    EXPECT_EQ(four.size(), 3u);
    // The first pair's lower volume is 0.001, which is raised to the floor.
    EXPECT_DOUBLE_EQ(four[0].volume, 0.01);
}

// The strongest station sets the reference and keeps its full signal volume. The other is 10 dB
// below it, so its volume is multiplied by 10^(-10/20), about 0.316.
TEST_F(RadioStackFixture, WeakerStationIsAttenuatedAgainstTheStrongest)
{
    Feed(0, 11, -60, 2.0);
    Feed(0, 22, -70, -1.5);
    stack->playback().tick(false, 0);
    auto radio = stack->playback().getRadio(0);
    EXPECT_NEAR(radio->speakerVolume(0), Radio::signalVolume(-60), 1e-9);
    EXPECT_NEAR(radio->speakerVolume(1), MathUtility::Clip(std::pow(10.0, -10.0 / 20) * Radio::signalVolume(-70), 0, 1),
                1e-9);
    ASSERT_EQ(radio->tones().size(), 1u);
    EXPECT_NEAR(radio->tones()[0].frequency, 420.0, 1e-9);
    EXPECT_EQ(stack->playback().isReceiving(), (std::vector<bool>{true, false}));
    auto stations = stack->playback().emittingStations();
    ASSERT_EQ(stations.size(), 2u);
    // The result is keyed from 1: radio 0's stations are under 1, and radio 1's empty list is
    // under 2. Both stations carry the name "S" and are still listed separately, because their
    // keys differ.
    EXPECT_EQ(stations[1].size(), 2u);
    EXPECT_TRUE(stations[2].empty());
}

// Stations take the four slots in order of arrival, without a tick. Key 2 has no name but still
// occupies a slot, so key 5 finds none free and ST5 is missing from the list.
TEST_F(RadioStackFixture, FifthStationIsDroppedAndNamelessStationsAreNotListed)
{
    for (uint64_t key = 1; key <= 5; ++key)
        Feed(1, key, -50, 0, false, key == 2 ? "" : "ST" + std::to_string(key));
    auto radio = stack->playback().getRadio(1);
    for (unsigned slot = 0; slot < 4; ++slot)
        EXPECT_EQ(radio->speaker(slot).key, slot + 1);
    EXPECT_EQ(radio->emittingStations(), (std::vector<std::string>{"ST1", "ST3", "ST4"}));
    EXPECT_EQ(stack->playback().getRadio(2), nullptr);
}

// A datagram with the end flag still counts as reception when it arrives. The number of ticks
// until the slot is free is not fixed, so the test keeps ticking for up to two seconds.
TEST_F(RadioStackFixture, EndFlagFreesTheSlotOnTheNextTicks)
{
    Feed(0, 7, -50, 0, true);
    EXPECT_TRUE(stack->playback().getRadio(0)->isReceiving());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (stack->playback().getRadio(0)->isReceiving() && std::chrono::steady_clock::now() < deadline)
    {
        stack->playback().tick(false, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(stack->playback().getRadio(0)->isReceiving());
}

// The second argument of tick names the radio that transmits. The click belongs to the change from
// transmitting to not transmitting, so the first tick after release counts one and the next adds
// none. Switching reception off also silences a radio and takes it out of the active transceivers.
TEST_F(RadioStackFixture, MutesOnlyTheTransmittingRadioAndClicksOnRelease)
{
    auto com1 = stack->playback().getRadio(0);
    auto com2 = stack->playback().getRadio(1);
    com1->setVolume(0.8);
    com2->setVolume(0.6);
    stack->playback().tick(true, 1);
    EXPECT_DOUBLE_EQ(com1->outputVolume(), 0.8);
    EXPECT_DOUBLE_EQ(com2->outputVolume(), 0.0);
    EXPECT_EQ(stack->playback().txClipsPlayed(), 0u);
    stack->playback().tick(false, 1);
    EXPECT_EQ(stack->playback().txClipsPlayed(), 1u);
    stack->playback().tick(false, 1);
    EXPECT_EQ(stack->playback().txClipsPlayed(), 1u);
    com2->setReceive(false);
    stack->playback().tick(false, 1);
    EXPECT_DOUBLE_EQ(com2->outputVolume(), 0.0);
    EXPECT_EQ(stack->playback().activeTransceivers(), (std::vector<uint16_t>{0}));
}

TEST_F(RadioStackFixture, EffectsOffMeansNoNoiseNoTonesNoClicksFlatFilter)
{
    stack->playback().setEffects(false);
    Feed(0, 1, -85, 2.0);
    Feed(0, 2, -85, -1.5);
    stack->playback().tick(false, 0);
    auto radio = stack->playback().getRadio(0);
    EXPECT_EQ(radio->noiseVolume(), 0.0);
    EXPECT_EQ(radio->tones().size(), 1u);  // found, but not sounded
    // A press and release, which would count one click with the effects on.
    stack->playback().tick(true, 0);
    stack->playback().tick(false, 0);
    EXPECT_EQ(stack->playback().txClipsPlayed(), 0u);
    GObject* band = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(radio->equaliser(0)), 1);
    // Starts at a value the check rejects, so a read that sets nothing cannot pass.
    double gain = -1;
    g_object_get(band, "gain", &gain, nullptr);
    g_object_unref(band);
    EXPECT_EQ(gain, 0.0);

    stack->playback().setEffects(true);
    stack->playback().tick(false, 0);
    EXPECT_GT(radio->noiseVolume(), 0.0);
    // With the effects on, the lowest band is cut by 24 dB at 150 Hz. The child proxy returns a
    // new reference each time, which is why the band is released after reading.
    band = gst_child_proxy_get_child_by_index(GST_CHILD_PROXY(radio->equaliser(0)), 0);
    double freq = 0;
    g_object_get(band, "gain", &gain, "freq", &freq, nullptr);
    g_object_unref(band);
    EXPECT_EQ(gain, -24.0);
    EXPECT_EQ(freq, 150.0);
}

// The element is created but never started, so no sound server is needed. Reading the property
// returns a copy of the string, which the test frees.
TEST(RadioStackDevices, DeviceIdsAreSetWithThePropertysType)
{
    gst_init(nullptr, nullptr);
    GstElement* sink = gst_element_factory_make("pulsesink", nullptr);
    ASSERT_NE(sink, nullptr);
    AudioDevice device;
    device.id = "12";  // looks like a number, but pulse devices are named by strings
    device.output = true;
    RadioStack::setGstElementDevice(sink, device);
    gchar* value = nullptr;
    g_object_get(sink, "device", &value, nullptr);
    EXPECT_STREQ(value, "12");
    g_free(value);
    gst_object_unref(sink);
}
