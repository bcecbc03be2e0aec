// The multiplayer data rows of a player's state: score and the multiplier
// award, abilities, targeting, the pool and selection, gear slots, carrying,
// the script flags and pending actions, the difficulty variant.
#include <gtest/gtest.h>

#include "../../data/objects/loaded_section.h"
#include "datagen/object_writer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "core/tracker/game_tracker.h"
#include "ai/game_time.h"
#include "data/objects/object_tracker.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "data/stream/stream_state.h"
#include "game/combat/health_component.h"
#include "game/progress/difficulty.h"
#include "game/gear/gear_data.h"
#include "game/player/item_record.h"
#include "game/progress/multiplayer_data.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/values/instance_values.h"
#include "instance/values/world_value_types.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"
#include "game/player/player_render_view.h"
#include "script/native_script_type.h"
#include "script/script_data.h"
#include "script/script_exec.h"
#include "ui/ui_managers.h"
#include "support/test_players.h"

namespace {

// Finds a native by its row number. The row list is built once, on the first call, because
// registration needs to run only once for all the tests here. A row that is not in the list gives
// an empty function, which Call then reports as a failed expectation instead of jumping through
// null.
qel::NativeFunction Native(uint32_t row) {
    static const qel::MultiPlayerDataRows rows = [] {
        qel::MultiPlayerDataRows r;
        qel::MULTIPLAYERDATA_AddPlayerNatives(r);
        return r;
    }();
    for (const auto& [r, id] : rows)
        if (r == row) return qel::GetNativeFunction(id);
    return {};
}

// Script arguments travel as 32-bit words, so a float is passed as its bit pattern, not its
// converted value: F(1.0f) is 0x3F800000, not 1.
uint32_t F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
// The reverse of F, for rows that leave a float in the result word.
float AsF(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// No byte of this pattern is zero, so three outcomes stay distinct: a result left alone
// (0xA5A5A5A5), a flag row clearing its low byte only (0xA5A5A500), and a whole word written as 0.
constexpr uint32_t kFill = 0xA5A5A5A5u;

// Gives each test one player, index 0, and a 64-byte block in the arena that serves as both result
// slot and script object. Index 2 never has a player here unless a test makes more, which is why
// the tests use it for the missing player.
class PlayerState : public ::testing::Test {
protected:
    // The pool, the player and the multiplier table are global, so they are set up anew for each
    // test. The instances that tests allocate are not freed one by one.
    void SetUp() override {
        INSTANCE_InitPool();
        test_players::SetPlayers(1);
        m_player = PlayerManager::GetPlayer(0);
        m_slot = static_cast<uint32_t*>(qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc));
        std::memset(m_slot, 0, 64);
        PLAYER_GetMultiplierTable() = PlayerMultiplierTable{};
    }
    // Tests leave difficulty data behind in globals. Resetting the settings also drops
    // overrideEntry, which one test points at a local variable, and the cleared table is what lets
    // a later test start from the "no table" case.
    void TearDown() override {
        for (uint8_t* block : m_blocks) qel::GetDefaultAllocator()->Free(block);
        qel::GetDefaultAllocator()->Free(m_slot);
        GameTuning_GetDifficultyTable().clear();
        GameData_GetModeList().clear();
        GAME_GetDifficultySettings() = DifficultySettings{};
        PlayerManager::Destroy();
    }
    // Runs the immediate form of a row and returns the first result word. The result starts at
    // word 0 and the script object at word 4, so a result of up to four words, such as the point
    // from row 17, does not run into the object.
    uint32_t Call(uint32_t row, std::vector<uint32_t> args = {}, uint32_t fill = 0) {
        const qel::NativeFunction f = Native(row);
        EXPECT_NE(f.immediate, nullptr) << "row " << row;
        if (f.immediate == nullptr) return fill;
        // Only word 0 gets the fill. A test that looks at words 1 to 3 has to fill them itself
        // before the call.
        m_slot[0] = fill;
        f.immediate(reinterpret_cast<qel::ScriptObject*>(&m_slot[4]), static_cast<int32_t>(args.size()), args.data(),
                    qel::Ref32<void>(&m_slot[0]));
        return m_slot[0];
    }
    int32_t CallI(uint32_t row, std::vector<uint32_t> args = {}, uint32_t fill = 0) {
        return static_cast<int32_t>(Call(row, std::move(args), fill));
    }
    // Flag rows write one byte, so the other three bytes are masked off before the test for true.
    bool CallB(uint32_t row, std::vector<uint32_t> args = {}) { return (Call(row, std::move(args)) & 0xFF) != 0; }
    // Bytes in the arena (script values the natives reference).
    template <class T>
    uint32_t Value(const T& value) {
        // Natives receive references as arena offsets, which a stack variable does not have, so
        // the value is copied into an allocated block. The block stays alive until TearDown, and
        // the offset can be used in several calls.
        auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(sizeof(T), qel::kMemTagMisc));
        std::memcpy(block, &value, sizeof(T));
        m_blocks.push_back(block);
        return qel::ArenaOffsetOf(block);
    }

    Player* m_player = nullptr;
    uint32_t* m_slot = nullptr;
    // Blocks handed out by Value, owned by the fixture and freed in TearDown.
    std::vector<uint8_t*> m_blocks;
};

// Player 2 does not exist, so each row has to take its missing-player path. The fill shows that
// the default was really written and was not just a zero left over in the slot.
TEST_F(PlayerState, EveryStateRowWithoutThePlayerGivesItsDefaultAndChangesNothing) {
    const uint8_t gear = 1;
    const uint32_t gearRef = Value(gear);
    const NtInstanceRef ref{1};
    const uint32_t instanceRef = Value(ref);
    struct Case {
        uint32_t row;
        std::vector<uint32_t> args;
        uint32_t expected;   // flags: the low byte only
        bool flag;
    };
    // The defaults belong to the missing player and can differ from those of a player with nothing
    // to report: row 20 gives 0 here, but -1 for a player whose list 1 is empty, as
    // PoolAndSelection checks.
    const Case cases[] = {
        {18, {2}, 0, true},          {20, {2}, 0, false},           {22, {2}, 0, false},
        {23, {2}, 0, false},         {24, {2}, 0, false},           {25, {2}, 0, false},
        {26, {2}, F(0.0f), false},   {27, {2}, F(0.0f), false},     {31, {2}, 0, true},
        {34, {2}, 0, false},         {35, {2}, 0, false},           {36, {2}, 0, false},
        {38, {2}, 0, false},         {39, {2}, 0, false},           {40, {2}, 0, false},
        {43, {2, instanceRef}, 0, true}, {44, {2, instanceRef}, 0, true}, {45, {2}, 0, false},
        {46, {2, instanceRef}, 0, false}, {47, {2}, 0, false},       {52, {2, gearRef}, 0, true},
        {59, {2, instanceRef}, 0, true}, {62, {2, instanceRef}, 0, true}, {30, {2}, 0, true},
        {41, {2, Value(NtTerrainGroup{})}, 0, true},
    };
    for (const Case& c : cases) {
        const uint32_t got = Call(c.row, c.args, kFill);
        EXPECT_EQ(got, c.flag ? ((kFill & 0xFFFFFF00u) | c.expected) : c.expected) << "row " << c.row;
    }
    // The screen point without the player is the centre, all four words.
    m_slot[1] = m_slot[2] = m_slot[3] = kFill;
    // Row 17 returns four words. Call fills and returns just the first, so the other three are
    // filled beforehand and checked together with one OR.
    EXPECT_EQ(Call(17, {2}, kFill), 0u);
    EXPECT_EQ(m_slot[1] | m_slot[2] | m_slot[3], 0u);
    // Row 50 has no operation: it leaves its result as it was.
    EXPECT_EQ(Call(50, {0, 1}, kFill), kFill);
    // The changing rows leave player 0 as it was.
    const uint32_t changing[] = {21, 28, 29, 37, 48, 49, 53, 54, 55, 56, 65, 66, 67, 68, 69, 75};
    // One argument list serves all the rows: the missing player, then two nonzero words, so a row
    // that fell back to player 0 would have something visible to store.
    for (uint32_t row : changing) Call(row, {2, 1, 1});
    EXPECT_EQ(m_player->abilityMask, 0u);
    EXPECT_EQ(m_player->m_score.multiplier, 1u);
    EXPECT_EQ(m_player->m_targeting->flags, 0u);
    EXPECT_EQ(m_player->scriptFlags[0] | m_player->scriptFlags[1], 0);
    EXPECT_EQ(m_player->tuningFloat, 0.0f);
    EXPECT_EQ(m_player->animEvents.Count(), 0);
    // An artifact slot holds -1 when it is empty; 0 would be a valid id.
    EXPECT_EQ(m_player->m_inventory->artifactSlots[1].id, -1);
}

// Progress adds up, and each whole unit of it becomes one step of the multiplier, up to the
// table's maximum of 4. Reaching 3 with a relic equipped also starts the award, which queues an
// event, sets awardFlag and makes the player's health invulnerable.
TEST_F(PlayerState, MultiplierProgressStepsAndTheAwardStartsOnce) {
    Instance* instance = INSTANCE_Alloc();
    qel::HealthComponent health;
    health.m_owner = instance;
    instance->health = &health;
    m_player->m_instance = instance;
    // Id 0 counts as an equipped relic. Without one the multiplier still climbs but no award
    // starts, as the next test shows.
    m_player->m_inventory->relicSlot.id = 0;

    // From 1, a progress of 2.5 makes two steps, to 3. The half that is left over would normally
    // stay, but it is dropped when 3 is reached.
    Call(37, {0, F(2.5f)});
    EXPECT_EQ(CallI(35, {0}), 3);
    EXPECT_EQ(m_player->m_score.multiplierProgress, 0.0f) << "dropped at 3";
    ASSERT_EQ(m_player->animEvents.Count(), 1);
    EXPECT_EQ(m_player->animEvents[0].event, 149);
    EXPECT_EQ(m_player->m_score.awardFlag, 1);
    EXPECT_TRUE(health.IsInvulnerable());
    Call(37, {0, F(1.0f)});
    EXPECT_EQ(CallI(35, {0}), 4) << "the table's maximum";
    Call(37, {0, F(5.0f)});
    EXPECT_EQ(CallI(35, {0}), 4);
    EXPECT_EQ(m_player->animEvents.Count(), 1) << "the award starts once";
    // Infinity fills the multiplier without looping forever; NaN steps nothing.
    m_player->m_score = PlayerScore{};
    // Infinity minus 1 is still infinity, so a loop that waited only for the progress to fall
    // below 1 would not end. The maximum of 4 has to stop it.
    Call(37, {0, F(INFINITY)});
    EXPECT_EQ(CallI(35, {0}), 4);
    m_player->m_score = PlayerScore{};
    // Comparisons with NaN are false, so no step is taken and the multiplier keeps its starting
    // value of 1.
    Call(37, {0, F(NAN)});
    EXPECT_EQ(CallI(35, {0}), 1);
    // The health component is a local of this test, so the player is detached from the instance
    // before TearDown destroys the players.
    m_player->m_instance = nullptr;
}

TEST_F(PlayerState, MultiplierWithoutARelicAndTheScoreReaders) {
    // 1.25 gives one step, from 1 to 2, and keeps 0.25. Row 36 reports that rest as 25 percent,
    // and row 38 turns 1.25 x 50 = 62.5 into 62 by truncation.
    Call(37, {0, F(1.25f)});
    EXPECT_EQ(CallI(35, {0}), 2);
    EXPECT_EQ(CallI(36, {0}), 25);
    EXPECT_EQ(CallI(38, {0}), 62) << "((2 - 1) + 0.25) x 50";
    // This brings the multiplier to 3, the step that starts the award when a relic is equipped.
    Call(37, {0, F(1.0f)});
    EXPECT_EQ(m_player->animEvents.Count(), 0) << "no relic equipped";
    m_player->m_score.score = 1234;
    m_player->m_score.flagByte = 7;
    // A reward of 0 leaves the score at 1234, yet row 40 reads 1 afterwards.
    m_player->m_score.AddReward(0, qel::Vector3());
    EXPECT_EQ(CallI(34, {0}), 1234);
    EXPECT_EQ(CallI(39, {0}), 7);
    EXPECT_EQ(CallI(40, {0}), 1);
    // The multiplier is unsigned, so 0 - 1 wraps to 4294967295 before the multiplication. The
    // product is far beyond the int range, so the expected value goes through the same script
    // conversion instead of being written out.
    m_player->m_score.multiplier = 0;
    EXPECT_EQ(CallI(38, {0}), qel::ScriptFloatToInt((4294967295.0f + 0.0f) * 50.0f));
}

// Ability n is bit n - 1 of the mask, for n from 1 to 32. Row 66 replaces the whole mask, row 67
// adds one bit and row 68 removes one. Zero is a special case: it empties the mask for 66 and 68
// and does nothing for 67.
TEST_F(PlayerState, AbilityNumbersOutsideTheMaskChangeNothing) {
    struct Case {
        uint32_t row;
        int32_t n;
        uint32_t before, after;
    };
    // Traced examples: row 66 with n = 3 turns 0xF0 into 1 << 2 = 0x4, row 67 with n = 32 sets the
    // top bit, and row 68 with n = 5 takes bit 4 out of 0x11 and leaves 0x01. Negative numbers and
    // those above 32 must not reach the shift, which would be undefined.
    const Case cases[] = {
        {66, 3, 0xF0, 0x4},   {66, 0, 0xF0, 0},      {66, 33, 0xF0, 0xF0},  {66, -1, 0xF0, 0xF0},
        {67, 1, 0x10, 0x11},  {67, 32, 0, 0x80000000u}, {67, 0, 0x10, 0x10}, {67, 33, 0x10, 0x10},
        {68, 5, 0x11, 0x01},  {68, 0, 0x11, 0},      {68, 40, 0x11, 0x11},  {68, -7, 0x11, 0x11},
    };
    for (const Case& c : cases) {
        m_player->abilityMask = c.before;
        Call(c.row, {0, static_cast<uint32_t>(c.n)});
        EXPECT_EQ(m_player->abilityMask, c.after) << "row " << c.row << " n " << c.n;
    }
}

TEST_F(PlayerState, GearSlotsAbove17NameNoItemAndAbsentSlotsLeaveTheResult) {
    Instance* item = INSTANCE_Alloc();
    // This item has no query handler, so questions about it get no answer.
    m_player->m_inventory->SetSelectedItem(3, item);
    const uint8_t three = 3, beyond = 20;
    EXPECT_EQ(Call(52, {0, Value(three)}, kFill) & 0xFF, 0u) << "an item that answers nothing is not ready";
    EXPECT_EQ(Call(52, {0, Value(beyond)}, kFill) & 0xFF, 0u);
    // An absent reference (offset 0) is not the same as a slot number that is out of range: the
    // first leaves the result untouched, the second writes false.
    EXPECT_EQ(Call(52, {0, 0}, kFill), kFill) << "absent slot reference";
    // 53 with slot 20 must not reach the hidden-list bits past the lists.
    Call(53, {0, Value(beyond), 0});
    EXPECT_EQ(m_player->m_inventory->HiddenLists(), 0u);
    Call(53, {0, Value(three), 0});
    EXPECT_EQ(m_player->m_inventory->HiddenLists(), 1u << 3);
    // Hiding a list does two things, and both have to stay in step: it sets the list's bit in the
    // mask and the hidden flag on the item in it.
    EXPECT_NE(item->flags & kInventoryHidden, 0u);
    Call(53, {0, Value(three), 1});
    EXPECT_EQ(item->flags & kInventoryHidden, 0u);
    Call(54, {0, 0, 1});
    // Row 54 works on all the lists at once, so the expected mask has one bit per list and none
    // above them.
    EXPECT_EQ(m_player->m_inventory->HiddenLists(), (1u << kInventoryListCount) - 1);
    Call(54, {0, 1, 0});
    EXPECT_EQ(m_player->m_inventory->HiddenLists(), 0u);
    m_player->m_inventory->lists[3].entries.Clear();
}

TEST_F(PlayerState, ZeroDivisorsGiveZero) {
    Instance* instance = INSTANCE_Alloc();
    m_player->m_instance = instance;
    m_player->percentFloat = 0.5f;
    // No object data: no divisor.
    EXPECT_EQ(CallI(45, {0}, kFill), 0);
    uint8_t data[256] = {};
    ObjectTrackerEntry object;
    object.objectData = data;
    // The loaded size limits what may be read: row 45 takes its divisor from two bytes at offset
    // 244, so at least 246 bytes are needed.
    object.dataSize = sizeof data;
    instance->object = &object;
    instance->objectData = data;
    EXPECT_EQ(CallI(45, {0}, kFill), 0) << "a divisor of 0";
    const uint16_t divisor = 4;
    std::memcpy(data + 244, &divisor, 2);
    // 0.5 x 100 / 4 is 12.5, which becomes 12.
    EXPECT_EQ(CallI(45, {0}), 12) << "0.5 x 100 / 4, truncated";
    // With 245 bytes the first byte of the divisor is still inside and the second is not. That is
    // enough to count as no divisor.
    object.dataSize = 245;   // the divisor runs past the loaded bytes
    EXPECT_EQ(CallI(45, {0}, kFill), 0);

    // Root speed: bone 0 moved (3, 4) while no frame time passed.
    qel::Matrix4 bones[2], old[2];
    // Row 3 of a bone matrix holds its translation. The bone moved by (3, 4) since the previous
    // matrices, a distance of 5.
    bones[0].m[3][0] = 3.0f;
    bones[0].m[3][1] = 4.0f;
    instance->boneMatrices = bones;
    instance->prevBoneMatrices = old;
    // The frame time is global, so it is saved here and put back once both speeds have been
    // checked.
    const float frame = gGT.frameTime;
    gGT.frameTime = 0.0f;
    EXPECT_EQ(CallI(47, {0}, kFill), 0);
    gGT.frameTime = 2.0f;
    EXPECT_EQ(CallI(47, {0}), 25) << "5 x 10 / 2";
    gGT.frameTime = frame;
    // These pointers lead to locals of this test, so they are cleared before the locals go out of
    // scope.
    instance->boneMatrices = instance->prevBoneMatrices = nullptr;
    instance->object = nullptr;
    instance->objectData = nullptr;
    m_player->m_instance = nullptr;
}

// The script value is two words, the second being the arena offset of a record. The action is read
// only if that record lies wholly inside the arena; otherwise pendingAction stays 0.
TEST_F(PlayerState, PendingActionsFollowOnlyRecordsInTheArena) {
    uint8_t record[8] = {};
    const int32_t action = 77;
    // The action sits at byte 2 of the record, which is not aligned for a 32-bit value, hence the
    // byte copy.
    std::memcpy(record + 2, &action, 4);
    const uint32_t recordAt = Value(record);
    const uint32_t good[2] = {0, recordAt};
    const uint32_t none[2] = {0, 0};
    // This record starts inside the arena, two bytes before its end, but its action would begin
    // exactly at the end. A check of the start offset alone would let it through.
    const uint32_t outside[2] = {0, static_cast<uint32_t>(qel::ArenaSize() - 2)};
    const uint32_t wild[2] = {0, 0xFFFFFFF0u};
    for (const auto* value : {none, outside, wild}) {
        // In the loop each array has decayed to a pointer. The cast brings the array type back so
        // that Value copies the two words and not the pointer itself.
        Call(57, {0, Value(*reinterpret_cast<const uint32_t(*)[2]>(value))});
        EXPECT_EQ(m_player->pendingAction, 0);
    }
    Call(57, {0, 0});
    EXPECT_EQ(m_player->pendingAction, 0) << "absent reference";
    Call(58, {0, Value(good)});
    EXPECT_EQ(m_player->pendingAction, 77);
}

TEST_F(PlayerState, TargetingFlagsAndTheWorldFlag) {
    // Row 18 answers true while targeting flag 32 is clear and false once it is set.
    EXPECT_TRUE(CallB(18, {0}));
    m_player->m_targeting->SetFlag(32, true);
    EXPECT_FALSE(CallB(18, {0}));
    // Rows 55 and 56 set and clear flag 22, and each also raises refreshRequests by one. One pair
    // makes 2, and the second pair, run with the HUD present, makes 4.
    Call(55, {0});
    EXPECT_TRUE(m_player->m_targeting->TestFlag(22));
    Call(56, {0});
    EXPECT_FALSE(m_player->m_targeting->TestFlag(22));
    EXPECT_EQ(m_player->m_targeting->refreshRequests, 2);
    // With the HUD made (and no HUD script object), the lock and its release
    // go on as without it.
    InitUiManagers();
    Call(55, {0});
    Call(56, {0});
    EXPECT_EQ(m_player->m_targeting->refreshRequests, 4);
    ReleaseUiManagerSingletons();
    m_player->m_targeting->SetFlag(36, true);
    EXPECT_TRUE(CallB(31, {0}));
    // Row 63 has no player argument: its single argument goes to byte 1 of the global stream
    // state. It is set back to 0 so that later tests find it clear.
    Call(63, {1});
    EXPECT_EQ(STREAM_GetStateBytes()[1], 1);
    Call(63, {0});
    EXPECT_EQ(STREAM_GetStateBytes()[1], 0);
    Call(48, {0, 1});
    Call(49, {0, 1});
    EXPECT_EQ(m_player->scriptFlags[0], 1);
    EXPECT_EQ(m_player->scriptFlags[1], 1);
    Call(69, {0, F(2.5f)});
    EXPECT_EQ(m_player->tuningFloat, 2.5f);
}

// Counter 0 is the pool. Changes to it are held between 0 and its maximum, and its fraction is 0
// when the maximum is 0. Items name a counter of their own through their object data.
TEST_F(PlayerState, PoolAndSelection) {
    Inventory& inventory = *m_player->m_inventory;
    inventory.counterMax[0] = 10;
    inventory.counterValue[0] = 4;
    EXPECT_FLOAT_EQ(AsF(Call(26, {0})), 0.4f);
    Call(28, {0, 100});
    EXPECT_EQ(inventory.counterValue[0], 10) << "held at the maximum";
    // -50 travels as its two's complement word, so the native has to read it as signed. 10 - 50
    // stops at 0.
    Call(28, {0, static_cast<uint32_t>(-50)});
    EXPECT_EQ(inventory.counterValue[0], 0);
    // Each of the two changes queued an event, including the one that was cut off at the maximum.
    ASSERT_EQ(m_player->animEvents.Count(), 2);
    EXPECT_EQ(m_player->animEvents[0].event, 148);
    inventory.counterValue[0] = 6;
    inventory.counterValue[1] = 7;   // a derived counter: the recount rewrites it (no unit table: 0)
    Call(29, {0});
    EXPECT_EQ(inventory.counterValue[0], 0);
    EXPECT_EQ(inventory.counterValue[1], 0);
    inventory.counterMax[0] = 0;
    EXPECT_EQ(AsF(Call(26, {0})), 0.0f);

    // List 1's item: its name, kind, counter and the fraction of the pool.
    Instance* sword = INSTANCE_Alloc();
    ItemRecord record;
    record.name = "demo sword";
    uint8_t data[64] = {};
    const int32_t kind = 6, counter = 5, value = 9;
    std::memcpy(data + item_object::kKind, &kind, 4);
    std::memcpy(data + item_object::kCounter, &counter, 4);
    std::memcpy(data + item_object::kValue, &value, 4);
    ObjectTrackerEntry object;
    object.objectData = data;
    object.dataSize = sizeof data;
    sword->object = &object;
    sword->objectData = data;
    // The query handler is a plain function pointer, so its lambda cannot capture the local
    // record. A static pointer is how the lambda reaches it.
    static ItemRecord* s_record = nullptr;
    s_record = &record;
    sword->queryHandler = [](Instance*, int32_t query) -> uintptr_t {
        return query == kItemQueryRecord ? reinterpret_cast<uintptr_t>(s_record) : 0;
    };
    // A list with no item answers -1, because 0 could be taken for a real kind.
    EXPECT_EQ(CallI(20, {0}), -1) << "no item in list 1";
    inventory.SetSelectedItem(1, sword);
    m_slot[0] = 0;
    Call(19, {0});
    // The result word is a reference to a string that the caller owns. The test frees it and then
    // clears the word so that the slot keeps no stale reference.
    auto* text = reinterpret_cast<qel::Ref32<char>*>(&m_slot[0]);
    EXPECT_STREQ(text->Get(), "demo sword");
    qel::ScriptStringFree(text->Get());
    *text = nullptr;
    EXPECT_EQ(CallI(20, {0}), 6);
    EXPECT_EQ(CallI(24, {0}), 9);
    // The item's data names counter 5, so row 25 has to read that entry and not the pool.
    inventory.counterMax[5] = 8;
    inventory.counterValue[5] = 3;
    EXPECT_EQ(CallI(25, {0}), 3);
    EXPECT_EQ(CallI(23, {0}), 0) << "list 0 holds nothing";
    // With list 1 in use, row 27 divides the item's own counter, 3, by the pool's maximum, 12,
    // which gives 0.25.
    inventory.inUseList = 1;
    inventory.counterMax[0] = 12;
    EXPECT_FLOAT_EQ(AsF(Call(27, {0})), 0.25f);
    inventory.counterMax[0] = 0;
    EXPECT_EQ(AsF(Call(27, {0})), 0.0f) << "no pool maximum";
    // Choosing another entry of list 1 tells the current weapon when list 1's
    // mode word is 1; an entry outside the list keeps the selection.
    Instance* bow = INSTANCE_Alloc();
    ItemEntry second;
    second.first.Set(bow);
    inventory.lists[1].entries.Append(second);
    // The list now has two entries, so index 1 is the last valid choice. Index 5 below is refused
    // and leaves 1 selected.
    Call(21, {0, 1});
    EXPECT_EQ(inventory.lists[1].current, 1);
    Call(21, {0, 5});
    EXPECT_EQ(inventory.lists[1].current, 1);
    inventory.lists[1].entries.Clear();
}

// The current mode is looked up in the mode list, and its position there picks the entry of the
// difficulty table. Within the entry, the variant whose first number equals the player count is
// used. Row 33 returns the variant's third number and row 32 its fourth.
TEST_F(PlayerState, DifficultyVariantByPlayerCountAndMode) {
    EXPECT_EQ(AsF(Call(32)), 0.0f) << "no table";
    DifficultyEntry easy, hard;
    easy.variants = {{1, 0, 1.0f, 2.0f}, {2, 0, 3.0f, 4.0f}};
    hard.variants = {{2, 0, 5.0f, 6.0f}};
    GameTuning_GetDifficultyTable() = {easy, hard};
    // The two lists run in parallel: mode 0 belongs to easy and mode 7 to hard.
    GameData_GetModeList() = {0, 7};
    EXPECT_EQ(AsF(Call(33)), 1.0f);
    EXPECT_EQ(AsF(Call(32)), 2.0f);
    test_players::SetPlayers(2);
    EXPECT_EQ(AsF(Call(33)), 3.0f);
    GAME_GetDifficultySettings().progressMode = 7;
    // Mode 7 is at position 1, so hard is used, and its one variant is for two players: row 32
    // gives 6.
    EXPECT_EQ(AsF(Call(32)), 6.0f);
    test_players::SetPlayers(1);
    EXPECT_EQ(AsF(Call(33)), 5.0f) << "no variant for one player: variant 0";
    GAME_GetDifficultySettings().progressMode = 3;
    EXPECT_EQ(AsF(Call(33)), 1.0f) << "no matching mode: entry 0";
    // Whichever 7 is matched, its position is at least 1, while the table is cut to one entry
    // below. The position has to be checked against the table as well, since the lists can differ
    // in length.
    GameData_GetModeList() = {0, 7, 7, 7};
    GAME_GetDifficultySettings().progressMode = 7;
    GameTuning_GetDifficultyTable().resize(1);
    EXPECT_EQ(AsF(Call(33, {}, kFill)), 0.0f) << "a mode entry past the table";
    // An override wins over the mode lookup, which would still fail at this point. hard has no
    // variant for one player, so its first one gives 5.
    GAME_GetDifficultySettings().overrideEntry = &hard;
    EXPECT_EQ(AsF(Call(33)), 5.0f);
}

TEST_F(PlayerState, CarryingGivingAndTheRope) {
    Instance* box = INSTANCE_Alloc();
    Instance* crate = INSTANCE_Alloc();
    ObjectTrackerEntry boxObject, crateObject;
    boxObject.objectId = 30;
    crateObject.objectId = 31;
    box->object = &boxObject;
    crate->object = &crateObject;
    box->introUniqueID = 501;
    crate->introUniqueID = 502;
    // References name instances by unique id, and registration is what makes the id resolvable.
    // 999 is not registered, so it stands for an instance that cannot be found.
    INSTANCE_RegisterUniqueID(box, 501);
    INSTANCE_RegisterUniqueID(crate, 502);
    const NtInstanceRef boxRef{501}, crateRef{502}, nobody{999};
    m_player->m_instance = INSTANCE_Alloc();
    m_player->held.Set(box);
    m_player->carried.Set(box);
    EXPECT_TRUE(CallB(44, {0, Value(boxRef)})) << "held in the hands";
    // The box is still held and carried, but a carryIndex of 2 means it is stowed. Row 44 then
    // says no, while row 59 goes on saying yes.
    m_player->carryIndex = 2;
    EXPECT_FALSE(CallB(44, {0, Value(boxRef)})) << "stowed";
    EXPECT_FALSE(CallB(44, {0, Value(crateRef)}));
    EXPECT_TRUE(CallB(59, {0, Value(boxRef)}));
    EXPECT_FALSE(CallB(59, {0, Value(crateRef)}));
    EXPECT_FALSE(CallB(59, {0, Value(nobody)}));
    EXPECT_EQ(Call(59, {0, 0}, kFill), kFill);
    m_player->ropeTarget.Set(crate);
    EXPECT_TRUE(CallB(43, {0, Value(crateRef)}));
    EXPECT_FALSE(CallB(43, {0, Value(boxRef)}));
    // Row 43 accepts either the rope target or the linked instance, so the box now passes while
    // the crate is still the target.
    m_player->m_linkedInstance.Set(box);
    EXPECT_TRUE(CallB(43, {0, Value(boxRef)})) << "the linked instance";
    EXPECT_FALSE(CallB(43, {0, Value(nobody)}));
    // A markup test of an absent reference leaves the result.
    EXPECT_EQ(Call(42, {0, 0}, kFill), kFill);
    m_player->m_instance = nullptr;
}

TEST_F(PlayerState, ScreenPointOnTheScreenAndOnItsBorder) {
    // The shared view looks down +z: x right, y down, a focal scale of 192.
    PLAYER_InstallRenderViewHooks();
    // With an identity view the world position is also the view position, so the expected points
    // can be worked out by hand.
    m_player->camera.viewMatrix = qel::kMatrix4Identity;
    m_player->camera.tanHalfFov = 1.0f;
    m_player->m_instance = INSTANCE_Alloc();
    struct Case {
        qel::Vector3 position;
        float x, y;
        const char* what;
    };
    // A visible point is scaled by 192 / z: 10 x 1.92 = 19.2 and 20 x 1.92 = 38.4. Points outside
    // are held at 224 across and 192 down: 1000 x 1.92 = 1920 becomes 224. For a point behind, the
    // direction (10, -5) is stretched until x reaches 224, which makes y -112. Straight behind has
    // no direction, so the bottom edge is chosen.
    const Case cases[] = {
        {{10.0f, 20.0f, 100.0f}, 19.2f, 38.4f, "on the screen"},
        {{1000.0f, 0.0f, 100.0f}, 224.0f, 0.0f, "off the right edge: inset by the indicator"},
        {{0.0f, -500.0f, 100.0f}, 0.0f, -192.0f, "off the top edge"},
        {{10.0f, -5.0f, -50.0f}, 224.0f, -112.0f, "behind: along its direction to the border"},
        {{0.0f, 0.0f, -50.0f}, 0.0f, 192.0f, "straight behind: the bottom edge"},
        {{1.0f, 0.0f, 10.0f}, 224.0f, 0.0f, "nearer than 16 counts as behind"},
        {{NAN, 0.0f, 100.0f}, 0.0f, 0.0f, "a position of no number: the centre"},
    };
    for (const Case& c : cases) {
        m_player->m_instance->position = c.position;
        // The point uses two words of a four-word result. The fill shows that the last two are
        // really cleared.
        m_slot[1] = m_slot[2] = m_slot[3] = kFill;
        Call(17, {0});
        EXPECT_NEAR(AsF(m_slot[0]), c.x, 1e-3f) << c.what;
        EXPECT_NEAR(AsF(m_slot[1]), c.y, 1e-3f) << c.what;
        EXPECT_EQ(m_slot[2] | m_slot[3], 0u) << c.what;
    }
    // The view hooks are global, so they are replaced with empty ones before the next test.
    RENDER_SetViewHooks(RenderViewHooks{});
    m_player->m_instance = nullptr;
}

// Row 30 is true when the stamp in the record of gear slot 4's item is earlier than the game
// clock. An equal stamp does not count as earlier.
TEST_F(PlayerState, Gear4StampAgainstTheGameClock) {
    Instance* item = INSTANCE_Alloc();
    GearData record;
    InstanceExtraBlock extra{item};
    item->extra = &extra;
    m_player->m_inventory->SetSelectedItem(4, item);
    // The clock is global and is put back at the end of the test.
    const GameTime saved = GetCurrentGameTime();
    GetCurrentGameTime() = GameTime{5, 10};
    EXPECT_FALSE(CallB(30, {0})) << "an item with no player record";
    item->familyData = &record;
    struct Case {
        GameTime stamp;
        bool behind;
    };
    // Whole units first, then the fraction.
    const Case cases[] = {{{900, 9}, true}, {{4, 10}, true}, {{5, 10}, false}, {{0, 11}, false}};
    for (const Case& c : cases) {
        record.stamp = c.stamp;
        EXPECT_EQ(CallB(30, {0}), c.behind) << c.stamp.whole << "." << c.stamp.fraction;
    }
    // This stamp is earlier than the clock, so the false answers that follow come from the state
    // bit and from the empty slot, not from the time.
    record.stamp = GameTime{0, 1};
    m_player->m_targeting->SetFlag(36, true);
    EXPECT_FALSE(CallB(30, {0})) << "state bit 36 holds it";
    m_player->m_targeting->SetFlag(36, false);
    m_player->m_inventory->lists[4].entries.Clear();
    EXPECT_FALSE(CallB(30, {0})) << "no item in gear slot 4";
    GetCurrentGameTime() = saved;
}

TEST_F(PlayerState, OnTheTerrainGroupItStandsOn) {
    constexpr int32_t kUnitId = 7;
    STREAM_ResetUnitTable();
    std::vector<void*> blocks;
    // Zero-filled blocks, collected for freeing at the end. Fields that the test does not set,
    // such as the collision of group 2, therefore read as empty.
    auto zeroed = [&](size_t bytes) {
        void* b = qel::GetDefaultAllocator()->Alloc(static_cast<uint32_t>(bytes), qel::kMemTagMisc);
        std::memset(b, 0, bytes);
        blocks.push_back(b);
        return b;
    };
    auto* level = static_cast<LevelRecord*>(zeroed(sizeof(LevelRecord)));
    auto* groups = static_cast<LevelTerrainGroup*>(zeroed(3 * sizeof(LevelTerrainGroup)));
    groups[0].collision = static_cast<LevelTerrainCollision*>(zeroed(sizeof(LevelTerrainCollision)));
    groups[1].collision = static_cast<LevelTerrainCollision*>(zeroed(sizeof(LevelTerrainCollision)));
    level->unitId = kUnitId;
    level->terrainGroups.count = 3;
    level->terrainGroups.first = groups;
    // A group is found through its unit, which must be in the unit table with the same id and be
    // marked as loaded.
    StreamUnit* unit = STREAM_GetUnitSlot(0);
    unit->unitId = kUnitId;
    unit->loadState = kStreamUnitLoaded;
    unit->level = level;

    auto* descriptors = static_cast<TerrainGroupDescriptor*>(zeroed(4 * sizeof(TerrainGroupDescriptor)));
    // A descriptor is a unit id and a group index within that unit.
    descriptors[0] = {kUnitId, 0};
    descriptors[1] = {kUnitId, 2};    // a group without a flag record
    descriptors[2] = {kUnitId, 9};    // past the unit's groups
    descriptors[3] = {kUnitId + 1, 0};   // a unit that is not loaded
    std::vector<uint32_t> refs;
    std::vector<NtTerrainGroupInst*> instances;
    for (int i = 0; i < 4; ++i) {
        instances.push_back(new NtTerrainGroupInst(&descriptors[i]));
        NtTerrainGroup value;
        value.instance = instances.back();
        refs.push_back(Value(value));
    }
    m_player->m_instance = INSTANCE_Alloc();
    struct Case {
        const LevelTerrainGroup* standing;
        int ref;
        bool on;
    };
    // Only the first case is true. Standing on group 2 with the value for group 2 still fails,
    // because that group has no collision record. The last two values name group 9 of 3 and a unit
    // that is not loaded, so they match nothing wherever the player stands.
    const Case cases[] = {
        {&groups[0], 0, true}, {&groups[1], 0, false}, {nullptr, 0, false},
        {&groups[2], 1, false}, {&groups[0], 2, false}, {&groups[0], 3, false},
    };
    for (const Case& c : cases) {
        m_player->m_instance->standOnGroup = c.standing;
        EXPECT_EQ(CallB(41, {0, refs[c.ref]}), c.on) << "group value " << c.ref;
    }
    EXPECT_EQ(Call(41, {0, 0}, kFill), kFill) << "absent reference";
    m_player->m_instance->standOnGroup = nullptr;
    m_player->m_instance = nullptr;
    // The instances were made from descriptors that live in the blocks, so they are released
    // before the blocks are freed.
    for (NtTerrainGroupInst* i : instances) i->Release();
    *unit = StreamUnit{};
    for (void* b : blocks) qel::GetDefaultAllocator()->Free(b);
}

TEST_F(PlayerState, DifficultyTablesComeFromTheGeneralBank) {
    datagen::GeneralBankSpec spec;
    // Entry i of the difficulty list belongs to mode i of this list, so mode 7 gets the second
    // entry.
    spec.modes = {0, 7};
    spec.difficulty = {{{1, 0, 1.5f, 2.5f}, {2, 0, 3.5f, 4.5f}}, {{1, 0, 10.0f, 20.0f}}};
    LoadedSection s(datagen::BuildGeneralBankSection(1, spec));
    const auto* bank = s.As<GeneralBankRecord>();
    std::string why;
    // The bank is checked before it is loaded, and a failed check stops the test because the load
    // would read a broken record.
    ASSERT_TRUE(GeneralBank_Check(bank, s.Size(), &why)) << why;
    GAME_LoadDifficultyTables(bank);
    struct Case {
        int32_t mode, players;
        float a, b;
    };
    // Mode 7 has a variant for one player only, so two players fall back to it and get the same
    // numbers.
    const Case cases[] = {{0, 1, 1.5f, 2.5f}, {0, 2, 3.5f, 4.5f}, {7, 1, 10.0f, 20.0f}, {7, 2, 10.0f, 20.0f}};
    for (const Case& c : cases) {
        GAME_GetDifficultySettings().progressMode = c.mode;
        test_players::SetPlayers(c.players);
        EXPECT_EQ(AsF(Call(33)), c.a) << "mode " << c.mode << " players " << c.players;
        EXPECT_EQ(AsF(Call(32)), c.b) << "mode " << c.mode << " players " << c.players;
    }
    // Loading again replaces the tables; without a bank they are empty.
    GAME_LoadDifficultyTables(bank);
    EXPECT_EQ(GameTuning_GetDifficultyTable().size(), 2u);
    GAME_LoadDifficultyTables(nullptr);
    EXPECT_TRUE(GameTuning_GetDifficultyTable().empty());
    EXPECT_TRUE(GameData_GetModeList().empty());
    EXPECT_EQ(AsF(Call(33, {}, kFill)), 0.0f);
}

// Slot limits are listed per difficulty. The spec gives them for the first difficulty only, so the
// second must end up with an empty list and not with its neighbour's.
TEST_F(PlayerState, EachDifficultyBringsItsCombatSlotLimits) {
    datagen::GeneralBankSpec spec;
    spec.modes = {0, 7};
    spec.difficulty = {{{1, 0, 1.5f, 2.5f}}, {{1, 0, 10.0f, 20.0f}}};
    spec.difficultySlotLimits = {{{1, 2, 4.5f}, {3, -1}}};
    LoadedSection s(datagen::BuildGeneralBankSection(1, spec));
    auto* bank = s.As<GeneralBankRecord>();
    std::string why;
    ASSERT_TRUE(GeneralBank_Check(bank, s.Size(), &why)) << why;
    GAME_LoadDifficultyTables(bank);
    GAME_GetDifficultySettings().progressMode = 0;
    const DifficultyEntry* easy = GAME_GetCurrentDifficultyEntry();
    ASSERT_NE(easy, nullptr);
    ASSERT_EQ(easy->combatSlotLimits.size(), 2u);
    EXPECT_EQ(easy->combatSlotLimits[0].slotClass, 1);
    EXPECT_EQ(easy->combatSlotLimits[0].limit, 2);
    EXPECT_FLOAT_EQ(easy->combatSlotLimits[0].cooldown, 4.5f);
    int32_t rows = 0;
    // The query has to return the current entry's own rows, hence the comparison of addresses and
    // not just of contents.
    EXPECT_EQ(DifficultyTuning_GetEntries(rows), easy->combatSlotLimits.data());
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(easy->combatSlotLimits[1].limit, -1);
    GAME_GetDifficultySettings().progressMode = 7;
    ASSERT_NE(GAME_GetCurrentDifficultyEntry(), nullptr);
    EXPECT_TRUE(GAME_GetCurrentDifficultyEntry()->combatSlotLimits.empty());
    // easy points into the table, so it must not be used after this call empties it.
    GAME_LoadDifficultyTables(nullptr);
    GAME_GetDifficultySettings().progressMode = 0;
    // A limit list that claims more than the bank holds is corrupt.
    const_cast<GeneralBankDifficultyEntry&>(bank->difficulty.Get()[0]).slotLimitCount = 1u << 28;
    // The count is now 1 << 28 rows, far more than the section holds, so the check must compare
    // the list's extent with the bank's size and name the cause.
    EXPECT_FALSE(GeneralBank_Check(bank, s.Size(), &why));
    EXPECT_EQ(why, "difficulty slot limits outside the bank");
}

}  // namespace
