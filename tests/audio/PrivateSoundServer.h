#pragma once
// A private PulseAudio server for tests: two null sinks ("vsink" the default output, "vmic" whose
// monitor serves as a microphone) under a runtime directory of its own. It is a child of the test
// process that ends with it, even when the test is killed.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace HeadlessAudio
{
inline std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

class PulseAudio
{
public:
    enum class Transfer
    {
        SharedMemory,  // what a desktop's sound server offers
        // Audio over the socket only. For tests that kill the server while a client captures: with
        // shared memory the sound library's own teardown of the dead connection can wait forever for
        // a block the capture element still holds (a fault of the library, not of the client).
        SocketOnly,
    };

    explicit PulseAudio(Transfer transfer = Transfer::SharedMemory) : m_transfer(transfer)
    {
        char pattern[] = "/tmp/tarvelin-pulse-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp");
        m_dir = pattern;
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        unsetenv("PULSE_SERVER");
        const std::string home = m_dir + "/home";
        mkdir(home.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        Start();
    }
    ~PulseAudio()
    {
        Kill(SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // By default the server ends as a crash would end it (its clients see the connection break).
    void Kill(int signal = SIGKILL)
    {
        if (m_pid > 0)
        {
            kill(m_pid, signal);
            kill(m_pid, SIGCONT);  // a frozen server takes the signal too
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    // The server stops answering, its sockets still open (SIGSTOP); a Kill still ends it.
    void Freeze()
    {
        if (m_pid > 0)
            kill(m_pid, SIGSTOP);
    }

    // A frozen server runs on.
    void Thaw()
    {
        if (m_pid > 0)
            kill(m_pid, SIGCONT);
    }

    pid_t pid() const { return m_pid; }

    // Starts the server in this object's runtime directory (the same socket as before a Kill).
    void Start()
    {
        // A child of this process (not a daemon), so it ends with the test even when the test aborts.
        m_pid = fork();
        if (m_pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGKILL);  // a frozen server would not act on SIGTERM
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const char* shm = m_transfer == Transfer::SocketOnly ? "--disable-shm=yes" : "--disable-shm=no";
            execlp("pulseaudio", "pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", shm,
                   "--load=module-native-protocol-unix",
                   "--load=module-null-sink sink_name=vsink sink_properties=device.description=VoiceOut",
                   "--load=module-null-sink sink_name=vmic sink_properties=device.description=VoiceMic", nullptr);
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // A question the server does not answer is given up and asked again: pactl itself waits
        // without a limit.
        while (Run("timeout -k 1 5 pactl list short sinks 2>/dev/null").find("vmic") == std::string::npos)
        {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error("PulseAudio did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    const Transfer m_transfer;
    std::string m_dir;
    pid_t m_pid = -1;
};

}  // namespace HeadlessAudio
