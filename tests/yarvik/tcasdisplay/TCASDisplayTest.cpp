// The TCAS display's snapshot of the real view model, traffic models and mirror, and the painter's
// picture of it: the path the program takes, which the views' tests (QML stand-ins) do not.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

#include "QtTestSupport.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/models/TCASTrafficModel.h"
#include "yarvik/qml/TCASDisplayPainter.h"
#include "yarvik/qml/TCASDisplaySnapshot.h"
#include "yarvik/viewmodels/TCASViewModel.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
constexpr double OwnLatitude = 50.0;
constexpr double OwnLongitude = 8.5;
constexpr int OwnAltitude = 10000;
// One nautical mile is one minute of latitude.
constexpr double Mile = 1.0 / 60.0;

class TCASDisplayTest : public ::testing::Test
{
protected:
    // Before the members: the view model's timers and the painter's font need the application.
    static void SetUpTestSuite() { ensureApp(); }

    void SetUp() override
    {
        simulator.setPosition(OwnLatitude, OwnLongitude, OwnAltitude, false, OwnAltitude);
        tcas.setMode(TCASViewModel::TA_RA);
        tcas.setFilter(TCASViewModel::ALL);
        tcas.setRange(10);
    }

    // A target that many miles north of the own aircraft.
    void report(const QString& callsign, double milesNorth, int relativeAltitude, int verticalSpeed,
                const QString& xpdrMode, const QString& level)
    {
        tcas.updateTraffic(callsign, OwnLatitude + milesNorth * Mile, OwnLongitude, OwnAltitude + relativeAltitude, 250,
                           90, verticalSpeed, xpdrMode, level);
    }

    QImage paint(const TCASDisplaySnapshot& snapshot)
    {
        QImage image(440, 440, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);  // the display covers every pixel
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        displayPainter.paint(painter, QSizeF(440, 440), snapshot);
        return image;
    }

    yarvik::SimulatorData simulator;
    TCASViewModel tcas;
    TCASDisplayPainter displayPainter;
};
}  // namespace

TEST_F(TCASDisplayTest, SnapshotReadsTheTrafficOnceInCallsignOrder)
{
    report("ZZZ9", 5, 500, -600, "C", "4");
    report("AAA1", 2, -1200, 0, "0", "4");  // transponder off
    report("MMM5", 3, -1200, 800, "C", "3");

    TCASDisplaySnapshot snapshot = TCASDisplaySnapshot::read(&tcas, &simulator);
    EXPECT_EQ(snapshot.range, 10);
    EXPECT_EQ(snapshot.mode, TCASDisplaySnapshot::TA_RA);
    EXPECT_EQ(snapshot.filter, TCASDisplaySnapshot::ALL);
    ASSERT_EQ(snapshot.targets.size(), 2u);
    const TCASDisplaySnapshot::Target& first = snapshot.targets[0];
    EXPECT_NEAR(first.distance, 3, 1e-6);
    EXPECT_EQ(first.relativeAltitude, -1200);
    EXPECT_EQ(first.label, "-12");
    EXPECT_EQ(first.trafficType, TCASTrafficModel::TRAFFIC_ADVISORY);
    EXPECT_EQ(first.verticalSpeed, 800);
    const TCASDisplaySnapshot::Target& second = snapshot.targets[1];
    EXPECT_NEAR(second.distance, 5, 1e-6);
    EXPECT_NEAR(second.bearing, 0, 1e-9);
    EXPECT_EQ(second.label, "+05");
    EXPECT_EQ(second.trafficType, TCASTrafficModel::RESOLUTION_ADVISORY);

    // The own heading turns the picture: heading east puts a target to the north on the left.
    simulator.setAttitude(0, 0, 90);
    snapshot = TCASDisplaySnapshot::read(&tcas, &simulator);
    EXPECT_NEAR(std::remainder(snapshot.targets[1].bearing, 2 * M_PI), -M_PI / 2, 1e-9);

    tcas.setMode(TCASViewModel::STANDBY);
    snapshot = TCASDisplaySnapshot::read(&tcas, &simulator);
    EXPECT_EQ(snapshot.mode, TCASDisplaySnapshot::STANDBY);
    EXPECT_TRUE(snapshot.targets.empty()) << "standby draws no traffic and reads none";
}

TEST_F(TCASDisplayTest, PaintPlacesATargetFiveMilesAheadHalfARadiusUp)
{
    report("DLH1", 5, 500, -600, "C", "4");
    QImage image = paint(TCASDisplaySnapshot::read(&tcas, &simulator));
    // A 440 by 440 display: centre (220, 220), radius 210; at range 10, 5 NM lie 105 pixels up.
    EXPECT_EQ(image.pixelColor(220, 115), QColor(Qt::red));
    const QColor body = image.pixelColor(220, 230);  // a 1.5-pixel line covers three quarters of it
    EXPECT_TRUE(body.red() > 150 && body.green() > 150 && body.blue() == 0) << "own-ship body";
    EXPECT_EQ(image.pixelColor(2, 437), QColor(Qt::black)) << "background";

    // The same paint again reuses the cached rings and labels and gives the same picture.
    EXPECT_EQ(paint(TCASDisplaySnapshot::read(&tcas, &simulator)), image);

    // Outside the filter, or beyond the range, the target is not drawn.
    tcas.setFilter(TCASViewModel::BELOW);
    report("DLH1", 5, 2800, -600, "C", "4");
    EXPECT_EQ(paint(TCASDisplaySnapshot::read(&tcas, &simulator)).pixelColor(220, 115), QColor(Qt::black));
    tcas.setFilter(TCASViewModel::ALL);
    tcas.setRange(3);
    EXPECT_EQ(paint(TCASDisplaySnapshot::read(&tcas, &simulator)).pixelColor(220, 115), QColor(Qt::black));
}
