// The web API's resources through ZarnApi over real HTTPS: profile and permissions, the reply
// checks of every request, the server-list retries, the wait for the simulator type before the
// version list, and the ATIS frequency cache.

#include "ZarnApiFixture.h"
#include "protocol/VembrelUIProtocol.h"
#include "yarvik/web/User.h"

namespace
{
class RequestsTest : public ZarnApiFixture
{
protected:
    void SetUp() override
    {
        ZarnApiFixture::SetUp();
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
    }
    void TearDown() override
    {
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
        ZarnApiFixture::TearDown();
    }

    // Runs one request and waits until it either succeeded or failed.
    enum class Outcome
    {
        Received,
        Error,
        KivFailed,
        Nothing
    };
    Outcome run(const QString& request)
    {
        QSignalSpy profile(api.get(), &ZarnApi::profileReceived);
        QSignalSpy permissions(api.get(), &ZarnApi::permissionsReceived);
        QSignalSpy versions(api.get(), &ZarnApi::versionListReceived);
        QSignalSpy kiv(api.get(), &ZarnApi::kivListReceived);
        QSignalSpy kivFailed(api.get(), &ZarnApi::kivListRequestFailed);
        const int errorsBefore = int(errors->size());
        QMetaObject::invokeMethod(api.get(), request.toLatin1().constData());
        const auto received = [&] { return profile.size() + permissions.size() + versions.size() + kiv.size() > 0; };
        waitUntil([&] { return received() || errors->size() > errorsBefore || !kivFailed.isEmpty(); }, 30000);
        if (received())
            return Outcome::Received;
        if (errors->size() > errorsBefore)
            return Outcome::Error;
        return kivFailed.isEmpty() ? Outcome::Nothing : Outcome::KivFailed;
    }
};

TEST_F(RequestsTest, ProfileAndPermissionsFillTheUser)
{
    start();
    ASSERT_TRUE(logIn());
    User user;
    QObject::connect(api.get(), &ZarnApi::profileReceived, &user,
                     [&](const QJsonDocument& d) { user.loadProfile(d.object()); });
    QObject::connect(api.get(), &ZarnApi::permissionsReceived, &user,
                     [&](const QJsonDocument& d) { user.loadPermissions(d.object()); });
    api->requestProfile();
    api->requestPermissions();
    ASSERT_TRUE(eventually([&] { return user.isReady(); }));
    EXPECT_EQ(user.realName(), "Ada Pilot");
    EXPECT_EQ(user.staffPositionsList().size(), 1);
    EXPECT_EQ(user.permissionsList().size(), 2);

    const QJsonObject headers = peer->requestsTo("/v2/users/me").first().value("headers").toObject();
    EXPECT_EQ(headers.value("User-Agent").toString(), "ZARN Tarvelin");
    EXPECT_TRUE(headers.contains("Authorization"));
}

TEST_F(RequestsTest, RepliesAreCheckedBeforeTheyAreHandedOn)
{
    struct Row
    {
        const char* request;
        const char* path;
        const char* what;
        const char* serverErrorType;
    };
    const Row requests[] = {
        {"requestProfile", "/v2/users/me", "user profile", "profile_failure"},
        {"requestPermissions", "/v2/users/me/permissions/all", "permissions", "permissions_failure"},
        {"requestVersionList", "/v2/softwares/tarvelin/1/files", "software version list", "version_list_failure"},
        {"requestKivList", "/v2/aircrafts/all/textures", nullptr, nullptr},
    };
    struct Fault
    {
        const char* what;
        QJsonObject fault;
        // 'i' invalid reply, 's' server error, 'r' received; per request in the order above.
        const char* outcomes;
        QString log;
    };
    const Fault faults[] = {
        {"an HTTP error", {{"status", 500}, {"json", QJsonObject{{"error", "e"}}}}, "iiii", {}},
        {"an error object",
         {{"json", QJsonObject{{"error", "broken"}, {"message", "it broke"}}}},
         "ssss",
         "W Error received from server: broken - it broke"},
        {"not JSON", {{"body", "<html>"}, {"content_type", "text/html"}}, "iiii", {}},
        {"truncated JSON", {{"body", "[{\"id\":"}}, "iiii", {}},
        {"an empty object", {{"body", "{}"}}, "irii", {}},
        {"an empty array", {{"body", "[]"}}, "iiii", "W Received empty JSON array: []"},
        {"the other kind", {{"body", "[1]"}}, "iirr", {}},
        {"ten megabytes of array", {{"body_bytes", 10 * 1024 * 1024}}, "iirr", {}},
    };
    start();
    ASSERT_TRUE(logIn());
    for (const Fault& fault : faults)
    {
        for (int i = 0; i < 4; ++i)
        {
            const Row& request = requests[i];
            SCOPED_TRACE(std::string(fault.what) + " for " + request.request);
            QJsonObject f = fault.fault;
            f.insert("path", request.path);
            peer->fault(f);
            const Outcome outcome = run(request.request);
            const char expected = fault.outcomes[i];
            if (expected == 'r')
            {
                EXPECT_EQ(outcome, Outcome::Received);
                continue;
            }
            if (!request.what)
            {
                EXPECT_EQ(outcome, Outcome::KivFailed);
                continue;
            }
            ASSERT_EQ(outcome, Outcome::Error);
            EXPECT_EQ(lastErrorType(), expected == 's' ? QString(request.serverErrorType) : QString("invalid_reply"));
            EXPECT_EQ(lastErrorText(), expected == 's' ? serverError(request.what) : invalidReply(request.what));
        }
        if (!fault.log.isEmpty())
        {
            EXPECT_TRUE(LogCapture::has(fault.log)) << fault.what;
        }
    }
    // A huge body is cut in the log, and the program goes on answering.
    for (const QString& line : LogCapture::all())
        EXPECT_LT(line.size(), 5000);
    EXPECT_EQ(run("requestProfile"), Outcome::Received);
}

// Replies are read whole before they are checked: one longer than a reply may be is cut off as it
// arrives and fails the request as an invalid reply, a token reply as well as a resource.
TEST_F(RequestsTest, AReplyLongerThanTheLimitFailsAsAnInvalidReply)
{
    start();
    ASSERT_TRUE(logIn());
    api->flow()->setMaxReplyBytes(1024 * 1024);
    peer->fault({{"path", "/v2/users/me"}, {"body_bytes", 3 * 1024 * 1024}});
    ASSERT_EQ(run("requestProfile"), Outcome::Error);
    EXPECT_EQ(lastErrorType(), "invalid_reply");
    EXPECT_EQ(lastErrorText(), invalidReply("user profile"));
    EXPECT_TRUE(LogCapture::has("W Web reply longer than 1048576 bytes, aborted: /v2/users/me"));
    peer->fault({{"path", "/v2/aircrafts/all/textures"}, {"body_bytes", 3 * 1024 * 1024}});
    EXPECT_EQ(run("requestKivList"), Outcome::KivFailed);

    api->deauthorize();
    const int errorsBefore = int(errors->size());
    peer->fault(tokenFault("password", {{"body_bytes", 3 * 1024 * 1024}}));
    EXPECT_FALSE(logIn());
    ASSERT_GT(errors->size(), errorsBefore);
    EXPECT_EQ(lastErrorType(), "invalid_reply");
    EXPECT_EQ(lastErrorText(), invalidReply("login"));

    // Within the limit all is as before.
    ASSERT_TRUE(logIn());
    peer->fault({{"path", "/v2/aircrafts/all/textures"}, {"body_bytes", 512 * 1024}});
    EXPECT_EQ(run("requestKivList"), Outcome::Received);
}

TEST_F(RequestsTest, ServerListRetriesFiveTimesBeforeTheErrorShows)
{
    start();
    ASSERT_TRUE(logIn());
    const QString retryLine = "D Server list request failed, retrying server list request in 1 second";
    QSignalSpy servers(api.get(), &ZarnApi::serverListReceived);

    peer->fault({{"path", "/v2/servers/all"}, {"times", 6}, {"json", QJsonObject{{"error", "down"}}}});
    api->requestServerList();
    ASSERT_TRUE(eventually([&] { return !errors->isEmpty(); }));
    EXPECT_EQ(lastErrorType(), "server_list_failure");
    EXPECT_EQ(lastErrorText(), serverError("server list"));
    EXPECT_EQ(LogCapture::count(retryLine), 5);
    EXPECT_EQ(peer->requestsTo("/v2/servers/all").size(), 6);

    // Success on the third try: no error at all.
    peer->fault({{"path", "/v2/servers/all"}, {"times", 2}, {"body", "{}"}});
    api->requestServerList();
    ASSERT_TRUE(eventually([&] { return !servers.isEmpty(); }));
    EXPECT_EQ(errors->size(), 1);
    EXPECT_EQ(LogCapture::count(retryLine), 7);
    EXPECT_EQ(servers.first().at(0).value<QJsonDocument>().array().size(), 2);
    // The query the list needs arrives intact.
    const QJsonObject query = peer->requestsTo("/v2/servers/all").last().value("query").toObject();
    EXPECT_EQ(query.value("type[]").toArray(), QJsonArray({"N", "U"}));
}

TEST_F(RequestsTest, VersionListWaitsForThePluginsSimulatorType)
{
    VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
    start();
    api->requestVersionList();
    ASSERT_TRUE(eventually([&] { return !errors->isEmpty(); }));
    EXPECT_EQ(lastErrorType(), "unknown_simulator");
    EXPECT_EQ(lastErrorText(), "Simulator type unknown, can't check Tarvelin version. Please retry in a few seconds.");
    EXPECT_EQ(LogCapture::count("D Simulator type not yet known, retrying version list request in 1 second"), 5);
    EXPECT_TRUE(peer->requests().isEmpty());

    // Known once the plugin has said so; the application token serves before the login.
    QSignalSpy granted(api.get(), &ZarnApi::clientCredentialsAuthorized);
    api->clientCredentialsAuthorize();
    ASSERT_TRUE(eventually([&] { return !granted.isEmpty(); }));
    VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SimulatorType(2));
    EXPECT_EQ(run("requestVersionList"), Outcome::Received);
    EXPECT_EQ(peer->requests().last().value("path").toString(), "/v2/softwares/tarvelin/1/files");
}

TEST_F(RequestsTest, AtisFrequenciesAreCachedPerAirport)
{
    start();
    QList<QPair<QString, int>> answers;
    QObject::connect(api.get(), &ZarnApi::atisFrequencyReceived, [&](const QString& airport, int frequency) {
        answers.append({airport, frequency});
    });

    // Asked before the login: sent once the login is granted. Its answer waits a while at the web API, so that
    // the airport asked again right after the login finds it still on its way.
    peer->fault({{"path", "/v2/airports/LFPG/ATCPositions"}, {"times", 1}, {"delay", 1.5}});
    api->requestAtisFrequency("LFPG");
    api->requestAtisFrequency("LF/PG");
    EXPECT_TRUE(answers.isEmpty());
    ASSERT_TRUE(logIn());
    api->requestAtisFrequency("LFPG");
    ASSERT_TRUE(eventually([&] { return answers.contains({"LFPG", 128025}); }));
    EXPECT_EQ(answers.mid(0, 2), (QList<QPair<QString, int>>{{"LFPG", 0}, {"LFPG", 0}}));
    EXPECT_EQ(peer->requestsTo("/v2/airports/LFPG/ATCPositions").size(), 1);
    EXPECT_TRUE(LogCapture::has("D ATIS frequency for LFPG is 128025"));

    answers.clear();
    api->requestAtisFrequency("LFPG");
    EXPECT_EQ(answers, (QList<QPair<QString, int>>{{"LFPG", 128025}}));

    // A reply naming another airport fills that one; the asked one keeps 0 and is not asked again.
    api->requestAtisFrequency("LFPO");
    ASSERT_TRUE(eventually([&] { return answers.contains({"LFPB", 120000}); }));
    answers.clear();
    api->requestAtisFrequency("LFPO");
    api->requestAtisFrequency("LFPB");
    EXPECT_EQ(answers, (QList<QPair<QString, int>>{{"LFPO", 0}, {"LFPB", 120000}}));
    EXPECT_EQ(peer->requestsTo("/v2/airports/LFPO/ATCPositions").size(), 1);
    EXPECT_TRUE(peer->requestsTo("/v2/airports/LFPB/ATCPositions").isEmpty());
    // A text that is no airport code is never put into a path.
    for (const QJsonObject& r : peer->requests())
        EXPECT_FALSE(r.value("path").toString().contains("LF/PG") || r.value("path").toString().contains("%2F"));
}
}
