#pragma once

#include "common/DelayedTask.h"
#include "vembrel/core/SettingsDisk.h"
#include "vembrel/core/SettingsText.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// The keeper of the plugin's settings file: its path, the file made at the start, the settings held
// in memory as text (read and written through the table of SettingsTable.h), and the file written
// back whole by Save/Flush only when it was loaded, writing is allowed and something changed. The
// text itself (sections, keys, byte-order mark, what is no settings file) is SettingsText's; the
// disk's steps are SettingsDisk's.
//
// Saving writes a temporary file beside the settings file and renames it over the old one, so a
// crash or a full disk in the middle of a save never leaves a truncated settings file behind. A
// settings file that exists but is not writable is left as it is. A save writes a copy of the
// settings taken under the lock and does its writing, syncing and renaming outside it: reading or
// changing a setting never waits for a save. A save that fails is logged once (and its recovery
// once); the changes stay in memory, survive a reload of the same file and are saved again every
// kRetryDelay until the disk takes them. Changes that are lost after all (the object goes, or moves
// to another file, while the disk still refuses them) are said to be lost.
//
// A file that is there but cannot be read (its mode, its owner, a folder that may not be searched)
// is said to be so at the load, and its values, unknown, are never replaced: the settings start from
// their defaults, and the saves fail, are tried again, and once the file can be read take its values
// for every key the plugin did not change since the start.
//
// A file that is no settings file is read as empty, with a log line, and is not overwritten unseen:
// before the first save replaces it, it is moved aside under its name plus kUnreadableSuffix. A
// settings file that also holds lines the saved settings leave out (comments, prose, the earlier
// values of a repeated key) is kept as it was under its name plus kOriginalSuffix before a save
// replaces it, with one log line, so nothing the pilot wrote goes unseen.
//
// A file changed on disk since it was read (the pilot's hand, a second simulator on the same folder)
// keeps its own values for every key the plugin did not change since: a save takes them first, and
// a log line names them. A change that lands while the save runs is noticed before the rename, and
// the save starts again from it; saves of two simulators into one folder take turns. A file found
// empty is given a moment to be written (an editor that saves in place empties it first).
class ConfigFile
{
public:
    static constexpr const char* kFileName = "ZARN_Pilot_Client.conf";
    static constexpr const char* kUnreadableSuffix = ".unreadable";
    static constexpr const char* kOriginalSuffix = ".original";
    // The longest a change waits in memory after SaveSoon.
    static constexpr std::chrono::milliseconds kSaveSoonDelay{1000};
    // How often a save that failed is tried again.
    static constexpr std::chrono::milliseconds kRetryDelay{5000};
    // The settings file's path inside `directory`.
    static std::filesystem::path PathIn(const std::filesystem::path& directory);

    ConfigFile();
    virtual ~ConfigFile();
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    // What a load makes of a settings file that does not exist.
    enum class IfMissing
    {
        Unloaded,  // nothing is ever written
        Empty,     // empty settings, saved to the path (tried again while the disk refuses)
    };
    // The plugin's start: removes a save an earlier run did not finish, makes the file (and its
    // folder) when missing, saying why when it cannot, and loads it, writable; a file that cannot
    // be made yet is still the one saves go to (tried again while they fail).
    void Open(const std::filesystem::path& path);
    // Saves to the old path, then loads the new one; writing to disk needs `writable`.
    void SetPath(const std::string& path, bool writable, IfMissing ifMissing = IfMissing::Unloaded);
    void Load();
    void Save();
    void Flush();
    // Saves within kSaveSoonDelay on a thread of the settings' own, for callers that must not wait
    // for the disk (the UI link's handlers on the I/O thread); every change made until then goes
    // out with that one save, and a save with nothing new is left out. Save or Flush still save at
    // once.
    void SaveSoon();
    // Starts a save at once on the settings' own thread and returns without waiting for the disk
    // (the plugin's stop: the simulator does not wait for a slow disk).
    void SaveInBackground();
    void Cleanup();
    // Fails the disk's steps of later saves as `fault` says (none: every step runs).
    void SetDiskFault(SettingsDisk::Fault fault);
    // How often a save that failed is tried again (kRetryDelay unless a test shortens it).
    void SetRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay.count(); }
    // How often a save starts again from a file that changed while it ran, before it gives up and is
    // tried again later.
    static constexpr int kSaveRounds = 5;
    // How long a save waits for a file it found empty to be written (an editor saving in place).
    static constexpr std::chrono::milliseconds kRewriteWait{20};

    // The stored text of a setting, else `defaultValue`; the table of SettingsTable.h reads it as
    // its row's type.
    std::string Get(const std::string& section, const std::string& key, const std::string& defaultValue);
    void Write(const std::string& section, const std::string& key, const std::string& value);
    // Write and save at once, only when the key is missing; a present key is left untouched.
    void WriteIfNotExist(const std::string& section, const std::string& key, const std::string& value);

    bool IsLoaded() const;
    bool IsDirty() const;
    // Files written since construction (successful saves).
    uint64_t SavesWritten() const { return m_savesWritten.load(); }

private:
    // A change not yet on disk: its value and its number among all changes. A default the start
    // filled in for a key the file lacked is no change of the pilot's: it yields to a value the file
    // turns out to have.
    struct Unsaved
    {
        std::string value;
        uint64_t change = 0;
        bool filledIn = false;
    };
    using SectionKey = std::pair<std::string, std::string>;  // upper-cased

    void CleanupLocked();
    enum class Changes
    {
        All,          // Save and Flush: the whole file again while dirty
        NotYetSaved,  // the settings' own thread: only when a change is not on disk yet
    };
    // Saves when loaded, writable and dirty (and, for NotYetSaved, when a change is not on disk);
    // false when the disk refused the save.
    bool SaveToDisk(Changes changes);
    // The same with m_fileMutex held by the caller.
    bool SaveHoldingFile(Changes changes);
    // Load with m_fileMutex held by the caller.
    void LoadHoldingFile();
    // Takes the disk's values of the keys the plugin left alone since it read them, when the file
    // changed on disk since (a hand edit, a second simulator's save); the names taken, for a log
    // line.
    std::string TakeFromDiskLocked(const SettingsText::Parsed& disk);
    // The keys the pilot changed that are not on disk yet (defaults filled in are none of them).
    std::string ChangedNamesLocked() const;
    // The number of those.
    size_t ChangedCountLocked() const;
    // The save of the settings' own thread, tried again while the disk refuses it.
    void SaveOnOwnThread(DelayedTask* task);
    // A save the disk refused is tried again on the settings' own thread.
    void RetryLater(DelayedTask* task);
    // Moves a loaded file that held no settings aside before it is replaced; whether it was moved.
    static bool MoveUnreadableAside(const std::string& path);
    // Copies a loaded file whose `dropped` lines a save does not write beside it before it is
    // replaced; false, with `why`, when no copy could be made. `kept` tells whether one was made (a
    // read-only file, which no save replaces, is not copied).
    static bool KeepOriginal(const std::string& path, const SettingsText::Dropped& dropped, bool& kept,
                             std::string& why);
    // Says so when changes the disk refused are given up.
    void ReportLostChangesLocked();
    void WriteLocked(const std::string& section, const std::string& key, const std::string& value,
                     bool filledIn = false);

    SettingsText::Sections m_sections;
    SettingsText::Sections m_base;  // what the file held when last read or written
    bool m_loaded = false;
    bool m_writable = false;
    bool m_dirty = false;
    bool m_unreadable = false;  // the loaded file held no settings; moved aside before a save
    // Something was at the file's place that could not be read: what the file holds is not known
    // until a save reads it.
    bool m_unread = false;
    SettingsText::Dropped m_dropped;  // lines of the file a save does not write; kept before a save
    IfMissing m_ifMissing = IfMissing::Unloaded;
    bool m_saveFailing = false;  // the last save failed (logged once)
    std::string m_path;
    uint64_t m_changes = 0;                   // writes made so far
    std::map<SectionKey, Unsaved> m_unsaved;  // writes not yet on disk, kept over a reload
    std::atomic<uint64_t> m_savesWritten{0};
    SettingsDisk::Fault m_diskFault;  // under m_fileMutex
    std::atomic<std::chrono::milliseconds::rep> m_retryDelay{kRetryDelay.count()};
    // The maps and flags; never held while a save works.
    mutable std::mutex m_mutex;
    // One save at a time, its copy taken after the save before it ended, so saves land in order.
    std::mutex m_fileMutex;
    // Last: stopped (and its thread joined) before anything it saves goes.
    std::unique_ptr<DelayedTask> m_saveSoon = std::make_unique<DelayedTask>();
};
