// The login view model against the test web API: the road from the client-credentials grant over
// the version list and the automatic login to the profile, permissions and AUTHORIZED; the update
// notice; the build refusal; the VID and password checks.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>

#include "common/TarvelinVersion.h"
#include "web/ZarnApiFixture.h"
#include "protocol/VembrelUIProtocol.h"
#include "yarvik/link/SimulatorData.h"
#include "yarvik/viewmodels/LoginViewModel.h"
#include "yarvik/viewmodels/MainViewModel.h"
#include "yarvik/viewmodels/MessagesViewModel.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
using State = LoginViewModel::State;

QJsonObject version(const QString& number, bool valid, const char* changeLog = "")
{
    return QJsonObject{{"id", 1},           {"name", "Tarvelin"}, {"versionSuffix", ""},
                       {"version", number}, {"valid", valid},     {"changeLog", changeLog}};
}

// This build as the web API lists it.
QJsonObject ownVersion(bool valid) { return version(QString::fromLatin1(TarvelinVersion), valid); }

// A release after this build: its second number raised by `step`.
QString later(int step)
{
    QStringList numbers = QString::fromLatin1(TarvelinVersion).split('.');
    numbers[1] = QString::number(numbers[1].toInt() + step);
    return numbers.join('.');
}

class LoginViewModelTest : public ZarnApiFixture
{
protected:
    void SetUp() override
    {
        ZarnApiFixture::SetUp();
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
    }

    void TearDown() override
    {
        m_login.reset();
        m_messages.reset();
        m_main.reset();
        VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_UNKNOWN);
        ZarnApiFixture::TearDown();
    }

    // Start-up with the stored VID and password, and the versions the web API lists.
    void startWith(const QJsonArray& versions, const QString& vid = TestVid, const QString& password = TestPassword)
    {
        peer->command({{"set", QJsonObject{{"softwares", QJsonObject{{"1", versions}}}}}});
        start();
        config->setNetworkUserId(vid);
        config->setNetworkPassword(password);
        m_main = std::make_unique<MainViewModel>(api.get(), nullptr, config.get());
        m_messages = std::make_unique<MessagesViewModel>(nullptr, m_simulatorData);
        m_login =
            std::make_unique<LoginViewModel>(api.get(), config.get(), m_simulatorData, m_main.get(), m_messages.get());
        QObject::connect(m_login.get(), &LoginViewModel::stateChanged, [this] { m_states.append(m_login->state()); });
    }

    static void settle(int ms)
    {
        waitUntil([] { return false; }, ms);
    }

    bool waitForState(State state)
    {
        return waitUntil([&] { return m_login->state() == state; }, 10000);
    }

    yarvik::SimulatorData* m_simulatorData = nullptr;  // the mirror, for the tests that have one
    std::unique_ptr<MainViewModel> m_main;
    std::unique_ptr<MessagesViewModel> m_messages;
    std::unique_ptr<LoginViewModel> m_login;
    QList<State> m_states;
};

TEST_F(LoginViewModelTest, CurrentBuildLogsInAutomaticallyAndIsAuthorized)
{
    startWith({ownVersion(true), version(later(1), false, "not offered")});
    m_login->clientCredentialsAuthorize();
    ASSERT_TRUE(waitForState(LoginViewModel::AUTHORIZED)) << m_login->loginErrorMessage().toStdString();
    EXPECT_EQ(m_states,
              (QList<State>{LoginViewModel::LOGIN_IN_PROGRESS, LoginViewModel::LOGGED_IN, LoginViewModel::AUTHORIZED}));
    EXPECT_TRUE(m_login->loginErrorMessage().isEmpty());
    EXPECT_EQ(m_login->user()->realName(), "Ada Pilot");
    EXPECT_TRUE(m_main->newVersionAvailable().isEmpty());

    // The web API saw the road in its order.
    QStringList road;
    for (const QJsonObject& request : peer->requests())
    {
        const QString path = request.value("path").toString();
        const QString grant = request.value("form").toObject().value("grant_type").toString();
        road << (grant.isEmpty() ? path : path + " " + grant);
    }
    road.removeDuplicates();
    EXPECT_EQ(road.mid(0, 3), (QStringList{"/v2/oauth/token client_credentials", "/v2/softwares/tarvelin/1/files",
                                           "/v2/oauth/token password"}))
        << road.join(", ").toStdString();
    EXPECT_TRUE(road.contains("/v2/users/me"));
    EXPECT_TRUE(road.contains("/v2/users/me/permissions/all"));

    m_login->logOut();
    EXPECT_EQ(m_login->state(), LoginViewModel::INPUT);
    EXPECT_FALSE(m_login->user()->isReady());
}

TEST_F(LoginViewModelTest, NewerVersionIsOfferedAndAnInvalidBuildIsRefused)
{
    startWith({ownVersion(false), version(later(1), true, "Fixes"), version(later(2), false)});
    m_login->clientCredentialsAuthorize();
    ASSERT_TRUE(waitUntil([&] { return !m_main->newVersionAvailable().isEmpty(); }, 10000));
    EXPECT_EQ(m_main->newVersionAvailable(), later(1));
    EXPECT_EQ(m_main->newVersionChangeLog(), "Fixes");
    settle(300);
    // No automatic login when a newer build exists.
    EXPECT_EQ(m_login->state(), LoginViewModel::INPUT);
    EXPECT_TRUE(peer->requestsTo(TokenPath, "password").isEmpty());

    // The pilot logs in by hand: the web API refuses this build once the user is ready.
    m_login->logIn();
    EXPECT_EQ(m_login->state(), LoginViewModel::LOGIN_IN_PROGRESS);
    ASSERT_TRUE(waitUntil([&] { return !m_login->loginErrorMessage().isEmpty(); }, 10000));
    EXPECT_EQ(m_login->loginErrorMessage(), LoginViewModel::BuildNotAllowedText);
    EXPECT_EQ(m_login->state(), LoginViewModel::INPUT);
    EXPECT_FALSE(api->isAuthenticated());
    EXPECT_FALSE(m_login->user()->isReady());
}

TEST_F(LoginViewModelTest, UnlistedBuildLogsInAndIsRefused)
{
    // Only an older release is listed: nothing to offer, so the login runs, and this build is not
    // among the valid ones.
    startWith({version("1.12.0.0", true)});
    m_login->clientCredentialsAuthorize();
    ASSERT_TRUE(waitUntil([&] { return !m_login->loginErrorMessage().isEmpty(); }, 10000));
    EXPECT_EQ(m_login->loginErrorMessage(), LoginViewModel::BuildNotAllowedText);
    EXPECT_EQ(m_login->state(), LoginViewModel::INPUT);
    EXPECT_TRUE(m_main->newVersionAvailable().isEmpty());
    EXPECT_FALSE(peer->requestsTo(TokenPath, "password").isEmpty());
}

TEST_F(LoginViewModelTest, WrongPasswordShowsTheWebApiText)
{
    startWith({ownVersion(true)}, TestVid, "wrong");
    m_login->clientCredentialsAuthorize();
    ASSERT_TRUE(waitUntil([&] { return !m_login->loginErrorMessage().isEmpty(); }, 10000));
    EXPECT_EQ(m_login->state(), LoginViewModel::INPUT);
    EXPECT_EQ(m_login->loginErrorMessage(), lastErrorText());
}

TEST_F(LoginViewModelTest, VidAndPasswordAreCheckedBeforeAnythingIsSent)
{
    startWith({});
    struct
    {
        const char* vid;
        const char* password;
        const char* text;  // "" when the login goes ahead
    } cases[] = {
        {"12345", "x", LoginViewModel::InvalidVidText},
        {"12345678", "x", LoginViewModel::InvalidVidText},
        {"12345a", "x", LoginViewModel::InvalidVidText},
        {" 123456", "x", LoginViewModel::InvalidVidText},
        {"123456 ", "x", LoginViewModel::InvalidVidText},
        {"", "x", LoginViewModel::InvalidVidText},
        {"1234567\n", "x", LoginViewModel::InvalidVidText},
        {"123456", "", LoginViewModel::MissingPasswordText},
        {"123456", "x", ""},
        {"1234567", "x", ""},
    };
    for (const auto& c : cases)
    {
        m_login->logOut();
        m_login->setVid(c.vid);
        m_login->setPassword(c.password);
        m_login->logIn();
        EXPECT_EQ(m_login->loginErrorMessage().toStdString(), c.text) << c.vid;
        EXPECT_EQ(m_login->state(), *c.text ? LoginViewModel::INPUT : LoginViewModel::LOGIN_IN_PROGRESS) << c.vid;
    }
    // While a login runs, another only clears the text.
    m_login->setLoginErrorMessage("old");
    m_login->logIn();
    EXPECT_TRUE(m_login->loginErrorMessage().isEmpty());
    EXPECT_EQ(m_login->state(), LoginViewModel::LOGIN_IN_PROGRESS);
    EXPECT_EQ(config->networkUserId(), "1234567");
}
}

namespace
{
// While the pilot is online, no web failure takes the main screen away: the login stays,
// failures are told once in the frequency window, and the run-out token is refreshed in the
// background until the web API answers again; only a refused refresh token asks for the login.
class OnlineLoginTest : public LoginViewModelTest
{
protected:
    void SetUp() override
    {
        LoginViewModelTest::SetUp();
        m_simulatorData = &m_mirror;
    }
    // Logged in with a listed version and online; the login states seen so far forgotten.
    void logInOnline()
    {
        startWith({ownVersion(true)});
        m_login->clientCredentialsAuthorize();
        ASSERT_TRUE(waitForState(LoginViewModel::AUTHORIZED)) << m_login->loginErrorMessage().toStdString();
        m_mirror.setNetworkStatus(yarvik::SimulatorData::CONNECTED);
        m_states.clear();
    }
    yarvik::SimulatorData m_mirror;
};

TEST_F(OnlineLoginTest, WebFailuresWhileOnlineAreNoticesAndTheLoginStays)
{
    ASSERT_NO_FATAL_FAILURE(logInOnline());
    QSignalSpy notices(m_messages.get(), &MessagesViewModel::newActiveFrequencyMessage);

    // The server list fails six times in a row.
    peer->fault(
        {{"path", "/v2/servers/all"}, {"times", 6}, {"status", 200}, {"content_type", "text/plain"}, {"body", "x"}});
    api->requestServerList();
    ASSERT_TRUE(eventually([&] { return notices.size() == 1; }));
    EXPECT_EQ(notices.last().at(0).toString(), invalidReply("server list"));
    EXPECT_EQ(notices.last().at(1).toString(), "Orange");

    // From here a token of two seconds, refreshed one second before it runs out. (Only now: a
    // refresh that a loaded machine answers late must not come between the server list's failures.)
    peer->command({{"set", QJsonObject{{"expires_in", 2}}}});
    api->flow()->setRefreshLeadMs(1000);
    const QString longToken = api->flow()->token();
    api->flow()->refreshAccessToken();
    ASSERT_TRUE(eventually([&] { return api->flow()->token() != longToken; }));
    ASSERT_EQ(notices.size(), 1);

    // The token runs out while the web API hangs (and never answers the hung requests). The
    // refresh that finds the hang first is told; a token it replaced was the last one given.
    // A refresh a slow machine sent before the short limit is answered before the hang begins:
    // under the long limit it would be told only when the dropped connection ends it, otherwise.
    api->flow()->setRequestTimeoutMs(400);
    ASSERT_TRUE(eventually([&] { return !api->flow()->isTokenRequestRunning(); }));
    peer->fault(tokenFault("refresh_token", {{"times", -1}, {"delay", 2}, {"drop", true}}));
    ASSERT_TRUE(eventually([&] { return notices.size() == 2; }));
    const QString oldToken = api->flow()->token();
    EXPECT_EQ(notices.last().at(0).toString(),
              "No answer from the web API within the time-out during login renewal" + StatusTail);
    ASSERT_TRUE(eventually([&] { return api->flow()->expiration() < QDateTime::currentDateTimeUtc().addSecs(-1); }));
    EXPECT_EQ(notices.size(), 2) << "told once per outage";

    // The web API answers again. A refresh sent under the short limit ends first: its late answer
    // would rotate the refresh token after the flow gave up on it, and the server would then
    // rightly refuse the one the flow still holds. From here a loaded machine may take its time.
    api->flow()->setRequestTimeoutMs(30000);
    ASSERT_TRUE(eventually([&] { return !api->flow()->isTokenRequestRunning(); }));
    peer->command({{"clear", true}});
    ASSERT_TRUE(eventually([&] { return api->flow()->token() != oldToken; }));
    EXPECT_EQ(m_login->state(), LoginViewModel::AUTHORIZED) << m_login->loginErrorMessage().toStdString();
    EXPECT_TRUE(m_states.isEmpty()) << "the login overlay never showed";
    EXPECT_TRUE(m_login->loginErrorMessage().isEmpty());

    // The web API refuses the stored login: the pilot logs in again; nothing ends the session.
    peer->fault(tokenFault(
        "refresh_token",
        {{"times", -1},
         {"status", 400},
         {"json", QJsonObject{{"error", "invalid_grant"}, {"error_description", "The refresh token is invalid."}}}}));
    ASSERT_TRUE(eventually([&] { return m_login->state() == LoginViewModel::INPUT; }));
    EXPECT_FALSE(m_login->loginErrorMessage().isEmpty());
    EXPECT_EQ(m_mirror.networkStatus(), yarvik::SimulatorData::CONNECTED);
}

// Holds the log line of a failed background refresh until the token it was to renew has run out,
// as a loaded machine may: the failure is then judged across the token's expiry.
class StallRefreshFailureUntilExpiry
{
public:
    explicit StallRefreshFailureUntilExpiry(const OAuth2PasswordGrantFlow* flow)
    {
        s_flow = flow;
        s_stalled = false;
        s_previous = qInstallMessageHandler(&handle);
    }
    ~StallRefreshFailureUntilExpiry()
    {
        qInstallMessageHandler(s_previous);
        s_flow = nullptr;
    }
    static bool stalled() { return s_stalled; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        s_previous(type, context, text);
        // Logged on the GUI thread, where the flow lives.
        if (type != QtWarningMsg || s_stalled || !text.startsWith(QLatin1String("Web request failed: ")))
            return;
        const QDateTime expiration = s_flow->expiration();
        if (!expiration.isValid() || expiration <= QDateTime::currentDateTimeUtc())
            return;
        s_stalled = true;
        while (QDateTime::currentDateTimeUtc() <= expiration)
            QThread::msleep(5);
    }
    static inline const OAuth2PasswordGrantFlow* s_flow = nullptr;
    static inline bool s_stalled = false;
    static inline QtMessageHandler s_previous = nullptr;
};

// A refresh that fails while its token still serves, and is judged only as the token runs out, is
// an outage like any other: the pilot is told, and the login (and its refresh token) stays.
TEST_F(OnlineLoginTest, ARefreshFailingAsTheTokenRunsOutIsTold)
{
    ASSERT_NO_FATAL_FAILURE(logInOnline());
    QSignalSpy notices(m_messages.get(), &MessagesViewModel::newActiveFrequencyMessage);
    peer->command({{"set", QJsonObject{{"expires_in", 2}}}});
    api->flow()->setRefreshLeadMs(1000);
    const QString longToken = api->flow()->token();
    api->flow()->refreshAccessToken();
    ASSERT_TRUE(eventually([&] { return api->flow()->token() != longToken; }));

    api->flow()->setRequestTimeoutMs(400);
    StallRefreshFailureUntilExpiry stall(api->flow());
    peer->fault(tokenFault("refresh_token", {{"times", -1}, {"delay", 2}, {"drop", true}}));
    ASSERT_TRUE(eventually([&] { return !notices.isEmpty() || m_login->state() != LoginViewModel::AUTHORIZED; }));
    EXPECT_TRUE(StallRefreshFailureUntilExpiry::stalled()) << "a refresh failed while its token still served";
    EXPECT_EQ(m_login->state(), LoginViewModel::AUTHORIZED) << m_login->loginErrorMessage().toStdString();
    EXPECT_TRUE(m_states.isEmpty()) << "the login overlay never showed";
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.last().at(0).toString(),
              "No answer from the web API within the time-out during login renewal" + StatusTail);
    EXPECT_FALSE(api->flow()->refreshToken().isEmpty()) << "the stored login was kept";
}

TEST_F(OnlineLoginTest, OfflineTheFailureShowsTheLoginAgain)
{
    startWith({ownVersion(true)});
    m_login->clientCredentialsAuthorize();
    ASSERT_TRUE(waitForState(LoginViewModel::AUTHORIZED)) << m_login->loginErrorMessage().toStdString();
    peer->fault(
        {{"path", "/v2/servers/all"}, {"times", 6}, {"status", 200}, {"content_type", "text/plain"}, {"body", "x"}});
    api->requestServerList();
    ASSERT_TRUE(waitForState(LoginViewModel::INPUT));
    EXPECT_EQ(m_login->loginErrorMessage(), invalidReply("server list"));
    EXPECT_TRUE(api->isAuthenticated()) << "the failed request did not end the web login";

    // Logging in again goes on with the login the web API still holds: no grant is announced for
    // it, so waiting for one would show "Login in progress" until the token runs out.
    m_states.clear();
    m_login->logIn();
    ASSERT_TRUE(waitForState(LoginViewModel::AUTHORIZED)) << m_login->loginErrorMessage().toStdString();
    EXPECT_EQ(m_states, (QList<State>{LoginViewModel::LOGGED_IN, LoginViewModel::AUTHORIZED}));
    EXPECT_TRUE(m_login->loginErrorMessage().isEmpty());

    // Another VID is a login of its own, with its own grant.
    peer->fault(
        {{"path", "/v2/servers/all"}, {"times", 6}, {"status", 200}, {"content_type", "text/plain"}, {"body", "x"}});
    api->requestServerList();
    ASSERT_TRUE(waitForState(LoginViewModel::INPUT));
    const qsizetype passwordGrants = peer->requestsTo(TokenPath, "password").size();
    m_states.clear();
    m_login->setVid("7654321");
    m_login->logIn();
    EXPECT_EQ(m_login->state(), LoginViewModel::LOGIN_IN_PROGRESS);
    ASSERT_TRUE(eventually([&] { return peer->requestsTo(TokenPath, "password").size() > passwordGrants; }));
}
}
