#pragma once
// A display for text lines meant for the pilot inside the simulator.

#include <string>

class ITextMessageListener
{
public:
    // colour: "green", "red", "gray", "yellow", or "" for the display's default.
    virtual void DisplaySimMessage(const std::string& text, const std::string& colour) = 0;

protected:
    ~ITextMessageListener() = default;  // the manager never owns or deletes a listener
};
