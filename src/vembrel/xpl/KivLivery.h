#pragma once
// Splits the airline and livery part of a Kiv model string (what follows the type designator):
// airline = the first 3 characters, livery = the rest; a text under 4 characters is all airline.

#include <string>

void SplitKivLivery(const std::string& text, std::string& airline, std::string& livery);
