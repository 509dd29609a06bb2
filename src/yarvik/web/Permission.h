#pragma once
// One permission of the logged-in user, as the web API grants or refuses it.

#include <QObject>
#include <QString>

class Permission : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id CONSTANT)
    Q_PROPERTY(bool allowed READ allowed CONSTANT)
public:
    Permission(const QString& id, bool allowed, QObject* parent = nullptr);

    QString id() const { return m_id; }
    bool allowed() const { return m_allowed; }

private:
    QString m_id;
    bool m_allowed;
};
