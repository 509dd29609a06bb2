/*
 * Filters rows by a role given by name: the name is looked up among the roles the model reports,
 * and the base proxy does the matching and index mapping.
 */
#include "yarvik/models/SearchModel.h"

#include <QDebug>

SearchModel::SearchModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

QString SearchModel::filterRoleName() const { return QString::fromUtf8(roleNames().value(filterRole())); }

void SearchModel::setFilterRoleName(const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    const auto names = roleNames();
    // The lookup runs once, against the role names known at this call, so the source model has to
    // be set first. The comparison is exact and case-sensitive.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
    {
        if (it.value() == wanted)
        {
            setFilterRole(it.key());
            return;
        }
    }
    setFilterRole(Qt::DisplayRole);
    qWarning().noquote() << "no such role" << name;
}

QModelIndex SearchModel::mapToSource(const QModelIndex& proxyIndex) const
{
    return QSortFilterProxyModel::mapToSource(proxyIndex);
}

QModelIndex SearchModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    return QSortFilterProxyModel::mapFromSource(sourceIndex);
}
