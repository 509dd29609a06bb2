// The dataref table: which names are looked up on which simulator version, and into which field.

#include "vembrel/xpl/SimDataRefs.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>

namespace
{

// Hands out one distinct handle per name and remembers what was asked.
struct RecordingFinder
{
    std::deque<std::string> names;  // the handles point at these (a deque keeps them in place)

    XPLMDataRef Find(const char* name)
    {
        names.emplace_back(name);
        return &names.back();
    }
    static std::string NameOf(XPLMDataRef ref) { return ref ? *static_cast<std::string*>(ref) : std::string(); }
};

TEST(SimDataRefsTest, EachVersionLooksUpItsOwnNames)
{
    struct Case
    {
        int version;
        const char* com1;
        const char* frameTime;
        bool volumes;
        bool atis;
        bool pressureAltitude;
    };
    const Case cases[] = {
        {10200, "sim/cockpit/radios/com1_freq_hz", "sim/operation/misc/frame_rate_period", false, false, false},
        {10300, "sim/cockpit2/radios/actuators/com1_frequency_hz_833", "sim/operation/misc/frame_rate_period", false,
         false, false},
        {10500, "sim/cockpit2/radios/actuators/com1_frequency_hz_833", "sim/operation/misc/frame_rate_period", true,
         false, false},
        {11300, "sim/cockpit2/radios/actuators/com1_frequency_hz_833", "sim/time/framerate_period", true, true, false},
        {12100, "sim/cockpit2/radios/actuators/com1_frequency_hz_833", "sim/time/framerate_period", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        RecordingFinder finder;
        const SimDataRefs refs = LookUpSimDataRefs(c.version, [&](const char* name) { return finder.Find(name); });

        EXPECT_EQ(RecordingFinder::NameOf(refs.latitude), "sim/flightmodel/position/latitude");
        EXPECT_EQ(RecordingFinder::NameOf(refs.replay), "sim/operation/prefs/replay_mode");
        EXPECT_EQ(RecordingFinder::NameOf(refs.com1Freq), c.com1);
        EXPECT_EQ(RecordingFinder::NameOf(refs.frameTime), c.frameTime);
        EXPECT_EQ(refs.com1Volume != nullptr, c.volumes);
        EXPECT_EQ(refs.com2Volume != nullptr, c.volumes);
        EXPECT_EQ(refs.atisEnabled != nullptr, c.atis);
        EXPECT_EQ(refs.pressureAltitude != nullptr, c.pressureAltitude);
        EXPECT_EQ(refs.altimeterTemperatureError != nullptr, c.pressureAltitude);

        // Every name once: a replaced name is not looked up beside its successor.
        const std::set<std::string> distinct(finder.names.begin(), finder.names.end());
        EXPECT_EQ(distinct.size(), finder.names.size());
        EXPECT_FALSE(distinct.count("sim/cockpit/radios/com1_freq_hz") &&
                     distinct.count("sim/cockpit2/radios/actuators/com1_frequency_hz_833"));
    }
}

TEST(SimDataRefsTest, TheNewestSimulatorFillsEveryField)
{
    RecordingFinder finder;
    const SimDataRefs refs = LookUpSimDataRefs(12100, [&](const char* name) { return finder.Find(name); });
    // The struct is a plain row of handles: a field without a row in the table stays null.
    static_assert(sizeof(SimDataRefs) % sizeof(XPLMDataRef) == 0);
    const auto* handles = reinterpret_cast<const XPLMDataRef*>(&refs);
    for (size_t i = 0; i < sizeof(SimDataRefs) / sizeof(XPLMDataRef); ++i)
        EXPECT_NE(handles[i], nullptr) << "field " << i;
}

}  // namespace
