/*
 * Registers four classes in the QML module "Yarvik" 1.0 as uncreatable, so views can name them and
 * read their properties, while creating one fails with the given reason.
 */
#include "yarvik/web/WebQmlTypes.h"

#include <QQmlEngine>

#include "yarvik/web/SoftwareVersion.h"
#include "yarvik/web/User.h"

void registerWebTypes()
{
    const QString reason = QStringLiteral("made by the program, not by QML");
    qmlRegisterUncreatableType<User>("Yarvik", 1, 0, "User", reason);
    qmlRegisterUncreatableType<Rating>("Yarvik", 1, 0, "Rating", reason);
    qmlRegisterUncreatableType<StaffPosition>("Yarvik", 1, 0, "StaffPosition", reason);
    qmlRegisterUncreatableType<SoftwareVersion>("Yarvik", 1, 0, "SoftwareVersion", reason);
}
