#pragma once
// Reading one value of the settings file with its type and range. An absent key gives the default
// silently; a value that cannot be read as the setting's type (a port "abc", a number beyond
// range, a list where a text belongs, a text of a megabyte) gives the default with one log line
// naming the key and the default, never the value (it may be a secret).

#include <QSettings>
#include <QString>

namespace SettingsValues
{
// Longest text a setting may hold; longer ones are unreadable.
inline constexpr int MaxTextChars = 4096;

QString text(const QSettings& settings, const char* key, const QString& fallback = QString());
int integer(const QSettings& settings, const char* key, int fallback, int lowest, int highest);
bool boolean(const QSettings& settings, const char* key, bool fallback);

// Whether the bytes look like a settings file: text whose every line is blank, a comment, a
// "[section]" or a "key=value" line.
bool looksLikeSettingsFile(const QByteArray& bytes);
}
