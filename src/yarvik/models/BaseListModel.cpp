/*
 * Serves row reads for the derived lists: get() gathers one row by asking data() for every named
 * role, and data() checks the index before it calls the derived rowData().
 */
#include "yarvik/models/BaseListModel.h"

#include <QVariantMap>

QVariant BaseListModel::get(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const QModelIndex idx = index(row, 0);
    QVariantMap map;
    const auto names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromUtf8(it.value()), data(idx, it.key()));
    return map;
}

QVariant BaseListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowTotal())
        return {};
    return rowData(index.row(), role);
}
