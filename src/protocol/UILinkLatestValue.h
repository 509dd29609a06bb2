#pragma once
// Which UI link messages only state the latest value of something, and of what. A message that
// does (a datum's value, the ATC list, the audio devices, the local test's state) gets a key
// naming what it states (the message id; for a datum also its id and, where one datum states
// several things, the one it states: the radio, the traffic's callsign); a newer message with the
// same key makes an older one still waiting to be sent worthless. Events get no key: every text,
// alert, answer and the transponder's ident must arrive.

#include <cstdint>
#include <string>

namespace UILinkLatestValue
{
// The key of one message's payload (UInt16 id first), or empty when every copy must arrive.
std::string KeyOf(const uint8_t* payload, uint32_t length);
// Whether the message is an event whose handling reads no value the link carries (a ping and its
// answer, a text, an aural alert, the ident): values sent before it may be replaced by newer ones
// sent after it. Any other event (a command, the session's state, a SELCAL call, which is judged
// by the radios' frequencies) keeps the values before it as they were.
bool ReadsNoValue(const uint8_t* payload, uint32_t length);
}
