#include "yarvik/services/SessionBus.h"

#include <QFileInfo>
#include <QtGlobal>

#include <sys/stat.h>

bool SessionBus::preventAutoLaunch()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    // The bus of the user's session, where the library looks before it launches one.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat bus
    {
    };
    if (!runtime.isEmpty() && ::stat(QFile::encodeName(runtime + QStringLiteral("/bus")).constData(), &bus) == 0 &&
        S_ISSOCK(bus.st_mode))
        return false;
    // An address of no known kind: the library reports the bus missing and launches nothing.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    return true;
}
