#pragma once
// POSIX extended regular expressions for tests that check the shape of text (log lines, messages).
// <regex> costs half a minute of compile time in every unit that includes it; <regex.h> costs
// nothing. POSIX syntax: [0-9] rather than \d, no non-capturing groups; back-references work.
// `.` and [^...] do not match \n (in <regex> `.` does not match \r either: write [^\r\n] for it).

#include <regex.h>

#include <stdexcept>
#include <string>
#include <vector>

class TextPattern
{
public:
    explicit TextPattern(const std::string& pattern)
    {
        if (const int error = regcomp(&m_regex, pattern.c_str(), REG_EXTENDED | REG_NEWLINE); error != 0)
        {
            char message[256];
            regerror(error, &m_regex, message, sizeof message);
            throw std::invalid_argument("bad pattern " + pattern + ": " + message);
        }
    }
    ~TextPattern() { regfree(&m_regex); }
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    // The whole text matches; `groups` receives the text of every group (0: the whole match).
    bool Matches(const std::string& text, std::vector<std::string>* groups = nullptr) const
    {
        std::vector<regmatch_t> found(m_regex.re_nsub + 1);
        if (regexec(&m_regex, text.c_str(), found.size(), found.data(), 0) != 0 || found[0].rm_so != 0 ||
            static_cast<size_t>(found[0].rm_eo) != text.size())
            return false;
        if (groups)
            *groups = Texts(text, 0, found);
        return true;
    }

    // Some part of the text matches.
    bool Found(const std::string& text) const { return regexec(&m_regex, text.c_str(), 0, nullptr, 0) == 0; }

    // Every match that does not overlap the one before, each with its groups (0: the whole match).
    std::vector<std::vector<std::string>> All(const std::string& text) const
    {
        std::vector<std::vector<std::string>> all;
        std::vector<regmatch_t> found(m_regex.re_nsub + 1);
        for (size_t at = 0; at <= text.size();)
        {
            if (regexec(&m_regex, text.c_str() + at, found.size(), found.data(), at == 0 ? 0 : REG_NOTBOL) != 0)
                break;
            all.push_back(Texts(text, at, found));
            at += found[0].rm_eo > found[0].rm_so ? found[0].rm_eo : found[0].rm_so + 1;
        }
        return all;
    }

private:
    static std::vector<std::string> Texts(const std::string& text, size_t at, const std::vector<regmatch_t>& found)
    {
        std::vector<std::string> texts;
        for (const auto& group : found)
            texts.push_back(group.rm_so < 0 ? std::string() : text.substr(at + group.rm_so, group.rm_eo - group.rm_so));
        return texts;
    }

    regex_t m_regex{};
};
