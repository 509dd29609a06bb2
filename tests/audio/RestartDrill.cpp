// A drill of the sound server's deaths: voice connected to the test voice server, a station talking
// now and then, and the sound server (shared memory, as a desktop's) killed with SIGKILL again and
// again at each phase: at rest (playback paused, capture resting), in a push-to-talk hold (Right
// Ctrl held through XTEST), and right after a recovery (0 to 2.4 s after the server came back). After each kill the server starts again and
// voice must be heard on the output within the limit; a restart path that hangs (no retry) or a
// voice stop that does not return is reported with the threads' stacks, and a death ends the drill.
// Not in the test command: run it by hand, in the Release and the sanitizer trees.
//
// Usage: audio_restart_drill [KILLS [PHASE [socket]]] (default 30, spread over the three phases in
//        turn; PHASE 0, 1 or 2: that phase only, -1 all; socket: a server without shared memory)
// Exit status 0: voice came back after every kill; 1: it did not (hang); 2: could not set up.

#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>

#include "HeadlessAudio.h"
#include "VoiceTalker.h"
#include "VoiceTestServer.h"
#include "vembrel/audio/Audio.h"
#include "vembrel/audio/RadioStack.h"
#include "vembrel/audio/VoiceManager.h"

using namespace std::chrono_literals;
using namespace HeadlessAudio;

namespace
{
constexpr int kControlR = 105;
constexpr auto kBackWithin = 15s;

// Each thread's name, state and CPU ticks, twice a second apart: a thread that spins gains ticks.
void DumpThreadStates()
{
    std::fputs(Run("for i in 1 2; do for t in /proc/" + std::to_string(getpid()) +
                   "/task/*; do echo \"$(cat $t/comm) $(cut -d' ' -f3,14,15 $t/stat)\"; done; "
                   "echo; sleep 1; done")
                   .c_str(),
               stderr);
}

void DumpStacks()
{
    DumpThreadStates();
    const std::string command = "gdb -p " + std::to_string(getpid()) +
                                " -batch -ex 'thread apply all bt' 2>/dev/null | grep -E '^(Thread|#)' | head -400";
    std::fputs(Run(command).c_str(), stderr);
}

bool HeardOnVsink()
{
    Recorder recorder;
    return WaitFor(
        [&] {
            const size_t size = recorder.size();
            return size >= 800 && ToneAmplitude(recorder.since(size - 800), 500) > 1000;
        },
        kBackWithin);
}
}  // namespace

int main(int argc, char** argv)
{
    const int kills = argc > 1 ? std::atoi(argv[1]) : 30;
    const int onlyPhase = argc > 2 ? std::atoi(argv[2]) : -1;
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);  // the stacks of a hang, taken by a debugger this process starts
    try
    {
        const bool socketOnly = argc > 3 && std::string(argv[3]) == "socket";
        // Shared memory by default, as a pilot's desktop.
        PulseAudio pulse(socketOnly ? PulseAudio::Transfer::SocketOnly : PulseAudio::Transfer::SharedMemory);
        Xvfb xvfb;
        gst_init(nullptr, nullptr);
        VoiceTestServer server;
        VoiceSettings settings;
        settings.serverSignatureKey = server.signaturePublicKeyHex();
        settings.protocolTickEvery = 5;
        settings.connectTimeout = 3s;
        auto voice = std::make_unique<VoiceManager>(settings);
        voice->initialize("vmic.monitor", "vsink", "", true, 100, 100);
        voice->setFrequency(0, 122800);
        voice->setTXRadio(0);
        voice->setCredentials("1234567", "pw", "DLH123");
        voice->connect("127.0.0.1:" + std::to_string(server.port()));
        if (!WaitFor([&] { return voice->audio().isConnectedZARN(); }, 10s))
        {
            std::fprintf(stderr, "voice did not connect\n");
            return 2;
        }
        RadioStack& stack = voice->audio().radioStack();
        const auto playing = [&] { return stack.running() && !stack.devicesLost(); };
        const std::vector<VoiceTestServer::RxTransceiver> com1{{0, -50.0, 0.0, 0.0}};
        int failures = 0;
        const char* phases[] = {"at rest", "in a hold", "right after a recovery"};
        int byPhase[3] = {};
        for (int kill = 0; kill < kills; ++kill)
        {
            const int phase = onlyPhase >= 0 ? onlyPhase : kill % 3;
            if (!WaitFor(playing, kBackWithin))
            {
                std::fprintf(stderr, "kill %d: voice not playing before the kill\n", kill);
                DumpStacks();
                return 1;
            }
            std::unique_ptr<KeyHolder> key;
            if (phase == 0)
                WaitFor([&] { return stack.captureResting(); }, 5s);
            else if (phase == 1)
            {
                key = std::make_unique<KeyHolder>();
                key->Press(kControlR);
                WaitFor([&] { return stack.captureOpen(); }, 2s);
                // Some way into the hold.
                std::this_thread::sleep_for(std::chrono::milliseconds(100 + 97 * (kill % 7)));
            }
            pulse.Kill();
            key.reset();
            // Right after a recovery: the server comes back and is killed again at some point of
            // voice's return (its probe, the pipelines' start, their first play, just back).
            if (phase == 2)
            {
                pulse.Start();
                std::this_thread::sleep_for(std::chrono::milliseconds(131 * (kill % 19)));
                pulse.Kill();
            }
            pulse.Start();
            const auto killedAt = std::chrono::steady_clock::now();
            bool back = false;
            {
                Talker talker(server, com1, "EDDF_TWR");
                back = HeardOnVsink();
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
            ++byPhase[phase];
            std::printf("kill %d (%s): voice %s after %.2f s\n", kill + 1, phases[phase], back ? "back" : "NOT back",
                        seconds);
            std::fflush(stdout);
            if (!back)
            {
                ++failures;
                std::fprintf(stderr, "kill %d: voice not heard within %lld s; lost %d running %d\n", kill + 1,
                             static_cast<long long>(kBackWithin.count()), stack.devicesLost(), stack.running());
                DumpStacks();
                break;
            }
        }
        // The voice stop returns (the simulator's stop waits for it).
        auto stopped = std::async(std::launch::async, [&] {
            voice->shutdown();
            voice.reset();
        });
        if (stopped.wait_for(30s) != std::future_status::ready)
        {
            std::fprintf(stderr, "the voice stop did not return\n");
            DumpStacks();
            std::_Exit(1);
        }
        std::printf("kills: %d at rest, %d in a hold, %d right after a recovery; failures %d\n", byPhase[0], byPhase[1],
                    byPhase[2], failures);
        return failures ? 1 : 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
