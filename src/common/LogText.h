#pragma once
// What a log line carries of a message: text a terminal shows as it is. A peer's text may hold
// escape sequences and bells that would change the colours and the title of the terminal a pilot
// reads the log in, or a line break that would start a line of its own; every control character
// but tab is written visibly instead.

#include <cstddef>
#include <string>

namespace LogText
{
struct Printable
{
    std::string text;
    size_t bytesLeftOut = 0;  // of the message: what did not fit
};

// The message with line feed and carriage return written as "\n" and "\r", every other C0 control
// and DEL as "\xHH", the C1 controls (U+0080 to U+009F) as "\u00HH", and each byte that is not part
// of UTF-8 text (a C1 control in an 8-bit character set) as "\xHH". Tab and every other UTF-8
// character pass unchanged, backslashes too. The text ends before it would exceed `maxBytes`,
// never inside a character or an escape.
Printable MakePrintable(const std::string& message, size_t maxBytes);
}  // namespace LogText
