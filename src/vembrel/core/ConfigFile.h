#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The plugin's settings file: sections of key=value lines, held in memory as text, read with
// typed getters and caller-supplied defaults, and written back whole by Save/Flush only when the
// file was loaded, writing is allowed and something changed. Section and key names are
// case-insensitive (stored upper-cased); values keep their case.
//
// Saving writes a temporary file beside the settings file and renames it over the old one, so a
// crash or a full disk in the middle of a save never leaves a truncated settings file behind. A
// settings file that exists but is not writable is left as it is.
class ConfigFile
{
public:
    static constexpr const char* kFileName = "ZARN_Pilot_Client.conf";
    // The settings file's path inside `directory`.
    static std::filesystem::path PathIn(const std::filesystem::path& directory);

    ConfigFile();
    virtual ~ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // Saves to the old path, then loads the new one; writing to disk needs `writable`.
    void SetPath(const std::string& path, bool writable);
    void Load();
    void Save();
    void Flush();
    void Cleanup();

    std::string Get(const std::string& section, const std::string& key, const std::string& defaultValue);
    std::string GetString(const std::string& section, const std::string& key, const std::string& defaultValue);
    int GetInt(const std::string& section, const std::string& key, int defaultValue);
    bool GetBool(const std::string& section, const std::string& key, bool defaultValue);
    // Text that holds no number raises std::invalid_argument, a number beyond single precision
    // std::out_of_range.
    double GetDouble(const std::string& section, const std::string& key, double defaultValue);

    void Write(const std::string& section, const std::string& key, const std::string& value);
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInt(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteDouble(const std::string& section, const std::string& key, double value);

    // Write and save at once, only when the key is missing; a present key is left untouched.
    void WriteIfNotExist(const std::string& section, const std::string& key, const std::string& value);
    void WriteStringIfNotExist(const std::string& section, const std::string& key, const std::string& value);
    void WriteIntIfNotExist(const std::string& section, const std::string& key, int value);
    void WriteBoolIfNotExist(const std::string& section, const std::string& key, bool value);
    void WriteDoubleIfNotExist(const std::string& section, const std::string& key, double value);

    bool IsLoaded() const;
    bool IsDirty() const;

private:
    using KeyMap = std::map<std::string, std::string>;

    void CleanupLocked();
    void SaveLocked();
    void WriteLocked(const std::string& section, const std::string& key, const std::string& value);

    std::map<std::string, std::unique_ptr<KeyMap>> m_sections;
    bool m_loaded = false;
    bool m_writable = false;
    bool m_dirty = false;
    std::string m_path;
    mutable std::mutex m_mutex;
};
