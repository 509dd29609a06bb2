#pragma once
// How the user interface reads the fields of a UI link datum value. Its rules are its own (Qt's
// number conversions): a field that is not a number, or does not fit, reads as 0, and an empty
// value still has one (empty) field.

#include <QString>
#include <QStringList>

namespace UiDatumFields
{
// Splits at '|', keeping every empty field: "" gives one empty field, "1|" two.
QStringList split(const QString& value);

// Qt's unsigned decimal conversion (0 when not a number or above 64 bits), cut to `bits` bits.
quint64 toUnsigned(const QString& field, int bits);
// An unsigned 16-bit value: values of 65536 and more give 0.
quint16 toUnsigned16(const QString& field);
// Signed 32-bit; 0 when not a number or out of range.
int toSigned(const QString& field);
// A real; 0 when not a number.
double toReal(const QString& field);
// True when the field reads as the unsigned number 1.
bool toFlag(const QString& field);
}
