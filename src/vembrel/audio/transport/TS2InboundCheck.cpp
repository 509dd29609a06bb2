/*
 * Decides for each server datagram whether it is handled, dropped or only acknowledged again.
 * start must run after a login, because voice and control compare packets with the session values
 * it stores. Control packets share one counter record, while each voice sender has its own window,
 * created on first hearing and renewed after a long silence.
 */
#include "vembrel/audio/transport/TS2InboundCheck.h"

#include "vembrel/audio/transport/TS2Packet.h"

namespace TS2
{
namespace
{
uint32_t U32(const uint8_t* d, size_t at)
{
    return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
           static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}
}  // namespace

ControlCounters::Seen ControlCounters::take(uint32_t counter)
{
    if (!m_any)
    {
        m_any = true;
        m_first = counter;
        m_next = counter + 1;
        return Seen::New;
    }
    // Unsigned subtraction keeps this right when the counter wraps. After 5 is taken first, m_next
    // is 6; 8 then sets bit 2 and waits, 6 moves m_next to 7, and 7 closes the gap and moves it to
    // 9.
    const uint32_t ahead = counter - m_next;
    if (ahead < kAhead)
    {
        if (m_ahead[ahead])
            return Seen::Again;
        m_ahead.set(ahead);
        while (m_ahead[0])
        {
            m_ahead >>= 1;
            ++m_next;
        }
        return Seen::New;
    }
    // Behind the stream: taken, unless it lies just before the first counter taken.
    if (m_next - counter <= m_next - m_first)
        return Seen::Again;
    // Can't be 0, since the first counter itself was answered above, so the shift below is valid.
    // With 5 taken first, a late 3 gives 2 and uses bit 1.
    const uint32_t beforeFirst = m_first - counter;
    if (beforeFirst <= kBeforeFirst)
    {
        const uint64_t bit = uint64_t{1} << (beforeFirst - 1);
        if (m_beforeFirst & bit)
            return Seen::Again;
        m_beforeFirst |= bit;
        return Seen::New;
    }
    // Half the number range counts as ahead and half as behind: with m_next at 10000, counter 4
    // gives a distance above 0x80000000 and is too old.
    return ahead < 0x80000000u ? Seen::TooFarOn : Seen::TooOld;
}

void InboundCheck::start(uint32_t session, uint32_t client)
{
    m_session = session;
    m_client = client;
    m_control = ControlCounters{};
    m_senders.clear();
}

InboundCheck::Verdict InboundCheck::loginReply(const uint8_t* d, size_t length)
{
    if (!CrcHolds(d, length, 16))
        return {Outcome::Drop, "login reply with a bad checksum"};
    return {Outcome::Take, nullptr};
}

bool InboundCheck::sessionHolds(const uint8_t* d) const { return U32(d, 4) == m_session && U32(d, 8) == m_client; }

InboundCheck::Verdict InboundCheck::control(const uint8_t* d, size_t length)
{
    if (length < kControlHeaderSize)
        return {Outcome::Drop, "control packet cut short"};
    if (!CrcHolds(d, length, 20))
        return {Outcome::Drop, "control packet with a bad checksum"};
    if (!sessionHolds(d))
        return {Outcome::Drop, "control packet of another session or client"};
    // Taking the counter comes last because it marks the number as used; a damaged or foreign
    // packet must not use up the number of a real one.
    switch (m_control.take(U32(d, 12)))
    {
    case ControlCounters::Seen::New: return {Outcome::Take, nullptr};
    case ControlCounters::Seen::Again: return {Outcome::Again, "control packet handled before, acknowledged again"};
    case ControlCounters::Seen::TooOld: return {Outcome::Drop, "control packet counted out of date"};
    case ControlCounters::Seen::TooFarOn: break;
    }
    return {Outcome::Drop, "control packet counted too far ahead"};
}

InboundCheck::Sender& InboundCheck::senderOf(uint32_t id, Clock::time_point now)
{
    auto found = m_senders.find(id);
    if (found != m_senders.end())
    {
        // A sender back after a long rest gets an empty window, so a counter that started over is
        // not refused as old.
        if (now - found->second.last > kSenderRest)
            found->second = Sender{};
        return found->second;
    }
    // When the table is full, rested senders go first. If all are still active the whole table is
    // cleared, which bounds its size at the cost of forgetting their counters.
    if (m_senders.size() >= kMaxSenders)
    {
        for (auto it = m_senders.begin(); it != m_senders.end();)
            it = now - it->second.last > kSenderRest ? m_senders.erase(it) : std::next(it);
        if (m_senders.size() >= kMaxSenders)
            m_senders.clear();
    }
    return m_senders[id];
}

InboundCheck::Verdict InboundCheck::voice(const uint8_t* d, size_t length, Clock::time_point now)
{
    if (length < kVoiceSize)
        return {Outcome::Drop, "voice packet cut short"};
    if (!sessionHolds(d))
        return {Outcome::Drop, "voice packet of another session or client"};
    Sender& sender = senderOf(U32(d, 16), now);
    const uint16_t counter = static_cast<uint16_t>(d[12] | d[13] << 8);
    if (sender.window.take(counter) != CounterWindow<uint16_t>::Seen::New)
        return {Outcome::Drop, "voice packet heard before or out of date"};
    // Only accepted packets renew the time. A sender whose packets are all refused therefore
    // counts as rested after kSenderRest and starts with a new window.
    sender.last = now;
    return {Outcome::Take, nullptr};
}
}  // namespace TS2
