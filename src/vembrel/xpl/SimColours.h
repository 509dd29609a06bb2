#pragma once
// The colours of simulator text lines, shared by the message console and the alert window.

#include <string>

extern float colGreen[3];
extern float colRed[3];
extern float colGray[3];
extern float colYellow[3];
extern float colWhite[3];

// "green", "red", "gray" and "yellow" (exact case) name their colour; any other name is white.
float* ColourByName(const std::string& name);
