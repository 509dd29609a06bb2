/*
 * Recodes plan fields by the form of their text. The speed and level functions convert only digits
 * within a length limit and otherwise hand back the argument as it came, so coded values pass
 * through. The remarks function drops words first, then decides whether the rest needs a prefix.
 */
#include "yarvik/models/IcaoPlanFields.h"

#include <QRegularExpression>
#include <QStringList>

namespace
{
// Needs at least one digit and allows no sign, so empty text fails and the numbers converted below
// are never negative.
bool isNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

QString padded(int value, int width) { return QString::number(value).rightJustified(width, QLatin1Char('0')); }

// Levels typed in feet: this high and above they are flight levels.
constexpr int FlightLevelFromFeet = 18000;
}

namespace IcaoPlanFields
{
QString cruisingSpeed(const QString& speed)
{
    const QString text = speed.trimmed();
    if (!isNumber(text) || text.size() > 4)
        return speed;
    return QLatin1Char('N') + text.rightJustified(4, QLatin1Char('0'));
}

QString cruisingLevel(const QString& level)
{
    const QString text = level.trimmed().toUpper();
    // The length limit leaves at most three digits after FL: FL90 gives F090.
    if (text.startsWith(QLatin1String("FL")) && isNumber(text.mid(2)) && text.size() <= 5)
        return QLatin1Char('F') + text.mid(2).rightJustified(3, QLatin1Char('0'));
    if (!isNumber(text) || text.size() > 5)
        return level;
    const int value = text.toInt();
    // Small numbers are hundreds of feet already: 90 gives F090.
    if (value < 1000)
        return QLatin1Char('F') + padded(value, 3);
    // Feet, to the nearest hundred.
    const int hundreds = (value + 50) / 100;
    // 17940 rounds to 179 and gives A179; 35050 rounds up to 351 and gives F351.
    return (value >= FlightLevelFromFeet ? QLatin1Char('F') : QLatin1Char('A')) + padded(hundreds, 3);
}

QString otherInformation(const QString& remarks)
{
    static const QRegularExpression voiceTag(QStringLiteral("^/[VRT]/$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression item(QStringLiteral("^[A-Z]{2,4}/"));
    QStringList words = remarks.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The tags go before the prefix test, which looks only at the start of the text.
    words.removeIf([](const QString& word) { return voiceTag.match(word).hasMatch(); });
    if (words.isEmpty())
        return QStringLiteral("0");
    const QString text = words.join(QLatin1Char(' '));
    if (item.match(text).hasMatch() || text == QLatin1String("0"))
        return text;
    return QStringLiteral("RMK/") + text;
}
}
