#include "yarvik/models/ATCListModel.h"
#include "yarvik/models/SharedObjectDeleter.h"

#include <QDebug>
#include <QSet>

#include "yarvik/web/ZarnApi.h"

ATCListModel::ATCListModel(ZarnApi* api, QObject* parent) : BaseListModel(parent), m_api(api)
{
    if (api)
        connect(api, &ZarnApi::atisFrequencyReceived, this, &ATCListModel::onAtisFrequencyReceived);
}

ATCListModel::~ATCListModel() = default;

int ATCListModel::rowOf(const QString& callsign) const
{
    for (int row = 0; row < m_positions.size(); ++row)
        if (m_positions[row]->callsign() == callsign)
            return row;
    return -1;
}

AtcPosition* ATCListModel::position(int row) const
{
    return row >= 0 && row < m_positions.size() ? m_positions[row].get() : nullptr;
}

void ATCListModel::onAtcListReceived(const QList<SATCListEntry>& atcList)
{
    const int sizeBefore = size();

    QSet<QString> listed;
    for (const SATCListEntry& entry : atcList)
        listed.insert(QString::fromStdString(entry.callsign));
    for (int row = 0; row < m_positions.size();)
    {
        const QString callsign = m_positions[row]->callsign();
        if (listed.contains(callsign))
        {
            ++row;
            continue;
        }
        qInfo().noquote() << "Removing ATC position" << callsign;
        beginRemoveRows({}, row, row);
        m_positions.removeAt(row);
        endRemoveRows();
    }

    // Rows by callsign, kept up to date as stations are appended (a list may name one twice).
    QHash<QString, int> rows;
    for (int row = 0; row < m_positions.size(); ++row)
        rows.insert(m_positions[row]->callsign(), row);

    for (const SATCListEntry& entry : atcList)
    {
        const QString callsign = QString::fromStdString(entry.callsign);
        const auto found = rows.constFind(callsign);
        if (found == rows.cend())
        {
            qInfo().noquote() << "Adding ATC position" << callsign;
            // Owned by the list alone; a view reading the row while it goes keeps it until it lets go.
            QSharedPointer<AtcPosition> position(new AtcPosition(entry), &deleteSharedObject);
            const int row = int(m_positions.size());
            beginInsertRows({}, row, row);
            m_positions.append(position);
            endInsertRows();
            rows.insert(callsign, row);
            // Queued: the request starts once the merge is done.
            if (m_api)
                QMetaObject::invokeMethod(m_api.data(), "requestAtisFrequency", Qt::QueuedConnection,
                                          Q_ARG(QString, position->airport()));
            continue;
        }
        const QModelIndex idx = index(*found);
        setData(idx, int(entry.frequency), FrequencyRole);
        setData(idx, int(entry.distance), DistanceRole);
        qInfo().noquote() << "Updating ATC position" << callsign << ": frequency" << entry.frequency << "/ distance"
                          << entry.distance;
    }

    if (size() != sizeBefore)
        emit sizeChanged();
}

void ATCListModel::onAtisFrequencyReceived(const QString& airport, int frequency)
{
    for (int row = 0; row < m_positions.size(); ++row)
        if (m_positions[row]->airport() == airport)
            setData(index(row), frequency, AtisFrequencyRole);
}

int ATCListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_positions.size()); }

QVariant ATCListModel::data(const QModelIndex& index, int role) const
{
    const AtcPosition* station = index.isValid() ? position(index.row()) : nullptr;
    if (!station)
        return {};
    switch (role)
    {
    case CallsignRole: return station->callsign();
    case FrequencyRole: return station->frequency();
    case AtisFrequencyRole: return station->atisFrequency();
    case RealNameRole: return station->realName();
    case UserIdRole: return station->userId();
    case RatingRole: return station->rating();
    case DistanceRole: return station->distance();
    default: return {};
    }
}

bool ATCListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    AtcPosition* station = index.isValid() ? position(index.row()) : nullptr;
    if (!station)
        return false;
    switch (role)
    {
    case FrequencyRole: station->setFrequency(value.toInt()); break;
    case AtisFrequencyRole: station->setAtisFrequency(value.toInt()); break;
    case DistanceRole: station->setDistance(value.toInt()); break;
    default: return BaseListModel::setData(index, value, role);
    }
    emit dataChanged(index, index);
    return true;
}

QHash<int, QByteArray> ATCListModel::roleNames() const
{
    return {{CallsignRole, "callsign"}, {FrequencyRole, "frequency"}, {AtisFrequencyRole, "atisFrequency"},
            {RealNameRole, "realName"}, {UserIdRole, "userId"},       {RatingRole, "rating"},
            {DistanceRole, "distance"}};
}
