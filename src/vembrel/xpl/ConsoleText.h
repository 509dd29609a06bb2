#pragma once
// Word wrap of the message console: lines of at most `columns` characters, continuation lines
// indented by three blanks.

#include <string>
#include <vector>

std::vector<std::string> WrapConsoleText(std::string text, size_t columns = 100);

// Double quotes are shown as apostrophes.
std::string ConsoleDisplayLine(std::string line);

// The console's top edge from the simulator's window height (-1 when the simulator lacks it).
int ConsoleTopFromWindowHeight(bool haveHeight, int windowHeight);
