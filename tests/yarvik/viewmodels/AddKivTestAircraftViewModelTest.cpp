// The test aircraft: callsigns, the whole-degree heading, the position next to the own aircraft
// at any latitude, and what a spawn sends.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>

#include "LinkFixture.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/AddKivTestAircraftViewModel.h"

namespace
{
constexpr double Pi = 3.14159265358979323846;

// Metres between two nearby positions.
double metresBetween(double lat1, double lon1, double lat2, double lon2)
{
    // Flat-earth estimate with 111111 metres to a degree; a degree of longitude shrinks with the
    // cosine of the latitude. It suits short distances away from the poles and does not handle a
    // step across the 180 degree meridian.
    const double north = (lat2 - lat1) * 111111.0;
    const double east = (lon2 - lon1) * 111111.0 * std::cos(lat1 * Pi / 180.0);
    return std::hypot(north, east);
}

class AddKivTestAircraftViewModelTest : public ::testing::Test
{
protected:
    // Runs before the first fixture object is built, so the application exists when the members
    // are constructed.
    static void SetUpTestSuite() { ensureApp(); }

    yarvik::SimulatorData m_mirror;
    // Declared after the mirror, whose address it receives, so it is also destroyed first. The
    // client is null because the tests on this fixture never spawn.
    AddKivTestAircraftViewModel m_testAircraft{nullptr, &m_mirror};
};

TEST_F(AddKivTestAircraftViewModelTest, RefreshesNumberTheCallsignsAndSignalOnce)
{
    QSignalSpy changed(&m_testAircraft, &AddKivTestAircraftViewModel::dataChanged);
    m_testAircraft.refresh();
    EXPECT_EQ(m_testAircraft.callsign(), "KIV01");
    m_testAircraft.refresh();
    m_testAircraft.refresh();
    EXPECT_EQ(m_testAircraft.callsign(), "KIV03");
    EXPECT_EQ(changed.count(), 3);
    for (int i = 0; i < 7; ++i)
        m_testAircraft.refresh();
    // Ten refreshes in all: the number follows a fixed "KIV0" and is not padded to two digits, so
    // the tenth gives KIV010, not KIV10.
    EXPECT_EQ(m_testAircraft.callsign(), "KIV010");
    EXPECT_EQ(m_testAircraft.kiv(), "A320");
}

TEST_F(AddKivTestAircraftViewModelTest, HeadingIsAWholeNumberOfDegrees)
{
    struct
    {
        double written;
        // The fraction is cut towards zero before the wrap into 0 to 359: -10.5 becomes -10, then
        // 350, where rounding down first would give 349. Likewise 725 loses two full turns and
        // leaves 5.
        double stored;
    } cases[] = {{12.7, 12}, {359.9, 359}, {360.0, 0}, {-10.5, 350}, {725.0, 5}};
    for (const auto& c : cases)
    {
        m_testAircraft.setHeading(c.written);
        EXPECT_EQ(m_testAircraft.heading(), c.stored) << c.written;
    }
    // A write that truncates to the stored number still tells the views (they show the edit).
    m_testAircraft.setHeading(12);
    QSignalSpy changed(&m_testAircraft, &AddKivTestAircraftViewModel::dataChanged);
    m_testAircraft.setHeading(12.4);
    EXPECT_EQ(changed.count(), 1);
    // Writing exactly the stored number is no change, so the count stays at the one signal from
    // 12.4.
    m_testAircraft.setHeading(12);
    EXPECT_EQ(changed.count(), 1);

    // A heading taken from the mirror is cut in the same way; rounding would give 360, which is
    // outside the range.
    m_mirror.setAttitude(0, 0, 359.9);
    m_testAircraft.refresh();
    EXPECT_EQ(m_testAircraft.heading(), 359);
}

TEST_F(AddKivTestAircraftViewModelTest, AppearsFiftyMetresAheadRightAtEveryLatitude)
{
    struct
    {
        double latitude, longitude, heading;
    } places[] = {{48.35378, 11.78609, 0},   {0, 0, 90},
                  {-33.9461, 151.1772, 180}, {78.2461, 15.4656, 270},
                  {89.99, 179.9999, 45},     {-89.99, -179.9999, 300}};
    for (const auto& p : places)
    {
        m_mirror.setPosition(p.latitude, p.longitude, 1000, true, 1000);
        m_mirror.setAttitude(0, 0, p.heading);
        m_testAircraft.refresh();
        const double lat = m_testAircraft.latitude();
        const double lon = m_testAircraft.longitude();
        EXPECT_LE(std::abs(lat), 90.0);
        EXPECT_LE(std::abs(lon), 180.0);
        EXPECT_EQ(std::round(lat * 1e6) / 1e6, lat);  // six decimals
        // Near the poles only the ranges and decimals are checked. At latitude 89.99 a degree of
        // longitude is about 19 metres, so 50 metres east of 179.9999 passes the 180 degree
        // meridian and the plain longitude difference below would be useless.
        if (std::abs(p.latitude) < 89)
        {
            // Six decimals are steps of about 0.11 metres, so rounding stays well within the half
            // metre allowed.
            EXPECT_NEAR(metresBetween(p.latitude, p.longitude, lat, lon), 50.0, 0.5) << p.latitude;
            // Ahead and to the right: the bearing to the test aircraft is the heading plus 45 degrees.
            const double north = (lat - p.latitude) * 111111.0;
            const double east = (lon - p.longitude) * 111111.0 * std::cos(p.latitude * Pi / 180.0);
            // atan2 gives -180 to 180; adding 360 and taking the remainder maps it to a compass
            // bearing. Heading 180 expects 225, which atan2 reports as -135.
            const double bearing = std::fmod(std::atan2(east, north) * 180.0 / Pi + 360.0, 360.0);
            EXPECT_NEAR(bearing, std::fmod(p.heading + 45.0, 360.0), 1.0) << p.latitude;
        }
    }
}

using AddKivTestAircraftSpawnTest = LinkFixture;

TEST_F(AddKivTestAircraftSpawnTest, SendsTheFieldsAsTheyAreNow)
{
    establish();
    AddKivTestAircraftViewModel testAircraft(m_client.get(), m_mirror.get());
    testAircraft.setCallsign("TEST1");  // edited in the popup
    testAircraft.setKiv("B738DLH");
    testAircraft.setLatitude(48.5);
    testAircraft.setLongitude(11.25);
    testAircraft.setHeading(271.9);
    testAircraft.spawnAircraft();
    // Longitude goes out before latitude, the reverse of the order they were set in, and the
    // heading 271.9 is sent as the stored 271.
    EXPECT_EQ(m_peer.NextLine(), "CL_REQUEST_ADD_TEST_AIRCRAFT TEST1 B738DLH 11.25 48.5 271");
}
}
