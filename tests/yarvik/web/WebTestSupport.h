#pragma once
// Helpers of the web client's tests: a keychain that remembers, the Qt log captured line by line,
// and settings pointing the program at a test web API.

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

#include "yarvik/services/SecretStore.h"

// A keychain that answers at once and keeps its entries for the test's life.
class FakeSecretStore : public SecretStore
{
public:
    bool isPersistent() const override { return true; }
    std::optional<QString> read(const QString& key) override
    {
        if (!entries.contains(key))
            return std::nullopt;
        return entries.value(key);
    }
    void write(const QString& key, const QString& value) override
    {
        if (value.isEmpty())
            entries.remove(key);
        else
            entries.insert(key, value);
    }
    QMap<QString, QString> entries;
};

// Every Qt log line while it lives, as "<level> <text>" (level D, I, W, C).
class LogCapture
{
public:
    LogCapture()
    {
        lines().clear();
        times().clear();
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }

    static QStringList all()
    {
        QMutexLocker lock(&mutex());
        return lines();
    }
    // Lines whose text (after the level) equals text exactly.
    static int count(const QString& line)
    {
        int n = 0;
        for (const QString& l : all())
            n += (l == line) ? 1 : 0;
        return n;
    }
    static bool has(const QString& line) { return count(line) > 0; }
    // Every line with the wall-clock time it was logged at ("hh:mm:ss.zzz <level> <text>"), to set
    // beside other logs of a failed test.
    static QStringList timed()
    {
        QMutexLocker lock(&mutex());
        QStringList out;
        for (qsizetype i = 0; i < lines().size(); ++i)
            out << QDateTime::fromMSecsSinceEpoch(times().at(i)).toString(QStringLiteral("hh:mm:ss.zzz ")) +
                       lines().at(i);
        return out;
    }
    // Whether any line holds the text anywhere.
    static bool mentions(const QString& text)
    {
        for (const QString& l : all())
        {
            if (l.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        const char level = type == QtDebugMsg ? 'D' : type == QtInfoMsg ? 'I' : type == QtWarningMsg ? 'W' : 'C';
        QMutexLocker lock(&mutex());
        lines().append(QString(QLatin1Char(level)) + QLatin1Char(' ') + text);
        times().append(QDateTime::currentMSecsSinceEpoch());
    }
    static QStringList& lines()
    {
        static QStringList list;
        return list;
    }
    static QList<qint64>& times()
    {
        static QList<qint64> list;
        return list;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    QtMessageHandler m_previous;
};

// The settings file as the program reads it at start.
inline void writeWebSettings(const QString& apiUrl, const QString& caFile, int requestTimeoutMs)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "ReradErovod", "ZARN Pilot Client");
    settings.setValue("web/api_url", apiUrl);
    settings.setValue("web/status_url", "https://status.test.invalid");
    settings.setValue("web/client_id", "0b5e3c7a-9d21-4f68-b3a4-7c1e2d9f8a60");
    settings.setValue("web/client_secret", "T3stS3cretOfThirtyTwoCharsAbCdEf");
    settings.setValue("web/ca_file", caFile);
    settings.setValue("web/request_timeout_ms", requestTimeoutMs);
    settings.sync();
}

inline const QString StatusTail =
    QStringLiteral(" request, please retry. If the problem persists, please check if the APIs are operational on "
                   "https://status.test.invalid. If they are, please contact user support.");
inline QString invalidReply(const QString& what)
{
    return QStringLiteral("Invalid reply from the server during ") + what + StatusTail;
}
inline QString serverError(const QString& what) { return QStringLiteral("Server error during ") + what + StatusTail; }

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
