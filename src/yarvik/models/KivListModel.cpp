/*
 * Keeps the liveries of one aircraft type as child objects, in a list whose positions are the row
 * numbers. Lookup by name is a linear search in kivIndex(), which getKivByName() builds on.
 * createKiv() wraps appendKiv() in the row signals that an attached view needs.
 */
#include "yarvik/models/KivListModel.h"

KivListModel::KivListModel(const QString& code, const QString& name, const QString& manufacturer, QObject* parent)
    : BaseListModel(parent), m_code(code), m_name(name), m_manufacturer(manufacturer)
{
}

KIV* KivListModel::getKivByIndex(int index) const
{
    return index >= 0 && index < m_kivs.size() ? m_kivs[index] : nullptr;
}

KIV* KivListModel::getKivByName(const QString& kivName) const
{
    const int row = kivIndex(kivName);
    return row >= 0 ? m_kivs[row] : nullptr;
}

int KivListModel::kivIndex(const QString& kivName) const
{
    for (int row = 0; row < m_kivs.size(); ++row)
        if (m_kivs[row]->kivName() == kivName)
            return row;
    return -1;
}

KIV* KivListModel::appendKiv(const QString& kivName, const QString& description)
{
    KIV* kiv = new KIV(kivName, description, this);
    m_kivs.append(kiv);
    return kiv;
}

KIV* KivListModel::createKiv(const QString& kivName, const QString& description)
{
    const int row = int(m_kivs.size());
    // Announced before the list grows: with 2 liveries the new one takes row 2.
    beginInsertRows({}, row, row);
    KIV* kiv = appendKiv(kivName, description);
    endInsertRows();
    return kiv;
}

QVariant KivListModel::rowData(int row, int role) const
{
    const KIV* kiv = m_kivs[row];
    switch (role)
    {
    case Qt::DisplayRole: return kiv->description();
    case KIVNameRole: return kiv->kivName();
    default: return {};
    }
}

QHash<int, QByteArray> KivListModel::roleNames() const
{
    // The inherited names stay because rowData() also answers DisplayRole, which QML reads as
    // "display".
    QHash<int, QByteArray> names = BaseListModel::roleNames();
    names.insert(KIVNameRole, "kivName");
    return names;
}
