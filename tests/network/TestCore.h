#pragma once
// A plugin core of a test's own, with every part fresh: made when the test makes it, stopped and
// freed with its parts when the test lets it go. One exists at a time: the simulator side's names
// (`sSimulatorData`, ...) reach it as they reach the plugin's.

#include "vembrel/core/ATCList.h"
#include "vembrel/core/MultiPlayerManager.h"
#include "vembrel/core/PluginCore.h"
#include "vembrel/core/SimulatorData.h"
#include "vembrel/core/TextMessageManager.h"
#include "vembrel/core/Vembrel.h"
#include "vembrel/core/VoiceRequests.h"
#include "vembrel/network/NetworkManager.h"

#include <memory>

class TestCore
{
public:
    TestCore() : m_core(PluginCore::Create()) {}
    ~TestCore() { PluginCore::Destroy(); }
    TestCore(const TestCore&) = delete;
    TestCore& operator=(const TestCore&) = delete;

    PluginCore& core() { return m_core; }

private:
    PluginCore& m_core;
};

// A fixture's core, made in its SetUp and let go in its TearDown, and its parts by name.
class HoldsTestCore
{
protected:
    void MakeCore() { m_core = std::make_unique<TestCore>(); }
    void FreeCore() { m_core.reset(); }

    PluginCore& core() { return m_core->core(); }
    vembrel::SimulatorData& sim() { return core().Simulator(); }
    ATCList& atc() { return core().Atc(); }
    TextMessageManager& text() { return core().Text(); }
    VoiceRequests& voiceRequests() { return core().Voice(); }
    MultiPlayerManager& traffic() { return core().Traffic(); }
    Vembrel& hub() { return core().Hub(); }
    // What a hub of the test's own is handed: the core's parts.
    VembrelParts HubParts() { return {sim(), atc(), voiceRequests(), traffic(), core().Ui(), core()}; }
    // The port the UI link listens on, while the core runs.
    uint16_t UiLinkPort() { return core().UILinkServer()->GetLocalPort(); }

private:
    std::unique_ptr<TestCore> m_core;
};
