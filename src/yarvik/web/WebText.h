#pragma once
// Text helpers of the web client: form bodies, reply bodies fit for the log, and the sentences
// shown to the pilot when a web request fails.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace WebText
{
// "name=value&..." with every name and value percent-encoded, so '+', '&', '=' and '%' travel as
// themselves.
QByteArray formBody(const QList<QPair<QString, QString>>& fields);

// A reply body for a log line: token fields masked, and cut to a readable length.
QString bodyForLog(const QByteArray& body);

// "Invalid reply from the server during <what> request, ..." and "Server error during <what>
// request, ...", naming the service status page.
QString invalidReplyText(const QString& what, const QString& statusUrl);
QString serverErrorText(const QString& what, const QString& statusUrl);
// "Could not reach the web API during <what> request, ..." and "No answer from the web API within
// the time-out during <what> request, ...", naming the service status page.
QString unreachableText(const QString& what, const QString& statusUrl);
QString timedOutText(const QString& what, const QString& statusUrl);
// A refused certificate of the web API.
QString sslErrorText();
}
