#pragma once
// Playback ("rx"): every radio's chain and the own end-of-transmission click into one mixer and the
// output device. Active and quiet (nothing received, no click to play) it holds its device paused,
// and plays again with the next received buffer or click: PlaybackRest decides. The stack serialises
// its state changes (under its device lock, on the loop thread).

#include <gst/gst.h>

#include "protocol/AudioDevice.h"
#include "vembrel/audio/AudioPlaybackRest.h"

class PlaybackChain
{
public:
    PlaybackChain();
    ~PlaybackChain();

    PlaybackChain(const PlaybackChain&) = delete;
    PlaybackChain& operator=(const PlaybackChain&) = delete;

    GstElement* pipeline() const { return m_pipeline; }
    // Where the own end-of-transmission click is pushed.
    GstElement* effectsSource() const { return m_fxSource; }
    // Whether playback plays: under the hub's lock, whether it plays read from the loop thread.
    PlaybackRest& rest() { return m_rest; }
    const PlaybackRest& rest() const { return m_rest; }

    void addElement(GstElement* element) const;
    void linkToMixer(GstElement* element) const;

    // The helpers below run with the stack's device lock held.
    // Plays or pauses the pipeline as its rest says; false when it fails to start.
    bool start();
    // Plays or pauses the running pipeline as its rest says.
    void apply();
    void end();
    // Gives the output element the device, restarting the pipeline when it runs.
    void useDevice(const AudioDevice& device, bool running);

private:
    GstState state() const { return m_rest.audible() ? GST_STATE_PLAYING : GST_STATE_PAUSED; }

    GstElement* m_pipeline = nullptr;
    GstElement* m_fxSource = nullptr;
    GstElement* m_mixer = nullptr;
    GstElement* m_output = nullptr;
    PlaybackRest m_rest;
};
