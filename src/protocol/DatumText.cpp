/*
 * Turns datum fields into typed values by handing each to a StringUtility reader and mapping its
 * refusal to an empty optional, so callers test one result instead of a flag and an output
 * argument.
 */
#include "protocol/DatumText.h"

#include "common/StringUtility.h"

namespace DatumText
{
namespace
{
// The field as one of StringUtility's whole-field readers takes it; none where it refuses the text.
template <typename T>
std::optional<T> ReadWith(bool (*read)(const std::string&, T&), const std::string& field)
{
    T value{};
    if (!read(field, value))
        return std::nullopt;
    return value;
}
}  // namespace

std::string FormatDecimal(double value) { return StringUtility::FormatUnbounded("%f", value); }

std::optional<int32_t> ParseInteger(const std::string& field) { return ReadWith(StringUtility::ParseInt32, field); }

std::optional<uint64_t> ParseUnsigned(const std::string& field) { return ReadWith(StringUtility::ParseUInt64, field); }

std::optional<double> ParseDecimal(const std::string& field) { return ReadWith(StringUtility::ParseDouble, field); }

std::optional<bool> ParseFlag(const std::string& field)
{
    // The flag goes through the integer reader, so "2" gives false, while "x" gives an empty
    // result rather than false.
    std::optional<int32_t> number = ParseInteger(field);
    if (!number)
        return std::nullopt;
    return *number == 1;
}

std::vector<std::string> SplitFields(const std::string& value) { return StringUtility::Explode(value, "|"); }
}
