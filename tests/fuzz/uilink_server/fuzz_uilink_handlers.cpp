// The plugin's UI link handlers after authentication: the input is the byte stream of one user
// interface that has given the right key, reassembled into frames and handled as the server
// handles them (commands, datums, credentials, key capture). A session without a TCP client and
// the recording voice stand-in receive what the handlers pass on; the core's traffic manager runs
// for each input, so that test aircraft are made, and removed again before the next input.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ASIOCore.h"
#include "protocol/UILinkDefaults.h"
#include "protocol/VembrelUIProtocol.h"
#include "vembrel/core/ATCList.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/PluginCore.h"
#include "vembrel/core/RecordingVoiceManager.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/UIClientConnection.h"
#include "vembrel/network/ZARNConnection.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    VembrelUIProtocol::setSimulatorType(VembrelUIProtocol::SIMULATOR_XPLANE);
    PluginCore::Create();  // the parts the handlers reach, for every input
    // The core's own session and its TCP client hold each other until released; each input here
    // brings a session without a client, so the pair is broken now rather than left to leak.
    if (auto initial = PluginCore::Get().Session())
        initial->SetClient(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PluginCore& core = PluginCore::Get();
    core.Atc().clear();
    core.SetSession(std::make_shared<ZARNConnection>(core.SessionServices()));
    RecordingVoiceManager voice;
    core.Voice().Publish(&voice);
    MultiPlayerManager& traffic = core.Traffic();
    traffic.Start();

    auto ui = std::make_shared<UIClientConnection>(UILinkLimits{}, core.UILinkParts());
    ui->On_CL_AUTHENTICATION(std::string(UILinkDefaults::AuthenticationKey));
    if (!ui->IsAuthenticated())
        __builtin_trap();  // the built-in key must open the link
    std::vector<uint8_t> bytes(data, data + size);
    ui->OnDataReceived(bytes.data(), static_cast<uint32_t>(bytes.size()));

    UIClientConnection::CloseAllAndJoin(core.UILinks());  // key captures end before the voice stand-in goes
    // After the tasks the handlers posted: this input's aircraft leave the registry, then the
    // traffic thread ends once every task before it has run.
    traffic.Post([&traffic] {
        std::vector<std::string> callsigns;
        traffic.ForEachAircraft([&callsigns](const auto& aircraft) { callsigns.push_back(aircraft->m_callsign); });
        for (const auto& callsign : callsigns)
            traffic.UnregisterAircraft(callsign);
    });
    traffic.Shutdown();
    // A wrong key queues its close in the context no thread runs here.
    ASIOCore_IOContext().restart();
    ASIOCore_IOContext().poll();
    core.Voice().Withdraw();
    if (auto session = core.Session())
        session->JoinThreads();
    core.SetSession(nullptr);
    return 0;
}
