#pragma once
// A pilot or controller rating of the logged-in user.

#include <QJsonObject>
#include <QObject>
#include <QString>

class Rating : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString shortName READ shortName CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
public:
    Rating(int id, const QString& name, const QString& shortName, const QString& description,
           QObject* parent = nullptr);
    // From the rating object of the profile; mistyped members read as 0 or empty.
    static Rating* fromJson(const QJsonObject& rating, QObject* parent = nullptr);

    int id() const { return m_id; }
    QString name() const { return m_name; }
    QString shortName() const { return m_shortName; }
    QString description() const { return m_description; }

private:
    int m_id;
    QString m_name;
    QString m_shortName;
    QString m_description;
};
