// A program whose sound service ends while Qt still loads one of its sounds, then ends as yarvik does:
//   stalled-thread   Qt's sample loading thread is stalled before the service loads anything, as a
//                    starved machine stalls it when the program stops right after its start;
//   unanswered-sound the service's sounds have loaded, then one is pointed at a loopback server that
//                    never answers.
// Prints "sound service gone" once the service has ended. Exit status 0, or 2 when the situation could
// not be set up.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QHostAddress>
#include <QSoundEffect>
#include <QTcpServer>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "yarvik/services/ProgramEnd.h"
#include "yarvik/sound/SoundService.h"

namespace
{
std::atomic<bool> sStalled{false};

void stallForEver(int)
{
    sStalled = true;
    for (;;)
        ::pause();
}

std::string readFirstLine(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The loading thread once it waits in its event loop's poll, where it holds no lock the rest of the
// program needs; 0 when it was not found. Qt names it "QSampleCache::LoadingThread" (the kernel keeps
// 15 characters).
pid_t idleLoadingThread()
{
    for (int attempt = 0; attempt < 2000; ++attempt)
    {
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        {
            if (readFirstLine(task.path() / "comm") != "QSampleCache::L")
                continue;
            const std::string syscall = readFirstLine(task.path() / "syscall");
            if (syscall.rfind("7 ", 0) == 0 || syscall.rfind("271 ", 0) == 0)  // poll, ppoll
                return std::stoi(task.path().filename().string());
        }
        QThread::msleep(5);
    }
    return 0;
}

// Stalls the loading thread for ever; false when it could not.
bool stallLoadingThread()
{
    const pid_t loader = idleLoadingThread();
    if (loader == 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = stallForEver;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR2, &action, nullptr);
    ::syscall(SYS_tgkill, ::getpid(), loader, SIGUSR2);
    while (!sStalled)
        QThread::msleep(1);
    return true;
}

// Lets the service's sounds load; false when they did not within a while.
bool loadAll(const QList<QSoundEffect*>& effects)
{
    const QDeadlineTimer deadline(20000);
    auto loading = [&] {
        return std::any_of(effects.begin(), effects.end(),
                           [](QSoundEffect* e) { return e->status() == QSoundEffect::Loading; });
    };
    while (loading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !loading();
}

int run(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    // A loopback server that accepts and never answers: a sound loaded from it loads for ever.
    QTcpServer silentServer;
    if (!silentServer.listen(QHostAddress::LocalHost))
        return 2;
    const QUrl unanswered(QStringLiteral("http://127.0.0.1:%1/unanswered.wav").arg(silentServer.serverPort()));

    // Keeps the loading thread up until it is stalled.
    QSoundEffect pending;
    if (mode == QLatin1String("stalled-thread"))
    {
        pending.setSource(unanswered);
        if (!stallLoadingThread())
            return 2;
    }
    else if (mode != QLatin1String("unanswered-sound"))
    {
        return 2;
    }

    {
        SoundService service;
        if (mode == QLatin1String("unanswered-sound"))
        {
            const QList<QSoundEffect*> effects = service.findChildren<QSoundEffect*>();
            if (effects.isEmpty() || !loadAll(effects))
                return 2;
            effects.first()->setSource(unanswered);
        }
    }
    std::printf("sound service gone\n");
    std::fflush(stdout);
    return 0;
}
}

int main(int argc, char* argv[]) { ProgramEnd::exit(run(argc, argv)); }
