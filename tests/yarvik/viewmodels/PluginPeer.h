#pragma once
// The plugin's end of the UI link for the view-model tests: the loopback stand-in of FakePlugin,
// which accepts the link with the right version, and every frame the user interface sends read
// back as one text line ("CL_RADIO_TUNE_FREQ 1 122800", "DATUM_XPDR_CODE_A 7000").

#include <string>
#include <vector>

#include "FakePlugin.h"
#include "UILinkText.h"
#include "common/TarvelinVersion.h"

class PluginPeer
{
public:
    FakePlugin plugin;

    uint16_t Port() const { return plugin.Port(); }

    // Waits for the user interface, reads its authentication and accepts it.
    bool Accept(const std::string& version = TarvelinVersion)
    {
        if (!plugin.WaitForClient())
            return false;
        std::vector<uint8_t> payload;
        if (!plugin.NextMessage(0x1000, payload))
            return false;
        plugin.Send(Payload(0x2000).u8(1).str(version).u8(6));
        return true;
    }

    // The next message the user interface sent, as a line; empty when none came in time.
    std::string NextLine(int timeoutMs = 2000)
    {
        std::vector<uint8_t> frame;
        if (!plugin.NextFrame(frame, timeoutMs))
            return {};
        std::string line;
        UILinkTextProtocol decoder(Options());
        decoder.onLine = [&line](const std::string& text) { line = text; };
        decoder.HandleBuffer(frame.data() + 4, uint32_t(frame.size() - 4));
        return line;
    }

    // Every line that arrives until none came for `quietMs`.
    std::vector<std::string> Lines(int quietMs = 200)
    {
        std::vector<std::string> lines;
        for (std::string line = NextLine(quietMs); !line.empty(); line = NextLine(quietMs))
            lines.push_back(line);
        return lines;
    }

    // The next `count` lines (each waited for up to two seconds), then whatever follows within
    // `quietMs`: a test expecting `count` lines sees any extra one.
    std::vector<std::string> Take(size_t count, int quietMs = 50)
    {
        std::vector<std::string> lines;
        for (size_t i = 0; i < count; ++i)
        {
            std::string line = NextLine();
            if (line.empty())
                return lines;
            lines.push_back(line);
        }
        for (std::string line = NextLine(quietMs); !line.empty(); line = NextLine(quietMs))
            lines.push_back(line);
        return lines;
    }

private:
    static UILinkTextProtocol::Options Options()
    {
        UILinkTextProtocol::Options options;
        options.rawDatums = false;
        options.showSecrets = true;
        return options;
    }
};
