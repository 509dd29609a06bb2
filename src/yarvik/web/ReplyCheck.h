#pragma once
// The checks every answer of the web API goes through: the transfer, the server's own error object,
// and the JSON shape the request expects. Failures are logged here; the caller tells the pilot.

#include <QJsonDocument>

#include "yarvik/web/ReplyFailure.h"

class QNetworkReply;

// How a reply must look and what its failures are called.
struct ReplyKind
{
    bool expectArray;
    bool emptyObjectFails;
    const char* errorPrefix;
};

// The outcome of the checks every reply goes through.
struct CheckedReply
{
    bool ok = false;
    // On failure: "invalid_reply" or true for a server error.
    bool serverError = false;
    // On failure: no answer at all, and why.
    ReplyFailure::Kind noAnswer = ReplyFailure::Kind::None;
    QJsonDocument document;
};

// Reads the whole reply.
CheckedReply checkReply(QNetworkReply* reply, const ReplyKind& kind);
