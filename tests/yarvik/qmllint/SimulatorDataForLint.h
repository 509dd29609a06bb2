#pragma once
// The mirror start-up registers as the singleton Yarvik.SimulatorData (wiring/LinkWiring.cpp),
// described for the QML linter. Never linked into a program: the instance is the program's own, so
// create() is declared for the registration code to compile and is defined nowhere.

#include <QtQml/qqml.h>

#include "yarvik/link/SimulatorData.h"

struct SimulatorDataForLint
{
    Q_GADGET
    QML_FOREIGN(yarvik::SimulatorData)
    QML_NAMED_ELEMENT(SimulatorData)
    QML_SINGLETON
public:
    static yarvik::SimulatorData* create(QQmlEngine*, QJSEngine*);
};
