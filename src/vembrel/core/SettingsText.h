#pragma once
// The settings file's text, without the disk: sections of key=value lines read into names and
// values, judged for whether the text is a settings file at all, and written out again. Section
// and key names are case-insensitive (held upper-cased); values keep their case.

#include <cstddef>
#include <map>
#include <string>

namespace SettingsText
{
using Keys = std::map<std::string, std::string>;
using Sections = std::map<std::string, Keys>;

struct Parsed
{
    Sections sections;
    // False for text that is no settings file (binary data, text most of whose lines cannot be
    // read as sections and keys, or text with such lines and not one key line): nothing of it is
    // taken, and `why` says what it is.
    bool holdsSettings = true;
    std::string why;
    // Lines a write-out leaves out (text that is no section, comment or key=value line).
    size_t droppedLines = 0;
};

// Reads settings text; a byte-order mark at its start is no part of it.
Parsed Parse(const std::string& text);
// The text of `sections`: an empty line before each "[SECTION]" header, then its KEY=value lines,
// all in name order.
std::string Render(const Sections& sections);
// The upper-cased form names are held in.
std::string Name(std::string name);
}  // namespace SettingsText
