/*
 * Sorts failed replies into a few kinds and gives each its error type, user text and log text. Qt
 * reports an aborted request merely as cancelled, so the cause is kept as a property on the reply
 * itself. The mark functions must therefore run before of() or reason() looks at the reply.
 */
#include "yarvik/web/ReplyFailure.h"

#include <QNetworkReply>
#include <QVariant>

#include "yarvik/web/WebText.h"

namespace
{
const char* const TimedOutProperty = "tarvelinTimedOut";
const char* const TooLargeProperty = "tarvelinTooLargeLimit";
}

namespace ReplyFailure
{
void markTimedOut(QNetworkReply* reply) { reply->setProperty(TimedOutProperty, true); }

void markTooLarge(QNetworkReply* reply, qint64 limit) { reply->setProperty(TooLargeProperty, limit); }

// Tests that the property exists, not its value, so a limit of 0 would count too.
bool isTooLarge(const QNetworkReply* reply) { return reply->property(TooLargeProperty).isValid(); }

Kind of(const QNetworkReply* reply)
{
    // Goes first because the mark outranks whatever error() says, NoError included.
    if (isTooLarge(reply))
        return Kind::TooLarge;
    switch (reply->error())
    {
    case QNetworkReply::NoError: return Kind::None;
    case QNetworkReply::SslHandshakeFailedError: return Kind::Ssl;
    case QNetworkReply::TimeoutError: return Kind::TimedOut;
    // Without the time-out mark a cancelled request counts as dropped.
    case QNetworkReply::OperationCanceledError:
        return reply->property(TimedOutProperty).toBool() ? Kind::TimedOut : Kind::Dropped;
    case QNetworkReply::RemoteHostClosedError: return Kind::Dropped;
    default: break;
    }
    // Network-layer and proxy errors: the web API was never reached. Errors from 200 up came
    // with an answer (an HTTP status), which the reply checks read.
    const int code = int(reply->error());
    // For example, a refused connection (1) is Unreachable, while a 404 (203) gives None although
    // the request failed.
    return code < 200 ? Kind::Unreachable : Kind::None;
}

QString errorType(Kind kind)
{
    switch (kind)
    {
    case Kind::Ssl: return QStringLiteral("ssl_error");
    case Kind::TimedOut: return QStringLiteral("timed_out");
    case Kind::Unreachable: return QStringLiteral("unreachable");
    // Dropped, TooLarge and None share this type.
    default: return QStringLiteral("invalid_reply");
    }
}

QString userText(Kind kind, const QString& what, const QString& statusUrl)
{
    switch (kind)
    {
    case Kind::Ssl: return WebText::sslErrorText();
    case Kind::TimedOut: return WebText::timedOutText(what, statusUrl);
    case Kind::Unreachable: return WebText::unreachableText(what, statusUrl);
    default: return WebText::invalidReplyText(what, statusUrl);
    }
}

QString reason(const QNetworkReply* reply)
{
    // Names the limit that was exceeded, since errorString() knows nothing of it.
    const QVariant limit = reply->property(TooLargeProperty);
    if (limit.isValid())
        return QStringLiteral("reply longer than %1 bytes").arg(limit.toLongLong());
    return reply->errorString();
}

QString logText(const QNetworkReply* reply) { return QStringLiteral("Web request failed: ") + reason(reply); }
}
