#pragma once
// The real plugin core hosted in a test process of the user interface: the UI link server on an
// ephemeral port of 127.0.0.1, settings in a fresh folder, recording voice, a test network server
// and the network fixture's own test user interface. Its header names no plugin type, because the
// plugin's aircraft record and the user interface's mirror share a class name and cannot meet in
// one translation unit.

#include <cstdint>
#include <memory>
#include <string>

class PluginCoreHost
{
public:
    PluginCoreHost();
    ~PluginCoreHost();

    // Starts the core (and stops it) around one test; the aircraft record is reset on start.
    void Start();
    void Stop();
    // The period of the core's UI data thread from the next start; zero keeps the fixture's.
    void SetUiDataTick(int milliseconds) { m_uiDataTickMs = milliseconds; }

    uint16_t UiLinkPort() const;
    uint16_t NetworkServerPort() const;
    // The key the core expects from user interfaces.
    std::string Key() const;
    // Sets the simulator type the core reports, as the simulator host does at start.
    void ReportSimulatorType(int type);

    // The simulator's side of the aircraft record.
    void SetRadios(uint32_t com1kHz, uint32_t com2kHz);
    void SetTransponder(uint16_t code, uint8_t mode);
    void SetPosition(double latitude, double longitude, double altitude, double heading, bool onGround,
                     double pressureAltitude);

    // Requests left by user interfaces, taken (the field is idle afterwards); -1 while none is
    // pending.
    int TakeRequestedCom1();
    int TakeRequestedCom2();
    int TakeRequestedSquawk();
    int TakeRequestedTransponderMode();

    // Waits until the fixture's own test user interface received the line ("DATUM
    // DATUM_XPDR_MODE 1"): the core's UI data thread has then seen the value and broadcast it.
    bool WaitForBroadcast(const std::string& line);

    // Waits until the test network server saw the login answered correctly.
    bool WaitForNetworkLogin();

private:
    class Harness;
    std::unique_ptr<Harness> m_harness;
    int m_uiDataTickMs = 0;
};
