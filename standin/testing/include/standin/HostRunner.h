// For tests that drive a plugin through the headless host program: runs standin_host with a scenario, collects
// its JSON lines, and answers questions about them. Also a temporary folder and a small CSL model library.
#pragma once

#include "standin/Json.h"

#include <string>
#include <vector>

namespace standin::test
{

// A fresh empty folder under the system's temporary folder; removed with everything in it by the destructor.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, const std::string& text);  // creates the parent folders
std::string ReadFile(const std::string& path);                     // empty when unreadable

// Writes two CSL packages into folder: "airbus" with A320 models (A320_DLH_AIAB for livery D-AIAB of DLH,
// A320_DLH for airline DLH, A320 for the type) and "boeing" with B738_XYZ (airline XYZ). Every object animates
// with "libxplanemp/controls/gear_ratio" and "libxplanemp/controls/weight_on_wheels".
void WriteCslLibrary(const std::string& folder);

// What one run of the host program produced.
struct HostRun
{
    int status = -1;  // exit status; 128 + signal when killed
    std::vector<JsonValue> lines;
    std::string stderrText;
    double seconds = 0;  // wall time of the run

    std::vector<JsonValue> OfType(const std::string& type) const;
    // The last snapshot taken at or before time t (a null value when none).
    JsonValue SnapshotAt(double t) const;
    // The snapshot taken at the end, before the plugin was stopped.
    JsonValue Final() const;
    // All text given to XPLMDebugString, in order.
    std::string DebugText() const;
    bool HasDebug(const std::string& part) const { return DebugText().find(part) != std::string::npos; }
};

// Path of the standin_host executable of this build.
std::string HostProgramPath();

// Runs the host program with these arguments (without the program itself); stdout goes to /dev/null, the
// output file given with --output is read back (workDir/out.jsonl is used and added when args have no --output).
HostRun RunHostProgram(std::vector<std::string> args, const std::string& workDir);

// The same, but sends `signals` to the host, 5 ms apart, once its output file holds the text `outputHas` (or
// after 30 s).
HostRun RunHostProgramUntilSignal(std::vector<std::string> args, const std::string& workDir,
                                  const std::vector<int>& signals, const std::string& outputHas);

// Runs a plugin with a scenario: the simulator folder is workDir/sim, the scenario is written to
// workDir/scenario.txt; extra arguments follow (e.g. "--run-time", "3", "--sdk", "older").
HostRun RunPlugin(const std::string& plugin, const std::string& scenario, const std::vector<std::string>& extra,
                  const std::string& workDir);

}  // namespace standin::test
