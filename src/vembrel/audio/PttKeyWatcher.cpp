/*
 * Keeps a table of held keys up to date from X input events and answers key captures from it. The
 * thread in run() opens a connection, hands it to watch() until it breaks, and opens it again; in
 * between, waitFor() is its one place to sleep, so stop requests, new captures and capture
 * deadlines are served with or without a display. Other threads read the key tables through
 * atomics and hand over captures under m_acceptMutex. A press that answers a capture is marked in
 * m_choseKey until its release, so that push-to-talk can ignore it.
 */
#include "vembrel/audio/PttKeyWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

PttKeyWatcher::~PttKeyWatcher() { stop(); }

void PttKeyWatcher::start(std::function<void()> onChange)
{
    // Still joinable after run() has given up by itself: a new start then needs a stop() first.
    if (m_thread.joinable())
        return;
    m_onChange = std::move(onChange);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return;
    m_stopping = false;
    {
        std::lock_guard lock(m_acceptMutex);
        // Set before the thread exists, so a capture asked for right after start() is queued for
        // it instead of being answered "".
        m_accepting = true;
    }
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "voice-ptt");
        run();
    });
}

void PttKeyWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    // The flag goes first, so the woken thread finds it set; the descriptor is closed only after
    // the join, when nobody polls it or writes to it.
    m_stopping = true;
    wake();
    m_thread.join();
    close(m_wakeFd);
    m_wakeFd = -1;
}

void PttKeyWatcher::wake()
{
    const uint64_t one = 1;
    // Wake-ups add up in the eventfd's counter, and the single read in waitFor() clears them
    // together.
    [[maybe_unused]] auto written = write(m_wakeFd, &one, sizeof one);
}

bool PttKeyWatcher::held(int keycode) const
{
    return keycode >= 0 && keycode < 256 && m_held[static_cast<size_t>(keycode)].load();
}

bool PttKeyWatcher::pressChoseKey(int keycode) const
{
    return keycode >= 0 && keycode < 256 && m_choseKey[static_cast<size_t>(keycode)].load();
}

void PttKeyWatcher::setReleased(int keycode)
{
    if (keycode < 0 || keycode >= 256)
        return;
    m_held[static_cast<size_t>(keycode)] = false;
    m_choseKey[static_cast<size_t>(keycode)] = false;
}

int PttKeyWatcher::lowestHeld() const
{
    for (int k = 0; k < 256; ++k)
        if (m_held[static_cast<size_t>(k)].load())
            return k;
    return -1;
}

std::unique_ptr<KeyCapture> PttKeyWatcher::captureNextKey(std::chrono::steady_clock::duration limit,
                                                          KeyCapture::Answer answer)
{
    {
        std::lock_guard lock(m_acceptMutex);
        if (m_accepting)
        {
            auto capture = m_captures.Add(limit, std::move(answer));
            // Under the lock: while the thread accepts, stop() has not closed the wake-up's
            // descriptor, whose number a file opened after the close may already hold.
            wake();  // a key held now answers at once
            return capture;
        }
    }
    // Nobody serves m_captures while the thread is not accepting, so a local set gives the empty
    // answer here.
    KeyCaptures unwatched;
    auto capture = unwatched.Add(limit, std::move(answer));
    unwatched.AnswerAll("");
    return capture;
}

void PttKeyWatcher::answerCaptures()
{
    const int key = lowestHeld();
    if (key < 0 || m_captures.Empty())
        return;
    // Marked before the answer goes out, so whoever receives it already finds the press
    // discounted. With 37 and 50 held, the answer is "37" and only 37 is marked.
    m_choseKey[static_cast<size_t>(key)] = true;
    m_captures.AnswerAll(std::to_string(key));
}

void PttKeyWatcher::set(int keycode, bool down)
{
    if (keycode < 0 || keycode >= 256)
        return;
    const auto k = static_cast<size_t>(keycode);
    // Before anyone hears of the press: the press that answers a capture is the pilot choosing a
    // key, and must not key the transmitter, whichever key it is.
    if (down && !m_captures.Empty())
        m_choseKey[k] = true;
    if (!down)
        m_choseKey[k] = false;
    // Only a real change is reported: a queued press of a key the first keymap already showed as
    // down stays silent.
    if (m_held[k].exchange(down) != down && m_onChange)
        m_onChange();
    if (down)
        answerCaptures();
}

bool PttKeyWatcher::waitFor(int displayFd, std::chrono::steady_clock::duration limit)
{
    const auto timeout = std::min(limit, m_captures.AnswerDue());
    // Rounded up: 0.4 ms cut to 0 would make poll() return at once, again and again, until the
    // time was up.
    const int ms = timeout == std::chrono::steady_clock::duration::max()
                       ? -1
                       : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(timeout).count());
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {displayFd, POLLIN, 0}};
    // A failed poll, for instance one interrupted by a signal, counts as no hang-up; the callers
    // loop and wait again.
    if (poll(fds, displayFd < 0 ? 1 : 2, ms) < 0)
        fds[1].revents = 0;
    if (fds[0].revents & POLLIN)
    {
        uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(m_wakeFd, &count, sizeof count);
    }
    // Asked a second time for the captures whose time ran out during the sleep.
    m_captures.AnswerDue();
    if (m_watching)
        answerCaptures();  // a capture that came while a key is held
    return displayFd >= 0 && (fds[1].revents & (POLLERR | POLLHUP));
}

void PttKeyWatcher::run()
{
    while (!m_stopping)
    {
        if (Display* display = m_display.open())
        {
            if (!watch(display))
                break;  // no input extension: the keymap is polled
            m_display.close();
            continue;
        }
        if (!m_display.mayComeBack())
            break;  // a display that was never there is not looked for again
        waitFor(-1, m_display.untilRetry());
    }
    m_display.close();
    {
        std::lock_guard lock(m_acceptMutex);
        // Cleared before the last answers: a capture is either queued by now and answered below,
        // or finds the flag down and is answered by its caller's thread. The other order could
        // leave one waiting for good.
        m_accepting = false;
    }
    m_captures.AnswerAll("");
}

bool PttKeyWatcher::watch(Display* display)
{
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 1;
    // A connection that broke during these questions returns true, so run() opens a new one;
    // false, which ends the watching, is left for a server that lacks the extension.
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || m_display.broken())
        return m_display.broken();

    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    XIEventMask events{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    // Selected before the keymap is read: a key that changes between the two calls still arrives
    // as an event, where the reverse order would lose it.
    XISelectEvents(display, DefaultRootWindow(display), &events, 1);
    // The keys held now; what changes from here on comes as events (queued ones replay in order).
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int k = 0; k < 256; ++k)
        m_held[static_cast<size_t>(k)] = (keys[k / 8] >> (k % 8)) & 1;
    if (!m_display.broken())
    {
        // Set only once the table is filled, so a reader that sees watching() does not take a held
        // key for one that is up.
        m_watching = true;
        if (m_onChange)
            m_onChange();
        answerCaptures();
    }

    while (!m_display.broken() && !m_stopping)
    {
        // Emptied before sleeping: events Xlib has already read into its own queue no longer show
        // on the descriptor, and poll() would sleep past them.
        while (!m_display.broken() && XPending(display) > 0)
        {
            XEvent e;
            XNextEvent(display, &e);
            XGenericEventCookie* cookie = &e.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie))
                continue;
            if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease)
                set(static_cast<XIRawEvent*>(cookie->data)->detail, cookie->evtype == XI_RawKeyPress);
            XFreeEventData(display, cookie);
        }
        if (m_display.broken())
            break;
        if (waitFor(ConnectionNumber(display), std::chrono::steady_clock::duration::max()))
        {
            XPending(display);  // lets Xlib see the broken connection
            m_display.lost();
        }
    }
    // Lowered before the table is cleared, so that isKeyPressed() turns to the keymap query
    // instead of trusting the emptied table.
    m_watching = false;
    for (size_t k = 0; k < 256; ++k)
    {
        m_held[k] = false;
        m_choseKey[k] = false;
    }
    if (m_onChange)
        m_onChange();
    return true;
}
