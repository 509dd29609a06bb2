// Which source the resting capture stream reads: a stream the sound server moved is made again.
#include <gtest/gtest.h>

#include "vembrel/audio/capture/CaptureSourceWatch.h"

using Verdict = CaptureSourceWatch::Verdict;

TEST(CaptureSourceWatch, TellsAMovedStreamFromTheServersAnswers)
{
    struct Look
    {
        const char* source;
        Verdict verdict;
    };
    struct Case
    {
        const char* what;
        std::vector<Look> looks;
    };
    const Case cases[] = {
        {"the first answer names the stream's source", {{"mic", Verdict::Same}, {"mic", Verdict::Same}}},
        {"another source later", {{"mic", Verdict::Same}, {"headset", Verdict::Moved}}},
        {"no answer tells nothing", {{"", Verdict::Same}, {"mic", Verdict::Same}, {"", Verdict::Same}}},
        {"no answer names nothing", {{"mic", Verdict::Same}, {"", Verdict::Same}, {"headset", Verdict::Moved}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CaptureSourceWatch watch;
        for (const Look& look : c.looks)
            EXPECT_EQ(watch.look(look.source), look.verdict) << look.source;
    }
}

TEST(CaptureSourceWatch, ANewStreamIsJudgedByItsOwnSource)
{
    CaptureSourceWatch watch;
    EXPECT_EQ(watch.look("blocks"), Verdict::Same);
    EXPECT_EQ(watch.look("mic"), Verdict::Moved);
    watch.newStream();
    EXPECT_EQ(watch.source(), "");
    EXPECT_EQ(watch.look("mic"), Verdict::Same);
    EXPECT_EQ(watch.look("mic"), Verdict::Same);
    // Made again where the server moved the old one: a move before the first answer still tells.
    watch.newStream("headset");
    EXPECT_EQ(watch.source(), "headset");
    EXPECT_EQ(watch.look("mic"), Verdict::Moved);
}
