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

// Lines of a text that a write-out of its settings leaves out, by kind.
struct Dropped
{
    size_t unplaced = 0;  // no section or key=value line: prose, a key before any section, a stray word
    size_t comments = 0;
    size_t repeated = 0;  // key lines whose key a later line of the section sets again
    size_t Total() const { return unplaced + comments + repeated; }
    // The counts in words, e.g. "2 lines that are no section or setting, 1 comment line".
    std::string Describe() const;
};

struct Parsed
{
    Sections sections;
    // False for text that is no settings file (binary data, text most of whose lines cannot be
    // read as sections and keys, or text with such lines and not one key line): nothing of it is
    // taken, and `why` says what it is.
    bool holdsSettings = true;
    std::string why;
    // Lines a write-out leaves out (none for text that is no settings file: it is kept whole).
    Dropped dropped;
};

// Reads settings text; a byte-order mark at its start is no part of it.
Parsed Parse(const std::string& text);
// The text of `sections`: an empty line before each "[SECTION]" header, then its KEY=value lines,
// all in name order.
std::string Render(const Sections& sections);
// The upper-cased form names are held in.
std::string Name(std::string name);
}  // namespace SettingsText
