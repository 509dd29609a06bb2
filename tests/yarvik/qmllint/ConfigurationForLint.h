#pragma once
// The settings start-up registers as the singleton Yarvik.Configuration (wiring/SettingsWiring.cpp),
// described for the QML linter. Never linked into a program: the instance is the program's own, so
// create() is declared for the registration code to compile and is defined nowhere.

#include <QtQml/qqml.h>

#include "yarvik/services/ExternalUIConfiguration.h"

struct ExternalUIConfigurationForLint
{
    Q_GADGET
    QML_FOREIGN(ExternalUIConfiguration)
    QML_NAMED_ELEMENT(ExternalUIConfiguration)
    QML_SINGLETON
public:
    static ExternalUIConfiguration* create(QQmlEngine*, QJSEngine*);
};
