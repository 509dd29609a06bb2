#pragma once
// GStreamer helpers that the radio stack's files share: the sound server's elements, its timers on
// the loop, ending a pipeline safely, giving an element its device, and how its capture source
// holds and hands over the microphone's audio.

#include <gst/gst.h>

#include "protocol/AudioDevice.h"

namespace RadioStackPipelines
{
// The sound server's elements: capture's source, playback's sink.
inline constexpr const char* AUDIO_SRC = "pulsesrc";
inline constexpr const char* AUDIO_SINK = "pulsesink";

// Takes a timeout off the loop and lets it go; nothing when none is set.
void DestroySource(GSource*& source);

// Ends a pipeline without leaving the sound server's elements half torn down (see the definition).
void EndPipeline(GstElement* pipeline);

// Sets a device id on an element's "device" property with the property's own type; an empty id
// gives an element whose devices are named its default device.
void SetElementDevice(GstElement* element, const AudioDevice& device);

// Gives a capture source a buffer that holds a whole block of the largest a sound server hands over.
void HoldWholeBlocks(GstElement* source);

// The capture source's stream is fed in blocks too large for it to rest paused.
bool HandsOverBlocks(GstElement* source);

// Mutes or unmutes the capture source's stream at the sound server; false for a source that
// cannot be muted there.
bool MuteStream(GstElement* source, bool mute);

// Whether a captured buffer holds nothing but silence (all its samples zero).
bool Silent(GstBuffer* buffer);
}  // namespace RadioStackPipelines
