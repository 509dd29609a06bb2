#include "protocol/DatumText.h"

#include "common/StringUtility.h"

namespace DatumText
{
std::string FormatDecimal(double value) { return StringUtility::FormatUnbounded("%f", value); }

std::optional<int32_t> ParseInteger(const std::string& field)
{
    int32_t value = 0;
    if (!StringUtility::ParseInt32(field, value))
        return std::nullopt;
    return value;
}

std::optional<uint64_t> ParseUnsigned(const std::string& field)
{
    uint64_t value = 0;
    if (!StringUtility::ParseUInt64(field, value))
        return std::nullopt;
    return value;
}

std::optional<double> ParseDecimal(const std::string& field)
{
    double value = 0;
    if (!StringUtility::ParseDouble(field, value))
        return std::nullopt;
    return value;
}

std::optional<bool> ParseFlag(const std::string& field)
{
    std::optional<int32_t> number = ParseInteger(field);
    if (!number)
        return std::nullopt;
    return *number == 1;
}

std::vector<std::string> SplitFields(const std::string& value) { return StringUtility::Explode(value, "|"); }
}
