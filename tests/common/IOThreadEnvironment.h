#pragma once
// The process-wide set-up of the TCP tests: the I/O thread runs and the logger writes to a capture
// for the whole test program. A test file registers it once:
//   [[maybe_unused]] testing::Environment* const environment =
//       testing::AddGlobalTestEnvironment(new tcptest::IOThreadEnvironment);

#include "common/ASIOCore.h"

#include "TcpTestSupport.h"

#include <gtest/gtest.h>

namespace tcptest
{
class IOThreadEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        s_log = new LogCapture();
        ASIOCore_Initialize();
    }
    void TearDown() override
    {
        ASIOCore_Shutdown();
        delete s_log;
        s_log = nullptr;
    }
    // The capture of the running program's log lines.
    static LogCapture& Log() { return *s_log; }

private:
    static inline LogCapture* s_log = nullptr;
};
}  // namespace tcptest
