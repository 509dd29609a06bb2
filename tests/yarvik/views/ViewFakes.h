#pragma once
// Registers what the views import besides their module: the real simulator-data mirror and
// settings (one fresh object per engine) and the QML stand-ins of the view models (qrc:/fakes/),
// except those a test registers itself (`real`).

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/models/ModelTypes.h"
#include "yarvik/qml/ViewTypes.h"

inline void registerViewFakes(const QStringList& real = {})
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    registerModelTypes();
    registerViewTypes();

    qmlRegisterSingletonType<yarvik::SimulatorData>(
        "Yarvik.SimulatorData", 1, 0, "SimulatorData",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new yarvik::SimulatorData; });
    qmlRegisterSingletonType<ExternalUIConfiguration>(
        "Yarvik.Configuration", 1, 0, "ExternalUIConfiguration",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new ExternalUIConfiguration; });
    for (const char* name :
         {"MainViewModel", "AudioSettingsViewModel", "ClockViewModel", "ConnectViewModel", "LoginViewModel",
          "NetworkConnectViewModel", "TCASViewModel", "AutoUnicomViewModel", "AddKivTestAircraftViewModel"})
    {
        if (real.contains(QLatin1String(name)))
            continue;
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/fakes/%1.qml").arg(QLatin1String(name))),
                                 "Yarvik.ViewModels", 1, 0, name);
    }
}
