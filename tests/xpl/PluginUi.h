#pragma once
// What the plugin tests do with a loaded plugin and a user interface: wait for the link's
// authentication, add a preview aircraft, wait for the plugin's threads to end, and the test
// suites that run the process-wide I/O thread.

#include "PluginHost.h"
#include "TestUiClient.h"

#include "common/ASIOCore.h"

#include <gtest/gtest.h>

namespace xpltest
{

// Runs frames until the plugin has answered the user interface's authentication.
inline bool WaitForAuthentication(PluginHost& host, TestUiClient& ui)
{
    return host.RunUntil(
        [&] { return ui.WaitFor([](const auto& r) { return r.kind == "auth"; }, std::chrono::milliseconds(0)); });
}

// The user interface asks for a preview aircraft; true once it is the only aircraft in the host.
inline bool AddPreviewAircraft(PluginHost& host, TestUiClient& ui, const std::string& callsign)
{
    ui.Send_CL_REQUEST_ADD_TEST_AIRCRAFT(callsign, "A320DLH", 8.01, 50.01, 90);
    return host.RunUntil([&] { return host.AircraftCount() == 1; });
}

// Waits until the process runs no more than `count` threads.
inline bool WaitForThreadCount(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (ThreadCount() > count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ThreadCount() == count;
}

// A suite whose tests use the I/O thread (the test user interface's link runs on it).
class IOThreadSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASIOCore_Initialize(); }
    static void TearDownTestSuite() { ASIOCore_Shutdown(); }
};

}  // namespace xpltest
