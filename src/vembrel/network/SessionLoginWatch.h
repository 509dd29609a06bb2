#pragma once
// Watches a login from the connection's opening until the server answers it: a server that has
// not answered within the time-out is reported once. A watch disarmed (or armed again for a new
// connection) before it fires reports nothing.

#include "common/DelayedTask.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class SessionLoginWatch
{
public:
    // `unanswered` runs on the watch's own thread with the time-out that passed.
    explicit SessionLoginWatch(std::function<void(std::chrono::milliseconds timeout)> unanswered);

    void Arm(std::chrono::milliseconds timeout);
    void Disarm();

private:
    const std::function<void(std::chrono::milliseconds)> m_unanswered;
    std::atomic<uint64_t> m_serial{0};  // a fired watch of an earlier connection does nothing
    // Last member: destroyed (its thread joined) first.
    DelayedTask m_task;
};
