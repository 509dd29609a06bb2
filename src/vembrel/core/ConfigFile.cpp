#include "vembrel/core/ConfigFile.h"

#include "common/LogUtility.h"
#include "common/StringUtility.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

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

// Writes `content` to `path` through a temporary file in the same directory and a rename, so the
// old file stays whole until the new one is complete on disk. On failure `why` says what failed.
bool ReplaceFileAtomically(const std::string& path, const std::string& content, std::string& why)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(path);
    // Follow a link to the real file, so the link itself stays.
    if (fs::is_symlink(target, ec))
    {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (ec)
        {
            why = ec.message();
            return false;
        }
        target = resolved;
    }
    // A settings file the user made read-only is not replaced behind their back (a rename would
    // replace it, and a process running as root may write anything: the mode bits decide too).
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && (::access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0))
    {
        why = "the file is read-only";
        return false;
    }

    const std::string temp = target.string() + ".tmp";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr)
    {
        why = std::strerror(errno);
        return false;
    }
    int error = 0;
    const auto step = [&error](bool done) {
        if (!done && error == 0)
            error = errno ? errno : EIO;
    };
    errno = 0;
    step(std::fwrite(content.data(), 1, content.size(), file) == content.size());
    step(std::fflush(file) == 0);
    step(::fsync(::fileno(file)) == 0);
    step(std::fclose(file) == 0);
    if (error == 0 && exists)
        ::chmod(temp.c_str(), st.st_mode & 07777);
    if (error == 0 && std::rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0)
    {
        why = std::strerror(error);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

// Whether a file's text holds settings: no NUL byte, and a section header unless there is nothing
// but blank lines and comments. The reader skips what it cannot place; a file where that is all
// of it is something else.
class SettingsShape
{
public:
    void Line(const std::string& trimmed, bool isComment)
    {
        if (trimmed.find('\0') != std::string::npos)
            m_binary = true;
        else if (!trimmed.empty() && trimmed[0] == '[')
            m_sections = true;
        else if (!trimmed.empty() && !isComment)
            m_other = true;
    }
    bool HoldsSettings() const { return !m_binary && (m_sections || !m_other); }

private:
    bool m_binary = false, m_sections = false, m_other = false;
};
}  // namespace

std::filesystem::path ConfigFile::PathIn(const std::filesystem::path& directory) { return directory / kFileName; }

ConfigFile::ConfigFile() = default;

ConfigFile::~ConfigFile()
{
    m_saveSoon.reset();
    Save();
    Cleanup();
}

void ConfigFile::SetPath(const std::string& path, bool writable)
{
    Save();
    Cleanup();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_path = path;
        m_saveFailing = false;  // told of the old file; the new one starts afresh
    }
    Load();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writable = writable;
}

void ConfigFile::Load()
{
    Cleanup();
    std::lock_guard<std::mutex> lock(m_mutex);
    std::ifstream in(m_path, std::ios::binary);
    if (!in.is_open())
        return;

    KeyMap* current = nullptr;
    SettingsShape shape;
    std::string line;
    while (std::getline(in, line))
    {
        StringUtility::Trim(line);
        const bool comment = !line.empty() && (line[0] == '#' || line[0] == ';' ||
                                               (line.size() > 1 && line[0] == '/' && line[1] == '/'));
        shape.Line(line, comment);
        if (line.size() <= 2)
            continue;
        if (comment)
            continue;
        if (line[0] == '[')
        {
            // The last character goes whatever it is; blanks inside the brackets stay.
            const std::string name = Upper(line.substr(1, line.size() - 2));
            auto& section = m_sections[name];
            if (!section)
                section = std::make_unique<KeyMap>();
            current = section.get();
            continue;
        }
        std::vector<std::string> pieces = StringUtility::Explode(line, "=");
        if (pieces.size() < 2 || current == nullptr)
            continue;
        std::string key = pieces[0];
        std::string value = pieces[1];
        StringUtility::Trim(key);
        StringUtility::Trim(value);
        (*current)[Upper(key)] = value;
    }
    if (in.eof())
    {
        m_loaded = true;
        m_dirty = false;
        m_unreadable = !shape.HoldsSettings();
    }
}

void ConfigFile::Save()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    SaveLocked();
}

void ConfigFile::SaveLocked()
{
    if (!m_loaded || !m_writable || !m_dirty)
        return;
    std::string content;
    for (const auto& [name, keys] : m_sections)
    {
        content += "\n[" + name + "]\n";
        for (const auto& [key, value] : *keys)
            content += key + "=" + value + "\n";
    }
    MoveUnreadableAsideLocked();
    // The dirty flag stays either way: after a failure the next save tries again with everything
    // changed so far.
    std::string why;
    if (!ReplaceFileAtomically(m_path, content, why))
    {
        if (!m_saveFailing)
            sLog->Error("Cannot save the settings to %s: %s; the changes are kept and saved with the next one",
                        m_path.c_str(), why.c_str());
        m_saveFailing = true;
        return;
    }
    if (m_saveFailing)
        sLog->Info("Settings saved to %s again", m_path.c_str());
    m_saveFailing = false;
    ++m_savesWritten;
}

void ConfigFile::MoveUnreadableAsideLocked()
{
    if (!m_unreadable)
        return;
    m_unreadable = false;
    // A read-only file stays where it is (the save then fails and says so).
    struct stat st;
    if (::stat(m_path.c_str(), &st) != 0 || ::access(m_path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
        return;
    std::error_code ec;
    // Kept for whoever wants to see what it held.
    std::string aside = m_path + kUnreadableSuffix;
    for (int n = 2; std::filesystem::exists(aside, ec); ++n)
        aside = m_path + kUnreadableSuffix + std::to_string(n);
    if (std::rename(m_path.c_str(), aside.c_str()) == 0)
        sLog->Warn("The settings file %s is no settings file; kept as %s, fresh settings are written", m_path.c_str(),
                   aside.c_str());
    else
        sLog->Warn("The settings file %s is no settings file and cannot be moved aside (%s); it is replaced by fresh "
                   "settings",
                   m_path.c_str(), std::strerror(errno));
}

void ConfigFile::Flush() { Save(); }

void ConfigFile::SaveSoon()
{
    // Not pushed back by later calls: under a stream of changes the file still follows within the
    // delay. A change made while the save runs schedules the next one.
    if (!m_saveSoon->Pending())
        m_saveSoon->Schedule(kSaveSoonDelay, [this] { Save(); });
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
    auto& keys = m_sections[Upper(section)];
    if (!keys)
        keys = std::make_unique<KeyMap>();
    (*keys)[Upper(key)] = value;
}

void ConfigFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    Write(section, key, value);
}

void ConfigFile::WriteInt(const std::string& section, const std::string& key, int value)
{
    Write(section, key, std::to_string(value));
}

void ConfigFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteInt(section, key, value ? 1 : 0);
}

void ConfigFile::WriteDouble(const std::string& section, const std::string& key, double value)
{
    Write(section, key, StringUtility::Format("%f", value));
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
    WriteIfNotExist(section, key, std::to_string(value));
}

void ConfigFile::WriteBoolIfNotExist(const std::string& section, const std::string& key, bool value)
{
    WriteIntIfNotExist(section, key, value ? 1 : 0);
}

void ConfigFile::WriteDoubleIfNotExist(const std::string& section, const std::string& key, double value)
{
    WriteIfNotExist(section, key, StringUtility::Format("%f", value));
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
