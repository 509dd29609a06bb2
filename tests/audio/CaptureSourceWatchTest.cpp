// Which source the resting capture stream reads: a stream the sound server moved is made again,
// and a paused stream whose source the server cannot name has lost its server.
#include <gtest/gtest.h>

#include "vembrel/audio/AudioCaptureSourceWatch.h"

using Verdict = CaptureSourceWatch::Verdict;

TEST(CaptureSourceWatch, TellsAMovedStreamAndALostServerFromTheServersAnswers)
{
    struct Look
    {
        const char* source;
        bool paused;
        Verdict verdict;
    };
    struct Case
    {
        const char* what;
        std::vector<Look> looks;
    };
    const Case cases[] = {
        {"the first answer names the stream's source", {{"mic", true, Verdict::Same}, {"mic", false, Verdict::Same}}},
        {"another source later", {{"mic", true, Verdict::Same}, {"headset", true, Verdict::Moved}}},
        {"moved while it plays at rest", {{"blocks", false, Verdict::Same}, {"mic", false, Verdict::Moved}}},
        {"no answer while paused: the server is gone", {{"mic", true, Verdict::Same}, {"", true, Verdict::Gone}}},
        {"no answer while playing: its pipeline tells a loss",
         {{"", false, Verdict::Same}, {"mic", false, Verdict::Same}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CaptureSourceWatch watch;
        for (const Look& look : c.looks)
            EXPECT_EQ(watch.look(look.source, look.paused), look.verdict) << look.source;
    }
}

TEST(CaptureSourceWatch, ANewStreamIsJudgedByItsOwnSource)
{
    CaptureSourceWatch watch;
    EXPECT_EQ(watch.look("blocks", false), Verdict::Same);
    EXPECT_EQ(watch.look("mic", true), Verdict::Moved);
    watch.newStream();
    EXPECT_EQ(watch.source(), "");
    EXPECT_EQ(watch.look("mic", true), Verdict::Same);
    EXPECT_EQ(watch.look("mic", true), Verdict::Same);
    // Made again where the server moved the old one: a move before the first answer still tells.
    watch.newStream("headset");
    EXPECT_EQ(watch.source(), "headset");
    EXPECT_EQ(watch.look("mic", true), Verdict::Moved);
}
