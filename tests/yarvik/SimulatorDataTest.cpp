// The mirror of the plugin's state: rounding, change-only signals and who hears a SELCAL call.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "QtTestSupport.h"
#include "yarvik/link/SimulatorData.h"

using yarvik::SimulatorData;

// Drives SimulatorData through its setters and reads back the values, the change signals and the
// SELCAL decision. Each test makes its own instance after ensureApp(), so no state passes from one
// test to the next. Signals are counted with QSignalSpy objects made before the setters under test
// run, because a spy records only what is emitted after it is connected. Repeated or unusable
// input must leave those counts as they were.
TEST(SimulatorData, StartsWithTheInitialValues)
{
    ensureApp();
    SimulatorData data;
    EXPECT_TRUE(data.onGround());
    EXPECT_EQ(data.networkStatus(), SimulatorData::DISCONNECTED);
    EXPECT_EQ(data.radioActive(), 1);
    EXPECT_EQ(data.xpdrMode(), SimulatorData::STANDBY);
    EXPECT_FALSE(data.radioDualReceive());
    EXPECT_FALSE(data.tagging());
    EXPECT_EQ(data.altitude(), 0);
}

TEST(SimulatorData, PositionRoundsAltitudesAndSignalsOnlyTheirChange)
{
    ensureApp();
    SimulatorData data;
    QSignalSpy altitude(&data, &SimulatorData::altitudeChanged);
    QSignalSpy ground(&data, &SimulatorData::onGroundChanged);

    data.setPosition(48.1, 11.5, 1234.5, true, 1200.0);
    EXPECT_EQ(data.altitude(), 1235);
    EXPECT_EQ(data.pressureAltitude(), 1200);
    // Altitude and pressure altitude both changed in this one call, yet the signal comes once: it
    // stands for the pair.
    EXPECT_EQ(altitude.count(), 1);

    data.setPosition(49.0, 12.0, 1234.6, true, 1200.2);  // same whole feet, new position
    EXPECT_EQ(altitude.count(), 1);
    EXPECT_DOUBLE_EQ(data.latitude(), 49.0);
    EXPECT_DOUBLE_EQ(data.longitude(), 12.0);

    data.setPosition(49.0, 12.0, 1234.6, true, 1300.0);  // pressure altitude alone
    EXPECT_EQ(altitude.count(), 2);
    // The calls so far passed true, which is also the initial value, so there was no change to
    // signal.
    EXPECT_EQ(ground.count(), 0);
    data.setPosition(49.0, 12.0, -2.5, false, 0.0);
    EXPECT_EQ(data.altitude(), -3);  // halves away from zero
    EXPECT_EQ(ground.count(), 1);
}

TEST(SimulatorData, RoundedAltitudeAndHeading)
{
    ensureApp();
    SimulatorData data;
    const struct
    {
        double altitude;
        // Cut to whole hundreds towards zero, not rounded: 1299 gives 1200, and -150 gives -100
        // rather than -200.
        int rounded;
    } altitudes[] = {{1299, 1200}, {-150, -100}, {99, 0}, {35000, 35000}};
    for (const auto& c : altitudes)
    {
        data.setPosition(0, 0, c.altitude, false, 0);
        EXPECT_EQ(data.roundedAltitude(), c.rounded) << c.altitude;
    }
    const struct
    {
        double heading;
        // Cut down to whole tens: 359.9 gives 350, so the heading must not first be rounded up to
        // 360.
        int rounded;
    } headings[] = {{5.0, 0}, {355.0, 350}, {359.9, 350}, {10.0, 10}};
    for (const auto& c : headings)
    {
        data.setAttitude(1.0, 2.0, c.heading);
        EXPECT_EQ(data.roundedHeading(), c.rounded) << c.heading;
    }
}

TEST(SimulatorData, SettersSignalOnlyChanges)
{
    ensureApp();
    SimulatorData data;
    QSignalSpy stations(&data, &SimulatorData::radioCom1EmittingStationsChanged);
    QSignalSpy name(&data, &SimulatorData::radioCom2NameChanged);
    QSignalSpy status(&data, &SimulatorData::networkStatusChanged);

    data.setRadioCom1EmittingStations({"EDDF_TWR", "EDDF_GND"});
    data.setRadioCom1EmittingStations({"EDDF_TWR", "EDDF_GND"});
    EXPECT_EQ(stations.count(), 1);
    data.setRadioCom1EmittingStations({"EDDF_GND", "EDDF_TWR"});  // another order is a change
    EXPECT_EQ(stations.count(), 2);

    data.setRadioCom2Name("Langen Radar");
    data.setRadioCom2Name("Langen Radar");
    EXPECT_EQ(name.count(), 1);

    data.setNetworkStatus(SimulatorData::CONNECTED);
    // 2 is the number of CONNECTED, so this repeats the state already set and must stay silent.
    data.setNetworkStatus(2);
    EXPECT_EQ(status.count(), 1);
}

// Numbers from the link that are no transponder mode or no network state change nothing.
TEST(SimulatorData, ALinkNumberThatIsNoModeOrStateChangesNothing)
{
    ensureApp();
    SimulatorData data;
    QSignalSpy mode(&data, &SimulatorData::xpdrModeChanged);
    QSignalSpy status(&data, &SimulatorData::networkStatusChanged);
    data.setXpdrMode(1);
    data.setNetworkStatus(1);
    // Both values are now off their initial ones, so a refused number that reset them would show
    // below.
    ASSERT_EQ(data.xpdrMode(), SimulatorData::ALTICODER);
    ASSERT_EQ(data.networkStatus(), SimulatorData::CONNECTING);
    data.setXpdrMode(2);  // a network state, but no mode
    for (int neither : {3, 4, 255, -1})
    {
        data.setXpdrMode(neither);
        data.setNetworkStatus(neither);
    }
    EXPECT_EQ(data.xpdrMode(), SimulatorData::ALTICODER);
    EXPECT_EQ(data.networkStatus(), SimulatorData::CONNECTING);
    EXPECT_EQ(mode.count(), 1);
    EXPECT_EQ(status.count(), 1);
    // A valid number is still taken after the refused ones.
    data.setXpdrMode(0);
    EXPECT_EQ(data.xpdrMode(), SimulatorData::STANDBY);
}

TEST(SimulatorData, SelcalIsHeardOnTheActiveRadioOrBothWithDualReceive)
{
    ensureApp();
    SimulatorData data;
    data.setRadioCom1Freq(122800);
    data.setRadioCom2Freq(121500);
    data.setRadioActive(2);
    // Radio 2 is active and dual receive is still off, so a call on radio 1's frequency goes
    // unheard.
    EXPECT_FALSE(data.isSELCALTonePlayed(122800));
    EXPECT_TRUE(data.isSELCALTonePlayed(121500));
    data.setRadioDualReceive(true);
    EXPECT_TRUE(data.isSELCALTonePlayed(122800));
    // Dual receive adds the other radio's frequency; one tuned on neither radio stays unheard.
    EXPECT_FALSE(data.isSELCALTonePlayed(118000));
    data.setRadioDualReceive(false);
    data.setRadioActive(1);
    EXPECT_TRUE(data.isSELCALTonePlayed(122800));
    EXPECT_FALSE(data.isSELCALTonePlayed(121500));
}
YARVIK_TEST_APP_ENVIRONMENT;
