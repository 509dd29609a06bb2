#pragma once
// A peer run by hand serves until SIGINT or SIGTERM. They are blocked before any thread starts, so
// that only the wait takes them and no other thread dies of them.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>

inline sigset_t BlockStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return set;
}

// Waits for one of the signals BlockStopSignals blocked and says which came.
inline void AwaitStopSignal(const sigset_t& set)
{
    int sig = 0;
    sigwait(&set, &sig);
    std::printf("stopping (%s)\n", strsignal(sig));
}
