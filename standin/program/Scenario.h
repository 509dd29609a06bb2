// The scenario file of the headless host: time-stamped command lines (format in README.md).
#pragma once

#include <string>
#include <vector>

namespace standin
{

struct ScenarioLine
{
    double time = 0;
    int lineNo = 0;
    std::string command;            // first word after the time stamp
    std::vector<std::string> args;  // the other words; "double quoted" words may hold blanks
    std::string text;               // the whole line, for messages
};

// Commands that need a running plugin (input, messages, enable/disable, snapshots): at t=0 they run after
// the plugin is enabled; every other t=0 command runs before the plugin is loaded.
bool IsInteractive(const std::string& command);

// Parses and checks every line; on the first bad one returns false with "file:line: reason" in error.
bool ParseScenario(const std::string& text, const std::string& fileName, std::vector<ScenarioLine>& out,
                   std::string& error);

}  // namespace standin
