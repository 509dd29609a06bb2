/*
 * Builds JSON text piece by piece and reads JSON text back into a tree of values. When writing, a
 * key or value first goes through Separate, which decides whether a comma is due from a stack with
 * one flag per open container and a mark left by Key. Begin and End calls must therefore pair up,
 * and inside an object a value must follow its Key. When reading, ParseJson runs a
 * recursive-descent Parser over the text, and the first failure ends the parse with a message and
 * an offset. Lookups that find nothing return an empty value, so they can be chained.
 */
#include "standin/Json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace standin
{

// The top of m_first is true until the innermost container gets its first entry. For
// {"a":1,"b":2}, Key a finds true and writes no comma, Int 1 only clears m_afterKey, and Key b
// finds false and writes the comma. At top level the stack is empty and nothing is written.
void JsonWriter::Separate()
{
    if (m_afterKey)
    {
        m_afterKey = false;
        return;
    }
    if (!m_first.empty())
    {
        if (!m_first.back())
            m_text += ',';
        m_first.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject()
{
    // Separate has to run before the push: the comma in front of a nested object belongs to the
    // parent's list, not to the new one.
    Separate();
    m_text += '{';
    m_first.push_back(true);
    return *this;
}
// The parent's flag was already cleared by the matching Begin, so after the pop a following entry
// gets its comma. Without an open container pop_back is undefined.
JsonWriter& JsonWriter::EndObject()
{
    m_text += '}';
    m_first.pop_back();
    return *this;
}
JsonWriter& JsonWriter::BeginArray()
{
    Separate();
    m_text += '[';
    m_first.push_back(true);
    return *this;
}
JsonWriter& JsonWriter::EndArray()
{
    m_text += ']';
    m_first.pop_back();
    return *this;
}
// The key takes the comma for the whole pair; m_afterKey then keeps the value's own Separate from
// adding another one after the colon.
JsonWriter& JsonWriter::Key(const std::string& key)
{
    Separate();
    EscapeInto(m_text, key);
    m_text += ':';
    m_afterKey = true;
    return *this;
}
JsonWriter& JsonWriter::String(const std::string& value)
{
    Separate();
    EscapeInto(m_text, value);
    return *this;
}
JsonWriter& JsonWriter::Number(double value)
{
    Separate();
    if (!std::isfinite(value))
    {
        m_text += "null";  // JSON has no NaN or infinity
        return *this;
    }
    char buf[40];
    // Ten significant digits, independent of the locale: 123456.78912 becomes 123456.7891, and 0.1
    // + 0.2 becomes 0.3. Whole numbers that need more digits go through Int, which keeps them all.
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 10);
    m_text.append(buf, result.ptr);
    return *this;
}
JsonWriter& JsonWriter::Int(long long value)
{
    Separate();
    m_text += std::to_string(value);
    return *this;
}
JsonWriter& JsonWriter::Bool(bool value)
{
    Separate();
    m_text += value ? "true" : "false";
    return *this;
}
JsonWriter& JsonWriter::Null()
{
    Separate();
    m_text += "null";
    return *this;
}
// Goes in as it is, neither escaped nor checked: the caller must pass one complete JSON value.
JsonWriter& JsonWriter::Raw(const std::string& json)
{
    Separate();
    m_text += json;
    return *this;
}

std::string JsonWriter::Escape(const std::string& text)
{
    std::string out;
    EscapeInto(out, text);
    return out;
}

// Text without special characters is appended in one go; otherwise it is escaped byte by byte.
// Bytes from 0x80 up pass unchanged, so UTF-8 survives. The comparison with 0x20 needs unsigned
// char, since with a signed char those bytes would be negative and count as control characters.
void JsonWriter::EscapeInto(std::string& out, const std::string& text)
{
    bool plain = std::none_of(text.begin(), text.end(),
                              [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
    out += '"';
    if (plain)
    {
        out += text;
        out += '"';
        return;
    }
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20)
            {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            }
            else
            {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// A missing key, or a value that is no object, gives a shared empty value. find is used because a
// lookup must not add the key. The reference is into this tree and lasts no longer than it.
const JsonValue& JsonValue::operator[](const std::string& key) const
{
    static const JsonValue none;
    if (kind != Kind::Object)
        return none;
    auto it = object.find(key);
    return it == object.end() ? none : it->second;
}

const JsonValue& JsonValue::operator[](size_t index) const
{
    static const JsonValue none;
    if (kind != Kind::Array || index >= array.size())
        return none;
    return array[index];
}

namespace
{

// Keeps a reference to the text, which must outlive the parser. m_pos moves forward through it as
// the methods consume characters, and is left where a failure was noticed.
class Parser
{
public:
    explicit Parser(const std::string& text) : m_text(text) {}

    bool Parse(JsonValue& out, std::string& error)
    {
        if (!Value(out, 0))
        {
            error = m_error + " at offset " + std::to_string(m_pos);
            return false;
        }
        // One value must fill the whole text. In "1 2" the value ends at offset 1, the blank is
        // skipped, and the 2 is reported at offset 2.
        SkipBlanks();
        if (m_pos != m_text.size())
        {
            error = "trailing characters at offset " + std::to_string(m_pos);
            return false;
        }
        return true;
    }

private:
    void SkipBlanks()
    {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }
    bool Fail(const char* why)
    {
        m_error = why;
        return false;
    }
    bool Literal(const char* word)
    {
        size_t n = std::char_traits<char>::length(word);
        if (m_text.compare(m_pos, n, word) != 0)
            return Fail("bad literal");
        m_pos += n;
        return true;
    }
    // Expects m_pos on the opening quote, which both callers have checked, and leaves it just
    // after the closing one.
    bool StringBody(std::string& out)
    {
        ++m_pos;  // opening quote
        while (m_pos < m_text.size())
        {
            char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\')
            {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                break;
            char e = m_text[m_pos++];
            switch (e)
            {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
            {
                if (m_pos + 4 > m_text.size())
                    return Fail("short \\u escape");
                unsigned code = static_cast<unsigned>(std::strtoul(m_text.substr(m_pos, 4).c_str(), nullptr, 16));
                m_pos += 4;
                // The code is stored as UTF-8 in one to three bytes. 0xE9 takes two: 0xC0 | 3 is
                // 0xC3 and 0x80 | 0x29 is 0xA9.
                if (code < 0x80)
                {
                    out += static_cast<char>(code);
                }
                else if (code < 0x800)
                {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                else
                {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default: return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }
    // Chooses the kind by the first character after blanks and calls itself for members and
    // elements. The outermost value has depth 0, and the limit keeps deeply nested input from
    // using up the call stack.
    bool Value(JsonValue& out, int depth)
    {
        if (depth > 64)
            return Fail("nested too deep");
        SkipBlanks();
        if (m_pos >= m_text.size())
            return Fail("unexpected end");
        char c = m_text[m_pos];
        if (c == '{')
        {
            out.kind = JsonValue::Kind::Object;
            ++m_pos;
            SkipBlanks();
            // The empty object is handled before the loop, which demands a key on each round; a
            // comma followed by '}' therefore fails with "expected key".
            if (m_pos < m_text.size() && m_text[m_pos] == '}')
            {
                ++m_pos;
                return true;
            }
            while (true)
            {
                SkipBlanks();
                if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                    return Fail("expected key");
                std::string key;
                if (!StringBody(key))
                    return false;
                SkipBlanks();
                if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                    return Fail("expected ':'");
                ++m_pos;
                if (!Value(out.object[key], depth + 1))
                    return false;
                SkipBlanks();
                if (m_pos < m_text.size() && m_text[m_pos] == ',')
                {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text[m_pos] == '}')
                {
                    ++m_pos;
                    return true;
                }
                return Fail("expected ',' or '}'");
            }
        }
        if (c == '[')
        {
            out.kind = JsonValue::Kind::Array;
            ++m_pos;
            SkipBlanks();
            if (m_pos < m_text.size() && m_text[m_pos] == ']')
            {
                ++m_pos;
                return true;
            }
            while (true)
            {
                // The element is added first and then parsed in place, so a large nested value is
                // not copied into the array afterwards.
                out.array.emplace_back();
                if (!Value(out.array.back(), depth + 1))
                    return false;
                SkipBlanks();
                if (m_pos < m_text.size() && m_text[m_pos] == ',')
                {
                    ++m_pos;
                    continue;
                }
                if (m_pos < m_text.size() && m_text[m_pos] == ']')
                {
                    ++m_pos;
                    return true;
                }
                return Fail("expected ',' or ']'");
            }
        }
        if (c == '"')
        {
            out.kind = JsonValue::Kind::String;
            return StringBody(out.string);
        }
        if (c == 't')
        {
            out.kind = JsonValue::Kind::Bool;
            out.boolean = true;
            return Literal("true");
        }
        if (c == 'f')
        {
            out.kind = JsonValue::Kind::Bool;
            return Literal("false");
        }
        if (c == 'n')
            return Literal("null");
        const char* start = m_text.c_str() + m_pos;
        char* end = nullptr;
        out.number = std::strtod(start, &end);
        // strtod leaves end at start when it could read no number, which also catches stray
        // characters such as the ']' in "[1,]".
        if (end == start)
            return Fail("unexpected character");
        out.kind = JsonValue::Kind::Number;
        m_pos += static_cast<size_t>(end - start);
        return true;
    }

    const std::string& m_text;
    size_t m_pos = 0;
    std::string m_error;
};

}  // namespace

// On failure the partly filled value is dropped and error, if given, receives the reason; on
// success error is left untouched.
std::optional<JsonValue> ParseJson(const std::string& text, std::string* error)
{
    JsonValue value;
    std::string why;
    if (!Parser(text).Parse(value, why))
    {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return value;
}

}  // namespace standin
