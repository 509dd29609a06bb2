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

AtcPosition* ATCListModel::position(int row) const
{
    return row >= 0 && row < m_positions.size() ? m_positions[row].get() : nullptr;
}

void ATCListModel::onAtcListReceived(const QList<SATCListEntry>& atcList)
{
    const int sizeBefore = size();
    m_rowsByAirport.clear();

    QSet<QString> listed;
    listed.reserve(atcList.size());
    for (const SATCListEntry& entry : atcList)
        listed.insert(QString::fromStdString(entry.callsign));
    removeUnlisted(listed);

    // Rows by callsign; a list may name one station twice, the later entry wins.
    QHash<QString, int> rows;
    rows.reserve(m_positions.size() + atcList.size());
    for (int row = 0; row < m_positions.size(); ++row)
        rows.insert(m_positions[row]->callsign(), row);

    // Stations seen for the first time go in as one block of rows: a sorted view over this
    // model then places them in one pass instead of one pass per station.
    QList<QSharedPointer<AtcPosition>> added;
    QList<bool> changed(m_positions.size(), false);
    for (const SATCListEntry& entry : atcList)
    {
        const QString callsign = QString::fromStdString(entry.callsign);
        const auto found = rows.constFind(callsign);
        if (found == rows.cend())
        {
            qInfo().noquote() << "Adding ATC position" << callsign;
            // Owned by the list alone; a view reading the row while it goes keeps it until it lets go.
            added.append(QSharedPointer<AtcPosition>(new AtcPosition(entry), &deleteSharedObject));
            rows.insert(callsign, int(m_positions.size() + added.size() - 1));
            continue;
        }
        const int row = *found;
        AtcPosition* station =
            row < m_positions.size() ? m_positions[row].get() : added[row - m_positions.size()].get();
        const int frequency = int(entry.frequency);
        const int distance = int(entry.distance);
        if (station->frequency() == frequency && station->distance() == distance)
            continue;
        // Distances follow the aircraft on every list; only a new frequency is news for the log.
        if (station->frequency() != frequency)
            qInfo().noquote() << "Updating ATC position" << callsign << ": frequency" << frequency << "/ distance"
                              << distance;
        station->setFrequency(frequency);
        station->setDistance(distance);
        if (row < changed.size())
            changed[row] = true;
    }
    reportChangedRuns(changed);

    if (!added.isEmpty())
    {
        const int first = int(m_positions.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        m_positions.append(added);
        endInsertRows();
        // Queued: the requests start once the merge is done.
        if (m_api)
            for (const QSharedPointer<AtcPosition>& position : std::as_const(added))
                QMetaObject::invokeMethod(m_api.data(), "requestAtisFrequency", Qt::QueuedConnection,
                                          Q_ARG(QString, position->airport()));
    }

    if (size() != sizeBefore)
        emit sizeChanged();
}

void ATCListModel::removeUnlisted(const QSet<QString>& listed)
{
    QList<bool> gone(m_positions.size(), false);
    for (int row = 0; row < m_positions.size(); ++row)
    {
        if (listed.contains(m_positions[row]->callsign()))
            continue;
        gone[row] = true;
        qInfo().noquote() << "Removing ATC position" << m_positions[row]->callsign();
    }
    // From the end, one removal per run of neighbouring rows, so the rows before a run keep
    // their numbers and a long list goes in a few steps.
    for (int last = int(gone.size()) - 1; last >= 0; --last)
    {
        if (!gone[last])
            continue;
        int first = last;
        while (first > 0 && gone[first - 1])
            --first;
        beginRemoveRows({}, first, last);
        m_positions.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
}

void ATCListModel::reportChangedRuns(const QList<bool>& changed)
{
    static const QList<int> roles{FrequencyRole, DistanceRole};
    for (int first = 0; first < changed.size(); ++first)
    {
        if (!changed[first])
            continue;
        int last = first;
        while (last + 1 < changed.size() && changed[last + 1])
            ++last;
        emit dataChanged(index(first), index(last), roles);
        first = last;
    }
}

void ATCListModel::onAtisFrequencyReceived(const QString& airport, int frequency)
{
    // The index is made once after each change of rows, so a burst of replies costs one pass.
    if (m_rowsByAirport.isEmpty())
        for (int row = 0; row < m_positions.size(); ++row)
            m_rowsByAirport[m_positions[row]->airport()].append(row);
    static const QList<int> roles{AtisFrequencyRole};
    for (int row : m_rowsByAirport.value(airport))
    {
        AtcPosition* station = m_positions[row].get();
        if (station->atisFrequency() == frequency)
            continue;
        station->setAtisFrequency(frequency);
        emit dataChanged(index(row), index(row), roles);
    }
}

QVariant ATCListModel::rowData(int row, int role) const
{
    const AtcPosition* station = m_positions[row].get();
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
