#pragma once
// Field conversions of UI link datum values. Both programs must read what the other wrote whatever
// the process locale is: numbers are written and read as in the "C" locale ('.' as the decimal
// point) through StringUtility's locale-independent helpers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DatumText
{
// Fixed notation with six decimals ("%f"): 48.5 -> "48.500000".
std::string FormatDecimal(double value);

// "1" or "0".
inline std::string FormatFlag(bool value) { return value ? "1" : "0"; }

// A base-10 integer at the start of the field (leading white space and one sign allowed, reading
// stops at the first non-digit); empty when the field does not start with a number or the value
// lies outside the signed 32-bit range.
std::optional<int32_t> ParseInteger(const std::string& field);

// The same read as an unsigned 64-bit number; a leading '-' negates it modulo 2^64.
std::optional<uint64_t> ParseUnsigned(const std::string& field);

// A decimal or exponent-notation number at the start of the field; empty when the field does not
// start with a number or the value overflows.
std::optional<double> ParseDecimal(const std::string& field);

// An integer that counts as true when it equals 1; empty when the field is not a number.
std::optional<bool> ParseFlag(const std::string& field);

// Splits a value at '|': inner empty fields are kept, a '|' at the very end makes no empty last
// field, an empty value has no field.
std::vector<std::string> SplitFields(const std::string& value);
}
