#pragma once
// A small live world for the test network server, read from a text file (one entry a line; a line
// that starts with '#' is a comment): other pilots flying and taxiing, one aircraft that keeps converging on each
// logged-in client, ATC stations with their ATIS and voice channel, METAR/TAF answers and timed messages.
//
//   pilot      CALLSIGN MODEL ground|air LAT LON ALT_FT HEADING SPEED_KT TURN_DEG_PER_S
//   converging CALLSIGN MODEL DISTANCE_NM ABEAM_NM ALT_OFFSET_FT CLOSING_KT
//   atc        CALLSIGN FREQUENCY_MHZ FACILITY RANGE_NM LAT LON
//   atis       CALLSIGN TEXT...            (one line of that station's ATIS; repeat for more)
//   voice      CALLSIGN SERVER/CHANNEL     (the station's TeamSpeak 2 server and channel: the answer to
//                                          the client's voice address request)
//   metar      ICAO TEXT...
//   taf        ICAO TEXT...
//   private    SECONDS FROM TEXT...       (a private message to the client, SECONDS after its login)
//   flightplan RULES AIRCRAFT SPEED_KT DEPARTURE DEPARTURE_HHMM LEVEL DESTINATION EET_HHMM ALTERNATE ROUTE...
//                                          (filed for each client under its callsign; at most one)
//
// A pilot with a turn rate flies circles, so it stays near its start for ever. The converging
// aircraft flies only while the client's aircraft is in the air (ConvergingTraffic): it starts
// DISTANCE_NM behind it, ABEAM_NM to its right (negative: left) and ALT_OFFSET_FT above it, flies
// its track CLOSING_KT faster, and starts again once it is DISTANCE_NM ahead.

#include <istream>
#include <optional>
#include <string>
#include <vector>

struct DemoWorld
{
    struct Pilot
    {
        std::string callsign, model;
        bool onGround = false;
        double latitude = 0, longitude = 0, altitudeFt = 0, heading = 0, speedKt = 0, turnDegPerSecond = 0;
    };
    struct Converging
    {
        std::string callsign, model;
        double distanceNm = 0, abeamNm = 0, altitudeOffsetFt = 0, closingKt = 0;
    };
    struct Station
    {
        std::string callsign;
        int frequencyKHz = 0;  // e.g. 118700
        int facility = 0, rangeNm = 0;
        double latitude = 0, longitude = 0;
        std::vector<std::string> atis;
        std::string voice;
    };
    struct Weather
    {
        std::string icao, metar, taf;
    };
    // A flight plan as a pilot files it; RULES is I or V, AIRCRAFT as the network carries it
    // (e.g. 1/A320/M-SDFGRWY/LB1, the type second).
    struct FlightPlan
    {
        std::string rules, aircraft, departure, departureTime, level, destination, alternate, route;
        int speedKt = 0, enrouteHours = 0, enrouteMinutes = 0;
    };
    struct Message
    {
        double afterSeconds = 0;
        std::string from, text;
    };

    std::vector<Pilot> pilots;
    std::vector<Converging> converging;
    std::vector<Station> stations;
    std::vector<Weather> weather;
    std::vector<Message> messages;
    std::optional<FlightPlan> flightPlan;

    // Throws std::runtime_error naming the line of the first fault.
    static DemoWorld Parse(std::istream& in);
    static DemoWorld Load(const std::string& path);

    const Station* FindStation(const std::string& callsign) const;
    const Weather* FindWeather(const std::string& icao) const;
};
