#pragma once
// A wait for the next key the pilot presses, answered by whatever sees the keys, on its own
// thread. The asker holds the KeyCapture: dropping it ends the wait, and once its destructor has
// returned no answer runs any more (one under way is waited for, unless it is the caller's own).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class KeyCapture
{
public:
    // The keycode in decimal, or "" when no key came in time (or the keys cannot be seen).
    using Answer = std::function<void(const std::string& key)>;
    struct Wait;

    explicit KeyCapture(std::shared_ptr<Wait> wait) : m_wait(std::move(wait)) {}
    ~KeyCapture() { End(); }
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;

    // True once answered (or its answer is under way) or ended.
    bool Done() const;
    void End();

private:
    std::shared_ptr<Wait> m_wait;
};

// The captures waiting on one keyboard. Answers run outside its lock: an answer may ask again.
class KeyCaptures
{
public:
    using Clock = std::chrono::steady_clock;

    // A capture that the next key answers, or "" once `limit` has passed (see AnswerDue).
    std::unique_ptr<KeyCapture> Add(Clock::duration limit, KeyCapture::Answer answer);
    // Answers every waiting capture with `key` ("" ends them all).
    void AnswerAll(const std::string& key);
    // Answers "" to the captures whose time is up; the time until the next one's is (max when none waits).
    Clock::duration AnswerDue(Clock::time_point now = Clock::now());
    // No capture waits for its answer: those ended by their askers, kept until their time is up,
    // do not count (a key pressed then is no answer to anyone).
    bool Empty() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<Clock::time_point, std::shared_ptr<KeyCapture::Wait>>> m_waiting;
};
