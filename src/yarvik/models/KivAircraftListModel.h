#pragma once
// The Kiv model library: aircraft types, each with its liveries. Filled once per program run,
// after the first successful web login, from the first source that applies: the user's own file
// "./data/kivList.xml", else the web API's texture list, else the list shipped with the program.
// GUI thread only.

#include <QJsonDocument>
#include <QList>
#include <QPointer>
#include <QString>

#include "yarvik/models/BaseListModel.h"
#include "yarvik/models/KivListModel.h"
#include "yarvik/models/KivListReader.h"

class ZarnApi;

class KivAircraftListModel : public BaseListModel
{
    Q_OBJECT
public:
    enum KivAircraftListModelRoles
    {
        AircraftNameRole = Qt::UserRole + 1,
        AircraftCodeRole,
        AircraftManufacturerRole,
    };
    Q_ENUM(KivAircraftListModelRoles)

    // The user's own list, relative to the working directory.
    static constexpr const char* UserListPath = "data/kivList.xml";
    // The list shipped among the program's resources.
    static constexpr const char* ShippedListPath = ":/zarn/imports/Yarvik/data/kivList.json";
    // A user list beyond either limit is refused and the shipped list used instead.
    static constexpr qint64 DefaultMaxUserListBytes = 50 * 1024 * 1024;
    static constexpr qint64 DefaultMaxUserListElements = 100000;

    explicit KivAircraftListModel(ZarnApi* api, QObject* parent = nullptr);

    void setUserListLimits(qint64 maxBytes, qint64 maxElements);

    // The row of the first type with exactly that code, or -1.
    Q_INVOKABLE int aircraftIndex(const QString& code) const;
    Q_INVOKABLE KivListModel* getKivListModelByAircraftCode(const QString& code) const;
    // The type at that row; none outside the rows.
    Q_INVOKABLE KivListModel* getKivListModelByIndex(int index) const;

    // Appends a type (one inserted row).
    KivListModel* createKivListModel(const QString& code, const QString& name, const QString& manufacturer);
    // Appends the types of a texture list in the web API's JSON format, then emits kivListLoaded.
    void loadKivList(const QJsonDocument& document);

    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Fills the list from its first source, unless it is filled already. Runs on each web login.
    void load();

signals:
    void kivListLoaded();

private slots:
    void onKivListResponse(const QJsonDocument& document);
    void onKivListRequestFailed();

private:
    int rowTotal() const override { return int(m_types.size()); }
    QVariant rowData(int row, int role) const override;
    // Reads the user's file; false when it was refused for its size.
    bool loadUserList();
    void loadShippedList();
    void appendTypes(const QList<KivAircraftType>& types);

    QPointer<ZarnApi> m_api;
    QList<KivListModel*> m_types;
    qint64 m_maxUserListBytes = DefaultMaxUserListBytes;
    qint64 m_maxUserListElements = DefaultMaxUserListElements;
};
