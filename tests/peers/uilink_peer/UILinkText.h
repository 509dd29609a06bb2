#pragma once
// The UI link's messages as lines of text, both ways:
//  - UILinkTextProtocol turns every received message into one line ("NAME field field ...");
//  - SendLine turns such a line back into the message and sends it through the writers.
// Fields are separated by blanks; a field that is empty or holds a blank, a quote, a backslash or
// a control character is written in double quotes with C-style escapes (\" \\ \n \t \r \xHH).
// Lines the peer prints can be fed back to it unchanged.
//
// Line forms (fields in catalogue order):
//   CL_TEXT_MESSAGE to text          SV_AUTHENTICATION_RESPONSE accepted version type
//   SV_ATC_LIST {callsign kHz rating realName facility userId distance}...
//   SV_AUDIO_DEVICES {id name flags selected}...      (received: inputs first, then outputs)
//   DATUM <DATUM_NAME|0xNNNN> value                   (the raw value text)
//   DATUM_RADIO_DATA radio kHz name ...               (typed datums, the writers' arguments)
//   RAW <hex bytes>                                   (send only: any payload)

#include <functional>
#include <string>
#include <vector>

#include "protocol/VembrelUIProtocol.h"

namespace UILinkText
{
// One field as it appears in a line.
std::string Quote(const std::string& field);
// Splits a line into fields, undoing Quote. False with a reason when the quoting is broken.
bool Tokenize(const std::string& line, std::vector<std::string>& fields, std::string& error);
// Joins the fields into a line with Quote.
std::string Join(const std::vector<std::string>& fields);
// Shortest text that reads back as the same double, as in the "C" locale.
std::string FormatDouble(double value);
// 0 to 15, or -1 for a character that is not a hexadecimal digit.
int HexDigit(char c);
}

class UILinkTextProtocol : public VembrelUIProtocol
{
public:
    struct Options
    {
        // DATUM messages as "DATUM NAME value" (true) or as the typed handler's line (false).
        bool rawDatums = true;
        // Print the authentication key and the credentials' password as received (tests only); a
        // peer prints whether the key equals `expectedKey` and hides the password.
        bool showSecrets = false;
        std::string expectedKey;
    };

    explicit UILinkTextProtocol(Options options) : m_options(std::move(options)) {}

    // Called with every line; runs on the thread that decodes (the I/O thread in a peer).
    std::function<void(const std::string&)> onLine;

    // Sends the message a line describes (already split into fields). Empty on success, else why
    // the line was refused (nothing was sent then).
    std::string SendLine(const std::vector<std::string>& fields) const;

    void On_CL_AUTHENTICATION(const std::string& key) override;
    void On_CL_NETWORK_CONTROL(bool connect) override;
    void On_CL_TRANSPONDER_MODE_TOGGLE() override;
    void On_CL_TRANSPONDER_IDENT() override;
    void On_CL_TEXT_MESSAGE(const std::string& to, const std::string& text) override;
    void On_CL_RADIO_TUNE_FREQ(uint8_t radio, uint32_t kHz) override;
    void On_CL_VOICE_SERVER(const std::string& address) override;
    void On_CL_REQUEST_ATIS(const std::string& station) override;
    void On_CL_REQUEST_METAR(const std::string& station) override;
    void On_CL_REQUEST_TAF(const std::string& station) override;
    void On_CL_REQUEST_AIRPORT_ATC(const std::string& airport) override;
    void On_CL_REQUEST_ADD_TEST_AIRCRAFT(const std::string& callsign, const std::string& model, double longitude,
                                         double latitude, int heading) override;
    void On_CL_REQUEST_DEL_TEST_AIRCRAFT(const std::string& callsign) override;
    void On_CL_REQUEST_AUDIO_LOCAL_TEST(bool on) override;
    void On_CL_WALLOP(const std::string& text) override;
    void On_CL_BROADCAST_MESSAGE(const std::string& text) override;
    void On_CL_KILL(const std::string& callsign, const std::string& reason) override;
    void On_CL_REQUEST_INFO(const std::string& callsign) override;
    void On_CL_PING(uint64_t seconds) override;
    void On_CL_PONG(uint64_t seconds) override;

    void On_SV_AUTHENTICATION_RESPONSE(bool accepted, const std::string& version, SimulatorType type) override;
    void On_SV_ACTIVE_FREQ_TEXT_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_PRIVATE_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_WALLOP_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_BROADCAST_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_ATIS_MESSAGE(const std::string& text) override;
    void On_SV_ERROR_MESSAGE(const std::string& message, const std::string& sender) override;
    void On_SV_AIRPORT_ATC(const std::string& callsign) override;
    void On_SV_ATC_LIST(ATCStationList& stations) override;
    void On_SV_SELCAL(const std::string& code, const std::string& station, uint32_t kHz) override;
    void On_SV_AUDIO_DEVICES(const AudioDeviceList& inputs, const AudioDeviceList& outputs) override;
    void On_SV_AUDIO_LOCAL_TEST(bool on) override;

    void On_DATUM(uint16_t datum, const std::string& value) override;
    void On_DATUM_XPDR_CODE_A(uint16_t code) override;
    void On_DATUM_XPDR_MODE(uint8_t mode) override;
    void On_DATUM_XPDR_IDENT() override;
    void On_DATUM_RADIO_DATA(uint8_t radio, uint32_t kHz, const std::string& name) override;
    void On_DATUM_RADIO_ACTIVEINDEX(uint8_t radio) override;
    void On_DATUM_RADIO_DUAL_RECEIVE(bool on) override;
    void On_DATUM_ZARN_CREDENTIALS(const std::string& callsign, const std::string& vid, const std::string& password,
                                   const std::string& realName, const std::string& modelCode, bool hideRating,
                                   bool observer, bool followMe, const std::string& serverIp, int serverPort) override;
    void On_DATUM_ZARN_USE_VOICE(int mode) override;
    void On_DATUM_POSITION_ATTITUDE(double latitude, double longitude, double altitude, double pitch, double bank,
                                    double heading, bool onGround, double pressureAltitude) override;
    void On_DATUM_ZARN_NETWORK_STATUS(uint8_t status) override;
    void On_DATUM_FLIGHT_PLAN(const std::string& plan) override;
    void On_DATUM_AC_LABEL(bool on) override;
    void On_DATUM_NETWORK_CALLSIGN(const std::string& callsign) override;
    void On_DATUM_TCAS_TRAFFIC(const std::string& callsign, double latitude, double longitude, int altitude,
                               int groundSpeed, int heading, int verticalSpeed, const std::string& transponder,
                               const std::string& level) override;
    void On_DATUM_TCAS_ALERT(int code) override;
    void On_DATUM_ZARN_KIV(const std::string& modelCode) override;
    void On_DATUM_RADIO_VOICE_STATUS(bool connected, bool transmitting, const std::vector<bool>& receiving) override;
    void On_DATUM_RADIO_VOLUME(uint8_t radio, uint8_t volume) override;
    void On_DATUM_AUDIO_INPUT(const std::string& deviceId) override;
    void On_DATUM_AUDIO_OUTPUT(const std::string& deviceId) override;
    void On_DATUM_AUDIO_PTT(const std::string& keyName) override;
    void On_DATUM_AUDIO_EFFECTS(bool on) override;
    void On_DATUM_AUDIO_EMITTING_STATIONS(uint8_t radio, const std::vector<std::string>& stations) override;

    const Options& options() const { return m_options; }

protected:
    void Emit(const std::vector<std::string>& fields);
    std::string Secret(const std::string& text) const;

    Options m_options;
};
