// The network manager's start state: its block pool and the null user id.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/network_manager.h"

namespace {

// The counts follow chunk by chunk: 100 free at the start, none after the 100th Alloc, then a
// second chunk for the 101st, which leaves 200 - 101 = 99.
TEST(StartStateNetworkManager, TheBlockPoolStartsWithAHundredBlocksAndGrowsByAHundred) {
    EXPECT_EQ(g_networkBlockPoolGrowth, 100u);
    auto manager = std::make_unique<NetworkManagerPC>();
    qel::FixedAllocator& pool = manager->BlockPool();
    EXPECT_GE(pool.GetBlockSizeValue(), kNetworkBlockSize);
    EXPECT_EQ(pool.GetFreeCount(), 100u);
    EXPECT_EQ(pool.GetGrowthCount(), 100u);

    std::vector<void*> blocks;
    for (int i = 0; i < 101; ++i) {
        blocks.push_back(pool.Alloc(kNetworkBlockSize, qel::kMemTagMisc));
        ASSERT_NE(blocks.back(), nullptr) << i;
    }
    EXPECT_EQ(pool.GetFreeCount(), 99u) << "the 101st block came from a second chunk of 100";
    EXPECT_EQ(pool.Alloc(pool.GetBlockSizeValue() + 1, qel::kMemTagMisc), nullptr) << "larger than a block";
    // Freed blocks return to the pool and the second chunk is kept, so the free count ends at 99 +
    // 101 = 200 and not at the first 100.
    for (void* block : blocks) pool.Free(block);
    EXPECT_EQ(pool.GetFreeCount(), 200u);
}

TEST(StartStateNetworkManager, TheNullUserIdIsNeverValid) {
    EXPECT_EQ(NetworkManagerPC::s_nullUserId, 0u);
    // A player id left at zero can thus be told from a real one by the same validity check.
    EXPECT_FALSE(IsValidSteamId(NetworkManagerPC::s_nullUserId));
}

}  // namespace
