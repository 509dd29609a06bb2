#include "vembrel/core/SettingsTable.h"

#include "common/LogUtility.h"
#include "vembrel/core/ConfigFile.h"

#include <charconv>
#include <map>
#include <mutex>
#include <strings.h>

namespace Settings::detail
{
namespace
{
// A byte size's units, as the README names them.
struct ByteUnit
{
    const char* name;
    long long bytes;
};
constexpr ByteUnit kByteUnits[] = {{"KiB", kKiB}, {"MiB", kMiB}};

// "262144 (256 KiB)" for a byte size of whole units; the digits alone otherwise.
std::string Shown(long long value, Unit unit)
{
    std::string text = std::to_string(value);
    if (unit != Unit::Bytes || value == 0)
        return text;
    for (auto it = std::rbegin(kByteUnits); it != std::rend(kByteUnits); ++it)
        if (value % it->bytes == 0)
            return text + " (" + std::to_string(value / it->bytes) + " " + it->name + ")";
    return text;
}

// The text's whole number with its unit, as bytes for a size; false for anything else. A number
// beyond what a long long holds gives the largest (or least) one, which every ceiling (floor)
// refuses.
bool WholeNumber(const std::string& text, Unit unit, long long& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error == std::errc::invalid_argument)
        return false;
    if (error == std::errc::result_out_of_range)
        value = text[0] == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    std::string rest(stop, end);
    rest.erase(0, rest.find_first_not_of(" \t"));
    if (rest.empty())
        return true;
    if (unit != Unit::Bytes)
        return false;
    for (const ByteUnit& byteUnit : kByteUnits)
    {
        if (::strcasecmp(rest.c_str(), byteUnit.name) != 0)
            continue;
        // Beyond an int a size is past every ceiling: no need to multiply it.
        if (value > std::numeric_limits<int>::min() && value < std::numeric_limits<int>::max())
            value *= byteUnit.bytes;
        return true;
    }
    return false;
}

// What each setting's last log line named, so that a setting read again and again (the alert
// window's switch, at every simulator message) names the same text once.
std::mutex s_namedMutex;
std::map<std::string, std::string> s_named;

// True when `text` of the setting was not named yet (and from now on it is); a value taken as
// written lets the next fault be named again.
bool NameOnce(const Row& row, const std::string& text, bool fault)
{
    const std::string name = std::string(row.section) + "/" + row.key;
    std::lock_guard<std::mutex> lock(s_namedMutex);
    if (!fault)
    {
        s_named.erase(name);
        return false;
    }
    const auto [it, added] = s_named.try_emplace(name, text);
    if (!added && it->second == text)
        return false;
    it->second = text;
    return true;
}

// The value a number's text gives under `bounds`, and, when that is not the text's own number, why
// (empty when the text was taken as written).
struct Number
{
    int value;
    std::string fault;
};
Number ReadNumber(const std::string& text, const Bounds& bounds, int fallback)
{
    long long value = 0;
    if (!WholeNumber(text, bounds.unit, value))
        return {fallback, bounds.unit == Unit::Bytes
                              ? "which is no size in bytes (digits alone, or digits and KiB or MiB)"
                              : "which is no whole number"};
    if (value >= bounds.floor && value <= bounds.ceiling)
        return {static_cast<int>(value), {}};
    const bool below = value < bounds.floor;
    const int bound = below ? bounds.floor : bounds.ceiling;
    return {bounds.beyond == Beyond::Nearest ? bound : fallback,
            std::string(below ? "less than " : "more than ") + Shown(bound, bounds.unit)};
}

int ReadChecked(ConfigFile& file, const Row& row, int fallback)
{
    const std::string text = file.Get(row.section, row.key, std::string());
    if (text.empty())
        return fallback;
    const Number number = ReadNumber(text, row.bounds, fallback);
    if (NameOnce(row, text, !number.fault.empty()))
        sLog->Warn("The setting %s (section %s) is \"%s\", %s; %s is used", row.key, row.section, text.c_str(),
                   number.fault.c_str(), Shown(number.value, row.bounds.unit).c_str());
    return number.value;
}
}  // namespace

bool Read(ConfigFile& file, const Row& row, bool fallback) { return ReadChecked(file, row, fallback ? 1 : 0) != 0; }

int Read(ConfigFile& file, const Row& row, int fallback) { return ReadChecked(file, row, fallback); }

std::string Read(ConfigFile& file, const Row& row, const std::string& fallback)
{
    return file.Get(row.section, row.key, fallback);
}

std::string Text(bool value) { return value ? "1" : "0"; }

std::string Text(int value) { return std::to_string(value); }

void Write(ConfigFile& file, const char* section, const char* key, const std::string& text)
{
    file.Write(section, key, text);
}

bool Holds(ConfigFile& file, const char* section, const char* key, const std::string& text)
{
    return file.Get(section, key, std::string()) == text;
}

void WriteIfMissing(ConfigFile& file, const char* section, const char* key, const std::string& text)
{
    file.WriteIfNotExist(section, key, text);
}
}  // namespace Settings::detail

namespace Settings
{
void Open(ConfigFile& file, const std::filesystem::path& path)
{
    file.Open(path);
    ForEach([&](const auto& setting) {
        if (setting.writers & kAtStart)
            setting.WriteDefaultIfMissing(file);
    });
}
}  // namespace Settings
