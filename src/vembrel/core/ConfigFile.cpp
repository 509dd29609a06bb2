#include "vembrel/core/ConfigFile.h"

#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "vembrel/core/SettingsDisk.h"
#include "vembrel/core/SettingsText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace
{
std::string Upper(std::string s) { return SettingsText::Name(std::move(s)); }

// A value of `sections`, or none.
const std::string* Find(const SettingsText::Sections& sections, const std::string& section, const std::string& key)
{
    const auto s = sections.find(section);
    if (s == sections.end())
        return nullptr;
    const auto k = s->second.find(key);
    return k == s->second.end() ? nullptr : &k->second;
}

// Whether a save may replace the file: it exists and the user left it writable (a rename would
// replace a read-only one, and a process running as root may write anything: the mode bits decide
// too).
bool IsReplaceable(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && ::access(path.c_str(), W_OK) == 0 && (st.st_mode & 0222) != 0;
}

// `path` plus `suffix`, numbered from 2 when that name is taken, so nothing kept earlier is replaced.
std::string FreeNameBeside(const std::string& path, const char* suffix)
{
    std::error_code ec;
    std::string name = path + suffix;
    for (int n = 2; std::filesystem::exists(name, ec); ++n)
        name = path + suffix + std::to_string(n);
    return name;
}

}  // namespace

std::filesystem::path ConfigFile::PathIn(const std::filesystem::path& directory) { return directory / kFileName; }

ConfigFile::ConfigFile() = default;

ConfigFile::~ConfigFile()
{
    // A save under way ends first; then the last changes are saved here, where waiting is allowed.
    m_saveSoon.reset();
    SaveToDisk(Changes::All);
    std::lock_guard<std::mutex> lock(m_mutex);
    ReportLostChangesLocked();
    CleanupLocked();
}

void ConfigFile::Open(const std::filesystem::path& path)
{
    const std::string file = path.string();
    sLog->Debug("Loading config file %s", file.c_str());
    for (const std::string& partial : SettingsDisk::RemovePartialSaves(file))
        sLog->Info("Removed %s, a save of the settings that an earlier run did not finish", partial.c_str());
    const std::string cannotMake = SettingsDisk::Make(file);
    if (!cannotMake.empty())
        sLog->Error("Cannot create the settings file %s (%s); the settings start from their defaults, and changes "
                    "are kept in memory and saved when it can be written",
                    file.c_str(), cannotMake.c_str());
    SetPath(file, true, IfMissing::Empty);
}

void ConfigFile::SetPath(const std::string& path, bool writable, IfMissing ifMissing)
{
    // Held throughout: a save of the settings' own thread would otherwise find them half loaded.
    std::lock_guard<std::mutex> file(m_fileMutex);
    const bool saved = SaveHoldingFile(Changes::All);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        CleanupLocked();
        // Changes the disk refused stay for a reload of the same file; for another file they are lost.
        if (path != m_path)
        {
            ReportLostChangesLocked();
            m_unsaved.clear();
        }
        m_path = path;
        m_ifMissing = ifMissing;
        m_saveFailing = false;  // told of the old file; the new one starts afresh
    }
    LoadHoldingFile();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writable = writable;
    }
    if (!saved)
        RetryLater(m_saveSoon.get());
}

void ConfigFile::Load()
{
    std::lock_guard<std::mutex> file(m_fileMutex);
    LoadHoldingFile();
}

void ConfigFile::LoadHoldingFile()
{
    // Read outside the lock (m_path changes only under m_fileMutex, which the caller holds).
    std::string text, what;
    const SettingsDisk::Found found = SettingsDisk::Read(m_path, text, what);
    std::lock_guard<std::mutex> lock(m_mutex);
    CleanupLocked();
    m_unread = false;
    if (found == SettingsDisk::Found::Text)
    {
        SettingsText::Parsed parsed = SettingsText::Parse(text);
        m_sections = std::move(parsed.sections);
        m_base = m_sections;
        m_unreadable = !parsed.holdsSettings;
        m_dropped = parsed.dropped;
        // Nothing of it is taken for a setting: the file that replaces it holds the defaults only.
        if (m_unreadable)
            sLog->Warn("The settings file %s is no settings file (%s); it is not read, and is kept aside when the "
                       "settings are next saved",
                       m_path.c_str(), parsed.why.c_str());
    }
    else
    {
        // A file still to be made starts empty: the saves make it, or say why they cannot (a folder
        // or a named pipe in its place is never replaced by one). A file that is there but cannot
        // be read starts empty too, and no save replaces it before it can be read.
        if (m_ifMissing != IfMissing::Empty && found == SettingsDisk::Found::Missing)
            return;
        m_base.clear();
        m_unreadable = false;
        m_dropped = {};
        m_unread = found != SettingsDisk::Found::Missing;
        if (found == SettingsDisk::Found::Failed)
        {
            sLog->Error("Cannot read the settings file %s (%s); the settings start from their defaults and the file "
                        "is left as it is: changes are kept in memory and saved once it can be read",
                        m_path.c_str(), what.c_str());
            // Said here: the saves that fail for it meanwhile say nothing more, and the one that
            // succeeds says so.
            m_saveFailing = true;
        }
    }
    m_loaded = true;
    m_dirty = false;
    // Changes the disk refused before are still the pilot's: they go over what the file holds. A
    // default filled in yields to the file's own value.
    for (auto it = m_unsaved.begin(); it != m_unsaved.end();)
    {
        const auto& [name, unsaved] = *it;
        if (unsaved.filledIn && Find(m_sections, name.first, name.second) != nullptr)
        {
            it = m_unsaved.erase(it);
            continue;
        }
        const Unsaved kept = unsaved;
        WriteLocked(name.first, name.second, kept.value, kept.filledIn);
        ++it;
    }
    if (const size_t changed = ChangedCountLocked(); changed != 0)
        sLog->Info("%zu settings changes not yet saved to %s are kept and saved with the next save", changed,
                   m_path.c_str());
}

void ConfigFile::Save()
{
    if (!SaveToDisk(Changes::All))
        RetryLater(m_saveSoon.get());
}

bool ConfigFile::SaveToDisk(Changes changes)
{
    std::lock_guard<std::mutex> file(m_fileMutex);
    return SaveHoldingFile(changes);
}

bool ConfigFile::SaveHoldingFile(Changes changes)
{
    const auto wanted = [&] {
        return m_loaded && m_writable && m_dirty && (changes == Changes::All || !m_unsaved.empty());
    };
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!wanted())
            return true;
    }
    std::string path, why;
    uint64_t upTo = 0;
    std::string content;
    SettingsDisk::Outcome outcome = SettingsDisk::Outcome::Failed;
    // A round per version of the file: one that changes while the save runs is read again.
    for (int round = 1; round <= kSaveRounds; ++round)
    {
        // What the disk holds now, read outside the lock (m_path changes only under m_fileMutex):
        // the pilot's hand or a second simulator may have changed it since it was read.
        const SettingsDisk::SaveTurn turn(m_path);
        std::string onDisk, what;
        SettingsDisk::Version version;
        const SettingsDisk::Found found = SettingsDisk::Read(m_path, onDisk, what, &version);
        std::string taken, changedSince;
        bool readNow = false, moveAside = false;
        SettingsText::Dropped dropped;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!wanted())
                return true;
            path = m_path;
            // An editor that saves in place empties the file before it writes it: what it writes
            // is waited for a moment (the last round takes an empty file as the pilot's), without
            // the lock, which the simulator's readers of the settings take.
            if (found == SettingsDisk::Found::Text && onDisk.empty() && !m_base.empty() && round < kSaveRounds)
            {
                lock.unlock();
                std::this_thread::sleep_for(kRewriteWait);
                continue;
            }
            if (found == SettingsDisk::Found::Text)
            {
                readNow = std::exchange(m_unread, false);
                taken = TakeFromDiskLocked(SettingsText::Parse(onDisk));
                changedSince = ChangedNamesLocked();
            }
            content = SettingsText::Render(m_sections);
            upTo = m_changes;
            moveAside = found != SettingsDisk::Found::Failed && std::exchange(m_unreadable, false);
            dropped = m_dropped;
        }
        // A file that cannot be read is never replaced: what it holds is the pilot's.
        if (found == SettingsDisk::Found::Failed)
        {
            why = "it cannot be read (" + what + ")";
            outcome = SettingsDisk::Outcome::Failed;
            break;
        }
        if (readNow)
            sLog->Info("The settings file %s can be read now; its values are taken for every setting not changed "
                       "since it could not be read%s%s",
                       path.c_str(), changedSince.empty() ? "" : ", which stay: ", changedSince.c_str());
        else if (!taken.empty())
            sLog->Info("The settings file %s changed on disk since it was read; these settings are taken from the "
                       "disk: %s",
                       path.c_str(), taken.c_str());
        // The disk works outside the lock: readers and writers of the settings go on meanwhile.
        if (moveAside && MoveUnreadableAside(path))
            version = SettingsDisk::Version{};
        bool keptOriginal = false;
        outcome = dropped.Total() == 0 || KeepOriginal(path, dropped, keptOriginal, why)
                      ? SettingsDisk::ReplaceAtomically(path, content, why, m_diskFault, &version)
                      : SettingsDisk::Outcome::Failed;
        if (keptOriginal)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dropped = {};
        }
        if (outcome != SettingsDisk::Outcome::ChangedMeanwhile)
            break;
        why = "the file kept changing while it was saved";
    }
    const bool saved = outcome == SettingsDisk::Outcome::Replaced;
    bool firstFailure = false, recovered = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The dirty flag stays either way: after a failure the next save tries again with everything
        // changed so far.
        if (saved)
        {
            m_base = SettingsText::Parse(content).sections;
            for (auto it = m_unsaved.begin(); it != m_unsaved.end();)
                it = it->second.change <= upTo ? m_unsaved.erase(it) : std::next(it);
            ++m_savesWritten;
        }
        firstFailure = !saved && !m_saveFailing;
        recovered = saved && m_saveFailing;
        m_saveFailing = !saved;
    }
    if (firstFailure)
        sLog->Error("Cannot save the settings to %s: %s; the changes are kept in memory and saved when the disk "
                    "takes them (tried again every %g s)",
                    path.c_str(), why.c_str(), static_cast<double>(m_retryDelay.load()) / 1000);
    if (recovered)
        sLog->Info("Settings saved to %s again", path.c_str());
    return saved;
}

std::string ConfigFile::TakeFromDiskLocked(const SettingsText::Parsed& disk)
{
    // Text that is no settings file now is kept aside before it is replaced, as at a load.
    if (!disk.holdsSettings)
    {
        m_unreadable = true;
        return {};
    }
    // Lines of the file as it is now that a save leaves out are kept as the file was, as at a load,
    // whether or not a key changed with them.
    m_dropped = disk.dropped;
    if (disk.sections == m_base)
        return {};
    // Every name either side holds; the disk's value wins where the plugin left the key alone.
    std::set<SectionKey> names;
    for (const SettingsText::Sections* sections : {&disk.sections, static_cast<const SettingsText::Sections*>(&m_base)})
        for (const auto& [section, keys] : *sections)
            for (const auto& entry : keys)
                names.insert(SectionKey(section, entry.first));
    std::string taken;
    for (const auto& name : names)
    {
        const std::string* now = Find(disk.sections, name.first, name.second);
        const std::string* before = Find(m_base, name.first, name.second);
        if ((now == nullptr) == (before == nullptr) && (now == nullptr || *now == *before))
            continue;
        if (const auto unsaved = m_unsaved.find(name); unsaved != m_unsaved.end())
        {
            // The pilot's change stays; a default filled in yields to the file's own value.
            if (!unsaved->second.filledIn || now == nullptr)
                continue;
            m_unsaved.erase(unsaved);
        }
        if (now != nullptr)
            m_sections[name.first][name.second] = *now;
        else if (auto s = m_sections.find(name.first); s != m_sections.end())
            s->second.erase(name.second);
        taken += (taken.empty() ? "" : ", ") + name.first + "/" + name.second + (now == nullptr ? " (removed)" : "");
    }
    m_base = disk.sections;
    return taken;
}

std::string ConfigFile::ChangedNamesLocked() const
{
    std::string names;
    for (const auto& [name, unsaved] : m_unsaved)
        if (!unsaved.filledIn)
            names += (names.empty() ? "" : ", ") + name.first + "/" + name.second;
    return names;
}

size_t ConfigFile::ChangedCountLocked() const
{
    return static_cast<size_t>(
        std::count_if(m_unsaved.begin(), m_unsaved.end(), [](const auto& entry) { return !entry.second.filledIn; }));
}

void ConfigFile::ReportLostChangesLocked()
{
    // Defaults filled in are no loss: the file keeps its own values or lacks the key as before.
    const size_t changed = ChangedCountLocked();
    if (changed == 0 || !m_loaded || !m_writable)
        return;
    sLog->Error("%zu settings changes could not be saved to %s and are lost: %s", changed, m_path.c_str(),
                ChangedNamesLocked().c_str());
}

bool ConfigFile::MoveUnreadableAside(const std::string& path)
{
    // A link stays: what it leads to is moved aside, and the save writes a new file there.
    std::string target, why;
    if (!SettingsDisk::FollowLinks(path, target, why))
        return false;
    // A read-only file stays where it is (the save then fails and says so).
    if (!IsReplaceable(target))
        return false;
    // Kept for whoever wants to see what it held.
    const std::string aside = FreeNameBeside(target, kUnreadableSuffix);
    if (std::rename(target.c_str(), aside.c_str()) == 0)
    {
        sLog->Warn("The settings file %s is no settings file; kept as %s, fresh settings are written", path.c_str(),
                   aside.c_str());
        return true;
    }
    sLog->Warn("The settings file %s is no settings file and cannot be moved aside (%s); it is replaced by fresh "
               "settings",
               path.c_str(), std::strerror(errno));
    return false;
}

bool ConfigFile::KeepOriginal(const std::string& path, const SettingsText::Dropped& dropped, bool& kept,
                              std::string& why)
{
    kept = false;
    // A read-only file is not replaced (the save then fails and says so), and a file gone meanwhile
    // holds nothing to keep.
    if (!IsReplaceable(path))
        return true;
    std::string text, error;
    const bool read = SettingsDisk::Read(path, text, error) == SettingsDisk::Found::Text;
    // Written as the settings are, so that the copy is whole on disk before the file is replaced.
    const std::string copy = FreeNameBeside(path, kOriginalSuffix);
    if (!read || SettingsDisk::ReplaceAtomically(copy, text, error) != SettingsDisk::Outcome::Replaced)
    {
        why = "the file as it was cannot be kept as " + copy + " (" + (read ? error : "cannot read it: " + error) + ")";
        return false;
    }
    kept = true;
    sLog->Warn("The settings file %s holds %s, which the saved settings leave out; the file as it was is kept as %s",
               path.c_str(), dropped.Describe().c_str(), copy.c_str());
    return true;
}

void ConfigFile::Flush() { Save(); }

void ConfigFile::SetDiskFault(SettingsDisk::Fault fault)
{
    std::lock_guard<std::mutex> file(m_fileMutex);
    m_diskFault = std::move(fault);
}

void ConfigFile::SaveSoon()
{
    // Not pushed back by later calls: under a stream of changes the file still follows within the
    // delay. A change made while the save runs schedules the next one.
    DelayedTask* task = m_saveSoon.get();
    if (!task->Pending())
        task->Schedule(kSaveSoonDelay, [this, task] { SaveOnOwnThread(task); });
}

void ConfigFile::SaveInBackground()
{
    DelayedTask* task = m_saveSoon.get();
    task->Schedule(std::chrono::milliseconds(0), [this, task] { SaveOnOwnThread(task); });
}

// Runs on the task's own thread, which the task's destructor joins: `task` outlives the call.
void ConfigFile::SaveOnOwnThread(DelayedTask* task)
{
    if (!SaveToDisk(Changes::NotYetSaved))
        RetryLater(task);
}

void ConfigFile::RetryLater(DelayedTask* task)
{
    if (!task->Pending())
        task->Schedule(std::chrono::milliseconds(m_retryDelay.load()), [this, task] { SaveOnOwnThread(task); });
}

void ConfigFile::Cleanup()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CleanupLocked();
}

void ConfigFile::CleanupLocked() { m_sections.clear(); }

std::string ConfigFile::Get(const std::string& section, const std::string& key, const std::string& defaultValue)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string* value = Find(m_sections, Upper(section), Upper(key));
    return value != nullptr ? *value : defaultValue;
}

void ConfigFile::Write(const std::string& section, const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteLocked(section, key, value);
}

void ConfigFile::WriteLocked(const std::string& section, const std::string& key, const std::string& value,
                             bool filledIn)
{
    m_dirty = true;
    const std::string sectionName = Upper(section), keyName = Upper(key);
    m_sections[sectionName][keyName] = value;
    m_unsaved[{sectionName, keyName}] = Unsaved{value, ++m_changes, filledIn};
}

void ConfigFile::WriteIfNotExist(const std::string& section, const std::string& key, const std::string& value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Find(m_sections, Upper(section), Upper(key)) != nullptr)
            return;
        WriteLocked(section, key, value, true);
    }
    Save();
}

bool ConfigFile::IsLoaded() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loaded;
}

bool ConfigFile::IsDirty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dirty;
}
