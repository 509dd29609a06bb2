/*
 * Builds the set of dataref handles for one simulator version from a constant table.
 * LookUpSimDataRefs walks the rows, keeps those whose version range covers the given version and
 * stores what the finder returns through the row's member pointer. A value that moved has two rows
 * for the same field, with ranges that meet without overlapping, so one of them matches on a given
 * version. The lookup itself is passed in, so this code makes no simulator call of its own.
 */
#include "vembrel/xpl/SimDataRefs.h"

namespace
{

using R = SimDataRefs;

// The simulator versions that renamed or added datarefs the plugin uses.
constexpr int k833Radios = 10300;  // 8.33 kHz radios: the frequencies moved to new names
// Below this version the two volume fields stay null, so code that uses them must check the
// version first.
constexpr int kRadioVolumes = 10500;
constexpr int kNewFrameRate = 11300;  // the frame period moved; ATIS can be switched off
// Rows with this bound have no older counterpart, so pressure altitude must be worked out from
// other values on earlier versions.
constexpr int kPressureAltitude = 12000;

// The end of one range must be the start of the next. For com1Freq the old name covers 0 to 10299
// and the new one 10300 upwards, because the upper bound is exclusive. A row without versions has
// the range 0 to INT_MAX.
const SimDataRefEntry kSimDataRefs[] = {
    {&R::latitude, "sim/flightmodel/position/latitude"},
    {&R::longitude, "sim/flightmodel/position/longitude"},
    {&R::elevation, "sim/flightmodel/position/elevation"},
    {&R::onGround, "sim/flightmodel/failures/onground_any"},
    {&R::barometer, "sim/cockpit/misc/barometer_setting"},
    {&R::indicatedAltitude, "sim/flightmodel/misc/h_ind"},
    {&R::pressureAltitude, "sim/flightmodel2/position/pressure_altitude", kPressureAltitude},
    {&R::altimeterTemperatureError, "sim/weather/aircraft/altimeter_temperature_error", kPressureAltitude},
    {&R::pitch, "sim/flightmodel/position/theta"},
    {&R::roll, "sim/flightmodel/position/phi"},
    {&R::heading, "sim/flightmodel/position/psi"},
    {&R::groundSpeed, "sim/flightmodel/position/groundspeed"},
    {&R::com1Freq, "sim/cockpit/radios/com1_freq_hz", 0, k833Radios},
    {&R::com1Standby, "sim/cockpit/radios/com1_stdby_freq_hz", 0, k833Radios},
    {&R::com2Freq, "sim/cockpit/radios/com2_freq_hz", 0, k833Radios},
    {&R::com2Standby, "sim/cockpit/radios/com2_stdby_freq_hz", 0, k833Radios},
    {&R::com1Freq, "sim/cockpit2/radios/actuators/com1_frequency_hz_833", k833Radios},
    {&R::com1Standby, "sim/cockpit2/radios/actuators/com1_standby_frequency_hz_833", k833Radios},
    {&R::com2Freq, "sim/cockpit2/radios/actuators/com2_frequency_hz_833", k833Radios},
    {&R::com2Standby, "sim/cockpit2/radios/actuators/com2_standby_frequency_hz_833", k833Radios},
    {&R::audioPanelOut, "sim/cockpit/switches/audio_panel_out"},
    {&R::com1Selected, "sim/cockpit2/radios/actuators/audio_selection_com1"},
    {&R::com1Power, "sim/cockpit2/radios/actuators/com1_power"},
    {&R::com2Selected, "sim/cockpit2/radios/actuators/audio_selection_com2"},
    {&R::com2Power, "sim/cockpit2/radios/actuators/com2_power"},
    {&R::com1Volume, "sim/cockpit2/radios/actuators/audio_volume_com1", kRadioVolumes},
    {&R::com2Volume, "sim/cockpit2/radios/actuators/audio_volume_com2", kRadioVolumes},
    {&R::squawk, "sim/cockpit/radios/transponder_code"},
    {&R::transponderMode, "sim/cockpit/radios/transponder_mode"},
    {&R::transponderIdent, "sim/cockpit/radios/transponder_id"},
    {&R::autopilot, "sim/cockpit/autopilot/autopilot_mode"},
    {&R::gearHandle, "sim/cockpit/switches/gear_handle_status"},
    {&R::beacon, "sim/cockpit/electrical/beacon_lights_on"},
    {&R::landingLights, "sim/cockpit/electrical/landing_lights_on"},
    {&R::navLights, "sim/cockpit/electrical/nav_lights_on"},
    {&R::strobes, "sim/cockpit/electrical/strobe_lights_on"},
    {&R::taxiLight, "sim/cockpit/electrical/taxi_light_on"},
    {&R::propMode, "sim/flightmodel/engine/ENGN_propmode"},
    {&R::throttles, "sim/flightmodel/engine/ENGN_thro"},
    {&R::enginesRunning, "sim/flightmodel/engine/ENGN_running"},
    {&R::engineCount, "sim/aircraft/engine/acf_num_engines"},
    {&R::flaps, "sim/flightmodel/controls/flaprat"},
    {&R::speedBrake, "sim/flightmodel/controls/sbrkrqst"},
    {&R::frameTime, "sim/operation/misc/frame_rate_period", 0, kNewFrameRate},
    {&R::frameTime, "sim/time/framerate_period", kNewFrameRate},
    {&R::atisEnabled, "sim/atc/atis_enabled", kNewFrameRate},
    {&R::replay, "sim/operation/prefs/replay_mode"},
};

}  // namespace

SimDataRefs LookUpSimDataRefs(int xplaneVersion, const DataRefFinder& find)
{
    SimDataRefs refs;
    // Rows are applied in table order, so with overlapping ranges the later row would overwrite
    // the earlier handle, even with null. At 11300 the old frameTime row fails 11300 < 11300 and
    // the new one passes 11300 >= 11300.
    for (const SimDataRefEntry& entry : kSimDataRefs)
        if (xplaneVersion >= entry.firstVersion && xplaneVersion < entry.replacedInVersion)
            refs.*entry.field = find(entry.name);
    return refs;
}
