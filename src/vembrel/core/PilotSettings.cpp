/*
 * Applies each of the pilot's choices to the running parts and keeps it in the settings file. The
 * setters act on voice or the aircraft record even when the value is not new; Store alone decides
 * whether the file is written, and its result whether a line is logged. Voice may be absent, in
 * which case `m_voice.Current()` is null and the choice is only stored, to be read back through
 * StoredAudio.
 */
#include "vembrel/core/PilotSettings.h"

#include "common/LogUtility.h"
#include "vembrel/core/ConfigFile.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/IVoiceManager.h"
#include "vembrel/core/SettingsTable.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/VoiceRequests.h"

// Both radios are held to the COM1 bounds, so the COM2 setting has to allow the same range.
int PilotSettings::ClampVolume(int volume) { return Settings::kVolumeCom1.bounds.Nearest(volume); }

PilotSettings::PilotSettings(ConfigFile& file, vembrel::SimulatorData& simulator, VoiceRequests& voice,
                             IUIBroadcaster& ui)
    : m_file(file), m_simulator(simulator), m_voice(voice), m_ui(ui)
{
}

namespace
{
const Settings::Int& Volume(uint8_t radio) { return radio == 1 ? Settings::kVolumeCom1 : Settings::kVolumeCom2; }

// Writes the value and saves it soon when it differs from the one stored; true then. What the file
// holds already is no change (the simulator echoes each volume a user interface sets): it is
// neither saved again nor counted among the changes a full disk would lose.
template <typename T>
bool Store(ConfigFile& file, const Settings::Setting<T>& setting, const typename Settings::Setting<T>::Value& value)
{
    if (setting.Holds(file, value))
        return false;
    setting.Write(file, value);
    file.SaveSoon();
    return true;
}
}  // namespace

PilotSettings::Audio PilotSettings::StoredAudio()
{
    Audio audio;
    audio.input = Settings::kAudioInput.Read(m_file);
    audio.output = Settings::kAudioOutput.Read(m_file);
    audio.pttKey = Settings::kPttKey.Read(m_file);
    audio.effects = Settings::kEffects.Read(m_file);
    audio.volume1 = Settings::kVolumeCom1.Read(m_file);
    audio.volume2 = Settings::kVolumeCom2.Read(m_file);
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
    // Clamped before the cast to int8_t, which could otherwise turn an outsized volume into a
    // different one, such as 300 into 44.
    volume = ClampVolume(volume);
    (radio == 1 ? m_simulator.m_requestRadioCom1Volume : m_simulator.m_requestRadioCom2Volume) =
        static_cast<int8_t>(volume);
    KeepRadioVolume(radio, volume);
}

void PilotSettings::KeepRadioVolume(uint8_t radio, int volume)
{
    // Clamped here too, because this method is also called directly and not only through
    // SetRadioVolume.
    volume = ClampVolume(volume);
    // Radios count from 1 and voice from 0, so COM1 goes out as index 0. Radio 0 wraps to 65535,
    // while Volume still stores it as COM2.
    if (IVoiceManager* voice = m_voice.Current())
        voice->setVolume(static_cast<uint16_t>(radio - 1), volume);
    Store(m_file, Volume(radio), volume);
}

void PilotSettings::SetAudioDevice(Device device, const std::string& id)
{
    const bool input = device == Device::Input;
    if (IVoiceManager* voice = m_voice.Current())
    {
        voice->setAudioLocalTest(false);
        // The state is read back from voice, so the user interfaces show what it reports and not
        // merely what was asked.
        m_ui.Broadcast_SV_AUDIO_LOCAL_TEST(voice->audioLocalTest());
        if (input)
            voice->setAudioInput(id);
        else
            voice->setAudioOutput(id);
    }
    if (Store(m_file, input ? Settings::kAudioInput : Settings::kAudioOutput, id))
        sLog->Info("Audio %s device: %s", input ? "input" : "output", id.c_str());
}

void PilotSettings::SetEffects(bool on)
{
    if (IVoiceManager* voice = m_voice.Current())
        voice->setEffects(on);
    if (Store(m_file, Settings::kEffects, on))
        sLog->Info("Radio effects %s", on ? "on" : "off");
    // Sent even when the value was already stored and with no voice running, so a repeated choice
    // is still answered.
    m_ui.Broadcast_DATUM_AUDIO_EFFECTS(on);
}

void PilotSettings::SetPttKey(const std::string& key)
{
    if (IVoiceManager* voice = m_voice.Current())
        voice->setPttKey(key);
    if (Store(m_file, Settings::kPttKey, key))
        sLog->Info("Push-to-talk key: %s", key.c_str());
}

void PilotSettings::SetAircraftLabel(bool on)
{
    m_simulator.m_aircraftLabel = on;
    if (Store(m_file, Settings::kAircraftLabel, on))
        sLog->Info("Traffic labels %s", on ? "on" : "off");
}

// Reads the settings and not m_simulator, so the answer does not depend on ApplyStored having run.
bool PilotSettings::StoredAircraftLabel() { return Settings::kAircraftLabel.Read(m_file); }

std::string PilotSettings::StoredPttKey() { return Settings::kPttKey.Read(m_file); }
