#include "yarvik/qml/ViewTypes.h"

#include <QtQml>

#include "yarvik/qml/TCASDisplay.h"

void registerViewTypes() { qmlRegisterType<TCASDisplay>("Yarvik", 1, 0, "TCASDisplay"); }
