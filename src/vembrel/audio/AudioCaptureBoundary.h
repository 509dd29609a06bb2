#pragma once
// Where, in a capture source's stream, the audio said before the push-to-talk key ends. While
// capture rests paused, what the source had read from the sound server before it paused waits in
// its buffer (up to its whole length), and it would come out first as soon as capture resumes:
// words said before the key. The boundary is the number of samples the source had read when the
// key went down; KeyCut drops every sample before it.

#include <gst/gst.h>

#include "vembrel/audio/AudioKeyCut.h"

class CaptureBoundary
{
public:
    // Everything the source has read from its device until now is from before the key.
    void markNow(GstElement* source);
    // A new stream from the source: its samples count from 0 again, none of them stale.
    void reset() { m_cut.clear(); }
    // For the probe on the source's output: drops a buffer read before the mark, cuts one that
    // straddles it, passes the rest.
    GstPadProbeReturn cut(GstPadProbeInfo* info) const;

private:
    KeyCut m_cut;
};
