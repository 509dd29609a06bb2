#include "vembrel/network/PttKeyCapture.h"

#include "vembrel/core/IVoiceManager.h"

#include <algorithm>

void PttKeyCapture::Start(IVoiceManager* voice, const KeyCapture::Answer& answer)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ended)
            return;
        m_waiting.erase(
            std::remove_if(m_waiting.begin(), m_waiting.end(), [](const auto& capture) { return capture->Done(); }),
            m_waiting.end());
    }
    if (!voice)
    {
        answer("");
        return;
    }
    // Asked outside the lock: the answer may come at once, and may end the captures.
    auto capture = voice->captureNextKey(kSeconds, answer);
    std::lock_guard lock(m_mutex);
    if (!m_ended)
        m_waiting.push_back(std::move(capture));
}

void PttKeyCapture::End()
{
    std::vector<std::unique_ptr<KeyCapture>> waiting;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        waiting.swap(m_waiting);
    }
    // Each capture's end waits for its answer under way.
    waiting.clear();
}
