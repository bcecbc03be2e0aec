// The multiplayer data rows of item use, ammunition, level progress and
// unlock bits, player messages, the item-name list, the global player block
// and the meter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera/camera_manager.h"
#include "data/objects/level_info_bank.h"
#include "datagen/level_info_writer.h"
#include "game/combat/health_component.h"
#include "game/gear/gear_data.h"
#include "game/player/global_player_block.h"
#include "game/player/player_input.h"
#include "instance/values/instance_values.h"
#include "multiplayer_data_fixture.h"
#include "support/test_players.h"

using namespace mptest;

namespace {

// One message as it reached an instance's handler. The data word is kept raw, since its meaning
// depends on the message number: it can be the address of an instance or of a use record.
struct Message {
    Instance* to;
    int32_t message;
    uintptr_t data;
};
std::vector<Message> g_messages;
ItemUseRecord g_use;

// Installed as messageHandler on the instances of these tests. A use message carries only the
// address of its record, so the record is copied here, during delivery, and the checks read the
// copy in g_use. A later use overwrites it.
uintptr_t Record(Instance* instance, int32_t message, uintptr_t data) {
    g_messages.push_back({instance, message, data});
    if (message == kItemMessageUse) g_use = *reinterpret_cast<const ItemUseRecord*>(data);
    return 0;
}

// Receiver and number must both match. The log is not cleared between calls within a test, so
// counts add up across repeated uses.
int32_t Count(Instance* to, int32_t message) {
    int32_t n = 0;
    for (const Message& m : g_messages) n += m.to == to && m.message == message ? 1 : 0;
    return n;
}

// Gives player 0 a body whose messages are logged. The log and the copied use record are globals
// that outlive a test, so SetUp resets them before each one.
class MoreRows : public ItemRows {
protected:
    void SetUp() override {
        ItemRows::SetUp();
        g_messages.clear();
        g_use = ItemUseRecord{};
        m_body = INSTANCE_Alloc();
        m_body->messageHandler = &Record;
        m_body->introUniqueID = 500;
        P0().m_instance = m_body;
    }
    void TearDown() override {
        // Player 0 lets go of the body before the base fixture tears down.
        P0().m_instance = nullptr;
        ItemRows::TearDown();
    }
    // The id is registered as well as stored, so that a row given Ref(id) can find the instance.
    // Its handler logs to the same list as the body's, which makes the order of messages across
    // receivers visible.
    Instance* Other(uint32_t id) {
        Instance* i = INSTANCE_Alloc();
        i->introUniqueID = id;
        INSTANCE_RegisterUniqueID(i, id);
        i->messageHandler = &Record;
        return i;
    }
    // An instance reference argument: the arena address of an NtInstanceRef.
    uint32_t Ref(uint32_t introUniqueID) {
        // All references share this one slot, so a second Ref call changes what an earlier offset
        // refers to. Use the offset before making another reference.
        auto* ref = reinterpret_cast<NtInstanceRef*>(&m_slot[3]);
        ref->introUniqueID = introUniqueID;
        return qel::ArenaOffsetOf(ref);
    }
    Instance* m_body = nullptr;
};

}  // namespace

// Player index 2 with one player: the rows not covered by the item tests.
TEST_F(MoreRows, WithoutThePlayerTheseRowsGiveTheirDefaults) {
    // An expected value of none means that the row must leave its result slot unwritten. This
    // differs from the rows that do answer for a missing player, with 0 or -1.
    const uint32_t none = kUnwritten;
    struct Case {
        uint32_t row;
        std::vector<uint32_t> args;
        uint32_t result;
    };
    // Player 0 gets a nonzero count of type 1, so the -1 and 0 expected of the ammunition rows for
    // player 2 cannot come from reading this count.
    P0().m_ammo.base[1] = 4;
    const Case cases[] = {
        {123, {2, Gear(1)}, none}, {125, {2, Gear(1), Ref(1)}, none},
        {126, {2, Gear(1)}, 0},    {127, {2, 1}, W(-1)},   {128, {2, 1}, W(-1)},
        {129, {2, 1}, W(-1)},      {130, {2, 1}, 0},       {138, {2, Ref(500)}, none},
        {139, {2}, none},          {140, {2, Ref(500)}, 0},{141, {2, 1}, none},
        {144, {2, 0}, none},       {145, {2}, none},       {148, {2}, none},
        {149, {2}, none},          {150, {2, 0}, 0},       {151, {2, 0}, 0},
        {152, {2, 0}, W(-1)},      {154, {2}, none},       {155, {2}, none},
        {158, {2}, none},          {159, {2}, 0},          {160, {2}, 0},
        {161, {2}, 0},
    };
    for (const Case& c : cases) {
        m_slot[0] = none;
        // Text rows are compared as strings, so the 0 in their table entries is not used.
        if (c.row == 150 || c.row == 151) {
            EXPECT_EQ(CallText(c.row, c.args), "") << c.row;
            continue;
        }
        const uint32_t got = Call(c.row, c.args);
        // These rows answer with a truth value, so only the low byte is compared and the other
        // three may hold anything.
        if (c.row == 140 || c.row == 159 || c.row == 160)
            EXPECT_EQ(got & 0xFF, c.result) << "row " << c.row;
        else
            EXPECT_EQ(got, c.result) << "row " << c.row;
    }
    // Looking up a missing player must not fall back on player 0: its body got no message, and row
    // 144 with argument 0, which sets byteFlag for a present player, left it alone.
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(P0().byteFlag, 0);
}

TEST_F(MoreRows, AmmunitionIsReadByType) {
    // Type 3: capacity 8, bonus clamped to 1..2; base 6 and a bonus of 30.
    static PlayerAmmoTypeRow row{};
    row.type = 3;
    row.capacity = 8;
    row.bonusMax = 2;
    row.bonusMin = 1;
    P0().m_ammo.SetTypeTable(&row, 1);
    P0().m_ammo.base[3] = 6;
    P0().m_ammo.bonus[3] = 30;
    // The four rows give the capacity, the base count, the total limit and a flag. The limit is
    // the capacity plus the clamped bonus: 30 is cut to 2, so 8 + 2 = 10.
    EXPECT_EQ(CallI(127, {0, 3}), 8);
    EXPECT_EQ(CallI(128, {0, 3}), 6);
    EXPECT_EQ(CallI(129, {0, 3}), 10);
    EXPECT_EQ(CallI(130, {0, 3}), 1);
    // No entry, and types outside 0-13.
    for (int32_t type : {4, 14, -1}) {
        EXPECT_EQ(CallI(129, {0, W(type)}), 0) << type;
        EXPECT_EQ(CallI(130, {0, W(type)}), 0) << type;
    }
    // For a present player a bad type gives 0. The -1 of this row is kept for a missing player.
    EXPECT_EQ(CallI(127, {0, 14}), 0);
    P0().m_ammo.SetTypeTable(nullptr, 0);
}

// Adds an installed level set and empty progress data for slots 0 and 1, which the unlock rows
// need. The progress data lives outside the fixture, so it is reset both before and after each
// test.
class Unlocks : public MoreRows {
protected:
    void SetUp() override {
        MoreRows::SetUp();
        datagen::LevelSetSpec spec;
        spec.levels.push_back(datagen::LevelInfoSpec{});
        spec.order = {0};
        // Each entry holds two text ids and a cost. Entry 0 costs 5 collected items, entry 1 costs
        // nothing.
        spec.entries = {{6100, 6101, 5}, {6200, 6201, 0}};
        m_section = std::make_unique<LoadedSection>(datagen::BuildLevelInfoBankSection(1, spec));
        std::string why;
        // A null result means that the section was rejected, with the reason in why. The assertion
        // then ends SetUp before anything is installed.
        const LevelSetRecord* set = LevelInfoBank_Check(m_section->As<void>(), m_section->Size(), &why);
        ASSERT_NE(set, nullptr) << why;
        LevelSet_Install(0, set);
        ContentPack_SetCurrent(0);
        for (int32_t slot = 0; slot < 2; ++slot) *PLAYER_GetSlotProgressData(slot) = PlayerProgressData{};
    }
    void TearDown() override {
        // The set was obtained from m_section's bytes, so it is uninstalled while the section is
        // still loaded.
        LevelSet_Install(0, nullptr);
        for (int32_t slot = 0; slot < 2; ++slot) *PLAYER_GetSlotProgressData(slot) = PlayerProgressData{};
        MoreRows::TearDown();
    }
    std::unique_ptr<LoadedSection> m_section;
};

TEST_F(Unlocks, AnEntryUnlocksOnceWhenEnoughWasCollected) {
    PlayerProgressData& slot0 = *PLAYER_GetSlotProgressData(0);
    // Counts are summed over the level records. With one player only the solo counts pay: 3 + 1 =
    // 4 is short of the cost of 5, and the 10 co-op items do not help. One more in record 5
    // reaches it.
    slot0.levelRecords[0].soloCount = 3;
    slot0.levelRecords[14].soloCount = 1;
    slot0.levelRecords[2].coopCount = 10;
    EXPECT_FALSE(CallB(134, {0, 0}));   // 4 of 5 in single play
    EXPECT_FALSE(CallB(135, {0, 0}));
    slot0.levelRecords[5].soloCount = 1;
    EXPECT_TRUE(CallB(134, {0, 0}));
    EXPECT_TRUE(CallB(135, {0, 0}));
    // Row 134 reports whether this call set the bit, not whether the bit is set, so a repeat gives
    // false. Row 135 is the one that reads the state.
    EXPECT_FALSE(CallB(134, {0, 0}));   // already set
    EXPECT_FALSE(CallB(135, {1, 0}));

    // With two players the co-op counts pay.
    test_players::SetPlayers(2);
    PlayerProgressData& slot1 = *PLAYER_GetSlotProgressData(1);
    // The reverse of the solo case: 50 solo items pay nothing here, while 5 co-op items meet the
    // cost exactly.
    slot1.levelRecords[0].soloCount = 50;
    EXPECT_FALSE(CallB(134, {1, 0}));
    slot1.levelRecords[1].coopCount = 5;
    EXPECT_TRUE(CallB(134, {1, 0}));

    // An entry past the table costs nothing; bits outside the unlock set and
    // slots without a record give false and write nothing.
    EXPECT_TRUE(CallB(134, {0, 20}));
    // Taken after bits 0 and 20 were set, so the comparison at the end shows that the refused
    // calls neither set nor cleared anything in the four bytes.
    const uint8_t before[4] = {slot0.unlocks[0], slot0.unlocks[1], slot0.unlocks[2], slot0.unlocks[3]};
    // Bits 24 and 31 would still fall inside the fourth byte, and 32 and -1 outside all four. Each
    // must be refused, because only bits 0 to 23 are unlocks.
    for (int32_t bit : {24, 31, 32, -1}) EXPECT_FALSE(CallB(134, {0, W(bit)})) << bit;
    EXPECT_FALSE(CallB(134, {2, 1}));
    EXPECT_FALSE(CallB(134, {W(-1), 1}));
    EXPECT_FALSE(CallB(135, {4, 0}));
    EXPECT_FALSE(CallB(135, {0, 40}));
    EXPECT_EQ(std::memcmp(before, slot0.unlocks, 4), 0);
}

TEST_F(Unlocks, TheSoloFlagIsKeptOnlyWithOnePlayer) {
    EXPECT_FALSE(CallB(133));
    Call(132, {1});
    EXPECT_TRUE(CallB(133));
    EXPECT_EQ(PLAYER_GetSlotProgressData(0)->SoloFlag(), 1);
    EXPECT_FALSE(PLAYER_GetSlotProgressData(0)->TestUnlock(23));   // the flag byte is no unlock bit
    test_players::SetPlayers(2);
    // With two players the attempt to clear the flag is ignored, so both the row and the stored
    // data still show the 1 written in single play.
    Call(132, {0});
    EXPECT_TRUE(CallB(133));
    EXPECT_EQ(PLAYER_GetSlotProgressData(0)->SoloFlag(), 1);
}

TEST_F(Unlocks, EntryTextsComeFromTheLevelSet) {
    EXPECT_EQ(CallText(136, {0}), "text 6100");
    EXPECT_EQ(CallText(137, {1}), "text 6201");
    // The set has two entries, so index 2 is the first one past the end. Bad indexes give an empty
    // text.
    EXPECT_EQ(CallText(136, {2}), "");
    EXPECT_EQ(CallText(137, {W(-1)}), "");
}

TEST_F(MoreRows, ProgressionCellsAreTestedPerPlayer) {
    // The arguments of row 131 are player, word and bit. 0x10 is bit 4 of word 1, so just {1, 1,
    // 4} hits, and the next calls each change one argument.
    PlayerProgression::Get(1)->levelWords = {0, 0x10};
    EXPECT_TRUE(CallB(131, {1, 1, 4}));
    EXPECT_FALSE(CallB(131, {1, 1, 3}));
    EXPECT_FALSE(CallB(131, {0, 1, 4}));
    EXPECT_FALSE(CallB(131, {1, 2, 4}));
    // Bit 36 must be refused by range. A shift that wrapped at 32 would test bit 4 (36 - 32) and
    // wrongly give true.
    EXPECT_FALSE(CallB(131, {1, 1, 36}));
    EXPECT_FALSE(CallB(131, {5, 0, 0}));
    // The progression outlives the test, so the bit set for player 1 must not stay behind.
    PlayerProgression::ResetAll();
}

TEST_F(MoreRows, MessagesReachThePlayerAndItsLinkedInstance) {
    Instance* door = Other(77);
    Call(138, {0, Ref(77)});
    EXPECT_EQ(Count(door, 135), 1);
    EXPECT_EQ(Count(m_body, 135), 1);
    // The first message carries the address of the player's instance as its data, which tells the
    // receiver who is acting.
    EXPECT_EQ(g_messages[0].data, reinterpret_cast<uintptr_t>(m_body));
    Call(138, {0, 0});   // absent reference: nothing
    EXPECT_EQ(g_messages.size(), 2u);

    EXPECT_FALSE(CallB(140, {0, Ref(77)}));
    // Row 140 asks whether the referenced instance is the one linked to the player, so the same
    // call turns from false to true once the link is set.
    P0().m_linkedInstance.Set(door);
    EXPECT_TRUE(CallB(140, {0, Ref(77)}));
    EXPECT_FALSE(CallB(140, {0, Ref(78)}));
    // An absent reference leaves the result unwritten, unlike a missing player, for whom this row
    // writes false.
    EXPECT_EQ(Call(140, {0, 0}), kUnwritten);
    Call(139, {0});
    // Row 139 takes no reference and sends to the linked instance. The count of 2 includes the
    // message from row 138 above.
    EXPECT_EQ(Count(door, 135), 2);

    const int32_t rows[] = {145, 146, 147, 148}, messages[] = {471, 472, 473, 478};
    for (int k = 0; k < 4; ++k) {
        Call(static_cast<uint32_t>(rows[k]), {0});
        EXPECT_EQ(Count(m_body, messages[k]), 1) << rows[k];
    }
}

TEST_F(MoreRows, PlayerFlagsHeightRagdollAndTimers) {
    // The argument is inverted: 0 sets the flag and 1 clears it.
    Call(144, {0, 0});
    EXPECT_EQ(P0().byteFlag, 1);
    Call(144, {0, 1});
    EXPECT_EQ(P0().byteFlag, 0);

    m_body->position.z = 12.5f;
    // Starts nonzero so that the reset by row 149 can be seen. The row also stores the body's z as
    // the first height.
    P0().storedHeightWord = 3;
    Call(149, {0});
    EXPECT_EQ(P0().storedHeights[0], 12.5f);
    EXPECT_EQ(P0().storedHeightWord, 0);

    Call(141, {0, 1});   // no ragdoll record: nothing
    EXPECT_FALSE(P0().ragdoll);
    // For this row it is enough that the pointer is not null, so an int can serve as the record.
    // It is a local, hence the pointer is cleared again below.
    int ragdollRecord = 0;
    m_body->ragdoll = &ragdollRecord;
    Call(141, {0, 1});
    EXPECT_TRUE(P0().ragdoll);
    Call(141, {0, 0});
    EXPECT_FALSE(P0().ragdoll);
    m_body->ragdoll = nullptr;

    // Setting the flush flushes the controllers, which lets the player read
    // input again; clearing it does not.
    PLAYER_InstallInputHooks();
    gPlayerInputAllowed = false;
    Call(142, {0});
    EXPECT_FALSE(gPlayerInputAllowed);
    Call(142, {1});
    EXPECT_TRUE(gPlayerInputAllowed);

    // Every player's health timer stops, and runs again.
    qel::HealthComponent health;
    m_body->health = &health;
    PlayerManager::GetPlayer(0)->m_instance = m_body;
    // Row 143 takes no player index; its one argument is the switch. A stopped timer shows as
    // invulnerability.
    Call(143, {1});
    EXPECT_TRUE(health.IsInvulnerable());
    Call(143, {0});
    EXPECT_FALSE(health.IsInvulnerable());
    m_body->health = nullptr;

    // Only while the game camera is current.
    CameraManager& cameras = *P0().m_cameraManager;
    cameras.ActivateMode(kCameraModeCombat);
    Call(166);
    EXPECT_EQ(cameras.Game().MotionResets(), 0);
    cameras.ActivatePlayerMode(kCameraModeGame, false);
    Call(166);
    EXPECT_EQ(cameras.Game().MotionResets(), 1);
}

TEST_F(MoreRows, TheItemNameListNamesItsItems) {
    Item named, plain;
    named.Make(1, 1);
    plain.Make(1, 1);
    const int32_t text = 7001, menu = 7002, value = 33;
    // Only the first item gets text ids and a value. The plain one shows what each row gives when
    // they are absent.
    std::memcpy(named.data + item_object::kTextId, &text, 4);
    std::memcpy(named.data + item_object::kMenuTextId, &menu, 4);
    std::memcpy(named.data + item_object::kValue, &value, 4);
    qel::InstanceHandle h;
    h.Set(named.instance);
    P0().m_inventory->itemNames.Append(h);
    h.Set(plain.instance);
    P0().m_inventory->itemNames.Append(h);
    P0().m_inventory->itemNameSelected = 1;

    EXPECT_EQ(CallText(150, {0, 0}), "text 7001");
    // Index -1 means the selected entry, here 1. Without a text id row 150 falls back on the
    // item's own name, whereas row 151 gives an empty text.
    EXPECT_EQ(CallText(150, {0, W(-1)}), "DemoItem");   // the selected one has no text id
    EXPECT_EQ(CallText(151, {0, 0}), "text 7002");
    EXPECT_EQ(CallText(151, {0, 1}), "");
    EXPECT_EQ(CallI(152, {0, 0}), 33);
    // An index past the list gives 0, while a missing player gives -1.
    EXPECT_EQ(CallI(152, {0, 5}), 0);
    EXPECT_EQ(CallText(150, {0, 2}), "");
    EXPECT_EQ(CallI(153, {0}), 2);
}

TEST_F(MoreRows, TheGlobalBlockTakesThePlayersWords) {
    Item body;
    body.Make(1, 1);
    uint8_t data[128] = {};
    // Fills bytes 48 to 103 with the words 100 to 113, so a word read back tells its offset: 107
    // can only come from 48 + 4 * 7 = 76.
    for (uint32_t k = 0; k < 14; ++k) {
        const uint32_t word = 100 + k;
        std::memcpy(data + 48 + 4 * k, &word, 4);
    }
    body.object.objectData = data;
    body.object.dataSize = sizeof data;
    body.instance->objectData = data;
    P0().m_instance = body.instance;

    Call(154, {0});   // nothing without a block
    GlobalPlayerBlock block;
    PLAYER_GlobalBlock() = &block;
    Call(154, {0});
    // A pair's values keep the data's words as they are stored.
    auto bits = [](float v) {
        uint32_t w = 0;
        std::memcpy(&w, &v, sizeof w);
        return w;
    };
    EXPECT_EQ(bits(block.first[0]), 0u);
    EXPECT_EQ(bits(block.second[0]), 100u);
    EXPECT_EQ(bits(block.second[6]), 106u);
    // Rows 154 and 155 write both halves of a pair. The first puts the data in second and 0 in
    // first, the other does the opposite, so the 100 stored before is gone.
    Call(155, {0});
    EXPECT_EQ(bits(block.first[0]), 107u);   // the words at 76
    EXPECT_EQ(bits(block.second[0]), 0u);
    // Words past the object's data read as 0.
    body.object.dataSize = 78;
    Call(155, {0});
    EXPECT_EQ(bits(block.first[0]), 0u);
    Call(157, {1});
    EXPECT_EQ(block.flag, 1);
    block.second[2] = 9.0f;
    // Both fields are made nonzero first, so that the clearing by row 156 shows.
    block.table[667] = 5;
    Call(156);
    EXPECT_EQ(block.second[2], 0.0f);
    EXPECT_EQ(block.table[667], 0u);
    // The block and the item are locals of this test, so the global pointer and the player let go
    // of them before they are destroyed.
    PLAYER_GlobalBlock() = nullptr;
    P0().m_instance = m_body;
}

TEST_F(MoreRows, TheMeterComparesWithItsOwnersData) {
    Item owner, linked;
    owner.Make(1, 1);
    linked.Make(1, 1);
    std::vector<uint8_t> ownerData(1400, 0), linkedData(128, 0);
    // The meter draws on two data blocks. The owner's holds the limit at 104 and the threshold at
    // 1364, and the linked instance's holds a percentage at 112 and the scale it applies to at 16.
    const int32_t limit = 250;
    const float threshold = 10.0f, percent = 50.0f, scale = 40.0f;
    std::memcpy(ownerData.data() + 104, &limit, 4);
    std::memcpy(ownerData.data() + 1364, &threshold, 4);
    std::memcpy(linkedData.data() + 112, &percent, 4);
    std::memcpy(linkedData.data() + 16, &scale, 4);
    owner.object.objectData = owner.instance->objectData = ownerData.data();
    owner.object.dataSize = 1400;
    linked.object.objectData = linked.instance->objectData = linkedData.data();
    linked.object.dataSize = 128;
    Player::Meter& meter = P0().meter;
    meter.owner.Set(owner.instance);
    P0().m_linkedInstance.Set(linked.instance);

    Call(158, {0});
    EXPECT_EQ(meter.limit, 250);

    meter.value = 21.0f;   // above 50% of 40
    EXPECT_FALSE(CallB(159, {0}));   // not active
    // Bit 1 marks the meter active, without which row 159 gives false whatever the value. The
    // bound is 40 * 50 / 100 = 20 and must be exceeded, so 21 passes and 20 does not.
    meter.bits = 1u << 1;
    EXPECT_TRUE(CallB(159, {0}));
    meter.value = 20.0f;
    EXPECT_FALSE(CallB(159, {0}));

    meter.bits |= 1u << 4;   // ready, and not above the threshold of 10
    meter.value = 10.0f;
    EXPECT_FALSE(CallB(160, {0}));
    EXPECT_NE(meter.bits & (1u << 4), 0u);
    // Going above the threshold gives true and uses up the ready bit, so the row fires once for
    // each time the bit is set. The failed try at exactly 10 left the bit in place.
    meter.value = 11.0f;
    EXPECT_TRUE(CallB(160, {0}));
    EXPECT_EQ(meter.bits & (1u << 4), 0u);

    EXPECT_EQ(Call(161, {0}), 0x41300000u);   // 11.0
    // A negative value reads as 0; the meter's own field is not checked here.
    meter.value = -2.0f;
    EXPECT_EQ(Call(161, {0}), 0u);
}

TEST_F(MoreRows, GuidedItemsTakeTheirTargetAndGiveTheirLinkedScript) {
    // A guided item (family 35) whose family data is its player record.
    Item guided;
    guided.Make(1, 1);
    // The header at the front of the item's data carries the family number. Row 125 changes the
    // target of this item but not that of the plain one, which gets no such header.
    ObjectFamilyHeader header{0, kGuidedItemFamily, kObjectFamilyTag, 0};
    std::memcpy(guided.data, &header, sizeof header);
    GearData record;
    guided.instance->familyData = &record;
    InstanceExtraBlock extra{guided.instance};
    guided.instance->extra = &extra;
    P0().m_inventory->SetSelectedItem(4, guided.instance);

    // The referenced object is not an instance's: the target is cleared.
    Instance* target = Other(90);
    record.target.Set(target);
    auto* slot = reinterpret_cast<qel::Ref32<qel::ScriptObject>*>(&m_slot[3]);
    *slot = nullptr;
    // Argument 0 means that no reference was passed, so the target stays. A valid offset to a slot
    // holding null is a reference to nothing, and that clears it.
    Call(125, {0, Gear(4), 0});   // absent: unchanged
    EXPECT_EQ(record.target.Get(), target);
    Call(125, {0, Gear(4), qel::ArenaOffsetOf(slot)});
    EXPECT_EQ(record.target.Get(), nullptr);

    // Items of other families are left alone.
    Item plain;
    plain.Make(1, 1);
    GearData plainRecord;
    plain.instance->familyData = &plainRecord;
    InstanceExtraBlock plainExtra{plain.instance};
    plain.instance->extra = &plainExtra;
    plainRecord.target.Set(target);
    P0().m_inventory->SetSelectedItem(5, plain.instance);
    Call(125, {0, Gear(5), qel::ArenaOffsetOf(slot)});
    EXPECT_EQ(plainRecord.target.Get(), target);

    // No linked instance: a null object.
    EXPECT_EQ(Call(126, {0, Gear(4)}), 0u);
    EXPECT_EQ(Call(126, {0, Gear(5)}), 0u);
    // Without a gear argument nothing is written. This differs from the 0 given for an item that
    // was found but has no linked instance.
    EXPECT_EQ(Call(126, {0, 0}), kUnwritten);
}

// Native 123: the gear slot becomes the current list and its selected item
// is fired in six steps.
class ItemUse : public MoreRows {
protected:
    void SetUp() override {
        MoreRows::SetUp();
        m_item.Make(1, 1);
        m_item.instance->messageHandler = &Record;
        m_item.instance->queryHandler = &Answer;
        // The pointer is static because Answer is a plain function without access to the fixture.
        // It therefore outlives a test and is reset here, so each test starts without use data.
        s_useData = nullptr;
        P0().m_inventory->SetSelectedItem(2, m_item.instance);
    }
    // Handles just the use-data query and leaves the others to the item's usual answers. A null
    // s_useData means that the item has none.
    static uintptr_t Answer(Instance* instance, int32_t query) {
        if (query == kItemQueryUseData) return reinterpret_cast<uintptr_t>(s_useData);
        return Item::Answer(instance, query);
    }
    void Use() { Call(123, {0, Gear(2)}); }
    Item m_item;
    static inline ItemUseData* s_useData = nullptr;
};

TEST_F(ItemUse, TheListsPickIsTargetedAndTheItemIsToldOfTheUse) {
    Instance* pick = Other(61);
    // List 2 matches gear slot 2, the one that Use fires. Its pick becomes the target, and the
    // record names it both by id and by address.
    P0().m_pointLists->ChosenTarget(2)->Set(pick);
    Use();
    EXPECT_EQ(P0().m_inventory->inUseList, 2);
    EXPECT_EQ(Count(pick, kItemMessageTargeted), 1);
    ASSERT_EQ(Count(m_item.instance, kItemMessageUse), 1);
    EXPECT_EQ(g_use.item.Get(), m_item.instance);
    EXPECT_EQ(g_use.player.Get(), m_body);
    EXPECT_EQ(g_use.hit, 1);
    EXPECT_EQ(g_use.targetId, 61);
    EXPECT_EQ(g_use.target, pick);
    EXPECT_EQ(g_use.scale, 1.0f);
    EXPECT_EQ(g_use.charge, 0.0f);   // without use data

    // Without a pick: the player's default aim point, no target.
    *P0().m_pointLists->ChosenTarget(2) = qel::InstanceHandle{};
    P0().aimPoint = qel::Vector3(1.0f, 2.0f, 3.0f);
    Use();
    // A target id of -1 marks a use without a target. The aim then starts with the player's aim
    // point, whose y of 2 is at index 1.
    EXPECT_EQ(g_use.targetId, -1);
    EXPECT_EQ(g_use.aim[1], 2.0f);

    // A mini instance is not told it is targeted.
    Instance* mini = Other(62);
    mini->flags |= kInstanceFlagMini;
    P0().m_pointLists->ChosenTarget(2)->Set(mini);
    Use();
    EXPECT_EQ(Count(mini, kItemMessageTargeted), 0);
}

TEST_F(ItemUse, AnAimedItemTakesThePendingAimAndNeedsATarget) {
    m_item.record.kind = 3;
    const int32_t aimKind = 4;
    std::memcpy(m_item.data + item_object::kAimKind, &aimKind, 4);
    // The pending aim is used once: it moves to the fourth aim value and is reset to 0.
    P0().pendingAim = 0.75f;
    Instance* held = Other(63);
    P0().m_targeting->engagedTarget.Set(held);
    Use();   // state bit 8 clear: no target, and bit 11 clear: no hit
    EXPECT_EQ(g_use.hit, 0);
    EXPECT_EQ(g_use.targetId, -1);
    EXPECT_EQ(g_use.aim[3], 0.75f);
    EXPECT_EQ(P0().pendingAim, 0.0f);

    // Bit 8 lets the engaged target count. The target alone then makes the use a hit, since this
    // test does not set bit 11.
    P0().m_targeting->SetFlag(8, true);
    Use();
    EXPECT_EQ(g_use.hit, 1);
    EXPECT_EQ(g_use.targetId, 63);
    EXPECT_EQ(Count(held, kItemMessageTargeted), 1);
}

TEST_F(ItemUse, UseDataFromTheMarkerSendsNoTargetMessageAndTradesTheCharge) {
    ItemUseData data;
    data.flags = 1;
    // The two charges change places: the record takes the 0.25 held by the targeting, which in
    // turn takes the 0.5 from the use data.
    data.charge = 0.5f;
    s_useData = &data;
    Instance* pick = Other(64);
    P0().m_pointLists->ChosenTarget(2)->Set(pick);
    P0().m_targeting->primaryCharge.value = 0.25f;
    P0().m_targeting->SetFlag(21, true);
    P0().m_targeting->primaryCharge.lean = -1;
    Use();
    EXPECT_EQ(Count(pick, kItemMessageTargeted), 0);
    EXPECT_EQ(g_use.charge, 0.25f);
    EXPECT_EQ(P0().m_targeting->primaryCharge.value, 0.5f);
    EXPECT_EQ(g_use.leaning, 1);
}

TEST_F(ItemUse, AnEmptyItemIsReloadedAndThePlayerToldWhenItCanBeUsed) {
    const int32_t counter = 5;
    // The item's data names the counter it draws on. Counter 5 is at 0 with a maximum of 3, so the
    // use is still sent and the counter is then refilled to 3.
    std::memcpy(m_item.data + item_object::kCounter, &counter, 4);
    P0().m_inventory->counterMax[5] = 3;
    P0().m_inventory->counterValue[5] = 0;
    Use();
    EXPECT_EQ(Count(m_item.instance, kItemMessageUse), 1);
    EXPECT_EQ(P0().m_inventory->counterValue[5], 3);
    EXPECT_EQ(Count(m_body, kItemMessageReady), 1);

    // A counter with nothing to reload from: no message to the player.
    P0().m_inventory->counterMax[5] = 0;
    P0().m_inventory->counterValue[5] = 0;
    Use();
    // Still the one message from the first use, since the count runs over the whole test.
    EXPECT_EQ(Count(m_body, kItemMessageReady), 1);
}

TEST_F(ItemUse, TheTargetingFlagsPlayTheAnimationEvent) {
    P0().m_targeting->primaryCharge.flags = 0x40;
    Use();
    ASSERT_EQ(P0().animEvents.Count(), 1);
    EXPECT_EQ(P0().animEvents[0].event, 56);
    EXPECT_EQ(P0().animEvents[0].a, 255);

    // Adding 0x80 to 0x40 selects event 55 instead of 56. It also resets the lean and leaves 0x200
    // as the flags of both charges.
    P0().m_targeting->primaryCharge.flags = 0xC0;
    P0().m_targeting->primaryCharge.lean = -3;
    Use();
    EXPECT_EQ(P0().animEvents[1].event, 55);
    EXPECT_EQ(P0().m_targeting->primaryCharge.lean, 0);
    EXPECT_EQ(P0().m_targeting->primaryCharge.flags, 0x200u);
    EXPECT_EQ(P0().m_targeting->secondaryCharge.flags, 0x200u);
}

TEST_F(ItemUse, NothingHappensWithoutAnItemRecord) {
    // The instance stays selected in slot 2 and only its record is gone. The 0x40 flag would
    // otherwise play event 56, so the empty event list shows that the animation step is skipped
    // too.
    Item::s_records.erase(m_item.instance);
    P0().m_targeting->primaryCharge.flags = 0x40;
    Use();
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(P0().animEvents.Count(), 0);
    Call(123, {0, Gear(40)});   // no such gear slot
    EXPECT_TRUE(g_messages.empty());
}
