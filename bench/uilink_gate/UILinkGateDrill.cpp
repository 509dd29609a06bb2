// The UI link gate drill: how often the pilot's user interface gets in while strangers crowd the
// plugin's door. Each case runs one or more plugin builds, one after another, each in a fresh
// headless host listening on loopback; strangers come from 127.0.0.2 to 127.0.0.31, the pilot
// from an address of its own (one that has given the key before, or a new one). Prints one line
// per case and build: "<case> | <build> | pilot in N of T".
//
//   bench_uilink_gate_drill --host standin_host --plugin new=libvembrel_xpl_400.so
//       [--plugin old=/other/tree/libvembrel_xpl_400.so] [--tries 30] [--port 48290] [--case NAME]
//
// Bounded: every try waits at most 5 s, every case at most a few minutes; loopback only.
#include "UILinkStrangers.h"

#include "protocol/UILinkDefaults.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kKey(UILinkDefaults::AuthenticationKey);
constexpr double kDisableAt = 4.0;  // seconds into the host's run: the plugin is disabled...
constexpr double kEnableAt = 5.0;   // ... and enabled again

// Whether something listens on 127.0.0.1:port (a connection from 127.0.0.250 that says nothing).
bool Listening(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.250", &local.sin_addr);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    remote.sin_port = htons(port);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
                    connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    close(fd);
    return ok;
}

bool WaitListening(uint16_t port, bool listening, std::chrono::milliseconds patience)
{
    const auto until = Clock::now() + patience;
    while (Clock::now() < until)
    {
        if (Listening(port) == listening)
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// The plugin in the headless host, for one case.
class Host
{
public:
    Host(const std::string& host, const std::string& plugin, uint16_t port, bool disableAndEnable)
    {
        m_dir = std::filesystem::temp_directory_path() / ("tarvelin_gate_drill_" + std::to_string(getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        std::ofstream scenario(m_dir / "scenario.txt");
        scenario << "t=0 position 48.35 11.78 1500\n";
        if (disableAndEnable)
            scenario << "t=" << kDisableAt << " disable\nt=" << kEnableAt << " enable\n";
        scenario.close();
        m_pid = fork();
        if (m_pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // the host goes with the drill, however it ends
            setenv("TARVELIN_XPL_UILINK_PORT", std::to_string(port).c_str(), 1);
            setenv("TARVELIN_XPL_VOICE", "recording", 1);
            const int quiet = open("/dev/null", O_WRONLY);  // the plugin's log is in the sim folder
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string sim = (m_dir / "sim").string(), file = (m_dir / "scenario.txt").string(),
                              out = (m_dir / "out.jsonl").string();
            execl(host.c_str(), host.c_str(), "--plugin", plugin.c_str(), "--sim-dir", sim.c_str(), "--scenario",
                  file.c_str(), "--run-time", "900", "--output", out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Host()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

private:
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
};

struct Case
{
    const char* name;
    const char* pilot;                    // the pilot's address
    bool keyFirst;                        // the pilot gives its key once before the strangers come
    bool disableAndEnable;                // the plugin is disabled and enabled after that key
    std::chrono::milliseconds byteEvery;  // the strangers' (0: silent, coming back at once)
};

const Case kCases[] = {
    {"new address, silent strangers churning (30 addresses x 2)", "127.0.0.101", false, false, 0ms},
    {"known address after a disable and enable, silent strangers churning", "127.0.0.1", true, true, 0ms},
    {"new address, strangers sending a byte every 2 ms", "127.0.0.102", false, false, 2ms},
    {"new address, strangers sending a byte every 0.5 s", "127.0.0.103", false, false, 500ms},
    {"known address, strangers sending a byte every 2 ms", "127.0.0.1", true, false, 2ms},
};

// The pilot's tries in one case; nothing when the plugin did not come up.
std::optional<int> Run(const Case& c, const std::string& host, const std::string& plugin, uint16_t port, int tries)
{
    Host running(host, plugin, port, c.disableAndEnable);
    if (!WaitListening(port, true, 20s))
        return std::nullopt;
    if (c.keyFirst && PilotTry(c.pilot, port, kKey) != PilotOutcome::In)
        return std::nullopt;
    if (c.disableAndEnable && !(WaitListening(port, false, 20s) && WaitListening(port, true, 20s)))
        return std::nullopt;
    UILinkStrangers::Crowd crowd;
    crowd.byteEvery = c.byteEvery;
    UILinkStrangers strangers(port, crowd);
    // Every stranger has come at least once (silent ones wait for the plugin to close them).
    strangers.WaitForConnections(static_cast<uint64_t>(crowd.addresses * crowd.connectionsPerAddress),
                                 Clock::now() + 10s);
    std::this_thread::sleep_for(1500ms);  // past the key grace: the crowd is settled at the door
    return PilotTries(c.pilot, port, kKey, tries);
}
}  // namespace

int main(int argc, char** argv)
{
    std::string host;
    std::vector<std::pair<std::string, std::string>> plugins;  // name, path
    int tries = 30;
    uint16_t port = 48290;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--host")
            host = value;
        else if (option == "--plugin")
        {
            const auto eq = value.find('=');
            plugins.emplace_back(eq == std::string::npos ? value : value.substr(0, eq),
                                 eq == std::string::npos ? value : value.substr(eq + 1));
        }
        else if (option == "--tries")
            tries = std::atoi(value.c_str());
        else if (option == "--port")
            port = static_cast<uint16_t>(std::atoi(value.c_str()));
        else if (option == "--case")
            only = value;
        else
        {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    if (host.empty() || plugins.empty() || tries <= 0 || tries > 1000)
    {
        std::fprintf(stderr,
                     "usage: %s --host standin_host --plugin [name=]path [--plugin ...] [--tries 30] "
                     "[--port 48290] [--case text]\n",
                     argv[0]);
        return 2;
    }
    int failures = 0;
    for (const Case& c : kCases)
    {
        if (!only.empty() && std::string(c.name).find(only) == std::string::npos)
            continue;
        for (const auto& [name, path] : plugins)
        {
            const auto start = Clock::now();
            const auto in = Run(c, host, path, port, tries);
            const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
            if (in)
                std::printf("%s | %s | pilot in %d of %d (%.0f s)\n", c.name, name.c_str(), *in, tries, seconds);
            else
            {
                std::printf("%s | %s | the plugin did not come up as the case needs\n", c.name, name.c_str());
                ++failures;
            }
            std::fflush(stdout);
        }
    }
    return failures ? 1 : 0;
}
