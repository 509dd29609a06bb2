// The audio device lists: merging the plugin's lists, ownership of the items, and the selection.

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include "ModelTestSupport.h"
#include "yarvik/models/AudioDeviceListModel.h"

namespace
{
struct Device
{
    const char* id;
    const char* name;
    bool selected;
};

// Items as the link client hands them over: children of the client until a list takes them.
QList<UiAudioDevice*> items(QObject* linkClient, std::initializer_list<Device> devices)
{
    QList<UiAudioDevice*> out;
    for (const Device& d : devices)
        out << new UiAudioDevice(d.id, d.name, true, false, d.selected, linkClient);
    return out;
}

QStringList ids(const AudioDeviceListModel& model)
{
    QStringList out;
    for (int row = 0; row < model.count(); ++row)
        out << model.get(row).toMap().value("deviceId").toString();
    return out;
}

class AudioDeviceListModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        tester = checkModel(&model);
    }
    QObject linkClient;
    AudioDeviceListModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(AudioDeviceListModelTest, MergeKeepsRowsRemovesMissingAndAppendsNew)
{
    model.onDevicesReceived(items(&linkClient, {{"hw:0", "Built-in", false}, {"hw:1", "Headset", true}}));
    EXPECT_EQ(ids(model), (QStringList{"hw:0", "hw:1"}));
    EXPECT_EQ(model.get(1).toMap(), (QVariantMap{{"name", "Headset"}, {"deviceId", "hw:1"}}));
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());

    // The same list again: no row moves, the second set of items is deleted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    const QList<UiAudioDevice*> second = items(&linkClient, {{"hw:0", "Built-in", false}, {"hw:1", "Headset", true}});
    QList<QPointer<UiAudioDevice>> watched(second.begin(), second.end());
    model.onDevicesReceived(second);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched[0].isNull());
    EXPECT_TRUE(watched[1].isNull());
    EXPECT_EQ(linkClient.children().size(), 0);  // the kept items left the client too

    // A device gone is removed; back again, it comes at the end with the new list's flag.
    model.onDevicesReceived(items(&linkClient, {{"hw:1", "Headset", true}}));
    EXPECT_EQ(ids(model), QStringList{"hw:1"});
    model.onDevicesReceived(items(&linkClient, {{"hw:0", "Built-in", true}, {"hw:1", "Headset", false}}));
    EXPECT_EQ(ids(model), (QStringList{"hw:1", "hw:0"}));
    EXPECT_EQ(model.selectedIndex(), 1);

    // Duplicates in one list give one row; an empty list empties the model.
    model.onDevicesReceived(items(&linkClient, {{"hw:2", "USB", false}, {"hw:2", "USB", false}}));
    EXPECT_EQ(ids(model), QStringList{"hw:2"});
    model.onDevicesReceived({});
    EXPECT_EQ(model.count(), 0);
}

TEST_F(AudioDeviceListModelTest, KeptRowsFollowThePluginsSelection)
{
    model.onDevicesReceived(items(&linkClient, {{"a", "A", true}, {"b", "B", false}}));
    EXPECT_EQ(model.selectedIndex(), 0);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.onDevicesReceived(items(&linkClient, {{"a", "A", false}, {"b", "B", true}}));
    EXPECT_EQ(model.selectedIndex(), 1);
    ASSERT_EQ(changed.count(), 2);  // both rows changed their flag
    EXPECT_EQ(changed[1].at(0).value<QModelIndex>().row(), 1);

    changed.clear();
    model.onDevicesReceived(items(&linkClient, {{"a", "A", false}, {"b", "B", true}}));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AudioDeviceListModelTest, SelectionByIdAndSelectedIndex)
{
    EXPECT_EQ(model.selectedIndex(), -1);
    model.setSelectedDevice("x");  // empty: nothing to report
    model.onDevicesReceived(items(&linkClient, {{"a", "A", false}, {"b", "B", true}, {"c", "C", true}}));
    EXPECT_EQ(model.selectedIndex(), 1);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setSelectedDevice("c");
    EXPECT_EQ(model.selectedIndex(), 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0].at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0].at(1).value<QModelIndex>().row(), 2);

    model.setSelectedDevice("C");  // ids are compared exactly: nothing is selected
    EXPECT_EQ(model.selectedIndex(), -1);
    int index = 0;
    EXPECT_TRUE(QMetaObject::invokeMethod(&model, "selectedIndex", Q_RETURN_ARG(int, index)));
    EXPECT_EQ(index, -1);
}
}  // namespace
