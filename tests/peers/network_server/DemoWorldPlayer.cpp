/*
 * Plays a demo world to the clients of the test network server from a thread of its own. The
 * constructor gives the server its fixed answers (models, parameters, voice addresses, the
 * stations of each airport); Start then launches Run, which repeats one round until Stop. A round
 * picks up newly logged-in clients, handles the lines received since the last round, and sends
 * positions, stations and timed messages as they fall due. Each client has its own converging
 * aircraft, fed by that client's position reports, while the other pilots are shared and move once
 * for everybody.
 */
#include "DemoWorldPlayer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr double kPi = 3.14159265358979323846;

double Radians(double degrees) { return degrees * kPi / 180.0; }

// Flat-earth steps: the world spans a few miles, where they are exact enough.
void Advance(double& latitude, double& longitude, double heading, double distanceNm)
{
    latitude += distanceNm * std::cos(Radians(heading)) / 60.0;
    // A degree of longitude shrinks with the cosine of the latitude: 1 nm due east at 60 degrees
    // north is 1 / (60 * 0.5), about 0.033 degrees. The lower bound of 0.01 keeps the divisor away
    // from zero near the poles.
    longitude += distanceNm * std::sin(Radians(heading)) / (60.0 * std::max(0.01, std::cos(Radians(latitude))));
}

// std::fmod keeps the sign of its argument, so -10 stays -10 and needs the added turn to become
// 350; 370 becomes 10 at once.
double Normalised(double heading)
{
    heading = std::fmod(heading, 360.0);
    return heading < 0 ? heading + 360.0 : heading;
}

// Splits at each colon and keeps empty fields, so that a field's index stays its place in the
// line: A::B gives A, an empty field and B. Even an empty text gives one field.
std::vector<std::string> Fields(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (true)
    {
        const size_t colon = text.find(':', start);
        out.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return out;
        start = colon + 1;
    }
}
}

DemoWorldPlayer::DemoWorldPlayer(TestNetworkServer& server, DemoWorld world, Timings timings)
    : m_server(server), m_world(std::move(world)), m_timings(timings)
{
    // Each pilot's model and parameters answer the client's requests for them, as the network
    // forwards those to the pilot: the simulator draws an aircraft only once it has both.
    for (const auto& p : m_world.pilots)
    {
        // m_pilots keeps the order of m_world.pilots: MovePilots and SendPositions use one index
        // for an aircraft's moving state and its fixed data.
        m_pilots.push_back({p.latitude, p.longitude, p.altitudeFt, p.heading, true});
        m_server.SetAircraftModel(p.callsign, p.model);
        m_server.SetAircraftParams(p.callsign, ParamsWord(p.onGround));
    }
    for (const auto& c : m_world.converging)
    {
        m_server.SetAircraftModel(c.callsign, c.model);
        m_server.SetAircraftParams(c.callsign, ParamsWord(false));
    }
    std::map<std::string, std::vector<std::string>> airports;
    for (const auto& s : m_world.stations)
    {
        // The airport is the part of the callsign before the first underscore, so EDDM_TWR and
        // EDDM_GND both go under EDDM. A callsign without an underscore is its own airport.
        airports[s.callsign.substr(0, s.callsign.find('_'))].push_back(s.callsign);
        if (s.voice.empty())
            continue;
        const size_t slash = s.voice.find('/');
        // With ts2Server set, only the part before the slash is replaced and the channel is kept.
        // An address without a slash has no channel to carry over and stays as it is.
        m_server.SetVoiceAddress(s.callsign, m_timings.ts2Server && slash != std::string::npos
                                                 ? *m_timings.ts2Server + s.voice.substr(slash)
                                                 : s.voice);
    }
    for (auto& [airport, stations] : airports)
        m_server.SetAirportAtc(airport, stations);
}

DemoWorldPlayer::~DemoWorldPlayer() { Stop(); }

// Stop has to come before a second Start, because assigning to a std::thread that is still
// joinable ends the program.
void DemoWorldPlayer::Start()
{
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void DemoWorldPlayer::Stop()
{
    {
        // Setting the flag under the mutex keeps Run from missing the wake-up between its check of
        // m_stop and its wait. The lock is released before the join, since Run must take the mutex
        // again to finish its round. A second call finds nothing to join and does no harm.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::string DemoWorldPlayer::PositionLine(const std::string& callsign, double latitude, double longitude,
                                          double altitudeFt, double heading, double speedKt, bool onGround)
{
    // The heading becomes 10 bits, 1024 steps to the full circle, above the ground flag in bit 1.
    // For 90 degrees that is 256, shifted to 1024 in the air, or 1026 on the ground. The mask
    // turns a heading that rounds up to 360 into 0, so it can't spill into higher bits.
    const uint32_t headingBits = static_cast<uint32_t>(Normalised(heading) * 1024.0 / 360.0) & 0x3FFu;
    const uint32_t word = (headingBits << 2) | (onGround ? 0x2u : 0u);
    char line[256];
    std::snprintf(line, sizeof(line), "@N:%s:2000:1:%.6f:%.6f:%.0f:%.0f:%u:0", callsign.c_str(), latitude, longitude,
                  altitudeFt, speedKt, word);
    return line;
}

uint32_t DemoWorldPlayer::ParamsWord(bool onGround)
{
    // Bits: 0 gear down, 1 landing lights, 2 navigation lights, 3 strobes, 4 beacon, 5 taxi light,
    // 6 and 7 engines 1 and 2 running, 10-12 flaps (0-7), 16-18 throttle (0-7).
    constexpr uint32_t gear = 1u << 0, landing = 1u << 1, nav = 1u << 2, strobe = 1u << 3, beacon = 1u << 4,
                       taxi = 1u << 5, engines = (1u << 6) | (1u << 7);
    if (onGround)
        return gear | nav | beacon | taxi | engines | (1u << 10) | (1u << 16);
    return landing | nav | strobe | beacon | engines | (5u << 16);
}

// Keeps free text within one field of a colon-separated line: "QNH: 5$" becomes "QNH$C 5$$". One
// pass over the source means that the added '$' signs are not escaped again.
std::string DemoWorldPlayer::EscapeText(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '$')
            out += "$$";
        else if (c == ':')
            out += "$C";
        else
            out += c;
    }
    return out;
}

void DemoWorldPlayer::Run()
{
    auto lastMove = Clock::now();
    auto nextPositions = lastMove, nextAtc = lastMove;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop)
    {
        // The round runs without the mutex, so Stop can set its flag while the server is being
        // read and written.
        lock.unlock();
        const auto now = Clock::now();
        // New clients come first, because HandleLine drops lines of connections it has no Client
        // for, and m_linesSeen then moves past them for good.
        FindNewClients(now);
        const auto lines = m_server.Lines();
        for (; m_linesSeen < lines.size(); ++m_linesSeen)
            HandleLine(lines[m_linesSeen]);
        if (now >= nextPositions)
        {
            // The time really elapsed, not the nominal interval, so a late round doesn't slow the
            // pilots down.
            const double seconds = std::chrono::duration<double>(now - lastMove).count();
            lastMove = now;
            MovePilots(seconds);
            SendPositions();
            nextPositions = now + m_timings.positionInterval;
        }
        if (now >= nextAtc)
        {
            SendAtc(0);
            nextAtc = now + m_timings.atcInterval;
        }
        SendMessages(now);
        lock.lock();
        m_wake.wait_for(lock, m_timings.poll, [this] { return m_stop; });
    }
}

// Compares the connection numbers, counted from 1, with the clients already known. A connection
// that has not sent its login proof yet is passed over and tried again in the next round.
void DemoWorldPlayer::FindNewClients(Clock::time_point now)
{
    const int accepted = m_server.AcceptedCount();
    for (int connection = 1; connection <= accepted; ++connection)
    {
        if (m_clients.count(connection))
            continue;
        const TestNetworkServer::LoginRecord login = m_server.Login(connection);
        if (!login.proofSent)
            continue;
        Client& client = m_clients[connection];
        client.callsign = login.callsign;
        client.loggedIn = now;
        // One flag for each message and, below, one converging aircraft for each entry, both in
        // the world's order, as SendMessages and SendPositions index them together.
        client.messageSent.assign(m_world.messages.size(), false);
        for (const auto& c : m_world.converging)
            client.converging.emplace_back(c, m_timings.convergingStartSeconds);
        // The stations show at once, not only at the next round of reports.
        SendAtc(connection);
        // The plan filed for the pilot: sent at once, and the answer to the client's requests for it.
        if (m_world.flightPlan)
        {
            const std::string plan = FiledPlanLine(client.callsign, *m_world.flightPlan);
            // The server gets the line without its leading $FP.
            m_server.SetFlightPlan(client.callsign, plan.substr(3));
            m_server.Send(plan, connection);
        }
    }
}

void DemoWorldPlayer::HandleLine(const TestNetworkServer::ReceivedLine& line)
{
    auto it = m_clients.find(line.connection);
    if (it == m_clients.end() || line.text.size() < 3)
        return;
    Client& client = it->second;
    const std::string& text = line.text;
    if (text[0] == '@')
    {
        // @mode:callsign:squawk:rating:lat:lon:alt:speed:word:..., the word's bit 1 set on the ground
        const auto f = Fields(text.substr(1));
        if (f.size() < 9 || f[1] != client.callsign)
            return;
        const bool onGround = (std::strtoul(f[8].c_str(), nullptr, 10) & 0x2u) != 0;
        // The report counts from when the line was received, on the same scale that SendPositions
        // passes to At; the two must not use different clocks.
        for (auto& converging : client.converging)
            converging.OwnReport(Seconds(line.time), std::atof(f[4].c_str()), std::atof(f[5].c_str()),
                                 std::atof(f[6].c_str()), onGround);
    }
    else if (text.rfind("$CQ", 0) == 0)
    {
        // $CQown:station:ATIS
        const auto f = Fields(text.substr(3));
        if (f.size() < 3 || f[2] != "ATIS")
            return;
        const DemoWorld::Station* station = m_world.FindStation(f[1]);
        if (!station)
            return;
        for (const auto& atisLine : station->atis)
            m_server.Send("#AT" + station->callsign + ":" + f[0] + ":" + EscapeText(atisLine), line.connection);
    }
    else if (text.rfind("&D", 0) == 0)
    {
        // &Down:SERVER:0|1:ICAO
        const auto f = Fields(text.substr(2));
        if (f.size() < 4 || (f[2] != "0" && f[2] != "1"))
            return;
        const DemoWorld::Weather* weather = m_world.FindWeather(f[3]);
        // 0 asks for the METAR and 1 for the TAF. An airport listed with only one of the two gets
        // the error reply for the other, just like an unknown airport.
        const std::string report = !weather ? std::string() : f[2] == "0" ? weather->metar : weather->taf;
        if (report.empty())
            m_server.Send("$ERSERVER:" + f[0] + ":009:" + f[3] + ":No weather profile", line.connection);
        else
            m_server.Send("&DSERVER:" + f[0] + ":" + f[2] + ":" + EscapeText(report), line.connection);
    }
}

void DemoWorldPlayer::MovePilots(double seconds)
{
    for (size_t i = 0; i < m_pilots.size(); ++i)
    {
        const DemoWorld::Pilot& p = m_world.pilots[i];
        Moving& m = m_pilots[i];
        // The step is flown on the old heading and the turn follows, so a circle is really a
        // polygon with one side for each position interval. At 120 kt, 5 s make a side of about
        // 0.17 nm.
        Advance(m.latitude, m.longitude, m.heading, p.speedKt * seconds / 3600.0);
        m.heading = Normalised(m.heading + p.turnDegPerSecond * seconds);
    }
}

void DemoWorldPlayer::SendPositions()
{
    // One time for all clients, so every converging aircraft in this round is placed at the same
    // moment.
    const double now = Seconds(Clock::now());
    for (auto& [connection, client] : m_clients)
    {
        for (size_t i = 0; i < m_pilots.size(); ++i)
        {
            const DemoWorld::Pilot& p = m_world.pilots[i];
            const Moving& m = m_pilots[i];
            m_server.Send(
                PositionLine(p.callsign, m.latitude, m.longitude, m.altitudeFt, m.heading, p.speedKt, p.onGround),
                connection);
        }
        for (size_t i = 0; i < client.converging.size(); ++i)
            if (const auto at = client.converging[i].At(now))
                m_server.Send(PositionLine(m_world.converging[i].callsign, at->latitude, at->longitude, at->altitudeFt,
                                           at->heading, at->speedKt, false),
                              connection);
    }
}

// Sends every station to one connection, or to all clients when `only` is 0, a number that no
// connection has. The client must already be in m_clients to be reached.
void DemoWorldPlayer::SendAtc(int only)
{
    for (const auto& [connection, client] : m_clients)
    {
        if (only != 0 && connection != only)
            continue;
        for (const auto& s : m_world.stations)
        {
            // The frequency without its leading 1, e.g. 18700 for 118.700.
            char line[256];
            std::snprintf(line, sizeof(line), "%%%s:%d:%d:%d:5:%.6f:%.6f:0", s.callsign.c_str(),
                          s.frequencyKHz - 100000, s.facility, s.rangeNm, s.latitude, s.longitude);
            m_server.Send(line, connection);
        }
    }
}

void DemoWorldPlayer::SendMessages(Clock::time_point now)
{
    for (auto& [connection, client] : m_clients)
        for (size_t i = 0; i < m_world.messages.size(); ++i)
        {
            const DemoWorld::Message& m = m_world.messages[i];
            // A set messageAfterSeconds replaces the delay of every message, so they all fall due
            // together and go out in file order.
            const double after = m_timings.messageAfterSeconds.value_or(m.afterSeconds);
            if (client.messageSent[i] || now - client.loggedIn < std::chrono::duration<double>(after))
                continue;
            client.messageSent[i] = true;
            m_server.Send("#TM" + m.from + ":" + client.callsign + ":" + EscapeText(m.text), connection);
        }
}

std::string DemoWorldPlayer::FiledPlanLine(const std::string& callsign, const DemoWorld::FlightPlan& plan)
{
    // All twenty fields, as the network sends them. Fuel on board: two hours more than the time en route.
    const std::string fields[] = {plan.rules,
                                  plan.aircraft,
                                  std::to_string(plan.speedKt),
                                  plan.departure,
                                  plan.departureTime,
                                  plan.departureTime,
                                  plan.level,
                                  plan.destination,
                                  std::to_string(plan.enrouteHours),
                                  std::to_string(plan.enrouteMinutes),
                                  std::to_string(plan.enrouteHours + 2),
                                  std::to_string(plan.enrouteMinutes),
                                  plan.alternate,
                                  "/V/",
                                  EscapeText(plan.route),
                                  "S",  // a scheduled flight
                                  "",
                                  ""};  // no second alternate
    std::string line = "$FP" + callsign + ":*A";
    // The colon goes before each field, so empty ones at the end still show as colons. Only the
    // route is escaped, since Parse refuses a colon or '$' in the other text fields.
    for (const std::string& field : fields)
        line += ":" + field;
    return line;
}
