#include "vembrel/core/PilotSettings.h"

#include "common/LogUtility.h"
#include "vembrel/core/ConfigFile.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/VoiceRequests.h"

#include <algorithm>

namespace
{
constexpr const char* kAudio = "Audio";
constexpr const char* kGeneral = "General";
constexpr const char* kAircraftLabel = "AircraftLabel";
constexpr const char* kPtt = "PTT";
constexpr const char* kEffects = "Effects";
}

int PilotSettings::ClampVolume(int volume) { return std::clamp(volume, 0, kMaxVolume); }

PilotSettings::PilotSettings(ConfigFile& file, vembrel::SimulatorData& simulator, VoiceRequests& voice,
                             IUIBroadcaster& ui)
    : m_file(file), m_simulator(simulator), m_voice(voice), m_ui(ui)
{
}

const char* PilotSettings::VolumeKey(uint8_t radio) { return radio == 1 ? "VolumeCOM1" : "VolumeCOM2"; }

bool PilotSettings::Store(const char* section, const char* key, const std::string& value)
{
    // What the file holds already is no change (the simulator echoes each volume a user interface
    // sets): it is neither saved again nor counted among the changes a full disk would lose.
    if (m_file.GetString(section, key, std::string()) == value)
        return false;
    m_file.WriteString(section, key, value);
    m_file.SaveSoon();
    return true;
}

PilotSettings::Audio PilotSettings::StoredAudio()
{
    Audio audio;
    audio.input = m_file.GetString(kAudio, "Input", "");
    audio.output = m_file.GetString(kAudio, "Output", "");
    audio.pttKey = m_file.GetString(kAudio, kPtt, "");
    audio.effects = m_file.GetBool(kAudio, kEffects, false);
    audio.volume1 = ClampVolume(m_file.GetInt(kAudio, VolumeKey(1), 50));
    audio.volume2 = ClampVolume(m_file.GetInt(kAudio, VolumeKey(2), 50));
    return audio;
}

void PilotSettings::ApplyStored()
{
    const Audio audio = StoredAudio();
    m_simulator.m_aircraftLabel = StoredAircraftLabel();
    m_simulator.m_requestRadioCom1Volume = static_cast<int8_t>(audio.volume1);
    m_simulator.m_requestRadioCom2Volume = static_cast<int8_t>(audio.volume2);
}

void PilotSettings::SetRadioVolume(uint8_t radio, int volume)
{
    volume = ClampVolume(volume);
    (radio == 1 ? m_simulator.m_requestRadioCom1Volume : m_simulator.m_requestRadioCom2Volume) =
        static_cast<int8_t>(volume);
    KeepRadioVolume(radio, volume);
}

void PilotSettings::KeepRadioVolume(uint8_t radio, int volume)
{
    volume = ClampVolume(volume);
    if (IVoiceManager* voice = m_voice.Current())
        voice->setVolume(static_cast<uint16_t>(radio - 1), volume);
    Store(kAudio, VolumeKey(radio), ConfigFile::Text(volume));
}

void PilotSettings::SetAudioDevice(Device device, const std::string& id)
{
    const bool input = device == Device::Input;
    if (IVoiceManager* voice = m_voice.Current())
    {
        voice->setAudioLocalTest(false);
        m_ui.Broadcast_SV_AUDIO_LOCAL_TEST(voice->audioLocalTest());
        if (input)
            voice->setAudioInput(id);
        else
            voice->setAudioOutput(id);
    }
    if (Store(kAudio, input ? "Input" : "Output", id))
        sLog->Info("Audio %s device: %s", input ? "input" : "output", id.c_str());
}

void PilotSettings::SetEffects(bool on)
{
    if (IVoiceManager* voice = m_voice.Current())
        voice->setEffects(on);
    if (Store(kAudio, kEffects, ConfigFile::Text(on)))
        sLog->Info("Radio effects %s", on ? "on" : "off");
    m_ui.Broadcast_DATUM_AUDIO_EFFECTS(on);
}

void PilotSettings::SetPttKey(const std::string& key)
{
    if (IVoiceManager* voice = m_voice.Current())
        voice->setPttKey(key);
    if (Store(kAudio, kPtt, key))
        sLog->Info("Push-to-talk key: %s", key.c_str());
}

void PilotSettings::SetAircraftLabel(bool on)
{
    m_simulator.m_aircraftLabel = on;
    if (Store(kGeneral, kAircraftLabel, ConfigFile::Text(on)))
        sLog->Info("Traffic labels %s", on ? "on" : "off");
}

bool PilotSettings::StoredAircraftLabel() { return m_file.GetBool(kGeneral, kAircraftLabel, false); }

std::string PilotSettings::StoredPttKey() { return m_file.GetString(kAudio, kPtt, ""); }
