#pragma once
// Runs work on the thread that runs `io` and returns once it has run: at once when called there,
// else posted and waited for.

#include <functional>
#include <future>

#include <asio.hpp>

inline void RunOnIo(asio::io_context& io, const std::function<void()>& work)
{
    if (io.get_executor().running_in_this_thread())
    {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    asio::post(io, [&] {
        work();
        done.set_value();
    });
    finished.get();
}
