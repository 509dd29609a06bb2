// The list base's row maps and the search proxy's role selection and filtering.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include "ModelTestSupport.h"
#include "yarvik/models/BaseListModel.h"
#include "yarvik/models/SearchModel.h"

namespace
{
// A list of (code, name, seats) rows with three named roles.
class AircraftRows : public BaseListModel
{
public:
    // The roles start above Qt::UserRole so that they cannot clash with Qt's own. Qt::DisplayRole
    // therefore has no name here, which the fallback test relies on.
    enum Roles
    {
        CodeRole = Qt::UserRole + 1,
        NameRole,
        SeatsRole
    };
    struct Row
    {
        QString code;
        QString name;
        int seats;
    };

    void add(const Row& row)
    {
        // First and last are both the old size: with two rows stored, row 2 is announced. This
        // must come before push_back and endInsertRows after it, or the model tester and the proxy
        // would see a row count that disagrees with the announcement.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
        m_rows.push_back(row);
        endInsertRows();
    }
    int rowTotal() const override { return int(m_rows.size()); }
    // The number indexes m_rows unchecked, so it must lie between 0 and rowTotal() - 1. A role
    // outside the three gives an invalid QVariant.
    QVariant rowData(int number, int role) const override
    {
        const Row& row = m_rows[number];
        switch (role)
        {
        case CodeRole: return row.code;
        case NameRole: return row.name;
        case SeatsRole: return row.seats;
        default: return {};
        }
    }
    QHash<int, QByteArray> roleNames() const override
    {
        // These names are the keys of the map get() returns and the names setFilterRoleName()
        // looks up, so renaming one breaks the expectations below.
        return {{CodeRole, "code"}, {NameRole, "name"}, {SeatsRole, "seats"}};
    }

private:
    QList<Row> m_rows;
};

class ListModelBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        tester = checkModel(&rows);
    }
    AircraftRows rows;
    // Declared after rows, so it is destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ListModelBaseTest, GetGivesTheRowByRoleNameAndNothingOutsideTheRows)
{
    // An empty list has no row 0, so even the first number gives an invalid value.
    EXPECT_FALSE(rows.get(0).isValid());
    EXPECT_FALSE(rows.get(-1).isValid());

    rows.add({"A320", "Airbus A320", 180});
    rows.add({"B738", "Boeing 737-800", 189});
    EXPECT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.property("count").toInt(), 2);

    const QVariantMap second = rows.get(1).toMap();
    EXPECT_EQ(second, (QVariantMap{{"code", "B738"}, {"name", "Boeing 737-800"}, {"seats", 189}}));
    EXPECT_FALSE(rows.get(2).isValid());
    EXPECT_FALSE(rows.get(-1).isValid());
}

TEST_F(ListModelBaseTest, SearchFiltersByNamedRoleIgnoringCase)
{
    rows.add({"A320", "Airbus A320", 180});
    rows.add({"A321", "Airbus A321", 220});
    rows.add({"B738", "Boeing 737-800 a3", 189});
    rows.add({"a319", "Airbus A319", 140});

    SearchModel search;
    search.setSourceModel(&rows);
    auto proxyTester = checkModel(&search);
    search.setFilterRoleName("code");
    EXPECT_EQ(search.filterRoleName(), "code");
    EXPECT_EQ(search.filterRole(), AircraftRows::CodeRole);

    search.setFilterFixedString("a3");
    ASSERT_EQ(search.rowCount(), 3);  // the name "... a3" of B738 is not searched
    QStringList codes;
    for (int row = 0; row < search.rowCount(); ++row)
        codes << search.index(row, 0).data(AircraftRows::CodeRole).toString();
    EXPECT_EQ(codes, (QStringList{"A320", "A321", "a319"}));

    // The invokable mappings reach the source's rows.
    const QModelIndex source = search.mapToSource(search.index(2, 0));
    // B738 at source row 2 is filtered out, so the third proxy row, a319, is source row 3. Mapping
    // back turns 3 into 2 again, and the hidden row 2 maps to an invalid index.
    EXPECT_EQ(source.row(), 3);
    EXPECT_EQ(search.mapFromSource(rows.index(3, 0)).row(), 2);
    EXPECT_FALSE(search.mapFromSource(rows.index(2, 0)).isValid());

    // Rows added later are filtered too.
    rows.add({"B744", "Boeing 747-400 A3", 416});
    EXPECT_EQ(search.rowCount(), 3);
    rows.add({"A332", "Airbus A330-200", 250});
    // A332 contains "a3" when case is ignored and B744 does not, so only the second addition
    // raises the count.
    EXPECT_EQ(search.rowCount(), 4);
    search.setFilterFixedString("A33");
    EXPECT_EQ(search.rowCount(), 1);
}

TEST_F(ListModelBaseTest, UnknownRoleNameFallsBackToDisplayRoleWithWarning)
{
    rows.add({"A320", "Airbus A320", 180});
    SearchModel search;
    search.setSourceModel(&rows);
    search.setFilterRoleName("name");
    // Starting from a valid named role shows that the unknown name resets the role instead of
    // leaving the old one in place.
    ASSERT_EQ(search.filterRole(), AircraftRows::NameRole);

    LogCapture log;
    search.setFilterRoleName("Code");  // names are compared with their case
    EXPECT_EQ(search.filterRole(), Qt::DisplayRole);
    EXPECT_EQ(log.lines(QtWarningMsg), QStringList{"no such role Code"});
    // The source does not name the display role: the proxy reports no name.
    EXPECT_EQ(search.filterRoleName(), "");

    // The search is case-insensitive from construction, whatever the views change after.
    EXPECT_EQ(SearchModel().filterCaseSensitivity(), Qt::CaseInsensitive);
}
}  // namespace

YARVIK_TEST_APP_ENVIRONMENT;
