#include "common/ASIOCore.h"

#include "common/LogUtility.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace
{
using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

struct IOCore
{
    asio::io_context context;
    std::mutex mutex;  // guards thread and guard (Initialize/Shutdown)
    std::unique_ptr<std::thread> thread;
    std::optional<WorkGuard> guard;
    std::atomic<bool> keepRunning{false};
    std::atomic<std::thread::id> threadId{};
};

// Made on first use and never destroyed at exit: sockets held by objects that are destroyed late
// at exit (in any order) still find their context alive. Only ASIOCore_Release frees it.
std::mutex gCoreMutex;
std::atomic<IOCore*> gCore{nullptr};

IOCore& Core()
{
    if (IOCore* core = gCore.load(std::memory_order_acquire))
        return *core;
    std::lock_guard<std::mutex> lock(gCoreMutex);
    if (!gCore.load())
        gCore.store(new IOCore, std::memory_order_release);
    return *gCore.load();
}

// Joins a thread still running when the process ends or the library is unloaded.
struct ShutdownAtExit
{
    ~ShutdownAtExit() { ASIOCore_Shutdown(); }
} shutdownAtExit;

void ThreadRoutine()
{
    IOCore& core = Core();
    core.threadId.store(std::this_thread::get_id());
    while (core.keepRunning.load())
    {
        try
        {
            core.context.run();  // blocks: the work guard keeps it from returning while idle
        }
        catch (const std::exception& e)
        {
            // Handlers catch their own; this only keeps a stray exception from ending the thread.
            sLog->Error("ASIOCore: unhandled exception in a handler: %s", e.what());
            continue;
        }
        if (!core.keepRunning.load())
            break;
        core.context.restart();
    }
    sLog->Info("ASIOCore: Terminated.");
    core.threadId.store(std::thread::id());
}
}  // namespace

asio::io_context& ASIOCore_IOContext() { return Core().context; }

void ASIOCore_Initialize()
{
    sLog->Info("ASIOCore: Initializing ...");
    IOCore& core = Core();
    std::lock_guard<std::mutex> lock(core.mutex);
    if (core.thread)
        return;  // one I/O thread per process
    core.context.restart();
    core.guard.emplace(core.context.get_executor());
    core.keepRunning.store(true);
    try
    {
        core.thread = std::make_unique<std::thread>(ThreadRoutine);
    }
    catch (...)
    {
        core.keepRunning.store(false);
        core.guard.reset();
        throw;
    }
}

void ASIOCore_Shutdown()
{
    if (!gCore.load())
        return;  // never used (or released): nothing runs
    IOCore& core = Core();
    if (ASIOCore_IsIOThread())
    {
        sLog->Error("ASIOCore: Shutdown called on the I/O thread; ignored");
        return;
    }
    std::lock_guard<std::mutex> lock(core.mutex);
    core.keepRunning.store(false);
    core.guard.reset();
    core.context.stop();
    if (core.thread)
    {
        core.thread->join();
        core.thread.reset();
    }
    core.context.restart();  // runnable again for a later Initialize; queued work is kept
}

bool ASIOCore_IsRunning()
{
    IOCore& core = Core();
    std::lock_guard<std::mutex> lock(core.mutex);
    return core.thread != nullptr;
}

bool ASIOCore_IsIOThread()
{
    IOCore* core = gCore.load();
    return core && core->threadId.load() == std::this_thread::get_id();
}

void ASIOCore_WaitForRunningHandlers()
{
    if (!gCore.load() || ASIOCore_IsIOThread() || !ASIOCore_IsRunning())
        return;
    auto passed = std::make_shared<std::promise<void>>();
    std::future<void> reached = passed->get_future();
    asio::post(Core().context, [passed] { passed->set_value(); });
    // Handlers never block for long; one that does is reported rather than waited for without end.
    constexpr auto kLongest = std::chrono::seconds(10);
    if (reached.wait_for(kLongest) != std::future_status::ready)
        sLog->Error("ASIOCore: the I/O thread did not finish its handlers within %d seconds",
                    static_cast<int>(kLongest.count()));
}

void ASIOCore_Release()
{
    ASIOCore_Shutdown();
    std::lock_guard<std::mutex> lock(gCoreMutex);
    delete gCore.exchange(nullptr);
}

asio::ip::basic_endpoint<asio::ip::udp>
getUDPEndpoint(asio::ip::basic_resolver<asio::ip::udp, asio::any_io_executor>& resolver, const std::string& host,
               const std::string& port)
{
    asio::ip::udp::resolver::results_type results;
    try
    {
        results = resolver.resolve(host, port);
    }
    catch (const std::exception&)
    {
        throw ResolverException(host, port);
    }
    for (const auto& entry : results)
    {
        if (entry.endpoint().address().is_v4())
            return entry.endpoint();
    }
    throw ResolverException(host, port);
}
