#pragma once
// A ZarnApi made the way start-up makes it, from settings that point at a test web API of its own.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include <iostream>
#include <memory>

#include "QtTestSupport.h"
#include "WebApiPeer.h"
#include "WebTestSupport.h"
#include "yarvik/services/ExternalUIConfiguration.h"
#include "yarvik/web/ZarnApi.h"

inline const QString TestVid = QStringLiteral("1234567");
inline const QString TestPassword = QStringLiteral("pass+word&a=b%41 x");
inline const QString TokenPath = QStringLiteral("/v2/oauth/token");

// Waits for a condition with a deadline long enough for a loaded machine running sanitized code.
inline bool eventually(const std::function<bool()>& pred, int timeoutMs = 20000) { return waitUntil(pred, timeoutMs); }

class ZarnApiFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ASSERT_TRUE(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        peer = std::make_unique<WebApiPeer>(webApiFixture, webApiArguments);
    }

    void TearDown() override
    {
        if (HasFailure() && !m_timelineReported)
            reportTimeline();
        api.reset();
        config.reset();
        peer.reset();
    }

    // What a failed test needs to tell a slow step from a lost one: the web API's side and the
    // program's log, both with wall-clock times. Printed once, by TearDown if not before.
    void reportTimeline()
    {
        m_timelineReported = true;
        std::cout << "---- web API (requests and connections)\n";
        if (peer)
        {
            for (const QString& line : peer->timeline())
                std::cout << line.toStdString() << '\n';
        }
        std::cout << "---- program log (last lines)\n";
        const QStringList lines = LogCapture::timed();
        for (const QString& line : lines.mid(qMax(0, int(lines.size()) - 200)))
            std::cout << line.toStdString() << '\n';
        std::cout << "----" << std::endl;
    }

    // Start-up: settings loaded, then the client made; retries shortened.
    void start(const QString& apiUrl = QString(), int requestTimeoutMs = 30000)
    {
        api.reset();
        config.reset();
        writeWebSettings(apiUrl.isEmpty() ? peer->url() : apiUrl, WebApiPeer::caFile(), requestTimeoutMs);
        config = std::make_unique<ExternalUIConfiguration>(&secrets);
        config->loadConfiguration();
        api = std::make_unique<ZarnApi>(config.get());
        api->flow()->setRetryIntervalMs(50);
        api->setRetryDelayMs(10);
        errors = std::make_unique<QSignalSpy>(api.get(), &ZarnApi::error);
        // The program reads its CA certificates at start-up, long before a pilot's first request.
        // The system's store, read once per process, takes a loaded machine running sanitized
        // code up to 20 s: that is no request's time, and no wait of a test should pay it.
        EXPECT_TRUE(waitUntil([this] { return !api->flow()->isReadingCaCertificates(); }, 60000))
            << "the CA certificates were not read";
    }

    // Logs in and waits for the outcome; true when logged in.
    bool logIn(const QString& vid = TestVid, const QString& password = TestPassword)
    {
        const int errorsBefore = int(errors->size());
        QSignalSpy authorized(api.get(), &ZarnApi::authorized);
        api->setCredentials(vid, password);
        api->authorize();
        waitUntil([&] { return !authorized.isEmpty() || errors->size() > errorsBefore; }, 30000);
        return !authorized.isEmpty();
    }

    QString lastErrorType() const { return errors->isEmpty() ? QString() : errors->last().at(0).toString(); }
    QString lastErrorText() const { return errors->isEmpty() ? QString() : errors->last().at(1).toString(); }

    static QJsonObject tokenFault(const QString& grant, QJsonObject fault)
    {
        fault.insert("path", TokenPath);
        fault.insert("grant", grant);
        return fault;
    }

    QString webApiFixture;        // set before SetUp to serve another fixture than the test one
    QStringList webApiArguments;  // more options of the test web API, set before SetUp
    LogCapture log;
    QTemporaryDir m_settingsDir;
    FakeSecretStore secrets;
    std::unique_ptr<WebApiPeer> peer;
    std::unique_ptr<ExternalUIConfiguration> config;
    std::unique_ptr<ZarnApi> api;
    std::unique_ptr<QSignalSpy> errors;

private:
    bool m_timelineReported = false;
};
