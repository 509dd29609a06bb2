// The web login against the test web API over real HTTPS: the three grants, the checks of a token
// reply, the refresh schedule, background refreshes, rotated refresh tokens across a restart, the
// application token, SSL failures and silent servers.

#include <QDateTime>
#include <QSettings>
#include <QTcpServer>

#include <algorithm>
#include <limits>

#include "ZarnApiFixture.h"

YARVIK_TEST_APP_ENVIRONMENT;

namespace
{
using Status = OAuth2PasswordGrantFlow::Status;

class LoginTest : public ZarnApiFixture
{
};

QString storedRefreshToken(const FakeSecretStore& secrets) { return secrets.entries.value("network/refresh_token"); }

TEST_F(LoginTest, PasswordWithFormCharactersLogsInAndKeepsTheRefreshTokenInTheKeychain)
{
    start();
    QStringList order;
    QObject::connect(api.get(), &ZarnApi::isAuthenticatedChanged,
                     [&](bool on) { order << QString("changed %1").arg(on); });
    QObject::connect(api.get(), &ZarnApi::authorized, [&] { order << "authorized"; });

    ASSERT_TRUE(logIn()) << lastErrorText().toStdString();
    EXPECT_EQ(order, QStringList({"changed 1", "authorized"}));
    EXPECT_TRUE(api->isAuthenticated());

    const QList<QJsonObject> grants = peer->requestsTo(TokenPath, "password");
    ASSERT_EQ(grants.size(), 1);
    const QJsonObject grant = grants.first();
    EXPECT_EQ(grant.value("form_names").toArray(),
              QJsonArray({"grant_type", "username", "password", "client_id", "client_secret", "scope"}));
    EXPECT_EQ(grant.value("form").toObject().value("username").toString(), TestVid);
    EXPECT_EQ(grant.value("headers").toObject().value("Content-Type").toString(), "application/x-www-form-urlencoded");
    EXPECT_FALSE(grant.value("headers").toObject().contains("Authorization"));

    // The refresh token and its VID are kept for the next start; the token never in the file.
    const QString refresh = storedRefreshToken(secrets);
    EXPECT_TRUE(refresh.startsWith("rt-"));
    QSettings file(QSettings::NativeFormat, QSettings::UserScope, "ReradErovod", "ZARN Pilot Client");
    EXPECT_EQ(file.value("web/refresh_token_user_id").toString(), TestVid);
    for (const QString& key : file.allKeys())
        EXPECT_NE(file.value(key).toString(), refresh) << key.toStdString();

    for (const QString& secret : {TestPassword, refresh, api->flow()->token(), QString("T3stS3cret")})
        EXPECT_FALSE(LogCapture::mentions(secret)) << secret.toStdString();
}

TEST_F(LoginTest, TokenReplyChecksFailTheLoginWithTheirTexts)
{
    const QString invalid = invalidReply("login");
    struct Row
    {
        const char* what;
        QJsonObject fault;
        QString type;
        QString log;
        QString userText;
    };
    const Row rows[] = {
        {"no Content-Type",
         {{"content_type", QJsonValue::Null}, {"body", "{}"}},
         "invalid_reply",
         "W Empty Content-Type header",
         invalid},
        // The network stack sends a request again on a connection closed under it.
        {"a dropped connection",
         {{"drop", true}, {"times", -1}},
         "invalid_reply",
         "W Empty Content-Type header",
         invalid},
        {"HTML",
         {{"content_type", "text/html"}, {"body", "<html/>"}},
         "invalid_reply",
         "W Invalid Content-Type header: text/html",
         invalid},
        {"not JSON",
         {{"body", "not json"}},
         "invalid_reply",
         "W Received data is not a JSON object: not json",
         invalid},
        {"an array", {{"body", "[1]"}}, "invalid_reply", "W Received data is not a JSON object: [1]", invalid},
        {"an empty object", {{"body", "{}"}}, "invalid_reply", "W Received empty JSON object: {}", invalid},
        {"a server error",
         {{"status", 500}, {"json", QJsonObject{{"error", "server_error"}, {"error_description", "Database down"}}}},
         "login_failed",
         "W Error received from server: server_error - Database down",
         serverError("login")},
        {"an error beside a token",
         {{"json", QJsonObject{{"error", "odd"}, {"access_token", "at-1"}, {"refresh_token", "rt-1"}}}},
         "login_failed",
         "W Error received from server: odd - ",
         serverError("login")},
        {"no access token",
         {{"json", QJsonObject{{"token_type", "Bearer"}, {"access_token", ""}}}},
         "invalid_reply",
         "W Access token not received",
         invalid},
    };
    start();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        peer->fault(tokenFault("password", row.fault));
        api->deauthorize();
        EXPECT_FALSE(logIn());
        EXPECT_EQ(lastErrorType(), row.type);
        EXPECT_EQ(lastErrorText(), row.userText);
        EXPECT_TRUE(LogCapture::has(row.log)) << LogCapture::all().join('\n').toStdString();
        EXPECT_EQ(api->flow()->status(), Status::NotAuthenticated);
        EXPECT_FALSE(api->isAuthenticated());
        peer->command({{"clear", true}});
    }

    // Refusals the pilot can act on reach them as the server words them.
    EXPECT_FALSE(logIn(TestVid, "wrong"));
    EXPECT_EQ(lastErrorType(), "invalid_grant");
    EXPECT_EQ(lastErrorText(), "The user credentials were incorrect.");
    EXPECT_FALSE(logIn("7654321", "second"));
    EXPECT_EQ(lastErrorType(), "account_suspended");
    EXPECT_EQ(lastErrorText(), "User is suspended.");

    // The program stays usable: the next clean login works.
    EXPECT_TRUE(logIn());
    EXPECT_FALSE(LogCapture::mentions("rt-1"));
    EXPECT_FALSE(LogCapture::mentions("at-1"));
}

TEST_F(LoginTest, RefreshIsScheduledTwoMinutesBeforeExpiryOrAtHalfAShortLife)
{
    struct Row
    {
        const char* what;
        QJsonValue expiresIn;
        bool scheduled;
        int intervalMs;
        bool expirationSet;
    };
    const Row rows[] = {
        {"an hour", 3600, true, 3480000, true},
        {"four minutes", 240, true, 120000, true},
        {"under four minutes: at half its life", 239, true, 119500, true},
        {"two minutes and a second", 121, true, 60500, true},
        {"under two minutes", 119, true, 59500, true},
        {"a second", 1, true, 500, true},
        {"no life", 0, false, 0, true},
        {"none", QJsonValue::Null, false, 0, false},
        {"a text", "3600", false, 0, false},
        {"a fraction", 3600.5, false, 0, false},
        {"beyond what a timer holds", 1.0e15, true, std::numeric_limits<int>::max(), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        secrets.entries.clear();
        start();
        peer->command({{"set", QJsonObject{{"expires_in", row.expiresIn}}}});
        const QDateTime before = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(logIn());
        const QTimer* timer = api->flow()->refreshTimer();
        EXPECT_EQ(timer->isActive(), row.scheduled);
        if (row.scheduled)
        {
            EXPECT_EQ(timer->interval(), row.intervalMs);
        }
        EXPECT_EQ(api->flow()->expiration().isValid(), row.expirationSet);
        if (row.expiresIn == QJsonValue(3600))
        {
            EXPECT_NEAR(double(before.secsTo(api->flow()->expiration())), 3600.0, 5.0);
        }
    }

    // A token that lives two seconds is renewed before it runs out, in the background, and the login
    // stays; the renewed token, living an hour, is renewed two minutes before its end.
    secrets.entries.clear();
    start();
    peer->command({{"set", QJsonObject{{"expires_in", 2}}}});
    peer->fault(
        tokenFault("refresh_token", {{"json", QJsonObject{{"access_token", "at-refreshed"}, {"expires_in", 3600}}}}));
    QSignalSpy lost(api.get(), &ZarnApi::isAuthenticatedChanged);
    ASSERT_TRUE(logIn());
    const QDateTime firstExpiry = api->flow()->expiration();
    QDateTime renewedAt;
    QObject::connect(api->flow(), &OAuth2PasswordGrantFlow::tokenChanged,
                     [&renewedAt] { renewedAt = QDateTime::currentDateTimeUtc(); });
    ASSERT_TRUE(eventually([&] { return api->flow()->token() == "at-refreshed"; }));
    EXPECT_LT(renewedAt, firstExpiry);
    EXPECT_EQ(peer->requestsTo(TokenPath, "refresh_token").size(), 1);
    EXPECT_EQ(lost.size(), 1);  // only the login's "true"
    EXPECT_TRUE(api->isAuthenticated());
    EXPECT_EQ(api->flow()->refreshTimer()->interval(), 3480000);
}

TEST_F(LoginTest, FailedBackgroundRefreshRetriesQuietlyUntilTheTokenExpires)
{
    start();
    peer->command({{"set", QJsonObject{{"expires_in", 2}}}});
    ASSERT_TRUE(logIn());
    peer->fault(tokenFault("refresh_token",
                           {{"times", -1}, {"status", 503}, {"content_type", "text/plain"}, {"body", "down"}}));

    api->flow()->refreshAccessToken();
    ASSERT_TRUE(eventually([&] { return peer->requestsTo(TokenPath, "refresh_token").size() >= 3; }));
    EXPECT_TRUE(errors->isEmpty());
    EXPECT_TRUE(api->isAuthenticated());
    EXPECT_EQ(api->flow()->refreshTimer()->interval(), 50);

    // Once the token has run out, the next failure ends the login.
    ASSERT_TRUE(eventually([&] { return !errors->isEmpty(); }));
    EXPECT_EQ(lastErrorType(), "invalid_reply");
    EXPECT_TRUE(LogCapture::has("W Invalid Content-Type header: text/plain"));
    EXPECT_FALSE(api->isAuthenticated());
    EXPECT_EQ(api->flow()->status(), Status::NotAuthenticated);
}

TEST_F(LoginTest, RotatedRefreshTokenLogsInAfterARestartForItsVidOnly)
{
    start();
    ASSERT_TRUE(logIn());
    const QString first = storedRefreshToken(secrets);

    // A background refresh: the server hands out a new refresh token and the old one dies.
    api->flow()->refreshAccessToken();
    ASSERT_TRUE(eventually([&] { return storedRefreshToken(secrets) != first; }));
    const QString rotated = storedRefreshToken(secrets);
    EXPECT_EQ(api->flow()->refreshToken(), rotated);

    // Restart: the stored token logs the same VID in without the password.
    start();
    EXPECT_EQ(api->refreshToken(), rotated);
    ASSERT_TRUE(logIn(TestVid, QString()));
    EXPECT_EQ(peer->requestsTo(TokenPath, "password").size(), 1);
    EXPECT_EQ(peer->requestsTo(TokenPath, "refresh_token").size(), 2);
    EXPECT_NE(storedRefreshToken(secrets), rotated);

    // Another VID never rides on it: the password grant goes out.
    start();
    EXPECT_FALSE(logIn("7654321", "second"));
    const QList<QJsonObject> grants = peer->requestsTo(TokenPath, "password");
    ASSERT_EQ(grants.size(), 2);
    EXPECT_EQ(grants.last().value("form").toObject().value("username").toString(), "7654321");
    EXPECT_EQ(peer->requestsTo(TokenPath, "refresh_token").size(), 2);
}

TEST_F(LoginTest, RequestsThatCannotBeSentAreRefusedWithAWarning)
{
    OAuth2PasswordGrantFlow bare;
    bare.grant();
    bare.refreshAccessToken();
    bare.clientCredentialsGrant();
    EXPECT_EQ(LogCapture::count("W No access token URL set"), 3);

    start();
    OAuth2PasswordGrantFlow* flow = api->flow();
    flow->refreshAccessToken();
    EXPECT_TRUE(LogCapture::has("W Cannot refresh access token. Empty refresh token"));
    api->setCredentials(TestVid, TestPassword);
    flow->grant();
    flow->grant();
    flow->setRefreshToken("rt-unknown");
    flow->refreshAccessToken();
    EXPECT_TRUE(LogCapture::has("W Cannot request access token. Request is already in progress"));
    EXPECT_TRUE(LogCapture::has("W Cannot refresh access token. Request is already in progress"));
    ASSERT_TRUE(eventually([&] { return api->isAuthenticated(); }));
    EXPECT_EQ(peer->requestsTo(TokenPath).size(), 1);

    // Logged in, a new password grant is accepted again.
    flow->grant();
    EXPECT_EQ(flow->status(), Status::RequestingToken);
    ASSERT_TRUE(eventually([&] { return api->isAuthenticated(); }));
    EXPECT_EQ(peer->requestsTo(TokenPath, "password").size(), 2);
}

TEST_F(LoginTest, LogOutForgetsTheLogin)
{
    start();
    ASSERT_TRUE(logIn());
    api->deauthorize();
    EXPECT_FALSE(api->isAuthenticated());
    EXPECT_TRUE(storedRefreshToken(secrets).isEmpty());
    QSettings file(QSettings::NativeFormat, QSettings::UserScope, "ReradErovod", "ZARN Pilot Client");
    EXPECT_FALSE(file.contains("web/refresh_token_user_id"));

    api->requestProfile();
    EXPECT_EQ(lastErrorType(), "unauthorized");
    EXPECT_EQ(lastErrorText(), "Application is not authorized");
    EXPECT_TRUE(LogCapture::has("W Application is not authorized"));
    EXPECT_TRUE(peer->requestsTo("/v2/users/me").isEmpty());
}

TEST_F(LoginTest, ApplicationTokenIsRetriedAndItsFailureShownOnce)
{
    start();
    peer->fault(tokenFault("client_credentials",
                           {{"times", 3}, {"status", 500}, {"content_type", "text/plain"}, {"body", "x"}}));
    QSignalSpy granted(api.get(), &ZarnApi::clientCredentialsAuthorized);
    api->clientCredentialsAuthorize();
    ASSERT_TRUE(eventually([&] { return !granted.isEmpty(); }));
    ASSERT_EQ(errors->size(), 1);
    EXPECT_EQ(lastErrorType(), "client_credentials_failure");
    EXPECT_EQ(LogCapture::count("W CC request: Invalid Content-Type header: text/plain"), 3);
    EXPECT_TRUE(LogCapture::has("I Client credentials access token received"));
    EXPECT_FALSE(api->isAuthenticated());

    // Held: asking again sends nothing.
    api->clientCredentialsAuthorize();
    QCoreApplication::processEvents();
    EXPECT_EQ(peer->requestsTo(TokenPath, "client_credentials").size(), 4);
    EXPECT_EQ(peer->requestsTo(TokenPath, "client_credentials").last().value("form_names").toArray(),
              QJsonArray({"grant_type", "client_id", "client_secret"}));
}

// The link to the plugin can be established again before the application token's answer has come
// (a restart of the simulator, a busy machine): one request serves both, so the version list and
// the pilot's login that follow the token start once.
TEST_F(LoginTest, ApplicationTokenAskedForAgainOnItsWayIsRequestedOnce)
{
    start();
    QSignalSpy granted(api.get(), &ZarnApi::clientCredentialsAuthorized);
    api->clientCredentialsAuthorize();
    api->clientCredentialsAuthorize();
    ASSERT_TRUE(eventually([&] { return !granted.isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(granted.size(), 1);
    EXPECT_EQ(peer->requestsTo(TokenPath, "client_credentials").size(), 1);
    EXPECT_EQ(LogCapture::count("I Client credentials access token received"), 1);
}

class NoAnswerTest : public ZarnApiFixture
{
protected:
    NoAnswerTest() { webApiArguments = {"--bad-certificates"}; }

    // A loopback port nobody listens on.
    static QString refusingUrl()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        return QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort());
    }
};

// The pilot reads the real cause: a refused certificate, a web API that cannot be reached or does
// not answer in time; the SSL error wins over the application login's own text, once.
TEST_F(NoAnswerTest, FailuresWithoutAnAnswerNameTheirCause)
{
    const QString ssl = "SSL error, please retry. If the problem persists, contact user support.";
    const QString& tail = StatusTail;
    // Lines from the first of this row on that start with the text.
    int firstLine = 0;
    const auto logged = [&](const QString& start) {
        const QStringList lines = LogCapture::all().mid(firstLine);
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(start); }));
    };
    struct Row
    {
        const char* what;
        QString url;
        QString type;
        QString loginText;
        QString applicationText;
        QString log;
    };
    const Row rows[] = {
        {"untrusted certificate", peer->untrustedUrl(), "ssl_error", ssl, ssl, "W SSL error: "},
        {"expired certificate", peer->expiredUrl(), "ssl_error", ssl, ssl, "W SSL error: The certificate has expired"},
        {"wrong host", peer->wrongHostUrl(), "ssl_error", ssl, ssl, "W SSL error: The host name did not match"},
        {"refused connection", refusingUrl(), "unreachable", "Could not reach the web API during login" + tail,
         "Could not reach the web API during application login" + tail, "W Web request failed: Connection refused"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        firstLine = int(LogCapture::all().size());
        start(row.url);
        QSignalSpy granted(api.get(), &ZarnApi::clientCredentialsAuthorized);
        api->clientCredentialsAuthorize();
        ASSERT_TRUE(eventually([&] { return !errors->isEmpty(); }));
        EXPECT_EQ(lastErrorType(), row.type);
        EXPECT_EQ(lastErrorText(), row.applicationText);
        // Retried in the background without telling the pilot again.
        ASSERT_TRUE(eventually([&] { return logged("W CC request: Web request failed:") >= 3; }));
        EXPECT_EQ(errors->size(), 1);

        EXPECT_FALSE(logIn());
        ASSERT_EQ(errors->size(), 2);
        EXPECT_EQ(lastErrorType(), row.type);
        EXPECT_EQ(lastErrorText(), row.loginText);
        EXPECT_GT(logged(row.log), 0) << LogCapture::all().mid(firstLine).join('\n').toStdString();
        EXPECT_EQ(logged("W Empty Content-Type header"), 0);
        EXPECT_EQ(logged("W CC request: Empty Content-Type header"), 0);
    }
    EXPECT_TRUE(peer->requestsTo(TokenPath).isEmpty());
}

TEST_F(LoginTest, SilentServerEndsTheLoginAtTheRequestTimeOut)
{
    start();
    // The login's request goes out on the connection the application login left open, as after
    // start-up: the server's silence is what runs into the limit, not a handshake slowed by a
    // loaded machine (the fault would then wait for the next login).
    QSignalSpy applicationToken(api.get(), &ZarnApi::clientCredentialsAuthorized);
    api->clientCredentialsAuthorize();
    ASSERT_TRUE(eventually([&] { return !applicationToken.isEmpty(); }));
    api->flow()->setRequestTimeoutMs(1000);
    peer->fault(tokenFault("password", {{"trickle", true}}));
    EXPECT_FALSE(logIn());
    EXPECT_EQ(lastErrorType(), "timed_out");
    EXPECT_EQ(lastErrorText().left(56), "No answer from the web API within the time-out during lo");
    EXPECT_FALSE(api->isAuthenticated());
    ASSERT_TRUE(eventually([&] { return peer->requestsTo(TokenPath, "password").size() == 1; }));

    // The timed-out request's connection is dropped, not kept for the next request: the server,
    // still trickling, sees it closed.
    const QString silent = peer->connectionOfLastAnswer(TokenPath);
    EXPECT_TRUE(eventually([&] { return peer->isClosed(silent); })) << silent.toStdString();

    // The next login goes out on a connection of its own and is not held behind the silent one,
    // which would trickle on for a minute; a new connection may take a loaded machine longer
    // than the short limit, so the default one serves it.
    api->flow()->setRequestTimeoutMs(30000);
    EXPECT_TRUE(logIn());
}
}
