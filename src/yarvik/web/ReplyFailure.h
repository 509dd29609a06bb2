#pragma once
// Why a web request got no answer at all, read from its reply: the pilot is told the real cause
// (certificate refused, web API not reached, no answer within the time-out) instead of an invalid
// reply.

#include <QString>

class QNetworkReply;

namespace ReplyFailure
{
enum class Kind
{
    None,         // an answer came (it may still be refused by its checks)
    Ssl,          // the certificate was refused
    TimedOut,     // no answer within the request time-out
    Unreachable,  // no connection to the web API
    Dropped,      // the connection closed before an answer
    TooLarge      // the answer was longer than a reply may be: refused as an invalid reply
};

// Marks a reply aborted by the request time-out, before aborting it.
void markTimedOut(QNetworkReply* reply);
// Marks a reply aborted for a body longer than `limit` bytes, before aborting it.
void markTooLarge(QNetworkReply* reply, qint64 limit);
bool isTooLarge(const QNetworkReply* reply);
Kind of(const QNetworkReply* reply);

// The error type and the sentence for the pilot of a failed `what` request ("login",
// "server list"); an invalid reply for Dropped and None.
QString errorType(Kind kind);
QString userText(Kind kind, const QString& what, const QString& statusUrl);
// Why the reply failed, for the log: the system's reason, or the limit a too long reply passed.
QString reason(const QNetworkReply* reply);
// "Web request failed: <reason>"
QString logText(const QNetworkReply* reply);
}
