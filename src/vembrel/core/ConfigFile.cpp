#include "vembrel/core/ConfigFile.h"

#include "common/LogUtility.h"
#include "common/StringUtility.h"
#include "vembrel/core/SettingsDisk.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace
{
std::string Upper(std::string s)
{
    StringUtility::StringToUpper(s);
    return s;
}

// True when the text (after white space and one sign) begins with a digit or a point and digit.
bool StartsWithNumber(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t\n\v\f\r");
    if (i == std::string::npos)
        return false;
    if (text[i] == '+' || text[i] == '-')
        ++i;
    if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        return true;
    return i + 1 < text.size() && text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1]));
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

// Several editors begin a UTF-8 file with this mark; it is no part of the text.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Whether a file's text is a settings file: no NUL byte, no more lines that cannot be placed (text
// before the first section, lines without '=', headers that are not a bracketed name) than lines
// that can (bracketed section headers and key lines), and, when any line cannot be placed, at least
// one key line: a file without a single setting loses nothing by being kept aside, and a line of
// prose that opens with a bracket vouches for no prose after it. Blank lines, comments and lines too short to
// mean anything count for neither, so a well-formed file is read exactly as the format says, and
// one of comments only (or of section headers only) is empty settings.
class SettingsShape
{
public:
    enum class Line
    {
        Ignored,
        Header,
        Setting,
        Unplaced
    };
    void Add(const std::string& trimmed, Line kind)
    {
        if (trimmed.find('\0') != std::string::npos)
            m_binary = true;
        // A header is still read as a section whatever it holds; only a bracketed name vouches for the file.
        if (kind == Line::Header && !IsBracketedName(trimmed))
            kind = Line::Unplaced;
        m_placed += kind == Line::Header || kind == Line::Setting ? 1 : 0;
        m_settings += kind == Line::Setting ? 1 : 0;
        m_unplaced += kind == Line::Unplaced ? 1 : 0;
    }
    bool HoldsSettings() const { return !m_binary && m_unplaced <= m_placed && (m_unplaced == 0 || m_settings > 0); }
    std::string Why() const
    {
        if (m_binary)
            return "binary data";
        return StringUtility::Format("%zu of %zu lines are no sections or settings%s", m_unplaced,
                                     m_unplaced + m_placed, m_settings == 0 ? ", and no line is a setting" : "");
    }

private:
    // "[name]" with no other bracket in it.
    static bool IsBracketedName(const std::string& line)
    {
        return line.size() > 2 && line.front() == '[' && line.back() == ']' &&
               line.find_first_of("[]", 1) == line.size() - 1;
    }

    bool m_binary = false;
    size_t m_placed = 0, m_settings = 0, m_unplaced = 0;
};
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
    std::lock_guard<std::mutex> lock(m_mutex);
    CleanupLocked();
    std::ifstream in(m_path, std::ios::binary);
    if (in.is_open())
    {
        if (!ReadLocked(in))
            return;
    }
    else
    {
        // A file still to be made starts empty: the saves make it, or say why they cannot. A file
        // that is there but cannot be read is not replaced.
        std::error_code ec;
        if (m_ifMissing != IfMissing::Empty || std::filesystem::exists(m_path, ec) || ec)
            return;
        m_unreadable = false;
        m_droppedLines = 0;
    }
    m_loaded = true;
    m_dirty = false;
    // Changes the disk refused before are still the pilot's: they go over what the file holds.
    for (const auto& [name, unsaved] : m_unsaved)
        WriteLocked(name.first, name.second, unsaved.value);
    if (!m_unsaved.empty())
        sLog->Info("%zu settings changes not yet saved to %s are kept and saved with the next save", m_unsaved.size(),
                   m_path.c_str());
}

bool ConfigFile::ReadLocked(std::istream& in)
{
    KeyMap* current = nullptr;
    SettingsShape shape;
    size_t dropped = 0;
    std::string line;
    for (bool first = true; std::getline(in, line); first = false)
    {
        if (first && line.compare(0, sizeof(kByteOrderMark) - 1, kByteOrderMark) == 0)
            line.erase(0, sizeof(kByteOrderMark) - 1);
        StringUtility::Trim(line);
        const bool comment = !line.empty() && (line[0] == '#' || line[0] == ';' ||
                                               (line.size() > 1 && line[0] == '/' && line[1] == '/'));
        if (line.size() <= 2 || comment)
        {
            shape.Add(line, SettingsShape::Line::Ignored);
            continue;
        }
        if (line[0] == '[')
        {
            shape.Add(line, SettingsShape::Line::Header);
            // The last character goes whatever it is; blanks inside the brackets stay.
            const std::string name = Upper(line.substr(1, line.size() - 2));
            auto& section = m_sections[name];
            if (!section)
                section = std::make_unique<KeyMap>();
            current = section.get();
            continue;
        }
        // A key with nothing after its '=' is well formed (a save writes it so) but holds no entry.
        const bool placed = current != nullptr && line.find('=') != std::string::npos;
        shape.Add(line, placed ? SettingsShape::Line::Setting : SettingsShape::Line::Unplaced);
        dropped += placed ? 0 : 1;
        std::vector<std::string> pieces = StringUtility::Explode(line, "=");
        if (pieces.size() < 2 || current == nullptr)
            continue;
        std::string key = pieces[0];
        std::string value = pieces[1];
        StringUtility::Trim(key);
        StringUtility::Trim(value);
        (*current)[Upper(key)] = value;
    }
    if (!in.eof())
        return false;
    m_unreadable = !shape.HoldsSettings();
    m_droppedLines = m_unreadable ? 0 : dropped;
    if (m_unreadable)
    {
        // Nothing of it is taken for a setting: the file that replaces it holds the defaults only.
        CleanupLocked();
        sLog->Warn("The settings file %s is no settings file (%s); it is not read, and is kept aside when the "
                   "settings are next saved",
                   m_path.c_str(), shape.Why().c_str());
    }
    return true;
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
    std::string content, path;
    uint64_t upTo = 0;
    bool moveAside = false;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_loaded || !m_writable || !m_dirty || (changes == Changes::NotYetSaved && m_unsaved.empty()))
            return true;
        for (const auto& [name, keys] : m_sections)
        {
            content += "\n[" + name + "]\n";
            for (const auto& [key, value] : *keys)
                content += key + "=" + value + "\n";
        }
        path = m_path;
        upTo = m_changes;
        moveAside = std::exchange(m_unreadable, false);
        dropped = m_droppedLines;
    }
    // The disk works outside the lock: readers and writers of the settings go on meanwhile.
    if (moveAside)
        MoveUnreadableAside(path);
    std::string why;
    bool keptOriginal = false;
    const bool saved = (dropped == 0 || KeepOriginal(path, dropped, keptOriginal, why)) &&
                       SettingsDisk::ReplaceAtomically(path, content, why, m_diskFault);
    bool firstFailure = false, recovered = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (keptOriginal)
            m_droppedLines = 0;
        // The dirty flag stays either way: after a failure the next save tries again with everything
        // changed so far.
        if (saved)
        {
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
                    "takes them (tried again every %d s)",
                    path.c_str(), why.c_str(), static_cast<int>(kRetryDelay.count() / 1000));
    if (recovered)
        sLog->Info("Settings saved to %s again", path.c_str());
    return saved;
}

void ConfigFile::ReportLostChangesLocked()
{
    if (m_unsaved.empty() || !m_loaded || !m_writable)
        return;
    std::string keys;
    for (const auto& [name, unsaved] : m_unsaved)
        keys += (keys.empty() ? "" : ", ") + name.first + "/" + name.second;
    sLog->Error("%zu settings changes could not be saved to %s and are lost: %s", m_unsaved.size(), m_path.c_str(),
                keys.c_str());
}

void ConfigFile::MoveUnreadableAside(const std::string& path)
{
    // A read-only file stays where it is (the save then fails and says so).
    if (!IsReplaceable(path))
        return;
    // Kept for whoever wants to see what it held.
    const std::string aside = FreeNameBeside(path, kUnreadableSuffix);
    if (std::rename(path.c_str(), aside.c_str()) == 0)
        sLog->Warn("The settings file %s is no settings file; kept as %s, fresh settings are written", path.c_str(),
                   aside.c_str());
    else
        sLog->Warn("The settings file %s is no settings file and cannot be moved aside (%s); it is replaced by fresh "
                   "settings",
                   path.c_str(), std::strerror(errno));
}

bool ConfigFile::KeepOriginal(const std::string& path, size_t dropped, bool& kept, std::string& why)
{
    kept = false;
    // A read-only file is not replaced (the save then fails and says so), and a file gone meanwhile
    // holds nothing to keep.
    if (!IsReplaceable(path))
        return true;
    std::ifstream in(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // Written as the settings are, so that the copy is whole on disk before the file is replaced.
    const std::string copy = FreeNameBeside(path, kOriginalSuffix);
    std::string error;
    if (!in.is_open() || !SettingsDisk::ReplaceAtomically(copy, text, error))
    {
        why = "the file as it was cannot be kept as " + copy + " (" + (error.empty() ? "cannot read it" : error) + ")";
        return false;
    }
    kept = true;
    sLog->Warn("The settings file %s holds %zu %s no section or setting, which the saved settings leave out; the "
               "file as it was is kept as %s",
               path.c_str(), dropped, dropped == 1 ? "line that is" : "lines that are", copy.c_str());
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
        task->Schedule(kRetryDelay, [this, task] { SaveOnOwnThread(task); });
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
    auto s = m_sections.find(Upper(section));
    if (s == m_sections.end())
        return defaultValue;
    auto k = s->second->find(Upper(key));
    if (k == s->second->end())
        return defaultValue;
    return k->second;
}

std::string ConfigFile::GetString(const std::string& section, const std::string& key, const std::string& defaultValue)
{
    return Get(section, key, defaultValue);
}

int ConfigFile::GetInt(const std::string& section, const std::string& key, int defaultValue)
{
    const std::string text = Get(section, key, std::to_string(defaultValue));
    int32_t value = defaultValue;
    if (!StringUtility::ParseInt32(text, value))
        return defaultValue;
    return value;
}

bool ConfigFile::GetBool(const std::string& section, const std::string& key, bool defaultValue)
{
    return GetInt(section, key, defaultValue ? 1 : 0) != 0;
}

double ConfigFile::GetDouble(const std::string& section, const std::string& key, double defaultValue)
{
    const std::string text = Get(section, key, StringUtility::Format("%f", defaultValue));
    double value = 0.0;
    if (!StringUtility::ParseDouble(text, value))
    {
        // No number at all, or a number too large even for double precision.
        if (StartsWithNumber(text))
            throw std::out_of_range("GetDouble: " + text);
        throw std::invalid_argument("GetDouble: " + text);
    }
    if (std::fabs(value) > std::numeric_limits<float>::max())
        throw std::out_of_range("GetDouble: " + text);
    return static_cast<double>(static_cast<float>(value));
}

void ConfigFile::Write(const std::string& section, const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    WriteLocked(section, key, value);
}

void ConfigFile::WriteLocked(const std::string& section, const std::string& key, const std::string& value)
{
    m_dirty = true;
    const std::string sectionName = Upper(section), keyName = Upper(key);
    auto& keys = m_sections[sectionName];
    if (!keys)
        keys = std::make_unique<KeyMap>();
    (*keys)[keyName] = value;
    m_unsaved[{sectionName, keyName}] = Unsaved{value, ++m_changes};
}

void ConfigFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    Write(section, key, value);
}

std::string ConfigFile::Text(double value) { return StringUtility::Format("%f", value); }

void ConfigFile::WriteInt(const std::string& section, const std::string& key, int value)
{
    Write(section, key, Text(value));
}

void ConfigFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    Write(section, key, Text(value));
}

void ConfigFile::WriteDouble(const std::string& section, const std::string& key, double value)
{
    Write(section, key, Text(value));
}

void ConfigFile::WriteIfNotExist(const std::string& section, const std::string& key, const std::string& value)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto s = m_sections.find(Upper(section));
        if (s != m_sections.end() && s->second->count(Upper(key)) != 0)
            return;
        WriteLocked(section, key, value);
    }
    Save();
}

void ConfigFile::WriteStringIfNotExist(const std::string& section, const std::string& key, const std::string& value)
{
    WriteIfNotExist(section, key, value);
}

void ConfigFile::WriteIntIfNotExist(const std::string& section, const std::string& key, int value)
{
    WriteIfNotExist(section, key, Text(value));
}

void ConfigFile::WriteBoolIfNotExist(const std::string& section, const std::string& key, bool value)
{
    WriteIfNotExist(section, key, Text(value));
}

void ConfigFile::WriteDoubleIfNotExist(const std::string& section, const std::string& key, double value)
{
    WriteIfNotExist(section, key, Text(value));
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
