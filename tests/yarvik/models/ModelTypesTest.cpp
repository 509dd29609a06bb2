// The models as QML sees them: the search proxy created by a view over a Kiv list, the other
// types known but not creatable, and rows read with get() from JavaScript.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include "ModelTestSupport.h"
#include "yarvik/models/FlightPlanModel.h"
#include "yarvik/models/KivAircraftListModel.h"
#include "yarvik/models/ModelTypes.h"

namespace
{
// Runs a small QML document against models built in C++ and compares what its bindings and
// functions give with the known rows. The types are registered first, then the models are filled
// and set as context properties, and only then is the component created, since its bindings read
// them while it is being built. Values come back either as properties of the root object or
// through functions invoked by name. A second component checks that a type meant to come from C++
// cannot be created from QML.
TEST(ModelTypesTest, ViewsCreateTheSearchProxyAndReadRowsByName)
{
    ensureApp();
    // The static initialiser runs once per process, so repeating the test in the same process does
    // not register the types again.
    static const bool registered = (registerModelTypes(), true);
    (void)registered;

    KivAircraftListModel kiv(nullptr);
    kiv.createKivListModel("A320", "A320-200", "Airbus")->createKiv("A320DLH", "Lufthansa");
    kiv.createKivListModel("B738", "737-800", "Boeing");
    kiv.createKivListModel("A321", "A321-200", "Airbus");

    QQmlEngine engine;
    FlightPlanModel plan;
    plan.onFlightPlanReceived("DLH4AB::I:1/A320/M:N0450:EDDF:930::F350:EDDM:0:45:::EDDN:RMK/TCAS:ANEKI Y163:S::");
    engine.rootContext()->setContextProperty("kivList", &kiv);
    engine.rootContext()->setContextProperty("plan", &plan);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Yarvik 1.0
        QtObject {
            property SearchModel search: SearchModel {
                sourceModel: kivList
                filterRole: KivAircraftListModel.AircraftCodeRole
                Component.onCompleted: setFilterFixedString("a3")
            }
            function found() { return search.rowCount() }
            function roleName() { return search.filterRoleName }
            function sourceRow() { return search.mapToSource(search.index(1, 0)).row }
            property string firstCode: kivList.get(0)?.code ?? ""
            property string missingCode: kivList.get(5)?.code ?? "none"
            property string livery: kivList.getKivListModelByIndex(0).get(0).kivName
            property string planStatus: plan.statusText
            property string planRoute: plan.route
            property string planType: plan.aircraftType()
            property string planText: plan.formattedFP()
        })",
                      QUrl("qrc:/test.qml"));
    // A load or binding-type error gives a null object, with the reason in errorString(). Being
    // declared last, root is destroyed before the models its bindings read.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    // A QML function without a declared type returns a QVariant, so the result has to be taken as
    // one. A failed call is reported with the function's name and leaves the result invalid, which
    // the comparisons then also catch.
    const auto call = [&](const char* function) {
        QVariant result;
        EXPECT_TRUE(QMetaObject::invokeMethod(root.get(), function, Q_RETURN_ARG(QVariant, result))) << function;
        return result;
    };
    EXPECT_EQ(call("found").toInt(), 2);
    EXPECT_EQ(call("roleName").toString(), "code");
    // The filter keeps A320 and A321, source rows 0 and 2, so proxy row 1 maps to 2.
    EXPECT_EQ(call("sourceRow").toInt(), 2);
    EXPECT_EQ(root->property("firstCode").toString(), "A320");
    // There are three rows, so get(5) has no code to read; the optional chaining gives undefined
    // and the fallback "none" applies.
    EXPECT_EQ(root->property("missingCode").toString(), "none");
    EXPECT_EQ(root->property("livery").toString(), "A320DLH");
    EXPECT_EQ(root->property("planStatus").toString(), "(EDDF - EDDM)");
    EXPECT_EQ(root->property("planRoute").toString(), "ANEKI Y163");
    EXPECT_EQ(root->property("planType").toString(), "A320");
    EXPECT_TRUE(root->property("planText").toString().startsWith("(FPL-DLH4AB-IS\n"));

    QQmlComponent uncreatable(&engine);
    uncreatable.setData("import Yarvik 1.0\nFlightPlanModel {}", QUrl("qrc:/uncreatable.qml"));
    std::unique_ptr<QObject> none(uncreatable.create());
    EXPECT_FALSE(none);
    EXPECT_TRUE(uncreatable.errorString().contains("come from the view models"));
}
}  // namespace
