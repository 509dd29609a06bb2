#pragma once
// Which datagrams from the TeamSpeak 2 server a connection takes. The server's address alone proves
// little (UDP senders are easy to fake, and a datagram can come cut or twice), so every field the
// protocol lets a client check is checked: the login reply's and every control packet's CRC-32, the
// session and client ids the login gave, and the counters, so that a control packet or a voice
// packet is handled once. A control packet taken before is acknowledged again (the server resends
// what it saw no acknowledgment of) but not handled again.

#include <bitset>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace TS2
{
// The counters of one stream of packets seen lately: the highest and the 64 below it.
template <typename Counter>
class CounterWindow
{
public:
    enum class Seen
    {
        New,
        Again,     // taken before
        TooOld,    // below the window: cannot tell
        TooFarOn,  // further ahead than the stream can have gone
    };

    explicit CounterWindow(Counter maxAhead) : m_maxAhead(maxAhead) {}

    // Whether the counter is new; a new one is remembered.
    Seen take(Counter counter)
    {
        if (!m_any)
        {
            m_any = true;
            m_highest = counter;
            m_below = 1;
            return Seen::New;
        }
        const Counter ahead = static_cast<Counter>(counter - m_highest);
        if (ahead == 0)
            return Seen::Again;
        if (ahead < m_maxAhead)
        {
            m_below = ahead >= kWidth ? 1 : (m_below << ahead) | 1;
            m_highest = counter;
            return Seen::New;
        }
        const Counter behind = static_cast<Counter>(m_highest - counter);
        if (behind < kWidth)
        {
            const uint64_t bit = uint64_t{1} << behind;
            if (m_below & bit)
                return Seen::Again;
            m_below |= bit;
            return Seen::New;
        }
        return ahead < static_cast<Counter>(static_cast<Counter>(~Counter{0}) / 2) ? Seen::TooFarOn : Seen::TooOld;
    }

private:
    static constexpr Counter kWidth = 64;
    Counter m_maxAhead;
    bool m_any = false;
    Counter m_highest = 0;
    uint64_t m_below = 0;  // bit k: the counter k below the highest was taken
};

// The counters of the server's control packets. The server counts them one by one and sends each
// until it is acknowledged, so its stream has no lasting gap: the window rests on the lowest
// counter not yet taken and moves only as the stream fills up to it. A counter ahead is taken once
// (a packet that overtook one lost on the way) but moves nothing, so that one counted far ahead
// cannot push the server's own counters out of the window.
class ControlCounters
{
public:
    using Seen = CounterWindow<uint32_t>::Seen;
    // How far ahead of the lowest counter not yet taken a packet may be counted.
    static constexpr uint32_t kAhead = 1024;

    Seen take(uint32_t counter);

private:
    // Counters below the stream's first one may still come late, this many of them.
    static constexpr uint32_t kBeforeFirst = 64;

    bool m_any = false;
    uint32_t m_first = 0;         // the first counter taken
    uint32_t m_next = 0;          // every counter from m_first up to this one was taken
    std::bitset<kAhead> m_ahead;  // bit k: the counter m_next + k was taken
    uint64_t m_beforeFirst = 0;   // bit k: the counter k + 1 below m_first was taken
};

class InboundCheck
{
public:
    using Clock = std::chrono::steady_clock;

    enum class Outcome
    {
        Take,
        Again,  // a control packet taken before: acknowledged again, not handled
        Drop,
    };
    struct Verdict
    {
        Outcome outcome;
        const char* reason;  // why, unless taken
    };

    // Header through the CRC field.
    static constexpr size_t kControlHeaderSize = 24;
    // Header, sender id, codec and five speex frames of the client's own quality.
    static constexpr size_t kVoiceSize = 23 + 308;

    // A new connection: the ids its login reply gave, no counter seen.
    void start(uint32_t session, uint32_t client);

    static Verdict loginReply(const uint8_t* d, size_t length);
    Verdict control(const uint8_t* d, size_t length);
    Verdict voice(const uint8_t* d, size_t length, Clock::time_point now);

private:
    // A member silent this long starts a new count: the server may number voice packets per
    // receiver, so others' talk can take the counter anywhere meanwhile.
    static constexpr std::chrono::seconds kSenderRest{10};
    // Members whose counters are followed at once; more is a flood, and they start afresh.
    static constexpr size_t kMaxSenders = 64;

    struct Sender
    {
        CounterWindow<uint16_t> window{0x8000};
        Clock::time_point last;
    };

    bool sessionHolds(const uint8_t* d) const;
    Sender& senderOf(uint32_t id, Clock::time_point now);

    uint32_t m_session = 0;
    uint32_t m_client = 0;
    ControlCounters m_control;
    std::unordered_map<uint32_t, Sender> m_senders;
};
}  // namespace TS2
