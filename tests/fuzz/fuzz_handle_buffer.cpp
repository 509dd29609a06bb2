// Message decoding of the UI link: any payload goes to HandleBuffer. Handlers answer the way the
// plugin does (authentication, pong), and decoded lists are written again and must decode to the
// same records.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "protocol/VembrelUIProtocol.h"

namespace
{
class FuzzProtocol : public VembrelUIProtocol
{
public:
    // Writing a list again costs as much as decoding it; long lists are only decoded.
    static constexpr size_t kRoundTripLimit = 256;

    void On_CL_AUTHENTICATION(const std::string& key) override { Send_SV_AUTHENTICATION_RESPONSE(key.size() == 4); }
    void On_CL_PING(uint64_t) override { Send_CL_PONG(); }
    void On_CL_TEXT_MESSAGE(const std::string& to, const std::string& text) override { Send_CL_TEXT_MESSAGE(to, text); }

    // Entered twice for a list within the limit. The outer call writes the list and decodes it
    // through HandleBuffer, which comes back here with m_roundTrip set; that inner call stores its
    // result and returns, which ends the recursion.
    void On_SV_ATC_LIST(ATCStationList& stations) override
    {
        if (m_roundTrip)
        {
            m_decodedStations = stations;
            return;
        }
        if (stations.size() > kRoundTripLimit)
            return;
        m_roundTrip = true;
        Send_SV_ATC_LIST(stations);
        // Decodes straight from m_lastSent, so nothing may be sent during this call: SendPayload
        // would replace the bytes being read.
        HandleBuffer(m_lastSent.data(), static_cast<uint32_t>(m_lastSent.size()));
        m_roundTrip = false;
        if (m_decodedStations != stations)
            std::abort();
    }

    void On_SV_AUDIO_DEVICES(const AudioDeviceList& inputs, const AudioDeviceList& outputs) override
    {
        for (const auto& d : inputs)
            if (!d || !d->input)
                std::abort();
        // A device with both directions belongs to the inputs, so one with input set must not turn
        // up here.
        for (const auto& d : outputs)
            if (!d || d->input || !d->output)
                std::abort();
        if (m_roundTrip)
        {
            m_devices = inputs.size() + outputs.size();
            return;
        }
        if (inputs.size() + outputs.size() > kRoundTripLimit)
            return;
        AudioDeviceList all;
        // The writer takes one list, so both are joined. They are const, so their devices cannot
        // be moved out and each is copied into a new one.
        for (const AudioDeviceList* list : {&inputs, &outputs})
            for (const auto& d : *list)
                all.push_back(std::make_unique<AudioDevice>(*d));
        m_roundTrip = true;
        Send_SV_AUDIO_DEVICES(all);
        HandleBuffer(m_lastSent.data(), static_cast<uint32_t>(m_lastSent.size()));
        m_roundTrip = false;
        // The decoder splits the joined list again, so the sum of both counts is compared.
        if (m_devices != all.size())
            std::abort();
    }

protected:
    void SendPayload(const uint8_t* payload, uint32_t length) const override
    {
        m_lastSent.assign(payload, payload + length);
    }

private:
    mutable std::vector<uint8_t> m_lastSent;
    bool m_roundTrip = false;
    ATCStationList m_decodedStations;
    size_t m_devices = 0;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzProtocol protocol;
    protocol.HandleBuffer(data, static_cast<uint32_t>(size));
    return 0;
}
