#pragma once
// The frequency message log: every line heard on or sent to the active frequency and the
// program's own notices, each with its colour, and the whole log as rich text for the main screen.
// Lines are only appended. GUI thread only.

#include <QList>
#include <QString>

#include "yarvik/models/BaseListModel.h"

class ActiveFrequencyMessagesListModel : public BaseListModel
{
    Q_OBJECT
    Q_PROPERTY(QString htmlText READ htmlText NOTIFY messageAppended)
public:
    enum Roles
    {
        MessageTextRole = Qt::UserRole + 1,
        MessageColorRole
    };

    using BaseListModel::BaseListModel;

    // Appends one line. A colour that is neither a name of letters nor '#' with 3 to 8 hex
    // digits is taken as "white", so no text of the line can leave its font element.
    void appendMessage(const QString& text, const QString& color);

    // The log as rich text: one font element per line, joined by "<br>". The text of every line
    // is escaped: received messages never become markup. Made when read: the main screen shows
    // the rows themselves, so the log holds each line once.
    QString htmlText() const;

    QHash<int, QByteArray> roleNames() const override;

    // The colour the log uses for `color`.
    static QString safeColor(const QString& color);

signals:
    void messageAppended();

private:
    int rowTotal() const override { return int(m_messages.size()); }
    QVariant rowData(int row, int role) const override;

    struct Message
    {
        QString text;
        QString color;
    };
    QList<Message> m_messages;
};
