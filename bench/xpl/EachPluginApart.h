#pragma once
// Runs a bench's measurement once per plugin given, each in a process of its own: two builds of one
// library (an older one and this one, to compare them in one run) never share a process.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace benchlink
{

// Runs `measure` in a child process of its own; its exit status (1 when it did not exit).
inline int RunApart(const std::function<int()>& measure)
{
    const pid_t child = ::fork();
    if (child == 0)
        std::_Exit(measure());
    int childStatus = 0;
    ::waitpid(child, &childStatus, 0);
    return WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : 1;
}

// 0 when every measurement returned 0.
inline int MeasureEachApart(const std::vector<std::string>& plugins,
                            const std::function<int(const std::string& plugin)>& measure)
{
    int status = 0;
    for (const auto& plugin : plugins)
        if (RunApart([&] { return measure(plugin); }) != 0)
            status = 1;
    return status;
}

}  // namespace benchlink
