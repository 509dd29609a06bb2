// Datum decoding of the UI link: the first two input bytes are the datum id, the rest the value.
// Where a datum's text form is lossless, the decoded values are written again with the typed
// writer and must decode to the same values.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/Buffer.h"
#include "protocol/VembrelUIProtocol.h"

namespace
{
std::string B(bool v) { return v ? "1" : "0"; }

// Acts as both ends of the link: On_DATUM calls a typed handler, which notes what it got and how
// to send it, and SendPayload catches what the writer produces instead of passing it to a
// connection.
class FuzzDatums : public VembrelUIProtocol
{
public:
    // What the last typed handler received, and how to write it again (empty when lossy).
    std::string signature;
    // Empty when the datum reached no handler or has no lossless text form. The stored lambdas
    // copy the handler's arguments, some of which are references that may end with the call, and
    // hold this, so they must not outlive the object.
    std::function<void()> writeAgain;
    mutable std::vector<uint8_t> sent;

    // Run between the two decodes: if the rewritten value reaches no handler, the signature stays
    // empty and differs from the first one, instead of matching because it was left over.
    void Reset()
    {
        signature.clear();
        writeAgain = nullptr;
    }

    void On_DATUM_XPDR_CODE_A(uint16_t v) override
    {
        Note("code " + std::to_string(v), [=, this] { Send_DATUM_XPDR_CODE_A(v); });
    }
    void On_DATUM_XPDR_MODE(uint8_t v) override
    {
        Note("mode " + std::to_string(v), [=, this] { Send_DATUM_XPDR_MODE(v); });
    }
    void On_DATUM_XPDR_IDENT() override
    {
        Note("ident", [this] { Send_DATUM_XPDR_IDENT(); });
    }
    // The signature is noted for any frequency, but 2147483648 and above get no writer, so such
    // input ends after the first decode.
    void On_DATUM_RADIO_DATA(uint8_t r, uint32_t k, const std::string& n) override
    {
        // The reader takes the frequency as a signed 32-bit number: larger ones do not come back.
        Note("radio " + std::to_string(r) + " " + std::to_string(k) + " " + n,
             k <= INT32_MAX ? std::function<void()>([=, this] { Send_DATUM_RADIO_DATA(r, k, n); }) : nullptr);
    }
    void On_DATUM_RADIO_ACTIVEINDEX(uint8_t v) override
    {
        Note("active " + std::to_string(v), [=, this] { Send_DATUM_RADIO_ACTIVEINDEX(v); });
    }
    void On_DATUM_RADIO_DUAL_RECEIVE(bool v) override
    {
        Note("dual " + B(v), [=, this] { Send_DATUM_RADIO_DUAL_RECEIVE(v); });
    }
    void On_DATUM_ZARN_CREDENTIALS(const std::string& a, const std::string& b, const std::string& c,
                                   const std::string& d, const std::string& e, bool f, bool g, bool h,
                                   const std::string& i, int j) override
    {
        Note(a + "|" + b + "|" + c + "|" + d + "|" + e + "|" + B(f) + B(g) + B(h) + "|" + i + "|" + std::to_string(j),
             [=, this] { Send_DATUM_ZARN_CREDENTIALS(a, b, c, d, e, f, g, h, i, j); });
    }
    void On_DATUM_ZARN_USE_VOICE(int v) override
    {
        Note("voice " + std::to_string(v), [=, this] { Send_DATUM_ZARN_USE_VOICE(v); });
    }
    void On_DATUM_POSITION_ATTITUDE(double, double, double, double, double, double, bool, double) override
    {
        Note("position", nullptr);  // "%f" rounds
    }
    void On_DATUM_ZARN_NETWORK_STATUS(uint8_t v) override
    {
        Note("status " + std::to_string(v), [=, this] { Send_DATUM_ZARN_NETWORK_STATUS(v); });
    }
    void On_DATUM_FLIGHT_PLAN(const std::string& v) override
    {
        Note("plan " + v, [=, this] { Send_DATUM_FLIGHT_PLAN(v); });
    }
    void On_DATUM_AC_LABEL(bool v) override
    {
        Note("label " + B(v), [=, this] { Send_DATUM_AC_LABEL(v); });
    }
    void On_DATUM_NETWORK_CALLSIGN(const std::string& v) override
    {
        Note("callsign " + v, [=, this] { Send_DATUM_NETWORK_CALLSIGN(v); });
    }
    void On_DATUM_TCAS_TRAFFIC(const std::string&, double, double, int, int, int, int, const std::string&,
                               const std::string&) override
    {
        Note("traffic", nullptr);  // "%f" rounds
    }
    void On_DATUM_TCAS_ALERT(int v) override
    {
        Note("alert " + std::to_string(v), [=, this] { Send_DATUM_TCAS_ALERT(v); });
    }
    void On_DATUM_ZARN_KIV(const std::string& v) override
    {
        Note("kiv " + v, [=, this] { Send_DATUM_ZARN_KIV(v); });
    }
    void On_DATUM_RADIO_VOICE_STATUS(bool c, bool t, const std::vector<bool>& r) override
    {
        // Each flag adds one digit, so a lost or extra entry in r changes the length: c set, t
        // clear and two set flags give "voice 1011". On_DATUM_ZARN_USE_VOICE starts with the same
        // word, which does not matter because only results of one datum id are compared.
        std::string s = "voice " + B(c) + B(t);
        for (bool v : r)
            s += B(v);
        Note(s, [=, this] { Send_DATUM_RADIO_VOICE_STATUS(c, t, r); });
    }
    void On_DATUM_RADIO_VOLUME(uint8_t r, uint8_t v) override
    {
        Note("volume " + std::to_string(r) + " " + std::to_string(v), [=, this] { Send_DATUM_RADIO_VOLUME(r, v); });
    }
    void On_DATUM_AUDIO_INPUT(const std::string& v) override
    {
        Note("in " + v, [=, this] { Send_DATUM_AUDIO_INPUT(v); });
    }
    void On_DATUM_AUDIO_OUTPUT(const std::string& v) override
    {
        Note("out " + v, [=, this] { Send_DATUM_AUDIO_OUTPUT(v); });
    }
    void On_DATUM_AUDIO_PTT(const std::string& v) override
    {
        Note("ptt " + v, [=, this] { Send_DATUM_AUDIO_PTT(v); });
    }
    void On_DATUM_AUDIO_EFFECTS(bool v) override
    {
        Note("effects " + B(v), [=, this] { Send_DATUM_AUDIO_EFFECTS(v); });
    }
    void On_DATUM_AUDIO_EMITTING_STATIONS(uint8_t r, const std::vector<std::string>& s) override
    {
        // A trailing empty station does not come back (a final '|' makes no field).
        Note("stations", nullptr);
        (void)r;
        (void)s;
    }

protected:
    // Copies the bytes, since the caller's buffer need not outlive the call. The method is const,
    // which is why sent is mutable.
    void SendPayload(const uint8_t* payload, uint32_t length) const override { sent.assign(payload, payload + length); }

private:
    // A nullptr passed for again becomes an empty function, which the entry point tests before it
    // writes.
    void Note(std::string s, std::function<void()> again)
    {
        signature = std::move(s);
        writeAgain = std::move(again);
    }
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Low byte first: 34 12 in the input is id 0x1234. The high byte is promoted to int before the
    // shift, so none of its bits are lost.
    const uint16_t datum = static_cast<uint16_t>(data[0] | data[1] << 8);
    // Built with an explicit length, so zero bytes inside the input stay part of the value.
    const std::string value(reinterpret_cast<const char*>(data) + 2, size - 2);

    FuzzDatums datums;
    datums.On_DATUM(datum, value);
    if (!datums.writeAgain)
        return 0;

    // A copy, because Reset and the second decode overwrite the member.
    const std::string first = datums.signature;
    datums.writeAgain();
    Buffer payload;
    payload.Append(datums.sent.data(), static_cast<uint32_t>(datums.sent.size()));
    payload.SetReadPosition(0);
    // The reads consume the payload in order, message type first and then datum id. || evaluates
    // left to right, so the two comparisons must not be swapped.
    if (payload.ReadUInt16() != VembrelUIProtocol::DATUM || payload.ReadUInt16() != datum)
        std::abort();
    const std::string written = payload.ReadString();
    datums.Reset();
    datums.On_DATUM(datum, written);
    if (datums.signature != first)
        std::abort();
    return 0;
}
