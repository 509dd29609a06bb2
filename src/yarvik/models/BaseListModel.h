#pragma once
// The base of every flat list the views show: the row count as a property and one whole row as a
// map from role name to value, which a plain item model does not give QML. Roles of the derived
// models are numbered from Qt::UserRole + 1.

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
};
