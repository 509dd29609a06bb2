// Hosts the plugin core through the network tests' fixture, driving its set-up and tear-down by hand.

#include "PluginCoreHost.h"

#include "CoreHarness.h"

// Keeps one fixture instance on the heap so that its owner, not the test runner, decides how long
// the core lives. Start() builds a new instance and runs its set-up; Stop() runs the tear-down and
// destroys it. In between, the calls that read ports, write the aircraft record or take requests
// go through that instance, so they need a preceding Start(). ReportSimulatorType() is the
// exception: it sets a static value and needs no instance.
class PluginCoreHost::Harness : public CoreHarness
{
public:
    // Overrides the pure virtual test body, without which the class could not be instantiated
    // outside a TEST_F.
    void TestBody() override {}
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    uint16_t ServerPort() const { return server.Port(); }
    // The login's result is read only once the wait of up to five seconds has succeeded.
    bool WaitForLogin() { return server.WaitForLoginComplete(5s) && server.Login().answerCorrect; }
    std::string ExpectedKey() const { return m_key; }
    bool UiSaw(const std::string& line) { return ui->WaitForLine(line); }
    vembrel::SimulatorData& Simulator() { return sim(); }
    uint16_t LinkPort() { return UiLinkPort(); }
    std::chrono::milliseconds uiDataTick{0};

protected:
    VembrelOptions Options() override
    {
        VembrelOptions o = CoreHarness::Options();
        if (uiDataTick.count() > 0)
            o.tick = uiDataTick;
        return o;
    }
};

PluginCoreHost::PluginCoreHost() = default;
// Defined here because destroying the unique_ptr needs the complete Harness type.
PluginCoreHost::~PluginCoreHost() { Stop(); }

void PluginCoreHost::Start()
{
    m_harness = std::make_unique<Harness>();
    // Stored before Up(), so that Options() already sees it during set-up.
    m_harness->uiDataTick = std::chrono::milliseconds(m_uiDataTickMs);
    m_harness->Up();
}

void PluginCoreHost::Stop()
{
    // Lets the destructor follow an explicit Stop() without a second tear-down.
    if (!m_harness)
        return;
    m_harness->Down();
    m_harness.reset();
}

uint16_t PluginCoreHost::UiLinkPort() const { return m_harness->LinkPort(); }
uint16_t PluginCoreHost::NetworkServerPort() const { return m_harness->ServerPort(); }
std::string PluginCoreHost::Key() const { return m_harness->ExpectedKey(); }

void PluginCoreHost::ReportSimulatorType(int type)
{
    VembrelUIProtocol::setSimulatorType(static_cast<VembrelUIProtocol::SimulatorType>(type));
}

void PluginCoreHost::SetRadios(uint32_t com1kHz, uint32_t com2kHz)
{
    m_harness->Simulator().m_radioCom1Freq = com1kHz;
    m_harness->Simulator().m_radioCom2Freq = com2kHz;
}

void PluginCoreHost::SetTransponder(uint16_t code, uint8_t mode)
{
    m_harness->Simulator().m_xpdrCodeA = code;
    m_harness->Simulator().m_xpdrMode = mode;
}

void PluginCoreHost::SetPosition(double latitude, double longitude, double altitude, double heading, bool onGround,
                                 double pressureAltitude)
{
    vembrel::SimulatorData& s = m_harness->Simulator();
    s.SetLatLon(latitude, longitude);
    s.m_altitude = altitude;
    s.m_heading = heading;
    s.m_onGround = onGround;
    s.m_pressureAltitude = pressureAltitude;
}

namespace
{
// Zero stays distinct from no request: a pending mode 0 gives 0, an empty optional -1.
template <typename T>
int OrNone(const std::optional<T>& value)
{
    return value ? int(*value) : -1;
}
}

int PluginCoreHost::TakeRequestedCom1() { return OrNone(m_harness->Simulator().TakeRequestRadioCom1Freq()); }
int PluginCoreHost::TakeRequestedCom2() { return OrNone(m_harness->Simulator().TakeRequestRadioCom2Freq()); }
int PluginCoreHost::TakeRequestedSquawk() { return OrNone(m_harness->Simulator().TakeRequestXpdrCodeA()); }
int PluginCoreHost::TakeRequestedTransponderMode() { return OrNone(m_harness->Simulator().TakeRequestXpdrMode()); }

bool PluginCoreHost::WaitForNetworkLogin() { return m_harness->WaitForLogin(); }
bool PluginCoreHost::WaitForBroadcast(const std::string& line) { return m_harness->UiSaw(line); }
