#pragma once
// A private sound server and display for voice tests: PulseAudio with two null sinks ("vsink" the
// pilot's output, "vmic" whose monitor is the microphone, see PrivateSoundServer.h), and an Xvfb on
// a free display; plus a key held through XTEST, a tone into the microphone and a recorder of what
// the client plays.

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// Xlib defines Bool as a macro; nothing below needs it and it clashes with other names.
#undef Bool
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include "PrivateSoundServer.h"

namespace HeadlessAudio
{
// Xvfb chooses its own free display (-displayfd) and reports it once it accepts connections, so no
// probe connection is needed; -noreset keeps it from resetting whenever its last client leaves
// (which made the next XOpenDisplay fail now and then).
class Xvfb
{
public:
    Xvfb()
    {
        int ready[2];
        if (pipe(ready) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0)
        {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(ready[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(ready[1]);
        std::string number;
        // Xvfb compiles its keymap before it reports: seconds on a busy machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool ended = false;
        while (number.empty() || number.back() != '\n')
        {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd pfd{ready[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char c;
            if (read(ready[0], &c, 1) != 1)
            {
                ended = true;  // before it reported a display
                break;
            }
            number += c;
        }
        close(ready[0]);
        if (number.empty() || number.back() != '\n')
        {
            Stop();
            throw std::runtime_error(ended ? "Xvfb ended before it reported a display"
                                           : "Xvfb reported no display within 30 s");
        }
        number.pop_back();
        m_display = ":" + number;
        setenv("DISPLAY", m_display.c_str(), 1);
    }
    ~Xvfb() { Stop(); }
    const std::string& display() const { return m_display; }

private:
    void Stop()
    {
        // Once this server is gone its number is free for another test's server: a program that
        // reconnects must not find that one under DISPLAY before the next server of its own.
        if (const char* current = std::getenv("DISPLAY"); current && !m_display.empty() && m_display == current)
            unsetenv("DISPLAY");
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    std::string m_display;
    pid_t m_pid = -1;
};

// Holds keys down through XTEST for as long as it lives (its own display connection).
class KeyHolder
{
public:
    KeyHolder() : m_display(XOpenDisplay(nullptr))
    {
        // Never hand Xlib a null display: it would crash inside the first call.
        if (!m_display)
            throw std::runtime_error("KeyHolder: cannot open the display");
    }
    ~KeyHolder()
    {
        for (int k : m_held)
            XTestFakeKeyEvent(m_display, k, False, 0);
        XFlush(m_display);
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }
    void Press(int keycode)
    {
        XTestFakeKeyEvent(m_display, keycode, True, 0);
        XSync(m_display, False);
        m_held.push_back(keycode);
    }
    void Release(int keycode)
    {
        XTestFakeKeyEvent(m_display, keycode, False, 0);
        XSync(m_display, False);
        m_held.erase(std::remove(m_held.begin(), m_held.end(), keycode), m_held.end());
    }

private:
    Display* m_display;
    std::vector<int> m_held;
};

// A sine tone played into a sink (the "microphone" is vmic).
class TonePlayer
{
public:
    TonePlayer(double hz, double volume, const std::string& sink = "vmic")
    {
        const std::string launch = "audiotestsrc is-live=true wave=sine freq=" + std::to_string(hz) +
                                   " volume=" + std::to_string(volume) +
                                   " ! audio/x-raw,rate=8000,channels=1 ! pulsesink device=" + sink;
        m_pipeline = gst_parse_launch(launch.c_str(), nullptr);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~TonePlayer()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

private:
    GstElement* m_pipeline;
};

// Records a source (default: what the client plays into vsink) at 8000 Hz mono.
class Recorder
{
public:
    explicit Recorder(const std::string& source = "vsink.monitor")
    {
        const std::string launch = "pulsesrc device=" + source +
                                   " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=8000,channels=1 "
                                   "! appsink name=sink emit-signals=true sync=false";
        m_pipeline = gst_parse_launch(launch.c_str(), nullptr);
        GstElement* sink = gst_bin_get_by_name(GST_BIN(m_pipeline), "sink");
        g_signal_connect(sink, "new-sample", G_CALLBACK(OnSample), this);
        gst_object_unref(sink);
        gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    }
    ~Recorder()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }

    size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_samples.size();
    }
    // Samples recorded from position `from` on.
    std::vector<int16_t> since(size_t from)
    {
        std::lock_guard lock(m_mutex);
        if (from >= m_samples.size())
            return {};
        return std::vector<int16_t>(m_samples.begin() + static_cast<std::ptrdiff_t>(from), m_samples.end());
    }
    // Waits until the source delivers (pulsesrc on a monitor starts late).
    bool WaitRunning(std::chrono::seconds timeout = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (size() < 800 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return size() >= 800;
    }

private:
    static GstFlowReturn OnSample(GstElement* sink, gpointer data)
    {
        auto* self = static_cast<Recorder*>(data);
        GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
        if (!sample)
            return GST_FLOW_OK;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ))
        {
            std::lock_guard lock(self->m_mutex);
            const auto* s = reinterpret_cast<const int16_t*>(map.data);
            self->m_samples.insert(self->m_samples.end(), s, s + map.size / 2);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    GstElement* m_pipeline;
    std::mutex m_mutex;
    std::vector<int16_t> m_samples;
};

inline double Rms(const std::vector<int16_t>& s)
{
    double sum = 0;
    for (int16_t v : s)
        sum += double(v) * v;
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

// Strength of one frequency in the samples (Goertzel), as an amplitude.
inline double ToneAmplitude(const std::vector<int16_t>& s, double hz, double rate = 8000.0)
{
    if (s.empty())
        return 0.0;
    const double w = 2 * M_PI * hz / rate;
    const double coefficient = 2 * std::cos(w);
    double q1 = 0, q2 = 0;
    for (int16_t v : s)
    {
        const double q0 = coefficient * q1 - q2 + v;
        q2 = q1;
        q1 = q0;
    }
    const double power = q1 * q1 + q2 * q2 - coefficient * q1 * q2;
    return 2 * std::sqrt(std::max(power, 0.0)) / double(s.size());
}

// The tone's amplitude in each 50 ms stretch of the samples.
inline std::vector<double> ToneStretches(const std::vector<int16_t>& s, double hz, double rate = 8000.0)
{
    const auto stretch = static_cast<std::ptrdiff_t>(rate / 20);
    std::vector<double> levels;
    for (auto at = s.begin(); s.end() - at >= stretch; at += stretch)
        levels.push_back(ToneAmplitude(std::vector<int16_t>(at, at + stretch), hz, rate));
    return levels;
}

// The tone's level in what was played, taken over the 50 ms stretches in which it sounds (above
// `present`): the upper quartile of those; `sounding` tells how many there were. On a busy machine
// the sound server runs dry now and then and a starved recorder loses what it could not read in
// time, so a second of recording may hold gaps of any length: a stretch with a gap or a phase jump
// only reads lower, and one without the tone tells nothing of its level (a single transform over
// the whole would let gaps and jumps cancel part of the tone).
inline double ToneLevel(const std::vector<int16_t>& s, double hz, double present = 1000.0, size_t* sounding = nullptr)
{
    std::vector<double> levels = ToneStretches(s, hz);
    levels.erase(std::remove_if(levels.begin(), levels.end(), [present](double l) { return l <= present; }),
                 levels.end());
    if (sounding)
        *sounding = levels.size();
    if (levels.empty())
        return 0.0;
    const auto quartile = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() * 3 / 4);
    std::nth_element(levels.begin(), quartile, levels.end());
    return *quartile;
}

// Polls a condition until it holds or the time is up.
template <typename F>
bool WaitFor(F condition, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
// How many lines of a log's text hold `part`.
inline size_t CountLines(const std::string& text, const std::string& part)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos)
            ++count;
    return count;
}
}  // namespace HeadlessAudio
