#pragma once
// One audio capture or playback device of the plugin's voice system, as the UI link lists it.

#include <memory>
#include <string>
#include <vector>

struct AudioDevice
{
    std::string id;       // what the voice system selects the device by
    std::string name;     // shown to the user
    bool input = false;   // can capture
    bool output = false;  // can play
    bool selected = false;
    std::string rate;  // sample rate in Hz as text, empty when unknown; never sent on the link

    // "id (name)[ input][ output] rate": one line for the device listing.
    std::string toString() const;
};

// Device lists own their records.
using AudioDeviceList = std::vector<std::unique_ptr<AudioDevice>>;
