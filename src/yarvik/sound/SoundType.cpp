/*
 * Maps a sound's number to its WAV name through a fixed table, with a range check before the
 * lookup.
 */
#include "yarvik/sound/SoundType.h"

namespace SoundTypes
{
const char* soundFileName(int type)
{
    // The order must match the SoundType values, since the number is the index; 13, 14, 17 and 21
    // share one file.
    static const char* const names[SoundTypeCount] = {
        "connect.wav",         "disconnect.wav",        "freq.wav",
        "freqme.wav",          "private.wav",           "wallop.wav",
        "forceact.wav",        "broadcast.wav",         "error.wav",
        "selcal_buzzer.wav",   "tcas_clear.wav",        "tcas_climb.wav",
        "tcas_descend.wav",    "tcas_monitor_vs.wav",   "tcas_monitor_vs.wav",
        "tcas_climb_incr.wav", "tcas_descend_incr.wav", "tcas_monitor_vs.wav",
        "tcas_climb_now.wav",  "tcas_descend_now.wav",  "tcas_traffic.wav",
        "tcas_monitor_vs.wav", "tcas_descend_x.wav",    "tcas_climb_x.wav",
    };
    if (type < 0 || type >= SoundTypeCount)
        return "";
    return names[type];
}
}
