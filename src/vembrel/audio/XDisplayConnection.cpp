/*
 * Opens the default display on demand and hands out the same connection until it is marked broken;
 * the next open() then closes it, and the time of the loss spaces out the tries that follow.
 */
#include "vembrel/audio/XDisplayConnection.h"

#include <X11/Xlib.h>

#include "vembrel/audio/XDisplayLoss.h"

namespace
{
constexpr auto kRetryEvery = std::chrono::seconds(1);
}

void XDisplayConnection::OnBroken(Display*, void* self) { static_cast<XDisplayConnection*>(self)->m_broken = true; }

std::chrono::steady_clock::duration XDisplayConnection::untilRetry() const
{
    if (!mayComeBack())
        return std::chrono::steady_clock::duration::zero();
    const auto due = m_lostAt + kRetryEvery;
    const auto now = std::chrono::steady_clock::now();
    return due > now ? due - now : std::chrono::steady_clock::duration::zero();
}

Display* XDisplayConnection::open()
{
    if (m_broken)
        close();
    if (m_display)
        return m_display;
    // Lost at 10.0 s, a call at 10.4 s gets null and one at 11.0 s tries again; a failed try
    // restarts the wait.
    const bool due = !m_tried || (mayComeBack() && untilRetry() == std::chrono::steady_clock::duration::zero());
    if (!due)
        return nullptr;
    // Set whatever the outcome: with m_lostAt unset, a failed first try keeps `due` false from
    // then on.
    m_tried = true;
    m_display = XOpenDisplay(nullptr);
    if (m_display)
    {
        XDisplayLoss::Keep(m_display, &XDisplayConnection::OnBroken, this);
        m_lostAt = {};
    }
    else if (mayComeBack())
        m_lostAt = std::chrono::steady_clock::now();
    return m_display;
}

void XDisplayConnection::close()
{
    if (!m_display)
        return;
    // Closed while still kept: a close that finds the connection broken must not end the process.
    XCloseDisplay(m_display);
    XDisplayLoss::Forget(m_display);
    m_display = nullptr;
    // Read after XCloseDisplay, so that a break found during the close still counts as a loss.
    const bool lost = m_broken.exchange(false);
    if (lost)
        m_lostAt = std::chrono::steady_clock::now();
    else
        m_tried = false;
}
