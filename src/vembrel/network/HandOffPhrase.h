#pragma once
// Recognises the controller hand-off phrases that make a private message stand out in the
// simulator ("Good day, please contact <sender> on 121.500", "CPDLC> CONTACT <station> 121.500",
// "Contact <sender>, 121.500"). A direct scan: nothing is compiled or allocated per message.
#include <string_view>

namespace HandOffPhrase
{
// True when the text holds one of the phrases anywhere. The sender's callsign is matched literally;
// the character between the two digit groups is any character but a line end, as is every
// character of the station in the CPDLC phrase.
bool Contains(std::string_view text, std::string_view sender);
}
