/*
 * Tests the traffic manager: its task queue and thread, its listeners, its aircraft registry,
 * spawning and timeouts, and the network reports that reach it through NetworkTrafficEvents. Many
 * tests start the traffic thread, post work and then wait for entries in a shared log, for a
 * barrier task or for Shutdown before they check the outcome. Others start no thread and call the
 * manager directly, TimeoutTraffic and InterpolateTraffic included, so that the number of runs is
 * exact. Silence is measured on a test clock that the tests advance by hand, while waits run on
 * real time.
 */
#include "vembrel/core/MultiPlayerManager.h"

#include "common/SystemUtility.h"
#include "vembrel/core/NetworkTrafficEvents.h"
#include "vembrel/core/SimulatorData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace
{
// Start of the test clock in milliseconds, large enough that ReadyAircraft can subtract 5000 and
// far below the 32-bit wrap.
constexpr int64_t kT0 = 50'000'000;

// Records every listener call as "name:event:callsign"; waits with deadlines.
class RecordingListener : public IMultiPlayerListener
{
public:
    // Log, mutex and condition variable are held by reference, so they must outlive the listener.
    // The name is the label in the log and is independent of the name the listener is registered
    // under.
    RecordingListener(std::string name, std::vector<std::string>& log, std::mutex& mutex, std::condition_variable& cv)
        : m_name(std::move(name)), m_log(log), m_mutex(mutex), m_cv(cv)
    {
    }
    void OnCreateAircraft(std::shared_ptr<MultiPlayerAircraft> a) override { Add("create:" + a->m_callsign); }
    void OnDeleteAircraft(std::shared_ptr<MultiPlayerAircraft> a) override { Add("delete:" + a->m_callsign); }
    void OnUpdateAircraft(std::shared_ptr<MultiPlayerAircraft>) override
    {
        // Updates are counted and not logged, because their number depends on timing and would
        // spoil the exact log comparisons. The counter is atomic, yet the lock is still needed:
        // without it the increment and notify could fall between a waiter's check and its sleep,
        // and the wakeup would be lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_updates.fetch_add(1);
        m_cv.notify_all();
    }
    void OnChangeAircraftModel(std::shared_ptr<MultiPlayerAircraft> a) override { Add("model:" + a->m_callsign); }
    void OnNetworkConnected() override { Add("connected"); }
    void OnNetworkDisconnected() override { Add("disconnected"); }

    // Takes no lock, since WaitFor predicates call it with the mutex already held and std::mutex
    // cannot be locked twice by one thread. The atomic counter makes the read valid outside a wait
    // too.
    int Updates() const { return m_updates.load(); }

private:
    void Add(const std::string& event)
    {
        // The same mutex guards the log against a test that copies it or checks a predicate while
        // the traffic thread appends.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(m_name + ":" + event);
        m_cv.notify_all();
    }
    std::string m_name;
    std::vector<std::string>& m_log;
    std::mutex& m_mutex;
    std::condition_variable& m_cv;
    std::atomic<int> m_updates{0};
};

std::unique_ptr<PlanePosition> Sample(double lat, double lon, bool onGround, uint32_t time)
{
    // The time serves both as the sample's own timestamp and as its time of receipt, so the
    // spacing of samples is the same by either.
    auto p = std::make_unique<PlanePosition>(time);
    p->m_latitude = lat;
    p->m_longitude = lon;
    p->m_altitude = 3000;
    p->m_onGround = onGround;
    p->m_receivedTime = time;
    return p;
}

// An aircraft ready to spawn: model and parameters known, two samples.
std::shared_ptr<MultiPlayerAircraft> ReadyAircraft(const std::string& callsign, uint32_t now, bool onGround = false,
                                                   double longitude = 8)
{
    auto a = std::make_shared<MultiPlayerAircraft>();
    a->m_callsign = callsign;
    a->m_infoReceived = true;
    a->m_paramsReceived = true;
    // The silence check counts from this time, so a test that advances the clock by 30001 ms makes
    // this aircraft silent.
    a->m_lastUpdate = now;
    // The two samples are 5000 ms apart, which gives the render delay of 5000 that the drift test
    // starts from. The older one goes in first.
    a->m_interpolator.AddPosition(Sample(47, longitude, onGround, now - 5000));
    a->m_interpolator.AddPosition(Sample(47.01, longitude, onGround, now));
    return a;
}

// Member order matters here: the log, the listeners and the own aircraft are declared before the
// manager and so are destroyed after it, and the traffic object, which refers to the manager, is
// destroyed first.
class MultiPlayerManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before a test makes aircraft, because their times are taken from this clock.
        SystemUtility::SetTestClock(kT0);
        MultiPlayerManager::Timing timing;
        // Both periods are a few milliseconds so that threaded tests see many runs quickly. The
        // silence limit stays at 30 s, which costs no waiting because the test clock is moved by
        // hand.
        timing.interpolationPeriod = 2ms;
        timing.timeoutPeriod = 5ms;
        timing.silenceTimeoutMilliseconds = 30000;
        manager.SetTiming(timing);
    }
    void TearDown() override
    {
        // Stop the thread before the clock is released and the members are destroyed, so that no
        // timer run sees the time jump and no listener is called during destruction.
        manager.Shutdown();
        SystemUtility::ClearTestClock();
    }

    // The predicate runs with the mutex held, so it may read the log directly but must not call
    // Log(), which locks the same mutex. It is checked again when a listener call notifies, and
    // the result is false if it still fails at the deadline.
    template <typename Predicate>
    bool WaitFor(Predicate predicate, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, [&] { return predicate(); });
    }
    // Reads the log without locking, so it belongs inside a WaitFor predicate, where the mutex is
    // held.
    bool LogHas(const std::string& entry) { return std::find(log.begin(), log.end(), entry) != log.end(); }
    std::vector<std::string> Log()
    {
        // Returns a copy, so the caller can compare it while the traffic thread goes on appending.
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }
    // Runs `function` on the traffic thread and waits for it.
    void OnTrafficThread(std::function<void()> function)
    {
        // With an empty function this is a barrier: tasks run in the order posted, so those the
        // test posted earlier have run when it returns. It needs a running traffic thread,
        // otherwise the wait fails after 10 s.
        std::promise<void> done;
        ASSERT_TRUE(manager.Post([&] {
            function();
            done.set_value();
        }));
        ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    }

    std::vector<std::string> log;
    std::mutex mutex;
    std::condition_variable cv;
    RecordingListener first{"A-first", log, mutex, cv};
    RecordingListener second{"B-second", log, mutex, cv};
    vembrel::SimulatorData own;  // the own aircraft
    MultiPlayerManager manager{own};
    // The network's reports and the preview aircraft, as the session and the UI link hand them on.
    NetworkTrafficEvents traffic{manager, own};
};
}  // namespace

// Values from 5 to 50 are stored as given, and the rest become 50 instead of the nearest bound: 4
// gives 50, not 5.
TEST_F(MultiPlayerManagerTest, VisibilityRange)
{
    const std::pair<int, int> cases[] = {{4, 50}, {5, 5}, {30, 30}, {50, 50}, {51, 50}, {0, 50}, {-3, 50}};
    for (auto [given, stored] : cases)
    {
        manager.SetKivVisibilityRange(given);
        EXPECT_EQ(manager.GetKivVisibilityRange(), stored) << given;
    }
}

TEST_F(MultiPlayerManagerTest, SilenceBoundary)
{
    const uint32_t t = 100000;
    EXPECT_FALSE(MultiPlayerManager::IsSilent(t, t + 29999, 30000));
    EXPECT_FALSE(MultiPlayerManager::IsSilent(t, t + 30000, 30000));  // exactly 30 s: kept
    EXPECT_TRUE(MultiPlayerManager::IsSilent(t, t + 30001, 30000));
    // A plain unsigned difference would be 4294962296 here, far above the limit, so a small step
    // back must be recognized as such or the aircraft would be dropped.
    EXPECT_FALSE(MultiPlayerManager::IsSilent(t, t - 5000, 30000));  // clock went back
    // Across the 32-bit wrap of the clock.
    EXPECT_FALSE(MultiPlayerManager::IsSilent(0xFFFFF000u, 0x00001000u, 30000));
    // The gap here is 0x11000, or 69632 ms, although the later value is the smaller number. In the
    // check before it the gap is 0x2000, or 8192 ms, and the aircraft is kept.
    EXPECT_TRUE(MultiPlayerManager::IsSilent(0xFFFFF000u, 0x00010000u, 30000));
}

TEST_F(MultiPlayerManagerTest, TasksRunInOrderAndListenersByName)
{
    manager.Start();
    // Added in reverse on purpose: the calls must follow the order of the names, not the order of
    // registration.
    manager.AddListener("B-second", &second);
    manager.AddListener("A-first", &first);
    manager.OnNetworkConnected();
    ASSERT_TRUE(WaitFor([&] { return log.size() == 2; }));
    EXPECT_EQ(Log(), (std::vector<std::string>{"A-first:connected", "B-second:connected"}));

    // A listener under a taken name replaces the earlier one; a deleted one hears nothing.
    manager.AddListener("A-first", &second);
    // What remains is one entry, the name A-first pointing to the second listener. That listener
    // writes its own label, so the one new log entry reads B-second.
    manager.DeleteListener("B-second");
    manager.OnNetworkConnected();
    ASSERT_TRUE(WaitFor([&] { return log.size() == 3; }));
    EXPECT_EQ(Log().back(), "B-second:connected");
}

TEST_F(MultiPlayerManagerTest, PostingAfterShutdownIsDroppedAndRestartWorks)
{
    manager.Start();
    // Atomic because the traffic thread counts while the test thread reads.
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i)
        manager.Post([&ran] { ran.fetch_add(1); });
    // Shutdown returns after the queue has been worked off, so the count can be checked without a
    // further wait.
    manager.Shutdown();
    EXPECT_EQ(ran.load(), 100) << "tasks posted before the shutdown still run";
    EXPECT_FALSE(manager.IsRunning());

    // Refused without throwing, from any entry point.
    EXPECT_FALSE(manager.Post([&ran] { ran.fetch_add(1); }));
    EXPECT_NO_THROW(manager.OnNetworkConnected());
    EXPECT_NO_THROW(manager.AddListener("A-first", &first));
    EXPECT_NO_THROW(manager.DespawnAircraft(std::make_shared<MultiPlayerAircraft>()));
    manager.Shutdown();  // a second call does nothing

    manager.Start();
    EXPECT_TRUE(manager.IsRunning());
    // Registered anew, because the call made while the manager was shut down was refused.
    manager.AddListener("A-first", &first);
    manager.OnNetworkConnected();
    ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:connected"); }));
    // Still 100: the task refused after the shutdown was not kept for the restart.
    EXPECT_EQ(ran.load(), 100);
}

TEST_F(MultiPlayerManagerTest, TasksQueuedBeforeStartWait)
{
    std::atomic<bool> ran{false};
    // Before the first Start a task is kept in the queue, unlike after a Shutdown, where it is
    // refused.
    manager.Post([&] { ran = true; });
    manager.Start();
    // Doubles as the wait: it lets the queued task run before the thread ends.
    manager.Shutdown();
    EXPECT_TRUE(ran.load());
}

TEST_F(MultiPlayerManagerTest, ThrowingTaskDoesNotEndTheThread)
{
    manager.Start();
    // An exception that left the thread function would end the whole process, so the manager has
    // to catch it around the task. The event posted afterwards shows that the thread is still
    // working.
    manager.Post([] { throw std::runtime_error("boom"); });
    manager.AddListener("A-first", &first);
    manager.OnNetworkConnected();
    ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:connected"); }));
}

TEST_F(MultiPlayerManagerTest, SpawnInterpolateDespawn)
{
    manager.Start();
    manager.AddListener("B-second", &second);
    manager.AddListener("A-first", &first);
    const uint32_t now = MultiPlayerManager::Now();
    auto aircraft = ReadyAircraft("DLH123", now);
    // Registration runs on the traffic thread while that thread is alive. SpawnAircraft can be
    // called from the test thread, and its effect is awaited through the log.
    OnTrafficThread([&] { EXPECT_TRUE(manager.RegisterAircraft(aircraft)); });
    manager.SpawnAircraft(aircraft);
    ASSERT_TRUE(WaitFor([&] { return log.size() >= 2; }));
    EXPECT_EQ(Log(), (std::vector<std::string>{"A-first:create:DLH123", "B-second:create:DLH123"}));
    EXPECT_TRUE(aircraft->m_spawned.load());

    // Every interpolation run updates every listener with a fresh drawn position.
    const int before = first.Updates();
    // At least four more updates must arrive, which a single run after the spawn could not supply.
    ASSERT_TRUE(WaitFor([&] { return first.Updates() > before + 3; }));
    const PlanePosition drawn = aircraft->GetRenderedPosition();
    // The samples lie at 47 and 47.01, so a position interpolated between them is within the
    // tolerance.
    EXPECT_NEAR(drawn.m_latitude, 47.0, 0.02);
    EXPECT_NE(drawn.m_longitude, 0.0);

    // A second spawn does nothing; a despawn deletes once.
    manager.SpawnAircraft(aircraft);
    manager.DespawnAircraft(aircraft);
    manager.DespawnAircraft(aircraft);
    // A model change is passed on to the listeners even though the aircraft has been despawned by
    // then.
    manager.ChangeAircraftModel(aircraft);
    ASSERT_TRUE(WaitFor([&] { return log.size() >= 6; }));
    // Shutdown runs what is still queued, so a wrong extra create or delete would be in the log
    // before the exact comparison.
    manager.Shutdown();
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"A-first:create:DLH123", "B-second:create:DLH123", "A-first:delete:DLH123",
                                        "B-second:delete:DLH123", "A-first:model:DLH123", "B-second:model:DLH123"}));
}

// The interpolation timer stops while the registry is empty; each first aircraft starts it again.
TEST_F(MultiPlayerManagerTest, InterpolationRestartsForTheFirstAircraftAfterAnEmptyRegistry)
{
    manager.Start();
    manager.AddListener("A-first", &first);
    // The first round starts the timer from the initially empty registry, the second after the
    // disconnect has emptied it again.
    for (const char* callsign : {"ONE", "TWO"})
    {
        auto aircraft = ReadyAircraft(callsign, MultiPlayerManager::Now());
        OnTrafficThread([&] { EXPECT_TRUE(manager.RegisterAircraft(aircraft)); });
        manager.SpawnAircraft(aircraft);
        const int before = first.Updates();
        // Updates come from interpolation runs, so a count that keeps rising proves that the timer
        // is going. In the second round it would stand still if the timer had not been restarted.
        ASSERT_TRUE(WaitFor([&] { return first.Updates() > before + 3; })) << callsign;
        manager.OnNetworkDisconnected();
        ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:delete:" + std::string(callsign)); })) << callsign;
    }
}

TEST_F(MultiPlayerManagerTest, SpawnNeedsEverything)
{
    struct Case
    {
        const char* what;
        void (*spoil)(MultiPlayerAircraft&);
    };
    const Case cases[] = {
        {"no model string", [](MultiPlayerAircraft& a) { a.m_infoReceived = false; }},
        {"no parameters", [](MultiPlayerAircraft& a) { a.m_paramsReceived = false; }},
        {"removed", [](MultiPlayerAircraft& a) { a.m_removed = true; }},
        {"no callsign", [](MultiPlayerAircraft& a) { a.m_callsign.clear(); }},
    };
    // Posted before Start, so it waits in the queue and is in effect before the first spawn is
    // tried.
    manager.AddListener("A-first", &first);
    manager.Start();
    for (const auto& c : cases)
    {
        auto aircraft = ReadyAircraft("X", MultiPlayerManager::Now());
        // Exactly one requirement is broken per case, so a wrong spawn points to the check that
        // failed.
        c.spoil(*aircraft);
        manager.SpawnAircraft(aircraft);
        // Barrier: the spawn attempt has been handled when this returns, so an unset flag means
        // refused, not pending.
        OnTrafficThread([] {});
        EXPECT_FALSE(aircraft->m_spawned.load()) << c.what;
    }
    // A longitude of exactly 0 stands for no position, so this aircraft is refused although the
    // rest of its data is complete.
    auto atZero = ReadyAircraft("Z", MultiPlayerManager::Now(), false, 0.0);
    manager.SpawnAircraft(atZero);
    OnTrafficThread([] {});
    EXPECT_FALSE(atZero->m_spawned.load()) << "longitude exactly 0";
    EXPECT_TRUE(Log().empty());
    // Despawn of a record that never got both answers leaves the spawn flag alone.
    auto half = ReadyAircraft("Y", MultiPlayerManager::Now());
    // Set by hand, as a spawn would refuse such a record. The despawn must then ignore it and not
    // clear the flag.
    half->m_spawned = true;
    half->m_paramsReceived = false;
    manager.DespawnAircraft(half);
    OnTrafficThread([] {});
    EXPECT_TRUE(half->m_spawned.load());
}

TEST_F(MultiPlayerManagerTest, SilentAircraftTimesOut)
{
    manager.Start();
    manager.AddListener("A-first", &first);
    const uint32_t now = MultiPlayerManager::Now();
    auto network = ReadyAircraft("NET1", now);
    auto test = ReadyAircraft("TEST1", now);
    // Both aircraft are equally old, so this flag alone decides which of them the timeout removes.
    test->m_testAircraft = true;
    OnTrafficThread([&] {
        manager.RegisterAircraft(network);
        manager.RegisterAircraft(test);
    });
    manager.SpawnAircraft(network);
    ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:create:NET1"); }));

    // One millisecond past the limit. The timer itself runs on real time, so the check follows
    // within moments.
    SystemUtility::AdvanceTestClock(30001);
    ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:delete:NET1"); }));
    // The test's own shared_ptr keeps the record alive after the registry lets go of it, so its
    // flags and id can still be read.
    EXPECT_TRUE(network->m_removed.load());
    EXPECT_EQ(manager.FindAircraft("NET1"), nullptr);
    EXPECT_EQ(manager.GetAircraftByInternalId(network->m_internalId), nullptr);

    SystemUtility::AdvanceTestClock(600000);  // test aircraft are never timed out
    OnTrafficThread([] {});
    EXPECT_NE(manager.FindAircraft("TEST1"), nullptr);
    EXPECT_FALSE(test->m_removed.load());
}

TEST_F(MultiPlayerManagerTest, ExactlyThirtySecondsIsKept)
{
    // Driven by hand on this thread: no traffic thread runs.
    const uint32_t now = MultiPlayerManager::Now();
    auto network = ReadyAircraft("NET1", now);
    manager.RegisterAircraft(network);
    SystemUtility::AdvanceTestClock(30000);
    manager.TimeoutTraffic();
    EXPECT_NE(manager.FindAircraft("NET1"), nullptr);
    // Total silence is now 30001 ms, the first value that counts as too long.
    SystemUtility::AdvanceTestClock(1);
    manager.TimeoutTraffic();
    EXPECT_EQ(manager.FindAircraft("NET1"), nullptr);
    EXPECT_TRUE(network->m_removed.load());
}

// A report that has arrived counts at the silence check even when the traffic thread has not run
// it yet (the thread woke late from its wait, or a slow timer ran first).
TEST_F(MultiPlayerManagerTest, APositionWaitingInTheQueueKeepsTheAircraftAtTheSilenceCheck)
{
    // Driven by hand on this thread: no traffic thread runs, so the report waits in the queue.
    own.SetLatLon(47.0, 8.0);
    auto network = ReadyAircraft("NET1", MultiPlayerManager::Now());
    manager.RegisterAircraft(network);
    // By its last handled update the aircraft is now silent by one millisecond too many, so the
    // report sent next has to save it.
    SystemUtility::AdvanceTestClock(30001);
    traffic.NetPlayerPositionReceived("NET1", 47.02, 8.0, 3000, 0, 0, 90, 250, false, true, 7000);
    manager.TimeoutTraffic();
    // Comparing pointers shows that the record survived and was not removed and then made anew
    // under the same callsign.
    EXPECT_EQ(manager.FindAircraft("NET1").get(), network.get());
    EXPECT_FALSE(network->m_removed.load());

    SystemUtility::AdvanceTestClock(30001);  // silent since that report
    manager.TimeoutTraffic();
    EXPECT_EQ(manager.FindAircraft("NET1"), nullptr);
    EXPECT_TRUE(network->m_removed.load());
}

TEST_F(MultiPlayerManagerTest, DisconnectEmptiesRegistriesBeforeDeletes)
{
    manager.Start();
    manager.AddListener("A-first", &first);
    const uint32_t now = MultiPlayerManager::Now();
    auto one = ReadyAircraft("ONE", now);
    auto two = ReadyAircraft("TWO", now);
    // Registered but not spawned: the disconnect must remove it without a delete call, as the
    // listeners were not told of its creation.
    auto unspawned = ReadyAircraft("ZZZ", now);
    OnTrafficThread([&] {
        manager.RegisterAircraft(one);
        manager.RegisterAircraft(two);
        manager.RegisterAircraft(unspawned);
    });
    manager.SpawnAircraft(one);
    manager.SpawnAircraft(two);
    ASSERT_TRUE(WaitFor([&] { return log.size() == 2; }));
    manager.OnNetworkDisconnected();
    ASSERT_TRUE(WaitFor([&] { return log.size() == 5; }));
    // The listeners hear of the disconnect first, then of a delete for each spawned aircraft. ZZZ
    // does not appear.
    EXPECT_EQ(Log(), (std::vector<std::string>{"A-first:create:ONE", "A-first:create:TWO", "A-first:disconnected",
                                               "A-first:delete:ONE", "A-first:delete:TWO"}));
    EXPECT_EQ(manager.FindAircraft("ONE"), nullptr);
    EXPECT_EQ(manager.FindAircraft("ZZZ"), nullptr);
    EXPECT_TRUE(unspawned->m_removed.load());

    // The id counter goes on: a record seen again gets a new id.
    auto again = ReadyAircraft("ONE", now);
    OnTrafficThread([&] { manager.RegisterAircraft(again); });
    // The three earlier registrations used the ids 1 to 3, and emptying the registry does not
    // reset the counter.
    EXPECT_EQ(again->m_internalId, 4u);
}

TEST_F(MultiPlayerManagerTest, InternalIds)
{
    std::vector<std::shared_ptr<MultiPlayerAircraft>> records;
    for (int i = 0; i < 42; ++i)
    {
        auto a = std::make_shared<MultiPlayerAircraft>();
        a->m_callsign = "C" + std::to_string(i);
        ASSERT_TRUE(manager.RegisterAircraft(a));
        records.push_back(a);
        // Removes C0, C3 and so on up to C39 while registration continues, which would reveal ids
        // being given out twice.
        if (i % 3 == 0)
            manager.UnregisterAircraft(a->m_callsign);
    }
    EXPECT_EQ(records.front()->m_internalId, 1u);
    EXPECT_EQ(records.back()->m_internalId, 42u);
    EXPECT_EQ(manager.GetAircraftByInternalId(42), records.back());
    // Id 1 belonged to C0, which was unregistered at once. Its id is not passed on to a later
    // aircraft.
    EXPECT_EQ(manager.GetAircraftByInternalId(1), nullptr);
    auto duplicate = std::make_shared<MultiPlayerAircraft>();
    duplicate->m_callsign = "C41";
    // C41 is still registered, since 41 is not a multiple of 3. The refused record keeps the id 0,
    // meaning none.
    EXPECT_FALSE(manager.RegisterAircraft(duplicate));
    EXPECT_EQ(duplicate->m_internalId, 0u);
}

TEST_F(MultiPlayerManagerTest, RenderDelayDriftsTowardTheInterval)
{
    // Driven by hand: each InterpolateTraffic call is one 16 ms run.
    manager.AddListener("A-first", &first);
    const uint32_t now = MultiPlayerManager::Now();
    auto airborne = ReadyAircraft("AIR", now, false);
    auto grounded = ReadyAircraft("GND", now, true);
    // Set directly, because no traffic thread runs to carry out a spawn.
    airborne->m_spawned = true;
    grounded->m_spawned = true;
    manager.RegisterAircraft(airborne);
    manager.RegisterAircraft(grounded);
    own.m_onGround = false;
    for (int run = 1; run <= 5; ++run)
    {
        manager.InterpolateTraffic();
        // While the own aircraft flies, an airborne aircraft loses 10 ms of delay per run: 4990
        // after the first, 4950 after the fifth. One on the ground stays at the full interval of
        // 5000.
        EXPECT_EQ(airborne->m_interpolator.GetRenderDelay(), 5000 - 10 * run);
        EXPECT_EQ(grounded->m_interpolator.GetRenderDelay(), 5000);
    }
    for (int run = 0; run < 20; ++run)
        manager.InterpolateTraffic();
    // After 25 runs an unlimited drift would have reached 4750, but it stops 100 ms below the
    // interval.
    EXPECT_EQ(airborne->m_interpolator.GetRenderDelay(), 4900);
    own.m_onGround = true;
    manager.InterpolateTraffic();
    // With the own aircraft on the ground the delay climbs back by the same 10 ms per run, from
    // 4900 to 4910, and does not jump to 5000.
    EXPECT_EQ(airborne->m_interpolator.GetRenderDelay(), 4910);
}

TEST_F(MultiPlayerManagerTest, UnusableInterpolatorIsSkipped)
{
    auto lonely = std::make_shared<MultiPlayerAircraft>();
    lonely->m_callsign = "ONE";
    // Marked as spawned so that the single sample is the reason for skipping it, not a missing
    // spawn.
    lonely->m_spawned = true;
    lonely->m_interpolator.AddPosition(Sample(47, 8, false, 1000));
    manager.RegisterAircraft(lonely);
    manager.InterpolateTraffic();
    // Longitude 0 means that no rendered position was set: one sample is not enough to
    // interpolate.
    EXPECT_EQ(lonely->GetRenderedPosition().m_longitude, 0.0);
}

// The simulator connector reports the disconnect and shuts the manager down right after: the
// despawns that the disconnect task posts while the thread stops still reach the listeners.
TEST_F(MultiPlayerManagerTest, DisconnectRightBeforeShutdownStillDespawns)
{
    manager.Start();
    manager.AddListener("A-first", &first);
    auto one = ReadyAircraft("ONE", MultiPlayerManager::Now());
    OnTrafficThread([&] { manager.RegisterAircraft(one); });
    manager.SpawnAircraft(one);
    ASSERT_TRUE(WaitFor([&] { return log.size() == 1; }));
    manager.OnNetworkDisconnected();
    // No wait in between, on purpose. Tasks posted by a running task must still be accepted during
    // the stop, unlike posts made after it.
    manager.Shutdown();
    EXPECT_EQ(Log(), (std::vector<std::string>{"A-first:create:ONE", "A-first:disconnected", "A-first:delete:ONE"}));
    EXPECT_FALSE(one->m_spawned.load());
}

TEST_F(MultiPlayerManagerTest, ForEachAircraftWalksTheRegistryInCallsignOrder)
{
    manager.Start();
    const uint32_t now = MultiPlayerManager::Now();
    auto b = ReadyAircraft("BAW1", now);
    auto a = ReadyAircraft("AFR1", now);
    auto c = ReadyAircraft("CSA1", now);
    // Needs no mutex: the traffic thread fills it, and the test reads it after OnTrafficThread has
    // waited for that task to end.
    std::vector<std::string> seen;
    OnTrafficThread([&] {
        manager.RegisterAircraft(b);
        manager.RegisterAircraft(a);
        manager.RegisterAircraft(c);
        manager.UnregisterAircraft("BAW1");
        manager.ForEachAircraft([&](const std::shared_ptr<MultiPlayerAircraft>& aircraft) {
            seen.push_back(aircraft->m_callsign);
            // The walk must not hold a lock that Post takes, or the thread would block here.
            manager.Post([] {});  // posting from inside the walk is allowed
        });
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"AFR1", "CSA1"}));
}

// Preview aircraft follow the own aircraft's word at once; network aircraft keep theirs, and a
// preview aircraft that was taken away is left alone.
TEST_F(MultiPlayerManagerTest, PreviewAircraftMirrorTheOwnParameters)
{
    manager.Start();
    manager.AddListener("A-first", &first);
    // Set before the preview aircraft are made, as they take the own word over at creation.
    own.m_planeParams = 3;
    traffic.CreateKivTestAircraft("TEST1", "A320DLH", 8.0, 47.0, 90);
    traffic.CreateKivTestAircraft("TEST2", "B738", 8.1, 47.1, 180);
    ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:create:TEST1") && LogHas("A-first:create:TEST2"); }));
    auto test1 = manager.FindAircraft("TEST1");
    auto test2 = manager.FindAircraft("TEST2");
    ASSERT_TRUE(test1 && test2);
    EXPECT_EQ(test1->m_planeParams.load(), 3u);
    EXPECT_EQ(test1->GetAircraftType(), "A320");

    // Registered without a spawn, which is enough for a wrong mirroring to reach it.
    auto network = ReadyAircraft("NET1", MultiPlayerManager::Now());
    network->m_planeParams = 7;
    OnTrafficThread([&] { manager.RegisterAircraft(network); });

    // Many changes in a row: the last one wins, with no render delay in between.
    for (uint32_t word = 1; word <= 100; ++word)
        traffic.SyncKivTestAircraftParam(word);
    // Barrier, so that the last of the 100 words has been applied before the checks.
    OnTrafficThread([] {});
    EXPECT_EQ(test1->m_planeParams.load(), 100u);
    EXPECT_EQ(test2->m_planeParams.load(), 100u);
    EXPECT_EQ(network->m_planeParams.load(), 7u);

    traffic.DeleteKivTestAircraft("TEST1");
    ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:delete:TEST1"); }));
    traffic.SyncKivTestAircraftParam(0x55);
    OnTrafficThread([] {});
    // The removed aircraft keeps the last word it had while registered, and the one still
    // registered takes the new word.
    EXPECT_EQ(test1->m_planeParams.load(), 100u);
    EXPECT_EQ(test2->m_planeParams.load(), 0x55u);
    EXPECT_EQ(manager.FindAircraft("TEST1"), nullptr);
}

// The manager's network entry points drive a network aircraft through its whole life.
TEST_F(MultiPlayerManagerTest, NetworkReportsThroughTheManager)
{
    own.SetLatLon(47.0, 8.0);
    manager.Start();
    manager.AddListener("A-first", &first);
    traffic.NetPlayerPositionReceived("DLH1", 47.01, 8.0, 3000, 0, 0, 90, 250, false, true, 7000);
    // The first report must be handled before the second is sent. Otherwise the newer would
    // replace the waiting one, and there would be no interval to learn.
    OnTrafficThread([] {});
    SystemUtility::AdvanceTestClock(100);  // the second report teaches a render delay of 100 ms
    traffic.NetPlayerPositionReceived("DLH1", 47.02, 8.0, 3000, 0, 0, 90, 250, false, true, 7000);
    // Two degrees of latitude are about 120 nautical miles, more than the largest range of 50 that
    // the manager stores.
    traffic.NetPlayerPositionReceived("FAR1", 49.0, 8.0, 3000, 0, 0, 90, 250, false, true, 7000);
    traffic.NetPlayerInfoReceived("DLH1", "A320DLH");
    traffic.NetPlayerParamsReceived("DLH1", 9);
    ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:create:DLH1"); }));
    auto aircraft = manager.FindAircraft("DLH1");
    ASSERT_TRUE(aircraft);
    // The delay equals the time between the two handled reports, which is the 100 ms the clock was
    // advanced.
    EXPECT_EQ(aircraft->m_interpolator.GetRenderDelay(), 100);
    EXPECT_EQ(aircraft->m_planeParams.load(), 9u);
    EXPECT_EQ(aircraft->m_squawk.load(), 7000);
    EXPECT_EQ(manager.FindAircraft("FAR1"), nullptr) << "beyond the visibility range";

    // The own word is not a network aircraft's.
    traffic.SyncKivTestAircraftParam(1);
    // Queued behind the own word, so that word has been processed by the time the delete shows up
    // in the log.
    traffic.NetPlayerDeleteReceived("DLH1");
    ASSERT_TRUE(WaitFor([&] { return LogHas("A-first:delete:DLH1"); }));
    EXPECT_EQ(aircraft->m_planeParams.load(), 9u);
    EXPECT_TRUE(aircraft->m_removed.load());
}

TEST_F(MultiPlayerManagerTest, ReportsWaitingForTheTrafficThreadCostOneTaskPerAircraftAndTheNewestCounts)
{
    // Driven by hand on this thread: no traffic thread runs, so the reports wait in the queue.
    own.SetLatLon(47.0, 8.0);
    // Altitudes run from 3000 to 12999, so the altitude tells which report was used. The latitude
    // moves by less than 0.01 degrees and stays within range.
    for (int i = 0; i < 10000; ++i)
        for (const char* callsign : {"NET1", "NET2"})
            traffic.NetPlayerPositionReceived(callsign, 47.0 + i / 1e6, 8.0, 3000 + i, 0, 0, 90, 250, false, true,
                                              7000);
    manager.TimeoutTraffic();  // runs what waits
    for (const char* callsign : {"NET1", "NET2"})
    {
        auto aircraft = manager.FindAircraft(callsign);
        ASSERT_NE(aircraft, nullptr) << callsign;
        ASSERT_NE(aircraft->m_interpolator.GetPosition(0), nullptr);
        EXPECT_DOUBLE_EQ(aircraft->m_interpolator.GetPosition(0)->m_altitude, 3000 + 9999) << callsign;
        // A second sample would mean that reports had queued up one by one instead of the newest
        // replacing the one waiting.
        EXPECT_EQ(aircraft->m_interpolator.GetPosition(1), nullptr) << callsign << ": older reports were handled too";
    }

    // A delete drops the report that waits before it, not one that comes after it.
    traffic.NetPlayerPositionReceived("NET1", 47.01, 8.0, 5000, 0, 0, 90, 250, false, true, 7000);
    // The report before this delete must not create NET1 afterwards, so the aircraft is gone after
    // the run.
    traffic.NetPlayerDeleteReceived("NET1");
    traffic.NetPlayerPositionReceived("NET2", 47.01, 8.0, 5000, 0, 0, 90, 250, false, true, 7000);
    traffic.NetPlayerDeleteReceived("NET2");
    traffic.NetPlayerPositionReceived("NET2", 47.02, 8.0, 6000, 0, 0, 90, 250, false, true, 7000);
    manager.TimeoutTraffic();
    EXPECT_EQ(manager.FindAircraft("NET1"), nullptr);
    auto back = manager.FindAircraft("NET2");
    ASSERT_NE(back, nullptr);
    // The altitude 6000 belongs to the report sent after the delete. The one with 5000 was dropped
    // along with the old record.
    EXPECT_DOUBLE_EQ(back->m_interpolator.GetPosition(0)->m_altitude, 6000);
}
