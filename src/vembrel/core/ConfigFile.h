#pragma once

#include "common/DelayedTask.h"

#include <atomic>
#include <chrono>
#include <cstdint>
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
// settings file that exists but is not writable is left as it is. A save that fails is logged once
// (and its recovery once); the changes stay in memory and go out with the next save.
//
// A file that holds no settings at all (binary data, or text without a single section) is not
// overwritten unseen: before the first save replaces it, it is moved aside under its name plus
// kUnreadableSuffix, with a log line.
class ConfigFile
{
public:
    static constexpr const char* kFileName = "ZARN_Pilot_Client.conf";
    static constexpr const char* kUnreadableSuffix = ".unreadable";
    // The longest a change waits in memory after SaveSoon.
    static constexpr std::chrono::milliseconds kSaveSoonDelay{1000};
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
    // Saves within kSaveSoonDelay on a thread of the settings' own, for callers that must not wait
    // for the disk (the UI link's handlers on the I/O thread); every change made until then goes
    // out with that one save. Save or Flush still save at once.
    void SaveSoon();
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
    // Files written since construction (successful saves).
    uint64_t SavesWritten() const { return m_savesWritten.load(); }

private:
    using KeyMap = std::map<std::string, std::string>;

    void CleanupLocked();
    void SaveLocked();
    // Moves a loaded file that held no settings aside before it is replaced.
    void MoveUnreadableAsideLocked();
    void WriteLocked(const std::string& section, const std::string& key, const std::string& value);

    std::map<std::string, std::unique_ptr<KeyMap>> m_sections;
    bool m_loaded = false;
    bool m_writable = false;
    bool m_dirty = false;
    bool m_unreadable = false;   // the loaded file held no settings; moved aside before a save
    bool m_saveFailing = false;  // the last save failed (logged once)
    std::string m_path;
    std::atomic<uint64_t> m_savesWritten{0};
    mutable std::mutex m_mutex;
    // Last: stopped (and its thread joined) before anything it saves goes.
    std::unique_ptr<DelayedTask> m_saveSoon = std::make_unique<DelayedTask>();
};
