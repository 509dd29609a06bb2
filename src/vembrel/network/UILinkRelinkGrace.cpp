/*
 * Holds one timer that each Start re-arms and Close ends for good.
 */
#include "vembrel/network/UILinkRelinkGrace.h"

#include "common/ASIOCore.h"

void UILinkRelinkGrace::Start(std::function<void()> over)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closed)
        return;
    if (!m_timer)
        m_timer = std::make_unique<asio::steady_timer>(ASIOCore_IOContext());
    m_timer->expires_after(m_grace);  // cancels the wait before
    // The weak pointer keeps a waiting timer from prolonging this object's life.
    m_timer->async_wait([weak = weak_from_this(), over = std::move(over)](const std::error_code& error) {
        if (error)
            return;  // cancelled: started again, or closed
        auto self = weak.lock();
        if (!self)
            return;
        {
            // Close may come after the timer has fired but before this runs; the lock ends before
            // over(), so that may call Start or Close.
            std::lock_guard<std::mutex> lock(self->m_mutex);
            if (self->m_closed)
                return;
        }
        over();
    });
}

void UILinkRelinkGrace::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    if (m_timer)
    {
        m_timer->cancel();
        m_timer.reset();
    }
}
