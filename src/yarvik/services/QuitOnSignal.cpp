#include "yarvik/services/QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace QuitOnSignal
{
namespace
{
int sPipe[2] = {-1, -1};
bool sRequested = false;

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(sPipe[1], &byte, 1);  // async-signal-safe
}
}

bool requested() { return sRequested; }

void install(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(sPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        notifier->setEnabled(false);
        char byte;
        [[maybe_unused]] const ssize_t got = ::read(sPipe[0], &byte, 1);
        sRequested = true;
        // exit, not quit: quit asks the windows first, and the main window refuses to close while
        // the network session is up (it asks the pilot instead).
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
}
