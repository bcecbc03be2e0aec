// The multiplayer data item rows (86-172): the last-acquired record, relics
// and weapons read from the player banks, the weapon slot changes and the
// packets they send, gear items and their levels, the slot mapping, and the
// defaults every row gives without a player.
#include <gtest/gtest.h>

#include <cstring>

#include "multiplayer_data_fixture.h"
#include "script/garbage_collector.h"
#include "script/script_containers.h"
#include "support/test_players.h"

using namespace mptest;

// Has searches the row list that SetUp had the natives fill, so this checks only that a row is
// registered and calls none. Both ends of the range are included.
TEST_F(ItemRows, EveryRowFrom86To172ButTheUnboundOnesIsBound) {
    for (uint32_t row = 86; row <= 172; ++row) {
        // These two rows must stay absent. The continue keeps them out of the positive check
        // below.
        if (row == 167 || row == 168) {
            EXPECT_FALSE(Has(row)) << row;
            continue;
        }
        EXPECT_TRUE(Has(row)) << row;
    }
}

// Player index 2 with one player: every row gives its default and changes
// nothing of player 0.
TEST_F(ItemRows, WithoutThePlayerEveryRowGivesItsDefault) {
    // Player 0 gets a relic, a weapon key and an item in weapon slot 0. A row that fell back to
    // player 0 instead of refusing index 2 would then leave a visible change.
    P0().m_inventory->AddRelic(1);
    P0().m_inventory->AddWeapon(kSword);
    FillWeaponSlots({kSword});
    P0().m_inventory->lists[1].current = 0;
    // Read after the two adds, which themselves change the last-acquired kind, and compared again
    // once every case has run.
    const uint8_t lastKind = P0().m_inventory->lastKind;
    struct Case {
        uint32_t row;
        std::vector<uint32_t> args;
        uint32_t result;
    };
    // Here "none" means the native left the result slot alone, which Call shows by handing back
    // the pattern it stored beforehand. That differs from a native that writes 0.
    const uint32_t none = kUnwritten;
    // The first argument is the player index, 2 in every case. Each Gear(1) yields the address of
    // the same byte, so building the whole table before the first call is harmless: the byte holds
    // 1 throughout.
    const Case cases[] = {
        {86, {2}, none},         {87, {2}, none},         {88, {2}, none},
        {89, {2}, W(-1)},        {90, {2}, none},         {91, {2, 0}, none},
        {92, {2, 1}, 0},         {93, {2}, W(-1)},        {94, {2, 1}, none},
        {95, {2}, 0},            {103, {2, 2, W(kSword)}, none},
        {104, {2, 0}, none},     {105, {2, 9}, none},     {106, {2, W(kSword)}, 0},
        {107, {2}, W(-1)},       {113, {2, Gear(1)}, 0},  {114, {2, 0}, 0},
        {115, {2, Gear(1), 0}, 0},                        {116, {2, Gear(1)}, none},
        {117, {2, Gear(1)}, none},                        {118, {2, Gear(1)}, none},
        {119, {2, Gear(1)}, none},                        {120, {2, Gear(1)}, 0},
        {121, {2, Gear(1)}, 0},  {122, {2, Gear(1), 3}, none},
        {112, {2, 0}, 0},        {124, {2}, none},        {153, {2}, 0},           {172, {2, 2, W(kSword)}, none},
    };
    for (const Case& c : cases) {
        const uint32_t got = Call(c.row, c.args);
        // The rows listed by number below are compared by their low byte alone. If such a row
        // stores one byte, 0xA5A5A5A5 becomes 0xA5A5A500, which is false in its low byte but not
        // equal to 0 as a word.
        if (c.result == none)
            EXPECT_EQ(got, none) << "row " << c.row;
        else if (c.row == 92 || c.row == 106 || c.row == 112 || c.row == 113 || c.row == 114)
            EXPECT_EQ(got & 0xFF, c.result) << "row " << c.row;
        else
            EXPECT_EQ(got, c.result) << "row " << c.row;
    }
    EXPECT_EQ(P0().m_inventory->lastKind, lastKind);
    EXPECT_EQ(P0().m_inventory->relicSlot.id, -1);
    for (int32_t id : {40, 50, 60}) EXPECT_FALSE(Requested(id)) << id;
    // Rows 104, 116 and 117 would have emptied this slot, and rows 118 and 122 would have raised
    // the item's level above 0.
    EXPECT_NE(P0().m_inventory->GetItemInstance(1, 0), nullptr);
    EXPECT_EQ(m_items[0]->record.level, 0);
}

// Player 0 exists here, so only the second argument can stop the rows. It is a reference, and 0
// means no reference at all, not gear slot 0.
TEST_F(ItemRows, AbsentGearSlotReferencesLeaveTheResultUnwritten) {
    FillWeaponSlots({kSword});
    P0().m_inventory->lists[1].current = 0;
    for (uint32_t row : {113u, 115u, 116u, 117u, 120u, 121u})
        EXPECT_EQ(Call(row, {0, 0, 0}), kUnwritten) << row;
    // Without an entry index, GetItemInstance reads the list's current entry, set to 0 above. Rows
    // 116 and 117 would have removed it.
    EXPECT_NE(P0().m_inventory->GetItemInstance(1), nullptr);
}

// Row 89 reads the kind: 2 after a relic, 1 after a weapon, -1 when there is none. Each kind also
// keeps its own last id, so clearing one id resets the kind only if that kind came last.
TEST_F(ItemRows, TheLastAcquiredRecordFollowsWhatCameLast) {
    Call(91, {0, 1});   // relic 1
    EXPECT_EQ(CallI(89, {0}), 2);
    Call(105, {0, W(kSword)});
    EXPECT_EQ(CallI(89, {0}), 1);
    EXPECT_EQ(P0().m_inventory->lastRelic, 1);
    EXPECT_EQ(P0().m_inventory->lastWeapon, kSword);

    // Clearing the relic keeps the kind (the weapon came last); clearing the
    // weapon clears it.
    Call(87, {0});
    EXPECT_EQ(P0().m_inventory->lastRelic, Inventory::kNone);
    EXPECT_EQ(CallI(89, {0}), 1);
    Call(88, {0});
    EXPECT_EQ(CallI(89, {0}), -1);

    // Artifact 3 needs a bank of four.
    const LoadedSection artifacts(datagen::BuildPlayerTreasureBankSection(
        3, {Treasure(1, 1), Treasure(2, 2), Treasure(3, 3), Treasure(4, 4)}));
    // The override points into a bank local to this test, and TearDown resets only the weapon and
    // relic banks. It must therefore be taken back before the test ends, and it is needed only
    // while the artifact is added.
    PlayerBank_Override(kPlayerBankArtifacts, artifacts.As<void>(), artifacts.Size());
    P0().m_inventory->AddArtifact(3);
    PlayerBank_Override(kPlayerBankArtifacts, nullptr, 0);
    // Row 90 clears the kind but keeps the artifact id, which is still 3 afterwards. Row 86 is the
    // one that clears the id.
    Call(90, {0});
    EXPECT_EQ(CallI(89, {0}), -1);
    EXPECT_EQ(P0().m_inventory->lastArtifact, 3);
    Call(86, {0});
    EXPECT_EQ(P0().m_inventory->lastArtifact, Inventory::kNone);
}

// The body first has a network controller and no local one, so the kind reads -1 although a relic
// was just added. Adding a local controller is the only change before the second read, which gives
// 2.
TEST_F(ItemRows, TheKindIsHiddenWhileThePartnerControlsThePlayer) {
    Instance* body = INSTANCE_Alloc();
    InstanceNetworkController remote{};
    remote.networkId = 12;
    body->netController = &remote;
    P0().m_instance = body;
    P0().m_inventory->AddRelic(0);
    GetNetworkManager()->SetSession(true, false, 1);
    EXPECT_EQ(CallI(89, {0}), -1);
    InstanceNetworkController local{};
    local.networkId = 12;
    body->localController = &local;
    EXPECT_EQ(CallI(89, {0}), 2);
    // The body points at controllers on this test's stack, which are gone by the time TearDown
    // destroys the players, so the player lets go of it first.
    P0().m_instance = nullptr;
}

TEST_F(ItemRows, RelicsAreCheckedAgainstTheBank) {
    Call(91, {0, 1});
    Call(91, {0, 5});   // owned, but the bank has two relics
    EXPECT_TRUE(CallB(92, {0, 1}));
    EXPECT_FALSE(CallB(92, {0, 5}));
    EXPECT_FALSE(CallB(92, {0, W(-1)}));
    EXPECT_EQ(CallI(93, {0}), 1);

    // Relic 1 is Treasure(20, 5200), whose texts are 5200, 5201 and 5202 and whose words are 20
    // and 21. Rows 96 to 98 read the three texts in order; row 98 is asked about relic 0, hence
    // 5100 + 2 = 5102.
    EXPECT_EQ(CallText(96, {1}), "text 5200");
    EXPECT_EQ(CallText(97, {1}), "text 5201");
    EXPECT_EQ(CallText(98, {0}), "text 5102");
    EXPECT_EQ(CallI(99, {1}), 20);
    EXPECT_EQ(CallI(100, {1}), 21);
    // The handle is the arena address of the entry's modifier reference, not of a modifier.
    // Reading through it gives the stored offset, 0xAB00 + 20, which the test compares but never
    // follows.
    const uint32_t handle = Call(101, {1});
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(*static_cast<uint32_t*>(qel::ArenaPointer(handle)), 0xAB00u + 20);

    // Outside the bank: "", 0 and a null handle.
    for (int32_t id : {2, -1, 100000}) {
        EXPECT_EQ(CallText(96, {W(id)}), "") << id;
        EXPECT_EQ(CallI(99, {W(id)}), 0) << id;
        EXPECT_EQ(CallI(100, {W(id)}), 0) << id;
        EXPECT_EQ(Call(101, {W(id)}), 0u) << id;
    }
    // The texts need player 0.
    test_players::SetPlayers(0);
    // With no players the text row gives an empty string, while the number row still answers from
    // the bank.
    EXPECT_EQ(CallText(96, {1}), "");
    EXPECT_EQ(CallI(99, {1}), 20);
}

TEST_F(ItemRows, EquippingARelicIsSentWithALocalController) {
    Instance* body = INSTANCE_Alloc();
    InstanceNetworkController local{};
    local.networkId = 0x1234;
    body->localController = &local;
    P0().m_instance = body;
    GetNetworkManager()->SetSession(true, true, 1);
    P0().m_inventory->AddRelic(1);   // only an owned relic is equipped
    Call(94, {0, 1});
    EXPECT_EQ(CallI(95, {0}), 1);
    Call(94, {0, W(-1)});
    EXPECT_EQ(CallI(95, {0}), -1);
    // Equipping and unequipping each send one packet. Taking the packets also empties the queue,
    // so the later check sees only what is sent after this point.
    auto sent = GetNetworkManager()->TakeSentPackets();
    ASSERT_EQ(sent.size(), 2u);
    const auto* first = dynamic_cast<InvRelicChangePacket*>(sent[0].get());
    ASSERT_NE(first, nullptr);
    // Numbers go high byte first: the network id 0x1234 is sent as 0x12, 0x34. Relic 1 fills the
    // four bytes that end in the first 1, and the final byte is the flag, 1 for equipping and 0
    // for unequipping with -1.
    const uint8_t bytes[12] = {87, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 1, 1};
    EXPECT_EQ(std::memcmp(first->Bytes(), bytes, 12), 0);
    const auto* second = dynamic_cast<InvRelicChangePacket*>(sent[1].get());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Second(), -1);
    EXPECT_EQ(second->Flag(), 0);

    // Without a local controller nothing is sent.
    body->localController = nullptr;
    Call(94, {0, 0});
    EXPECT_TRUE(GetNetworkManager()->TakeSentPackets().empty());
    P0().m_instance = nullptr;
}

// The bank holds the sword's key twice, in its first entry (text 5001) and its third (text 5003).
// The lookup must settle on the third.
TEST_F(ItemRows, WeaponsAreFoundByKeyInTheBank) {
    EXPECT_FALSE(CallB(106, {0, W(kSword)}));
    Call(105, {0, W(kSword)});
    Call(105, {0, 200});   // no entry has the key: not owned
    EXPECT_TRUE(CallB(106, {0, W(kSword)}));
    EXPECT_FALSE(CallB(106, {0, 200}));
    EXPECT_EQ(CallI(107, {0}), 1);

    // The last entry with the key answers.
    EXPECT_EQ(CallText(108, {W(kSword)}), "text 5003");
    EXPECT_EQ(CallText(108, {W(kBow)}), "text 5002");
    EXPECT_EQ(CallText(108, {3}), "");
    // The fixture's Weapon derives both words from the key: 9 * 10 = 90 and 9 * 100 = 900. A key
    // without an entry, or a negative one, gives 0.
    EXPECT_EQ(CallI(110, {W(kBow)}), 90);
    EXPECT_EQ(CallI(111, {W(kBow)}), 900);
    EXPECT_EQ(CallI(110, {3}), 0);
    EXPECT_EQ(CallI(111, {W(-1)}), 0);
}

TEST_F(ItemRows, WeaponObjectsFillTheScriptArray) {
    qel::ScriptTypeSpec intSpec{};
    intSpec.kindWord = qel::kKindInt;
    auto* array = new qel::ScriptDynArrayImpl(intSpec);
    {
        // The root keeps the array alive while the rows use it. The inner block ends before the
        // collection below, so by then the array is no longer held and can be freed.
        qel::GCRoot hold(array);
        // One old element is pushed first to show that row 109 replaces the contents: the count is
        // then 3, not 4.
        const uint8_t stale[4] = {1, 0, 0, 0};
        array->Push(stale);
        // The cast to the base comes before the address is taken, because a base part need not
        // start at the same address as the whole object.
        const uint32_t word = qel::ArenaOffsetOf(static_cast<qel::GCObject*>(array));
        Call(109, {W(kBow), word});
        ASSERT_EQ(array->GetCount(), 3u);
        int32_t objects[3];
        std::memcpy(objects, array->GetStorage(), sizeof objects);
        EXPECT_EQ(objects[0], 50);
        EXPECT_EQ(objects[2], 52);
        // A key no entry has leaves the array empty.
        Call(109, {55, word});
        EXPECT_EQ(array->GetCount(), 0u);
        Call(109, {W(kBow), 0});   // no array: nothing
    }
    qel::GetGarbageCollector()->CollectUntilStable();
    qel::ReleaseGarbageCollector();
}

TEST_F(ItemRows, PuttingAWeaponHeldInAnotherSlotMovesIt) {
    Instance* body = INSTANCE_Alloc();
    InstanceNetworkController local{};
    local.networkId = 7;
    body->localController = &local;
    P0().m_instance = body;
    GetNetworkManager()->SetSession(true, true, 1);
    // Three items of kind 0 fill slots 0 to 2, which puts the sword at index 3.
    FillWeaponSlots({0, 0, 0, kSword});   // the sword's item is in weapon slot 3

    Call(103, {0, 2, W(kSword)});
    // The old item is killed and its slot emptied at once. The new one is only requested, and
    // since its load never finishes here, slot 2 still holds its earlier item.
    EXPECT_NE(m_items[3]->instance->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(P0().m_inventory->GetItemInstance(1, 3), nullptr);
    EXPECT_NE(P0().m_inventory->GetItemInstance(1, 2), nullptr);
    EXPECT_TRUE(Requested(60)) << "the last sword entry's item";
    EXPECT_FALSE(Requested(40));

    // The removal is sent before the put. It names slot 3 with key -1 and flag 0; the put names
    // slot 2 with the sword's key and flag 1.
    auto sent = GetNetworkManager()->TakeSentPackets();
    ASSERT_EQ(sent.size(), 2u);
    const auto* removed = dynamic_cast<InvWeaponChangePacket*>(sent[0].get());
    const auto* put = dynamic_cast<InvWeaponChangePacket*>(sent[1].get());
    ASSERT_TRUE(removed && put);
    EXPECT_EQ(removed->NetworkId(), 7);
    EXPECT_EQ(removed->First(), 3);
    EXPECT_EQ(removed->Second(), -1);
    EXPECT_EQ(removed->Flag(), 0);
    EXPECT_EQ(put->First(), 2);
    EXPECT_EQ(put->Second(), kSword);
    EXPECT_EQ(put->Flag(), 1);
    P0().m_instance = nullptr;
}

// After a level load the partner hears what the local player holds: both
// artifact slots, the relic and the current weapon slot (and each weapon
// slot whose item is a weapon of the bank); nothing without a local
// controller.
TEST_F(ItemRows, TheEquipmentGoesToThePartnerWithALocalController) {
    Instance* body = INSTANCE_Alloc();
    InstanceNetworkController local{};
    local.networkId = 9;
    Inventory& inventory = *P0().m_inventory;
    // SendEquipData goes by the inventory's owner, so the test swaps that instead of the player's
    // instance. The old owner is kept and put back at the end, because the body refers to a
    // controller on this stack.
    Instance* const owner = inventory.owner;
    inventory.owner = body;
    GetNetworkManager()->SetSession(true, true, 1);
    inventory.SendEquipData();
    EXPECT_TRUE(GetNetworkManager()->TakeSentPackets().empty()) << "no local controller";
    body->localController = &local;
    inventory.SendEquipData();
    const auto sent = GetNetworkManager()->TakeSentPackets();
    int32_t artifacts = 0, relics = 0, current = 0;
    for (const auto& packet : sent) {
        if (const auto* a = dynamic_cast<const InvArtifactChangePacket*>(packet.get())) {
            EXPECT_EQ(a->NetworkId(), 9);
            ++artifacts;
        }
        relics += dynamic_cast<const InvRelicChangePacket*>(packet.get()) != nullptr;
        current += dynamic_cast<const SetCurWeaponFromSlotPacket*>(packet.get()) != nullptr;
    }
    // Nothing was equipped in this test, yet both artifact slots, the relic and the current weapon
    // slot are sent: empty ones are reported too.
    EXPECT_EQ(artifacts, 2);
    EXPECT_EQ(relics, 1);
    EXPECT_EQ(current, 1);
    body->localController = nullptr;
    inventory.owner = owner;
}

TEST_F(ItemRows, APausedPutDoesNothingUnlessForced) {
    FillWeaponSlots({0, 0, 0, kSword});
    GameFlow::Mode() = GameFlow::kModePaused;
    Call(103, {0, 2, W(kSword)});
    // Nothing is removed either: the sword stays where it was.
    EXPECT_NE(P0().m_inventory->GetItemInstance(1, 3), nullptr);
    EXPECT_FALSE(Requested(60));

    // Same arguments and still paused: row 172 is the forced put, so it goes ahead where row 103
    // did nothing.
    Call(172, {0, 2, W(kSword)});
    EXPECT_TRUE(Requested(60));
    // The request for object 60 has to be gone before the last loop, which expects none of the
    // three objects to be in use.
    m_files.Drain();
    ObjectTracker_Clear();

    // An unknown weapon is never put.
    GameFlow::Mode() = 0;
    Call(103, {0, 1, 55});
    Call(172, {0, 1, 55});
    for (int32_t id : {40, 50, 60}) EXPECT_FALSE(Requested(id)) << id;
}

TEST_F(ItemRows, RemovingAWeaponEmptiesItsSlot) {
    FillWeaponSlots({kBow, kSword});
    Call(104, {0, 1});
    EXPECT_NE(m_items[1]->instance->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(P0().m_inventory->GetItemInstance(1, 1), nullptr);
    EXPECT_NE(P0().m_inventory->GetItemInstance(1, 0), nullptr);
    // Slots outside the list (and the negative "selected" index) change nothing.
    P0().m_inventory->lists[1].current = 0;
    Call(104, {0, 9});
    // The current index is 0, so a -1 taken to mean the selected entry would empty slot 0. The
    // next check rules that out.
    Call(104, {0, W(-1)});
    EXPECT_NE(P0().m_inventory->GetItemInstance(1, 0), nullptr);
}

TEST_F(ItemRows, GearEntriesAreReadThroughTheirItems) {
    FillWeaponSlots({kBow, kSword});
    P0().m_inventory->lists[1].current = 1;
    EXPECT_TRUE(CallB(113, {0, Gear(1)}));
    EXPECT_FALSE(CallB(113, {0, Gear(2)}));
    EXPECT_FALSE(CallB(113, {0, Gear(18)}));   // no gear slot above 17
    // The third argument picks the entry. Index 0 is the bow, -1 stands for the current entry,
    // here 1 and so the sword, and 2 lies past the two entries and gives 0.
    EXPECT_EQ(CallI(115, {0, Gear(1), 0}), kBow);
    EXPECT_EQ(CallI(115, {0, Gear(1), W(-1)}), kSword);
    EXPECT_EQ(CallI(115, {0, Gear(1), 2}), 0);
    EXPECT_EQ(CallI(115, {0, Gear(200), 0}), 0);
    // A killed item counts as absent even though its entry still names it.
    m_items[0]->instance->flags |= kInstanceFlagKilled;
    EXPECT_EQ(CallI(115, {0, Gear(1), 0}), 0);

    // Object data too short for the kind word gives 0.
    m_items[1]->object.dataSize = item_object::kKind + 2;
    EXPECT_EQ(CallI(115, {0, Gear(1), 1}), 0);

    EXPECT_FALSE(CallB(114, {0, 0}));
    // Row 114 asked about 0 turns true once gear slot 15 has a selected item.
    P0().m_inventory->SetSelectedItem(15, m_items[1]->instance);
    EXPECT_TRUE(CallB(114, {0, 0}));
    // The argument is an arena offset, so the name is copied into a script string, which the test
    // frees after the call. The item is called "DemoItem", so the match ignores case.
    char* name = qel::ScriptStringCopy("demoitem");
    EXPECT_TRUE(CallB(112, {0, qel::ArenaOffsetOf(name)}));
    qel::ScriptStringFree(name);
}

TEST_F(ItemRows, ClearingAndDestroyingTheSelection) {
    FillWeaponSlots({kBow, kSword});
    P0().m_inventory->lists[1].current = 1;
    P0().m_inventory->selectedWeapon = kSword;
    // The 5 is a marker that a HUD refresh would overwrite with 0. It is set before rows 116 and
    // 117 run on gear slot 1, so the later check for 5 covers both.
    SetGameOption(64, 5.0f, false);   // the HUD's list-3 count: a refresh writes 0
    Call(116, {0, Gear(1)});
    EXPECT_EQ(P0().m_inventory->GetItemInstance(1), nullptr);
    EXPECT_EQ(m_items[1]->instance->flags & kInstanceFlagKilled, 0u);   // dropped, not destroyed

    P0().m_inventory->lists[1].current = 0;
    Call(117, {0, Gear(1)});
    EXPECT_NE(m_items[0]->instance->flags & kInstanceFlagKilled, 0u);
    EXPECT_EQ(P0().m_inventory->selectedWeapon, Inventory::kNone);
    EXPECT_EQ(GetGameOption(64), 5.0f) << "slot 1: no HUD refresh";

    Item held;
    held.Make(1, 1);
    P0().m_inventory->SetSelectedItem(6, held.instance);
    // Gear slot 6 has an entry index of its own, which must drop to -1 along with the item.
    // Destroying this item also refreshes the HUD, so the marker turns to 0.
    P0().m_inventory->gear6Entry = 4;
    Call(117, {0, Gear(6)});
    EXPECT_EQ(P0().m_inventory->gear6Entry, -1);
    EXPECT_EQ(GetGameOption(64), 0.0f) << "the HUD counters were refreshed";
}

TEST_F(ItemRows, ItemLevelsStayWithinTheObjectsMaximum) {
    FillWeaponSlots({kBow});   // maximum level 5
    P0().m_inventory->lists[1].current = 0;
    ItemRecord& record = m_items[0]->record;
    // The reference points at the fixture's single gear byte. It names slot 1 until Gear is called
    // with another slot near the end of the test, after which it is not used again.
    const uint32_t gear = Gear(1);
    Call(119, {0, gear});
    EXPECT_EQ(record.level, 0);   // lowering at 0 keeps 0
    EXPECT_EQ(CallI(120, {0, gear}), 5);
    // Seven raises from 0 would reach 7, but the level stops at the maximum of 5. Row 120 reads
    // that maximum, row 121 the level itself.
    for (int k = 0; k < 7; ++k) Call(118, {0, gear});
    EXPECT_EQ(CallI(121, {0, gear}), 5);
    Call(119, {0, gear});
    EXPECT_EQ(record.level, 4);
    Call(122, {0, gear, 0x102});   // the low byte, 2
    EXPECT_EQ(record.level, 2);
    // The low byte is 255, above the maximum, so the level is cut to 5. Taken as a signed -1 it
    // would not end there.
    Call(122, {0, gear, 0xFF});
    EXPECT_EQ(record.level, 5);
    // No item in the slot: the level rows yield 0.
    EXPECT_EQ(CallI(120, {0, Gear(3)}), 0);
    EXPECT_EQ(CallI(121, {0, Gear(30)}), 0);
}

TEST_F(ItemRows, TheJoiningMachineSeesItsSlotsSwapped) {
    EXPECT_EQ(CallI(170, {0}), 0);
    EXPECT_EQ(CallI(170, {7}), 7);   // outside the table: itself
    // Slots 0 and 1 trade places only with the second session argument false. Outside a session,
    // or with that argument true, each slot maps to itself.
    GetNetworkManager()->SetSession(true, false, 1);
    EXPECT_EQ(CallI(170, {0}), 1);
    EXPECT_EQ(CallI(170, {1}), 0);
    EXPECT_EQ(CallI(171, {0}), 1);
    GetNetworkManager()->SetSession(true, true, 1);
    EXPECT_EQ(CallI(170, {0}), 0);
    EXPECT_EQ(CallI(171, {1}), 1);
}

TEST_F(ItemRows, LocalSlotsFollowTheUsersPads) {
    // The second player carries user index 2: pad 2 is its.
    test_players::SetPlayers(2);
    PlayerManager::GetPlayer(1)->m_inputSlot = 2;
    // Row 170 goes from slot to pad to player: slot 3 has pad 2, which matches the second player's
    // user index, so the answer is 1.
    PLAYER_GetSlotTable().slots[3].pad = 2;
    // Slot 3's pad is the second player's.
    EXPECT_EQ(CallI(170, {3}), 1);
    // User 0's pad (0) is slot 0's; user 1 is looked up as a pad of its own.
    EXPECT_EQ(CallI(171, {0}), 0);
    EXPECT_EQ(CallI(171, {3}), 3);
    PlayerManager::GetPlayer(1)->m_inputSlot = 1;
}

TEST_F(ItemRows, SmallRows) {
    // The result is the argument's low byte plus one, kept in a byte: 41 gives 42, while 255 wraps
    // to 0. -1 has the same low byte as 255 and also gives 0.
    EXPECT_EQ(CallI(169, {255}), 0);
    EXPECT_EQ(CallI(169, {41}), 42);
    EXPECT_EQ(CallI(169, {W(-1)}), 0);
    for (uint32_t row = 162; row <= 165; ++row) EXPECT_EQ(Call(row, {1, 2}), kUnwritten);
    // The appended handle is empty, but row 153 still counts its entry.
    P0().m_inventory->itemNames.Append(qel::InstanceHandle{});
    EXPECT_EQ(CallI(153, {0}), 1);
}

TEST(PlayerBanks, ABankWhoseEntriesLeaveItHasNone) {
    LoadedSection whole(datagen::BuildPlayerWeaponBankSection(1, {Weapon(7, 1, 2), Weapon(8, 1, 2)}));
    std::string why;
    EXPECT_EQ(PlayerBank_Check(whole.As<void>(), whole.Size(), kPlayerBankWeapons, &why).count, 2u) << why;
    // The second argument cuts the section short, so the last weapon entry no longer fits. The
    // whole bank is then refused: the count is 0, not the 1 that would still fit.
    LoadedSection cut(datagen::BuildPlayerWeaponBankSection(1, {Weapon(7, 1, 2), Weapon(8, 1, 2)}), 4);
    const PlayerBankView view = PlayerBank_Check(cut.As<void>(), cut.Size(), kPlayerBankWeapons, &why);
    EXPECT_EQ(view.count, 0u);
    EXPECT_EQ(why, "bank entries outside the bank");
    // The same intact bytes with a smaller stated size are refused too: the check goes by the size
    // it is given.
    EXPECT_EQ(PlayerBank_Check(whole.As<void>(), 100, kPlayerBankWeapons, &why).count, 0u);
    EXPECT_EQ(PlayerBank_Check(nullptr, 0, kPlayerBankWeapons, &why).count, 0u);

    // Characters keep their count and entries at 8 and 12.
    PlayerCharacterEntry c{};
    c.id = 3;
    c.slot = 1;
    LoadedSection characters(datagen::BuildPlayerCharacterBankSection(1, {c, c, c}));
    const PlayerBankView v = PlayerBank_Check(characters.As<void>(), characters.Size(), kPlayerBankCharacters, &why);
    ASSERT_EQ(v.count, 3u);
    // Entry 2 is the last of three, so a correct slot there also shows that the distance between
    // entries is right. Index 3 is past the end and gives null.
    EXPECT_EQ(static_cast<const PlayerCharacterEntry*>(v.Entry(2))->slot, 1);
    EXPECT_EQ(v.Entry(3), nullptr);
}
