#pragma once
// CPU time of another process read from /proc: in total (threads that ended included), by thread
// name, and of one thread at the scheduler's resolution.
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace ProcessCpu
{
// utime + stime of a /proc stat line, in seconds.
inline double StatLineSeconds(const std::string& stat)
{
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)
        fields >> skip;
    unsigned long utime = 0, stime = 0;
    fields >> utime >> stime;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds per thread name of a process (threads of one name are added up).
inline std::map<std::string, double> ByThread(pid_t pid)
{
    std::map<std::string, double> result;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir)
        return result;
    while (dirent* entry = readdir(dir))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string stat;
        std::getline(std::ifstream(tasks + "/" + entry->d_name + "/stat"), stat);
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        result[stat.substr(open + 1, close - open - 1)] += StatLineSeconds(stat);
    }
    closedir(dir);
    return result;
}

// CPU seconds of a /proc stat file: the whole process (threads that ended included) or one thread.
inline double Stat(const std::string& path)
{
    std::string stat;
    std::getline(std::ifstream(path), stat);
    return StatLineSeconds(stat);
}

inline double Process(pid_t pid) { return Stat("/proc/" + std::to_string(pid) + "/stat"); }

// CPU seconds of one thread in nanoseconds' resolution (the scheduler's run time), where the
// clock ticks of its stat file (10 ms) would hide a cost of a few microseconds a frame.
inline double ThreadRunTime(const std::string& schedstat)
{
    double nanoseconds = 0;
    std::ifstream(schedstat) >> nanoseconds;
    return nanoseconds / 1e9;
}
}  // namespace ProcessCpu
