#pragma once
// One of the two lists of the plugin's audio devices (capture or playback), merged with every
// list the plugin sends so that the settings' combo boxes keep their rows. GUI thread only.

#include <QList>
#include <QSharedPointer>

#include "yarvik/link/UiAudioDevice.h"
#include "yarvik/models/BaseListModel.h"

class AudioDeviceListModel : public BaseListModel
{
    Q_OBJECT
public:
    enum AudioDeviceListModelRoles
    {
        NameRole = Qt::UserRole + 1,
        DeviceIdRole
    };
    Q_ENUM(AudioDeviceListModelRoles)

    using BaseListModel::BaseListModel;
    ~AudioDeviceListModel() override;

    // The row of the first selected device, -1 when none is.
    Q_INVOKABLE int selectedIndex() const;
    // Selects the device with exactly that id and deselects all others.
    void setSelectedDevice(const QString& id);

    QHash<int, QByteArray> roleNames() const override;

public slots:
    // Takes every device handed over: devices no longer listed are removed, new ones appended,
    // and a device kept takes the selected flag of the new list. Items not kept are deleted later.
    void onDevicesReceived(const QList<UiAudioDevice*>& devices);

private:
    int rowTotal() const override { return int(m_devices.size()); }
    QVariant rowData(int row, int role) const override;
    int rowOf(const QString& id) const;

    QList<QSharedPointer<UiAudioDevice>> m_devices;
};
