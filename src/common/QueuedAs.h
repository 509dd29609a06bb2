#pragma once
// How one frame may wait in a connection's send queue behind a peer that reads slowly.

#include <string_view>

struct QueuedAs
{
    // A frame that states the latest value of something: a later frame with the same key replaces
    // it while it waits. Empty: every copy must arrive.
    std::string_view latestValueKey;
    // For a frame without a key: whether it may depend on the values sent before it (a command
    // after the settings it uses), so that none of them is replaced by a value sent after it. One
    // that depends on none (an answer to a ping, a text) lets them be replaced across it.
    bool dependsOnEarlierValues = true;
};
