// The host's table of the handles it gave out: every handle stays found however others come and go.
#include "HandleSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

void ExpectMembers(const standin::HandleSet& set, const std::vector<long>& storage, const std::vector<bool>& in)
{
    for (size_t i = 0; i < storage.size(); ++i)
        ASSERT_EQ(set.Contains(&storage[i]), in[i]) << "handle " << i;
}

}  // namespace

TEST(HandleSet, HandlesStayFoundWhileOthersComeAndGo)
{
    std::vector<long> storage(3000);
    std::vector<bool> in(storage.size(), false);
    standin::HandleSet set;
    EXPECT_FALSE(set.Contains(nullptr));
    EXPECT_FALSE(set.Contains(&storage[0])) << "empty";

    for (size_t i = 0; i < storage.size(); ++i)
    {
        set.Insert(&storage[i]);
        in[i] = true;
    }
    set.Insert(&storage[5]);  // twice: still one member
    EXPECT_EQ(set.Size(), storage.size());
    ExpectMembers(set, storage, in);

    // Taken out in strides, so that runs of neighbours (and runs that wrap round the table's end)
    // close their gaps; the rest must still be found after each round.
    for (size_t stride : {3, 7, 2, 1})
    {
        for (size_t i = 0; i < storage.size(); i += stride)
        {
            set.Erase(&storage[i]);
            in[i] = false;
        }
        ExpectMembers(set, storage, in);
        // Some come back.
        for (size_t i = 0; i < storage.size(); i += 2 * stride + 1)
        {
            set.Insert(&storage[i]);
            in[i] = true;
        }
        ExpectMembers(set, storage, in);
    }
    set.Erase(nullptr);
    long stranger = 0;
    set.Erase(&stranger);  // never given out: nothing changes
    size_t members = 0;
    for (bool member : in)
        members += member ? 1 : 0;
    EXPECT_EQ(set.Size(), members);
}
