// The TCAS view model: display steps, traffic bookkeeping, aural alerts with their quiet window,
// hand-over from another thread, and the traffic geometry.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <cmath>

#include "ModelTestSupport.h"
#include "yarvik/models/TCASTrafficModel.h"
#include "yarvik/viewmodels/TCASViewModel.h"

namespace
{
// Drives the TCAS view model through its public calls and watches its signals, with a clock the
// test moves by hand in place of real time. The fixture's spy collects requested sounds, which
// played() turns back into a list in order of emission. Traffic goes in through updateTraffic()
// and comes out as target objects whose identity and values are checked, while alerts pass through
// mode, mute state and quiet window before a sound is requested. The geometry tests use targets on
// their own, without the view model. This constant is used to express expected bearings in
// radians.
constexpr double Pi = 3.14159265359;

class TCASViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        // The lambda reads the member at each call, so adding to now moves the view model's time
        // without waiting.
        tcas.setClock([this] { return now; });
        sounds = std::make_unique<QSignalSpy>(&tcas, &TCASViewModel::playSoundRequested);
    }
    void report(const QString& callsign, const QString& level = "1")
    {
        // The last two arguments, transponder mode and traffic level, are both strings, so
        // swapping them would still compile. Only the level decides the traffic type that the
        // tests expect.
        tcas.updateTraffic(callsign, 50.0, 8.5, 12000, 250, 90, -500, "1", level);
    }
    QList<SoundType> played() const
    {
        QList<SoundType> out;
        // Each spy entry holds the arguments of one emission; the first is the sound.
        for (const QList<QVariant>& args : *sounds)
            out << args.at(0).value<SoundType>();
        return out;
    }

    // Declared before tcas, so it is still alive whenever the view model's clock reads it, even
    // during destruction.
    qint64 now = 1'700'000'000;
    TCASViewModel tcas;
    std::unique_ptr<QSignalSpy> sounds;
};

TEST_F(TCASViewModelTest, RangeModeAndFilterSteps)
{
    EXPECT_EQ(tcas.range(), 10);
    struct Step
    {
        int from;
        int up;
        int down;
    };
    // Up and down move along 3, 5, 10, 15, 20, 40 and stop at the ends: 3 stays 3 going down and
    // 40 stays 40 going up. The last row starts at 7, which is not a step, and lands on 5 in both
    // directions.
    for (const Step& s : {Step{3, 5, 3}, Step{5, 10, 3}, Step{10, 15, 5}, Step{15, 20, 10}, Step{20, 40, 15},
                          Step{40, 40, 20}, Step{7, 5, 5}})
    {
        tcas.setRange(s.from);
        tcas.increaseRange();
        EXPECT_EQ(tcas.range(), s.up) << "up from " << s.from;
        // The range is set again because the increase has just moved it; each direction must start
        // from the same value.
        tcas.setRange(s.from);
        tcas.decreaseRange();
        EXPECT_EQ(tcas.range(), s.down) << "down from " << s.from;
    }

    // Attached after the range loop, so the count below covers just the mode, filter and sound
    // steps.
    QSignalSpy changed(&tcas, &TCASViewModel::dataChanged);
    EXPECT_EQ(tcas.mode(), TCASViewModel::STANDBY);
    QList<TCASViewModel::Mode> modes;
    for (int i = 0; i < 3; ++i)
    {
        tcas.changeMode();
        modes << tcas.mode();
    }
    EXPECT_EQ(modes, (QList<TCASViewModel::Mode>{TCASViewModel::TA, TCASViewModel::TA_RA, TCASViewModel::STANDBY}));

    EXPECT_EQ(tcas.filter(), TCASViewModel::NORMAL);
    QList<TCASViewModel::Filter> filters;
    for (int i = 0; i < 4; ++i)
    {
        tcas.changeFilter();
        filters << tcas.filter();
    }
    EXPECT_EQ(filters, (QList<TCASViewModel::Filter>{TCASViewModel::ABOVE, TCASViewModel::BELOW, TCASViewModel::ALL,
                                                     TCASViewModel::NORMAL}));
    tcas.toggleSoundOn();
    EXPECT_FALSE(tcas.soundOn());
    // Three mode changes, four filter changes and one sound toggle make 8.
    EXPECT_EQ(changed.count(), 8);  // every step signals, even when the value stays

    changed.clear();
    tcas.setSoundOn(false);
    tcas.setProperty("range", 10);
    tcas.setProperty("range", 10);
    // The sound is already off after the toggle, so the first call signals nothing. The range was
    // left at 5 by the last step above, so the first 10 is a change and the second is not: one
    // signal.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TCASViewModelTest, TargetsAreKeptUntilTheyStopReporting)
{
    report("DLH1", "3");
    report("BAW2");
    ASSERT_EQ(tcas.tcasTrafficList().size(), 2);
    // The map holds each target as a QObject pointer inside a QVariant, the form QML can use, so
    // it takes two conversions to reach the real type.
    auto* dlh = qobject_cast<TCASTrafficModel*>(tcas.tcasTrafficList().value("DLH1").value<QObject*>());
    ASSERT_TRUE(dlh);
    EXPECT_EQ(dlh->property("callsign").toString(), "DLH1");
    EXPECT_EQ(dlh->property("altitude").toInt(), 12000);
    EXPECT_EQ(dlh->property("verticalSpeed").toInt(), -500);
    EXPECT_EQ(dlh->property("xpdrMode").toString(), "1");
    EXPECT_EQ(dlh->trafficType(), TCASTrafficModel::TRAFFIC_ADVISORY);
    // The view model is the parent and so owns the target; callers must not delete it.
    EXPECT_EQ(dlh->parent(), &tcas);

    // A new report updates the same object.
    now += 15;
    // Only DLH1 is heard from at 15 s, while BAW2's last report stays at 0 s. That gives them
    // different ages at the clean-ups that follow.
    tcas.updateTraffic("DLH1", 50.1, 8.6, 11000, 240, 180, 0, "0", "4");
    // Keeping the same object matters to views that hold the pointer: they see new values rather
    // than a replaced target.
    EXPECT_EQ(tcas.target("DLH1"), dlh);
    EXPECT_EQ(dlh->altitude(), 11000);
    EXPECT_EQ(dlh->trafficType(), TCASTrafficModel::RESOLUTION_ADVISORY);

    now += 5;  // BAW2: 20 s without a report, kept
    tcas.cleanUpTraffic();
    EXPECT_TRUE(tcas.target("BAW2"));
    now += 1;  // 21 s: forgotten; DLH1 (6 s) stays
    tcas.cleanUpTraffic();
    EXPECT_FALSE(tcas.target("BAW2"));
    EXPECT_EQ(tcas.target("DLH1"), dlh);
    EXPECT_EQ(tcas.tcasTrafficList().keys(), QStringList{"DLH1"});

    // The end of the network connection forgets every target at once; new reports come back.
    tcas.clearTraffic();
    EXPECT_TRUE(tcas.tcasTrafficList().isEmpty());
    report("BAW2");
    EXPECT_EQ(tcas.tcasTrafficList().keys(), QStringList{"BAW2"});
}

TEST_F(TCASViewModelTest, TrafficLevelTexts)
{
    struct Case
    {
        QString text;
        TCASTrafficModel::TrafficType type;
    };
    // The text must match exactly. " 3" and "03" would both be 3 if parsed as numbers, yet they
    // count as other traffic, as do the unknown "5" and the empty text.
    for (const Case& c :
         {Case{"1", TCASTrafficModel::OTHER_TRAFFIC}, Case{"2", TCASTrafficModel::PROXIMATE_TRAFFIC},
          Case{"3", TCASTrafficModel::TRAFFIC_ADVISORY}, Case{"4", TCASTrafficModel::RESOLUTION_ADVISORY},
          Case{"5", TCASTrafficModel::OTHER_TRAFFIC}, Case{"", TCASTrafficModel::OTHER_TRAFFIC},
          Case{" 3", TCASTrafficModel::OTHER_TRAFFIC}, Case{"03", TCASTrafficModel::OTHER_TRAFFIC}})
        EXPECT_EQ(TCASTrafficModel::trafficTypeFromText(c.text), c.type) << c.text.toStdString();
}

TEST_F(TCASViewModelTest, AlertSoundsByModeAndCode)
{
    // The sound is compared only when sounds is true; rows with {} there just fill the field.
    struct Case
    {
        TCASViewModel::Mode mode;
        int code;
        bool sounds;
        SoundType sound;
        bool opensWindow;
    };
    // In TA the listed codes above 0 all give the same traffic sound, while in TA_RA the code
    // selects the sound. Codes 2 and 16 in TA_RA are silent yet still open the quiet window, so
    // sound and window have separate columns. Code 0, a negative code and STANDBY do neither.
    const Case cases[] = {
        {TCASViewModel::TA, 1, true, SoundType::TCAS_TRAFFIC, true},
        {TCASViewModel::TA, 2, true, SoundType::TCAS_TRAFFIC, true},
        {TCASViewModel::TA, 4, true, SoundType::TCAS_TRAFFIC, true},
        {TCASViewModel::TA, 20, true, SoundType::TCAS_TRAFFIC, true},
        {TCASViewModel::TA, 0, false, {}, false},
        {TCASViewModel::TA_RA, 1, true, SoundType::TCAS_TRAFFIC, true},
        {TCASViewModel::TA_RA, 2, false, {}, true},
        {TCASViewModel::TA_RA, 3, true, SoundType::TCAS_CLEAR, true},
        {TCASViewModel::TA_RA, 4, true, SoundType::TCAS_CLIMB, true},
        {TCASViewModel::TA_RA, 5, true, SoundType::TCAS_DESCEND, true},
        {TCASViewModel::TA_RA, 6, true, SoundType::TCAS_MONITOR_VS_1, true},
        {TCASViewModel::TA_RA, 7, true, SoundType::TCAS_MONITOR_VS_2, true},
        {TCASViewModel::TA_RA, 8, true, SoundType::TCAS_CLIMB_NOW, true},
        {TCASViewModel::TA_RA, 9, true, SoundType::TCAS_DESCEND_NOW, true},
        {TCASViewModel::TA_RA, 10, true, SoundType::TCAS_CLIMB_INCR, true},
        {TCASViewModel::TA_RA, 11, true, SoundType::TCAS_DESCEND_INCR, true},
        {TCASViewModel::TA_RA, 12, true, SoundType::TCAS_MONITOR_VS_3, true},
        {TCASViewModel::TA_RA, 13, true, SoundType::TCAS_MONITOR_VS_4, true},
        {TCASViewModel::TA_RA, 14, true, SoundType::TCAS_CLIMB_X, true},
        {TCASViewModel::TA_RA, 15, true, SoundType::TCAS_DESCEND_X, true},
        {TCASViewModel::TA_RA, 16, false, {}, true},
        {TCASViewModel::TA_RA, -1, false, {}, false},
        {TCASViewModel::STANDBY, 4, false, {}, false},
    };
    for (const Case& c : cases)
    {
        // Each case needs its own view model: a window left open by the previous case would
        // silence this one.
        TCASViewModel fresh;
        QSignalSpy spy(&fresh, &TCASViewModel::playSoundRequested);
        fresh.setMode(c.mode);
        fresh.playAlertSound(c.code);
        // This has to be fatal, because spy[0] below is only valid once a signal has been
        // recorded.
        ASSERT_EQ(spy.count(), c.sounds ? 1 : 0) << "mode " << c.mode << " code " << c.code;
        if (c.sounds)
        {
            EXPECT_EQ(spy[0].at(0).value<SoundType>(), c.sound) << "code " << c.code;
        }
        EXPECT_EQ(fresh.quietWindowOpen(), c.opensWindow) << "mode " << c.mode << " code " << c.code;
    }
}

TEST_F(TCASViewModelTest, QuietWindowSilencesAllButClearAndZero)
{
    // The quiet window must outlast the direct calls that follow and still end within the 5000 ms
    // wait further down.
    tcas.setTimings({10000, 21, 150});
    tcas.setMode(TCASViewModel::TA_RA);
    QSignalSpy alerts(&tcas, &TCASViewModel::alertPlayed);

    tcas.playAlertSound(4);
    tcas.playAlertSound(5);  // inside the window: silent
    EXPECT_EQ(played(), QList<SoundType>{SoundType::TCAS_CLIMB});
    EXPECT_EQ(alerts.count(), 1);

    tcas.playAlertSound(3);  // "clear" closes the window and sounds (opening it again)
    EXPECT_EQ(played(), (QList<SoundType>{SoundType::TCAS_CLIMB, SoundType::TCAS_CLEAR}));
    EXPECT_TRUE(tcas.quietWindowOpen());

    tcas.playAlertSound(0);  // 0 only closes it
    EXPECT_FALSE(tcas.quietWindowOpen());
    // Still the two sounds from before, climb and clear: closing the window with 0 requests none.
    EXPECT_EQ(sounds->count(), 2);
    // The same code was silent earlier inside the window; it sounds now only because 0 closed it.
    tcas.playAlertSound(5);
    EXPECT_EQ(played().last(), SoundType::TCAS_DESCEND);

    // The window closes on its own after its time.
    EXPECT_TRUE(tcas.quietWindowOpen());
    // waitUntil has to let events run here, since the window's end depends on time passing and not
    // on another alert.
    EXPECT_TRUE(waitUntil([&] { return !tcas.quietWindowOpen(); }, 5000));
    tcas.playAlertSound(4);
    EXPECT_EQ(played().last(), SoundType::TCAS_CLIMB);
    // Climb, clear, descend and climb again: the silenced 5 and the 0 are not among them.
    EXPECT_EQ(sounds->count(), 4);
}

TEST_F(TCASViewModelTest, MutedAlertsLeaveTheWindowAlone)
{
    tcas.setMode(TCASViewModel::TA_RA);
    tcas.setSoundOn(false);
    LogCapture log;
    tcas.playAlertSound(4);
    EXPECT_EQ(sounds->count(), 0);
    // A muted alert must not open the window, or an alert arriving just after the sound is
    // switched on again would be swallowed.
    EXPECT_FALSE(tcas.quietWindowOpen());
    EXPECT_TRUE(log.contains("TCAS Alert Sound Muted"));
    EXPECT_TRUE(log.contains("Play TCAS Alert: 4"));
}

TEST_F(TCASViewModelTest, ReportsFromAnotherThreadArriveInOrderOnTheGuiThread)
{
    tcas.setMode(TCASViewModel::TA_RA);
    QThread* gui = QThread::currentThread();
    QThread* created = nullptr;
    QObject::connect(&tcas, &TCASViewModel::alertPlayed, &tcas, [&] { created = QThread::currentThread(); });

    // QThread::create() leaves ownership with the caller, hence the unique_ptr.
    std::unique_ptr<QThread> io(QThread::create([this] {
        for (int i = 0; i < 100; ++i)
            tcas.updateTraffic("DLH1", 50.0, 8.0, 1000 + i, 250, 90, 0, "1", "2");
        tcas.playAlertSound(4);
    }));
    io->start();
    // wait() blocks this thread without running its event loop, so the calls handed over by the
    // worker are still queued when the next check finds no target.
    ASSERT_TRUE(io->wait(5000));
    EXPECT_FALSE(tcas.target("DLH1"));  // nothing touched off the GUI thread
    // The alert was sent after the 100 reports, so once its sound has appeared in order, every
    // report has been applied as well.
    ASSERT_TRUE(waitUntil([&] { return sounds->count() == 1; }));
    ASSERT_TRUE(tcas.target("DLH1"));
    // The last report has i = 99, which gives 1000 + 99 = 1099; an older altitude would mean that
    // reports overtook each other.
    EXPECT_EQ(tcas.target("DLH1")->altitude(), 1099);
    EXPECT_EQ(tcas.target("DLH1")->thread(), gui);
    EXPECT_EQ(created, gui);
}

TEST_F(TCASViewModelTest, RelativeAltitudeStrings)
{
    struct Case
    {
        int target;
        int own;
        int relative;
        QString text;
    };
    // The text is the difference in hundreds of feet, cut towards zero and padded to two digits:
    // 999 gives "+09" and -1500 gives "-15". Zero and small positive differences give "+00", but a
    // negative one that cuts to zero, such as -99, gives a bare "0". From 10000 up a third digit
    // appears, as in "+120".
    const Case cases[] = {
        {10500, 10000, 500, "+05"}, {8500, 10000, -1500, "-15"}, {10050, 10000, 50, "+00"},
        {9950, 10000, -50, "0"},    {10000, 10000, 0, "+00"},    {22000, 10000, 12000, "+120"},
        {10000, 10099, -99, "0"},   {9900, 10000, -100, "-01"},  {0, 12000, -12000, "-120"},
        {10999, 10000, 999, "+09"},
    };
    for (const Case& c : cases)
    {
        TCASTrafficModel target;
        target.setProperty("altitude", c.target);
        EXPECT_EQ(target.calculateRelativeAltitude(c.own), c.relative);
        EXPECT_EQ(target.calculateRelativeAltitudeString(c.own), c.text) << c.target << " vs " << c.own;
    }
}

TEST_F(TCASViewModelTest, DistanceAndBearing)
{
    struct Case
    {
        double targetLat, targetLon, ownLat, ownLon, heading;
        double distanceNm, bearing;
    };
    // The distance treats one degree of arc as 60 NM, so a one-degree step along the equator or a
    // meridian has an exact expected value.
    const double oneDegreeNm = 60.0;
    // The bearing is the course to the target, from 0 up to 2 Pi, minus the own heading, in
    // radians. Due west at heading 0 gives 3 Pi / 2, not -Pi / 2. Due south at heading 270 gives
    // Pi - 3 Pi / 2 = -Pi / 2, because the difference is not wrapped again; callers must accept
    // negative values.
    const Case cases[] = {
        {0, 1, 0, 0, 90, oneDegreeNm, 0},                  // due east, heading east
        {0, 1, 0, 0, 0, oneDegreeNm, Pi / 2},              // due east, heading north
        {0, -1, 0, 0, 0, oneDegreeNm, 3 * Pi / 2},         // due west
        {1, 0, 0, 0, 0, oneDegreeNm, 0},                   // due north
        {-1, 0, 0, 0, 270, oneDegreeNm, Pi - 3 * Pi / 2},  // due south, heading west: not normalised
        {50, 8, 50, 8, 0, 0, 0},                           // same position
    };
    for (const Case& c : cases)
    {
        TCASTrafficModel target;
        target.setProperty("latitude", c.targetLat);
        target.setProperty("longitude", c.targetLon);
        EXPECT_NEAR(target.calculateDistance(c.ownLat, c.ownLon), c.distanceNm, 1e-6);
        EXPECT_NEAR(target.calculateBearing(c.ownLat, c.ownLon, c.heading), c.bearing, 1e-9)
            << c.targetLat << "," << c.targetLon << " hdg " << c.heading;
    }

    // Frankfurt to Munich: about 161 NM on an initial course of about 127 degrees.
    TCASTrafficModel munich;
    munich.setProperty("latitude", 48.3538);
    munich.setProperty("longitude", 11.7861);
    EXPECT_NEAR(munich.calculateDistance(50.0333, 8.5706), 161.4, 0.1);
    // With heading 0 the bearing equals the initial course, converted here from radians to
    // degrees.
    EXPECT_NEAR(munich.calculateBearing(50.0333, 8.5706, 0) * 180 / Pi, 127.4, 0.1);
}
}  // namespace
