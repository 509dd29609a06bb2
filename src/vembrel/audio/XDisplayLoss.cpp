#include "vembrel/audio/XDisplayLoss.h"

#include <atomic>
#include <mutex>

#include <X11/Xlib.h>

namespace
{
// The key reader's connection and the key watcher's own (two per voice; a second voice may be
// starting while the first stops).
constexpr int kSlots = 8;
std::atomic<Display*> sKept[kSlots];
// Guards the installing and the putting back; the handler itself reads only the slots.
std::mutex sInstallMutex;
int sKeptCount = 0;
std::atomic<XIOErrorHandler> sPreviousIOErrorHandler{nullptr};

int OnIOError(Display* display)
{
    for (auto& kept : sKept)
        if (kept.load() == display)
            return 0;
    const XIOErrorHandler previous = sPreviousIOErrorHandler.load();
    return previous ? previous(display) : 0;
}
}  // namespace

namespace XDisplayLoss
{
void Keep(Display* display, void (*onBroken)(Display*, void*), void* data)
{
    XSetIOErrorExitHandler(display, onBroken, data);
    std::lock_guard lock(sInstallMutex);
    for (auto& kept : sKept)
    {
        Display* none = nullptr;
        if (kept.compare_exchange_strong(none, display))
            break;
    }
    if (sKeptCount++ == 0)
        sPreviousIOErrorHandler = XSetIOErrorHandler(OnIOError);
}

void Forget(Display* display)
{
    std::lock_guard lock(sInstallMutex);
    for (auto& kept : sKept)
    {
        Display* expected = display;
        if (kept.compare_exchange_strong(expected, nullptr))
            break;
    }
    if (sKeptCount == 0 || --sKeptCount > 0)
        return;
    // The host's handler again. One the host set after ours stays: it is the host's to keep.
    const XIOErrorHandler current = XSetIOErrorHandler(sPreviousIOErrorHandler.load());
    if (current != OnIOError)
        XSetIOErrorHandler(current);
    sPreviousIOErrorHandler = nullptr;
}
}  // namespace XDisplayLoss
