/*
 * Hands a key press to everyone waiting for one, or an empty key to those whose time is up. Each
 * Wait is shared by the asker's KeyCapture and the list in KeyCaptures, so either may go first.
 * AnswerAll and AnswerDue take entries off the list under its lock and call Give after releasing
 * it; the lock inside the Wait makes End wait for an answer running on another thread.
 */
#include "common/KeyCapture.h"

#include <algorithm>
#include <atomic>

struct KeyCapture::Wait
{
    // Recursive: an answer may end its own capture (its connection closing on the way).
    std::recursive_mutex mutex;
    Answer answer;  // null once answered or ended
    std::atomic<bool> done{false};

    void Give(const std::string& key)
    {
        std::lock_guard lock(mutex);
        if (!answer)
            return;
        // Moved out before the call, so a nested End or a second Give finds null and the answer
        // runs at most once.
        Answer once = std::move(answer);
        answer = nullptr;
        done = true;
        once(key);
    }
};

bool KeyCapture::Done() const { return m_wait->done.load(); }

void KeyCapture::End()
{
    if (!m_wait)
        return;
    std::lock_guard lock(m_wait->mutex);
    m_wait->answer = nullptr;
    m_wait->done = true;
}

std::unique_ptr<KeyCapture> KeyCaptures::Add(Clock::duration limit, KeyCapture::Answer answer)
{
    // The list and the returned KeyCapture each hold a reference, so a use count of 1 in the sweep
    // below means the asker's is gone.
    auto wait = std::make_shared<KeyCapture::Wait>();
    wait->answer = std::move(answer);
    std::lock_guard lock(m_mutex);
    // Captures whose asker has gone go as new ones come, so that a long life does not pile them up.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [](const auto& entry) { return entry.second.use_count() == 1; }),
                    m_waiting.end());
    m_waiting.emplace_back(Clock::now() + limit, wait);
    return std::make_unique<KeyCapture>(std::move(wait));
}

void KeyCaptures::AnswerAll(const std::string& key)
{
    decltype(m_waiting) answered;
    {
        std::lock_guard lock(m_mutex);
        // Leaves the list empty: a capture added by one of the answers waits for the next key, not
        // this one.
        answered.swap(m_waiting);
    }
    for (auto& [deadline, wait] : answered)
        wait->Give(key);
}

KeyCaptures::Clock::duration KeyCaptures::AnswerDue(Clock::time_point now)
{
    decltype(m_waiting) due;
    Clock::duration next = Clock::duration::max();
    {
        std::lock_guard lock(m_mutex);
        // Entries with time left go to the front, the due ones to the back. Their order is not
        // kept, so the nearest deadline is searched for among all that remain.
        auto firstDue =
            std::partition(m_waiting.begin(), m_waiting.end(), [now](const auto& entry) { return entry.first > now; });
        due.assign(std::make_move_iterator(firstDue), std::make_move_iterator(m_waiting.end()));
        m_waiting.erase(firstDue, m_waiting.end());
        for (const auto& entry : m_waiting)
            next = std::min(next, entry.first - now);
    }
    for (auto& [deadline, wait] : due)
        wait->Give("");
    return next;
}

bool KeyCaptures::Empty() const
{
    std::lock_guard lock(m_mutex);
    return std::all_of(m_waiting.begin(), m_waiting.end(), [](const auto& entry) { return entry.second->done.load(); });
}
