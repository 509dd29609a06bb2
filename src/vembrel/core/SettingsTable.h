#pragma once
// Every setting of the plugin's settings file, each declared once in TARVELIN_SETTINGS below: its
// section, key, type, its one default, the values it takes and who writes it. Settings are read and
// written only through the table's entries, so a setting has one default and one range wherever it
// is read. A new setting is one more row.

#include "protocol/UILinkDefaults.h"
#include "vembrel/network/SessionTiming.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>

class ConfigFile;

namespace Settings
{
// Who writes a setting, any of them at once. A setting no one writes is read-only: the pilot puts it
// in the file by hand.
enum Writer : unsigned
{
    kByHand = 0,
    kAtStart = 1 << 0,         // its default, when the file lacks it
    kUILink = 1 << 1,          // a user interface's choice
    kMenu = 1 << 2,            // the plugin's menu in the simulator
    kMessageConsole = 1 << 3,  // the message console, shown or hidden
    kSimulator = 1 << 4,       // the simulator's own radio volume, followed
};

// What a setting's number counts. A size in bytes may carry a unit (KiB, MiB); every other number is
// digits alone. A switch is a number too: 0 is off, any other on.
enum class Unit : uint8_t
{
    Text,
    Switch,
    Count,
    Bytes,
    Milliseconds,
    NauticalMiles,
    Percent,
};

// What a number beyond a bound gives: that bound (a dial turned past its end, a size too small to
// work with), or the default (a value with no meaning there).
enum class Beyond : uint8_t
{
    Nearest,
    Default,
};

// The values a setting takes, from floor to ceiling inclusive.
struct Bounds
{
    int floor;
    int ceiling;
    Unit unit;
    Beyond beyond = Beyond::Default;

    constexpr int Nearest(int value) const { return std::clamp(value, floor, ceiling); }
};

inline constexpr int kKiB = 1024;
inline constexpr int kMiB = 1024 * kKiB;
inline constexpr int kMost = std::numeric_limits<int>::max();
inline constexpr Bounds kText{0, 0, Unit::Text};
inline constexpr Bounds kSwitch{std::numeric_limits<int>::min(), kMost, Unit::Switch};
// Positive, as far as a setting's number goes: 0 or less has no meaning.
inline constexpr Bounds kPositiveCount{1, kMost, Unit::Count};
inline constexpr Bounds kPositiveMilliseconds{1, kMost, Unit::Milliseconds};
inline constexpr Bounds kVolume{0, 100, Unit::Percent, Beyond::Nearest};

namespace detail
{
// Where a setting lives and what it takes.
struct Row
{
    const char* section;
    const char* key;
    Bounds bounds;
};
// The stored value when it is one the row takes; otherwise the fallback (or the bound, where the row
// says so), named in one log line. A missing key gives the fallback without a line.
bool Read(ConfigFile& file, const Row& row, bool fallback);
int Read(ConfigFile& file, const Row& row, int fallback);
std::string Read(ConfigFile& file, const Row& row, const std::string& fallback);

std::string Text(bool value);
std::string Text(int value);
inline std::string Text(const std::string& value) { return value; }
void Write(ConfigFile& file, const char* section, const char* key, const std::string& text);
bool Holds(ConfigFile& file, const char* section, const char* key, const std::string& text);
void WriteIfMissing(ConfigFile& file, const char* section, const char* key, const std::string& text);
}  // namespace detail

// One setting; T is bool, int or text (const char*, read as std::string).
template <typename T>
struct Setting
{
    using Value = std::conditional_t<std::is_same_v<T, const char*>, std::string, T>;

    const char* section;
    const char* key;
    T defaultValue;
    Bounds bounds;
    unsigned writers;

    // The stored value, or the default when the file has none; a value the setting does not take is
    // named in one log line with the value used instead.
    Value Read(ConfigFile& file) const { return ReadOr(file, Value(defaultValue)); }
    // The same with another default, which a test seam sets in the default's place.
    Value ReadOr(ConfigFile& file, const Value& fallback) const
    {
        return detail::Read(file, detail::Row{section, key, bounds}, fallback);
    }
    // In memory; the caller saves.
    void Write(ConfigFile& file, const Value& value) const { detail::Write(file, section, key, detail::Text(value)); }
    // Whether the file holds this value already (then writing it is no change).
    bool Holds(ConfigFile& file, const Value& value) const
    {
        return detail::Holds(file, section, key, detail::Text(value));
    }
    // Writes the default when the file lacks the key, and saves at once.
    void WriteDefaultIfMissing(ConfigFile& file) const
    {
        detail::WriteIfMissing(file, section, key, detail::Text(Value(defaultValue)));
    }
};
using Bool = Setting<bool>;
using Int = Setting<int>;
using Text = Setting<const char*>;

inline constexpr const char* kGeneral = "General";
inline constexpr const char* kAudio = "Audio";
inline constexpr const char* kNetwork = "Network";

// X(constant, type, section, key, default, bounds, writers), in the order the start writes the
// defaults of those it writes. The UI link's limits (UILinkMax..., UILink...Ms) are the members of
// UILinkLimits, which names its row of each.
#define TARVELIN_SETTINGS(X)                                                                                           \
    /* General: what the simulator shows. */                                                                           \
    X(kAircraftLabel, Bool, kGeneral, "AircraftLabel", false, kSwitch, kAtStart | kUILink | kMenu)                     \
    X(kDisplaySimMessage, Bool, kGeneral, "DisplaySimMessage", true, kSwitch, kAtStart | kMenu)                        \
    /* The traffic manager takes 5 to 50 and 50 for anything else. */                                                  \
    X(kKivVisibilityRange, Int, kGeneral, "KivVisibilityRange", 50, (Bounds{5, 50, Unit::NauticalMiles}), kAtStart)    \
    X(kDisplayMessageWindow, Bool, kGeneral, "DisplayMessageWindow", true, kSwitch, kMessageConsole)                   \
    /* Audio: the pilot's voice choices; a device id, empty for the default device. */                                 \
    X(kAudioInput, Text, kAudio, "Input", "", kText, kUILink)                                                          \
    X(kAudioOutput, Text, kAudio, "Output", "", kText, kUILink)                                                        \
    X(kPttKey, Text, kAudio, "PTT", "", kText, kUILink)                                                                \
    X(kEffects, Bool, kAudio, "Effects", true, kSwitch, kAtStart | kUILink)                                            \
    X(kVolumeCom1, Int, kAudio, "VolumeCOM1", 50, kVolume, kUILink | kSimulator)                                       \
    X(kVolumeCom2, Int, kAudio, "VolumeCOM2", 50, kVolume, kUILink | kSimulator)                                       \
    /* 64 hex digits for a private voice server; empty: the built-in key. */                                           \
    X(kVoiceServerKey, Text, kAudio, "VoiceServerKey", "", kText, kByHand)                                             \
    /* Network: the UI link and the network server's login. */                                                         \
    X(kUILinkKey, Text, kNetwork, "UILinkKey", UILinkDefaults::AuthenticationKey.data(), kText, kByHand)               \
    /* The interface the link listens on; this machine's only by default, as the built-in key allows. */               \
    X(kUILinkAddress, Text, kNetwork, "UILinkAddress", "127.0.0.1", kText, kByHand)                                    \
    X(kUILinkMaxUnauthenticated, Int, kNetwork, "UILinkMaxUnauthenticated", 8, kPositiveCount, kByHand)                \
    X(kUILinkMaxUnauthenticatedPerAddress, Int, kNetwork, "UILinkMaxUnauthenticatedPerAddress", 2, kPositiveCount,     \
      kByHand)                                                                                                         \
    /* A frame must hold at least a key of some length; more than the longest frame at all is no limit. */             \
    X(kUILinkMaxUnauthenticatedFrame, Int, kNetwork, "UILinkMaxUnauthenticatedFrame", 4096,                            \
      (Bounds{64, 16 * kMiB, Unit::Bytes, Beyond::Nearest}), kByHand)                                                  \
    X(kUILinkAuthTimeoutMs, Int, kNetwork, "UILinkAuthTimeoutMs", 10000, kPositiveMilliseconds, kByHand)               \
    X(kUILinkKeyGraceMs, Int, kNetwork, "UILinkKeyGraceMs", 1000, kPositiveMilliseconds, kByHand)                      \
    X(kUILinkWrongKeysBeforeBackOff, Int, kNetwork, "UILinkWrongKeysBeforeBackOff", 5, kPositiveCount, kByHand)        \
    X(kUILinkFailureWindowMs, Int, kNetwork, "UILinkFailureWindowMs", 60000, kPositiveMilliseconds, kByHand)           \
    X(kUILinkBackOffMs, Int, kNetwork, "UILinkBackOffMs", 60000, kPositiveMilliseconds, kByHand)                       \
    X(kUILinkMaxBackOffMs, Int, kNetwork, "UILinkMaxBackOffMs", 600000, kPositiveMilliseconds, kByHand)                \
    X(kUILinkLoopbackBackOffMs, Int, kNetwork, "UILinkLoopbackBackOffMs", 5000, kPositiveMilliseconds, kByHand)        \
    X(kUILinkLoopbackMaxBackOffMs, Int, kNetwork, "UILinkLoopbackMaxBackOffMs", 60000, kPositiveMilliseconds, kByHand) \
    /* Less than this closes a user interface that keeps up at a burst of a few hundred lines; more */                 \
    /* than the ceiling is memory the simulator needs. */                                                              \
    X(kUILinkMaxQueuedBytes, Int, kNetwork, "UILinkMaxQueuedBytes", 8 * kMiB,                                          \
      (Bounds{256 * kKiB, 1024 * kMiB, Unit::Bytes, Beyond::Nearest}), kByHand)                                        \
    /* The login's shared secrets; empty: the built-in values of FsdAuthSettings: 20 characters, */                    \
    /* eight numbers from 1 to 32, seven digits. */                                                                    \
    X(kServerAuthConstant, Text, kNetwork, "ServerAuthConstant", "", kText, kByHand)                                   \
    X(kServerAuthModuli, Text, kNetwork, "ServerAuthModuli", "", kText, kByHand)                                       \
    X(kClientRandomModulus, Text, kNetwork, "ClientRandomModulus", "", kText, kByHand)                                 \
    X(kLoginTimeoutMs, Int, kNetwork, "LoginTimeoutMs", static_cast<int>(SessionTiming{}.loginTimeout.count()),        \
      kPositiveMilliseconds, kByHand)                                                                                  \
    X(kServerSilenceTimeoutMs, Int, kNetwork, "ServerSilenceTimeoutMs",                                                \
      static_cast<int>(SessionTiming{}.serverSilenceTimeout.count()), kPositiveMilliseconds, kByHand)

#define TARVELIN_SETTING_CONSTANT(CONSTANT, TYPE, SECTION, KEY, DEFAULT, BOUNDS, WRITERS) \
    inline constexpr TYPE CONSTANT{SECTION, KEY, DEFAULT, BOUNDS, WRITERS};
#define TARVELIN_SETTING_ADDRESS(CONSTANT, TYPE, SECTION, KEY, DEFAULT, BOUNDS, WRITERS) &CONSTANT,
TARVELIN_SETTINGS(TARVELIN_SETTING_CONSTANT)
// Every setting, in the list's order.
inline constexpr std::tuple kAll{TARVELIN_SETTINGS(TARVELIN_SETTING_ADDRESS)};
#undef TARVELIN_SETTING_CONSTANT
#undef TARVELIN_SETTING_ADDRESS

// Calls `f` with every setting of kAll, in its order.
template <typename F>
void ForEach(F&& f)
{
    std::apply([&](const auto*... setting) { (f(*setting), ...); }, kAll);
}

// The plugin's start: opens the settings file at `path` (made with its folder when missing; see
// ConfigFile::Open) and writes the defaults of the settings the start writes that it lacks.
void Open(ConfigFile& file, const std::filesystem::path& path);
}  // namespace Settings
