/*
 * Starts the host program as a child process, waits for it to end and turns the files it leaves
 * behind into a HostRun that tests can query. The public runners all end in RunHost, which settles
 * the output path, forks and execs, may poll the growing output to time its signals, reaps the
 * child and only then parses the output. The queries scan those parsed lines in file order.
 * Standard error goes to a fixed name in the work folder, so runs sharing a folder must not
 * overlap.
 */
#include "standin/HostRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace standin::test
{

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "standin_test_XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteCslLibrary(const std::string& folder)
{
    // Both packages share this object: it turns from 0 to 90 degrees about the x axis as the gear
    // ratio goes from 0 to 1.
    const std::string obj = "I\n800\nOBJ\n\nANIM_begin\nANIM_rotate 1 0 0 0 90 0 1 libxplanemp/controls/gear_ratio\n"
                            "ANIM_hide 0 0 libxplanemp/controls/weight_on_wheels\nANIM_end\n";
    WriteFile(folder + "/airbus/a320.obj", obj);
    WriteFile(folder + "/airbus/xsb_aircraft.txt",
              "EXPORT_NAME airbus\n"
              "# the livery first, then the airline, then the plain type\n"
              "OBJ8_AIRCRAFT A320_DLH_AIAB\nOBJ8 SOLID YES a320.obj\nLIVERY A320 DLH D-AIAB\n\n"
              "OBJ8_AIRCRAFT A320_DLH\nOBJ8 SOLID YES a320.obj\nAIRLINE A320 DLH\n\n"
              "OBJ8_AIRCRAFT A320\nOBJ8 SOLID YES a320.obj\nICAO A320\n");
    WriteFile(folder + "/boeing/b738.obj", obj);
    WriteFile(folder + "/boeing/xsb_aircraft.txt",
              "OBJ8_AIRCRAFT B738_XYZ\nOBJ8 SOLID YES b738.obj\nAIRLINE B738 XYZ\n");
}

std::vector<JsonValue> HostRun::OfType(const std::string& type) const
{
    std::vector<JsonValue> out;
    for (const auto& l : lines)
        if (l["type"].Str() == type)
            out.push_back(l);
    return out;
}

JsonValue HostRun::SnapshotAt(double t) const
{
    // Each match replaces the one before, so the last in file order wins; for t = 2, lines at 1,
    // 2.0000005 and 3 give the second, as the tolerance absorbs rounding.
    JsonValue found;
    for (const auto& l : lines)
        if (l["type"].Str() == "snapshot" && l["t"].Num() <= t + 1e-6)
            found = l;
    return found;
}

JsonValue HostRun::Final() const
{
    for (const auto& l : lines)
        if (l["type"].Str() == "snapshot" && l["reason"].Str() == "final")
            return l;
    return {};
}

std::string HostRun::DebugText() const
{
    // Joined without separators, so a search also finds text that was split over two calls.
    std::string text;
    for (const auto& l : OfType("debug"))
        text += l["text"].Str();
    return text;
}

std::string HostProgramPath() { return STANDIN_HOST_PATH; }

namespace
{

// Runs the host program; when stop signals are given, sends them one after another once the output holds
// stopWhen.
HostRun RunHost(std::vector<std::string> args, const std::string& workDir, const std::vector<int>& stopSignals,
                const std::string& stopWhen)
{
    std::string output = workDir + "/out.jsonl";
    auto it = std::find(args.begin(), args.end(), "--output");
    if (it != args.end() && it + 1 != args.end())
    {
        output = *(it + 1);
    }
    else if (std::find(args.begin(), args.end(), "--help") == args.end())
    {
        args.push_back("--output");
        args.push_back(output);
    }
    // Output left by an earlier run could satisfy the wait for stopWhen at once, or be read back
    // as this run's lines.
    std::remove(output.c_str());
    const std::string errPath = workDir + "/stderr.txt";
    args.insert(args.begin(), HostProgramPath());
    auto start = std::chrono::steady_clock::now();
    const pid_t test = getpid();
    pid_t pid = fork();
    if (pid == 0)
    {
        // The host ends with the test, even when the test dies while waiting for it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took effect, no death signal would come; a changed parent
        // pid reveals that.
        if (getppid() != test)
            _exit(127);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        int out = open("/dev/null", O_WRONLY);
        dup2(out, 1);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    int wstatus = 0;
    if (!stopSignals.empty())
    {
        // Polls the output with a deadline; the signal goes out anyway when it passes, and the run's lines tell.
        const auto deadline = start + std::chrono::seconds(30);
        // Stops at the text, the deadline or the host's own end; an empty stopWhen matches at
        // once.
        while (ReadFile(output).find(stopWhen) == std::string::npos && std::chrono::steady_clock::now() < deadline &&
               waitpid(pid, &wstatus, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A few milliseconds apart: two signals pending at once are taken lowest number first, not as sent.
        for (size_t i = 0; i < stopSignals.size(); ++i)
        {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            kill(pid, stopSignals[i]);
        }
    }
    // When the polling loop has already reaped the host, this call fails and wstatus keeps what
    // the loop stored.
    waitpid(pid, &wstatus, 0);
    HostRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An exit code of 3 stays 3, while death by SIGKILL (9) gives 137.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.stderrText = ReadFile(errPath);
    std::istringstream lines(ReadFile(output));
    std::string line;
    while (std::getline(lines, line))
    {
        if (auto v = ParseJson(line))
            run.lines.push_back(*v);
        else
            run.stderrText += "\n(unparsable output line) " + line;
    }
    return run;
}

}  // namespace

HostRun RunHostProgram(std::vector<std::string> args, const std::string& workDir)
{
    return RunHost(std::move(args), workDir, {}, {});
}

HostRun RunHostProgramUntilSignal(std::vector<std::string> args, const std::string& workDir,
                                  const std::vector<int>& signals, const std::string& outputHas)
{
    return RunHost(std::move(args), workDir, signals, outputHas);
}

HostRun RunPlugin(const std::string& plugin, const std::string& scenario, const std::vector<std::string>& extra,
                  const std::string& workDir)
{
    WriteFile(workDir + "/scenario.txt", scenario);
    std::vector<std::string> args = {"--plugin",       plugin,       "--sim-dir",
                                     workDir + "/sim", "--scenario", workDir + "/scenario.txt"};
    // RunHost searches the whole list, so an "--output" among the extra arguments takes effect
    // too.
    args.insert(args.end(), extra.begin(), extra.end());
    return RunHostProgram(args, workDir);
}

}  // namespace standin::test
