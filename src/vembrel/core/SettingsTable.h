#pragma once
// Every setting of the plugin's settings file in one table: its section, key, type, its one
// default and who writes it. Settings are read and written only through the table's entries, so a
// setting has one default wherever it is read. A new setting is one more line here (and one in
// kAll).

#include "protocol/UILinkDefaults.h"
#include "vembrel/network/SessionTiming.h"
#include "vembrel/network/UILinkLimits.h"

#include <filesystem>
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

namespace detail
{
bool Read(ConfigFile& file, const char* section, const char* key, bool defaultValue);
int Read(ConfigFile& file, const char* section, const char* key, int defaultValue);
std::string Read(ConfigFile& file, const char* section, const char* key, const char* defaultValue);
std::string Text(bool value);
std::string Text(int value);
inline std::string Text(const std::string& value) { return value; }
inline bool CString(bool value) { return value; }
inline int CString(int value) { return value; }
inline const char* CString(const std::string& value) { return value.c_str(); }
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
    unsigned writers;

    // The stored value, or the default when the file has none (or none that reads as a T).
    Value Read(ConfigFile& file) const { return detail::Read(file, section, key, defaultValue); }
    // The same with another default, which a test seam sets in the default's place.
    Value ReadOr(ConfigFile& file, const Value& fallback) const
    {
        return detail::Read(file, section, key, detail::CString(fallback));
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

// General: what the simulator shows.
inline constexpr Bool kAircraftLabel{kGeneral, "AircraftLabel", false, kAtStart | kUILink | kMenu};
inline constexpr Bool kDisplaySimMessage{kGeneral, "DisplaySimMessage", true, kAtStart | kMenu};
// Nautical miles; the traffic manager keeps 5 to 50.
inline constexpr Int kKivVisibilityRange{kGeneral, "KivVisibilityRange", 50, kAtStart};
inline constexpr Bool kDisplayMessageWindow{kGeneral, "DisplayMessageWindow", true, kMessageConsole};

// Audio: the pilot's voice choices.
inline constexpr Text kAudioInput{kAudio, "Input", "", kUILink};  // device id; empty: the default device
inline constexpr Text kAudioOutput{kAudio, "Output", "", kUILink};
inline constexpr Text kPttKey{kAudio, "PTT", "", kUILink};
inline constexpr Bool kEffects{kAudio, "Effects", true, kAtStart | kUILink};
inline constexpr Int kVolumeCom1{kAudio, "VolumeCOM1", 50, kUILink | kSimulator};  // 0 to 100
inline constexpr Int kVolumeCom2{kAudio, "VolumeCOM2", 50, kUILink | kSimulator};
// 64 hex digits for a private voice server; empty: the built-in key.
inline constexpr Text kVoiceServerKey{kAudio, "VoiceServerKey", "", kByHand};

// Network: the UI link and the network server's login.
inline constexpr Text kUILinkKey{kNetwork, "UILinkKey", UILinkDefaults::AuthenticationKey.data(), kByHand};
// The interface the link listens on; this machine's only by default, as the built-in key allows.
inline constexpr Text kUILinkAddress{kNetwork, "UILinkAddress", "127.0.0.1", kByHand};
inline constexpr Int kUILinkMaxUnauthenticated{kNetwork, "UILinkMaxUnauthenticated",
                                               static_cast<int>(UILinkLimits{}.maxUnauthenticatedConnections), kByHand};
inline constexpr Int kUILinkMaxUnauthenticatedPerAddress{kNetwork, "UILinkMaxUnauthenticatedPerAddress",
                                                         static_cast<int>(UILinkLimits{}.maxUnauthenticatedPerAddress),
                                                         kByHand};
inline constexpr Int kUILinkMaxUnauthenticatedFrame{kNetwork, "UILinkMaxUnauthenticatedFrame",
                                                    static_cast<int>(UILinkLimits{}.maxUnauthenticatedFrame), kByHand};
inline constexpr Int kUILinkAuthTimeoutMs{kNetwork, "UILinkAuthTimeoutMs",
                                          static_cast<int>(UILinkLimits{}.authenticationTimeout.count()), kByHand};
inline constexpr Int kUILinkKeyGraceMs{kNetwork, "UILinkKeyGraceMs", static_cast<int>(UILinkLimits{}.keyGrace.count()),
                                       kByHand};
inline constexpr Int kUILinkWrongKeysBeforeBackOff{kNetwork, "UILinkWrongKeysBeforeBackOff",
                                                   static_cast<int>(UILinkLimits{}.wrongKeysBeforeBackOff), kByHand};
inline constexpr Int kUILinkFailureWindowMs{kNetwork, "UILinkFailureWindowMs",
                                            static_cast<int>(UILinkLimits{}.failureWindow.count()), kByHand};
inline constexpr Int kUILinkBackOffMs{kNetwork, "UILinkBackOffMs", static_cast<int>(UILinkLimits{}.backOff.count()),
                                      kByHand};
inline constexpr Int kUILinkMaxBackOffMs{kNetwork, "UILinkMaxBackOffMs",
                                         static_cast<int>(UILinkLimits{}.maxBackOff.count()), kByHand};
inline constexpr Int kUILinkLoopbackBackOffMs{kNetwork, "UILinkLoopbackBackOffMs",
                                              static_cast<int>(UILinkLimits{}.loopbackBackOff.count()), kByHand};
inline constexpr Int kUILinkLoopbackMaxBackOffMs{kNetwork, "UILinkLoopbackMaxBackOffMs",
                                                 static_cast<int>(UILinkLimits{}.loopbackMaxBackOff.count()), kByHand};
inline constexpr Int kUILinkMaxQueuedBytes{kNetwork, "UILinkMaxQueuedBytes",
                                           static_cast<int>(UILinkLimits{}.maxQueuedBytes), kByHand};
// The login's shared secrets; empty: the built-in values of FsdAuthSettings.
inline constexpr Text kServerAuthConstant{kNetwork, "ServerAuthConstant", "", kByHand};    // 20 characters
inline constexpr Text kServerAuthModuli{kNetwork, "ServerAuthModuli", "", kByHand};        // eight numbers, 1 to 32
inline constexpr Text kClientRandomModulus{kNetwork, "ClientRandomModulus", "", kByHand};  // seven digits
inline constexpr Int kLoginTimeoutMs{kNetwork, "LoginTimeoutMs", static_cast<int>(SessionTiming{}.loginTimeout.count()),
                                     kByHand};
inline constexpr Int kServerSilenceTimeoutMs{kNetwork, "ServerSilenceTimeoutMs",
                                             static_cast<int>(SessionTiming{}.serverSilenceTimeout.count()), kByHand};

// Every setting above, in the order the start writes the defaults of those it writes.
inline constexpr std::tuple kAll{&kAircraftLabel,
                                 &kDisplaySimMessage,
                                 &kKivVisibilityRange,
                                 &kDisplayMessageWindow,
                                 &kAudioInput,
                                 &kAudioOutput,
                                 &kPttKey,
                                 &kEffects,
                                 &kVolumeCom1,
                                 &kVolumeCom2,
                                 &kVoiceServerKey,
                                 &kUILinkKey,
                                 &kUILinkAddress,
                                 &kUILinkMaxUnauthenticated,
                                 &kUILinkMaxUnauthenticatedPerAddress,
                                 &kUILinkMaxUnauthenticatedFrame,
                                 &kUILinkAuthTimeoutMs,
                                 &kUILinkKeyGraceMs,
                                 &kUILinkWrongKeysBeforeBackOff,
                                 &kUILinkFailureWindowMs,
                                 &kUILinkBackOffMs,
                                 &kUILinkMaxBackOffMs,
                                 &kUILinkLoopbackBackOffMs,
                                 &kUILinkLoopbackMaxBackOffMs,
                                 &kUILinkMaxQueuedBytes,
                                 &kServerAuthConstant,
                                 &kServerAuthModuli,
                                 &kClientRandomModulus,
                                 &kLoginTimeoutMs,
                                 &kServerSilenceTimeoutMs};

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
