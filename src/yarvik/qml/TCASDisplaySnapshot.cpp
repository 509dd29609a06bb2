#include "yarvik/qml/TCASDisplaySnapshot.h"

#include <QJSValue>
#include <QMetaMethod>
#include <QMetaObject>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "yarvik/link/SimulatorData.h"
#include "yarvik/models/TCASTrafficModel.h"

namespace
{
struct OwnAircraft
{
    double latitude = 0;
    double longitude = 0;
    double heading = 0;
    int altitude = 0;
};

// A transponder reported as "0" is off: such a target is never drawn.
bool transponderOff(const QString& xpdrMode) { return xpdrMode == QLatin1String("0"); }

bool readTrafficModel(const TCASTrafficModel& model, const OwnAircraft& own, TCASDisplaySnapshot::Target& target)
{
    if (transponderOff(model.xpdrMode()))
        return false;
    target.bearing = model.calculateBearing(own.latitude, own.longitude, own.heading);
    target.distance = model.calculateDistance(own.latitude, own.longitude);
    target.relativeAltitude = model.calculateRelativeAltitude(own.altitude);
    target.label = model.calculateRelativeAltitudeString(own.altitude);
    target.trafficType = model.trafficType();
    target.verticalSpeed = model.verticalSpeed();
    return true;
}

// Calls a function of a QML object by name, with as many of the arguments as it declares.
QVariant call(QObject* object, const char* name, std::initializer_list<QVariant> args)
{
    const QMetaObject* meta = object->metaObject();
    for (int i = meta->methodCount() - 1; i >= 0; --i)
    {
        const QMetaMethod method = meta->method(i);
        if (method.name() != name)
            continue;
        std::array<QGenericArgument, 3> passed{};
        const int count = std::min({method.parameterCount(), int(args.size()), int(passed.size())});
        for (int a = 0; a < count; ++a)
            passed[size_t(a)] = Q_ARG(QVariant, *(args.begin() + a));
        QVariant result;
        method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QVariant, result), passed[0], passed[1], passed[2]);
        return result;
    }
    return {};
}

// An object that only has the traffic model's members by name (a QML object): its functions take
// and return plain values.
bool readByName(QObject* object, const OwnAircraft& own, TCASDisplaySnapshot::Target& target)
{
    if (transponderOff(object->property("xpdrMode").toString()))
        return false;
    target.bearing = call(object, "calculateBearing", {own.latitude, own.longitude, own.heading}).toDouble();
    target.distance = call(object, "calculateDistance", {own.latitude, own.longitude}).toDouble();
    target.relativeAltitude = call(object, "calculateRelativeAltitude", {own.altitude}).toInt();
    target.label = call(object, "calculateRelativeAltitudeString", {own.altitude}).toString();
    target.trafficType = object->property("trafficType").toInt();
    target.verticalSpeed = object->property("verticalSpeed").toInt();
    return true;
}

// The traffic map of the view model; a script object when the view model is itself written in QML.
QVariantMap trafficOf(QObject* viewModel)
{
    QVariant traffic = viewModel->property("tcasTrafficList");
    if (traffic.metaType() == QMetaType::fromType<QJSValue>())
        traffic = traffic.value<QJSValue>().toVariant();
    return traffic.toMap();
}
}  // namespace

TCASDisplaySnapshot TCASDisplaySnapshot::read(QObject* viewModel, QObject* simulatorData)
{
    TCASDisplaySnapshot snapshot;
    if (!viewModel)
        return snapshot;
    snapshot.range = viewModel->property("range").toInt();
    snapshot.mode = viewModel->property("mode").toInt();
    snapshot.filter = viewModel->property("filter").toInt();
    if (snapshot.mode == STANDBY)
        return snapshot;

    OwnAircraft own;
    if (const auto* mirror = qobject_cast<const yarvik::SimulatorData*>(simulatorData))
        own = {mirror->latitude(), mirror->longitude(), mirror->heading(), mirror->altitude()};

    // A QVariantMap iterates in ascending order of its keys, the callsigns.
    const QVariantMap traffic = trafficOf(viewModel);
    snapshot.targets.reserve(size_t(traffic.size()));
    for (auto it = traffic.cbegin(); it != traffic.cend(); ++it)
    {
        QObject* object = it.value().value<QObject*>();
        if (!object)
            continue;
        Target target;
        const auto* model = qobject_cast<const TCASTrafficModel*>(object);
        if (model ? readTrafficModel(*model, own, target) : readByName(object, own, target))
            snapshot.targets.push_back(std::move(target));
    }
    return snapshot;
}
