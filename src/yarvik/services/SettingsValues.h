#pragma once
// Reading one value of the settings file with its type and range. An absent key gives the default
// silently; a value that cannot be read as the setting's type (a port "abc", a number beyond
// range, a list where a text belongs, a text of a megabyte, a type this program does not know)
// gives the default with one log line naming the key and the default, never the value (it may be a
// secret).

#include <QSettings>
#include <QString>

namespace SettingsValues
{
// Longest text a setting may hold; longer ones are unreadable.
inline constexpr int MaxTextChars = 4096;

// A whole number stored as a number (an @Variant of an integer type) reads as its decimal text.
// readable, when given, is cleared for a value that is stored but cannot be read.
QString text(const QSettings& settings, const char* key, const QString& fallback = QString(), bool* readable = nullptr);
int integer(const QSettings& settings, const char* key, int fallback, int lowest, int highest);
bool boolean(const QSettings& settings, const char* key, bool fallback);

// Whether the bytes look like a settings file: text whose every line is blank, a comment, a
// "[section]" or a "key=value" line.
bool looksLikeSettingsFile(const QByteArray& bytes);
}
