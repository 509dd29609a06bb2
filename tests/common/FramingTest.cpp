// Frame reassembly on its own: the received stream cut at every possible place.
#include "common/TCPBufferedConnection.h"

#include "TcpTestSupport.h"

#include <gtest/gtest.h>

using namespace tcptest;
using Events = std::vector<std::string>;

namespace
{
// Pushes raw chunks into a connection's OnDataReceived without a socket and reads back the frames
// it reported to the shared EventLog. A frame is a 4-byte little-endian length followed by that
// many bytes, and unfinished bytes are kept between chunks, so the cuts must not change the
// result. Each stream gets a fresh log and connection, because leftovers of one would be taken as
// the start of the next.
void Feed(RecordingConnection& connection, const std::string& bytes)
{
    std::string copy = bytes;
    connection.OnDataReceived(reinterpret_cast<uint8_t*>(copy.data()), static_cast<uint32_t>(copy.size()));
}

// Other kinds of event are skipped. A zero-length frame is logged as the bare prefix and comes
// back as an empty string, so it still counts.
std::vector<std::string> Frames(const std::shared_ptr<EventLog>& events)
{
    std::vector<std::string> frames;
    for (const auto& event : events->Snapshot())
        if (event.rfind("frame:", 0) == 0)
            frames.push_back(event.substr(6));
    return frames;
}
}  // namespace

TEST(Framing, OneChunkOneFrame)
{
    auto events = std::make_shared<EventLog>();
    RecordingConnection connection(events);
    // The explicit length of 9 is needed because the literal contains zero bytes, which would
    // otherwise end the string after its first byte.
    Feed(connection, std::string("\x05\x00\x00\x00hello", 9));
    EXPECT_EQ(Frames(events), (Events{"hello"}));
}

TEST(Framing, EverySplitOfAStreamOfFramesDeliversTheSameFrames)
{
    // 300 is 0x012C, so this frame's length also uses the second header byte.
    const std::string stream = Frame("alpha") + Frame("") + Frame(std::string(300, 'x')) + Frame("z");
    const Events expected = {"alpha", "", std::string(300, 'x'), "z"};
    // Both ends are included, so an empty first chunk and an empty second chunk are fed too.
    for (size_t first = 0; first <= stream.size(); ++first)
    {
        auto events = std::make_shared<EventLog>();
        RecordingConnection connection(events);
        Feed(connection, stream.substr(0, first));
        Feed(connection, stream.substr(first));
        ASSERT_EQ(Frames(events), expected) << "split at " << first;
    }
    // One byte per read: nothing until the last byte of each frame.
    auto events = std::make_shared<EventLog>();
    RecordingConnection connection(events);
    for (size_t i = 0; i < stream.size(); ++i)
    {
        Feed(connection, stream.substr(i, 1));
        // The first frame takes 4 + 5 = 9 bytes, so indices 0 to 7 must deliver nothing.
        if (i < 8)
        {
            ASSERT_TRUE(Frames(events).empty());
        }
    }
    EXPECT_EQ(Frames(events), expected);
}

TEST(Framing, TrailingPartialFrameWaitsAndZeroLengthFramesCount)
{
    auto events = std::make_shared<EventLog>();
    RecordingConnection connection(events);
    Feed(connection, Frame("a") + Frame("b") + std::string("\x03\x00", 2));
    EXPECT_EQ(Frames(events), (Events{"a", "b"}));
    // Completes the header, 3, but brings only two of the three payload bytes.
    Feed(connection, std::string("\x00\x00", 2) + "cd");
    EXPECT_EQ(Frames(events), (Events{"a", "b"}));
    Feed(connection, "e");
    EXPECT_EQ(Frames(events), (Events{"a", "b", "cde"}));
}

TEST(Framing, HugeAnnouncedLengthIsNeverTakenForAShortFrame)
{
    auto events = std::make_shared<EventLog>();
    RecordingConnection connection(events);
    // 0xFFFFFFFF plus the 4 header bytes wraps to 3 in 32 bits, less than the 7 bytes received,
    // and would then pass for a complete frame.
    Feed(connection, std::string("\xFF\xFF\xFF\xFF", 4) + "abc");  // no client attached: nothing to close
    Feed(connection, Frame("later"));
    EXPECT_TRUE(Frames(events).empty());  // the rest of that stream is ignored
    connection.ResetStreamState();        // a new connection starts clean
    Feed(connection, Frame("fresh"));
    EXPECT_EQ(Frames(events), (Events{"fresh"}));
}

TEST(Framing, ResetDropsAPartialFrame)
{
    auto events = std::make_shared<EventLog>();
    RecordingConnection connection(events);
    // Keeps the header and "hel". Without the reset, the first two bytes of the next header would
    // complete this frame.
    Feed(connection, Frame("hello").substr(0, 7));
    connection.ResetStreamState();
    Feed(connection, Frame("world"));
    EXPECT_EQ(Frames(events), (Events{"world"}));
}
