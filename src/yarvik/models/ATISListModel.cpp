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

QVariant ATISListModel::rowData(int row, int role) const
{
    return role == AtisMessageRole ? QVariant(m_lines[row]) : QVariant();
}

QHash<int, QByteArray> ATISListModel::roleNames() const { return {{AtisMessageRole, "atisMessage"}}; }
