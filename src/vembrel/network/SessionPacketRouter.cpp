/*
 * Looks up a line's type in a table and calls its handler, which checks the field count, reads the
 * numbers and passes the result to the traffic sink, the ATC list, the user interfaces or the
 * simulator. A line with too few fields or an unreadable number is dropped by an early return,
 * before anything is passed on. The handlers share the pilot's flight plan: the server's copy
 * fills it, an error reply can cause it to be sent again, and a SELCAL call is compared with its
 * code. The SELCAL indicator is the one effect that comes later, through a delayed task.
 */
#include "vembrel/network/SessionPacketRouter.h"

#include "common/LogUtility.h"
#include "common/ValueRange.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/network/FsdFlightPlan.h"
#include "vembrel/network/HandOffPhrase.h"
#include "vembrel/network/INetworkTrafficSink.h"
#include "vembrel/network/IRoutedSession.h"
#include "vembrel/network/SessionCredentials.h"
#include "vembrel/network/SessionFields.h"
#include "vembrel/network/SessionPacketWriter.h"
#include "vembrel/network/SessionTiming.h"

#include <cmath>

SessionPacketRouter::SessionPacketRouter(IRoutedSession& session, SessionParts parts, FsdFlightPlan& flightPlan,
                                         SessionPacketWriter& writer)
    : m_session(session), m_parts(parts), m_flightPlan(flightPlan), m_writer(writer)
{
}

void SessionPacketRouter::CancelPending() { m_selcalIndicator.Cancel(); }

void SessionPacketRouter::Route(const std::string& line, const std::string& type, const std::vector<std::string>& f)
{
    // Every packet type the session routes, and the handler that reads it; a type without a
    // handler is known and carries nothing for a pilot.
    static const PacketRoute kRoutes[] = {
        {"#AA", &SessionPacketRouter::HandleAtcAdd},
        {"#AP", nullptr},
        {"$PI", &SessionPacketRouter::HandlePing},
        {"$PO", nullptr},  // the answer to our ping: hearing it is all that counts
        {"$FP", &SessionPacketRouter::HandleFlightPlan},
        {"-PD", &SessionPacketRouter::HandlePlaneInfo},
        {"-MD", &SessionPacketRouter::HandlePlaneParams},
        {"@", &SessionPacketRouter::HandlePilotPosition},
        {"%", &SessionPacketRouter::HandleAtcPosition},
        {"#DA", &SessionPacketRouter::HandleAtcDelete},
        {"#DP", &SessionPacketRouter::HandlePilotDelete},
        {"#TM", &SessionPacketRouter::HandleTextMessage},
        {"#AT", &SessionPacketRouter::HandleAtisLine},
        {"&D", &SessionPacketRouter::HandleWeather},
        {"$!!", &SessionPacketRouter::HandleKick},
        {"$ER", &SessionPacketRouter::HandleServerError},
        {"$CQ", &SessionPacketRouter::HandleQuery},
        {"$CR", &SessionPacketRouter::HandleReply},
        {"$NV", nullptr},
        {"#AC", nullptr},
    };
    // The first exact match ends the search even when its handler is null, so a known but ignored
    // type never reaches the log of unknown packets.
    for (const PacketRoute& route : kRoutes)
        if (type == route.type)
        {
            if (route.handler)
                (this->*route.handler)(line, f);
            return;
        }
    // The server's administrative '=' lines are not for pilots either.
    if (type[0] == '=')
        return;
    sLog->Debug("Unknown Packet Type %s from %s to %s", type.c_str(), f[0].c_str(), f[1].c_str());
    sLog->Debug("%s", line.c_str());
}

void SessionPacketRouter::HandleAtcAdd(const std::string&, const std::vector<std::string>& f)
{
    // Five fields are required, although only the callsign, f[2] and the number in f[3] are used.
    if (f.size() < 5)
        return;
    int32_t vid = 0;
    if (!SessionFields::ParseInt(f[3], vid))
        return;
    sLog->Info("ADD ATC: %s (vid=%u)", f[0].c_str(), static_cast<uint32_t>(vid));
    m_parts.atc->onAtcAdd(f[0], static_cast<uint32_t>(vid), f[2]);
}

void SessionPacketRouter::HandlePing(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 3)
        return;
    // The third field goes back to the sender, who can tell by it which ping is answered.
    m_writer.Send_Pong(f[0], f[2]);
}

void SessionPacketRouter::HandleFlightPlan(const std::string& line, const std::vector<std::string>& f)
{
    // Flight plans of other pilots are not ours to show.
    if (f[0] != m_session.GetCallsign())
        return;
    // The type "$FP" takes three characters; the plan and the user interfaces get the same text
    // after it.
    const std::string text = line.substr(3);
    m_flightPlan.parse(text);
    m_session.TellFlightPlan(text);
}

void SessionPacketRouter::HandlePlaneInfo(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 3)
        return;
    sLog->Debug("Recv Plane Info %s using %s", f[0].c_str(), f[2].c_str());
    // The session may have no traffic sink; the information is then dropped. The other traffic
    // handlers test for it in the same way.
    if (auto sink = m_session.TrafficSink())
        sink->NetPlayerInfoReceived(f[0], f[2]);
}

void SessionPacketRouter::HandlePlaneParams(const std::string&, const std::vector<std::string>& f)
{
    if (f.size() < 3)
        return;
    uint32_t word = 0;
    if (!SessionFields::ParseU32(f[2], word))
        return;
    sLog->Debug("Recv Plane Params %s : %d", f[0].c_str(), static_cast<int>(word));
    if (auto sink = m_session.TrafficSink())
        sink->NetPlayerParamsReceived(f[0], word);
}

void SessionPacketRouter::HandleAtcDelete(const std::string&, const std::vector<std::string>& f)
{
    sLog->Info("DELETE ATC: %s (vid=%s)", f[0].c_str(), f[1].c_str());
    m_parts.atc->onAtcDelete(f[0]);
}

void SessionPacketRouter::HandlePilotDelete(const std::string&, const std::vector<std::string>& f)
{
    sLog->Info("DELETE PILOT: %s (vid=%s)", f[0].c_str(), f[1].c_str());
    if (auto sink = m_session.TrafficSink())
        sink->NetPlayerDeleteReceived(f[0]);
}

void SessionPacketRouter::HandleAtisLine(const std::string&, const std::vector<std::string>& f)
{
    const std::string& from = f[0];
    const std::string& to = f[1];
    // f[0] and f[1] may be read before the size is checked because Route is called with at least
    // two fields. Lines for another callsign are ignored.
    if (from.empty() || to.empty() || f.size() < 3 || to != m_session.GetCallsign())
        return;
    const std::string text = SessionFields::UnescapeText(f[2]);
    sLog->Info("Received %s ATIS Line: %s", from.c_str(), text.c_str());
    m_session.Ui()->Broadcast_SV_ATIS_MESSAGE(text);
}

void SessionPacketRouter::HandleWeather(const std::string&, const std::vector<std::string>& f)
{
    const std::string& from = f[0];
    const std::string& to = f[1];
    if (from.empty() || to.empty() || f.size() < 4 || to != m_session.GetCallsign())
        return;
    const std::string& kind = f[2];
    // The kind is compared as text, so "1" gives TAF, while "01" or any other value falls through
    // to the sender "#!".
    const char* sender = kind == "0" ? "METAR" : kind == "1" ? "TAF" : kind == "2" ? "SHORTTAF" : "#!";
    m_session.Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(f[3], sender);
}

void SessionPacketRouter::HandleKick(const std::string&, const std::vector<std::string>& f)
{
    sLog->Debug("ZARN_SERVER> You have been kicked from the server");
    // The reason is optional and is broadcast before the session disconnects; the disconnect
    // follows with or without it.
    if (f.size() >= 3)
        m_session.Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(f[2], IUIBroadcaster::kServerSender);
    m_session.Disconnect();
}

void SessionPacketRouter::HandleQuery(const std::string&, const std::vector<std::string>& f)
{
    const std::string& from = f[0];
    if (f[1] != m_session.GetCallsign() || f.size() < 3)
        return;
    // Only these two queries get an answer, sent to whoever asked; other kinds end here silently.
    if (f[2] == "C?")
    {
        sLog->Info("Sending active frequency");
        m_writer.Send_ActiveFrequency(from);
    }
    else if (f[2] == "INF")
    {
        sLog->Info("Sending client info");
        m_writer.Send_ClientInfo(from);
    }
}

void SessionPacketRouter::HandlePilotPosition(const std::string& line, const std::vector<std::string>& f)
{
    // This line is laid out differently from most: f[0] is the transponder mode and f[1] the
    // callsign, so nine fields are needed to reach the attitude word in f[8].
    if (f.size() < 9)
        return;
    int32_t squawk = 0, rating = 0, groundSpeed = 0;
    double latitude = 0, longitude = 0, altitude = 0;
    uint32_t word = 0;
    // The rating is not used further down, but it must still be a number or the whole line is
    // dropped.
    if (!SessionFields::ParseInt(f[2], squawk) || !SessionFields::ParseInt(f[3], rating) ||
        !SessionFields::ParseReal(f[4], latitude) || !SessionFields::ParseReal(f[5], longitude) ||
        !SessionFields::ParseReal(f[6], altitude) || !SessionFields::ParseInt(f[7], groundSpeed) ||
        !SessionFields::ParseU32(f[8], word))
        return;
    // The word holds pitch in bits 22 to 31, bank in 12 to 21, heading in 2 to 11 and the ground
    // flag in bit 1. Pitch and bank are signed: 1008 becomes -16, and -16 / 2.844 is -5.625
    // degrees. SignExtend10 masks off the bank's higher neighbours. Heading is unsigned: 256 is 90
    // degrees.
    const double pitch = SessionFields::SignExtend10(word >> 22) / SessionFields::kAngleScale;
    const double bank = SessionFields::SignExtend10(word >> 12) / SessionFields::kAngleScale;
    const double heading = ((word >> 2) & 0x3FFu) / SessionFields::kAngleScale;
    const bool onGround = (word & 0x2u) != 0;
    // A place off the earth, or an altitude no aircraft flies at, would reach the traffic's and the
    // TCAS's integers: the line is dropped.
    if (!ValueRanges::kLatitude.Holds(latitude) || !ValueRanges::kLongitude.Holds(longitude) ||
        !ValueRanges::kAltitudeFeet.Holds(altitude) || !std::isfinite(pitch))
    {
        sLog->Warn("Invalid pilot position received: %s", line.c_str());
        return;
    }
    // The position stays useful without them: a code or speed out of range is dropped alone.
    if (!ValueRanges::IsSquawk(squawk) || !ValueRanges::kGroundSpeedKnots.Holds(groundSpeed))
    {
        sLog->Warn("Squawk or ground speed out of range ignored in pilot position: %s", line.c_str());
        // Each value is tested again to find which one failed, so a bad squawk becomes 0 while a
        // ground speed of 250 beside it is kept.
        if (!ValueRanges::IsSquawk(squawk))
            squawk = 0;
        if (!ValueRanges::kGroundSpeedKnots.Holds(groundSpeed))
            groundSpeed = 0;
    }
    // An empty mode field becomes a zero character, which counts as transponder off like
    // everything except 'N' and 'Y'.
    const char mode = f[0].empty() ? '\0' : f[0][0];
    const bool transponderOn = mode == 'N' || mode == 'Y';
    const std::string& callsign = f[1];
    // One copy is taken, so that the callsign and the observer flag come from the same set even if
    // the credentials are replaced meanwhile.
    const SessionCredentials credentials = m_session.GetCredentials();
    const std::string& own = credentials.callsign;
    // An observer ignores an aircraft whose callsign is a shorter beginning of its own: connected
    // as "ABC123A", it drops "ABC123". The same callsign in full is not dropped here, since the
    // length must be smaller.
    if (credentials.connectAsObserver && callsign.size() < own.size() && own.compare(0, callsign.size(), callsign) == 0)
        return;
    if (auto sink = m_session.TrafficSink())
        sink->NetPlayerPositionReceived(callsign, latitude, longitude, altitude, pitch, bank, heading, groundSpeed,
                                        onGround, transponderOn, squawk);
}

void SessionPacketRouter::HandleAtcPosition(const std::string& line, const std::vector<std::string>& f)
{
    if (f.size() < 8)
        return;
    // The line carries the frequency without its leading 1: "18700" is read as 118700 kHz.
    const std::string frequencyText = "1" + f[1];
    int32_t frequency = 0, facility = 0, range = 0, rating = 0;
    double latitude = 0, longitude = 0;
    if (!SessionFields::ParseInt(frequencyText, frequency) || !SessionFields::ParseInt(f[2], facility) ||
        !SessionFields::ParseInt(f[3], range) || !SessionFields::ParseInt(f[4], rating) ||
        !SessionFields::ParseReal(f[5], latitude) || !SessionFields::ParseReal(f[6], longitude))
        return;
    // The ranges are checked before the casts below, which would otherwise change a bad value
    // silently: a facility of 300 would become 44 as a byte. Unlike in a pilot position, one value
    // out of range drops the whole line.
    if (!ValueRanges::kNetworkFrequencyKHz.Holds(frequency) || !ValueRanges::kVisibilityRangeNm.Holds(range) ||
        !ValueRanges::kByteCode.Holds(facility) || !ValueRanges::kByteCode.Holds(rating) ||
        !ValueRanges::kLatitude.Holds(latitude) || !ValueRanges::kLongitude.Holds(longitude))
    {
        sLog->Warn("Invalid ATC position received: %s", line.c_str());
        return;
    }
    m_parts.atc->onAtcPosition(f[0], static_cast<uint32_t>(frequency), static_cast<uint8_t>(rating),
                               static_cast<uint8_t>(facility), static_cast<uint32_t>(range), latitude, longitude);
    sLog->Info("ATC Position: %s on %s", f[0].c_str(), frequencyText.c_str());
}

void SessionPacketRouter::HandleTextMessage(const std::string&, const std::vector<std::string>& f)
{
    const std::string& from = f[0];
    const std::string& to = f[1];
    if (from.empty() || to.empty() || f.size() < 3)
        return;
    // A plain colon in the text has split it into several fields. They are joined again before
    // unescaping: "QNH 1013" and "RWY 27" become "QNH 1013:RWY 27".
    std::string joined = f[2];
    for (size_t i = 3; i < f.size(); ++i)
        joined += ":" + f[i];
    const std::string text = SessionFields::UnescapeText(joined);
    const std::string own = m_session.GetCallsign();

    // The order of these branches matters: a frequency address is tested before the sender, so a
    // message from SERVER to a frequency is handled as a frequency message, and one from SERVER to
    // "*" as a server message rather than a broadcast.
    if (!to.empty() && to[0] == '@')
    {
        // The '@' is replaced by the missing leading 1: "@18700" becomes "118700".
        const std::string frequencyText = "1" + to.substr(1);
        sLog->Info("FREQ_MSG from %s to %s: %s", from.c_str(), frequencyText.c_str(), text.c_str());
        int32_t frequency = 0;
        if (!SessionFields::ParseInt(frequencyText, frequency))
            return;
        const uint32_t kHz = static_cast<uint32_t>(frequency);
        const vembrel::SimulatorData& sim = *m_parts.simulator;
        // The radio state is copied once, so the tuning test and the sender's label below work
        // from the same dual setting.
        const bool dual = sim.m_radioDualReceive;
        const uint8_t active = sim.m_radioActive;
        const uint32_t com1 = sim.m_radioCom1Freq, com2 = sim.m_radioCom2Freq;
        // A radio counts when it is the active one or when dual receive is on. The message may be
        // on the tuned frequency or 5 kHz above it: with COM1 at 118700, messages on 118700 and
        // 118705 pass, but 118695 does not.
        const bool forUs = ((active == 1 || dual) && (kHz == com1 || kHz == com1 + 5)) ||
                           ((active == 2 || dual) && (kHz == com2 || kHz == com2 + 5));
        if (!forUs)
            return;
        const std::string dotted = frequencyText.substr(0, 3) + "." + frequencyText.substr(3, 3);
        // With dual receive the message may have come in on either radio, so the sender's name
        // gets the frequency added, as in "TWR on 118.700".
        m_session.Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(text, dual ? from + " on " + dotted : from);
        // A message is for this pilot when it opens with the callsign and a comma, as in "ABC123,
        // climb". Without the check for an empty callsign, any text starting with a comma would
        // match.
        const bool toMe = !own.empty() && text.rfind(own + ",", 0) == 0;
        m_parts.text->DisplaySimMessage("(" + dotted + ":" + from + ")> " + text, toMe ? "green" : "");
    }
    else if (from == "SERVER")
    {
        sLog->Info("SERVER message: %s", text.c_str());
        m_session.Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(text, "#!");
        m_parts.text->DisplaySimMessage("(SERVER)> " + text, "");
    }
    else if (to == "*S")
    {
        sLog->Info("WALLOP from %s: %s", from.c_str(), text.c_str());
        m_session.Ui()->Broadcast_SV_WALLOP_MESSAGE(text, from);
        m_parts.text->DisplaySimMessage("(WALLOP from " + from + ")> " + text, "gray");
    }
    else if (to == "*" || to == "*P")
    {
        sLog->Info("Broadcast from %s: %s", from.c_str(), text.c_str());
        m_session.Ui()->Broadcast_SV_BROADCAST_MESSAGE(text, from);
        m_parts.text->DisplaySimMessage("(BROADCAST from " + from + ")> " + text, "red");
    }
    else
    {
        sLog->Info("PRIV_MSG from %s to %s: %s", from.c_str(), to.c_str(), text.c_str());
        // A private message for someone else is logged above but not shown.
        if (to != own)
            return;
        m_session.Ui()->Broadcast_SV_PRIVATE_MESSAGE(text, from);
        const bool handOff = HandOffPhrase::Contains(text, from);
        m_parts.text->DisplaySimMessage("(" + from + ")> " + text, handOff ? "yellow" : "gray");
    }
}

void SessionPacketRouter::HandleServerError(const std::string& line, const std::vector<std::string>& f)
{
    sLog->Debug("ZARN_SERVER> Error received from server: %s", line.c_str());
    // This comes before the returns below, so even an error without a code counts as the server's
    // answer.
    m_session.ServerAnswered();
    // Counts the fields after sender and addressee. Route's minimum of two keeps the unsigned
    // subtraction from wrapping.
    const size_t args = f.size() - 2;
    if (args < 1)
        return;
    const std::string& code = f[2];
    if (code == "008")
    {
        // On code 008 a loaded plan is sent again, but only while airborne. The user interfaces
        // are told of an empty plan in either case; the plan held here is not cleared.
        if (m_flightPlan.isLoaded() && !m_parts.simulator->m_onGround)
            m_writer.Send_FlightPlan();
        m_session.TellFlightPlan("");
        return;
    }
    // Code 007 is passed over without a message, as is an error that carries a code but no text.
    if (code == "007" || args < 2)
        return;
    if (!f[3].empty())
        m_session.Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(f[3], IUIBroadcaster::kServerSender);
    // Three arguments mean five fields, so f[4] exists: a second text, broadcast as a message of
    // its own.
    if (args >= 3 && !f[4].empty())
        m_session.Ui()->Broadcast_SV_ACTIVE_FREQ_TEXT_MESSAGE(f[4], IUIBroadcaster::kServerSender);
}

void SessionPacketRouter::HandleReply(const std::string&, const std::vector<std::string>& f)
{
    if (f[1] != m_session.GetCallsign() || f.size() < 3)
        return;
    const std::string& from = f[0];
    const std::string& kind = f[2];
    // Counted without sender and addressee but with the kind itself: args of 2 means that f[3]
    // exists, 3 that f[4] does too.
    const size_t args = f.size() - 2;
    if (kind == "T2")
    {
        if (args < 2)
            return;
        sLog->Info("Receive TCAS negotiation %s from %s", f[3].c_str(), from.c_str());
        if (auto sink = m_session.TrafficSink())
            sink->TcasResolutionReceived(from, f[3]);
    }
    else if (kind == "SEL")
    {
        if (args < 2)
            return;
        const std::string& code = f[3];
        sLog->Info("Recieve SELCAL from %s with code %s", from.c_str(), code.c_str());
        // The code is compared exactly with the one in the pilot's own flight plan, so a
        // difference in case or spacing is a mismatch.
        const std::string planCode = m_flightPlan.selcalCode();
        // An empty code is no SELCAL code: it never matches.
        if (code.empty() || code != planCode)
        {
            sLog->Info("SELCAL not played - SELCAL received different with current plane SELCAL. Current plane "
                       "SELCAL: %s",
                       planCode.c_str());
            return;
        }
        // The call counts only if its sender is a listed station and is also the station found on
        // a tuned frequency. Both radios are checked, whichever is active. Stations are compared
        // by callsign, and past the check below the sender is known to exist.
        const auto com1 = m_parts.atc->getAtcStationByFrequency(m_parts.simulator->m_radioCom1Freq);
        const auto com2 = m_parts.atc->getAtcStationByFrequency(m_parts.simulator->m_radioCom2Freq);
        const auto sender = m_parts.atc->getAtcStationbyCallsign(from);
        const bool onCom1 = sender && com1 && com1->callsign == sender->callsign;
        const bool onCom2 = sender && com2 && com2->callsign == sender->callsign;
        if (!onCom1 && !onCom2)
        {
            sLog->Info("SELCAL not played - sim freq not tuned to ATC SELCAL Sender freq");
            return;
        }
        m_session.Ui()->Broadcast_SV_SELCAL(code, sender->callsign, sender->frequency);
        // 1 stands for COM1, 2 for COM2 and 3 for both, when the two radios are tuned to the same
        // station.
        const uint8_t indicator = onCom1 && onCom2 ? 3 : onCom1 ? 1 : 2;
        // The task takes the number worked out now, so retuning during the delay does not change
        // which indicator lights. CancelPending can still drop it until it runs.
        m_selcalIndicator.Schedule(m_session.Timing().selcalIndicatorDelay,
                                   [indicator, sim = m_parts.simulator] { sim->m_requestSelcalIndicator = indicator; });
    }
    else if (kind == "ATC")
    {
        if (args < 2)
            return;
        sLog->Info("Receive airport ATC List info %s", f[3].c_str());
        // The reply is passed on only if its text is accepted as a station's name; otherwise it is
        // logged and dropped.
        if (ATCList::isAtcStation(f[3]))
            m_session.Ui()->Broadcast_SV_AIRPORT_ATC(f[3]);
    }
    else if (kind == "VOICE")
    {
        // Both f[3] and f[4] are needed, so a reply with just one of them leaves the ATC list
        // untouched.
        if (args < 3)
            return;
        m_parts.atc->onAtcVoiceInfo(f[3], f[4]);
    }
    else
        sLog->Debug("Unknown CR type %s from %s", kind.c_str(), from.c_str());
}
