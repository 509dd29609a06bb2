// The readers of the web API's JSON replies: version list entries, the profile and permissions,
// the ATIS positions, and reply bodies made fit for the log. Any input must read without a fault,
// and a version must order consistently against itself and the program's own.

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "yarvik/web/AtisPositions.h"
#include "yarvik/web/SoftwareVersion.h"
#include "yarvik/web/User.h"
#include "yarvik/web/WebText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(body);

    const SoftwareVersion own(QStringLiteral("1.13.0.32"));
    for (const QJsonValue& element : document.array())
    {
        std::unique_ptr<SoftwareVersion> version(SoftwareVersion::fromJson(element.toObject()));
        if (*version > *version || (*version > own && own > *version))
            std::abort();
    }
    const SoftwareVersion fromText(QString::fromUtf8(body));
    if (fromText > fromText || fromText != fromText)
        std::abort();

    User user;
    user.loadProfile(document.object());
    user.loadPermissions(document.object());
    user.loadProfile(document.object());
    if (user.isReady() != true)
        std::abort();
    user.eraseUser();

    for (const auto& [airport, frequency] : AtisPositions::read(document))
    {
        if (frequency < 0)
            std::abort();
        (void)airport;
    }
    AtisPositions::isAirportCode(QString::fromUtf8(body));

    const QString logged = WebText::bodyForLog(body);
    if (logged.size() > 3000)
        std::abort();
    return 0;
}
