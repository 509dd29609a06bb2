/*
 * Turns stored QVariants into text, whole numbers or booleans, with a fallback for whatever does
 * not fit. Each reader first separates an absent key, which is silent, from a stored value it
 * cannot use, which is logged. Then it converts by the variant's actual type instead of trusting
 * QVariant's own lenient conversions. A separate check judges a file's raw bytes, line by line,
 * without going through QSettings.
 */
#include "yarvik/services/SettingsValues.h"

#include <QStringDecoder>
#include <QVariant>
#include <QtDebug>

namespace
{
void logUnreadable(const char* key, const QString& fallback)
{
    qWarning().noquote()
        << QStringLiteral("Setting %1 cannot be read, using the default \"%2\"").arg(QLatin1String(key), fallback);
}

// The value as a single text; false for lists, maps and other non-text types.
bool asText(const QVariant& value, QString& text)
{
    const int type = value.metaType().id();
    if (type != QMetaType::QString && type != QMetaType::QByteArray)
        return false;
    text = value.toString();
    // Counts UTF-16 units, not bytes. The text is already assigned when this fails, so callers
    // must ignore it on false.
    return text.size() <= SettingsValues::MaxTextChars;
}

bool isWholeNumber(const QVariant& value)
{
    switch (value.metaType().id())
    {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

// A value of a type this program does not know reads as no value at all, though its key is there.
bool storedButUnknown(const QSettings& settings, const char* key, const QVariant& value)
{
    // An invalid variant alone cannot tell the two cases apart; only contains() shows that the key
    // exists.
    return !value.isValid() && settings.contains(QLatin1String(key));
}
}

namespace SettingsValues
{
QString text(const QSettings& settings, const char* key, const QString& fallback, bool* readable)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid() && !storedButUnknown(settings, key, value))
        return fallback;
    if (isWholeNumber(value))
        return value.toString();
    QString result;
    if (!value.isValid() || !asText(value, result))
    {
        logUnreadable(key, fallback);
        // Only ever cleared, never set to true, so the caller must initialise it to true.
        if (readable)
            *readable = false;
        return fallback;
    }
    return result;
}

int integer(const QSettings& settings, const char* key, int fallback, int lowest, int highest)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (storedButUnknown(settings, key, value))
    {
        logUnreadable(key, QString::number(fallback));
        return fallback;
    }
    // Stored but unknown values have returned above, so an invalid one here means the key is
    // absent.
    if (!value.isValid())
        return fallback;
    bool ok = false;
    qlonglong number = 0;
    QString text;
    if (asText(value, text))
        number = text.trimmed().toLongLong(&ok);
    else if (value.metaType().id() == QMetaType::Int || value.metaType().id() == QMetaType::LongLong)
        number = value.toLongLong(&ok);
    // Compared in 64 bits before narrowing: 4294967297 is refused here when highest is 65535,
    // whereas a cast to int first would make it 1. The fallback itself is not range-checked.
    if (!ok || number < lowest || number > highest)
    {
        logUnreadable(key, QString::number(fallback));
        return fallback;
    }
    return int(number);
}

bool boolean(const QSettings& settings, const char* key, bool fallback)
{
    const QVariant value = settings.value(QLatin1String(key));
    if (!value.isValid() && !storedButUnknown(settings, key, value))
        return fallback;
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    QString text;
    if (asText(value, text))
    {
        // Case and surrounding blanks do not matter, so " TRUE " reads as true, while "yes" or "2"
        // falls through to the log line and the fallback.
        text = text.trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
    }
    logUnreadable(key, fallback ? QStringLiteral("true") : QStringLiteral("false"));
    return fallback;
}

bool looksLikeSettingsFile(const QByteArray& bytes)
{
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return false;
    // Trimming also drops the carriage return of CRLF line ends. Empty input has no line to refuse
    // and passes.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n')))
    {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
            continue;
        // The key must not be empty: "a=" has its sign at index 1 and passes, "=a" has it at 0 and
        // fails.
        if (line.indexOf(QLatin1Char('=')) > 0)
            continue;
        return false;
    }
    return true;
}
}
