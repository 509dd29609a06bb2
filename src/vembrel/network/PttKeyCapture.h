#pragma once
// The push-to-talk key captures one user interface asked for. Each waits, at most ten seconds,
// for the key the pilot presses; voice's key watcher answers it on its own thread, so no thread
// waits here. Once ended (the link closes, the core stops) no answer runs any more.

#include "common/KeyCapture.h"

#include <memory>
#include <mutex>
#include <vector>

class IVoiceManager;

class PttKeyCapture
{
public:
    static constexpr unsigned long kSeconds = 10;

    // `answer` gets the key, or "" when none came in time, the keyboard cannot be watched or there
    // is no voice (then at once). Several captures may wait at once, each answered.
    void Start(IVoiceManager* voice, const KeyCapture::Answer& answer);
    // Waits for an answer under way on another thread; later Starts do nothing.
    void End();

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<KeyCapture>> m_waiting;
    bool m_ended = false;
};
