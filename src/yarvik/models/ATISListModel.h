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

    QHash<int, QByteArray> roleNames() const override;

signals:
    void atisMessageAppended();

private:
    int rowTotal() const override { return int(m_lines.size()); }
    QVariant rowData(int row, int role) const override;
    QStringList m_lines;
    QString m_text;
};
