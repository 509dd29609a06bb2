#include "yarvik/models/ATISListModel.h"

void ATISListModel::appendATISMessage(const QString& text)
{
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(text);
    // A first line that is empty leaves the text empty, so the next line gets no break before it.
    if (!m_text.isEmpty())
        m_text += QLatin1Char('\n');
    m_text += text;
    endInsertRows();
    emit atisMessageAppended();
}

int ATISListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_lines.size()); }

QVariant ATISListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_lines.size() || role != AtisMessageRole)
        return {};
    return m_lines[index.row()];
}

QHash<int, QByteArray> ATISListModel::roleNames() const { return {{AtisMessageRole, "atisMessage"}}; }
