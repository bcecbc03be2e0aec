// The game-data start-up objects, resets and callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/objects/game_data_startup.h"
#include "data/objects/shared_resources.h"
#include "data/stream/intro_deps_manager.h"
#include "render/layer/overlay_state.h"
#include "script/sticky_variables.h"

namespace {

// Walks the start-up objects through one full life: create, inspect, create again, bind a null
// bank, destroy. The order matters because `objects` and `sticky` are read through pointers taken
// at the start, so destruction comes last.
TEST(GameDataStartup, CreatesItsObjectsEmptyAndOnce) {
    GameData_CreateStartupObjects();
    GameDataObjects* objects = GameData_GetObjects();
    // ASSERT rather than EXPECT, because the checks below dereference `objects` and must not run
    // on null.
    ASSERT_NE(objects, nullptr);
    StickyVariables* sticky = &GetStickyVariables();
    const int32_t capacities[] = {512, 4096, 128};
    const int32_t valueBytes[] = {2048, 4096, 512};
    // The expected sizes are not one fixed multiple of capacity: list 0 has 2048 / 512 = 4, list 1
    // has 4096 / 4096 = 1, list 2 has 512 / 128 = 4.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sticky->List(i).capacity, capacities[i]);
        EXPECT_EQ(sticky->List(i).count, 0);
        EXPECT_EQ(sticky->List(i).valueSize, valueBytes[i]);
    }
    ASSERT_NE(GetIntroDepsManager(), nullptr);
    EXPECT_TRUE(GetIntroDepsManager()->IsEmpty());
    EXPECT_EQ(objects->unitScriptNotifications.Size(), 0u);
    EXPECT_EQ(objects->secondNotifications.Word(), 257);
    for (const qel::ScriptObjectHolder& h : objects->holders) EXPECT_EQ(h.object, nullptr);
    EXPECT_EQ(objects->recordList.count, 0);
    EXPECT_EQ(objects->recordList.capacity, 0);
    EXPECT_EQ(objects->recordList.growth, 2);

    // A second start-up keeps the objects (and what they hold).
    sticky->List(0).count = 3;
    // The count of 3 acts as a marker: rebuilt lists would report 0 again, even if the objects
    // came back at the same address.
    GameData_CreateStartupObjects();
    EXPECT_EQ(GameData_GetObjects(), objects);
    EXPECT_EQ(GetStickyVariables().List(0).count, 3);
    sticky->Reset();
    EXPECT_EQ(sticky->List(0).count, 0);

    // Without a level-info bank the node is empty and no script object is made.
    GameData_BindLevelBank(nullptr);
    EXPECT_EQ(objects->levelBankNode.bank, nullptr);
    EXPECT_EQ(objects->levelScript.object, nullptr);
    GameData_DestroyStartupObjects();
    EXPECT_EQ(GameData_GetObjects(), nullptr);
}

TEST(GameDataStartup, ResetsTablesAndTheStepShadow) {
    // Dirty values go in first, so the zeros checked afterwards must come from the reset.
    SharedResource_GetRow(10)->useCount = 2;
    GameData_GetScratchStack().top = 40;
    GameData_ResetTables();
    EXPECT_EQ(SharedResource_GetRow(10)->useCount, 0);
    EXPECT_EQ(SharedResource_FindRow(0), -1);
    EXPECT_EQ(GameData_GetScratchStack().top, 0u);

    GameData_StepValue() = 2.5f;
    GameData_StepTableAdd(1);
    GameData_StepReset();
    // The reset carries the current step value into the shadow while emptying the table. 2.5 is
    // exact in binary, so plain equality works.
    EXPECT_EQ(GameData_StepValueShadow(), 2.5f);
    EXPECT_EQ(GameData_StepTableLength(), 0);
}

TEST(GameDataStartup, IdentityCallbackReturnsItsArgument) {
    // Clearing the callback first means the non-null check cannot pass on a value left from
    // earlier.
    SetNodeTransformCallback(nullptr);
    SetIdentityCallback();
    ASSERT_NE(GetNodeTransformCallback(), nullptr);
    int node = 0;
    EXPECT_EQ(GetNodeTransformCallback()(&node), &node);
}

TEST(RenderOverlayReset, SlotsEmptyAndNeighbourOffsetsOfAThreeByThreeKernel) {
    RenderOverlayState& overlay = GetRenderOverlayState();
    overlay.slots[3] = 9;
    overlay.lists[6].push_back(nullptr);
    ResetRenderOverlayState();
    for (int32_t slot : overlay.slots) EXPECT_EQ(slot, -1);
    EXPECT_TRUE(overlay.lists[6].empty());
    const float w = 1.0f / 320.0f, h = 1.0f / 180.0f;
    // Row by row from -h to h, with the centre {0, 0} left out, which gives 8 entries rather than
    // 9: index 3 is {-w, 0} and index 4 is already {w, 0}.
    const float expected[8][2] = {{-w, -h}, {0, -h}, {w, -h}, {-w, 0}, {w, 0}, {-w, h}, {0, h}, {w, h}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(overlay.neighbourOffsets[i][0], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(overlay.neighbourOffsets[i][1], expected[i][1]) << i;
    }
}

}  // namespace

#include "data/objects/object_loaded.h"

namespace {

TEST(GameDataStartup, TheResetLinksEveryNodeOfThePoolIntoTheFreeList) {
    GameData_ResetTables();
    ASSERT_EQ(GameData_FreeNodeCount(), kStreamNodePoolSize);
    // Keeps the drained nodes, since one is handed back later; the loop ends when the pool yields
    // null.
    std::vector<StreamNode*> taken;
    while (StreamNode* node = GameData_TakeNode()) taken.push_back(node);
    EXPECT_EQ(taken.size(), static_cast<size_t>(kStreamNodePoolSize));
    EXPECT_EQ(GameData_FreeNodeCount(), 0);
    StreamNode outsider{};
    GameData_GiveNode(&outsider);   // not of the pool: refused
    GameData_GiveNode(nullptr);
    EXPECT_EQ(GameData_FreeNodeCount(), 0);
    GameData_GiveNode(taken[3]);
    // The list was empty before the give, so this node is the only one available; the check says
    // nothing about the order among several free nodes.
    EXPECT_EQ(GameData_TakeNode(), taken[3]);
    GameData_ResetTables();   // everything free again, whatever was taken
    EXPECT_EQ(GameData_FreeNodeCount(), kStreamNodePoolSize);
}

TEST(GameDataStartup, PairClearZeroesSeventeenBytesOnly) {
    ObjectPairRecord record;
    // A non-zero fill makes untouched bytes distinguishable from cleared ones: index 16 must read
    // 0, index 17 still 0xAB.
    std::memset(&record, 0xAB, sizeof record);
    ObjectPairRecord_Clear(&record);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) EXPECT_EQ(bytes[i], i < 17 ? 0 : 0xAB) << i;
    // Has no expectation of its own; the call just has to return normally on null.
    ObjectPairRecord_Clear(nullptr);
}

}  // namespace
