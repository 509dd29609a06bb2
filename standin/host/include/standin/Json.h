// Small JSON writer and reader for the stand-in host's observation lines (standard library only).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin
{

// Writes one JSON value into a string, object by object: Json().Obj().Key("a").Num(1).End().
class JsonWriter
{
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(const std::string& key);
    JsonWriter& String(const std::string& value);
    JsonWriter& Number(double value);
    JsonWriter& Int(long long value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // A value already written as JSON text.
    JsonWriter& Raw(const std::string& json);
    const std::string& Text() const { return m_text; }

    static std::string Escape(const std::string& text);
    static void EscapeInto(std::string& out, const std::string& text);

private:
    void Separate();
    std::string m_text;
    std::vector<bool> m_first;  // per open container: nothing written in it yet
    bool m_afterKey = false;
};

// A parsed JSON value.
struct JsonValue
{
    enum class Kind
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<JsonValue> array;
    std::map<std::string, JsonValue> object;

    bool Has(const std::string& key) const { return kind == Kind::Object && object.count(key) > 0; }
    // The member or a null value when absent.
    const JsonValue& operator[](const std::string& key) const;
    const JsonValue& operator[](size_t index) const;
    size_t Size() const { return kind == Kind::Array ? array.size() : object.size(); }
    std::string Str() const { return string; }
    double Num() const { return number; }
    bool IsNull() const { return kind == Kind::Null; }
};

// Parses one JSON text; nullopt (with the reason in error) when it is not valid JSON.
std::optional<JsonValue> ParseJson(const std::string& text, std::string* error = nullptr);

}  // namespace standin
