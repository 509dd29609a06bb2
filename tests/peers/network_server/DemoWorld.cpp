/*
 * Turns the text of a demo world into a filled DemoWorld and looks up its stations and weather by
 * name. Load opens the file and hands the stream to Parse, which gives each entry line its own
 * LineReader and takes the fields off it strictly from left to right. The reader checks each field
 * and throws through Fail with the line number, so the first bad line ends the load and no
 * half-filled world is returned. Entries can depend on earlier ones: an atis or voice line needs
 * its station's atc line before it.
 */
#include "DemoWorld.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
class LineReader
{
public:
    LineReader(const std::string& line, int number) : m_in(line), m_number(number) {}

    std::string Word(const char* what)
    {
        std::string word;
        if (!(m_in >> word))
            Fail(std::string("missing ") + what);
        return word;
    }

    // A name that goes into the network's colon-separated lines as it is.
    std::string Name(const char* what)
    {
        std::string word = Word(what);
        for (char c : word)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
                Fail(std::string(what) + " '" + word + "' may contain only letters, digits, '_' and '-'");
        return word;
    }

    // Takes a number only when it fills the whole word and lies in the range, both ends included.
    // For 12x, std::stod reads 12 and sets `used` to 2, which differs from the word's length of 3,
    // so the field is refused.
    double Number(const char* what, double min, double max)
    {
        const std::string word = Word(what);
        size_t used = 0;
        double value = 0;
        try
        {
            value = std::stod(word, &used);
        }
        catch (const std::exception&)
        {
            // std::stod throws for a word that is no number or is too large. Word never returns an
            // empty string, so 0 fails the length check below and leads to the same message.
            used = 0;
        }
        // std::stod also accepts nan, which would pass both range comparisons.
        if (used != word.size() || !std::isfinite(value) || value < min || value > max)
        {
            std::ostringstream range;
            range << what << " must be a number from " << min << " to " << max << ", not '" << word << "'";
            Fail(range.str());
        }
        return value;
    }

    // A field of a colon-separated line: printable, without ':' or '$'.
    std::string Field(const char* what)
    {
        std::string word = Word(what);
        for (char c : word)
            if (!std::isgraph(static_cast<unsigned char>(c)) || c == ':' || c == '$')
                Fail(std::string(what) + " '" + word + "' may not contain ':' or '$'");
        return word;
    }

    // Four digits, hours then minutes.
    std::string HoursMinutes(const char* what)
    {
        const std::string word = Word(what);
        // Once the length and the digits are checked, comparing the minutes as text works like
        // comparing numbers: 0959 passes, 0960 is refused.
        if (word.size() != 4 || word.find_first_not_of("0123456789") != std::string::npos || word.substr(2) >= "60")
            Fail(std::string(what) + " must be four digits HHMM, not '" + word + "'");
        return word;
    }

    // Takes the remainder of the line with its inner spaces, so it has to be an entry's last
    // field. Blanks at both ends are dropped, and so is the carriage return of a file with Windows
    // line ends.
    std::string Rest(const char* what)
    {
        std::string rest;
        std::getline(m_in, rest);
        const size_t start = rest.find_first_not_of(" \t");
        if (start == std::string::npos)
            Fail(std::string("missing ") + what);
        rest.erase(0, start);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r'))
            rest.pop_back();
        return rest;
    }

    // Closes an entry with a fixed number of fields. A surplus word is an error, while trailing
    // blanks or a carriage return count as white space and pass.
    void End()
    {
        std::string extra;
        if (m_in >> extra)
            Fail("unexpected '" + extra + "'");
    }

    [[noreturn]] void Fail(const std::string& why) const
    {
        throw std::runtime_error("line " + std::to_string(m_number) + ": " + why);
    }

private:
    std::istringstream m_in;
    int m_number;
};
}

DemoWorld DemoWorld::Parse(std::istream& in)
{
    DemoWorld world;
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        // A '#' starts a comment only as the first thing on a line; further in it stays part of
        // the text, so a message may contain one.
        if (const size_t hash = line.find('#'); hash != std::string::npos && line.find_first_not_of(" \t") == hash)
            continue;
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        LineReader r(line, number);
        const std::string kind = r.Word("entry");
        if (kind == "pilot")
        {
            Pilot p;
            p.callsign = r.Name("callsign");
            p.model = r.Name("model");
            const std::string where = r.Word("ground or air");
            if (where != "ground" && where != "air")
                r.Fail("expected 'ground' or 'air', not '" + where + "'");
            p.onGround = where == "ground";
            p.latitude = r.Number("latitude", -89, 89);
            p.longitude = r.Number("longitude", -180, 180);
            p.altitudeFt = r.Number("altitude", -1500, 60000);
            p.heading = r.Number("heading", 0, 360);
            p.speedKt = r.Number("speed", 0, 700);
            p.turnDegPerSecond = r.Number("turn rate", -10, 10);
            r.End();
            world.pilots.push_back(p);
        }
        else if (kind == "converging")
        {
            Converging c;
            c.callsign = r.Name("callsign");
            c.model = r.Name("model");
            c.distanceNm = r.Number("distance", 0.5, 40);
            c.abeamNm = r.Number("abeam distance", -5, 5);
            c.altitudeOffsetFt = r.Number("altitude offset", -5000, 5000);
            c.closingKt = r.Number("closing speed", 5, 300);
            r.End();
            world.converging.push_back(c);
        }
        else if (kind == "atc")
        {
            Station s;
            s.callsign = r.Name("callsign");
            // Rounded, not cut off, since a product such as 118.7 * 1000 may come out just below
            // the whole number.
            s.frequencyKHz = static_cast<int>(std::lround(r.Number("frequency", 118.0, 136.975) * 1000));
            s.facility = static_cast<int>(r.Number("facility", 0, 6));
            s.rangeNm = static_cast<int>(r.Number("range", 1, 1500));
            s.latitude = r.Number("latitude", -89, 89);
            s.longitude = r.Number("longitude", -180, 180);
            r.End();
            if (world.FindStation(s.callsign))
                r.Fail("station " + s.callsign + " is listed twice");
            world.stations.push_back(s);
        }
        else if (kind == "atis" || kind == "voice")
        {
            const std::string callsign = r.Name("callsign");
            // `world` itself is not const, so writing through this pointer is allowed. It is used
            // at once, because a later push_back to the stations could move them.
            auto* station = const_cast<Station*>(world.FindStation(callsign));
            if (!station)
                r.Fail("no atc entry before for " + callsign);
            if (kind == "atis")
                station->atis.push_back(r.Rest("ATIS text"));
            else
                station->voice = r.Rest("voice address");
        }
        else if (kind == "metar" || kind == "taf")
        {
            const std::string icao = r.Name("airport");
            auto* weather = const_cast<Weather*>(world.FindWeather(icao));
            if (!weather)
            {
                // The first metar or taf line of an airport creates its record and the other kind
                // joins it, in either order. The pointer is taken after the push_back, which may
                // move the elements.
                world.weather.push_back({icao, "", ""});
                weather = &world.weather.back();
            }
            (kind == "metar" ? weather->metar : weather->taf) = r.Rest("report");
        }
        else if (kind == "private")
        {
            Message m;
            m.afterSeconds = r.Number("seconds", 0, 86400);
            m.from = r.Name("sender");
            m.text = r.Rest("message");
            world.messages.push_back(m);
        }
        else if (kind == "flightplan")
        {
            if (world.flightPlan)
                r.Fail("a second flight plan");
            FlightPlan f;
            f.rules = r.Word("flight rules");
            if (f.rules != "I" && f.rules != "V")
                r.Fail("flight rules must be I or V, not '" + f.rules + "'");
            f.aircraft = r.Field("aircraft");
            f.speedKt = static_cast<int>(r.Number("speed", 30, 2000));
            f.departure = r.Name("departure");
            f.departureTime = r.HoursMinutes("departure time");
            f.level = r.Field("cruise level");
            f.destination = r.Name("destination");
            const std::string enroute = r.HoursMinutes("time en route");
            // HoursMinutes has left exactly four digits, so both conversions succeed: 0130 becomes
            // 1 hour and 30 minutes.
            f.enrouteHours = std::stoi(enroute.substr(0, 2));
            f.enrouteMinutes = std::stoi(enroute.substr(2));
            f.alternate = r.Name("alternate");
            f.route = r.Rest("route");
            world.flightPlan = f;
        }
        else
            r.Fail("unknown entry '" + kind + "'");
    }
    return world;
}

DemoWorld DemoWorld::Load(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    try
    {
        return Parse(in);
    }
    catch (const std::runtime_error& e)
    {
        throw std::runtime_error(path + ", " + e.what());
    }
}

// Looks for an exact, case-sensitive match. The result points into `stations`, so it holds only
// until that vector changes or the world goes away; null means no such station.
const DemoWorld::Station* DemoWorld::FindStation(const std::string& callsign) const
{
    for (const auto& s : stations)
        if (s.callsign == callsign)
            return &s;
    return nullptr;
}

const DemoWorld::Weather* DemoWorld::FindWeather(const std::string& icao) const
{
    for (const auto& w : weather)
        if (w.icao == icao)
            return &w;
    return nullptr;
}
