#pragma once
// The two GStreamer pipelines of voice: playback ("rx": the radios and the own end-of-transmission
// click into one mixer and the output device, see PlaybackChain) and capture (the microphone cut
// into 20 ms buffers for the hub, see CaptureChain). They run only while the stack is active (voice
// connected, or the local test on): idle, they hold no device and cost nothing. Active and quiet
// (nothing received, no click to play, nobody transmitting), both hold their devices paused, so a
// quiet connection costs next to nothing: playback plays again with the next received buffer or
// click, capture with the push-to-talk key (a microphone that hands over its audio in blocks of
// seconds plays on, its blocks dropped as they enter: a block every second or two). A lost sound
// server or device stops both pipelines; they are tried again with a growing pause until they play
// again. A chosen device that the server does not have (at a start, or unplugged while voice runs)
// is replaced by the server's default until it appears again. The server's change events tell the stack of a lost server, a moved capture stream
// and a device that appears (SoundServerEvents). The stack runs the loop thread that makes every
// state change of the two chains, and the device recovery (DeviceRecovery decides when the
// pipelines are tried again).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <gst/gst.h>

#include "protocol/AudioDevice.h"
#include "vembrel/audio/DeviceRecovery.h"
#include "vembrel/audio/SoundServerEvents.h"
#include "vembrel/audio/capture/CaptureChain.h"
#include "vembrel/audio/playback/PlaybackChain.h"

struct SoundServerDevices;

class RadioStack
{
public:
    explicit RadioStack(CaptureTarget* target);
    ~RadioStack();

    RadioStack(const RadioStack&) = delete;
    RadioStack& operator=(const RadioStack&) = delete;

    // Body of the GLib loop thread: handles the pipelines' bus messages and state changes until stop.
    void run();
    void stop();
    // Plays both pipelines (on) or stops them (off); the loop thread makes the change. Cheap when
    // nothing changes, so it may be called on every tick.
    void setActive(bool on);
    bool running() const { return m_running; }

    // The pause before the pipelines are tried again after their devices were lost: `first`,
    // doubling up to `longest`. A restart counts as a recovery once it has played for `first`.
    // Set before run.
    void setRetryPeriods(std::chrono::milliseconds first, std::chrono::milliseconds longest);
    // True from the loss of the devices until the pipelines play again (or the stack goes idle).
    bool devicesLost() const;

    // The radios, the playback tick and the clicks.
    PlaybackChain& playback() { return m_playback; }

    // Whether captured buffers go past the capture source to the hub (transmitting, the end of a
    // transmission still to send, or the local test); closed, capture rests paused and a buffer
    // that still comes is dropped where it enters. Cheap when nothing changes.
    void setCaptureOpen(bool open);
    // The push-to-talk key bounds what is sent: only the audio its source took between the key
    // going down and going up (see CaptureBoundary).
    // Opens capture and resumes it on the calling thread (which may wait for the sound server):
    // for the push-to-talk key, whose first frames must not wait for the loop thread. `pressed`:
    // the key has just gone down (not another key's change while it is held).
    void openCaptureNow(bool pressed);
    // The key went up: nothing the source takes from now on is sent.
    void markCaptureKeyUp();
    bool captureOpen() const { return m_capture.open(); }
    // Closed, its stream primed: capture rests (or is about to: it may still drain).
    bool captureResting() const { return m_capture.resting(); }

    // Called (from the loop thread) when the pipelines start, so a resting tick looks at once.
    void setWake(std::function<void()> wake) { m_wake = std::move(wake); }

    AudioDevice inputDevice() const;
    AudioDevice outputDevice() const;
    // Never wait for the sound server: while a pipeline change holds the stack, the loop thread
    // makes the switch after it (inputDevice() and outputDevice() tell the choice at once).
    void setInputDevice(const AudioDevice& device);
    void setOutputDevice(const AudioDevice& device);

    GstElement* pipelineRx() const { return m_playback.pipeline(); }
    GstElement* pipelineTx() const { return m_capture.pipeline(); }
    // Capture streams made again since the stack was made (another microphone chosen, or the
    // stream moved by the sound server); the first one of each start is not counted.
    unsigned captureStreamsRemade() const { return m_capture.streamsRemade(); }

    // Sets a device id on an element's "device" property with the property's own type.
    static void setGstElementDevice(GstElement* element, const AudioDevice& device);

private:
    // Recovery's hands on the pipelines and the loop's timer; called with m_deviceMutex held.
    struct RecoveryPipelines final : DeviceRecovery::Pipelines
    {
        explicit RecoveryPipelines(RadioStack& stack) : stack(stack) {}
        bool start() override { return stack.startPipelines(); }
        void stop() override { stack.stopPipelines(); }
        void arm(DeviceRecovery::Delay delay) override { stack.schedule(delay); }
        void disarm() override { stack.cancelTimer(); }
        RadioStack& stack;
    };

    // The capture chain's hands on the loop, the device lock and the recovery.
    struct CaptureStack final : CaptureChain::Stack
    {
        explicit CaptureStack(RadioStack& stack) : stack(stack) {}
        GMainContext* loop() const override { return stack.m_context; }
        std::mutex& deviceMutex() override { return stack.m_deviceMutex; }
        bool stopped() const override { return stack.m_stopped; }
        // The chosen one, or the server's default while the chosen one is missing.
        AudioDevice inputDevice() const override { return stack.m_inputMissing ? AudioDevice{} : stack.inputDevice(); }
        void applyOnLoop() override { stack.postToLoop(&RadioStack::applyCapture); }
        RadioStack& stack;
    };

    // The playback chain's hands on the stack's state and loop.
    struct PlaybackStack final : PlaybackChain::Stack
    {
        explicit PlaybackStack(RadioStack& stack) : stack(stack) {}
        bool running() const override { return stack.m_running; }
        void applyOnLoop() override { stack.postToLoop(&RadioStack::applyAudible); }
        RadioStack& stack;
    };

    // What the sound server reports, on the loop thread.
    struct ServerEvents final : SoundServerEvents::Listener
    {
        explicit ServerEvents(RadioStack& stack) : stack(stack) {}
        void sourceOutputChanged(uint32_t index) override { stack.onSourceOutputChanged(index); }
        void deviceAppeared(bool sink, const std::string& name) override { stack.onDeviceAppeared(sink, name); }
        void deviceGone(bool sink, const std::set<std::string>& left) override { stack.onDeviceGone(sink, left); }
        void serverLost() override { stack.onServerLost(); }
        RadioStack& stack;
    };

    static gboolean busCall(GstBus* bus, GstMessage* message, gpointer data);
    static gboolean onTimer(gpointer data);
    void onPipelineError(const std::string& element, const std::string& message, const std::string& debug);
    // The helpers below run with m_deviceMutex held.
    bool startPipelines();
    void stopPipelines();
    void schedule(std::chrono::milliseconds delay);
    void cancelTimer();
    // The recovery's timer fired.
    void onRecoveryTimer();
    void applyActive();
    // Give the element its chosen device (restarting its pipeline when it runs); with
    // m_deviceMutex held. The switch* variants take the lock, on the loop thread.
    // A device chosen (or back) is used as chosen: one that is missing fails and the next start
    // finds it so.
    void applyInputDevice()
    {
        m_inputMissing = false;
        m_capture.useDevice(m_running);
    }
    void applyOutputDevice()
    {
        m_outputMissing = false;
        m_playback.useDevice(outputDevice(), m_running);
        if (m_running && m_wake)
            m_wake();  // the tick sees the new stream
    }
    // As the pipelines start: a chosen device that the server does not have gives way to the
    // server's default (logged once, naming it), and one that is there again is used again.
    void followChosenDevices(const SoundServerDevices& server);
    void onSourceOutputChanged(uint32_t index);
    void onDeviceAppeared(bool sink, const std::string& name);
    // A chosen device that went while the pipelines run gives way to the server's default (logged
    // once, naming it) until it appears again.
    void onDeviceGone(bool sink, const std::set<std::string>& left);
    void onServerLost();
    void switchInputDevice();
    void switchOutputDevice();
    // Records the choice, and gives it to the element at once (`apply`) or, while a change holds
    // the stack, on the loop thread after it (`switchOnLoop`).
    void choose(AudioDevice& choice, const AudioDevice& device, void (RadioStack::*apply)(),
                void (RadioStack::*switchOnLoop)());
    // With m_deviceMutex held: the pipelines run and are up, so a chain may change its state.
    bool pipelinesUp() const { return !m_stopped && m_running && m_recovery.pipelinesUp(); }
    // Plays or pauses playback as its rest says; on the loop thread, taking m_deviceMutex.
    void applyAudible();
    // Plays or pauses capture as it is wanted; taking m_deviceMutex (on the loop thread, or on the
    // key's thread for openCaptureNow).
    void applyCapture();
    // Runs `change` on the loop thread.
    void postToLoop(void (RadioStack::*change)());

    // Devices are set from the I/O thread without the hub lock; pipeline state changes (run, stop,
    // device switches, losing and retrying the devices) are serialised by this lock. A change may
    // wait for the sound server, for good when the sound library hangs: what the stack reports
    // (the chosen devices, whether they are lost) is read without it, as the device listing asks
    // from threads the simulator's stop waits for.
    mutable std::mutex m_deviceMutex;
    mutable std::mutex m_chosenMutex;  // the two choices below
    AudioDevice m_inputDevice;
    AudioDevice m_outputDevice;
    // The chosen device was not there at the last start: the pipeline uses the server's default.
    // Under m_deviceMutex.
    bool m_inputMissing = false;
    bool m_outputMissing = false;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GSource* m_timer = nullptr;
    RecoveryPipelines m_recoveryPipelines{*this};
    DeviceRecovery m_recovery{m_recoveryPipelines};  // under m_deviceMutex (its state read without it)
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    std::function<void()> m_wake;
    CaptureStack m_captureStack{*this};
    PlaybackStack m_playbackStack{*this};
    ServerEvents m_serverEvents{*this};
    std::unique_ptr<SoundServerEvents> m_events;  // connected while the pipelines are wanted; on the loop
    // Their pipelines' state changes under m_deviceMutex.
    PlaybackChain m_playback{m_playbackStack};
    CaptureChain m_capture;
};
