#pragma once
// Registers what the views import besides their module: the real simulator-data mirror and
// settings (one fresh object per engine) and the QML stand-ins of the view models (qrc:/fakes/),
// except those a test registers itself (`real`).

#include <QDir>
#include <QFileInfo>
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
    // Every stand-in of the resources' fakes folder, registered under its file's name.
    const QStringList fakes = QDir(QStringLiteral(":/fakes")).entryList({QStringLiteral("*.qml")}, QDir::Files);
    for (const QString& file : fakes)
    {
        const QString name = QFileInfo(file).completeBaseName();
        if (real.contains(name))
            continue;
        static QList<QByteArray> names;  // the registration keeps the name's pointer
        names.append(name.toUtf8());
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/fakes/") + file), "Yarvik.ViewModels", 1, 0,
                                 names.constLast().constData());
    }
}
