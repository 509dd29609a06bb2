/*
 * Merges each received device list into the rows by id. onDevicesReceived first removes the rows
 * whose id is absent, then appends new devices and takes over the selected flag for known ones, so
 * the rows that stay keep their order. It takes ownership of each non-null object it is handed,
 * whether that becomes a row or not. The selection lives in the devices themselves, where
 * selectedIndex and setSelectedDevice read and write it.
 */
#include "yarvik/models/AudioDeviceListModel.h"
#include "yarvik/models/SharedObjectDeleter.h"

#include <QDebug>
#include <QSet>

namespace
{
QSharedPointer<UiAudioDevice> adopt(UiAudioDevice* device)
{
    // The link client's items arrive as its children; from here the list alone owns them.
    device->setParent(nullptr);
    return QSharedPointer<UiAudioDevice>(device, &deleteSharedObject);
}
}  // namespace

AudioDeviceListModel::~AudioDeviceListModel() = default;

int AudioDeviceListModel::rowOf(const QString& id) const
{
    for (int row = 0; row < m_devices.size(); ++row)
        if (m_devices[row]->id() == id)
            return row;
    return -1;
}

void AudioDeviceListModel::onDevicesReceived(const QList<UiAudioDevice*>& devices)
{
    QSet<QString> received;
    for (const UiAudioDevice* device : devices)
        if (device)
            received.insert(device->id());

    // No step in the loop head: after a removal the next device slides into the same row number
    // and must be checked there.
    for (int row = 0; row < m_devices.size();)
    {
        if (received.contains(m_devices[row]->id()))
        {
            ++row;
            continue;
        }
        qInfo().noquote() << "Removing audio device" << m_devices[row]->id();
        beginRemoveRows({}, row, row);
        m_devices.removeAt(row);
        endRemoveRows();
    }

    for (UiAudioDevice* device : devices)
    {
        if (!device)
            continue;
        // Searched afresh for each device, so an id that occurs twice in one list finds the row
        // its first entry just added.
        const int row = rowOf(device->id());
        if (row < 0)
        {
            qInfo().noquote() << "Adding audio device" << device->name() << "/ id:" << device->id()
                              << "/ input:" << device->input() << "/ output:" << device->output()
                              << "/ selected:" << device->selected();
            const int at = int(m_devices.size());
            beginInsertRows({}, at, at);
            m_devices.append(adopt(device));
            endInsertRows();
            continue;
        }
        // The plugin's latest choice wins, so the combo box follows it.
        UiAudioDevice* kept = m_devices[row].get();
        if (kept->selected() != device->selected())
        {
            kept->setSelected(device->selected());
            emit dataChanged(index(row), index(row));
        }
        adopt(device);  // released at once: deleted later
    }
}

int AudioDeviceListModel::selectedIndex() const
{
    for (int row = 0; row < m_devices.size(); ++row)
        if (m_devices[row]->selected())
            return row;
    return -1;
}

void AudioDeviceListModel::setSelectedDevice(const QString& id)
{
    // An id that matches no device clears the selection, and selectedIndex then gives -1.
    for (const auto& device : std::as_const(m_devices))
        device->setSelected(device->id() == id);
    // An empty list has no first or last row to report.
    if (!m_devices.isEmpty())
        emit dataChanged(index(0), index(int(m_devices.size()) - 1));
}

QVariant AudioDeviceListModel::rowData(int row, int role) const
{
    const auto& device = m_devices[row];
    // The selected flag has no role here; selectedIndex gives the chosen row instead.
    switch (role)
    {
    case NameRole: return device->name();
    case DeviceIdRole: return device->id();
    default: return {};
    }
}

QHash<int, QByteArray> AudioDeviceListModel::roleNames() const
{
    return {{NameRole, "name"}, {DeviceIdRole, "deviceId"}};
}
