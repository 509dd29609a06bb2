#pragma once
// A test of one voice transport against its test server on the stand-in hub: the three made by the
// test's own Build, started on the hub's tick, and taken down hub first, so that no tick runs on a
// transport or server that is gone.

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "ProtocolTestHost.h"

template <typename Server, typename Protocol>
struct ProtocolFixture : ::testing::Test
{
    void Start() { host->Start({protocol.get()}, std::chrono::milliseconds(50)); }

    bool WaitConnected()
    {
        return host->WaitUntil([&] { return protocol->state() == ConnectionState::Connected; },
                               std::chrono::seconds(5));
    }

    void TearDown() override
    {
        if (host)
            host->Stop();
        protocol.reset();
        host.reset();
        server.reset();
    }

    std::unique_ptr<Server> server;
    std::unique_ptr<ProtocolTestHost> host;
    std::unique_ptr<Protocol> protocol;
};
