/*
 * Encodes form fields, prepares reply bodies for the log and builds the sentences for failed
 * requests. The request sentences share one tail that names the status page, while the SSL text
 * stands alone. Nothing is remembered between calls.
 */
#include "yarvik/web/WebText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace
{
constexpr int MaxLoggedBodyChars = 2000;
// Matched as whole JSON keys, quotes included; a further secret field is masked only if it is
// added here.
const char* const SecretFields[] = {"access_token", "refresh_token", "id_token", "client_secret", "password"};

QString supportTail(const QString& statusUrl)
{
    return QStringLiteral(
               " request, please retry. If the problem persists, please check if the APIs are operational on ") +
           statusUrl + QStringLiteral(". If they are, please contact user support.");
}
}

namespace WebText
{
QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields)
    {
        // An empty body means the first field, since each field adds at least its "=".
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QString bodyForLog(const QByteArray& body)
{
    // Cut first: a body of megabytes is neither read in a log nor worth the masking.
    QString text = QString::fromUtf8(body.left(MaxLoggedBodyChars * 4));
    // A character takes at most four bytes in UTF-8, so the 8000 bytes kept above are enough for
    // 2000 characters. Either test tells that something was left out.
    const bool cut = text.size() > MaxLoggedBodyChars || body.size() > MaxLoggedBodyChars * 4;
    text.truncate(MaxLoggedBodyChars);
    // Also bodies that are not valid JSON (a cut-off token reply) must not show a token.
    for (const char* field : SecretFields)
    {
        // Group 1 keeps the key and colon. Group 2 takes a quoted value, escaped quotes included,
        // whose closing quote may be missing, or a bare value up to a comma, brace or space.
        const QRegularExpression pattern(
            QStringLiteral("(\"%1\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\s]+)").arg(QLatin1String(field)));
        text.replace(pattern, QStringLiteral("\\1\"***\""));
    }
    // Counts the whole body, not the part shown.
    if (cut)
        text += QStringLiteral("... (%1 bytes)").arg(body.size());
    return text;
}

QString invalidReplyText(const QString& what, const QString& statusUrl)
{
    return QStringLiteral("Invalid reply from the server during ") + what + supportTail(statusUrl);
}

QString serverErrorText(const QString& what, const QString& statusUrl)
{
    return QStringLiteral("Server error during ") + what + supportTail(statusUrl);
}

QString unreachableText(const QString& what, const QString& statusUrl)
{
    return QStringLiteral("Could not reach the web API during ") + what + supportTail(statusUrl);
}

QString timedOutText(const QString& what, const QString& statusUrl)
{
    return QStringLiteral("No answer from the web API within the time-out during ") + what + supportTail(statusUrl);
}

QString sslErrorText()
{
    return QStringLiteral("SSL error, please retry. If the problem persists, contact user support.");
}
}
