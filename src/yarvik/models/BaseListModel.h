#pragma once
// The base of every flat list the views show: the row count as a property and one whole row as a
// map from role name to value, which a plain item model does not give QML. Roles of the derived
// models are numbered from Qt::UserRole + 1. The check that an index names one of the rows lives
// here; a derived model says how many rows it has and what a row shows under each role.

#include <QAbstractListModel>
#include <QVariant>

class BaseListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count)
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }
    // The row as {role name: value}; an invalid variant (undefined in QML) outside the rows.
    Q_INVOKABLE QVariant get(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rowTotal(); }
    // An invalid variant outside the rows and for a role the row does not have.
    QVariant data(const QModelIndex& index, int role) const override;

protected:
    virtual int rowTotal() const = 0;
    // What `row`, one of the rows, shows under `role`.
    virtual QVariant rowData(int row, int role) const = 0;
};
