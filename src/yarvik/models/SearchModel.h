#pragma once
// The filter proxy the views create to search a list (the Kiv lists): case-insensitive, with the
// filter role chosen by its name.

#include <QSortFilterProxyModel>

class SearchModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(QString filterRoleName READ filterRoleName WRITE setFilterRoleName)
public:
    explicit SearchModel(QObject* parent = nullptr);

    // The current filter role's name; empty when the source model does not name that role.
    QString filterRoleName() const;
    // Filters by the role of that exact name; an unknown name falls back to the display role.
    void setFilterRoleName(const QString& name);

    Q_INVOKABLE QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    Q_INVOKABLE QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
};
