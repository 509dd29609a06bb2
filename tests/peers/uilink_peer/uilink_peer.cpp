// uilink_peer: plays either end of the UI link from the command line, for tests and by hand.
// Prints every received message as one line (see UILinkText.h) and sends the message lines given
// with --send and on standard input. Run with --help for the details.

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "UILinkText.h"
#include "common/ASIOCore.h"
#include "common/LogUtility.h"
#include "common/TCPBufferedConnection.h"
#include "common/TCPClient.h"
#include "common/TCPServer.h"
#include "protocol/UILinkDefaults.h"

namespace
{
const char* kHelp = R"(uilink_peer - one end of the UI link, driven by text lines

Usage:
  uilink_peer --listen [--address A] [--port P] [options]     play the plugin (accepts any number)
  uilink_peer --connect HOST [--port P] [options]             play the user interface

Options:
  --address A        listen address (default 127.0.0.1; 0.0.0.0 for every interface)
  --port P           TCP port (default 4827; 0 with --listen takes a free port)
  --port-file F      with --listen: write the port to F once listening
  --key K            authentication key (default: the link's built-in key)
  --simulator-type N simulator type sent in the authentication reply (default 6)
  --manual           no automatic behaviour (see below)
  --typed-datums     print DATUM messages through their typed handlers instead of raw
  --send LINE        send LINE once connected (repeatable; before standard input)
  --once             with --listen: exit when the first connection closes
  --quit-on-eof      exit at the end of standard input (default: keep running)
  --timeout S        exit with status 3 when still running after S seconds (also the
                     default limit of @wait; default 10 for @wait, none overall)
  --help             this text

Automatic behaviour (off with --manual): as the user interface, send CL_AUTHENTICATION with the
key as soon as the connection is up; as the plugin, answer CL_AUTHENTICATION with
SV_AUTHENTICATION_RESPONSE (accepted when the key matches) and CL_PING with CL_PONG.

Input lines (from --send and standard input), processed once a connection is up; as the plugin
they go to every connected user interface:
  NAME field...          any message or typed datum of the catalogue, e.g.
                           CL_RADIO_TUNE_FREQ 1 122800
                           CL_TEXT_MESSAGE @ "hello there"
                           DATUM_RADIO_DATA 1 122800 ""
                           DATUM DATUM_AC_LABEL 1          (raw datum: name or 0xNNNN, value text)
                           SV_ATC_LIST EDDF_TWR 122800 5 "A Name" 4 1234567 12
                           RAW 00 20 01                    (any payload, hex)
  @wait NAME [S]         wait until a message NAME arrives (each arrival satisfies one @wait)
  @sleep MS              pause
  @disconnect            close the connection(s)
  @quit                  exit
Fields are separated by blanks; quote a field with "..." (escapes \" \\ \n \t \r \xHH).

Output, one line each on standard output:
  received messages in the same form as the input lines (datums raw: DATUM NAME value; the key of
  CL_AUTHENTICATION shows as <key-ok> or <key-wrong>, passwords as <hidden>), and events:
  @LISTENING address port, @CONNECTED n, @DISCONNECTED n, @ERROR text.
Exit status: 0 done, 1 usage or connection failure, 2 a refused input line, 3 a time-out.
)";

// ParseArguments fills this once and Run then takes it as const. Peer keeps a reference instead of
// a copy, so the object in main has to outlive the Peer.
struct Settings
{
    bool listen = false;
    std::string address = "127.0.0.1";
    uint16_t port = UILinkDefaults::Port;
    std::string portFile;
    std::string key = std::string(UILinkDefaults::AuthenticationKey);
    int simulatorType = VembrelUIProtocol::SIMULATOR_XPLANE;
    bool manual = false;
    bool typedDatums = false;
    std::vector<std::string> sendLines;
    bool once = false;
    bool quitOnEof = false;
    std::optional<double> timeout;
};

// Set by the signal handlers in main, which do nothing else. A handler cannot notify a condition
// variable, so the waiting loops look at this flag at short intervals instead.
std::atomic<bool> gSignalled{false};

class PeerConnection;

// State shared by the main thread, the input reader and the I/O thread.
class Peer
{
public:
    // Holds a reference to the caller's settings, which must stay alive and unchanged while
    // connections read them from other threads.
    explicit Peer(const Settings& settings) : settings(settings) {}

    // Writes the line, its newline and the flush under one lock, so lines from different threads
    // do not mix. The flush matters when standard output is a pipe: a script reading it would
    // otherwise see events late.
    void Print(const std::string& line)
    {
        std::lock_guard lock(m_outputMutex);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    // Prints first and records second, so the line is already on standard output when a @wait for
    // it returns.
    void Received(const std::string& line)
    {
        Print(line);
        std::lock_guard lock(m_mutex);
        // Keeps the text before the first blank: "CL_PING 5" is stored as "CL_PING". Without a
        // blank, find gives npos and the whole line is the name.
        m_received.push_back(line.substr(0, line.find(' ')));
        m_changed.notify_all();
    }

    // The list shares ownership, so a connection stays alive at least until Disconnected removes
    // it. m_everConnected is not reset there, which lets Run notice a connection that has already
    // ended.
    void Connected(const std::shared_ptr<PeerConnection>& connection, int number)
    {
        Print("@CONNECTED " + std::to_string(number));
        std::lock_guard lock(m_mutex);
        m_connections.push_back(connection);
        m_everConnected = true;
        m_changed.notify_all();
    }

    void Disconnected(const PeerConnection* connection, int number)
    {
        Print("@DISCONNECTED " + std::to_string(number));
        std::lock_guard lock(m_mutex);
        // Matches by address, because the caller passes its own this pointer. A connection that is
        // not in the list removes nothing but still counts as a disconnect.
        std::erase_if(m_connections, [connection](const auto& c) { return c.get() == connection; });
        ++m_disconnects;
        m_changed.notify_all();
    }

    void Failed(const std::string& error)
    {
        Print("@ERROR " + error);
        std::lock_guard lock(m_mutex);
        ++m_failures;
        m_changed.notify_all();
    }

    // Both numbers are read under one lock, so they describe the same moment.
    struct Counts
    {
        size_t connected;
        int disconnects;
    };
    Counts Snapshot()
    {
        std::lock_guard lock(m_mutex);
        return {m_connections.size(), m_disconnects};
    }

    bool EverConnected()
    {
        std::lock_guard lock(m_mutex);
        return m_everConnected;
    }

    // Returns a copy so that callers can send or close without holding m_mutex. Disconnected takes
    // that mutex too, and it is not recursive.
    std::vector<std::shared_ptr<PeerConnection>> Connections()
    {
        std::lock_guard lock(m_mutex);
        return m_connections;
    }

    // Waits until `done` holds (checked under the lock) or the deadline passes or we must stop.
    template <typename Done>
    bool WaitUntil(Done done, std::chrono::steady_clock::time_point deadline)
    {
        // The predicate runs with m_mutex held, so it must read the members directly; calling
        // EverConnected or Snapshot from it would lock the mutex a second time. It is tested
        // before the deadline, so a condition that already holds succeeds even when the time is
        // up.
        std::unique_lock lock(m_mutex);
        while (!done())
        {
            if (gSignalled || std::chrono::steady_clock::now() >= deadline)
                return false;
            // Wakes at least every 50 ms because a signal sets gSignalled without notifying. The
            // deadline itself is only compared, so time_point::max() serves as no limit.
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
        }
        return true;
    }

    // Searches from the cursor and moves it past the match, which also uses up the messages
    // skipped on the way. With A, B, A received, a first wait for A sets the cursor to 1 and a
    // second sets it to 3; a wait for B then needs a new B. Without a match the cursor stays where
    // it was.
    bool WaitForMessage(const std::string& name, std::chrono::steady_clock::time_point deadline)
    {
        return WaitUntil(
            [&] {
                for (size_t i = m_waitCursor; i < m_received.size(); ++i)
                    if (m_received[i] == name)
                    {
                        m_waitCursor = i + 1;
                        return true;
                    }
                return false;
            },
            deadline);
    }

    const Settings& settings;
    // Gives each connection the number shown in its @CONNECTED and @DISCONNECTED lines, from 1
    // upwards. Numbers are not reused after a disconnect.
    std::atomic<int> nextNumber{1};

    // Guarded by m_mutex; read inside WaitUntil predicates.
    bool m_everConnected = false;
    int m_disconnects = 0;
    int m_failures = 0;
    std::vector<std::shared_ptr<PeerConnection>> m_connections;

private:
    // Separate from m_mutex so that a slow reader of standard output does not hold up the shared
    // state. The two are not held together: Print has released this one before its callers lock
    // the other.
    std::mutex m_outputMutex;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_received;  // names of received messages, in order
    size_t m_waitCursor = 0;
};

// Joins the byte stream to the text form: received buffers go to HandleBuffer, the protocol half
// turns messages into lines, and onLine passes these to Peer. Instances must be made with
// make_shared, since OnConnected calls shared_from_this.
class PeerConnection : public TCPBufferedConnection,
                       public UILinkTextProtocol,
                       public std::enable_shared_from_this<PeerConnection>
{
public:
    // The base class is initialised before m_peer, so the options are taken from the parameter and
    // not from the member.
    explicit PeerConnection(Peer& peer)
        : UILinkTextProtocol(Options{!peer.settings.typedDatums, false, peer.settings.key}), m_peer(peer)
    {
        SetConnection(this);
        onLine = [this](const std::string& line) { m_peer.Received(line); };
    }

    // Lets one instance act as the server's prototype: a new connection shares the same Peer but
    // starts with its own state and no number yet.
    std::shared_ptr<ITCPConnection> Create() override { return std::make_shared<PeerConnection>(m_peer); }
    void OnStateChanged(ConnectionState) override {}
    void OnConnected() override
    {
        // The number is taken before Connected prints it and is kept for the matching
        // @DISCONNECTED line. Registration also comes before the key is sent, so the connection is
        // already in the list when an answer arrives.
        m_number = m_peer.nextNumber++;
        m_peer.Connected(shared_from_this(), m_number);
        if (!m_peer.settings.listen && !m_peer.settings.manual)
            Send_CL_AUTHENTICATION(m_peer.settings.key);
    }
    void OnDisconnected() override { m_peer.Disconnected(this, m_number); }
    void OnError(const std::string& message) override { m_peer.Failed(message); }
    void OnBufferReceived(uint8_t* payload, uint32_t length) override { HandleBuffer(payload, length); }

    // The answer goes out before the arrival is announced, so a script waiting for the
    // arrival never sends ahead of the answer.
    void On_CL_AUTHENTICATION(const std::string& key) override
    {
        if (m_peer.settings.listen && !m_peer.settings.manual)
            Send_SV_AUTHENTICATION_RESPONSE(key == m_peer.settings.key);
        UILinkTextProtocol::On_CL_AUTHENTICATION(key);
    }
    void On_CL_PING(uint64_t seconds) override
    {
        // Same order as for the key: the pong is sent first, then the base handler announces the
        // ping. With --manual or as the user interface, only the announcement happens.
        if (m_peer.settings.listen && !m_peer.settings.manual)
            Send_CL_PONG();
        UILinkTextProtocol::On_CL_PING(seconds);
    }

    void Close()
    {
        // The local shared_ptr keeps the client alive during Disconnect. Without a client there is
        // nothing to close.
        if (std::shared_ptr<TCPClient> client = GetClient())
            client->Disconnect();
    }

private:
    Peer& m_peer;
    int m_number = 0;
};

// Reads standard input lines on its own thread; poll() lets it stop without closing stdin.
class InputReader
{
public:
    InputReader() : m_thread([this] { Run(); }) {}
    ~InputReader()
    {
        // The reader looks at m_stop after each poll of at most 100 ms, so the join is short even
        // when standard input stays silent.
        m_stop = true;
        m_thread.join();
    }

    // The next line, or empty when none came before the deadline; `eof` once input has ended.
    std::optional<std::string> Next(std::chrono::milliseconds wait, bool& eof)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait_for(lock, wait, [this] { return !m_lines.empty() || m_eof; });
        // The end is reported only when the queue is empty as well. With one line left and the
        // input ended, this call returns the line with eof false, and the next returns nothing
        // with eof true.
        eof = m_lines.empty() && m_eof;
        if (m_lines.empty())
            return std::nullopt;
        std::string line = std::move(m_lines.front());
        m_lines.pop_front();
        return line;
    }

private:
    void Run()
    {
        std::string pending;
        char chunk[4096];
        while (!m_stop)
        {
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            // A time-out and an interrupted poll both lead back to the m_stop test. A closed pipe
            // makes poll return a positive count, and the read below then sees the end.
            if (::poll(&fd, 1, 100) <= 0)
                continue;
            const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0)
                break;
            // A read can end in the middle of a line, so the rest waits in pending. After "@sleep
            // 5\n@qu" the line "@sleep 5" is pushed and "@qu" is kept until more arrives.
            pending.append(chunk, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos)
            {
                Push(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
        // A last line without a newline still counts as a line. It is pushed before m_eof is set,
        // so Next cannot report the end ahead of it.
        if (!pending.empty())
            Push(pending);
        std::lock_guard lock(m_mutex);
        m_eof = true;
        m_ready.notify_all();
    }

    void Push(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
        m_ready.notify_all();
    }

    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::string> m_lines;
    bool m_eof = false;
    // Declared last so that the mutex, the queue and the flags exist before the thread starts
    // using them.
    std::thread m_thread;
};

// Reports bad input by throwing, which main turns into exit status 1. A repeated option overwrites
// the earlier value, except --send, which adds to the list in order.
bool ParseArguments(int argc, char** argv, Settings& s)
{
    // Advances the caller's loop index, so the value is not read again as an option. An option at
    // the very end of the arguments throws instead of reading past argv.
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            throw std::runtime_error(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    bool connect = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h")
        {
            std::fputs(kHelp, stdout);
            std::exit(0);
        }
        else if (a == "--listen")
            s.listen = true;
        else if (a == "--connect")
        {
            connect = true;
            s.address = value(i);
        }
        else if (a == "--address")
            s.address = value(i);
        else if (a == "--port")
        {
            const unsigned long port = std::stoul(value(i));
            // Checked before the cast to 16 bits, which would silently turn 70000 into 4464.
            if (port > 65535)
                throw std::runtime_error("--port must be 0 to 65535");
            s.port = static_cast<uint16_t>(port);
        }
        else if (a == "--port-file")
            s.portFile = value(i);
        else if (a == "--key")
            s.key = value(i);
        else if (a == "--simulator-type")
            s.simulatorType = std::stoi(value(i));
        else if (a == "--manual")
            s.manual = true;
        else if (a == "--typed-datums")
            s.typedDatums = true;
        else if (a == "--send")
            s.sendLines.push_back(value(i));
        else if (a == "--once")
            s.once = true;
        else if (a == "--quit-on-eof")
            s.quitOnEof = true;
        else if (a == "--timeout")
            s.timeout = std::stod(value(i));
        else
            throw std::runtime_error("unknown option " + a);
    }
    // The two flags are equal when both or neither were given, and both cases are refused. They
    // could not be combined anyway, as --connect and --address write the same field.
    if (s.listen == connect)
        throw std::runtime_error("give exactly one of --listen and --connect");
    return true;
}

enum class Step
{
    Continue,
    Quit,
    TimedOut,
    Refused,
    NotConnected,  // a message line with no connection to send it on
};

// Executes one input line on the main thread and tells the loop in Run how to go on. Numbers that
// do not parse throw out of here; Run catches that and treats the line as refused.
Step RunLine(Peer& peer, const std::string& line, std::chrono::steady_clock::time_point overallDeadline)
{
    std::vector<std::string> fields;
    std::string error;
    if (!UILinkText::Tokenize(line, fields, error))
    {
        std::fprintf(stderr, "uilink_peer: %s: %s\n", error.c_str(), line.c_str());
        return Step::Refused;
    }
    // Blank lines and lines starting with # are skipped. For an empty first field, [0] reads the
    // terminating null, so such a line goes on to the send below.
    if (fields.empty() || fields[0][0] == '#')
        return Step::Continue;
    const std::string& command = fields[0];
    if (command == "@quit")
        return Step::Quit;
    // The field count is part of the match. A @sleep without its number falls through to the
    // unknown command branch and is refused.
    if (command == "@sleep" && fields.size() == 2)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(fields[1])));
        return Step::Continue;
    }
    if (command == "@disconnect")
    {
        for (const auto& c : peer.Connections())
            c->Close();
        return Step::Continue;
    }
    if (command == "@wait" && (fields.size() == 2 || fields.size() == 3))
    {
        // The limit is the line's own number, else --timeout, else 10 seconds.
        const double seconds = fields.size() == 3 ? std::stod(fields[2]) : peer.settings.timeout.value_or(10.0);
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
        // A single wait cannot outlast the whole run: "@wait CL_PING 30" with 5 seconds of
        // --timeout left gives up after 5.
        deadline = std::min(deadline, overallDeadline);
        if (peer.WaitForMessage(fields[1], deadline))
            return Step::Continue;
        std::fprintf(stderr, "uilink_peer: timed out waiting for %s\n", fields[1].c_str());
        return Step::TimedOut;
    }
    // Whatever still starts with @ here matched no command, so it is refused and not tried as a
    // message.
    if (command[0] == '@')
    {
        std::fprintf(stderr, "uilink_peer: unknown command: %s\n", line.c_str());
        return Step::Refused;
    }
    const auto connections = peer.Connections();
    if (connections.empty())
        return Step::NotConnected;
    for (const auto& c : connections)
    {
        // The first refusal ends the loop, so connections earlier in the list may already have
        // been sent the line.
        error = c->SendLine(fields);
        if (!error.empty())
        {
            std::fprintf(stderr, "uilink_peer: %s\n", error.c_str());
            return Step::Refused;
        }
    }
    return Step::Continue;
}

// Opens the link, waits for a first connection, works through the --send lines and then standard
// input, and finally takes the connections down in a fixed order. The return value is the exit
// status of the program.
int Run(const Settings& settings)
{
    // Set before any connection exists, because the automatic authentication reply can go out as
    // soon as one is up.
    VembrelUIProtocol::setSimulatorType(static_cast<VembrelUIProtocol::SimulatorType>(settings.simulatorType));
    Peer peer(settings);
    const auto start = std::chrono::steady_clock::now();
    // Without --timeout the deadline is the largest time point, so the later comparisons need no
    // special case.
    const auto overallDeadline = settings.timeout
                                     ? start + std::chrono::milliseconds(static_cast<int64_t>(*settings.timeout * 1000))
                                     : std::chrono::steady_clock::time_point::max();

    ASIOCore_Initialize();
    std::unique_ptr<TCPServer> server;
    std::shared_ptr<PeerConnection> outgoing;
    std::shared_ptr<TCPClient> outgoingClient;
    int status = 0;
    try
    {
        if (settings.listen)
        {
            server = std::make_unique<TCPServer>(settings.address.c_str(), settings.port);
            server->SetConnectionPrototype(std::make_shared<PeerConnection>(peer));
            server->Start();
            // Read back after Start because --port 0 leaves the choice to the system. The port
            // file and the @LISTENING line both carry this actual port.
            const uint16_t port = server->GetLocalPort();
            if (!settings.portFile.empty())
            {
                // Written under a temporary name and then renamed, so a script polling for the
                // file finds either nothing new or the complete number. The unnamed stream is
                // closed at the end of its statement, before the rename.
                const std::string temporary = settings.portFile + ".tmp";
                std::ofstream(temporary) << port << "\n";
                std::rename(temporary.c_str(), settings.portFile.c_str());
            }
            peer.Print("@LISTENING " + settings.address + " " + std::to_string(port));
        }
        else
        {
            outgoing = std::make_shared<PeerConnection>(peer);
            outgoingClient = std::make_shared<TCPClient>(outgoing);
            // The connection and its client now refer to each other; the SetClient(nullptr) near
            // the end undoes this. The pair is complete before ConnectTo can cause callbacks.
            outgoing->SetClient(outgoingClient);
            outgoingClient->ConnectTo(settings.address, settings.port);
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "uilink_peer: %s\n", e.what());
        ASIOCore_Shutdown();
        return 1;
    }

    // Wait for the first connection before sending anything. It may have come and gone already
    // (a short exchange while this thread waited to be scheduled): the loop below ends as it would
    // have, had it seen the connection up. A failure with no connection at all is status 1.
    const bool settled = peer.WaitUntil([&] { return peer.m_everConnected || peer.m_failures > 0; }, overallDeadline);
    const bool everConnected = peer.EverConnected();
    // A signal during the wait is an orderly end with 0. Otherwise an error before any connection
    // gives 1, and a wait that reached the deadline gives 3.
    if (!settled || !everConnected)
        status = gSignalled ? 0 : (settled ? 1 : 3);
    else
    {
        // The user interface's end stops with its connection; --once stops the plugin's.
        const auto connectionsOver = [&] {
            // Zero connections can mean the end for the connecting side because this is asked only
            // after a first connection has been up. A listening peer without --once carries on
            // with none.
            const Peer::Counts counts = peer.Snapshot();
            return (!settings.listen && counts.connected == 0) || (settings.once && counts.disconnects > 0);
        };
        std::deque<std::string> queued(settings.sendLines.begin(), settings.sendLines.end());
        // Reading starts only now, once a connection has been up. The reader's thread is joined at
        // the end of this block, before the sockets are torn down.
        InputReader input;
        bool inputEnded = false;
        while (status == 0 && !gSignalled)
        {
            if (std::chrono::steady_clock::now() >= overallDeadline)
            {
                status = 3;
                break;
            }
            if (connectionsOver())
                break;
            std::optional<std::string> line;
            if (!queued.empty())
            {
                line = queued.front();
                queued.pop_front();
            }
            else if (!inputEnded)
                line = input.Next(std::chrono::milliseconds(50), inputEnded);
            else
            {
                if (settings.quitOnEof)
                    break;
                // With the input used up the main thread only idles; messages are still received,
                // printed and answered through the connection callbacks.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            if (!line)
                continue;
            // Starts as Refused so that an exception from RunLine ends with status 2, like a line
            // refused in the ordinary way.
            Step step = Step::Refused;
            try
            {
                step = RunLine(peer, *line, overallDeadline);
            }
            catch (const std::exception& e)
            {
                std::fprintf(stderr, "uilink_peer: %s: %s\n", e.what(), line->c_str());
            }
            if (step == Step::Quit)
                break;
            if (step == Step::TimedOut)
                status = 3;
            if (step == Step::NotConnected)
            {
                // The connection may have ended since the check above: then this is the end.
                if (connectionsOver())
                    break;
                std::fprintf(stderr, "uilink_peer: not connected, not sent: %s\n", line->c_str());
                status = 2;
            }
            if (step == Step::Refused)
                status = 2;
        }
        // Let frames queued by the last lines leave before the sockets close.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    // The server stops first, so that no new connection is accepted while the existing ones are
    // being closed.
    if (server)
        server->Stop();
    for (const auto& c : peer.Connections())
        c->Close();
    if (outgoingClient)
    {
        outgoingClient->Disconnect();
        outgoing->SetClient(nullptr);
    }
    ASIOCore_Shutdown();
    server.reset();
    // Break the remaining pairs so that every object is released.
    for (const auto& c : peer.Connections())
        c->SetClient(nullptr);
    return status;
}
}

int main(int argc, char** argv)
{
    Settings settings;
    try
    {
        ParseArguments(argc, argv, settings);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "uilink_peer: %s (see --help)\n", e.what());
        return 1;
    }
    // The handlers only store to an atomic flag, since little else is allowed inside a signal
    // handler. Run notices the flag and leaves by its normal path.
    std::signal(SIGINT, [](int) { gSignalled = true; });
    std::signal(SIGTERM, [](int) { gSignalled = true; });
    // Writing to a closed pipe or socket then fails with an error code instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    return Run(settings);
}
