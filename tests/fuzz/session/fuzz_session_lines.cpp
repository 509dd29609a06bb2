// The network session's receive path: any bytes from the server are cut into lines and each line
// goes through the dispatch to its packet handler (login challenge and server check included), and
// on into what acts on the numbers: the traffic records and the TCAS unit (through the traffic
// events, on a registry without a thread), the own flight plan and the radios' frequency messages.
// A fresh session per input, logged in as ABC123 with an empty VID (so a proof of 0 passes and the
// successful login runs too), with no TCP client: what it answers is dropped.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "InlineTrafficRegistry.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/ITrafficRequests.h"
#include "vembrel/core/IUIBroadcaster.h"
#include "vembrel/core/NetworkTrafficEvents.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TCASUnit.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/ZARNConnection.h"

namespace
{
// The traffic's requests go back to the session, as the plugin core passes them on.
class RequestsToSession : public ITrafficRequests
{
public:
    explicit RequestsToSession(ZARNConnection& session) : m_session(session) {}
    void Send_PlaneInfoRequest(const std::string& callsign) override { m_session.Send_PlaneInfoRequest(callsign); }
    void Send_PlaneParamsRequest(const std::string& callsign) override { m_session.Send_PlaneParamsRequest(callsign); }
    void Send_TcasResolution(const std::string& callsign, const std::string& code) override
    {
        m_session.Send_TcasResolution(callsign, code);
    }

private:
    ZARNConnection& m_session;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Parts of its own for every input: stations and tracks of an earlier input must not change
    // this one's outcome.
    vembrel::SimulatorData simulator;
    simulator.SetLatLon(48.35, 11.78);
    simulator.m_altitude = 2000.0;
    simulator.m_radioCom1Freq = 122800;
    simulator.m_radioCom2Freq = 121500;
    ATCList atc{simulator};
    TextMessageManager text;
    VoiceRequests voice;
    auto session = std::make_shared<ZARNConnection>(SessionParts{&simulator, &atc, &text, &voice});
    // A clock one second further at each look, so that every report of an aircraft moves its track.
    time_t seconds = 1000000;
    TCAS2::tcas_unit tcas([&seconds] { return ++seconds; });
    tcas.update_position("ABC123", 48.35, 11.78, 2000);
    InlineTrafficRegistry registry;
    NullUIBroadcaster ui;
    RequestsToSession requests(*session);
    session->SetTrafficSink(std::make_shared<NetworkTrafficEvents>(registry, simulator, &tcas, &ui, &requests));
    SessionCredentials credentials;
    credentials.callsign = "ABC123";
    credentials.realName = "Test Pilot";
    session->SetCredentials(credentials);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    session->OnDataReceived(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    session->JoinThreads();
    session->SetTrafficSink(nullptr);  // the traffic parts above go before the session does
    return 0;
}
