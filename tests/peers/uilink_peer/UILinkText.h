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

    // Every message and datum as a line.
#define TARVELIN_PEER_MESSAGE_HANDLER(NAME, ID, DIRECTION, AUDIENCE, HANDLER, PARAMETERS, ...) \
    void HANDLER PARAMETERS override;
#define TARVELIN_PEER_DATUM_HANDLER(NAME, ID, DIRECTION, AUDIENCE, MINIMUM, PARAMETERS, ...) \
    void On_##NAME PARAMETERS override;
    TARVELIN_UILINK_MESSAGES(TARVELIN_PEER_MESSAGE_HANDLER)
    TARVELIN_UILINK_DATUMS(TARVELIN_PEER_DATUM_HANDLER)
#undef TARVELIN_PEER_MESSAGE_HANDLER
#undef TARVELIN_PEER_DATUM_HANDLER

    const Options& options() const { return m_options; }

protected:
    void Emit(const std::vector<std::string>& fields);
    std::string Secret(const std::string& text) const;

    Options m_options;
};
