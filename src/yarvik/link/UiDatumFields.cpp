/*
 * Splits datum values into text fields and converts each to a number or flag, with unreadable
 * numbers becoming 0.
 */
#include "yarvik/link/UiDatumFields.h"

namespace UiDatumFields
{
QStringList split(const QString& value) { return value.split(QLatin1Char('|'), Qt::KeepEmptyParts); }

quint64 toUnsigned(const QString& field, int bits)
{
    const quint64 value = field.toULongLong();  // 0 on failure or overflow
    // Shifting a 64-bit value by 64 would be undefined.
    if (bits >= 64)
        return value;
    // Keeps the low bits: 300 cut to 8 bits gives 44.
    return value & ((quint64(1) << bits) - 1);
}

quint16 toUnsigned16(const QString& field)
{
    return field.toUShort();  // 0 on failure or above 65535
}

int toSigned(const QString& field) { return field.toInt(); }

double toReal(const QString& field) { return field.toDouble(); }

bool toFlag(const QString& field) { return field.toULongLong() == 1; }
}
