#include "vembrel/network/HandOffPhrase.h"

namespace
{
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Three digits, any character but a line end, three digits, at the start of `text`.
bool StartsWithFrequency(std::string_view text)
{
    if (text.size() < 7)
        return false;
    for (size_t i : {0, 1, 2, 4, 5, 6})
        if (!IsDigit(text[i]))
            return false;
    return !IsLineEnd(text[3]);
}

// `head` + `sender` + `tail` followed by a frequency, anywhere in `text`.
bool ContainsAround(std::string_view text, std::string_view head, std::string_view sender, std::string_view tail)
{
    for (size_t at = text.find(head); at != std::string_view::npos; at = text.find(head, at + 1))
    {
        std::string_view rest = text.substr(at + head.size());
        if (rest.substr(0, sender.size()) != sender)
            continue;
        rest.remove_prefix(sender.size());
        if (rest.substr(0, tail.size()) == tail && StartsWithFrequency(rest.substr(tail.size())))
            return true;
    }
    return false;
}

// "CPDLC> CONTACT ", then any characters but line ends, then a blank and a frequency.
bool ContainsCpdlcContact(std::string_view text)
{
    static constexpr std::string_view kHead = "CPDLC> CONTACT ";
    size_t at = text.find(kHead);
    while (at != std::string_view::npos)
    {
        const size_t from = at + kHead.size();
        size_t lineEnd = from;
        while (lineEnd < text.size() && !IsLineEnd(text[lineEnd]))
            ++lineEnd;
        // The blank and the frequency lie on the same line as the head.
        const std::string_view line = text.substr(from, lineEnd - from);
        for (size_t blank = line.find(' '); blank != std::string_view::npos; blank = line.find(' ', blank + 1))
            if (StartsWithFrequency(line.substr(blank + 1)))
                return true;
        // A later head on this line searches a part of the same line again: go on from the next line.
        at = text.find(kHead, lineEnd);
    }
    return false;
}
}  // namespace

bool HandOffPhrase::Contains(std::string_view text, std::string_view sender)
{
    return ContainsAround(text, "Good day, please contact ", sender, " on ") || ContainsCpdlcContact(text) ||
           ContainsAround(text, "Contact ", sender, ", ");
}
