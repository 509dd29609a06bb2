#include "vembrel/core/SettingsTable.h"

#include "vembrel/core/ConfigFile.h"

namespace Settings::detail
{
bool Read(ConfigFile& file, const char* section, const char* key, bool defaultValue)
{
    return file.GetBool(section, key, defaultValue);
}

int Read(ConfigFile& file, const char* section, const char* key, int defaultValue)
{
    return file.GetInt(section, key, defaultValue);
}

std::string Read(ConfigFile& file, const char* section, const char* key, const char* defaultValue)
{
    return file.GetString(section, key, defaultValue);
}

std::string Text(bool value) { return ConfigFile::Text(value); }

std::string Text(int value) { return ConfigFile::Text(value); }

void Write(ConfigFile& file, const char* section, const char* key, const std::string& text)
{
    file.Write(section, key, text);
}

bool Holds(ConfigFile& file, const char* section, const char* key, const std::string& text)
{
    return file.GetString(section, key, std::string()) == text;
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
