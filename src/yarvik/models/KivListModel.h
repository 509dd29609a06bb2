#pragma once
// One Kiv aircraft type (code, model name, manufacturer) and its liveries, in the order added.
// GUI thread only.

#include <QList>
#include <QString>

#include "yarvik/models/BaseListModel.h"
#include "yarvik/models/KIV.h"

class KivListModel : public BaseListModel
{
    Q_OBJECT
    Q_PROPERTY(QString code READ code WRITE setCode)
public:
    enum KivListModelRoles
    {
        KIVNameRole = Qt::UserRole + 1
    };
    Q_ENUM(KivListModelRoles)

    KivListModel(const QString& code, const QString& name, const QString& manufacturer, QObject* parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString& code) { m_code = code; }
    QString name() const { return m_name; }
    QString manufacturer() const { return m_manufacturer; }

    // The livery at that row; none outside the rows.
    Q_INVOKABLE KIV* getKivByIndex(int index) const;
    // The first livery with exactly that identifier, or none.
    Q_INVOKABLE KIV* getKivByName(const QString& kivName) const;
    // Its row, or -1.
    Q_INVOKABLE int kivIndex(const QString& kivName) const;

    // Appends a livery (one inserted row).
    KIV* createKiv(const QString& kivName, const QString& description);

    QHash<int, QByteArray> roleNames() const override;

private:
    int rowTotal() const override { return int(m_kivs.size()); }
    QVariant rowData(int row, int role) const override;
    friend class KivAircraftListModel;
    // Appends without row notifications, inside the aircraft list's reset.
    KIV* appendKiv(const QString& kivName, const QString& description);

    QString m_code;
    QString m_name;
    QString m_manufacturer;
    QList<KIV*> m_kivs;
};
