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
}
