/*
 * Builds the one-line device listing; an unknown rate leaves a trailing space.
 */
#include "protocol/AudioDevice.h"

std::string AudioDevice::toString() const
{
    std::string text = id + " (" + name + ")";
    if (input)
        text += " input";
    if (output)
        text += " output";
    text += " " + rate;
    return text;
}
