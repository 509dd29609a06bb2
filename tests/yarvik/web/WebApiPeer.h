#pragma once
// The test web API (tests/peers/web_api) as a child process of a test: HTTPS on 127.0.0.1 with a
// certificate of a test CA made once per test program, faults sent as commands, and the request
// log read back. The server ends with the test, however the test ends: it gets the parent-death
// signal, and it exits when its standard input (this object's pipe) closes.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "QtTestSupport.h"

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

class WebApiPeer
{
public:
    // fixture: the accounts, servers and lists to serve; the test fixture beside the script when empty.
    // moreArguments: more of the script's options (e.g. --voice-server).
    explicit WebApiPeer(const QString& fixture = QString(), const QStringList& moreArguments = {})
    {
        const QString certs = certificateFolder().path();
        m_process.setProgram(QStringLiteral(WEB_API_PYTHON));
        QStringList arguments{QStringLiteral(WEB_API_SCRIPT),
                              QStringLiteral("--certs"),
                              certs,
                              QStringLiteral("--log"),
                              m_dir.filePath(QStringLiteral("requests.jsonl")),
                              QStringLiteral("--events"),
                              m_dir.filePath(QStringLiteral("events.jsonl"))};
        if (!fixture.isEmpty())
            arguments << QStringLiteral("--fixture") << fixture;
        arguments << moreArguments;
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const pid_t test = getpid();
        m_process.setChildProcessModifier([test] {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != test)
                _exit(1);  // the test died before the signal was armed
        });
        m_process.start();
        // The program's first start makes the certificates with openssl: beside a loaded suite that
        // took more than 20 s.
        const QByteArray ready = readLine(60000);
        const QList<QByteArray> words = ready.trimmed().split(' ');
        if (words.size() >= 3 && words[0] == "ready")
        {
            m_port = words[1].toInt();
            m_untrustedPort = words[2].toInt();
            for (int i = 3; i < words.size(); ++i)
                m_badCertificatePorts.append(words[i].toInt());
        }
        EXPECT_GT(m_port, 0) << "the test web API did not start: " << ready.constData();
    }

    ~WebApiPeer()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    QString url() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    QString untrustedUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_untrustedPort); }
    // With --bad-certificates: the listeners of the expired and the wrong-host certificate.
    QString expiredUrl() const { return badCertificateUrl(0); }
    QString wrongHostUrl() const { return badCertificateUrl(1); }
    static QString caFile() { return certificateFolder().filePath(QStringLiteral("ca.pem")); }

    // Sends one command ({"fault": ...}, {"clear": true}, {"set": ...}) and waits for its "ok".
    void command(const QJsonObject& command)
    {
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
        EXPECT_EQ(readLine(5000).trimmed(), QByteArray("ok"));
    }
    void fault(const QJsonObject& fault) { command({{QStringLiteral("fault"), fault}}); }

    // The requests so far, oldest first, as the server logged them.
    QList<QJsonObject> requests() const { return readLog(QStringLiteral("requests.jsonl")); }
    // Requests to one path (and, on the token endpoint, of one grant type).
    QList<QJsonObject> requestsTo(const QString& path, const QString& grant = QString()) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject& r : requests())
        {
            if (r.value("path").toString() != path)
                continue;
            if (!grant.isEmpty() && r.value("form").toObject().value("grant_type").toString() != grant)
                continue;
            list.append(r);
        }
        return list;
    }
    // "path" or "path grant" of every request, in order.
    QStringList requestSummary() const
    {
        QStringList summary;
        for (const QJsonObject& r : requests())
        {
            const QString grant = r.value("form").toObject().value("grant_type").toString();
            summary.append(grant.isEmpty() ? r.value("path").toString() : r.value("path").toString() + ' ' + grant);
        }
        return summary;
    }

    // The connection ("listener:port") that sent the last answer on a path; empty when none did.
    QString connectionOfLastAnswer(const QString& path) const
    {
        QString connection;
        for (const QJsonObject& e : readLog(QStringLiteral("events.jsonl")))
        {
            if (e.value("event").toString() == QLatin1String("answer") && e.value("path").toString() == path)
                connection = e.value("connection").toString();
        }
        return connection;
    }
    // Whether the server has seen that connection closed.
    bool isClosed(const QString& connection) const
    {
        const QList<QJsonObject> events = readLog(QStringLiteral("events.jsonl"));
        return std::any_of(events.begin(), events.end(), [&](const QJsonObject& e) {
            return e.value("connection").toString() == connection &&
                   e.value("event").toString() == QLatin1String("closed");
        });
    }

    // The server's side of a failed test, one line each, oldest first, with the wall-clock time:
    // connections accepted, handshakes, requests (path and grant) and the answers' status.
    QStringList timeline() const
    {
        QList<QPair<double, QString>> rows;
        for (const QJsonObject& r : requests())
        {
            const QString grant = r.value("form").toObject().value("grant_type").toString();
            rows.append(
                {r.value("time").toDouble(), QStringLiteral("request %1 %2 %3")
                                                 .arg(r.value("method").toString(), r.value("path").toString(), grant)
                                                 .trimmed()});
        }
        for (const QJsonObject& e : readLog(QStringLiteral("events.jsonl")))
        {
            QString text = e.value("connection").toString() + ' ' + e.value("event").toString();
            for (const char* key : {"status", "path", "version", "error", "seconds"})
            {
                if (e.contains(key))
                    text += ' ' + e.value(key).toVariant().toString();
            }
            rows.append({e.value("time").toDouble(), text});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList lines;
        for (const auto& [time, text] : rows)
            lines << QDateTime::fromMSecsSinceEpoch(qint64(time * 1000)).toString(QStringLiteral("hh:mm:ss.zzz ")) +
                         text;
        return lines;
    }

private:
    QList<QJsonObject> readLog(const QString& name) const
    {
        QList<QJsonObject> list;
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        for (const QByteArray& line : file.readAll().split('\n'))
        {
            if (!line.trimmed().isEmpty())
                list.append(QJsonDocument::fromJson(line).object());
        }
        return list;
    }

    QString badCertificateUrl(int index) const
    {
        return QStringLiteral("https://127.0.0.1:%1").arg(m_badCertificatePorts.value(index));
    }

    // One CA and certificate set for the whole test program: openssl takes a while.
    static QTemporaryDir& certificateFolder()
    {
        static QTemporaryDir dir;
        return dir;
    }

    QByteArray readLine(int timeoutMs)
    {
        waitUntil([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, timeoutMs);
        return m_process.readLine();
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QList<int> m_badCertificatePorts;
    int m_port = 0;
    int m_untrustedPort = 0;
};
