#pragma once
// Synthesis of SELCAL calls: two tone pairs of the ICAO SELCAL tone set with a pause between them,
// as 44100 Hz mono signed 16-bit little-endian PCM.

#include <QByteArray>
#include <QChar>
#include <QString>

namespace SelcalSynth
{
inline constexpr int SampleRate = 44100;
inline constexpr int Channels = 1;
inline constexpr int PairMs = 1000;
inline constexpr int PauseMs = 500;
// Each pair fades out over its last milliseconds so that it ends without a click.
inline constexpr int FadeOutMs = 5;

// The tone of a code letter in Hz; 0 for anything outside A-H, J-M, P-S (capitals only).
double toneFrequency(QChar letter);

// One pair of tones (f2 = 0: f1 alone; f1 not above 10 Hz: silence) of the given length.
QByteArray tonePair(double f1, double f2, int durationMs);

// A whole call: pair 1+2 for 1000 ms, 500 ms of silence, pair 3+4 for 1000 ms (220500 bytes).
QByteArray call(double f1, double f2, double f3, double f4);

// The call for a four-character code; empty for any other length.
QByteArray callForCode(const QString& code);

// One sample: value (limited to [-1, 1]) times 32767, truncated towards zero, appended little-endian.
void writeAmplitude(double value, QByteArray& out);
}
