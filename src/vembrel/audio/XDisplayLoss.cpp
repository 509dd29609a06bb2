#include "vembrel/audio/XDisplayLoss.h"

#include <atomic>
#include <mutex>

#include <X11/Xlib.h>

namespace
{
// The key reader's shared connection and the key watcher's own.
constexpr int kSlots = 4;
std::atomic<Display*> sKept[kSlots];
XIOErrorHandler sPreviousIOErrorHandler = nullptr;

int OnIOError(Display* display)
{
    for (auto& kept : sKept)
        if (kept.load() == display)
            return 0;
    return sPreviousIOErrorHandler ? sPreviousIOErrorHandler(display) : 0;
}
}  // namespace

namespace XDisplayLoss
{
void Keep(Display* display, void (*onBroken)(Display*, void*), void* data)
{
    XSetIOErrorExitHandler(display, onBroken, data);
    for (auto& kept : sKept)
    {
        Display* none = nullptr;
        if (kept.compare_exchange_strong(none, display))
            break;
    }
    static std::once_flag installed;
    std::call_once(installed, [] { sPreviousIOErrorHandler = XSetIOErrorHandler(OnIOError); });
}

void Forget(Display* display)
{
    for (auto& kept : sKept)
    {
        Display* expected = display;
        if (kept.compare_exchange_strong(expected, nullptr))
            break;
    }
}
}  // namespace XDisplayLoss
