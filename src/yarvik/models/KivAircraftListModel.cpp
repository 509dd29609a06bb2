/*
 * Fills one list of aircraft types from one of three sources, then answers lookups on it. A login
 * runs load(): an existing user file is parsed here, otherwise the web API is asked and answers
 * through one of two slots. A user file over the limits or a failed request leads to the shipped
 * list. XML and JSON are both read into plain KivAircraftType values first, which appendTypes()
 * turns into child models. Once the list has rows, later loads are turned away.
 */
#include "yarvik/models/KivAircraftListModel.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include "yarvik/web/ZarnApi.h"

KivAircraftListModel::KivAircraftListModel(ZarnApi* api, QObject* parent) : BaseListModel(parent), m_api(api)
{
    // With a null API nothing is connected, but load() and loadKivList() still work when called
    // directly.
    if (api)
    {
        connect(api, &ZarnApi::authorized, this, &KivAircraftListModel::load);
        connect(api, &ZarnApi::kivListReceived, this, &KivAircraftListModel::onKivListResponse);
        connect(api, &ZarnApi::kivListRequestFailed, this, &KivAircraftListModel::onKivListRequestFailed);
    }
}

void KivAircraftListModel::setUserListLimits(qint64 maxBytes, qint64 maxElements)
{
    m_maxUserListBytes = maxBytes;
    m_maxUserListElements = maxElements;
}

void KivAircraftListModel::load()
{
    // The test looks at the rows, not at a flag, so a source that gave no types leaves the list
    // open for another try at the next login.
    if (!m_types.isEmpty())
    {
        qDebug().noquote() << "KIV list already loaded";
        return;
    }
    if (!QFileInfo::exists(QString::fromLatin1(UserListPath)))
    {
        qDebug().noquote() << "Initialise KIV List from ZARN API";
        // The guarded pointer turns null when the API object is destroyed. The answer arrives
        // through the slots connected in the constructor.
        if (m_api)
            m_api->requestKivList();
        return;
    }
    qDebug().noquote() << "Initialise KIV list from user defined kivList.xml";
    if (!loadUserList())
        loadShippedList();
}

bool KivAircraftListModel::loadUserList()
{
    QFile file(QString::fromLatin1(UserListPath));
    if (!file.open(QIODevice::ReadOnly))
        return true;  // unreadable: nothing more happens until the next login
    // A file of exactly the limit is refused too: by default 52428800 bytes no longer pass.
    // Returning false makes load() take the shipped list.
    if (file.size() >= m_maxUserListBytes)
    {
        qWarning().noquote() << "Refusing" << UserListPath << "of" << file.size() << "bytes (limit"
                             << m_maxUserListBytes << "), using the shipped KIV list";
        return false;
    }

    // Read whole before the model changes, so a refused file leaves nothing behind.
    QList<KivAircraftType> types;
    QXmlStreamReader xml(&file);
    qint64 elements = 0;
    while (!xml.atEnd() && !xml.hasError())
    {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Every start tag counts, also those of unknown elements. At the default limit the
        // 100000th one ends the reading, and the types gathered so far are dropped.
        if (++elements >= m_maxUserListElements)
        {
            qWarning().noquote() << "Refusing" << UserListPath << "with" << elements << "or more elements (limit"
                                 << m_maxUserListElements << "), using the shipped KIV list";
            return false;
        }
        // A missing attribute reads as empty text, so an incomplete element still makes an entry.
        // A texture ahead of the first aircraft is skipped, as there is no type to take it.
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("aircraft"))
        {
            types.append({attributes.value(QLatin1String("designator")).toString(),
                          attributes.value(QLatin1String("name")).toString(),
                          attributes.value(QLatin1String("manufacturer")).toString(),
                          {}});
        }
        else if (xml.name() == QLatin1String("texture") && !types.isEmpty())
        {
            // Nesting is not checked: a texture belongs to the last aircraft started before it.
            types.last().liveries.append({attributes.value(QLatin1String("kiv_name")).toString(),
                                          attributes.value(QLatin1String("name")).toString()});
        }
    }
    // A malformed file is not refused: the types read before the error are kept, and the true
    // returned below keeps load() from adding the shipped list to them.
    if (xml.hasError())
        qWarning().noquote() << "Reading" << UserListPath << "stopped at line" << xml.lineNumber() << ":"
                             << xml.errorString();

    appendTypes(types);
    return true;
}

void KivAircraftListModel::onKivListResponse(const QJsonDocument& document) { loadKivList(document); }

void KivAircraftListModel::onKivListRequestFailed()
{
    qDebug().noquote() << "KIV list request failed";
    loadShippedList();
}

void KivAircraftListModel::loadShippedList()
{
    // A file that does not open or holds no valid JSON leaves a null document. In an empty list
    // loadKivList() then adds no rows but still emits kivListLoaded.
    QFile file(QString::fromLatin1(ShippedListPath));
    QJsonDocument document;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        document = QJsonDocument::fromJson(file.readAll());
    loadKivList(document);
}

void KivAircraftListModel::loadKivList(const QJsonDocument& document)
{
    // One list per run: a second answer (the web reply after the fallback, say) would double it.
    if (!m_types.isEmpty())
    {
        qDebug().noquote() << "KIV list already loaded, ignoring another";
        return;
    }
    appendTypes(readKivListJson(document));
    qDebug().noquote() << "KIV List loaded";
    emit kivListLoaded();
}

// One reset announces all new rows together. Views reach the new models only after it, so their
// liveries need no insert signals of their own. Each model is a child of this list and lives as
// long as it does.
void KivAircraftListModel::appendTypes(const QList<KivAircraftType>& types)
{
    beginResetModel();
    for (const KivAircraftType& type : types)
    {
        auto* model = new KivListModel(type.code, type.name, type.manufacturer, this);
        for (const KivLivery& livery : type.liveries)
            model->appendKiv(livery.kivName, livery.description);
        m_types.append(model);
    }
    endResetModel();
}

KivListModel* KivAircraftListModel::createKivListModel(const QString& code, const QString& name,
                                                       const QString& manufacturer)
{
    const int row = int(m_types.size());
    // First and last row are both the old size: with 3 types the new row is 3. The append must
    // stay between the begin and end calls, or attached views lose step with the row count.
    beginInsertRows({}, row, row);
    auto* model = new KivListModel(code, name, manufacturer, this);
    m_types.append(model);
    endInsertRows();
    return model;
}

int KivAircraftListModel::aircraftIndex(const QString& code) const
{
    for (int row = 0; row < m_types.size(); ++row)
        if (m_types[row]->code() == code)
            return row;
    return -1;
}

KivListModel* KivAircraftListModel::getKivListModelByAircraftCode(const QString& code) const
{
    const int row = aircraftIndex(code);
    return row >= 0 ? m_types[row] : nullptr;
}

// The list keeps ownership; because the model has a parent, the QML engine does not take it over.
KivListModel* KivAircraftListModel::getKivListModelByIndex(int index) const
{
    return index >= 0 && index < m_types.size() ? m_types[index] : nullptr;
}

QVariant KivAircraftListModel::rowData(int row, int role) const
{
    // Needs no range check, since data() lets only existing rows through.
    const KivListModel* type = m_types[row];
    switch (role)
    {
    case AircraftNameRole: return type->name();
    case AircraftCodeRole: return type->code();
    case AircraftManufacturerRole: return type->manufacturer();
    default: return {};
    }
}

QHash<int, QByteArray> KivAircraftListModel::roleNames() const
{
    return {{AircraftNameRole, "name"}, {AircraftCodeRole, "code"}, {AircraftManufacturerRole, "manufacturer"}};
}
