#pragma once
// The pilot's own choices (radio volumes, audio devices, radio effects, push-to-talk key, traffic
// labels) applied in one place: to the aircraft record, to voice and to the settings file. The
// start-up and the UI link's handlers both come here. Storing never waits for the disk: the file
// is saved on its own thread within a second of a change (ConfigFile::SaveSoon). A choice is
// logged when it changes what is stored, never per message: a volume dial turned at any rate
// writes no log line.

#include "vembrel/core/SettingsTable.h"

#include <cstdint>
#include <string>

class ConfigFile;
class IUIBroadcaster;
class VoiceRequests;
namespace vembrel
{
struct SimulatorData;
}

class PilotSettings
{
public:
    // A volume a user interface or the simulator gives, within the volume settings' bounds.
    static int ClampVolume(int volume);

    PilotSettings(ConfigFile& file, vembrel::SimulatorData& simulator, VoiceRequests& voice, IUIBroadcaster& ui);

    // What voice starts with, as stored (defaults where nothing is).
    struct Audio
    {
        std::string input, output, pttKey;
        bool effects = Settings::kEffects.defaultValue;
        int volume1 = Settings::kVolumeCom1.defaultValue, volume2 = Settings::kVolumeCom2.defaultValue;
    };
    Audio StoredAudio();
    // At start: the stored label is shown and the stored volumes are asked of the simulator.
    void ApplyStored();

    // A user interface set a radio's volume (radio 1 is COM1, any other COM2 for the simulator and
    // the file; voice ignores an index that names no radio).
    void SetRadioVolume(uint8_t radio, int volume);
    // The simulator's own volume of the transmitting radio moved: voice and the file follow.
    void KeepRadioVolume(uint8_t radio, int volume);
    enum class Device
    {
        Input,
        Output
    };
    // A chosen device ends the local test first.
    void SetAudioDevice(Device device, const std::string& id);
    void SetEffects(bool on);
    void SetPttKey(const std::string& key);
    void SetAircraftLabel(bool on);

    bool StoredAircraftLabel();
    std::string StoredPttKey();

private:
    ConfigFile& m_file;
    vembrel::SimulatorData& m_simulator;
    VoiceRequests& m_voice;
    IUIBroadcaster& m_ui;
};
