#pragma once
// Whether the sound server answers, and the names of its sinks and sources, asked on a connection
// of its own that is closed before the answer returns. Opening pulsesrc without a server leaves
// its mainloop thread and pipe behind for good, so the pipelines are started only after this says
// yes.

#include <set>
#include <string>

struct SoundServerDevices
{
    bool reachable = false;
    // Complete only when `listed`: a platform without the pulse provider lets the pipelines find out.
    bool listed = false;
    std::set<std::string> sinks;
    std::set<std::string> sources;

    // Whether a device of that name is there to be opened (when the server could not list them, it is).
    bool hasSink(const std::string& name) const { return !listed || sinks.count(name) > 0; }
    bool hasSource(const std::string& name) const { return !listed || sources.count(name) > 0; }
};

SoundServerDevices AskSoundServer();
