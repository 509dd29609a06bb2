#pragma once
// The index of the user interface's sounds: one built-in WAV per value (several TCAS values share
// a file), overridable by a file of the same name in "./sounds".

#include <QObject>

namespace SoundTypes
{
Q_NAMESPACE

enum SoundType : int
{
    CONNECT = 0,
    DISCONNECT,
    FREQ,
    FREQ_ME,
    PRIVATE,
    WALLOP,
    FORCE_ACT,
    BROADCAST,
    ERROR,
    SELCAL_BUZZER,
    TCAS_CLEAR,
    TCAS_CLIMB,
    TCAS_DESCEND,
    TCAS_MONITOR_VS_1,
    TCAS_MONITOR_VS_2,
    TCAS_CLIMB_INCR,
    TCAS_DESCEND_INCR,
    TCAS_MONITOR_VS_3,
    TCAS_CLIMB_NOW,
    TCAS_DESCEND_NOW,
    TCAS_TRAFFIC,
    TCAS_MONITOR_VS_4,
    TCAS_DESCEND_X,
    TCAS_CLIMB_X,
};
Q_ENUM_NS(SoundType)

inline constexpr int SoundTypeCount = 24;

// The file name of a sound, e.g. "wallop.wav"; empty outside 0..23.
const char* soundFileName(int type);
}

using SoundTypes::SoundType;
