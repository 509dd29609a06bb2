#pragma once
// The commands the pilot types with a leading point (".x 7000", ".c1 122.8", ".metar EDDF" ...):
// recognising one and reading its arguments. Pure text logic; MessagesViewModel carries the result out.

#include <QString>
#include <QtGlobal>

#include <optional>

struct DotCommand
{
    enum Kind
    {
        NotACommand,        // no leading point: an ordinary message
        Invalid,            // a point but no known command: "Invalid command"
        Ignored,            // a known command with missing or wrong arguments: nothing happens
        Squawk,             // code
        Tune,               // radio, kHz
        Chat,               // argument (callsign, upper case)
        Atis,               // argument as typed
        Metar,              // argument as typed
        Taf,                // argument as typed
        Wallop,             // text
        Broadcast,          // text
        KillWithoutReason,  // "Reason for killing not provided."
        Kill,               // argument (callsign), text (reason)
        ShowTestAircraftPopup,
        AddTestAircraft,  // argument (Kiv code)
        DeleteTestAircraft,
        ChangeTestAircraft,  // argument (Kiv code)
        SyncTestAircraft,
        Info,  // argument as typed
        Position,
        Help,
    };

    Kind kind = NotACommand;
    QString argument;
    QString text;
    int radio = 0;
    quint32 kHz = 0;
    quint16 code = 0;
};

namespace DotCommands
{
inline constexpr quint32 LowestFrequencyKHz = 118000;
inline constexpr quint32 HighestFrequencyKHz = 136975;

// Recognises `text` (already simplified: trimmed, single blanks).
DotCommand parse(const QString& text);

// A frequency as the pilot types it ("122.8", "122.800", "12280") in kHz: points removed, padded
// on the right with '0' to six digits; nothing when it is no number or outside the airband.
std::optional<quint32> frequencyKHz(const QString& typed);

// The own position as the log shows it: "+48.3538+011.7861/ (1400 ft)".
QString positionText(double latitude, double longitude, int roundedAltitudeFeet);
}
