// Pads and the ammunition row choice.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math/matrix.h"
#include "data/save/profile_record.h"
#include "data/save/save_buffer.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "game/player/player_support.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "net/network_manager.h"

namespace {

// Covers the player's supporting records: pad numbers, the choice of an ammunition row, ammunition
// use, progress statistics in the save data, and the player record behind an instance. The pad
// lookup asks an installed session check, or the network manager when none is installed; this flag
// is what the installed check answers. The ammunition tests answer inventory queries from a shared
// count array. The progress test needs the save buffers to exist before it asks for a record. Most
// tests also pass indices or pointers that name no record, and expect nothing to change.
bool g_online = false;
bool Online() { return g_online; }

TEST(PlayerRecords, IndicesOutsideTheirRecordsChangeNothing) {
    SetOnlineSessionCheck(&Online);
    g_online = false;
    EXPECT_EQ(GetPlayerPadIndex(0), 0);
    EXPECT_EQ(GetPlayerPadIndex(1), 1);
    for (int32_t bad : {-1, 2, 1000}) EXPECT_EQ(GetPlayerPadIndex(bad), -1) << bad;
    // Slot 5 does not exist. The lookups that follow still give 0 for the local player, so the
    // write touched no valid slot.
    SetPlayerPadIndex(5, 9);   // ignored
    g_online = true;   // online only the local player has a pad here
    EXPECT_EQ(GetPlayerPadIndex(0), 0);
    EXPECT_EQ(GetPlayerPadIndex(1), -1);
    // Removing the check matters beyond this test as well, since it is a global function pointer.
    SetOnlineSessionCheck(nullptr);
    // Without a check the network manager's session decides.
    EXPECT_EQ(GetPlayerPadIndex(1), 1);
    CreateNetworkManager()->SetSession(true, true, 1);
    EXPECT_EQ(GetPlayerPadIndex(1), -1);
    // Ends the session so that later tests do not see the second player as a remote one.
    DestroyNetworkManager();
}

int32_t g_counts[3] = {5, 0, 2};
InventoryCounts g_inventory{3, g_counts};
// Answers travel as integers, so the inventory's address is cast. Any other query gets 0, which
// means no answer.
uintptr_t AnswerInventory(Instance*, int32_t query) {
    return query == kInventoryCountsQuery ? reinterpret_cast<uintptr_t>(&g_inventory) : 0;
}

// A row qualifies when each of its requirements, an item and an amount, is met; the highest score
// among those wins. Row 2 needs 5 of item 0 and 2 of item 2 and has exactly that. Row 3 scores
// more, but item 7 lies past the three counts.
TEST(AmmoRequirementTable, PicksTheBestRowTheInventoryMeetsElseTheFirst) {
    AmmoRequirementRow rows[4];
    rows[0].result = 10;   // no requirements: always qualifies
    rows[1].result = 11;
    rows[1].score = 5.0f;
    rows[1].requirementCount = 1;
    rows[1].requirements[0] = {1, 1};   // needs item 1, which is at 0
    rows[2].result = 12;
    rows[2].score = 3.0f;
    rows[2].requirementCount = 2;
    rows[2].requirements[0] = {0, 5};
    rows[2].requirements[1] = {2, 2};
    rows[3].result = 13;
    rows[3].score = 9.0f;
    rows[3].requirementCount = 1;
    rows[3].requirements[0] = {7, 1};   // an item the inventory does not list
    AmmoRequirementTable table{4, rows};

    Instance owner, weapon;
    owner.queryHandler = &AnswerInventory;
    // The inventory is asked of the instance the weapon is attached to, not of the weapon.
    weapon.attachment.parentInstance = &owner;
    EXPECT_EQ(AmmoRequirementTable::Select(&weapon, &table), 12);
    // One short of the 2 that row 2 asks for, so the choice falls back to row 0, which asks for
    // nothing.
    g_counts[2] = 1;
    EXPECT_EQ(AmmoRequirementTable::Select(&weapon, &table), 10);
    g_counts[2] = 2;

    Instance silent;
    weapon.attachment.parentInstance = &silent;   // no answer: the first row
    EXPECT_EQ(AmmoRequirementTable::Select(&weapon, &table), 10);
    EXPECT_EQ(AmmoRequirementTable::Select(nullptr, &table), 10);
    EXPECT_EQ(AmmoRequirementTable::Select(&weapon, nullptr), 0);
    rows[2].requirementCount = 99;   // broken row: never chosen
    weapon.attachment.parentInstance = &owner;
    EXPECT_EQ(AmmoRequirementTable::Select(&weapon, &table), 10);
}

}  // namespace

namespace {

// The row holds the starting amount, the capacity and the amount per use. The first use loads 7
// and takes nothing. The later ones give 7 - 3 = 4, then 1, and then 1 - 3 is held at 0.
TEST(AmmoConsumption, TheFirstUseLoadsTheRowAndLaterUsesTakeItsAmountDownToZero) {
    const AmmoConsumptionRow row{7, 12, 3};
    AmmoConsumptionState state;
    AmmoConsumption_Use(&state, &row);
    EXPECT_TRUE(state.started);
    EXPECT_EQ(state.remaining, 7);
    EXPECT_EQ(state.capacity, 12);
    EXPECT_EQ(state.remainingValue, 7.0f);
    const int32_t expected[] = {4, 1, 0, 0};
    for (int32_t left : expected) {
        AmmoConsumption_Use(&state, &row);
        EXPECT_EQ(state.remaining, left);
        EXPECT_EQ(state.remainingValue, static_cast<float>(left));
    }
    EXPECT_EQ(state.capacity, 12);
}

// Subtracting -4 would raise the 5 that remain to 9; the amount counts as nothing instead.
TEST(AmmoConsumption, ANegativeAmountTakesNothingAndNullChangesNothing) {
    const AmmoConsumptionRow row{5, 5, -4};
    AmmoConsumptionState state;
    AmmoConsumption_Use(&state, &row);
    AmmoConsumption_Use(&state, &row);
    EXPECT_EQ(state.remaining, 5);
    AmmoConsumption_Use(nullptr, &row);
    AmmoConsumption_Use(&state, nullptr);
    EXPECT_EQ(state.remaining, 5);
}

TEST(PlayerProgressData, SlotStatisticsLandInTheirSlotsRecordAndOtherSlotsAreIgnored) {
    CreateSaveBuffers();
    PlayerProgressData* first = PLAYER_GetProgressData(0);
    PlayerProgressData* second = PLAYER_GetProgressData(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    *first = PlayerProgressData{};
    *second = PlayerProgressData{};
    PlayerProgressData::SetPlayerStat1(1, 0.25f);
    PlayerProgressData::SetPlayerStat2(0, 3.5f);
    PlayerProgressData::SetPlayerStats(1, 7, 1.5f, 0xAB);
    EXPECT_FLOAT_EQ(second->GetPlayerStat1(), 0.25f);
    EXPECT_FLOAT_EQ(first->GetPlayerStat2(), 3.5f);
    EXPECT_FLOAT_EQ(first->GetPlayerStat1(), 0.0f);
    EXPECT_EQ(second->session[3], 7);
    float value = 0.0f;
    // The word array stores the float's bits, so they are copied out instead of being converted as
    // an integer.
    std::memcpy(&value, &second->session[4], sizeof value);
    EXPECT_FLOAT_EQ(value, 1.5f);
    EXPECT_EQ(second->session[5], 0xAB);

    // The health fraction is the +4 word of the slot's score slot in the
    // first profile.
    const uint8_t* profile = SAVE_GetFixedRecord(nullptr, 0, 0);
    ASSERT_NE(profile, nullptr);
    // For slot 1 the word lies at byte 560 + 136 + 4 = 700 of the profile.
    EXPECT_FLOAT_EQ(ProfileLoadF32(profile, ProfileField{560u + 136u + 4u, 4}), 0.25f);
    EXPECT_FLOAT_EQ(PlayerProgressData::GetScoreSlotValue(1), 0.25f);

    const PlayerProgressData before0 = *first, before1 = *second;
    // A copy of the whole profile, so that a stray write anywhere in it shows, not just one in a
    // known slot.
    const std::vector<uint8_t> bytes(profile, profile + kProfileRecordSize);
    // The index 1 << 30 also covers overflow: times 136 bytes it no longer fits 32 bits, so the
    // range has to be tested before an offset is computed.
    for (int32_t bad : {-1, 2, 34, 1 << 30}) {
        PlayerProgressData::SetPlayerStat1(bad, 9.0f);
        PlayerProgressData::SetPlayerStat2(bad, 9.0f);
        PlayerProgressData::SetPlayerStats(bad, 9, 9.0f, 9);
    }
    EXPECT_EQ(0, std::memcmp(before0.session, first->session, sizeof first->session));
    EXPECT_EQ(0, std::memcmp(before1.session, second->session, sizeof second->session));
    EXPECT_EQ(0, std::memcmp(bytes.data(), profile, bytes.size())) << "no other slot's word in the profile";
    DestroySaveBuffers();
}

// Both calls go from the instance through its extra block to the player record. Clearing the
// height needs just that record, while handing over a matrix also needs the player flag. The
// killed flag neither helps nor hinders.
TEST(PlayerRecordOfInstance, ClearAndMatrixReachOnlyAPlayerRecordOfAFlaggedInstance) {
    Player player{nullptr, 0};
    player.storedHeights[0] = 2.5f;
    player.storedHeightWord = 7;
    Instance character;
    INSTANCE_EnsureExtraBlock(&character)->player = &player;
    Instance other;   // no player record
    PLAYER_ClearStoredHeight(&other);
    PLAYER_ClearStoredHeight(nullptr);
    PLAYER_ClearStoredHeight(&character);
    EXPECT_EQ(player.storedHeights[0], 0.0f);
    EXPECT_EQ(player.storedHeightWord, 0);

    qel::Matrix4 matrix;
    matrix.m[3][0] = 12.0f;
    struct Case {
        uint32_t flags;
        Player* record;
        bool handed;
    } cases[] = {
        {kInstanceFlagPlayer, &player, true},
        {kInstanceFlagPlayer | kInstanceFlagKilled, &player, true},
        {kInstanceFlagKilled, &player, false},   // not flagged as a player
        {kInstanceFlagPlayer, nullptr, false},
    };
    for (const Case& c : cases) {
        // All cases share one player, so the mark and the matrix are reset first; otherwise an
        // earlier success would show in a later refusal.
        player.matrixHanded = false;
        player.handedMatrix = qel::Matrix4{};
        Instance instance;
        instance.flags = c.flags;
        INSTANCE_EnsureExtraBlock(&instance)->player = c.record;
        EXPECT_EQ(PLAYER_HandMatrix(&instance, matrix), c.handed) << c.flags;
        EXPECT_EQ(player.matrixHanded, c.handed) << c.flags;
        EXPECT_EQ(player.handedMatrix.m[3][0], c.handed ? 12.0f : 0.0f) << c.flags;
    }
    EXPECT_FALSE(PLAYER_HandMatrix(nullptr, matrix));
}

}  // namespace
