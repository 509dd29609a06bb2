#pragma once
// The ATC stations the plugin hears, one row each in the order first seen. Each list the plugin
// sends is merged into the rows, so the views keep their state; each new station is completed
// with the ATIS frequency of its airport, which the web API is asked for. GUI thread only.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>

#include "protocol/SATCListEntry.h"
#include "yarvik/models/AtcPosition.h"
#include "yarvik/models/BaseListModel.h"

class ZarnApi;

class ATCListModel : public BaseListModel
{
    Q_OBJECT
    Q_PROPERTY(int size READ size NOTIFY sizeChanged)
public:
    enum Roles
    {
        CallsignRole = Qt::UserRole + 1,
        FrequencyRole,
        AtisFrequencyRole,
        RealNameRole,
        UserIdRole,
        RatingRole,
        DistanceRole,
    };

    explicit ATCListModel(ZarnApi* api, QObject* parent = nullptr);
    ~ATCListModel() override;

    int size() const { return rowCount(); }
    // The station of that row, or none.
    AtcPosition* position(int row) const;

    // Frequency, ATIS frequency and distance can be written; the row is reported changed.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void onAtcListReceived(const QList<SATCListEntry>& atcList);

signals:
    // Rows were added or removed.
    void sizeChanged();

private slots:
    void onAtisFrequencyReceived(const QString& airport, int frequency);

private:
    int rowTotal() const override { return int(m_positions.size()); }
    QVariant rowData(int row, int role) const override;
    void removeUnlisted(const QSet<QString>& listed);
    // One data-changed report per run of neighbouring changed rows.
    void reportChangedRuns(const QList<bool>& changed);

    QPointer<ZarnApi> m_api;
    QList<QSharedPointer<AtcPosition>> m_positions;
    // Rows by airport for the ATIS replies; emptied when rows change, made again on the next reply.
    QHash<QString, QList<int>> m_rowsByAirport;
};
