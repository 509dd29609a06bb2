/*
 * Judges a finished reply in a fixed order: transfer, server error object, JSON shape. The first
 * failed check is logged and ends the run with ok still false. The caller tells failures apart by
 * serverError and noAnswer; when neither is set, the reply counts as invalid.
 */
#include "yarvik/web/ReplyCheck.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QtDebug>

#include "yarvik/web/WebText.h"

CheckedReply checkReply(QNetworkReply* reply, const ReplyKind& kind)
{
    CheckedReply result;
    result.noAnswer = ReplyFailure::of(reply);
    // The too-large mark is kept apart from error(), so it is tested on its own. An HTTP 404
    // (error 203) also ends here, its body unread and noAnswer None.
    if (reply->error() != QNetworkReply::NoError || result.noAnswer == ReplyFailure::Kind::TooLarge)
    {
        qWarning().noquote() << QString::fromLatin1(kind.errorPrefix) + ReplyFailure::reason(reply);
        return result;
    }
    const QByteArray body = reply->readAll();
    result.document = QJsonDocument::fromJson(body);
    const QJsonDocument& document = result.document;
    // Comes before the shape check, so an error object sent in place of an expected array is still
    // reported as a server error. The key's presence is enough, whatever its value.
    if (document.isObject() && document.object().contains(QLatin1String("error")))
    {
        const QJsonObject object = document.object();
        qWarning().noquote() << QStringLiteral("Error received from server: ") +
                                    object.value(QLatin1String("error")).toString() + QStringLiteral(" - ") +
                                    object.value(QLatin1String("message")).toString();
        result.serverError = true;
        return result;
    }
    if (!kind.expectArray)
    {
        if (!document.isObject())
        {
            qWarning().noquote() << QStringLiteral("Received data is not a JSON object: ") + WebText::bodyForLog(body);
            return result;
        }
        // {} passes unless the caller asks otherwise, while an empty array below fails for every
        // caller.
        if (kind.emptyObjectFails && document.object().isEmpty())
        {
            qWarning().noquote() << QStringLiteral("Received empty JSON object: ") + WebText::bodyForLog(body);
            return result;
        }
    }
    else
    {
        if (!document.isArray())
        {
            qWarning().noquote() << QStringLiteral("Received data is not a JSON array: ") + WebText::bodyForLog(body);
            return result;
        }
        if (document.array().isEmpty())
        {
            qWarning().noquote() << QStringLiteral("Received empty JSON array: ") + WebText::bodyForLog(body);
            return result;
        }
    }
    result.ok = true;
    return result;
}
