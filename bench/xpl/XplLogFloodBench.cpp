// What hostile peers at full rate leave in the plugin's log file: how many bytes it takes, when it
// reaches its 16 MiB cap, and whether the session's start and its last lines are in it.
//
//   bench_xpl_log_flood [--seconds N] [--only network|ui|driven] [PLUGIN.so ...]
//
// The drills, each plugin given (this build's by default) in a process of its own, in the stand-in
// host on the real clock:
//   network  the test network server sends 400 chat lines of 60,000 characters, then chat, ATIS
//            and unknown lines of that length for N seconds (default 30), paced by pings so that
//            the plugin reads them as fast as it can; then it drops the connection and the
//            interface leaves.
//   ui link  an authenticated interface sends 25 kinds of value of up to 250 characters, as fast
//            as the plugin reads them, for N seconds; then it leaves.
// Then ten minutes of both floods on a driven clock, through this build's logger with the call
// sites' own line formats (the plugin's clock cannot be driven).

#include "EachPluginApart.h"
#include "PluginHost.h"
#include "UILinkFrames.h"

#include "TestNetworkServer.h"
#include "TestUiClient.h"
#include "common/ASIOCore.h"
#include "common/LogUtility.h"

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace
{

// The driven drill hands this cap to its logger. The plugin drills only compare the plugin's file
// with it, so it has to match the cap the plugin was built with.
constexpr size_t kCap = 16 * 1024 * 1024;
// A file this close to its cap has reached it (the next lines do not fit).
constexpr size_t kNearCap = kCap - 128 * 1024;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Binary mode keeps the string's size equal to the bytes on disk. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// An error, such as a file that does not exist yet, counts as size 0 and so as far from the cap.
size_t FileSize(const fs::path& path)
{
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

// The plugin names its log file in the simulator's log.
fs::path PluginLogPath()
{
    const std::string log = standin::DebugLogText();
    const std::string marker = "Vembrel log file created in ";
    // The last mention wins, in case the log names more than one file. With no mention the path
    // comes back empty.
    const size_t at = log.rfind(marker);
    if (at == std::string::npos)
        return {};
    const size_t start = at + marker.size();
    // When no newline follows the name, find gives npos and the length becomes huge; substr then
    // simply stops at the end of the text.
    return log.substr(start, log.find('\n', start) - start);
}

// The last line that is not empty, without its newline and cut to 120 characters so that a flood
// line does not fill the report.
std::string LastLine(const std::string& text)
{
    const size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos)
        return {};
    const size_t start = text.rfind('\n', end);
    // For "a\nbcd\n" end is 4 and start 1, giving 3 characters from index 2: "bcd". With no
    // newline before the line, start is npos and the unsigned subtraction wraps to end + 1, which
    // is again the line's length.
    return text.substr(start == std::string::npos ? 0 : start + 1, std::min<size_t>(end - start, 120));
}

// Watches the file's size as a flood goes on: when it first came near the cap.
struct CapWatch
{
    // The clock starts when the watch is made, so make it right before the flood; the drills also
    // measure the flood's length from here.
    Clock::time_point start = Clock::now();
    // Seconds from start to the first look that found the file near the cap; negative while that
    // has not happened.
    double reachedAfter = -1;
    void Look(const fs::path& path)
    {
        // Only the first hit is kept. It is as exact as the looks are frequent: once per batch in
        // the network drill, about every 100 ms in the UI drill.
        if (reachedAfter < 0 && FileSize(path) >= kNearCap)
            reachedAfter = Seconds(Clock::now() - start);
    }
};

// Call it once the plugin is disabled, so that the closing lines had their chance to be written.
// floodSeconds is a divisor and must be above zero.
void Report(const char* drill, const fs::path& path, const CapWatch& watch, double floodSeconds,
            const std::vector<const char*>& lastLines)
{
    const std::string file = ReadFile(path);
    std::printf("  %s: %zu bytes in the log file (%.1f KiB/s over %.1f s of flood), ", drill, file.size(),
                file.size() / 1024.0 / floodSeconds, floodSeconds);
    // Without a hit the time is projected from the average rate: 1 MiB in 30 s would need 480 s
    // for 16 MiB.
    if (watch.reachedAfter >= 0)
        std::printf("cap reached after %.1f s\n", watch.reachedAfter);
    else
        std::printf("cap not reached (at that rate after %.0f s)\n", kCap / (file.size() / floodSeconds));
    // This search and those below depend on the exact wording of the log lines: reword one in the
    // plugin and the answer turns to NO although the line was written.
    std::printf("    session start in the file: %s\n",
                file.find("[INF] Starting ZARN Vembrel for X-Plane") != std::string::npos ? "yes" : "NO");
    for (const char* line : lastLines)
        std::printf("    \"%s\" in the file: %s\n", line, file.find(line) != std::string::npos ? "yes" : "NO");
    std::printf("    cut notes: %s; last line: %s\n",
                file.find("were cut here to keep the newest lines") != std::string::npos ? "yes" : "none",
                LastLine(file).c_str());
    // The plugin drills run in a child that ends with _Exit, which does not flush stdio; without
    // this the report could be lost.
    std::fflush(stdout);
}

// ------------------------------------------------------------------------------------- network

int NetworkDrill(const std::string& plugin, int seconds)
{
    ASIOCore_Initialize();
    TestNetworkServer server;
    server.Start();
    xpltest::PluginHost host(plugin);
    if (host.id < 0 || !host.Enable())
    {
        std::fprintf(stderr, "cannot load the plugin: %s\n", host.loadError.c_str());
        return 1;
    }
    const fs::path logPath = PluginLogPath();
    auto ui = TestUiClient::Connect("127.0.0.1", host.uiPort);
    // The client is only polled, with a wait of zero, because the simulator's frames run on this
    // same thread: a blocking wait would stop them.
    if (!host.RunUntil([&] { return ui->WaitFor([](const auto& r) { return r.kind == "auth"; }, 0ms); }))
        return 1;
    // OWN1 is the callsign that the flood's lines and pings are addressed to, and the port leads
    // the plugin to the test server.
    ui->Send_DATUM_ZARN_CREDENTIALS("OWN1", "1000001", "secret", "Test Pilot", "B738", false, false, false, "127.0.0.1",
                                    server.Port());
    ui->Send_CL_NETWORK_CONTROL(true);
    // The 1 here and in the calls below picks the plugin's connection at the server. The flood
    // waits until the login has got as far as its proof.
    if (!host.RunUntil([&] { return server.Login(1).proofSent; }, 10s))
    {
        std::fprintf(stderr, "the plugin did not log in\n");
        return 1;
    }
    host.RunFor(500ms);

    const std::string text(60000, 'x');
    // Line starts, each to be followed by the long text: a message to the own callsign, to a
    // frequency, to all, a wallop, from the server, to another callsign, and an ATIS line. The
    // first format list in DrivenDrills follows the same order.
    const std::vector<std::string> kinds = {
        "#TMEDDF_TWR:OWN1:", "#TMEDDF_TWR:@19400:",       "#TMSUP:*:", "#TMSUP:*S:", "#TMSERVER:OWN1:",
        "#TMEDDF_TWR:DLH1:", "$CREDDF_ATIS:OWN1:ATIS:T:",
    };
    CapWatch watch;
    int token = 0;
    // Each batch ends with a ping; its answer says the plugin has read the batch.
    const auto batch = [&](const std::vector<std::string>& lines) {
        for (const auto& line : lines)
            server.Send(line, 1);
        // Every ping gets a higher number. The answer is matched by prefix, and no earlier,
        // smaller number can begin with the new one, so an old answer never passes for this one.
        const std::string t = std::to_string(++token);
        server.Send("$PISERVER:OWN1:" + t, 1);
        // Frames keep running while the answer is awaited. After 30 s without one the batch fails
        // and the drill ends with 1.
        const bool read = host.RunUntil([&] { return server.WaitForPrefix("$POOWN1:SERVER:" + t, 0ms); }, 30s);
        watch.Look(logPath);
        return read;
    };
    // 20 batches of 20 lines of a single kind: 24,000,000 characters of text, more than the whole
    // cap holds if every line were logged.
    for (int i = 0; i < 400; i += 20)
        if (!batch(std::vector<std::string>(20, kinds[0] + text)))
            return 1;
    // The time counts from the watch's start, so the 400 opening lines use up part of it.
    for (int n = 0; Clock::now() - watch.start < std::chrono::seconds(seconds); ++n)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < 20; ++i)
            lines.push_back(i % 8 == 7 ? "#ZZUNKNOWN" + std::to_string(n) + ":OWN1:" + text
                                       : kinds[static_cast<size_t>(i) % kinds.size()] + text);
        if (!batch(lines))
            return 1;
    }
    const double flood = Seconds(Clock::now() - watch.start);

    // The session ends in steps, with frames after each, so that the plugin can notice and log the
    // broken connection and then the interface's leaving before it is disabled.
    server.CloseConnection(1);
    host.RunFor(1s);
    ui.reset();
    host.RunFor(500ms);
    host.Disable();
    Report("network", logPath, watch, flood, {"The connection to the network server broke", "UI Client disconnected"});
    fs::remove(logPath);
    ASIOCore_Shutdown();
    return 0;
}

// ------------------------------------------------------------------------------------- UI link

// Rounds of 25 kinds of value, each of up to 250 characters and different every round.
std::vector<uint8_t> UiFlood(int rounds)
{
    benchlink::FrameRecorder r;
    for (int i = 0; i < rounds; ++i)
    {
        // The round number leads, so the text differs in every round even after being cut: round
        // 12 gives "12" and 212 v's, and s becomes "12vvvvv".
        const std::string v = std::to_string(i) + std::string(static_cast<size_t>(200 + i % 50), 'v');
        const std::string s = v.substr(0, 7);
        r.Send_CL_TEXT_MESSAGE("DLH" + s, v);
        r.Send_CL_RADIO_TUNE_FREQ(1, static_cast<uint32_t>(118000 + i % 1000));
        r.Send_CL_REQUEST_ATIS(v);
        r.Send_CL_REQUEST_METAR(v);
        r.Send_CL_REQUEST_TAF(v);
        r.Send_CL_REQUEST_AIRPORT_ATC(v);
        r.Send_CL_WALLOP(v);
        r.Send_CL_KILL(s, v);
        r.Send_CL_REQUEST_INFO(v);
        r.Send_CL_BROADCAST_MESSAGE(v);
        r.Send_CL_REQUEST_DEL_TEST_AIRCRAFT(v);
        // Values with a small range cannot be unique, but they still differ from the round before:
        // the switches flip, and the volume repeats only after 101 rounds.
        r.Send_DATUM_XPDR_CODE_A(static_cast<uint16_t>(i % 7777));
        r.Send_DATUM_RADIO_ACTIVEINDEX(static_cast<uint8_t>(1 + i % 2));
        r.Send_DATUM_RADIO_DUAL_RECEIVE(i % 2 == 0);
        r.Send_DATUM_ZARN_USE_VOICE(i % 3);
        r.Send_DATUM_ZARN_CREDENTIALS(s, s, s, s, v, false, false, false, "127.0.0.1", 1);
        r.Send_DATUM_ZARN_KIV(v);
        r.Send_DATUM_AUDIO_INPUT(v);
        r.Send_DATUM_AUDIO_OUTPUT(v);
        r.Send_DATUM_AUDIO_PTT(v);
        r.Send_DATUM_AUDIO_EFFECTS(i % 2 == 0);
        r.Send_DATUM_RADIO_VOLUME(1, static_cast<uint8_t>(i % 101));
        r.Send_DATUM_AC_LABEL(i % 2 == 0);
        r.Send_DATUM_FLIGHT_PLAN(v);       // the plugin's own datum: refused
        r.Send_DATUM_NETWORK_CALLSIGN(v);  // likewise
    }
    return r.bytes;
}

int UiDrill(const std::string& plugin, int seconds)
{
    xpltest::PluginHost host(plugin);
    if (host.id < 0 || !host.Enable())
    {
        std::fprintf(stderr, "cannot load the plugin: %s\n", host.loadError.c_str());
        return 1;
    }
    const fs::path logPath = PluginLogPath();
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    if (!benchlink::ConnectWithKey(socket, host.uiPort, [&] { host.Frame(); }))
        return 1;
    std::error_code error;
    // Frames for the plugin to take in the key before the flood begins.
    host.RunFor(300ms);

    // The thread below uses this buffer, the socket and the counters by reference, so it must be
    // joined before the function returns. The same burst is sent again and again.
    const std::vector<uint8_t> burst = UiFlood(200);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    // The writes block once the socket's buffers are full, so the plugin's reading sets the pace.
    // They need a thread of their own because the frames run on this one.
    std::thread flood([&] {
        std::error_code e;
        while (!stop && !e)
        {
            asio::write(socket, asio::buffer(burst), e);
            // 200 rounds of 25 values, 5,000 per burst; keep this in step with UiFlood and the
            // rounds asked of it.
            if (!e)
                sent += 200 * 25;
        }
    });
    CapWatch watch;
    while (Clock::now() - watch.start < std::chrono::seconds(seconds))
    {
        host.RunFor(100ms);
        watch.Look(logPath);
    }
    // Taken before the link is torn down, so that the closing does not lower the reported rate.
    const double floodSeconds = Seconds(Clock::now() - watch.start);
    stop = true;
    // A thread blocked in a write does not look at stop. Shutting the socket down makes that write
    // fail, so that the join below can return.
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, error);
    socket.close(error);
    flood.join();
    // Time for the plugin to see the closed link and log it before it is disabled.
    host.RunFor(1s);
    host.Disable();
    std::printf("  (%llu values sent)\n", static_cast<unsigned long long>(sent.load()));
    Report("ui link", logPath, watch, floodSeconds, {"UI Client disconnected"});
    fs::remove(logPath);
    return 0;
}

// ------------------------------------------------------------------------------- driven clock

LogFloodGuard::Clock::time_point sDrivenNow{};
// The logger's clock in the driven drill. It stands still unless DrivenDrill moves it, so ten
// minutes pass as fast as the lines can be logged.
LogFloodGuard::Clock::time_point DrivenNow() { return sDrivenNow; }

// Ten minutes of `perSecond` lines a second from the given call sites, each line carrying `text`,
// on the driven clock; then the lines that end a session.
void DrivenDrill(const char* name, const std::vector<const char*>& formats, const std::string& text, int perSecond)
{
    // The process id keeps drills of two benches running at once out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tarvelin_log_flood_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "driven.log";
    // Each drill starts again at one hour past the clock's zero, so a time point left at its
    // default lies an hour back.
    sDrivenNow = LogFloodGuard::Clock::time_point{} + std::chrono::hours(1);
    const auto start = sDrivenNow;
    double reachedAfter = -1;
    {
        LogUtility log(LogFloodGuard::Limits{}, kCap, &DrivenNow);
        log.SetLogPath(path);
        // Standard error would carry the whole flood: the drill counts the file only.
        std::fflush(stderr);
        // Keeps a copy of the real standard error, since the next steps point descriptor 2 at
        // /dev/null; it is put back once the logger is closed.
        const int savedStderr = ::dup(2);
        std::FILE* null = std::fopen("/dev/null", "w");
        ::dup2(::fileno(null), 2);
        log.Info("Starting ZARN Vembrel for X-Plane v%s ...", "1.0");
        // 2,000 lines a second give steps of 500,000 ns, and 20,000 give 50,000 ns. A rate that
        // divides a billion evenly makes each outer round exactly one second; zero is not allowed.
        const auto step = std::chrono::nanoseconds(1000000000LL / perSecond);
        for (int s = 0; s < 600; ++s)
        {
            for (int i = 0; i < perSecond; ++i)
            {
                sDrivenNow += step;
                // Every format must take exactly two strings, since each gets the same two
                // arguments.
                log.Info(formats[static_cast<size_t>(i) % formats.size()], "EDDF_TWR", text.c_str());
            }
            // Looked at once per driven second, so the time reached is exact to a second.
            if (reachedAfter < 0 && FileSize(path) >= kNearCap)
                reachedAfter = Seconds(sDrivenNow - start);
        }
        // The clock does not move between the flood's last line and these, so they come while the
        // flood is at its height.
        log.Error("The connection to the network server broke: %s", "End of file");
        log.Info("UI Client disconnected");
        log.Close();
        // Flushed before descriptor 2 is restored; anything still buffered would otherwise come
        // out on the real standard error.
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
        std::fclose(null);
    }
    // Read after the block above, when the logger is closed and gone.
    const std::string file = ReadFile(path);
    std::printf("  %s, %d lines/s from %zu call sites: %zu bytes in the log file, ", name, perSecond, formats.size(),
                file.size());
    if (reachedAfter >= 0)
        std::printf("cap reached after %.0f s\n", reachedAfter);
    else
        std::printf("cap not reached\n");
    // The closing lines are searched with their level tag and newline, so a line cut short does
    // not count, and both must be there for a yes.
    std::printf("    session start in the file: %s; its last lines: %s; last line: %s\n",
                file.find("[INF] Starting ZARN Vembrel") != std::string::npos ? "yes" : "NO",
                file.find("[ERR] The connection to the network server broke: End of file\n") != std::string::npos &&
                        file.find("[INF] UI Client disconnected\n") != std::string::npos
                    ? "yes"
                    : "NO",
                LastLine(file).c_str());
    std::fflush(stdout);
    fs::remove_all(dir);
}

void DrivenDrills()
{
    std::printf("ten minutes on a driven clock, this build's logger:\n");
    // 2,000 lines a second for 600 s are 1.2 million lines, about 72 GB of text offered to a 16
    // MiB file.
    DrivenDrill("network chat of 60,000 characters",
                {"PRIV_MSG from %s to OWN1: %s", "FREQ_MSG from %s to 119400: %s", "Broadcast from %s: %s",
                 "WALLOP from %s: %s", "SERVER message: %s%s", "PRIV_MSG from %s to DLH1: %s",
                 "Received %s ATIS Line: %s"},
                std::string(60000, 'x'), 2000);
    // One format for each of 25 call sites. Where a format has no use for two values, the two
    // strings simply stand side by side.
    static const char* const kUiFormats[] = {"SEND_TEXT_MESSAGE: To %s: %s",
                                             "Request to set Radio %s to Freq %s",
                                             "Request ATIS for %s%s",
                                             "Request METAR for %s%s",
                                             "Request TAF for %s%s",
                                             "Request Airport ATC List for %s%s",
                                             "Sending wallop: %s%s",
                                             "Kill %s with reason %s",
                                             "Request info for %s%s",
                                             "Sending broadcats message: %s%s",
                                             "Request kiv test delete %s%s",
                                             "Recv XPDR Code A = %s%s",
                                             "Recv Active Radio Index: %s%s",
                                             "Recv Radio Dual Receive: %s%s",
                                             "Received ZARN Use Voice: %s%s",
                                             "Received ZARN Credentials: %s - %s",
                                             "Recv KIV Update = %s%s",
                                             "Audio input device: %s%s",
                                             "Audio output device: %s%s",
                                             "Push-to-talk key: %s%s",
                                             "Radio effects %s%s",
                                             "Setting COM1_VOLUME=%s%s saved",
                                             "Traffic labels %s%s",
                                             "UI Client from %s: %s",
                                             "UI Client sent plugin-side message %s%s; dropped"};
    // The 8 characters of "EDDF_TWR" and these 242 make up the 250; at this rate 12 million lines
    // are offered.
    DrivenDrill("UI link values of 250 characters",
                std::vector<const char*>(std::begin(kUiFormats), std::end(kUiFormats)), std::string(242, 'v'), 20000);
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 30;
    std::string only;
    std::vector<std::string> plugins;
    for (int i = 1; i < argc; ++i)
    {
        // At least one second, also when the text is not a number, because the reports divide by
        // the flood's length.
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else
            plugins.push_back(argv[i]);
    }
    if (plugins.empty())
        plugins.push_back(VEMBREL_XPL_400_PATH);

    int status = 0;
    if (only.empty() || only == "network" || only == "ui")
        status = benchlink::MeasureEachApart(plugins, [&](const std::string& plugin) {
            std::printf("%s\n", plugin.c_str());
            std::fflush(stdout);
            // A failed network drill skips the UI drill for that plugin; the other plugins still
            // run, and the final status is 1.
            int result = only == "ui" ? 0 : NetworkDrill(plugin, seconds);
            if (result == 0 && only != "network")
                result = UiDrill(plugin, seconds);
            return result;
        });
    // Runs once in the bench's own process, whatever became of the plugin drills, and leaves the
    // exit status alone.
    if (only.empty() || only == "driven")
        DrivenDrills();
    return status;
}
