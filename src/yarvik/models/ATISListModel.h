#pragma once
// The ATIS lines received since the program started, and all of them as one plain text for the
// ATIS popup. Lines are only appended. GUI thread only.

#include <QList>
#include <QString>

#include "yarvik/models/BaseListModel.h"

class ATISListModel : public BaseListModel
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY atisMessageAppended)
public:
    enum Roles
    {
        AtisMessageRole = Qt::UserRole + 1
    };

    using BaseListModel::BaseListModel;

    Q_INVOKABLE void appendATISMessage(const QString& text);
    // The lines joined by "\n".
    QString text() const { return m_text; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void atisMessageAppended();

private:
    QStringList m_lines;
    QString m_text;
};
