/*
 * Accepts TCP clients on one I/O thread, cuts what they send into lines, records each line and
 * answers the requests it knows from tables that the caller fills beforehand. Control runs from
 * Accept to Read to HandleLine, whose answers go through Reply into a per-connection write queue.
 * Public methods run on the caller's thread: setters and observers take the mutex, while
 * injections are handed to the I/O context, because the sockets and queues belong to that thread.
 * The waiting methods sleep on a condition variable that is notified after a connect, a line, a
 * checked answer and a close. A connection's id is its place in the order of acceptance, and its
 * entry stays after it closes, so its login can still be read.
 */
#include "TestNetworkServer.h"

#include "RunOnIo.h"

#include <asio.hpp>

#include <cstdio>
#include <array>
#include <atomic>
#include <deque>
#include <future>
#include <optional>
#include <iostream>
#include <random>

namespace
{
// Packet type length by its first character.
size_t TypeLength(char first)
{
    // The length decides where the first field begins: "!C" takes two characters, "$CQ" and "-PR"
    // fall to the default of three. HandleLine must check that the line is at least this long
    // before cutting it.
    switch (first)
    {
    case '!':
    case '&':
    case '=': return 2;
    case '%':
    case '*':
    case '@': return 1;
    default: return 3;
    }
}

// Splits at each colon. Empty fields in the middle are kept but an empty last one is dropped:
// "A::B" gives "A", "", "B", while "A:B:" gives only "A" and "B". The size checks in HandleLine
// therefore count a trailing empty field as absent.
std::vector<std::string> SplitFields(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true)
    {
        size_t colon = text.find(':', start);
        if (colon == std::string::npos)
        {
            if (start < text.size())
                out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    return out;
}

// One step of the keyed hash behind both the login answer and the proof. The source value picks
// the two shift distances through its remainders, so ml and mr must not be zero and the remainders
// must stay below 32. With acc 0 the shifts add nothing: 'A' (65) gives 65, or its complement
// 0xFFFFFFBE when odd is set.
uint32_t ShiftMix(uint32_t acc, char ch, uint64_t source, uint32_t ml, uint32_t mr, bool odd)
{
    // Going through signed char makes bytes from 0x80 up sign-extend on every platform: 0x80
    // becomes 0xFFFFFF80. With plain char the result would depend on the compiler's choice of
    // signedness.
    const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(ch)));
    const uint32_t mixed = acc ^ c ^ (acc << (source % ml)) ^ (acc >> (source % mr));
    return odd ? ~mixed : mixed;
}
}

// Folds at most the first 20 characters of the constant into the hash. Even positions shift by
// moduli 0 and 1, odd ones by moduli 2 and 3 with the result inverted. Clearing the top bit at the
// end keeps the answer within 31 bits.
uint32_t TestNetworkServer::ExpectedAnswer(const FsdAuthSettings& auth, uint32_t seed)
{
    uint32_t h = 0;
    const auto& m = auth.moduli;
    for (size_t i = 0; i < 20 && i < auth.serverAuthConstant.size(); ++i)
        h = (i & 1) ? ShiftMix(h, auth.serverAuthConstant[i], seed, m[2], m[3], true)
                    : ShiftMix(h, auth.serverAuthConstant[i], seed, m[0], m[1], false);
    return h & 0x7FFFFFFFu;
}

// Same scheme as ExpectedAnswer, but over the whole vid, with moduli 4 to 7, and with the client's
// random number plus the answer as the source of the shifts.
uint32_t TestNetworkServer::ExpectedProof(const FsdAuthSettings& auth, const std::string& vid, uint64_t clientRandom,
                                          uint32_t answer)
{
    uint32_t p = 0;
    // The sum is formed in 64 bits, so a client number near the 32-bit limit does not wrap there,
    // which would change the remainders and with them the proof.
    const uint64_t t = clientRandom + static_cast<uint64_t>(answer);
    const auto& m = auth.moduli;
    for (size_t i = 0; i < vid.size(); ++i)
        p = (i & 1) ? ShiftMix(p, vid[i], t, m[6], m[7], true) : ShiftMix(p, vid[i], t, m[4], m[5], false);
    return p & 0x7FFFFFFFu;
}

// Everything that touches asio, kept out of the header. The mutex guards what the caller's thread
// and the I/O thread share; a connection's socket, buffers and split state are used on the I/O
// thread alone and need no lock.
struct TestNetworkServer::Impl
{
    struct Connection
    {
        int id = 0;
        asio::ip::tcp::socket socket;
        // Bytes received after the last line feed, waiting for the rest of their line.
        std::string readBuffer;
        std::array<char, 4096> chunk{};
        // The front element is the one being written and must stay in place until its write
        // completes.
        std::deque<std::string> writeQueue;
        bool open = true;
        int splitting = 0;  // a split injection is running: replies wait
        std::vector<std::string> deferred;
        LoginRecord login;
        explicit Connection(asio::io_context& io) : socket(io) {}
    };

    explicit Impl(Options o) : options(std::move(o)), acceptor(io) {}

    Options options;
    // Declared before the acceptor and the connections, which are built on it: members are
    // constructed in this order and destroyed in reverse, so the context outlives them.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor;
    std::thread thread;
    // Keeps io.run() from returning while no operation is pending; released in Stop.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;

    mutable std::mutex mutex;
    // Used with the mutex. Whoever changes state that a waiting method looks at must notify it
    // afterwards, or the waiter notices only at its timeout.
    mutable std::condition_variable changed;
    std::map<int, std::shared_ptr<Connection>> connections;  // every accepted one, by id
    int accepted = 0;
    std::vector<ReceivedLine> lines;
    bool wrongProof = false;
    bool answerChallenges = true;
    // Atomic because Reply reads it on the I/O thread without taking the mutex.
    std::atomic<bool> frozen{false};
    // Keyed by callsign; the value is the text that follows "$FP" in the reply.
    std::map<std::string, std::string> flightPlans;
    std::map<std::string, std::vector<std::string>> airportAtc;
    std::map<std::string, std::string> voiceAddresses;
    std::map<std::string, std::string> models;
    std::map<std::string, uint32_t> params;
    std::mt19937 random{std::random_device{}()};

    // I/O thread.
    void Accept()
    {
        // The new connection is created before the client arrives, since async_accept needs a
        // socket to fill. The handler holds a shared pointer, which keeps it alive until then.
        auto conn = std::make_shared<Connection>(io);
        acceptor.async_accept(conn->socket, [this, conn](const asio::error_code& ec) {
            // Closing the acceptor in Stop ends up here: not calling Accept again is what ends the
            // loop.
            if (ec)
                return;
            asio::error_code ignored;
            // Without this, small writes could be merged by the TCP stack, and the pieces of
            // SendSplit might reach the client in one read.
            conn->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            {
                std::lock_guard<std::mutex> lock(mutex);
                // The id is assigned and the connection registered before the first Read, so every
                // recorded line carries a valid id.
                conn->id = ++accepted;
                connections[conn->id] = conn;
            }
            changed.notify_all();
            if (options.echoToStdout)
                std::printf("* client %d connected\n", conn->id), std::fflush(stdout);
            Read(conn);
            Accept();
        });
    }

    void Read(const std::shared_ptr<Connection>& conn)
    {
        // A read may end anywhere in a line. If "AB\r\nCD" arrives, "AB" is handled and "CD" stays
        // in readBuffer until its line feed comes. The next read starts only after the loop, so
        // chunk is never overwritten while in use.
        conn->socket.async_read_some(asio::buffer(conn->chunk), [this, conn](const asio::error_code& ec, size_t n) {
            if (ec)
            {
                MarkClosed(conn);
                return;
            }
            conn->readBuffer.append(conn->chunk.data(), n);
            size_t lf;
            while ((lf = conn->readBuffer.find('\n')) != std::string::npos)
            {
                std::string line = conn->readBuffer.substr(0, lf);
                conn->readBuffer.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                HandleLine(conn, line);
            }
            Read(conn);
        });
    }

    // Can be reached several times for one connection: from a failed read or write, a refused
    // login, CloseConnection and Stop. The open flag lets only the first call close the socket and
    // notify. It takes the mutex, so it must not be called with the mutex held.
    void MarkClosed(const std::shared_ptr<Connection>& conn)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!conn->open)
                return;
            conn->open = false;
        }
        asio::error_code ignored;
        conn->socket.close(ignored);
        changed.notify_all();
        if (options.echoToStdout)
            std::printf("* client %d disconnected\n", conn->id), std::fflush(stdout);
    }

    void Write(const std::shared_ptr<Connection>& conn, std::string bytes)
    {
        if (!conn->open)
            return;
        // asio allows only one composed write at a time on a socket. A queue size of 1 means none
        // was running, so this call starts it; otherwise the completion handler in WriteNext picks
        // the new entry up.
        conn->writeQueue.push_back(std::move(bytes));
        if (conn->writeQueue.size() == 1)
            WriteNext(conn);
    }

    void WriteNext(const std::shared_ptr<Connection>& conn)
    {
        // The buffer only refers to the string at the front. Appending to a deque does not move
        // its elements, so Write may add more while this one is on its way.
        asio::async_write(conn->socket, asio::buffer(conn->writeQueue.front()),
                          [this, conn](const asio::error_code& ec, size_t) {
                              if (ec)
                              {
                                  conn->writeQueue.clear();
                                  MarkClosed(conn);
                                  return;
                              }
                              conn->writeQueue.pop_front();
                              if (!conn->writeQueue.empty())
                                  WriteNext(conn);
                          });
    }

    // Automatic replies never land between the pieces of a split injection.
    void Reply(const std::shared_ptr<Connection>& conn, const std::string& line)
    {
        // A reply due while the server is frozen is dropped, not kept for later.
        if (frozen)
            return;
        if (conn->splitting > 0)
            conn->deferred.push_back(line + "\n");
        else
            Write(conn, line + "\n");
    }

    void HandleLine(const std::shared_ptr<Connection>& conn, const std::string& line)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Recorded before any parsing, so empty, short and unknown lines also appear in
            // Lines() and can be waited for.
            lines.push_back({Clock::now(), line, conn->id});
        }
        changed.notify_all();
        if (options.echoToStdout)
            std::printf("< [%d] %s\n", conn->id, line.c_str()), std::fflush(stdout);
        if (line.empty())
            return;
        const size_t typeLen = TypeLength(line[0]);
        if (line.size() < typeLen)
            return;
        const std::string type = line.substr(0, typeLen);
        const std::vector<std::string> f = SplitFields(line.substr(typeLen));
        // Held while the tables and the login are read or changed. Each branch builds its reply
        // text first and then unlocks before passing it to Reply.
        std::unique_lock<std::mutex> lock(mutex);
        if ((type == "#AP" || type == "#AA") && f.size() >= 4)
        {
            // A second login on the same connection starts from a blank record, so no result of
            // the earlier one remains.
            conn->login = LoginRecord();
            conn->login.loginLine = line;
            conn->login.callsign = f[0];
            // The two login types carry the vid in different places: the third field for "#AP",
            // the fourth for "#AA".
            conn->login.vid = type == "#AP" ? f[2] : f[3];
            conn->login.seed = static_cast<uint32_t>(random());
            if (!answerChallenges)
                return;
            // The seed goes out as the last field and is kept in the record, because the client's
            // answer is later checked against it.
            const std::string challenge =
                "!SSERVER:" + f[0] + ":" + std::to_string(random() % 100000) + ":" + std::to_string(conn->login.seed);
            lock.unlock();
            Reply(conn, challenge);
        }
        else if (type == "!C" && f.size() >= 7)
        {
            LoginRecord& login = conn->login;
            // Set for a wrong answer too, so WaitForLoginComplete ends on a refusal as well as on
            // success. All results are written under the one lock, so a waiter sees them together.
            login.answerChecked = true;
            const uint32_t expected = ExpectedAnswer(options.auth, login.seed);
            // Compared as decimal text: the right number with a leading zero counts as wrong.
            login.answerCorrect = f[1] == "SERVER" && f[2] == "3" && f[3] == std::to_string(expected);
            if (!login.answerCorrect)
            {
                lock.unlock();
                changed.notify_all();
                Reply(conn, "$ERSERVER:" + f[0] + ":015:" + f[0] + ":Invalid challenge answer");
                // Posted rather than called, so the close runs in a later handler, after the error
                // line has been passed to Reply.
                asio::post(io, [this, conn] { MarkClosed(conn); });
                return;
            }
            uint64_t clientRandom = std::strtoull(f[6].c_str(), nullptr, 10);
            uint32_t proof = ExpectedProof(options.auth, login.vid, clientRandom, expected);
            // XOR with a nonzero value is certain to change the proof, so the client gets a
            // well-formed reply whose proof does not match.
            if (wrongProof)
                proof ^= 0x5A5Au;
            login.proofSent = true;
            const std::string reply = "!RSERVER:" + f[0] + ":OK:" + std::to_string(proof) + ":" +
                                      std::to_string(options.rating) + ":0:" + options.publicIP;
            lock.unlock();
            changed.notify_all();
            Reply(conn, reply);
        }
        else if (type == "$CQ" && f.size() >= 4 && f[1] == "SERVER")
        {
            const std::string& what = f[2];
            if (what == "FP")
            {
                auto it = flightPlans.find(f[3]);
                const std::string reply = it != flightPlans.end()
                                              ? "$FP" + it->second
                                              : "$ERSERVER:" + f[0] + ":008:" + f[3] + ":No flightplan";
                lock.unlock();
                Reply(conn, reply);
            }
            else if (what == "ATC")
            {
                // Copied so that the replies can be sent after unlocking. Each station gets a line
                // of its own, and an airport with no entry gets no line at all.
                std::vector<std::string> stations;
                if (auto it = airportAtc.find(f[3]); it != airportAtc.end())
                    stations = it->second;
                lock.unlock();
                for (const auto& s : stations)
                    Reply(conn, "$CRSERVER:" + f[0] + ":ATC:" + s);
            }
            else if (what == "VOICE")
            {
                auto it = voiceAddresses.find(f[3]);
                // An unknown station gets silence, not an error line; the model and parameter
                // requests below behave the same way.
                if (it == voiceAddresses.end())
                    return;
                const std::string reply = "$CRSERVER:" + f[0] + ":VOICE:" + f[3] + ":" + it->second;
                lock.unlock();
                Reply(conn, reply);
            }
        }
        else if (type == "$PI" && f.size() >= 3 && f[1] == "SERVER")
        {
            const std::string reply = "$POSERVER:" + f[0] + ":" + f[2];
            lock.unlock();
            Reply(conn, reply);
        }
        else if (type == "-PR" && f.size() >= 2)
        {
            auto it = models.find(f[1]);
            if (it == models.end())
                return;
            // The two callsigns change places: "-PRTVL101:DLH1" is answered with "-PDDLH1:TVL101:"
            // and the model stored for DLH1.
            const std::string reply = "-PD" + f[1] + ":" + f[0] + ":" + it->second;
            lock.unlock();
            Reply(conn, reply);
        }
        else if (type == "-MR" && f.size() >= 2)
        {
            auto it = params.find(f[1]);
            if (it == params.end())
                return;
            const std::string reply = "-MD" + f[1] + ":" + f[0] + ":" + std::to_string(it->second);
            lock.unlock();
            Reply(conn, reply);
        }
    }

    std::shared_ptr<Connection> Find(int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (connections.empty())
            return nullptr;
        // Ids only grow and the map is sorted by them, so the last entry is the newest connection.
        // It may already be closed, in which case Write ignores the bytes.
        auto it = id == 0 ? std::prev(connections.end()) : connections.find(id);
        return it == connections.end() ? nullptr : it->second;
    }
};

TestNetworkServer::TestNetworkServer() : TestNetworkServer(Options()) {}

TestNetworkServer::TestNetworkServer(Options options) : m_impl(std::make_unique<Impl>(std::move(options))) {}

TestNetworkServer::~TestNetworkServer() { Stop(); }

void TestNetworkServer::Start()
{
    Impl& d = *m_impl;
    // Takes a numeric IPv4 address; a host name makes this throw.
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(d.options.bindAddress), d.options.port);
    d.acceptor.open(endpoint.protocol());
    d.acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    d.acceptor.bind(endpoint);
    d.acceptor.listen();
    // Read back after binding, since with port 0 the system has only now chosen the number.
    m_port = d.acceptor.local_endpoint().port();
    d.work.emplace(d.io.get_executor());
    // The first accept is queued before the thread starts, so run() has work at once and nothing
    // else is using the context yet.
    d.Accept();
    d.thread = std::thread([&d] { d.io.run(); });
}

void TestNetworkServer::Stop()
{
    Impl& d = *m_impl;
    // Makes a second call, or a call without Start, do nothing. The destructor relies on this.
    if (!d.thread.joinable())
        return;
    RunOnIo(d.io, [&d] {
        asio::error_code ignored;
        d.acceptor.close(ignored);
        // Copied out first because MarkClosed locks the same mutex, which is not recursive.
        std::vector<std::shared_ptr<Impl::Connection>> all;
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            for (auto& [id, c] : d.connections)
                all.push_back(c);
        }
        for (auto& c : all)
            d.MarkClosed(c);
    });
    d.work.reset();
    d.io.stop();
    d.thread.join();
}

void TestNetworkServer::SetAuth(const FsdAuthSettings& auth)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    // HandleLine reads these values under the same mutex, so a login sees either the old set or
    // the new one, never a mixture.
    m_impl->options.auth = auth;
}

void TestNetworkServer::SetWrongProof(bool wrong)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->wrongProof = wrong;
}

void TestNetworkServer::SetAnswerChallenges(bool answer)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->answerChallenges = answer;
}

void TestNetworkServer::SetFrozen(bool frozen) { m_impl->frozen = frozen; }

// Only stores the text; it is sent when a client asks for this callsign's plan. A second call
// replaces the first.
void TestNetworkServer::SetFlightPlan(const std::string& callsign, const std::string& textAfterType)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->flightPlans[callsign] = textAfterType;
}

void TestNetworkServer::ClearFlightPlan(const std::string& callsign)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->flightPlans.erase(callsign);
}

void TestNetworkServer::SetAirportAtc(const std::string& airport, std::vector<std::string> stations)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->airportAtc[airport] = std::move(stations);
}

void TestNetworkServer::SetVoiceAddress(const std::string& station, const std::string& voiceText)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->voiceAddresses[station] = voiceText;
}

void TestNetworkServer::SetAircraftModel(const std::string& callsign, const std::string& model)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->models[callsign] = model;
}

void TestNetworkServer::SetAircraftParams(const std::string& callsign, uint32_t word)
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->params[callsign] = word;
}

void TestNetworkServer::Send(const std::string& line, int connection) { SendRaw(line + "\n", connection); }

void TestNetworkServer::SendRaw(const std::string& bytes, int connection)
{
    auto conn = m_impl->Find(connection);
    if (!conn)
        return;
    // Goes straight to Write, not through Reply, so the pieces of a split injection are not held
    // back with the automatic replies.
    RunOnIo(m_impl->io, [this, conn, bytes] { m_impl->Write(conn, bytes); });
}

// Offsets count from the start of bytes and must ascend; one that is not beyond the previous cut
// or not inside the text is skipped. "ABCDEF" with cuts 2, 2 and 9 goes out as "AB" and "CDEF".
// The pauses block the caller, not the I/O thread.
void TestNetworkServer::SendSplit(const std::string& bytes, const std::vector<size_t>& cuts, int connection)
{
    auto conn = m_impl->Find(connection);
    if (!conn)
        return;
    RunOnIo(m_impl->io, [conn] { ++conn->splitting; });
    size_t start = 0;
    for (size_t cut : cuts)
    {
        if (cut <= start || cut >= bytes.size())
            continue;
        SendRaw(bytes.substr(start, cut - start), connection);
        start = cut;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    SendRaw(bytes.substr(start), connection);
    RunOnIo(m_impl->io, [this, conn] {
        // A counter rather than a flag: if split injections overlap, the deferred replies go out,
        // in their original order, only when the last one has ended.
        if (--conn->splitting == 0)
        {
            for (auto& line : conn->deferred)
                m_impl->Write(conn, std::move(line));
            conn->deferred.clear();
        }
    });
}

void TestNetworkServer::CloseConnection(int connection)
{
    auto conn = m_impl->Find(connection);
    if (!conn)
        return;
    RunOnIo(m_impl->io, [this, conn] { m_impl->MarkClosed(conn); });
}

std::vector<TestNetworkServer::ReceivedLine> TestNetworkServer::Lines() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->lines;
}

std::vector<TestNetworkServer::ReceivedLine> TestNetworkServer::LinesStartingWith(const std::string& prefix) const
{
    std::vector<ReceivedLine> out;
    // Lines() returns a copy, so the search runs without the lock and new lines may arrive
    // meanwhile.
    for (auto& l : Lines())
        if (l.text.rfind(prefix, 0) == 0)
            out.push_back(l);
    return out;
}

void TestNetworkServer::ClearLines()
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->lines.clear();
}

// Each wake-up scans from the first line again, so pred may see the same line many times. It runs
// with the mutex held and must not call a method of this server that locks it, such as Lines or
// Login. On a timeout found is left untouched.
bool TestNetworkServer::WaitForLine(const std::function<bool(const ReceivedLine&)>& pred,
                                    std::chrono::milliseconds timeout, ReceivedLine* found) const
{
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] {
        for (const auto& l : m_impl->lines)
            if (pred(l))
            {
                if (found)
                    *found = l;
                return true;
            }
        return false;
    });
}

bool TestNetworkServer::WaitForPrefix(const std::string& prefix, std::chrono::milliseconds timeout,
                                      ReceivedLine* found) const
{
    return WaitForLine([&](const ReceivedLine& l) { return l.text.rfind(prefix, 0) == 0; }, timeout, found);
}

bool TestNetworkServer::WaitForPrefixCount(const std::string& prefix, size_t count,
                                           std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] {
        size_t n = 0;
        // The comparison adds 1 for a line that starts with the prefix and 0 for any other.
        for (const auto& l : m_impl->lines)
            n += l.text.rfind(prefix, 0) == 0;
        return n >= count;
    });
}

int TestNetworkServer::AcceptedCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->accepted;
}

int TestNetworkServer::OpenCount() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    int n = 0;
    for (auto& [id, c] : m_impl->connections)
        n += c->open;
    return n;
}

bool TestNetworkServer::WaitForAccepted(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    // At least, not exactly: this count never falls, so a client that connects early cannot make
    // the wait miss its number.
    return m_impl->changed.wait_for(lock, timeout, [&] { return m_impl->accepted >= count; });
}

bool TestNetworkServer::WaitForOpenCount(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] {
        int n = 0;
        for (auto& [id, c] : m_impl->connections)
            n += c->open;
        // Exactly, because connections close as well as open; waiting for 0 is how a caller sees
        // that all have gone.
        return n == count;
    });
}

// Returns a copy, blank when there is no such connection.
TestNetworkServer::LoginRecord TestNetworkServer::Login(int connection) const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->connections.empty())
        return {};
    auto it = connection == 0 ? std::prev(m_impl->connections.end()) : m_impl->connections.find(connection);
    return it == m_impl->connections.end() ? LoginRecord() : it->second->login;
}

bool TestNetworkServer::WaitForLoginComplete(std::chrono::milliseconds timeout, int connection) const
{
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout, [&] {
        if (m_impl->connections.empty())
            return false;
        // Looked up anew at each wake-up: with 0, a client that connects during the wait becomes
        // the one waited for.
        auto it = connection == 0 ? std::prev(m_impl->connections.end()) : m_impl->connections.find(connection);
        return it != m_impl->connections.end() && it->second->login.answerChecked;
    });
}
