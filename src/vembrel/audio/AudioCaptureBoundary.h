#pragma once
// Where, in a capture source's stream, the audio said before the push-to-talk key ends. While
// capture rests paused, what the source had read from the sound server before it paused waits in
// its buffer (up to its whole length), and it would come out first as soon as capture resumes:
// words said before the key. The boundary is the number of samples the source had read when the
// key went down; KeyCut drops every sample before it. A source that hands over blocks (its stream
// plays on while capture rests) reads its next block after the key, and that block reaches back
// to before the key: KeyTimeCut lets no more of it out than the time since the key.

#include <gst/gst.h>

#include <atomic>

#include "vembrel/audio/AudioKeyCut.h"
#include "vembrel/audio/AudioKeyTimeCut.h"

class CaptureBoundary
{
public:
    // Everything the source has read from its device until now is from before the key.
    void markNow(GstElement* source);
    // A new stream from the source: its samples count from 0 again, none of them stale.
    void reset()
    {
        m_cut.clear();
        m_timeCut.clear();
    }
    // A buffer dropped while capture is closed: the next one passed starts a new run of audio.
    void dropped() { m_gap = true; }
    // For the probe on the source's output, on the streaming thread: drops a buffer read before
    // the mark, cuts one that straddles it, and of a block source's first block after the key
    // passes only as much as the time since the key; passes the rest. The first buffer passed
    // after any that were dropped is marked as a discontinuity: the frame splitter behind the
    // source then throws away the part frame it kept from the end of the last transmission
    // instead of sending it ahead of the new one.
    GstPadProbeReturn cut(GstPadProbeInfo* info);

private:
    GstPadProbeReturn pass(GstPadProbeInfo* info);

    std::atomic<bool> m_gap{false};
    KeyCut m_cut;
    KeyTimeCut m_timeCut;
};
