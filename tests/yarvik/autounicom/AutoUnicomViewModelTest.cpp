// The Auto UNICOM view model as QML sees it, and the composer that reads the flight plan model.

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QSignalSpy>

#include "yarvik/models/FlightPlanModel.h"
#include "yarvik/viewmodels/AutoUnicomComposer.h"
#include "yarvik/viewmodels/AutoUnicomViewModel.h"

namespace
{
using VM = AutoUnicomViewModel;

TEST(AutoUnicomViewModel, startsWithItsDefaults)
{
    VM vm;
    EXPECT_EQ(vm.transitionAltitude(), 10000);
    EXPECT_EQ(vm.transitionLevel(), 110);
    EXPECT_TRUE(vm.holdAsPublished());
    EXPECT_EQ(vm.holdInboundTrack(), 180);
    EXPECT_FALSE(vm.diversionActive());
    EXPECT_EQ(vm.flightStage(), VM::NONE);
    EXPECT_EQ(vm.oceanicMode(), VM::NAT);
    // These four have defaults other than zero and are checked by value above. The loop covers all
    // other properties, so a property added later has to start empty, false or zero, or be listed
    // here.
    const QSet<QByteArray> nonZero = {"transitionAltitude", "transitionLevel", "holdAsPublished", "holdInboundTrack"};
    const QMetaObject* meta = vm.metaObject();
    // Starting at propertyOffset leaves out the properties inherited from QObject, such as
    // objectName.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
    {
        const QMetaProperty property = meta->property(i);
        if (nonZero.contains(property.name()))
            continue;
        const QVariant value = property.read(&vm);
        if (value.typeId() == QMetaType::QString)
            EXPECT_TRUE(value.toString().isEmpty()) << property.name();
        else
            EXPECT_EQ(value.toInt(), 0) << property.name();
    }
}

// Every property: writable, and a write signals dataChanged exactly when the value changes.
TEST(AutoUnicomViewModel, everyPropertySignalsOnlyRealChanges)
{
    VM vm;
    QSignalSpy changes(&vm, &VM::dataChanged);
    const QMetaObject* meta = vm.metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
    {
        const QMetaProperty property = meta->property(i);
        ASSERT_TRUE(property.isWritable()) << property.name();
        // A property declared without a notify signal fails here too, because the invalid method
        // it returns has an empty name.
        ASSERT_EQ(property.notifySignal().name(), "dataChanged") << property.name();
        const QVariant before = property.read(&vm);
        QVariant other;
        // The second value must differ from the default: an empty string becomes "X", a flag is
        // inverted, and numbers go up by one, for example 180 to 181. Enumerations take the
        // default branch as well and are written as integers.
        switch (before.typeId())
        {
        case QMetaType::QString: other = QStringLiteral("X"); break;
        case QMetaType::Bool: other = !before.toBool(); break;
        default: other = before.toInt() + 1; break;
        }
        // Clearing makes the counts below belong to this property alone: 0 after writing the old
        // value back, 1 after the new value, and still 1 when that value is written again.
        changes.clear();
        ASSERT_TRUE(property.write(&vm, before)) << property.name();
        EXPECT_EQ(changes.count(), 0) << property.name();
        ASSERT_TRUE(property.write(&vm, other)) << property.name();
        EXPECT_EQ(changes.count(), 1) << property.name();
        EXPECT_NE(property.read(&vm), before) << property.name();
        ASSERT_TRUE(property.write(&vm, other)) << property.name();
        EXPECT_EQ(changes.count(), 1) << property.name();
    }
}

TEST(AutoUnicomViewModel, enumerationsReadByName)
{
    // The numbers are pinned as well as the names, so inserting or reordering an enumerator shows
    // up here. A misspelt or removed name gives -1.
    const QMetaObject& meta = VM::staticMetaObject;
    const QMetaEnum stages = meta.enumerator(meta.indexOfEnumerator("FlightStage"));
    EXPECT_EQ(stages.keyToValue("PUSH_AND_START"), 1);
    EXPECT_EQ(stages.keyToValue("SHORT_FINAL"), 16);
    EXPECT_EQ(stages.keyToValue("DIVERTING"), 22);
    EXPECT_EQ(stages.keyToValue("END_OF_FLIGHT"), 30);
    const QMetaEnum modes = meta.enumerator(meta.indexOfEnumerator("OceanicMode"));
    EXPECT_EQ(modes.keyToValue("RANDOM_ROUTING"), 2);
}

TEST(AutoUnicomComposer, writesThePlansAirportsAndBuildsFromThem)
{
    VM vm;
    AutoUnicomComposer composer(&vm);
    FlightPlanModel plan;
    // The expectations below rest on these fields: V for VFR, C172 as the type, EDFE and EDFM as
    // departure and arrival, A045 as the level and EDFZ as the only alternate.
    plan.onFlightPlanReceived(
        QStringLiteral("DEABC::V:1/C172/L-SDFGW/C:N0100:EDFE:930::A045:EDFM:0:45:::EDFZ:RMK/TCAS:DCT:G::"));
    vm.setFlightStage(VM::PUSH_AND_START);
    vm.setParkingType(QStringLiteral("GA Apron"));

    // Composing does two things: it returns the report and copies the plan's airports into the
    // view model, which is why the getters are read after the call.
    QVariantMap result = composer.compose(&plan, true);
    EXPECT_EQ(result.value("message").toString(), "EDFE Traffic, VFR C172 on the GA Apron, starting engines");
    EXPECT_TRUE(result.value("errorMessages").toStringList().isEmpty());
    EXPECT_EQ(vm.departureAirport(), "EDFE");
    EXPECT_EQ(vm.arrivalAirport(), "EDFM");
    EXPECT_EQ(vm.firstAlternateAirport(), "EDFZ");
    EXPECT_EQ(vm.secondAlternateAirport(), "");

    // The altitude being passed comes from the view model and is formatted, whereas the planned
    // level appears as the plan spells it, A045.
    vm.setFlightStage(VM::ON_CLIMB);
    vm.setAltitude(2000);
    EXPECT_EQ(composer.compose(&plan, false).value("message").toString(),
              "Traffic, C172 climbing out of EDFE, passing 2000ft for A045");

    // Without a valid plan every flight-plan value is empty, in the report and in the view model.
    plan.clear();
    vm.setFlightStage(VM::END_OF_FLIGHT);
    // The view model still holds EDFE and EDFZ from the earlier calls, so the empty airports below
    // prove that composing overwrites old values. The closing sentence arrives in errorMessages,
    // not in message.
    result = composer.compose(&plan, true);
    EXPECT_EQ(result.value("errorMessages").toStringList(), QStringList{"Thank you for using Auto Unicom."});
    EXPECT_EQ(vm.departureAirport(), "");
    EXPECT_EQ(vm.firstAlternateAirport(), "");
    // A null plan is accepted and gives an empty message.
    EXPECT_EQ(composer.compose(nullptr, true).value("message").toString(), "");
}

TEST(AutoUnicomComposer, followsTheViewModelsTransitionAndIntentions)
{
    VM vm;
    AutoUnicomComposer composer(&vm);
    vm.setAltitude(6000);
    vm.setPressureAltitude(6040);
    EXPECT_EQ(composer.currentAltitudeText(false), "6000ft");
    // The composer reads the transition at each call, not once at construction: 6000 was below the
    // default of 10000, but is above 5000, so the pressure altitude 6040 now gives FL60.
    vm.setTransitionAltitude(5000);
    EXPECT_EQ(composer.currentAltitudeText(false), "FL60");
    EXPECT_EQ(composer.altitudeText(4000, false), "4000ft");
    // With the level at 60, 6040 rounds to 60, which is not below it, so the level is shown.
    vm.setTransitionLevel(60);
    EXPECT_EQ(composer.currentAltitudeText(true), "FL60");
    EXPECT_EQ(composer.formatAltitude(4550), "4600ft");
    // The plain formatters ignore the transition: 4550 is below 5000 and still becomes FL46 when a
    // level is asked for.
    EXPECT_EQ(composer.formatFlightLevel(4550), "FL46");

    // The composer's nextFlightStage takes only the sent stage and gets the intention from the
    // view model. Left empty, it would lead to RUNWAY_VACATED.
    vm.setCircIntentions(QStringLiteral("Touch And Go"));
    EXPECT_EQ(composer.nextFlightStage(VM::ON_FINAL_VFR), VM::DOWNWIND);
    EXPECT_TRUE(composer.showsEnrouteAfterSending(VM::ON_CLIMB));
}
}
