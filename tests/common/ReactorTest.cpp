// Deferred callbacks of one owner thread: ordering, due rule, re-arming, exceptions.
#include "common/Reactor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Tests queue named callbacks and pass chosen time points to Update, so order and due times are
// checked without sleeping. Each callback made by Note appends its name to ran, and one vector
// comparison then shows both which entries ran and in what order.
struct ReactorFixture : testing::Test
{
    Reactor reactor;
    std::vector<std::string> ran;
    const Reactor::TimePoint t0 = Reactor::Clock::now() + 1h;  // far from "now": only explicit Updates run

    Reactor::Callback Note(std::string name)
    {
        // The name is copied into the closure, but ran is reached through this, so the callback
        // must not run after the fixture is gone.
        return [this, name] { ran.push_back(name); };
    }
};
}  // namespace

TEST_F(ReactorFixture, DeadlineOrderAndNewestFirstAmongEqualDeadlines)
{
    reactor.AddTimeout(t0 + 20ms, Note("c"));
    reactor.AddTimeout(t0 + 10ms, Note("a1"));
    reactor.AddTimeout(t0 + 10ms, Note("a2"));
    reactor.AddTimeout(t0 + 15ms, Note("b"));
    ASSERT_EQ(reactor.NextDeadline(), t0 + 10ms);
    reactor.Update(t0 + 1s);
    EXPECT_EQ(ran, (std::vector<std::string>{"a2", "a1", "b", "c"}));
    EXPECT_FALSE(reactor.NextDeadline().has_value());
}

TEST_F(ReactorFixture, EntryDueOnlyWhenStrictlyEarlierThanNow)
{
    reactor.AddTimeout(t0, Note("at"));
    reactor.AddTimeout(t0 + 1ns, Note("later"));
    reactor.Update(t0);
    EXPECT_TRUE(ran.empty());
    // "at" is now 1ns in the past and runs; "later" equals now, so it waits for t0 + 2ns.
    reactor.Update(t0 + 1ns);
    EXPECT_EQ(ran, (std::vector<std::string>{"at"}));
    reactor.Update(t0 + 2ns);
    EXPECT_EQ(ran, (std::vector<std::string>{"at", "later"}));
}

TEST_F(ReactorFixture, EntriesAddedByCallbacksWaitForALaterUpdate)
{
    int runs = 0;
    // Captured by reference because rearm is still empty while the lambda is built; a copy taken
    // then would re-arm an empty function.
    std::function<void()> rearm = [&] {
        ++runs;
        reactor.AddImmediate(rearm);  // delay zero: once per Update, never a loop
    };
    reactor.AddImmediate(rearm);
    reactor.AddTimeout(-5, Note("negative"));  // like AddImmediate, placed earlier
    reactor.Update();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ran, (std::vector<std::string>{"negative"}));
    reactor.Update();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(reactor.Size(), 1u);
}

TEST_F(ReactorFixture, DelayOverloadsMeasureFromNow)
{
    // The two clock readings bracket both adds, so the bounds below hold however long the adds
    // take.
    const auto before = Reactor::Clock::now();
    reactor.AddTimeout(std::chrono::milliseconds(250), Note("chrono"));
    reactor.AddTimeout(int64_t{100}, Note("int"));
    const auto after = Reactor::Clock::now();
    ASSERT_TRUE(reactor.NextDeadline().has_value());
    EXPECT_GE(*reactor.NextDeadline(), before + 100ms);
    EXPECT_LE(*reactor.NextDeadline(), after + 100ms);
    reactor.Update();
    EXPECT_TRUE(ran.empty());
    // The 250ms entry is due by after + 250ms at the latest; the extra millisecond makes it
    // strictly earlier than now.
    reactor.Update(after + 251ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"int", "chrono"}));
}

TEST_F(ReactorFixture, ThrowingCallbackDropsTheRestOfItsBatchOnly)
{
    reactor.AddTimeout(t0 + 1ms, [] { throw std::runtime_error("boom"); });
    reactor.AddTimeout(t0 + 2ms, Note("same batch"));
    reactor.AddTimeout(t0 + 1s, Note("not due"));
    EXPECT_THROW(reactor.Update(t0 + 10ms), std::runtime_error);
    // Both due entries have left the reactor despite the throw; only the one at t0 + 1s remains.
    EXPECT_EQ(reactor.Size(), 1u);
    reactor.Update(t0 + 2s);
    EXPECT_EQ(ran, (std::vector<std::string>{"not due"}));

    // An empty callback is accepted here and throws only when Update calls it.
    reactor.AddTimeout(t0, Reactor::Callback());
    EXPECT_THROW(reactor.Update(t0 + 1s), std::bad_function_call);
}

TEST(Reactor, DestructionRunsNothingAndReleasesCallbacks)
{
    auto held = std::make_shared<int>(1);
    bool ran = false;
    {
        Reactor reactor;
        reactor.AddImmediate([held, &ran] { ran = true; });
        // One reference is held here, the other by the closure stored in the reactor.
        EXPECT_EQ(held.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1);
}
