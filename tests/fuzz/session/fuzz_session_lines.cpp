// The network session's receive path: any bytes from the server are cut into lines and each line
// goes through the dispatch to its packet handler (login challenge and server check included). A
// fresh session per input, logged in as ABC123 with an empty VID (so a proof of 0 passes and the
// successful login runs too), with no TCP client: what it answers is dropped.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vembrel/core/ATCList.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/INetworkTrafficSink.h"
#include "vembrel/network/ZARNConnection.h"

namespace
{
// Traffic goes nowhere: the traffic manager is not part of the receive path.
class NoTraffic : public INetworkTrafficSink
{
public:
    void OnNetworkConnected() override {}
    void OnNetworkDisconnected() override {}
    void NetPlayerPositionReceived(const std::string&, double, double, double, double, double, double, int, bool, bool,
                                   int) override
    {
    }
    void NetPlayerInfoReceived(const std::string&, const std::string&) override {}
    void NetPlayerParamsReceived(const std::string&, uint32_t) override {}
    void NetPlayerDeleteReceived(const std::string&) override {}
    void TcasResolutionReceived(const std::string&, const std::string&) override {}
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Parts of its own for every input: stations of an earlier input must not change this one's
    // outcome.
    vembrel::SimulatorData simulator;
    ATCList atc{simulator};
    TextMessageManager text;
    VoiceRequests voice;
    auto session = std::make_shared<ZARNConnection>(SessionParts{&simulator, &atc, &text, &voice});
    session->SetTrafficSink(std::make_shared<NoTraffic>());
    SessionCredentials credentials;
    credentials.callsign = "ABC123";
    credentials.realName = "Test Pilot";
    session->SetCredentials(credentials);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    session->OnDataReceived(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    session->JoinThreads();
    return 0;
}
