#pragma once
// Playback ("rx"): the radios and the own end-of-transmission click into one mixer and the output
// device. The hub's tick (under its lock) ticks the radios, plays the click as the key goes up and
// feeds received voice to its radio. Active and quiet (nothing received, no click to play) the
// chain holds its device paused, and plays again with the next received buffer or click:
// PlaybackRest decides, and the stack applies the change on its loop thread (under its device
// lock, which serialises every state change of the pipeline).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <gst/gst.h>

#include "protocol/AudioDevice.h"
#include "vembrel/audio/playback/PlaybackRest.h"

class Radio;

class PlaybackChain
{
public:
    // How much louder than it came every sound plays.
    static constexpr float kAmplification = 3.0f;

    // What the chain asks of the stack that runs it.
    class Stack
    {
    public:
        virtual ~Stack() = default;
        // The pipelines run (started and not yet stopped or lost).
        virtual bool running() const = 0;
        // Applies the rest (apply()) on the loop thread, with the device lock.
        virtual void applyOnLoop() = 0;
    };

    explicit PlaybackChain(Stack& stack);
    ~PlaybackChain();

    PlaybackChain(const PlaybackChain&) = delete;
    PlaybackChain& operator=(const PlaybackChain&) = delete;

    GstElement* pipeline() const { return m_pipeline; }

    // A radio's elements join the pipeline and its output the mixer.
    void addElement(GstElement* element) const;
    void linkToMixer(GstElement* element) const;

    // The radios and what they play; under the hub's lock.
    void registerRadio(uint16_t id, std::shared_ptr<Radio> radio);
    std::shared_ptr<Radio> getRadio(size_t index) const;
    std::shared_ptr<Radio> radioById(uint16_t id) const;

    void enqueueRX(uint16_t id, GstBuffer* buffer, const std::string& station, uint64_t key, double level, double ppm,
                   bool end);
    // Also decides whether playback has anything to play: it pauses once it has been quiet for
    // the quiet hold, and plays again with the next received buffer or click.
    void tick(bool transmitting, uint16_t txRadio);
    // Nothing for the tick to do until something wakes it: playback paused, no click to come,
    // no start of the pipelines unseen. Under the hub's lock.
    bool resting() const;

    bool effects() const { return m_effects; }
    void setEffects(bool on);

    std::vector<bool> isReceiving() const;
    std::map<uint8_t, std::vector<std::string>> emittingStations() const;
    std::vector<uint16_t> activeTransceivers() const;

    // Pushes clip 0 (tx) or a random one of clips 1 to 5 into the app source.
    static void playMicClip(bool tx, GstElement* element);
    unsigned txClipsPlayed() const { return m_txClipsPlayed; }

    // The helpers below run with the stack's device lock held.
    // Plays or pauses the pipeline as its rest says; false when it fails to start.
    bool start();
    // Plays or pauses the running pipeline as its rest says.
    void apply();
    void end();
    // Gives the output element the device, restarting the pipeline when it runs (playing: the
    // stack then wakes the tick, which lets it rest).
    void useDevice(const AudioDevice& device, bool running);

private:
    GstState state() const { return m_rest.audible() ? GST_STATE_PLAYING : GST_STATE_PAUSED; }
    // Playback changed between playing and paused: the stack's loop thread applies it.
    void follow(bool changed);

    Stack& m_stack;
    GstElement* m_pipeline = nullptr;
    GstElement* m_fxSource = nullptr;  // where the own end-of-transmission click is pushed
    GstElement* m_mixer = nullptr;
    GstElement* m_output = nullptr;
    // Whether playback plays: under the hub's lock, whether it plays read from the loop thread.
    PlaybackRest m_rest;
    bool m_effects = true;
    bool m_wasTransmitting = false;
    bool m_wasRunning = false;  // at the last tick
    // Streams made for another output device while the pipelines ran, and how many the tick saw.
    std::atomic<unsigned> m_streamsMade{0};
    unsigned m_streamsSeen = 0;
    unsigned m_txClipsPlayed = 0;
    std::vector<std::shared_ptr<Radio>> m_radios;
    std::unordered_map<uint16_t, std::shared_ptr<Radio>> m_radioMap;
};
