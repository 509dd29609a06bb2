/*
 * Checks, from one table, which calls radio selection makes on a voice manager that records them
 * as text. Each row runs twice on the same recorder, first as a change of the active radio, then
 * as a change of dual receive. Whole lists are compared, so order and extra calls count too.
 */
#include "vembrel/core/RadioSelection.h"

#include "vembrel/core/RecordingVoiceManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Calls = std::vector<std::string>;

struct SelectionCase
{
    uint8_t active;
    bool dualReceive;
    // Radios count from 1 in the active number but from 0 in the recorded calls: active 2
    // transmits with "setTXRadio 1".
    Calls select;       // what voice is told when the active radio is chosen
    Calls dualChanged;  // what voice is told when dual receive changes
};

const SelectionCase kCases[] = {
    {1, false, {"setTXRadio 0", "setRXRadio 0 1", "setRXRadio 1 0"}, {"setRXRadio 1 0"}},
    {1, true, {"setTXRadio 0", "setRXRadio 0 1", "setRXRadio 1 1"}, {"setRXRadio 1 1"}},
    {2, false, {"setTXRadio 1", "setRXRadio 1 1", "setRXRadio 0 0"}, {"setRXRadio 0 0"}},
    {2, true, {"setTXRadio 1", "setRXRadio 1 1", "setRXRadio 0 1"}, {"setRXRadio 0 1"}},
    // Numbers that name no radio change nothing of voice.
    {0, true, {}, {}},
    {3, false, {}, {}},
    {255, true, {}, {}},
};
}

TEST(RadioSelection, VoiceTransmitsOnTheActiveRadioAndHearsTheOtherOnlyWithDualReceive)
{
    for (const SelectionCase& c : kCases)
    {
        SCOPED_TRACE("active " + std::to_string(c.active) + ", dual receive " + std::to_string(c.dualReceive));
        RecordingVoiceManager voice;
        RadioSelection::Select(voice, c.active, c.dualReceive);
        EXPECT_EQ(voice.Calls(), c.select);
        // Without this the second comparison would also see the calls left by Select.
        voice.ClearCalls();
        RadioSelection::SetDualReceive(voice, c.active, c.dualReceive);
        EXPECT_EQ(voice.Calls(), c.dualChanged);
        // An empty select list doubles as the mark of a number that names no radio.
        EXPECT_EQ(RadioSelection::IsRadio(c.active), !c.select.empty());
    }
}
