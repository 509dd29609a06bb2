// The readers of the web API's JSON replies: version list entries, the profile and permissions,
// the ATIS positions, the server list, the Kiv texture list, and reply bodies made fit for the log.
// Any input must read without a fault, a version must order consistently against itself and the
// program's own, and the lists must hold what was read.

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "common/TarvelinVersion.h"
#include "yarvik/models/KivListModel.h"
#include "yarvik/models/KivListReader.h"
#include "yarvik/viewmodels/ServerListModel.h"
#include "yarvik/web/AtisPositions.h"
#include "yarvik/web/SoftwareVersion.h"
#include "yarvik/web/User.h"
#include "yarvik/web/WebText.h"

namespace
{
// The rows are the network servers with room, then the local entry.
void checkServerList(const QJsonDocument& document)
{
    int expectedRows = 1;
    for (const QJsonValue& value : document.array())
    {
        const QJsonObject server = value.toObject();
        if (server.value(QLatin1String("maximumConnections")).toInt() > 0 &&
            server.value(QLatin1String("type")).toString() == QLatin1String("N"))
            ++expectedRows;
    }
    ServerListModel servers;
    servers.loadWebServerList(document);
    if (servers.rowCount() != expectedRows ||
        servers.data(servers.index(expectedRows - 1), ServerListModel::NameRole).toString() !=
            QLatin1String("Connector"))
        std::abort();
    for (int row = 0; row < servers.rowCount(); ++row)
        if (servers.data(servers.index(row), ServerListModel::NameAndLoadRole).toString().isEmpty())
            std::abort();
}

// Every type and livery read becomes a row, found again by its code and name.
void checkKivList(const QJsonDocument& document)
{
    for (const KivAircraftType& type : readKivListJson(document))
    {
        KivListModel model(type.code, type.name, type.manufacturer);
        for (const KivLivery& livery : type.liveries)
            model.createKiv(livery.kivName, livery.description);
        if (model.rowCount() != type.liveries.size())
            std::abort();
        for (int row = 0; row < model.rowCount(); ++row)
        {
            const int found = model.kivIndex(type.liveries[row].kivName);
            if (found < 0 || found > row)
                std::abort();
        }
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(body);

    const SoftwareVersion own(QString::fromLatin1(TarvelinVersion));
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

    checkServerList(document);
    checkKivList(document);

    const QString logged = WebText::bodyForLog(body);
    if (logged.size() > 3000)
        std::abort();
    return 0;
}
