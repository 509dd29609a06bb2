/*
 * Ends the process by one of two routes, chosen by an atomic flag that is set but never cleared.
 */
#include "yarvik/services/ProgramEnd.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace ProgramEnd
{
namespace
{
std::atomic<bool> sSkipTeardown{false};
}

void skipTeardown() { sSkipTeardown = true; }

bool teardownSkipped() { return sSkipTeardown.load(); }

void exit(int status)
{
    if (!sSkipTeardown.load())
        std::exit(status);
    // _Exit need not flush buffered output, so that happens first.
    std::fflush(nullptr);
    std::_Exit(status);
}
}
