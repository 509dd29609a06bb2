#pragma once
// One livery of a Kiv aircraft type: the identifier sent to the plugin and the name shown.

#include <QObject>
#include <QString>

class KIV : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString kivName MEMBER m_kivName)
    Q_PROPERTY(QString description MEMBER m_description)
public:
    KIV(const QString& kivName, const QString& description, QObject* parent = nullptr);

    QString kivName() const { return m_kivName; }
    QString description() const { return m_description; }

private:
    QString m_kivName;
    QString m_description;
};
