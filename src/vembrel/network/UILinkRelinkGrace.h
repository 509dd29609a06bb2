#pragma once
// A link the plugin closed because its user interface read too slowly is not the pilot leaving:
// when it was the last one, the last-interface rule waits for a while, so that the interface can
// link again and find the session as it was. The server holds it and closes it when it stops.

#include <asio.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class UILinkRelinkGrace : public std::enable_shared_from_this<UILinkRelinkGrace>
{
public:
    explicit UILinkRelinkGrace(std::chrono::milliseconds grace) : m_grace(grace) {}
    ~UILinkRelinkGrace() { Close(); }
    UILinkRelinkGrace(const UILinkRelinkGrace&) = delete;
    UILinkRelinkGrace& operator=(const UILinkRelinkGrace&) = delete;

    std::chrono::milliseconds Length() const { return m_grace; }
    // Runs `over` on the I/O thread once the grace has passed, unless Close comes first; a later
    // Start takes the place of an earlier one still waiting.
    void Start(std::function<void()> over);
    // Nothing waits any more; Start does nothing from now on.
    void Close();

private:
    const std::chrono::milliseconds m_grace;
    std::mutex m_mutex;
    std::unique_ptr<asio::steady_timer> m_timer;  // guarded by m_mutex
    bool m_closed = false;                        // guarded by m_mutex
};
