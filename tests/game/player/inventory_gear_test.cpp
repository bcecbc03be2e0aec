// The inventory's gear: owned weapons, artifacts and relics, the equipped
// slots and their ammunition modifiers, the pool counters, the HUD's counts,
// the held list and items given by object id; and the player's ammunition
// levels with their regeneration.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../data/objects/loaded_section.h"
#include "../../data/res/res_test_support.h"
#include "core/containers/scratch.h"
#include "core/options/game_options.h"
#include "core/shell/shell_services.h"
#include "core/tracker/game_flow_state.h"
#include "data/save/save_buffer.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_list.h"
#include "data/objects/object_tracker.h"
#include "data/objects/player_banks.h"
#include "data/objects/stream_objects.h"
#include "datagen/object_writer.h"
#include "datagen/player_bank_writer.h"
#include "game/combat/health_component.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_ammo.h"
#include "game/player/player_manager.h"
#include "game/player/player_message.h"
#include "game/player/player_object_check.h"
#include "game/player/player_progress.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance_pool.h"
#include "sc_test_data.h"
#include "support/test_players.h"
#include "test_player_object.h"

namespace {

// The ids are consecutive and in the order of the weapon table, so table index n has id 70 + n and
// tests can write kSpear + slot. SetUp makes the spear default gear through list 0 and puts the
// bow in list 1, the never-carried one; the axe is in neither.
constexpr int32_t kSpear = 70, kAxe = 71, kBow = 72;

// The upper bonus limit comes before the lower one in the arguments. Fields not passed in, such as
// locked, paramInt and paramFloat, start at zero, and SetUp fills them where a type needs them.
PlayerAmmoTypeRow Row(uint32_t type, int32_t capacity, int32_t bonusMax, int32_t bonusMin) {
    PlayerAmmoTypeRow row{};
    row.type = type;
    row.capacity = capacity;
    row.bonusMax = bonusMax;
    row.bonusMin = bonusMin;
    return row;
}

// The key doubles as the entry's first object id, so giving an item by object id and adding a
// weapon by key name the same table row.
PlayerWeaponEntry Weapon(uint16_t key) {
    PlayerWeaponEntry e{};
    e.key = key;
    e.objects[0] = key;
    return e;
}

// A player with the banks, an ammunition-type table and player object data
// (a unit-size table and a single-player default-gear record).
class Gear : public ::testing::Test {
protected:
    // The pool and the options are reset before the players are made, because player, inventory
    // and owner are then read from the new player. The banks, the type table and the object data
    // follow, since the tests read all three through that player.
    void SetUp() override {
        INSTANCE_InitPool();
        ResetGameOptions();
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        inventory = player->m_inventory;
        owner = player->m_instance;
        player->m_ammo.owner = player;
        m_weapons = std::make_unique<LoadedSection>(
            datagen::BuildPlayerWeaponBankSection(1, {Weapon(kSpear), Weapon(kAxe), Weapon(kBow)}));
        // Artifact 0 raises the bonus of type 1 by 2; artifact 1 that of type 0 by 1.
        m_artifacts = std::make_unique<LoadedSection>(datagen::BuildPlayerTreasureBankSection(
            2, {PlayerTreasureEntry{}, PlayerTreasureEntry{}}, {{{1, 2}}, {{0, 1}}}));
        // Relic 0 raises the bonus of type 3 by 1; relic 1 carries no modifiers.
        m_relics = std::make_unique<LoadedSection>(
            datagen::BuildPlayerTreasureBankSection(3, {PlayerTreasureEntry{}, PlayerTreasureEntry{}}, {{{3, 1}}, {}}));
        PlayerBank_Override(kPlayerBankWeapons, m_weapons->As<void>(), m_weapons->Size());
        PlayerBank_Override(kPlayerBankArtifacts, m_artifacts->As<void>(), m_artifacts->Size());
        PlayerBank_Override(kPlayerBankRelics, m_relics->As<void>(), m_relics->Size());

        // A row's position is not its type: rows[3] is type 5, rows[4] type 12 and rows[5] type
        // 13. Type 2 is left out on purpose of the lookup tests, which need a type inside the
        // range that has no row.
        rows = {Row(0, 10, 5, 0), Row(1, 4, 3, 0), Row(3, 5, 3, 0), Row(5, 9, 9, 0), Row(12, 99, 0, 0),
                Row(13, 99, 0, 0)};
        rows[0].paramInt = 10;
        rows[1].paramInt = 5;
        rows[3].locked = 1;
        rows[4].paramFloat = 0.0f;
        rows[5].paramFloat = 0.0f;
        // The table is read in place: tests change rows[4] and rows[5] later and expect the next
        // call to see it. The vector must therefore keep its storage, so do not add rows after
        // this call.
        player->m_ammo.SetTypeTable(rows.data(), static_cast<uint32_t>(rows.size()));

        datagen::PlayerDataSpec spec;
        spec.movement.poolBaseCount = 10;
        // Each row is a unit size followed by the counter derived with it: counter 1 has size 4,
        // counter 2 size 0 and counter 3 size -3. The last two exist to show that a size of zero
        // or below is never divided by.
        spec.poolUnits = {PlayerPoolUnitRow{4, 1, {}}, PlayerPoolUnitRow{0, 2, {}}, PlayerPoolUnitRow{-3, 3, {}}};
        spec.singleGear.lists[0] = {kSpear};
        spec.singleGear.lists[1] = {kBow};
        PlaceTestPlayerObject(data, object, "gear_player", spec);
        owner->object = &object;

        // The component starts from a health of 100 with a maximum of 100, the numbers the level
        // tests add to.
        health.Init(owner, &healthData);
        owner->health = &health;
    }
    // The instance lets go of the fixture's health and object, and the banks of their sections,
    // while those members still exist. This writes through owner, so a test that replaces the
    // players has to point owner at the new instance first.
    void TearDown() override {
        owner->health = nullptr;
        owner->object = nullptr;
        PlayerBank_Override(kPlayerBankWeapons, nullptr, 0);
        PlayerBank_Override(kPlayerBankArtifacts, nullptr, 0);
        PlayerBank_Override(kPlayerBankRelics, nullptr, 0);
        PlayerManager::Destroy();
    }

    // These three are borrowed from PlayerManager and go stale when it is destroyed; tests that
    // start a new level read them again.
    Player* player = nullptr;
    Inventory* inventory = nullptr;
    Instance* owner = nullptr;
    std::unique_ptr<LoadedSection> m_weapons, m_artifacts, m_relics;
    std::vector<PlayerAmmoTypeRow> rows;
    SCTestData data;
    ObjectTrackerEntry object;
    qel::HealthData healthData{100, 100, nullptr, 0};
    qel::HealthComponent health;
};

TEST(InventoryConstruction, ListOneHasFourEmptySlotsAndNothingIsOwned) {
    // No player stands behind this inventory, so these values come from construction alone.
    Inventory inventory(nullptr);
    EXPECT_EQ(inventory.lists[1].entries.Count(), 4);
    for (int32_t list = 0; list < kInventoryListCount; ++list) {
        EXPECT_EQ(inventory.lists[list].current, 0) << list;
        EXPECT_EQ(inventory.lists[list].nextSlot, -1) << list;
        if (list != 1) EXPECT_EQ(inventory.lists[list].entries.Count(), 0) << list;
    }
    EXPECT_EQ(inventory.GetItemInstance(1, 0), nullptr);
    EXPECT_EQ(inventory.lastKind, Inventory::kNone);
    EXPECT_EQ(inventory.weaponList, -1);
    // The weapon list is still -1 here, so the lookup has to stop before using it as an index.
    EXPECT_EQ(inventory.GetCurrentWeapon(), nullptr) << "no weapon list before the gear is given";
    EXPECT_EQ(inventory.relicSlot.id, -1);
    EXPECT_EQ(inventory.artifactSlots[1].id, -1);
    EXPECT_EQ(inventory.state, Inventory::kStateNew);
}

// The tables the inventory reads are checked against their data: a bank
// whose modifier rows, or player data whose gear tables, leave it are refused.
TEST(GearTables, ModifierRowsAndGearTablesOutsideTheirDataAreRefused) {
    const LoadedSection bank(datagen::BuildPlayerTreasureBankSection(2, {PlayerTreasureEntry{}}, {{{1, 2}}}));
    std::string why;
    ASSERT_EQ(PlayerBank_Check(bank.As<void>(), bank.Size(), kPlayerBankArtifacts, &why).count, 1u) << why;
    const PlayerBankView view = PlayerBank_Check(bank.As<void>(), bank.Size(), kPlayerBankArtifacts);
    // The view is read-only, but the check must see a spoiled count in the same bytes, so the
    // entry is edited in place. The bank holds one modifier row, and a count of 100000 runs far
    // past its end.
    auto* entry = const_cast<PlayerTreasureEntry*>(static_cast<const PlayerTreasureEntry*>(view.Entry(0)));
    entry->modifierCount = 100000;
    EXPECT_EQ(PlayerBank_Check(bank.As<void>(), bank.Size(), kPlayerBankArtifacts, &why).count, 0u);
    EXPECT_EQ(why, "modifier rows outside the bank");

    datagen::PlayerDataSpec spec;
    spec.ammoTypes = {PlayerAmmoTypeRow{}};
    // Fourteen levels, one for each ammunition type from 0 to 13.
    spec.ammoBaseLevels = std::vector<int32_t>(14, 1);
    spec.singleGear.lists[0] = {5, 6};
    SCTestData good(spec);
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    PlayerGearTables& gear = good.Data()->gear;
    PlayerDefaultGear& single = *gear.singleGear.Get();
    struct Case {
        const char* reason;
        uint32_t* count;
    } cases[] = {
        {"ammunition-type table outside the object", &gear.ammoTypeCount},
        {"default-gear list 1 outside the object", &single.counts[0]},
    };
    // The cases share one object, so each count is put back before the next case. Otherwise the
    // first bad count would still be there and its reason would hide the second one.
    for (const Case& c : cases) {
        const uint32_t ok = *c.count;
        *c.count = 100000;
        EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << c.reason;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        *c.count = ok;
    }
}

// A level entry needing the given flags ({word, bit} each).
PlayerContentLevelEntry LevelEntry(std::initializer_list<PlayerContentFlag> flags) {
    PlayerContentLevelEntry entry{};
    // The count grows with each flag stored, so an empty list gives an entry with count 0. Nothing
    // checks the count here; callers stay within the 16 flags an entry may name.
    for (const PlayerContentFlag& f : flags) entry.flags[entry.flagCount++] = f;
    return entry;
}

// Content rows are refused at load when a count, a column or a flag leaves
// its limits or a list leaves the object; one good row passes.
TEST(GearTables, ContentRowsOutsideTheirLimitsAreRefused) {
    datagen::PlayerDataSpec spec;
    datagen::PlayerDataSpec::ContentRowSpec row;
    // The good row sits on the limits themselves. 0x4001 has bits 0 and 14, the lowest and highest
    // columns allowed, and the flag {40, 31} uses the last word and the last bit, while word 41
    // and bit 32 are refused below.
    row.columns = 0x4001;
    row.ammoUpgrade = {{2, 1}};
    row.levelUpgrade = {{3, 1}};
    row.levelEntries = {LevelEntry({{0, 0}, {40, 31}})};
    spec.contentRows = {row};
    SCTestData good(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    PlayerGearTables& gear = good.Data()->gear;
    PlayerContentRow& r = *gear.contentRows.Get();
    PlayerContentLevelEntry& e = *r.levelEntries.Get();
    // Gives the offset of a spot the given number of bytes before the end of the block. A list
    // placed there starts inside the object but does not fit, which tests the end of the list and
    // not just its start.
    const auto past = [&](uint32_t back) { return qel::ArenaOffsetOf(good.Block() + good.Size() - back); };
    struct Case {
        const char* reason;
        std::function<void()> spoil;
    } cases[] = {
        {"content row count 16 above 15", [&] { gear.contentRowCount = 16; }},
        {"content rows outside the object",
         [&] { gear.contentRows = qel::Ref32<PlayerContentRow>::FromOffset(past(8)); }},
        {"content row 0 names a column past 14", [&] { r.columns = 0x8000; }},
        {"content row 0 ammunition upgrade outside the object", [&] { r.ammoUpgradeCount = 100000; }},
        {"content row 0 level upgrade outside the object", [&] { r.levelUpgradeCount = 100000; }},
        {"content row 0 has 41 level entries, above 40", [&] { r.levelEntryCount = 41; }},
        {"content row 0 level entries outside the object",
         [&] { r.levelEntries = qel::Ref32<PlayerContentLevelEntry>::FromOffset(past(32)); }},
        {"content row 0 level entry 0 names 17 flags, above 16", [&] { e.flagCount = 17; }},
        {"content row 0 level entry 0 flag 1 lies outside the progress entry", [&] { e.flags[1].word = 41; }},
        {"content row 0 level entry 0 flag 0 lies outside the progress entry", [&] { e.flags[0].bit = 32; }},
    };
    // Copies are taken by value before any case runs, and all three are written back after each
    // one, since a case may spoil any of them. The references r and e were bound earlier, so they
    // still reach the real row when a case moves the row offset itself.
    const PlayerGearTables savedGear = gear;
    const PlayerContentRow savedRow = r;
    const PlayerContentLevelEntry savedEntry = e;
    for (const Case& c : cases) {
        c.spoil();
        EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << c.reason;
        // The whole text is compared, so the row, entry and flag numbers in the message are tested
        // along with the refusal.
        EXPECT_EQ(why, c.reason);
        gear = savedGear;
        r = savedRow;
        e = savedEntry;
    }
    // Passing again shows that the restores were complete and that each refusal came from its own
    // single change.
    EXPECT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
}

// Row 0 gives type 2 for columns 0 and 2 and type 3 for each complete level
// entry; row 1 gives type 4 for column 1. Entries: 0 needs two flags, 1 none
// (it gives nothing), 2 one flag of progress entry 2, 3 names more flags than
// an entry holds and 4 a word past the entry (neither gives anything).
TEST_F(Gear, ContentRowsGiveTheirUpgradesForPresentColumnsAndCompleteLevelEntries) {
    // The progress entries that hold the flags live in the save buffers, so these must exist
    // before setFlag is first called.
    CreateSaveBuffers();
    datagen::PlayerDataSpec spec;
    datagen::PlayerDataSpec::ContentRowSpec first;
    // Bits 0 and 2. With both columns present the row gives its upgrade twice, once for each
    // column.
    first.columns = 0x5;
    first.ammoUpgrade = {{2, 1}};
    first.levelUpgrade = {{3, 1}};
    PlayerContentLevelEntry tooMany = LevelEntry({{0, 9}});
    // One flag is filled in but the count claims 17. This data does not pass through
    // PLAYER_CheckObjectData, so ApplyContentRows meets the bad entry itself and has to skip it.
    tooMany.flagCount = 17;
    first.levelEntries = {LevelEntry({{0, 0}, {40, 3}}), LevelEntry({}), LevelEntry({{5, 7}}), tooMany,
                          LevelEntry({{41, 1}})};
    datagen::PlayerDataSpec::ContentRowSpec second;
    second.columns = 0x2;
    second.ammoUpgrade = {{4, 10}};
    spec.contentRows = {first, second};
    SCTestData rowsData(spec);
    const PlayerGearTables& gear = rowsData.Data()->gear;
    auto setFlag = [](int32_t entry, PlayerContentFlag f, bool on) {
        // The flag is written as {word, bit}, while this call takes the bit first and the word
        // second.
        SaveGameLevelInfoData_SetWordBit(PlayerProgressData::GetLevelEntry(0, entry), f.bit, f.word, on);
    };

    // The last number is how many upgrades were applied, not how many levels. With 0x7 present,
    // row 0 matches columns 0 and 2 and row 1 matches column 1: type 2 gets 1 + 1, type 4 gets 10,
    // and the count is 3. With 0x1 present and entries 0 and 2 done, one column and two entries
    // also make 3.
    struct Case {
        const char* what;
        uint32_t present;
        std::vector<std::pair<int32_t, PlayerContentFlag>> flags;   // {progress entry, flag}
        int32_t progressPlayer;
        int32_t type2, type3, type4, applied;
    } cases[] = {
        {"only the base game", 0x1, {}, 0, 1, 0, 0, 1},
        {"no column present", 0x0, {}, 0, 0, 0, 0, 0},
        {"packs 1 and 2 present", 0x7, {}, 0, 2, 0, 10, 3},
        {"columns the rows do not name", 0x7ff8, {}, 0, 0, 0, 0, 0},
        {"entry 0 half done", 0x0, {{0, {0, 0}}}, 0, 0, 0, 0, 0},
        {"entry 0 done", 0x0, {{0, {0, 0}}, {0, {40, 3}}}, 0, 0, 1, 0, 1},
        {"entries 0 and 2 done", 0x1, {{0, {0, 0}}, {0, {40, 3}}, {2, {5, 7}}}, 0, 1, 2, 0, 3},
        {"entry 2's flag in another entry", 0x0, {{1, {5, 7}}}, 0, 0, 0, 0, 0},
        {"the flags the bad entries name", 0x0, {{3, {0, 9}}, {4, {41, 1}}}, 0, 0, 0, 0, 0},
        {"no progress table of its own", 0x0, {{0, {0, 0}}, {0, {40, 3}}}, -1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (const auto& [entry, flag] : c.flags) setFlag(entry, flag, true);
        // A new object for each case starts its levels at zero and has no memory of upgrades
        // already given, so the cases do not add up.
        PlayerAmmo ammo;
        EXPECT_EQ(ammo.ApplyContentRows(gear, c.present, c.progressPlayer), c.applied) << c.what;
        EXPECT_EQ(ammo.base[2], c.type2) << c.what;
        EXPECT_EQ(ammo.base[3], c.type3) << c.what;
        EXPECT_EQ(ammo.base[4], c.type4) << c.what;
        // A second time (a checkpoint restore) gives nothing more.
        EXPECT_EQ(ammo.ApplyContentRows(gear, c.present, c.progressPlayer), 0) << c.what;
        EXPECT_EQ(ammo.base[2] + ammo.base[3] + ammo.base[4], c.type2 + c.type3 + c.type4) << c.what;
        // The flags outlive the ammunition object because they are in the save buffer; left set,
        // they would complete entries in the cases that follow.
        for (const auto& [entry, flag] : c.flags) setFlag(entry, flag, false);
    }
    PlayerAmmo none;
    EXPECT_EQ(none.ApplyContentRows(PlayerGearTables{}, 0x7fff, 0), 0) << "no rows";
    EXPECT_EQ(PLAYER_PresentContentColumns(), 0x1u) << "no pack mounted: the base game alone";
    DestroySaveBuffers();
}

TEST_F(Gear, WeaponsAreOwnedByTableIndexAndDefaultOnesAreNeverLastAcquired) {
    inventory->AddWeapon(kAxe);
    EXPECT_TRUE(inventory->HasWeaponIndex(1));
    EXPECT_EQ(inventory->lastWeapon, kAxe);
    EXPECT_EQ(inventory->lastKind, Inventory::kAcquiredWeapon);
    // Cleared by hand so that a later write shows up: if the spear or the bow were recorded, the
    // kind would no longer be none.
    inventory->lastKind = Inventory::kNone;
    // The default item and the never-carried one are owned, not recorded.
    inventory->AddWeapon(kSpear);
    inventory->AddWeaponByIndex(2);
    EXPECT_TRUE(inventory->HasWeapon(kSpear));
    EXPECT_TRUE(inventory->HasWeapon(kBow));
    EXPECT_EQ(inventory->lastKind, Inventory::kNone);
    EXPECT_EQ(inventory->lastWeapon, kAxe);
    EXPECT_TRUE(inventory->IsDefaultItem(kSpear));
    EXPECT_TRUE(inventory->IsNotCarriedItem(kBow));
    EXPECT_FALSE(inventory->IsDefaultItem(kBow));
    // Ids and indices outside the table change nothing.
    for (int32_t index : {3, -1, 500}) inventory->AddWeaponByIndex(index);
    inventory->AddWeapon(99);
    // The spear, the axe and the bow make 3. Index 3 is the first one past the table, and neither
    // it nor the unknown id 99 adds to the count.
    EXPECT_EQ(inventory->CountWeapons(), 3);
}

TEST_F(Gear, ArtifactsAndRelicsBelowTheirTablesCountAreOwned) {
    inventory->AddArtifact(2);   // the table's count: nothing
    inventory->AddArtifact(-1);
    inventory->AddRelic(2);
    EXPECT_EQ(inventory->artifactsOwned, 0u);
    EXPECT_EQ(inventory->relicsOwned, 0u);
    EXPECT_EQ(inventory->lastKind, Inventory::kNone);
    // The id is an index into the bank, so with two entries 1 is the last that can be owned and 2
    // is already refused.
    inventory->AddArtifact(1);
    EXPECT_TRUE(inventory->HasArtifact(1));
    EXPECT_EQ(inventory->lastArtifact, 1);
    EXPECT_EQ(inventory->lastKind, Inventory::kAcquiredArtifact);
    inventory->AddRelic(1);
    EXPECT_EQ(inventory->lastRelic, 1);
    EXPECT_EQ(inventory->lastKind, Inventory::kAcquiredRelic);
}

TEST_F(Gear, EquippingSwapsTheArtifactAndItsModifiers) {
    // The bonus array is watched alongside the slot because equipping has to change both together:
    // artifact 0 puts 2 on type 1, artifact 1 puts 1 on type 0.
    PlayerAmmo& ammo = player->m_ammo;
    inventory->EquipArtifact(0, 0);   // not owned: the slot stays empty
    EXPECT_EQ(inventory->artifactSlots[0].id, -1);
    inventory->EquipArtifact(-1, 0);   // -1 into an empty slot: nothing
    EXPECT_EQ(inventory->artifactSlots[0].id, -1);
    EXPECT_EQ(ammo.bonus[1], 0);

    // Both are owned before the next call, so the slot number 2 is the one reason left for
    // refusing it.
    inventory->AddArtifact(0);
    inventory->AddArtifact(1);
    inventory->EquipArtifact(0, 2);   // no slot 2
    EXPECT_EQ(ammo.bonus[1], 0);
    inventory->EquipArtifact(0, 0);
    EXPECT_EQ(inventory->artifactSlots[0].id, 0);
    EXPECT_EQ(ammo.bonus[1], 2);
    inventory->EquipArtifact(1, 0);   // swap: the old modifiers go, the new ones come
    EXPECT_EQ(ammo.bonus[1], 0);
    EXPECT_EQ(ammo.bonus[0], 1);
    // With a filled slot, -1 means take it off: id and record are cleared and the bonus of type 0
    // goes from 1 back to 0.
    inventory->EquipArtifact(-1, 0);
    EXPECT_EQ(inventory->artifactSlots[0].id, -1);
    EXPECT_EQ(inventory->artifactSlots[0].record, nullptr);
    EXPECT_EQ(ammo.bonus[0], 0);
}

TEST_F(Gear, TheRelicTakesOnlySlotZeroAndStartsThePowerAtMultiplierThree) {
    inventory->AddRelic(0);
    inventory->EquipRelic(0, 1);
    EXPECT_EQ(inventory->relicSlot.id, -1);
    // The multiplier has to be 3 before the relic goes in, because equipping is the moment at
    // which the power starts. The award flag, event 149 and the invulnerability are its visible
    // effects.
    player->m_score.multiplier = 3;
    inventory->EquipRelic(0, 0);
    EXPECT_EQ(inventory->relicSlot.id, 0);
    EXPECT_EQ(player->m_ammo.bonus[3], 1);
    EXPECT_EQ(player->m_score.awardFlag, 1);
    ASSERT_GE(player->animEvents.Count(), 1);
    EXPECT_EQ(player->animEvents[player->animEvents.Count() - 1].event, 149);
    EXPECT_TRUE(health.IsInvulnerable());
    // Taking the relic off returns its one level of type 3, so bonus[3] goes from 1 to 0.
    inventory->EquipRelic(-1, 0);
    EXPECT_EQ(player->m_ammo.bonus[3], 0);
}

TEST_F(Gear, CountersStayWithinTheirMaximumAndDeriveTheirUnits) {
    inventory->counterMax[5] = 9;
    inventory->counterValue[5] = 3;
    // 3 - 5 would be -2, and the lower limit holds the counter at 0.
    inventory->AddCounterClamped(5, -5);
    EXPECT_EQ(inventory->counterValue[5], 0);
    inventory->AddCounterClamped(57, 1);   // no such counter

    // Counter 0 is the pool: unit size 4 for counter 1; size 0 and a
    // negative size (and no row) count 0.
    inventory->counterMax[0] = 20;
    inventory->AddCounterClamped(0, 50);
    EXPECT_EQ(inventory->counterValue[0], 20) << "held at the maximum";
    // 20 - 2 leaves 18 in the pool. Counter 1 counts whole units of 4, so 18 / 4 gives 4 and the
    // remainder of 2 is not shown.
    inventory->AddCounterClamped(0, -2);
    EXPECT_EQ(inventory->counterValue[1], 4);
    EXPECT_EQ(inventory->counterValue[2], 0);
    EXPECT_EQ(inventory->counterValue[3], 0);
    // 18 - 5 leaves 13, and 13 / 4 gives 3. The derived counters are worked out again from the
    // pool on each change, not adjusted by the same amount.
    inventory->AddCounterClamped(0, -5);
    EXPECT_EQ(inventory->counterValue[0], 13);
    EXPECT_EQ(inventory->counterValue[1], 3) << "the derived counters follow the pool down";
}

TEST_F(Gear, APoolCutDeeperThanItsMaximumLeavesZeroNotANegativeRange) {
    // Raising the capacity fills the new room as well, so the maximum and the value both go from 0
    // to 8.
    inventory->AddPoolCapacity(8);
    EXPECT_EQ(inventory->counterMax[0], 8);
    EXPECT_EQ(inventory->counterValue[0], 8);
    // 8 - 20 would put the maximum at -12. It stops at 0 and the value follows, so the range for
    // later clamping is 0 to 0 and never has its ends reversed.
    inventory->AddPoolCapacity(-20);
    EXPECT_EQ(inventory->counterMax[0], 0);
    EXPECT_EQ(inventory->counterValue[0], 0);
    inventory->AddCounterClamped(0, 5);
    EXPECT_EQ(inventory->counterValue[0], 0) << "a maximum of 0 holds nothing";
}

// The HUD shows counts of lists 3 and 5 and of the selected list.
uintptr_t CountedItemQuery(Instance* item, int32_t query);
// A map keeps its elements where they are when others are added, so the record addresses handed
// out by the query stay good until the map is cleared.
std::map<Instance*, ItemRecord> g_records;
// Answers the item record query for instances with an entry in the map. Other queries and unknown
// instances get 0, which the inventory takes as no record.
uintptr_t CountedItemQuery(Instance* item, int32_t query) {
    auto it = g_records.find(item);
    return query == kItemQueryRecord && it != g_records.end() ? reinterpret_cast<uintptr_t>(&it->second) : 0;
}

TEST_F(Gear, TheHudShowsCountsAndTheMissingUnitsOfListThree) {
    // The saved game keeps whether the first counted item was shown.
    CreateSaveBuffers();
    Instance* arrows = INSTANCE_Alloc();
    Instance* bombs = INSTANCE_Alloc();
    arrows->queryHandler = bombs->queryHandler = &CountedItemQuery;
    // A count of -1 means unlimited and is shown as 999. Option 63 follows list 5, option 64 list
    // 3 and option 62 whichever list is selected.
    g_records[bombs].count = -1;
    inventory->SetSelectedItem(5, bombs);
    inventory->UpdateHudCounters();
    EXPECT_EQ(GetGameOption(63), 999.0f) << "an unlimited count";
    EXPECT_EQ(GetGameOption(64), 0.0f);
    EXPECT_EQ(owner->hiddenParts & 0xF0u, 0xF0u) << "no list-3 item: all four units hidden";

    struct Case {
        // Bits 4 to 7 each hide one unit, and every item held clears the next bit from the bottom.
        // A count of 1 leaves 0xE0, 3 leaves 0x80, and from 4 on nothing stays hidden, so 7 gives
        // the same result as 4.
        int16_t count;
        uint32_t bits;
    } cases[] = {{0, 0xF0}, {1, 0xE0}, {2, 0xC0}, {3, 0x80}, {4, 0x00}, {7, 0x00}};
    inventory->SetSelectedItem(3, arrows);
    for (const Case& c : cases) {
        g_records[arrows].count = c.count;
        inventory->UpdateHudCounters();
        EXPECT_EQ(GetGameOption(64), static_cast<float>(c.count));
        EXPECT_EQ(owner->hiddenParts & 0xF0u, c.bits) << c.count;
    }
    // The first count above 0 raised option 68 once: cleared, it stays so.
    EXPECT_EQ(GetGameOption(68), 1.0f);
    EXPECT_EQ(ProfileLoadU8(SAVE_GetFixedRecord(nullptr, 0, 0), profile::kHudOnceFlag), 1);
    // The count is still 7 from the last case, so it is the flag in the saved record, not the
    // count, that keeps the option from being raised again.
    SetGameOption(68, 0.0f, false);
    inventory->UpdateHudCounters();
    EXPECT_EQ(GetGameOption(68), 0.0f);

    inventory->selectedList = 5;
    inventory->UpdateHudCounters();
    EXPECT_EQ(GetGameOption(62), 999.0f);
    inventory->selectedList = 1;
    inventory->UpdateHudCounters();
    EXPECT_EQ(GetGameOption(62), 0.0f) << "lists below 2 show nothing";
    // The map is global and keyed by instance address. Entries left behind could answer for an
    // instance that a later test gets at the same address.
    g_records.clear();
    DestroySaveBuffers();
}

uintptr_t WeaponQuery(Instance* item, int32_t query);
ItemUseData g_weaponData;
// Answers the weapon data query and nothing else. The bow thus has use data but no item record,
// which the type 3 checks at the end of the test depend on.
uintptr_t WeaponQuery(Instance*, int32_t query) { return query == kItemQueryUseData ? reinterpret_cast<uintptr_t>(&g_weaponData) : 0; }

TEST_F(Gear, TheHeldListNeedsAnItemWithARecord) {
    // A refusal returns 255 and leaves no list held. The same state is kept twice, as -1 in
    // heldList and as 255 in the byte, and both have to change together.
    EXPECT_EQ(inventory->SetHeldList(18), 255);
    EXPECT_EQ(inventory->heldList, -1);
    EXPECT_EQ(inventory->heldListByte, 255);
    EXPECT_EQ(inventory->SetHeldList(4), 255) << "an empty list";
    Instance* bow = INSTANCE_Alloc();
    bow->queryHandler = &WeaponQuery;
    g_weaponData.nearRange = 2.0f;
    g_weaponData.farRange = 30.0f;
    // List 4 was refused just before while it was empty, so the selected item is what lets the
    // same call succeed now and return 1.
    inventory->SetSelectedItem(4, bow);
    EXPECT_EQ(inventory->SetHeldList(4), 1);
    EXPECT_EQ(inventory->heldListByte, 4);
    EXPECT_EQ(inventory->GetHeldItem(), bow);
    float nearRange = -1.0f, farRange = -1.0f;
    inventory->GetHeldItemRange(&nearRange, &farRange);
    EXPECT_EQ(nearRange, 2.0f);
    EXPECT_EQ(farRange, 30.0f);
    // Either output may be left out; the call must not write through a null pointer.
    inventory->GetHeldItemRange(nullptr, nullptr);
    // 255 stands for the list in use. With inUseList unset there is nothing to look at, and once
    // it is set to 4 the same call finds the bow.
    EXPECT_FALSE(inventory->SelectedItemHasRecord(255)) << "no list in use";
    inventory->inUseList = 4;
    EXPECT_TRUE(inventory->SelectedItemHasRecord(255));
    EXPECT_FALSE(inventory->SelectedItemIsType3(-1)) << "no item record";
    EXPECT_FALSE(inventory->SelectedItemIsType3(40));
}

// ---- Ammunition ----

TEST_F(Gear, AmmunitionLevelsAreCappedClampedAndLocked) {
    // Type 1 has a capacity of 4 and a bonus range of 0 to 3. A base of 7 therefore reads as 4 and
    // a bonus of 9 as 3, while -3 and -2 both read as 0. The limits apply when a level is read,
    // not when it is stored.
    PlayerAmmo& ammo = player->m_ammo;
    struct Case {
        int32_t base, bonus, loaded, spare;
    } cases[] = {{2, 1, 2, 1}, {7, 9, 4, 3}, {-3, -2, 0, 0}};
    for (const Case& c : cases) {
        ammo.base[1] = c.base;
        ammo.bonus[1] = c.bonus;
        EXPECT_EQ(ammo.GetLoadedAmmo(1), c.loaded) << c.base;
        EXPECT_EQ(ammo.GetSpareAmmo(1), c.spare) << c.bonus;
        EXPECT_EQ(ammo.GetTotalAmmo(1), c.loaded + c.spare);
    }
    // Type 2 lies inside the range of types but has no row, while 14 and -1 lie outside it. All
    // three must read as 0 without touching the arrays.
    for (int32_t type : {2, 14, -1}) EXPECT_EQ(ammo.GetLoadedAmmo(type), 0) << "no row: " << type;
    EXPECT_EQ(ammo.FindEntry(14), nullptr);
    EXPECT_EQ(ammo.GetEntryValue(1), 4);
    EXPECT_EQ(ammo.GetEntryParam(1), 5);
    EXPECT_EQ(ammo.GetEntryParam(3), 0) << "types 2-11 carry no per-level value";

    // Type 5 is locked: it counts only while the relic power is on.
    ammo.base[5] = 4;
    ammo.bonus[5] = 2;
    EXPECT_EQ(ammo.GetLoadedAmmo(5), 0);
    EXPECT_EQ(ammo.GetSpareAmmo(5), 0);
    // The stored levels are not changed by the lock. Raising the flag alone makes the same 4 and 2
    // readable.
    player->m_score.awardFlag = 1;
    EXPECT_EQ(ammo.GetLoadedAmmo(5), 4);
    EXPECT_EQ(ammo.GetSpareAmmo(5), 2);
}

TEST_F(Gear, UpgradesRaiseBaseLevelsAndGiveItemsWhileGearRemovalTakesNone) {
    PlayerAmmo& ammo = player->m_ammo;
    // For kinds 17, 18 and 19 the second number is an index and not an amount: weapon 1, artifact
    // 1 and relic 0. Kind 3 is an ammunition type and gains 2 levels; kinds 14 and 40 name nothing
    // and must be passed over.
    const PlayerAmmoModifier upgrade[] = {{17, 1}, {18, 1}, {19, 0}, {3, 2}, {14, 5}, {40, 1}};
    ammo.ApplyUpgrade({upgrade, 6});
    EXPECT_TRUE(inventory->HasWeaponIndex(1));
    EXPECT_TRUE(inventory->HasArtifact(1));
    EXPECT_TRUE(inventory->HasRelic(0));
    EXPECT_EQ(ammo.base[3], 2);
    // The removal works on the bonus levels, so bonus[3] goes from 0 to -2 while the base keeps
    // its 2. The stored bonus may be negative, because the limits are applied on reading.
    ammo.RemoveGearModifiers({upgrade, 6});
    EXPECT_EQ(ammo.bonus[3], -2);
    EXPECT_EQ(inventory->CountWeapons(), 1) << "removal never takes an item away";
    EXPECT_EQ(ammo.base[3], 2);

    // Kind 15: every type but 7 and 10; kind 16: types 0-6 and 8.
    PlayerAmmo groups;
    // The amounts 1 and 10 make each type's sum show which kinds reached it: 11 means both, 1
    // means kind 15 alone and 0 means neither. Type 8 gets 11, type 9 gets 1, types 7 and 10 get
    // 0.
    const PlayerAmmoModifier all[] = {{15, 1}, {16, 10}};
    groups.AddGearModifiers({all, 2});
    const int32_t expected[14] = {11, 11, 11, 11, 11, 11, 11, 0, 11, 1, 0, 1, 1, 1};
    for (int32_t type = 0; type < 14; ++type) EXPECT_EQ(groups.bonus[type], expected[type]) << type;
}

TEST_F(Gear, HealthAndPoolFollowTheLevels) {
    PlayerAmmo& ammo = player->m_ammo;
    // With no levels the maxima are the plain starting values, 100 health from the health data and
    // 10 pool units from the movement data.
    ammo.Recompute();
    EXPECT_EQ(health.m_maximum, 100);
    EXPECT_EQ(inventory->counterMax[0], 10) << "the pool base count";
    // Health is set below its maximum to show what a new level does to it: the maximum grows by 10
    // and the current health by the same 10, so 60 becomes 70 and is not filled up.
    health.m_health = 60;
    ammo.AddLoaded(0, 1);   // +1 level of type 0, 10 a level
    EXPECT_EQ(health.m_maximum, 110);
    EXPECT_EQ(health.m_health, 70);
    ammo.Recompute();
    EXPECT_EQ(health.m_health, 70) << "nothing changed: the health stays";
    // 10 base units plus two levels of 5 make 20, and 20 / 4 gives the 5 units of counter 1.
    ammo.AddLoaded(1, 2);   // two levels of 5 each
    EXPECT_EQ(player->GetPoolUnits(0), 20);
    EXPECT_EQ(inventory->counterMax[0], 20);
    EXPECT_EQ(player->GetPoolUnits(1), 5) << "unit size 4";
    // Types outside 0 to 13 are ignored; the maxima checked after these calls are the same as
    // before.
    ammo.AddLoaded(14, 5);
    ammo.AddLoaded(-1, 5);
    EXPECT_EQ(inventory->counterMax[0], 20);
    EXPECT_EQ(health.m_maximum, 110);
}

TEST_F(Gear, RatesMoveWholeUnitsAndCarryTheFraction) {
    PlayerAmmo& ammo = player->m_ammo;
    // The maximum leaves room on both sides of 20, so the moved amounts come from the rate and not
    // from the counter's limits.
    inventory->counterMax[0] = 50;
    inventory->counterValue[0] = 20;
    ammo.base[13] = 1;   // one level of type 13: its float per level is the rate
    // The rate is added to the carry, and a unit moves only once the sum goes above 1: exactly 1.0
    // moves nothing and stays as the carry. 1.01 moves 1 and leaves 0.01. -1.5 takes 2 away and
    // leaves 0.5, so the carry never ends below zero.
    struct Case {
        float carry, rate;
        int32_t moved;
        float left;
    } cases[] = {{0.0f, 1.0f, 0, 1.0f}, {0.0f, 1.01f, 1, 0.01f}, {0.0f, -1.5f, -2, 0.5f}, {0.75f, 0.25f, 0, 1.0f}};
    for (const Case& c : cases) {
        ammo.poolRegenCarry = c.carry;
        rows[5].paramFloat = c.rate;
        // The counter is not reset between cases, so each one measures its change from the value
        // the last one left.
        const int32_t before = inventory->counterValue[0];
        ammo.ApplyRates();
        EXPECT_EQ(inventory->counterValue[0] - before, c.moved) << c.rate;
        EXPECT_NEAR(ammo.poolRegenCarry, c.left, 1e-5f) << c.rate;
    }
    // The pool rate goes to zero so that type 12 can be watched alone. A rate of 2.5 heals 50 to
    // 52 and carries the remaining 0.5.
    rows[5].paramFloat = 0.0f;
    ammo.base[12] = 1;
    rows[4].paramFloat = 2.5f;
    health.m_health = 50;
    ammo.healthRegenCarry = 0.0f;
    ammo.ApplyRates();
    EXPECT_EQ(health.m_health, 52);
    EXPECT_NEAR(ammo.healthRegenCarry, 0.5f, 1e-5f);
    health.m_health = 0;   // a dead player does not heal
    ammo.ApplyRates();
    EXPECT_EQ(health.m_health, 0);
    // Without an owner there is no inventory or health to change, so the call must return with its
    // carries untouched.
    PlayerAmmo ownerless;
    ownerless.ApplyRates();
    EXPECT_EQ(ownerless.poolRegenCarry, 0.0f);
}

// ---- Items given by object id ----

// The shell's file-system step pumps the test's file system; with `stalled`
// it does nothing, as if the file system had no more to do.
class LoadingShell : public IShellServices {
public:
    void UpdateWhileWaiting(bool) override {}
    bool ServiceFileSystem() override {
        ++passes;
        if (stalled) return false;
        // The load is cancelled from inside the wait. True is returned so the wait goes on and has
        // to find out for itself that the object is gone. The index is below 0 when the tracker
        // has no such object in use.
        if (forget != 0) {   // the loader gives the object up
            const int32_t index = ObjectTracker_FindInUse(forget);
            if (index >= 0) STREAM_CancelObjectLoad(ObjectTracker_GetEntry(index));
            return true;
        }
        // Draining finishes the outstanding file work at once, and then false says nothing more is
        // pending. False is thus also the answer after a successful load, so the waiting code has
        // to look at the object before it gives up.
        stack->Drain();
        return false;
    }
    bool FrameUpdate(float) override { return true; }
    bool IsRunning() override { return running; }
    // Borrowed from the fixture, which sets it before the shell is installed.
    restest::FsStack* stack = nullptr;
    int32_t passes = 0;
    int32_t forget = 0;
    bool stalled = false;
    bool running = true;
};

// The weapons answer their item record and weapon data.
std::map<int32_t, ItemRecord> g_itemRecords;
// One block shared by every weapon. TearDown clears the item records but not this, so a test that
// sets flags puts them back to 0 itself.
ItemUseData g_weaponUse;
uintptr_t ItemByObjectQuery(Instance* item, int32_t query) {
    // Records are found by object id, not by instance, so a weapon and its companion get the same
    // record. An instance without an object looks up id 0, which has no record.
    const int32_t id = item->object != nullptr ? item->object->objectId : 0;
    auto it = g_itemRecords.find(id);
    if (it == g_itemRecords.end()) return 0;
    if (query == kItemQueryRecord) return reinterpret_cast<uintptr_t>(&it->second);
    if (query == kItemQueryUseData) return reinterpret_cast<uintptr_t>(&g_weaponUse);
    if (query == 86) return 1;   // collectable
    return 0;
}

// Objects the loader reads from files: the three weapons, two objects that
// depend on each other, one whose file is broken and one without a file.
class GiveById : public Gear {
protected:
    void SetUp() override {
        Gear::SetUp();
        RegisterObjectSection();
        ObjectTracker_Clear();
        std::string error;
        // The first line is the number of entries that follow. The array also holds a terminating
        // zero, which the length leaves out by subtracting 1.
        const char list[] = "7\n70,spear\n71,axe\n72,bow\n80,loop_a\n81,loop_b\n82,broken\n83,absent\n";
        ASSERT_TRUE(qel::ParseObjectListText(list, sizeof list - 1, &OBJLIST_GetTable(), &error)) << error;
        auto write = [&](const char* name, uint32_t id, const datagen::ObjectDefinitionSpec& spec) {
            datagen::ResFileSpec file;
            file.sections = {datagen::BuildObjectSection(id, spec)};
            stack.Write(std::string(name) + ".res", datagen::BuildResFile(file));
        };
        write("spear", kSpear, {});
        write("axe", kAxe, {});
        write("bow", kBow, {});
        datagen::ObjectDefinitionSpec a, b;
        // Each of the two objects names the other, so a walk that follows dependencies without
        // noting where it has been would never end.
        a.dependencies = {81};
        b.dependencies = {80};   // a cycle
        write("loop_a", 80, a);
        write("loop_b", 81, b);
        // The file written here is an ordinary one. Object 82 fails to arrive because a test sets
        // shell.forget to 82, which cancels its load.
        write("broken", 82, {});
        // The record's list decides where a given item goes; 1 sends all three weapons to the same
        // list, so their slots can be compared.
        for (int32_t id : {kSpear, kAxe, kBow}) g_itemRecords[id].list = 1;
        shell.stack = &stack;
        SetShellServices(&shell);
        INSTANCE_SetObjectLookup(&STREAM_GetObjectEntry);
        // Every instance is put in the one class whose query is replaced below, so instances
        // created by the inventory answer through ItemByObjectQuery without being set up one by
        // one.
        INSTANCE_SetClassIndexFunction([](const Instance*) { return kObjectClassPhysicalRow; });
        // The class table is global, so its handler is saved and goes back in TearDown.
        m_savedQuery = INSTANCE_GetObjectClass(kObjectClassPhysicalRow)->query;
        INSTANCE_GetObjectClass(kObjectClassPhysicalRow)->query = &ItemByObjectQuery;
    }
    void TearDown() override {
        INSTANCE_GetObjectClass(kObjectClassPhysicalRow)->query = m_savedQuery;
        INSTANCE_SetClassIndexFunction(nullptr);
        INSTANCE_SetObjectLookup(nullptr);
        SetShellServices(nullptr);
        // The pool is started afresh before the objects are released, so no given item is left
        // pointing at an object that is gone. Draining comes next, so no load is still under way
        // when the tracker is cleared.
        INSTANCE_InitPool();
        stack.Drain();
        // The loaded files are shared by name: a file left loaded would answer
        // the next test's request without loading its object.
        ReleaseTrackedObjects();
        ObjectTracker_Clear();
        OBJLIST_Clear();
        UnregisterObjectSection();
        g_itemRecords.clear();
        Gear::TearDown();
    }
    restest::FsStack stack;
    LoadingShell shell;
    InstanceQueryHandler m_savedQuery = nullptr;
};

TEST_F(GiveById, WeaponsWithoutASlotTakeTheNextSlotsInOrder) {
    // A slot of -1 asks for the next slot in order, which is what the loop below reads back
    // through the consecutive ids.
    for (int32_t id : {kSpear, kAxe, kBow}) EXPECT_TRUE(inventory->AddItemByObjectId(id, false, false, -1)) << id;
    for (int32_t slot = 0; slot < 3; ++slot) {
        const Instance* item = inventory->GetItemInstance(1, slot);
        ASSERT_NE(item, nullptr) << slot;
        EXPECT_EQ(item->object->objectId, kSpear + slot);
        EXPECT_NE(item->flags & kInventoryHidden, 0u) << "born hidden";
    }
    // nextSlot names the last slot handed out, not the next empty one: it starts at -1 and three
    // items bring it to 2.
    EXPECT_EQ(inventory->lists[1].nextSlot, 2);
    EXPECT_EQ(inventory->CountWeapons(), 3);
    EXPECT_EQ(inventory->lastWeapon, kAxe) << "the spear is a default item and the bow never carried";
    EXPECT_TRUE(inventory->HasItemWithObjectId(1, kAxe));
    inventory->RemoveItemByObjectId(1, kSpear);
    EXPECT_EQ(inventory->GetItemInstance(1, 0)->object->objectId, kAxe) << "the entries behind move up";
    // 18 is not a usable list number, so the search must answer false and not read past the lists.
    EXPECT_FALSE(inventory->HasItemWithObjectId(18, kAxe));

    // A slot from a packet past the end appends; one inside replaces.
    EXPECT_TRUE(inventory->AddItemByObjectId(kSpear, false, false, 40));
    EXPECT_EQ(inventory->GetItemInstance(1, inventory->lists[1].entries.Count() - 1)->object->objectId, kSpear);
    // The pointer is taken before the slot is given away. The old instance is marked as killed, so
    // its flags can still be read afterwards.
    Instance* replaced = inventory->GetItemInstance(1, 0);
    EXPECT_TRUE(inventory->AddItemByObjectId(kBow, false, false, 0));
    EXPECT_EQ(inventory->GetItemInstance(1, 0)->object->objectId, kBow);
    EXPECT_NE(replaced->flags & kInstanceFlagKilled, 0u);
}

// A weapon whose weapon data asks for it gets a companion: a second, hidden
// instance of the same object beside it in the entry, which goes when the
// slot is replaced. Without the flag the entry holds the weapon alone.
TEST_F(GiveById, AWeaponWithTheCompanionFlagIsGivenWithAHiddenSecondInstance) {
    // The flag is looked at when the weapon is given, so it has to be set before the call.
    // Clearing it later does not take a companion away.
    g_weaponUse.flags = ItemUseData::kFlagCompanion;
    g_itemRecords[kAxe].companionAmount = 3;
    ASSERT_TRUE(inventory->AddItemByObjectId(kAxe, false, false, 0));
    Instance* axe = inventory->GetItemInstance(1, 0);
    // The third argument asks for the second instance of the entry instead of the weapon itself.
    Instance* companion = inventory->GetItemInstance(1, 0, true);
    ASSERT_NE(axe, nullptr);
    ASSERT_NE(companion, nullptr);
    EXPECT_NE(companion, axe);
    EXPECT_EQ(companion->object, axe->object) << "the same object";
    EXPECT_NE(companion->flags & kInventoryHidden, 0u);

    g_weaponUse.flags = 0;
    // Giving the spear to the same slot shows two things at once: an entry made without the flag
    // has no companion, and both instances of the old entry are killed.
    ASSERT_TRUE(inventory->AddItemByObjectId(kSpear, false, false, 0));
    EXPECT_EQ(inventory->GetItemInstance(1, 0)->object->objectId, kSpear);
    EXPECT_EQ(inventory->GetItemInstance(1, 0, true), nullptr) << "no flag, no companion";
    EXPECT_NE(companion->flags & kInstanceFlagKilled, 0u) << "the replaced entry's companion is destroyed";
    EXPECT_NE(axe->flags & kInstanceFlagKilled, 0u);
}

// Message 380 reaches a weapon and its companion as the record of their
// holder and their negated amount.
struct OwnerAmountSeen {
    const Instance* to;
    const Instance* owner;
    int32_t amount;
};
std::vector<OwnerAmountSeen> g_ownerAmounts;
uintptr_t RecordOwnerAmount(Instance* instance, int32_t message, uintptr_t data) {
    // Giving an item may send other messages as well. They are dropped here, so the size of the
    // list is the number of 380s alone.
    if (message == 380) {
        const auto* record = reinterpret_cast<const qel::ScratchMessageData*>(data);
        // The scratch record carries the holder in pointer and the amount in d. A missing record
        // is stored as null and 0, which the test's comparisons would then reject.
        g_ownerAmounts.push_back({instance, record != nullptr ? static_cast<const Instance*>(record->pointer) : nullptr,
                                  record != nullptr ? record->d : 0});
    }
    return 0;
}

TEST_F(GiveById, AWeaponAndItsCompanionAreToldTheirHolderAndNegatedAmount) {
    ObjectClass* physical = INSTANCE_GetObjectClass(kObjectClassPhysicalRow);
    const InstanceMessageHandler saved = physical->message;
    // The handler belongs to the class and so to every instance in it, including the ones not
    // created yet. Replacing it before the call is what lets the messages sent during the giving
    // be seen.
    physical->message = &RecordOwnerAmount;
    g_ownerAmounts.clear();
    g_weaponUse.flags = ItemUseData::kFlagCompanion;
    g_itemRecords[kAxe].amount = 4;
    g_itemRecords[kAxe].companionAmount = 3;
    const bool given = inventory->AddItemByObjectId(kAxe, false, false, 0);
    // The flag and the handler go back before the first ASSERT, because a failing ASSERT leaves
    // the test at once and would skip anything after it.
    g_weaponUse.flags = 0;
    physical->message = saved;
    ASSERT_TRUE(given);
    const Instance* axe = inventory->GetItemInstance(1, 0);
    const Instance* companion = inventory->GetItemInstance(1, 0, true);
    ASSERT_EQ(g_ownerAmounts.size(), 2u);
    // The order counts too: the weapon hears first and gets -4 from amount, then the companion
    // gets -3 from companionAmount.
    EXPECT_EQ(g_ownerAmounts[0].to, axe);
    EXPECT_EQ(g_ownerAmounts[0].owner, owner);
    EXPECT_EQ(g_ownerAmounts[0].amount, -4);
    EXPECT_EQ(g_ownerAmounts[1].to, companion);
    EXPECT_EQ(g_ownerAmounts[1].owner, owner);
    EXPECT_EQ(g_ownerAmounts[1].amount, -3);
}

TEST_F(GiveById, AMissingFailedOrStalledObjectEndsTheWaitWithFalse) {
    EXPECT_FALSE(inventory->AddItemByObjectId(99, false, false, -1)) << "not in the object list";
    EXPECT_FALSE(inventory->AddItemByObjectId(0, false, false, -1));
    EXPECT_FALSE(inventory->AddItemByObjectId(83, false, false, -1)) << "no file";
    // Object 82 is in the list and has a file, so the cancelled load is the only thing that makes
    // this call fail.
    shell.forget = 82;
    EXPECT_FALSE(inventory->AddItemByObjectId(82, false, false, -1)) << "the loader gave it up";
    shell.forget = 0;
    // The spear, the axe and the bow would load normally, so from here on it is the shell's answer
    // that ends the wait, first a file system with nothing to do, then a game that no longer runs.
    shell.stalled = true;   // the file system has nothing more to do, the object is not there
    EXPECT_FALSE(inventory->AddItemByObjectId(kBow, false, false, -1));
    shell.stalled = false;
    shell.running = false;   // the game loop stops
    EXPECT_FALSE(inventory->AddItemByObjectId(kSpear, false, false, -1));
    // Ownership is recorded only for an item that was really given, so after all these failures
    // neither a weapon bit nor a slot is filled.
    EXPECT_EQ(inventory->CountWeapons(), 0);
    EXPECT_EQ(inventory->GetItemInstance(1, 0), nullptr);
}

TEST_F(GiveById, ADependencyCycleIsWalkedOnce) {
    ObjectTrackerEntry* a = STREAM_RequestObjectEntry(80);
    ASSERT_NE(a, nullptr);
    stack.Drain();
    ASSERT_NE(INSTANCE_GetLoadedObject(80), nullptr);
    // The walk goes from 80 to 81 and from there back to 80, which it has already met, so it ends
    // and reports success with both objects loaded.
    EXPECT_TRUE(STREAM_PreloadObjectTree(INSTANCE_GetLoadedObject(80)));
    EXPECT_NE(INSTANCE_GetLoadedObject(81), nullptr);
    EXPECT_FALSE(STREAM_PreloadObjectTree(nullptr));
}

TEST_F(GiveById, TheDefaultGearGivesTheWeaponAndMarksTheInventory) {
    // The option is read while the gear is given, so it has to be set before the call.
    SetGameOption(160, 0.0f, false);
    inventory->GiveDefaultGear();
    EXPECT_EQ(inventory->state, Inventory::kStateGearGiven);
    EXPECT_EQ(inventory->weaponList, 1);
    ASSERT_NE(inventory->GetCurrentWeapon(), nullptr);
    EXPECT_EQ(inventory->GetCurrentWeapon()->Get()->object->objectId, kSpear);
    EXPECT_TRUE(inventory->HasWeapon(kSpear));
    EXPECT_NE(inventory->HiddenLists() & (1u << 9), 0u) << "option 160 is 0: list 9 hidden";
    SetGameOption(160, 1.0f, false);
    // Giving the gear a second time reads the option again, and list 9 is shown.
    inventory->GiveDefaultGear();
    EXPECT_EQ(inventory->HiddenLists() & (1u << 9), 0u) << "else shown";
}

// ---- The progress table ----

// The players' gear written into and restored from the save buffer's profiles.
class Persist : public GiveById {
protected:
    void SetUp() override {
        GiveById::SetUp();
        CreateSaveBuffers();
        // The table reads and writes player 0's profile inside the save buffer, so it is of no use
        // once TearDown has destroyed the buffers.
        table = PlayerProgressData::GetLevelTable(0);
        ASSERT_TRUE(table);
        // Bare objects with the ids 100 to 139, so that an id read back from the progress table
        // gives the position of the item it came from.
        for (int32_t i = 0; i < 40; ++i) objects[i].objectId = 100 + i;
        spear.objectId = kSpear;
        axe.objectId = kAxe;
    }
    void TearDown() override {
        DestroySaveBuffers();
        GiveById::TearDown();
    }
    // Makes an instance with nothing but an object, which is enough here because a carried item is
    // written as its object id and entry number.
    Instance* Carried(ObjectTrackerEntry* object) {
        Instance* item = INSTANCE_Alloc();
        item->object = object;
        return item;
    }
    void Put(Inventory* into, int32_t list, int32_t entry, Instance* item) {
        while (static_cast<int32_t>(into->lists[list].entries.Count()) <= entry) into->lists[list].entries.Append(ItemEntry{});
        // The missing entries before this one were added empty, so an item can be placed at entry
        // 2 with a gap before it.
        into->lists[list].entries[entry].first.Set(item);
    }
    PlayerProgressTable table;
    ObjectTrackerEntry objects[40];
    ObjectTrackerEntry spear, axe;
};

TEST_F(Persist, TheWriteKeepsTheFirst32CarriedItemsButNotTheCharactersOwnWeapon) {
    // The spear is the character's default weapon and is not written. The axe becomes the first
    // carried item and keeps its entry number 2, even though it is the first one stored.
    Put(inventory, 1, 0, Carried(&spear));
    Put(inventory, 1, 2, Carried(&axe));
    // Items in these lists are not written. Were list 2 included, id 139 would turn up right after
    // the axe.
    for (int32_t list : {2, 4, 16}) Put(inventory, list, 0, Carried(&objects[39]));
    // Forty items are more than fit: the axe takes one of the 32 places, so the first 31 of these,
    // ids 100 to 130, take the rest.
    for (int32_t k = 0; k < 40; ++k) Put(inventory, 3, k, Carried(&objects[k]));
    // A dead item is no carried item.
    Instance* gone = Carried(&objects[0]);
    Put(inventory, 0, 0, gone);
    // A serial of 0 marks the instance as dead although the entry still refers to it.
    gone->serial = 0;
    inventory->lists[1].current = 2;
    inventory->counterValue[0] = 0x12345;
    inventory->counterValue[56] = 7;
    // Bit 3 fits the table's 40 weapon bits and bit 45 does not, so one is written and the other
    // left out.
    inventory->weaponsOwned[0] = uint64_t{1} << 3 | uint64_t{1} << 45;
    inventory->artifactsOwned = 1u << 1;
    inventory->artifactSlots[1].id = 1;
    inventory->relicSlot.id = 0;
    inventory->sharedUnlocks = 1u << 0 | 1u << 19 | 1u << 25;
    inventory->lastWeapon = kAxe;
    inventory->lastKind = Inventory::kNone;
    table.SetOwned(PlayerProgressTable::kKindArtifact, 7);   // owned before: never cleared
    // Ownership and equipment are written differently: an owned bit is only added, while the
    // equipped slots follow the inventory. The artifact stored here for slot 0 therefore
    // disappears, because slot 0 is empty.
    table.SetEquipped(PlayerProgressTable::kKindArtifact, 1, 0);
    inventory->WriteToProgress();

    uint32_t id = 0;
    int32_t entry = -1;
    ASSERT_TRUE(table.GetCarriedItem(0, &id, &entry));
    EXPECT_EQ(id, static_cast<uint32_t>(kAxe));
    EXPECT_EQ(entry, 2);
    for (int32_t n = 1; n < 32; ++n) {
        ASSERT_TRUE(table.GetCarriedItem(n, &id, &entry)) << n;
        EXPECT_EQ(id, 100u + static_cast<uint32_t>(n - 1)) << "list 3 in order after list 1";
        EXPECT_EQ(entry, n - 1);
    }
    EXPECT_EQ(table.GetCurrentWeaponSlot(), 2);
    EXPECT_EQ(PlayerProgressData::GetCounter(0, 0), 0x2345) << "the low 16 bits";
    EXPECT_EQ(PlayerProgressData::GetCounter(0, 56), 7);
    EXPECT_TRUE(table.TestOwned(PlayerProgressTable::kKindWeapon, 3));
    EXPECT_FALSE(table.TestOwned(PlayerProgressTable::kKindWeapon, 45)) << "the table holds 40 weapon bits";
    EXPECT_TRUE(table.TestOwned(PlayerProgressTable::kKindArtifact, 1));
    EXPECT_TRUE(table.TestOwned(PlayerProgressTable::kKindArtifact, 7));
    int32_t slot = -1, equipped = -1;
    EXPECT_FALSE(table.GetEquipped(PlayerProgressTable::kKindArtifact, 0, &equipped, &slot)) << "slot 0 now empty";
    ASSERT_TRUE(table.GetEquipped(PlayerProgressTable::kKindArtifact, 1, &equipped, &slot));
    EXPECT_EQ(equipped, 1);
    EXPECT_EQ(slot, 1);
    EXPECT_TRUE(table.GetEquipped(PlayerProgressTable::kKindRelic, 0, &equipped, &slot));
    EXPECT_EQ(table.GetLastAcquired(PlayerProgressTable::kKindWeapon), kAxe);
    EXPECT_EQ(table.GetLastKind(), PlayerProgressTable::kKindNone) << "none is written as 4";
    EXPECT_TRUE(PlayerProgressData::TestSharedUnlock(0));
    EXPECT_TRUE(PlayerProgressData::TestSharedUnlock(19));
    EXPECT_FALSE(PlayerProgressData::TestSharedUnlock(25));

    // Fewer items later: the entries after the last written stay as they were.
    for (int32_t k = 0; k < 40; ++k) inventory->lists[3].entries[k] = ItemEntry{};
    inventory->WriteToProgress();
    ASSERT_TRUE(table.GetCarriedItem(5, &id, &entry));
    // Entry 5 held the item after the axe and four others, id 100 + 4. It is still there after a
    // write with only the axe to store, so the write does not clear the places it does not use.
    EXPECT_EQ(id, 104u);
}

TEST_F(Persist, OnlyTheFirstPlayerWritesTheSharedUnlocksAndTheCountersGoByResolvedIndex) {
    test_players::SetPlayers(2);
    Inventory* second = PlayerManager::GetPlayer(1)->m_inventory;
    // The first player's unlock is set directly in the shared bits, to show that the second
    // player's write neither clears bit 4 nor adds bit 9.
    PlayerProgressData::SetSharedUnlock(4);
    second->sharedUnlocks = 1u << 9;
    second->counterValue[2] = 33;
    second->lastKind = Inventory::kAcquiredRelic;
    second->WriteToProgress();
    EXPECT_TRUE(PlayerProgressData::TestSharedUnlock(4));
    EXPECT_FALSE(PlayerProgressData::TestSharedUnlock(9)) << "player 1 never writes them";
    EXPECT_EQ(PlayerProgressData::GetCounter(1, 2), 33);
    EXPECT_EQ(PlayerProgressData::GetCounter(0, 2), 0);
    EXPECT_EQ(PlayerProgressData::GetLevelTable(1).GetLastKind(), PlayerProgressTable::kKindRelic);
    // A table not yet written holds 0 here, which differs from the 4 that stands for none.
    EXPECT_EQ(table.GetLastKind(), 0) << "player 0's table untouched";
    // ... but restores them from the shared bits.
    second->InitFromSavegame();
    // The restore replaces the value: bit 9, which was set in the inventory but never shared, is
    // gone.
    EXPECT_EQ(second->sharedUnlocks, 1u << 4);
}

TEST_F(Persist, TheRestoreGivesStoredItemsOnceAndSkipsWhatIsOutsideTheTables) {
    SetGameOption(160, 0.0f, false);
    inventory->GiveDefaultGear();   // the spear in slot 0
    ASSERT_EQ(inventory->GetItemInstance(1, 0)->object->objectId, kSpear);
    table.SetCarriedItem(0, kSpear, 3);    // the slot-0 weapon: not given twice
    table.SetCarriedItem(1, kBow, 2);      // never carried
    table.SetCarriedItem(2, kAxe, 1);
    table.SetCarriedItem(3, 0x10005, 2);   // no such object id
    table.SetCarriedItem(4, kAxe, 40);     // entry past the carried items
    table.SetCurrentWeaponSlot(1);
    table.SetOwned(PlayerProgressTable::kKindArtifact, 1);
    table.SetOwned(PlayerProgressTable::kKindRelic, 0);
    // The weapon table has three entries, yet index 39 is expected back, so stored ownership bits
    // are taken over without comparing them to the table.
    table.SetOwned(PlayerProgressTable::kKindWeapon, 39);
    table.SetEquipped(PlayerProgressTable::kKindArtifact, 1, 0);
    table.SetEquipped(PlayerProgressTable::kKindArtifact, 9, 1);   // past the artifact table
    table.SetEquipped(PlayerProgressTable::kKindRelic, 0, 0);
    table.SetLastAcquired(PlayerProgressTable::kKindWeapon, kAxe);
    // 500 is far above any maximum this data gives, so the restore has to set the maximum first
    // and then hold the stored value to it.
    PlayerProgressData::SetCounter(0, 0, 500);
    PlayerProgressData::SetCounter(0, 4, 1);
    // 4 is the stored form of none and 7 is no kind at all; both have to come back as none. The
    // loop also restores twice, so the counts below show whether items pile up.
    for (uint8_t kind : {uint8_t{4}, uint8_t{7}}) {
        table.SetLastKind(kind);
        inventory->InitFromSavegame();
        EXPECT_EQ(inventory->lastKind, Inventory::kNone) << int(kind);
    }
    table.SetLastKind(PlayerProgressTable::kKindWeapon);
    inventory->InitFromSavegame();
    EXPECT_EQ(inventory->lastKind, Inventory::kAcquiredWeapon);

    EXPECT_EQ(inventory->state, Inventory::kStateRestored);
    EXPECT_EQ(inventory->weaponList, 1);
    // Every list is searched, so an item that landed in the wrong list or was given twice would
    // show in the totals.
    int32_t spears = 0, axes = 0, bows = 0;
    for (int32_t list = 0; list < kInventoryListCount; ++list)
        for (int32_t k = 0; k < static_cast<int32_t>(inventory->lists[list].entries.Count()); ++k)
            if (const Instance* item = inventory->GetItemInstance(list, k)) {
                spears += item->object->objectId == kSpear;
                axes += item->object->objectId == kAxe;
                bows += item->object->objectId == kBow;
            }
    EXPECT_EQ(spears, 1);
    EXPECT_EQ(bows, 0);
    EXPECT_EQ(axes, 1) << "given at its slot, each restore replacing it";
    EXPECT_EQ(inventory->GetItemInstance(1, 1)->object->objectId, kAxe);
    EXPECT_EQ(inventory->lists[1].current, 1);
    EXPECT_EQ(inventory->lists[1].requested, 1);
    EXPECT_EQ(inventory->counterMax[0], player->GetPoolUnits(0));
    EXPECT_EQ(inventory->counterValue[0], inventory->counterMax[0]) << "held to the maximum";
    EXPECT_LE(inventory->counterValue[4], 1);
    EXPECT_TRUE(inventory->HasArtifact(1));
    EXPECT_TRUE(inventory->HasRelic(0));
    EXPECT_TRUE(inventory->HasWeaponIndex(39));
    EXPECT_EQ(inventory->artifactSlots[0].id, 1);
    EXPECT_EQ(inventory->artifactSlots[1].id, -1);
    EXPECT_EQ(inventory->relicSlot.id, 0);
    EXPECT_EQ(inventory->lastWeapon, kAxe);

    // A stored slot outside list 1, or on an empty entry, falls back to 0.
    for (int32_t stored : {3, 40, -5}) {
        // Entry 3 lies inside the list's four slots but is empty, while 40 and -5 lie outside. In
        // each case both current and requested must be 0, or the weapon change would start toward
        // a slot without a weapon.
        table.SetCurrentWeaponSlot(stored);
        inventory->InitFromSavegame();
        EXPECT_EQ(inventory->lists[1].current, 0) << stored;
        EXPECT_EQ(inventory->lists[1].requested, 0) << stored;
    }
}

TEST_F(Persist, GearWrittenIsGearRestored) {
    SetGameOption(160, 0.0f, false);
    inventory->GiveDefaultGear();
    // With the spear in slot 0, -1 puts the axe in slot 1, the entry number the restore has to
    // bring back.
    ASSERT_TRUE(inventory->AddItemByObjectId(kAxe, false, false, -1));
    inventory->AddArtifact(0);
    inventory->EquipArtifact(0, 1);
    inventory->lists[1].current = 1;
    inventory->lastArtifact = 0;
    inventory->lastKind = Inventory::kAcquiredArtifact;
    inventory->WriteToProgress();

    // The next level: a new character is given its default gear, then the
    // saved progress.
    INSTANCE_InitPool();
    // This frees what player, inventory and owner point at, so all three are read again below. The
    // save buffers are left alone, and they carry the gear over to the new character.
    PlayerManager::Destroy();
    test_players::SetPlayers(1);
    player = PlayerManager::GetPlayer(0);
    inventory = player->m_inventory;
    owner = player->m_instance;
    owner->object = &object;
    player->m_ammo.owner = player;
    player->m_ammo.SetTypeTable(rows.data(), static_cast<uint32_t>(rows.size()));
    // The order matters: the spear is default gear and was not written, so it has to be given here
    // before the restore adds the axe beside it.
    inventory->GiveDefaultGear();
    inventory->InitFromSavegame();
    ASSERT_NE(inventory->GetItemInstance(1, 1), nullptr);
    EXPECT_EQ(inventory->GetItemInstance(1, 1)->object->objectId, kAxe);
    EXPECT_EQ(inventory->GetItemInstance(1, 0)->object->objectId, kSpear);
    EXPECT_EQ(inventory->lists[1].current, 1);
    EXPECT_TRUE(inventory->HasWeapon(kAxe));
    EXPECT_TRUE(inventory->HasWeapon(kSpear));
    EXPECT_EQ(inventory->artifactSlots[1].id, 0);
    EXPECT_EQ(inventory->lastKind, Inventory::kAcquiredArtifact);
}

// Message 35 starts the level's gear: the default gear always, and on a
// level started from a saved game the gear the save kept as well. A fresh
// start or a checkpoint restore gives nothing beside the default gear.
TEST_F(Persist, AStartFromASavedGameRestoresTheSavedGearAfterTheDefaultGear) {
    SetGameOption(160, 0.0f, false);
    inventory->GiveDefaultGear();
    ASSERT_TRUE(inventory->AddItemByObjectId(kAxe, false, false, -1));
    inventory->lists[1].current = 1;
    // The saved gear is written once and stays the same for all the cases, so the restore mode is
    // the only thing that decides whether it comes back.
    inventory->WriteToProgress();

    struct Case {
        int32_t mode;
        bool restored;
    } cases[] = {{GameFlow::kRestoreNormal, false}, {GameFlow::kRestoreCheckpoint, false},
                 {GameFlow::kRestoreLoadSave, true}};
    for (const Case& c : cases) {
        INSTANCE_InitPool();
        PlayerManager::Destroy();
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        inventory = player->m_inventory;
        owner = player->m_instance;
        owner->object = &object;
        player->m_ammo.owner = player;
        player->m_ammo.SetTypeTable(rows.data(), static_cast<uint32_t>(rows.size()));
        // The mode is read while message 35 is handled, so it has to be set first.
        GameFlow::SetRestoreMode(c.mode);
        PLAYER_HandleMessage(owner, 35, 0);
        ASSERT_NE(inventory->GetItemInstance(1, 0), nullptr) << c.mode;
        EXPECT_EQ(inventory->GetItemInstance(1, 0)->object->objectId, kSpear) << c.mode;
        EXPECT_EQ(inventory->GetItemInstance(1, 1) != nullptr, c.restored) << c.mode;
        EXPECT_EQ(inventory->HasWeapon(kAxe), c.restored) << c.mode;
        EXPECT_EQ(inventory->lists[1].current, c.restored ? 1 : 0) << c.mode;
        EXPECT_EQ(inventory->state, c.restored ? Inventory::kStateRestored : Inventory::kStateGearGiven) << c.mode;
        // A second message 35 (a checkpoint within the level) gives nothing again.
        const int32_t weapons = static_cast<int32_t>(inventory->lists[1].entries.Count());
        // The inventory has left its new state by now, and that is what keeps a repeated message
        // from adding the spear or the saved items again.
        PLAYER_HandleMessage(owner, 35, 0);
        EXPECT_EQ(static_cast<int32_t>(inventory->lists[1].entries.Count()), weapons) << c.mode;
    }
    // The mode is global and would otherwise still ask for a saved game in the next test.
    GameFlow::SetRestoreMode(GameFlow::kRestoreNormal);
}

}  // namespace
