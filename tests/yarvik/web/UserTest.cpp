// The pilot's profile and permissions as documents of the web API fill them, documents with
// members of the wrong type, later loads, erasing, and who may use which build.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "QtTestSupport.h"
#include "yarvik/web/User.h"

namespace
{
// Loads JSON documents into User objects and checks what the getters then report. json parses a
// literal into the object that loadProfile and loadPermissions take; text that does not parse
// comes out as an empty object, so a typo in a literal shows up as missing values. The tests share
// two constant documents but no User. Both loads have to run before a user counts as ready.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// The hours are given in seconds, close to a full hour: 7199 is one short of two hours, -3601 one
// past minus one. The PILOT entry, the junk text and the 7 among the positions must be skipped, or
// the expected hours and list size no longer hold.
const char* const Profile = R"({
  "id": 1234567, "firstName": "Ada", "lastName": "Pilot", "divisionId": "FR", "countryId": "BE",
  "languageId": "fr", "centerId": "LFFF", "isStaff": true, "createdAt": "2015-03-01T10:20:30.000Z",
  "rating": {"isPilot": true, "isAtc": true,
             "pilotRating": {"id": 3, "name": "Private Pilot", "shortName": "PP", "description": "Private"},
             "atcRating": null},
  "hours": [{"type": "pilot", "hours": 7199}, {"type": "PILOT", "hours": 999999}, {"type": "atc", "hours": 36000},
            {"type": "staff", "hours": -3601}, "junk"],
  "userStaffPositions": [{"id": "FR-WM", "divisionId": "FR", "staffPositionId": "WM", "onTrial": true,
                          "description": "Webmaster"}, 7]
})";

// Permissions are the values of an object, not an array. QJsonObject keeps its keys sorted, so x
// comes before y and FLY lands at index 1.
const char* const Permissions = R"({
  "x": {"permissionId": "TARVELIN_ALPHA", "allowed": true},
  "y": {"permissionId": "FLY", "allowed": false}
})";

TEST(UserTest, ProfileAndPermissionsFromTheirDocuments)
{
    ensureApp();
    User user;
    user.loadProfile(json(Profile));
    // Profile alone: not ready, so no real name yet.
    EXPECT_FALSE(user.isReady());
    EXPECT_EQ(user.realName(), "");
    user.loadPermissions(json(Permissions));
    EXPECT_TRUE(user.isReady());
    EXPECT_EQ(user.realName(), "Ada Pilot");

    EXPECT_EQ(user.id(), 1234567);
    EXPECT_EQ(user.countryId(), "BE");
    EXPECT_EQ(user.centerId(), "LFFF");
    EXPECT_TRUE(user.isStaff());
    EXPECT_TRUE(user.isPilot());
    EXPECT_TRUE(user.isAtc());
    EXPECT_EQ(user.createdAt(), QDateTime(QDate(2015, 3, 1), QTime(10, 20, 30), Qt::UTC));
    ASSERT_NE(user.pilotRating(), nullptr);
    EXPECT_EQ(user.pilotRating()->shortName(), "PP");
    EXPECT_EQ(user.pilotRating()->id(), 3);
    EXPECT_EQ(user.atcRating(), nullptr);
    // Whole hours, cut towards zero: 7199 / 3600 gives 1, and below -3601 / 3600 gives -1, not -2.
    EXPECT_EQ(user.pilotHours(), 1);
    EXPECT_EQ(user.atcHours(), 10);
    EXPECT_EQ(user.staffHours(), -1);
    ASSERT_EQ(user.staffPositionsList().size(), 1);
    EXPECT_TRUE(user.staffPositionsList().first()->onTrial());
    EXPECT_EQ(user.staffPositionsList().first()->staffPositionId(), "WM");
    ASSERT_EQ(user.permissionsList().size(), 2);
    EXPECT_EQ(user.permissionsList().at(1)->id(), "FLY");
    EXPECT_FALSE(user.permissionsList().at(1)->allowed());
}

TEST(UserTest, MembersOfTheWrongTypeReadAsEmpty)
{
    ensureApp();
    User user;
    // A text of digits is still the wrong type for id: it reads as 0, not 12.
    user.loadProfile(json(R"({"id": "12", "firstName": 5, "isStaff": "yes", "createdAt": "yesterday",
        "rating": [1], "hours": {"pilot": 3600}, "userStaffPositions": {"id": "x"}})"));
    user.loadPermissions(json(R"({"a": 1, "b": {"permissionId": 2, "allowed": "true"}})"));
    EXPECT_EQ(user.id(), 0);
    EXPECT_EQ(user.firstName(), "");
    EXPECT_FALSE(user.isStaff());
    EXPECT_FALSE(user.createdAt().isValid());
    EXPECT_FALSE(user.isPilot());
    EXPECT_EQ(user.pilotRating(), nullptr);
    EXPECT_EQ(user.pilotHours(), 0);
    EXPECT_TRUE(user.staffPositionsList().isEmpty());
    for (const Permission* permission : user.permissionsList())
    {
        EXPECT_EQ(permission->id(), "");
        EXPECT_FALSE(permission->allowed());
    }
    // Ready means both documents were loaded, whatever they held. realName then joins two empty
    // names with its blank, hence the single space.
    EXPECT_TRUE(user.isReady());
    EXPECT_EQ(user.realName(), " ");
}

TEST(UserTest, LaterLoadsReplaceAndErasingEmptiesAndTellsTheViews)
{
    ensureApp();
    User user;
    user.loadProfile(json(Profile));
    user.loadPermissions(json(Permissions));
    // The same documents again: lists that were appended to would now hold 2 positions and 4
    // permissions.
    user.loadProfile(json(Profile));
    user.loadPermissions(json(Permissions));
    EXPECT_EQ(user.staffPositionsList().size(), 1);
    EXPECT_EQ(user.permissionsList().size(), 2);

    // The spies start after the loads, so the counts of 1 belong to eraseUser alone.
    QSignalSpy profile(&user, &User::profileChanged);
    QSignalSpy permissions(&user, &User::permissionsChanged);
    user.eraseUser();
    EXPECT_EQ(profile.size(), 1);
    EXPECT_EQ(permissions.size(), 1);
    EXPECT_EQ(user.id(), 0);
    EXPECT_EQ(user.pilotRating(), nullptr);
    EXPECT_EQ(user.pilotHours(), 0);
    EXPECT_TRUE(user.staffPositionsList().isEmpty());
    EXPECT_TRUE(user.permissionsList().isEmpty());
    EXPECT_FALSE(user.isReady());
    EXPECT_FALSE(user.isAuthorized());
    // Nothing of the old user is left behind as a child.
    EXPECT_TRUE(user.findChildren<StaffPosition*>().isEmpty());
    EXPECT_TRUE(user.findChildren<Permission*>().isEmpty());
}

TEST(UserTest, WhoMayUseWhichBuild)
{
    ensureApp();
    struct Row
    {
        const char* programVersion;
        const char* permissions;
        bool staff;
        bool authorized;
    };
    // A version without suffix needs neither permission nor position. Suffix a needs
    // TARVELIN_ALPHA, in exactly that case, with allowed true, and a staff position does not
    // replace it; suffix b needs a staff position, and the alpha permission does not replace that.
    const Row rows[] = {
        {"1.13.0.32", "{}", false, true},
        {"1.14.0.0a", R"({"a": {"permissionId": "TARVELIN_ALPHA", "allowed": true}})", false, true},
        {"1.14.0.0a", R"({"a": {"permissionId": "TARVELIN_ALPHA", "allowed": false}})", true, false},
        {"1.14.0.0a", R"({"a": {"permissionId": "tarvelin_alpha", "allowed": true}})", false, false},
        {"1.14.0.0b", "{}", true, true},
        {"1.14.0.0b", R"({"a": {"permissionId": "TARVELIN_ALPHA", "allowed": true}})", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.programVersion) + " " + row.permissions);
        User user(row.programVersion, nullptr);
        // Staff here comes from an entry in userStaffPositions; neither document sets isStaff.
        user.loadProfile(json(row.staff ? R"({"userStaffPositions": [{"id": "S"}]})" : R"({"id": 1})"));
        user.loadPermissions(json(row.permissions));
        EXPECT_EQ(user.isAuthorized(), row.authorized);
    }
    // A release build lets the pilot through as soon as the rule runs.
    User release;
    // Nothing is loaded here, which shows that authorized and ready are separate states.
    release.checkUser();
    EXPECT_TRUE(release.isAuthorized());
    EXPECT_FALSE(release.isReady());
}
}
