#pragma once
// Whether the sound server answers, asked through GStreamer's pulse device provider (which cleans
// up after itself when it cannot connect). Opening pulsesrc without a server leaves its mainloop
// thread and pipe behind for good, so the pipelines are started only after this says yes.

bool SoundServerReachable();
