/*
 * Keeps each line with a colour that was checked on entry and builds the rich text from the rows
 * when it is read. appendMessage runs the colour through safeColor, stores the pair and then
 * signals; htmlText later writes the stored colour into the font element as it is and escapes only
 * the text. The two steps depend on each other: a colour stored unchecked would reach the
 * attribute unescaped.
 */
#include "yarvik/models/ActiveFrequencyMessagesListModel.h"

#include <algorithm>

namespace
{
bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

void appendEscaped(QString& out, const QString& text)
{
    // One pass over the source text, so the ampersand of an entity just written is not escaped a
    // second time.
    for (QChar c : text)
    {
        switch (c.unicode())
        {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        default: out += c;
        }
    }
}
}  // namespace

QString ActiveFrequencyMessagesListModel::safeColor(const QString& color)
{
    if (color.startsWith(QLatin1Char('#')))
    {
        // "#ff0000" leaves six digits and passes; "#12" leaves two and ends as white.
        const QStringView digits = QStringView(color).mid(1);
        if (digits.size() >= 3 && digits.size() <= 8 && std::all_of(digits.begin(), digits.end(), isHexDigit))
            return color;
    }
    else if (!color.isEmpty() && std::all_of(color.begin(), color.end(), isAsciiLetter))
    {
        return color;
    }
    return QStringLiteral("white");
}

void ActiveFrequencyMessagesListModel::appendMessage(const QString& text, const QString& color)
{
    const QString shownColor = safeColor(color);
    const int row = int(m_messages.size());
    beginInsertRows({}, row, row);
    m_messages.append({text, shownColor});
    endInsertRows();
    emit messageAppended();
}

QString ActiveFrequencyMessagesListModel::htmlText() const
{
    QString html;
    for (const Message& message : m_messages)
    {
        // Each stored line adds a font element, even for empty text, so html is empty only before
        // the first line.
        if (!html.isEmpty())
            html += QLatin1String("<br>");
        html += QLatin1String("<font color=\"");
        html += message.color;
        html += QLatin1String("\">");
        appendEscaped(html, message.text);
        html += QLatin1String("</font>");
    }
    return html;
}

QVariant ActiveFrequencyMessagesListModel::rowData(int row, int role) const
{
    const Message& message = m_messages[row];
    switch (role)
    {
    case MessageTextRole: return message.text;
    case MessageColorRole: return message.color;
    default: return {};
    }
}

QHash<int, QByteArray> ActiveFrequencyMessagesListModel::roleNames() const
{
    return {{MessageTextRole, "messageText"}, {MessageColorRole, "messageColor"}};
}
