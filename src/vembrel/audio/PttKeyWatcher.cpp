#include "vembrel/audio/PttKeyWatcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "vembrel/audio/XDisplayLoss.h"

namespace
{
void OnBroken(Display*, void* broken) { *static_cast<bool*>(broken) = true; }
}  // namespace

PttKeyWatcher::~PttKeyWatcher() { stop(); }

void PttKeyWatcher::start(std::function<void()> onChange)
{
    if (m_thread.joinable())
        return;
    m_onChange = std::move(onChange);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return;
    m_stopping = false;
    m_thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "voice-ptt");
        run();
    });
}

void PttKeyWatcher::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    const uint64_t one = 1;
    [[maybe_unused]] auto written = write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    close(m_wakeFd);
    m_wakeFd = -1;
}

bool PttKeyWatcher::held(int keycode) const
{
    return keycode >= 0 && keycode < 256 && m_held[static_cast<size_t>(keycode)].load();
}

void PttKeyWatcher::setReleased(int keycode)
{
    if (keycode >= 0 && keycode < 256)
        m_held[static_cast<size_t>(keycode)] = false;
}

void PttKeyWatcher::set(int keycode, bool down)
{
    if (keycode < 0 || keycode >= 256)
        return;
    if (m_held[static_cast<size_t>(keycode)].exchange(down) != down && m_onChange)
        m_onChange();
}

void PttKeyWatcher::run()
{
    bool everConnected = false;
    while (!m_stopping)
    {
        if (!watchOnce(everConnected))
            return;  // the keymap is polled instead
        // The connection broke (or never came back): try again in a second, unless stopped.
        pollfd wake{m_wakeFd, POLLIN, 0};
        poll(&wake, 1, 1000);
    }
}

bool PttKeyWatcher::watchOnce(bool& everConnected)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return everConnected;  // a display that was never there is not looked for again
    bool broken = false;
    XDisplayLoss::Keep(display, OnBroken, &broken);
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 1;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || broken)
    {
        XDisplayLoss::Forget(display);
        XCloseDisplay(display);
        return broken;  // no input extension: the keymap is polled
    }
    everConnected = true;

    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    XIEventMask events{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
    XISelectEvents(display, DefaultRootWindow(display), &events, 1);
    // The keys held now; what changes from here on comes as events (queued ones replay in order).
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int k = 0; k < 256; ++k)
        m_held[static_cast<size_t>(k)] = (keys[k / 8] >> (k % 8)) & 1;
    if (!broken)
    {
        m_watching = true;
        if (m_onChange)
            m_onChange();
    }

    while (!broken && !m_stopping)
    {
        while (!broken && XPending(display) > 0)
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
        if (broken)
            break;
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents & (POLLERR | POLLHUP))
        {
            XPending(display);  // lets Xlib see the broken connection
            broken = true;
        }
    }
    m_watching = false;
    for (auto& key : m_held)
        key = false;
    if (m_onChange)
        m_onChange();
    XDisplayLoss::Forget(display);
    XCloseDisplay(display);
    return true;
}
