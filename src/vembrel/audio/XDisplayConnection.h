#pragma once
// One X display connection that may break under its user: Xlib is kept from ending the process
// when it does (XDisplayLoss), and a connection that was lost is opened again at most once a
// second. A display that was never there is not looked for again. One thread at a time.

#include <atomic>
#include <chrono>

struct _XDisplay;

class XDisplayConnection
{
public:
    XDisplayConnection() = default;
    ~XDisplayConnection() { close(); }

    XDisplayConnection(const XDisplayConnection&) = delete;
    XDisplayConnection& operator=(const XDisplayConnection&) = delete;

    // The connection, opened when none is: on the first call, and a second after a lost one went
    // (a broken connection is closed here first). Null while there is none.
    _XDisplay* open();
    // Set inside the Xlib call that found the connection broken.
    bool broken() const { return m_broken.load(); }
    // The connection is found lost where Xlib did not say so (its descriptor hung up).
    void lost() { m_broken = true; }
    // Closes the connection. A broken one starts the second until the next try; a sound one (at
    // the end of its use) leaves the next open() to try at once.
    void close();
    // Whether open() may find a display later: one was there and went.
    bool mayComeBack() const { return m_lostAt != std::chrono::steady_clock::time_point{}; }
    // How long until open() tries again (zero when it would now).
    std::chrono::steady_clock::duration untilRetry() const;

private:
    static void OnBroken(_XDisplay*, void* self);

    _XDisplay* m_display = nullptr;
    std::atomic<bool> m_broken{false};
    bool m_tried = false;
    std::chrono::steady_clock::time_point m_lostAt;  // set while a lost display is tried again
};
