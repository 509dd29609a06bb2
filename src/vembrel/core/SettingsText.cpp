#include "vembrel/core/SettingsText.h"

#include "common/StringUtility.h"

#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace SettingsText
{
namespace
{
// Several editors begin a UTF-8 file with this mark; it is no part of the text.
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Whether a file's text is a settings file: no NUL byte, no more lines that cannot be placed (text
// before the first section, lines without '=', headers that are not a bracketed name) than lines
// that can (bracketed section headers and key lines), and, when any line cannot be placed, at least
// one key line: a file without a single setting loses nothing by being kept aside, and a line of
// prose that opens with a bracket vouches for no prose after it. Blank lines, comments and lines
// too short to mean anything count for neither, so a well-formed file is read exactly as the
// format says, and one of comments only (or of section headers only) is empty settings.
class Shape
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

std::string Dropped::Describe() const
{
    std::string text;
    const auto add = [&](size_t count, const char* one, const char* many) {
        if (count != 0)
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + (count == 1 ? one : many);
    };
    add(unplaced, "line that is no section or setting", "lines that are no section or setting");
    add(comments, "comment line", "comment lines");
    add(repeated, "earlier value of a key set again below it", "earlier values of keys set again below them");
    return text;
}

std::string Name(std::string name)
{
    StringUtility::StringToUpper(name);
    return name;
}

Parsed Parse(const std::string& text)
{
    Parsed parsed;
    Keys* current = nullptr;
    Shape shape;
    Dropped dropped;
    // Every key line that sets a value, from the last up: one whose key a later line sets is left out.
    std::vector<std::pair<const Keys*, std::string>> keyLines;
    std::istringstream in(text);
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
            shape.Add(line, Shape::Line::Ignored);
            (comment ? dropped.comments : dropped.unplaced) += line.empty() ? 0 : 1;
            continue;
        }
        if (line[0] == '[')
        {
            shape.Add(line, Shape::Line::Header);
            // The last character goes whatever it is; blanks inside the brackets stay.
            current = &parsed.sections[Name(line.substr(1, line.size() - 2))];
            continue;
        }
        // A key with nothing after its '=' is well formed (a write-out writes it so) but holds no entry.
        const bool placed = current != nullptr && line.find('=') != std::string::npos;
        shape.Add(line, placed ? Shape::Line::Setting : Shape::Line::Unplaced);
        dropped.unplaced += placed ? 0 : 1;
        std::vector<std::string> pieces = StringUtility::Explode(line, "=");
        if (pieces.size() < 2 || current == nullptr)
            continue;
        std::string key = pieces[0];
        std::string value = pieces[1];
        StringUtility::Trim(key);
        StringUtility::Trim(value);
        (*current)[Name(key)] = value;
        keyLines.emplace_back(current, Name(key));
    }
    std::set<std::pair<const Keys*, std::string>> setBelow;
    for (auto it = keyLines.rbegin(); it != keyLines.rend(); ++it)
        dropped.repeated += setBelow.insert(*it).second ? 0 : 1;
    parsed.holdsSettings = shape.HoldsSettings();
    if (!parsed.holdsSettings)
    {
        // Nothing of it is taken for a setting.
        parsed.sections.clear();
        parsed.why = shape.Why();
    }
    if (parsed.holdsSettings)
        parsed.dropped = dropped;
    return parsed;
}

std::string Render(const Sections& sections)
{
    std::string text;
    for (const auto& [name, keys] : sections)
    {
        text += "\n[" + name + "]\n";
        for (const auto& [key, value] : keys)
            text += key + "=" + value + "\n";
    }
    return text;
}
}  // namespace SettingsText
