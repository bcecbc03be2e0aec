#include "objects/small/weapon_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/game_time.h"
#include "core/containers/scratch.h"
#include "core/debug/debug_channel.h"
#include "core/tracker/game_tracker.h"
#include "datagen/weapon_objects.h"
#include "game/player/global_player_block.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "instance/messages/instance_attach.h"
#include "instance/messages/instance_message.h"
#include "instance/model/instance_model_parts.h"
#include "objects/family/object_state.h"
#include "objects/small/gear_item.h"
#include "physics/body.h"
#include "physical_birth_fixture.h"
#include "support/test_players.h"

namespace {

using qel::Vector3;

std::vector<std::string> g_log;
void Capture(const qel::DebugChannel*, const char* text) { g_log.emplace_back(text); }

class WeaponTest : public PhysicalBirthTest {
protected:
    TrackedObjectTable table;
    TrackedObjectTable* savedTable = nullptr;
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        gGT.frameTime = 1.0f;
        savedTable = PLAYER_TrackedObjectTable();
        PLAYER_TrackedObjectTable() = &table;
    }
    void TearDown() override {
        PLAYER_TrackedObjectTable() = savedTable;
        PhysicalBirthTest::TearDown();
    }
    // A weapon of the family whose object data `edit` may change.
    template <class Edit>
    Instance* Weapon(uint16_t family, Edit edit, const Vector3& at = Vector3(0, 0, 0, 0)) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoWeaponDefinition(family);
        edit(spec.familyBytes->record);
        return BirthObject(spec, at, family == 39 ? "test_rbweapon" : "test_weapon", 92);
    }
    Instance* Weapon(uint16_t family = 0) {
        return Weapon(family, [](std::vector<uint8_t>&) {});
    }
    // A plain physical instance to hold things.
    Instance* Holder() {
        datagen::ObjectDefinitionSpec spec;
        spec.flags = kObjectClassPhysical;
        spec.family = 44;
        spec.modelRecords = {datagen::ObjectModelSpec{}};
        spec.modelSlots = {0};
        return BirthObject(spec, Vector3(50, 0, 0, 0), "holder", 9);
    }
    static void PickUp(Instance* weapon, Instance* by, int32_t segment = 0) {
        qel::ScratchMessageData m{0.0f, 0.0f, 0, segment, by};
        INSTANCE_PostMessage(weapon, 380, reinterpret_cast<uintptr_t>(&m));
    }
    static WeaponRecord& Record(Instance* i) {
        WeaponRecord* r = WEAPON_GetRecord(i);
        EXPECT_NE(r, nullptr);
        return *r;
    }
    template <class T>
    static void Put(std::vector<uint8_t>& bytes, uint32_t at, const T& v) {
        std::memcpy(bytes.data() + at, &v, sizeof v);
    }
};

// Born, a weapon rests with its native record: active (query 86), the
// descriptor's initial ammunition as its shot counter (87) and two point
// slots reserved. A rigid-body weapon lies loose.
TEST_F(WeaponTest, ABornWeaponRestsWithItsRecord) {
    Instance* spear = Weapon();
    EXPECT_STREQ(WEAPON_StateName(spear), "WEAPON_StateResting");
    WeaponRecord& r = Record(spear);
    EXPECT_EQ(INSTANCE_Query(spear, 86), 1u);
    EXPECT_EQ(INSTANCE_Query(spear, 87), 1u);
    EXPECT_EQ(r.attachMode, 255);
    EXPECT_EQ(r.value16, -1);
    EXPECT_NE(r.subModels[0], 0);
    EXPECT_EQ(r.subModels[1], r.subModels[0] + 1);
    EXPECT_EQ(r.settle[0], -1.0f);
    EXPECT_EQ(r.animPair >> 16, 0u) << "the idle plays";
    Instance* rb = Weapon(39);
    EXPECT_STREQ(WEAPON_StateName(rb), "RBWEAPON_StateLoose");
    EXPECT_EQ(Record(rb).rbMask, 0xFFFFFFFFu);
    // The object data's bit list toggles the mask's bits.
    Instance* listed = Weapon(39, [](std::vector<uint8_t>& b) {
        b[weapon_data::kRbFlags] = 1;
        b[weapon_data::kRbBitCount] = 2;
        b[weapon_data::kRbBits] = 0;
        b[weapon_data::kRbBits + 1] = 31;
    });
    EXPECT_EQ(Record(listed).rbMask, 0x7FFFFFFEu);
    EXPECT_EQ(Record(listed).rbFlag, 1);
}

// The point slots: eight per model record, the ninth request 0; a slot
// already bound is never given a new position.
TEST_F(WeaponTest, PointSlotsStopAtEightAndABoundSlotKeepsItsPosition) {
    Instance* spear = Weapon();
    const int32_t first = Record(spear).subModels[0];
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 6; ++i) ids.push_back(Instance_AddSubModel(spear, Vector3(1, 2, 3, 0)));
    EXPECT_EQ(ids.back(), first + 7);
    EXPECT_EQ(Instance_AddSubModel(spear, Vector3()), 0) << "ninth";
    InstanceModelState* model = INSTANCE_GetModelRecord(spear);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(Instance_SetFreeMarkerSlot(spear, first, Vector3(5, 6, 7, 0)));
    EXPECT_EQ(model->slots[0].offset[0], 5.0f);
    model->slots[0].segment = 3;   // bound
    EXPECT_FALSE(Instance_SetFreeMarkerSlot(spear, first, Vector3(9, 9, 9, 0)));
    EXPECT_EQ(model->slots[0].offset[0], 5.0f);
    EXPECT_FALSE(Instance_SetFreeMarkerSlot(spear, 0, Vector3()));
    EXPECT_FALSE(Instance_SetFreeMarkerSlot(spear, 999, Vector3()));
    // Messages 312 and 443 move the two reserved slots.
    model->slots[0].segment = -1;
    const Vector3 to(10, 20, 30, 0);
    INSTANCE_PostMessage(spear, 443, reinterpret_cast<uintptr_t>(&to));
    EXPECT_EQ(model->slots[1].offset[1], 20.0f);
    EXPECT_EQ(Instance_AddSubModel(nullptr, Vector3()), 0);
}

// Parts shown with key -1 clear the none-visible mark even when nothing was
// hidden; the hit volumes switch only primitives of shape kind 9; kind-1
// parts take their collision bits.
TEST_F(WeaponTest, PartsAndHitVolumesSwitchOnlyWhatTheyName) {
    Instance* spear = Weapon();
    InstanceModelState* model = INSTANCE_GetModelRecord(spear);
    ASSERT_NE(model, nullptr);
    const uint8_t hitShape[4] = {0, 0, 9, 0}, otherShape[4] = {0, 0, 2, 0};
    InstancePrimitive parts[3] = {{0, 0, 1, 0, hitShape, true, 0x0F},
                                  {0, 0, 1, 2, otherShape, true, 0x00},
                                  {0, 0, 5, 2, hitShape, true, 0x00}};
    InstancePrimitive* saved = model->primitives;
    const int32_t savedCount = model->primitiveCount;
    model->primitives = parts;
    model->primitiveCount = 3;
    Weapon_SetHitVolumesActive(spear, true);
    EXPECT_FALSE(parts[0].disabled);
    EXPECT_TRUE(parts[1].disabled) << "another shape kind";
    EXPECT_TRUE(parts[2].disabled) << "not of kind 1";
    parts[1].disabled = false;
    Weapon_SetHitVolumesActive(spear, false);
    EXPECT_TRUE(parts[0].disabled);
    EXPECT_FALSE(parts[1].disabled) << "left as it was";
    EXPECT_EQ(Record(spear).hitFloats[0], -1.0f);
    EXPECT_EQ(Record(spear).hitVolumesActive, 0);
    Instance_SetKind1PartFlags(spear);
    EXPECT_EQ(parts[0].bits, 0x77);
    EXPECT_EQ(parts[1].bits, 0x72);
    EXPECT_EQ(parts[2].bits, 0x00);
    Instance_ShowModelParts(spear, 2);
    EXPECT_FALSE(parts[2].disabled);
    EXPECT_TRUE(parts[0].disabled);
    Instance_ShowModelParts(spear, -1);
    EXPECT_FALSE(parts[0].disabled);
    EXPECT_EQ(spear->flags3 & kInstanceFlag3NoPartVisible, 0u);
    spear->flags3 |= kInstanceFlag3NoPartVisible;
    Instance_ShowModelParts(spear, -1);   // nothing hidden
    EXPECT_EQ(spear->flags3 & kInstanceFlag3NoPartVisible, 0u);
    model->primitives = saved;
    model->primitiveCount = savedCount;
}

// Hold-and-remove: with bit 20 set the animation does not advance, and a
// weapon whose stored pair is pair word B goes in that frame; another pair
// waits.
TEST_F(WeaponTest, HoldAndRemoveGoesOnlyWhenThePairMatches) {
    const auto withPairB = [](std::vector<uint8_t>& b) {
        Put(b, weapon_data::kAnimSet + 4, WeaponAnimEntry{3, 1});
    };
    Instance* waits = Weapon(0, withPairB);
    Instance* goes = Weapon(0, withPairB);
    Record(waits).flags |= weapon_flag::kAnimPending;
    Record(waits).animPair = 0x00020003u;
    Record(goes).flags |= weapon_flag::kAnimPending;
    Record(goes).animPair = 0x00010003u;
    Weapon_Process(waits);
    Weapon_Process(goes);
    EXPECT_EQ(waits->flags & kInstanceFlagKilled, 0u);
    EXPECT_NE(goes->flags & kInstanceFlagKilled, 0u);
}

// A timed turn of duration 0 ends at once with the parts hidden; one that
// runs turns the instance and ends at its duration.
TEST_F(WeaponTest, ATimedTurnOfDurationZeroHidesAtOnce) {
    Instance* spear = Weapon();
    WeaponRecord& r = Record(spear);
    r.flags |= weapon_flag::kCollisionOn | weapon_flag::kTurning;
    r.turn.duration = 0.0f;
    EXPECT_EQ(Weapon_UpdateTimedMove(spear), 0.0f);
    EXPECT_EQ(r.flags & (weapon_flag::kTurning | weapon_flag::kCollisionOn), 0u);
    EXPECT_NE(spear->flags3 & kInstanceFlag3NoPartVisible, 0u);
    r.flags |= weapon_flag::kSettling;
    r.turn.duration = 2.0f;
    r.turn.elapsed = 0.0f;
    r.turn.attachIndex = 2;   // the root's z row onto x
    r.turn.target = qel::Vector4(1, 0, 0, 0);
    EXPECT_EQ(Weapon_UpdateTimedMove(spear), 2.0f);
    EXPECT_EQ(r.flags & weapon_flag::kSettling, weapon_flag::kSettling);
    Weapon_UpdateTimedMove(spear);
    EXPECT_EQ(r.turn.elapsed, 2.0f);
    EXPECT_EQ(r.flags & weapon_flag::kSettling, 0u);
    EXPECT_NEAR(std::fabs(spear->rotation.y), 1.5707963f, 1e-4f);
}

// Queries: the alternate blocks serve 52, 53 and 55 while 51 and 54 stay;
// 62 answers only a player holder; data too short answers 0.
TEST_F(WeaponTest, QueriesFollowTheAlternateBlocksAndTheHolder) {
    Instance* spear = Weapon(0, [](std::vector<uint8_t>& b) {
        Put(b, weapon_data::kDescriptorAlternate + 4, int32_t{9});
        b[weapon_data::kSignedByte] = 0xFE;
    });
    const uintptr_t normal[] = {INSTANCE_Query(spear, 51), INSTANCE_Query(spear, 52), INSTANCE_Query(spear, 53),
                                INSTANCE_Query(spear, 54), INSTANCE_Query(spear, 55)};
    const auto* base = static_cast<const uint8_t*>(spear->objectData);
    EXPECT_EQ(normal[1], reinterpret_cast<uintptr_t>(base + 0x0C));
    EXPECT_EQ(normal[2], reinterpret_cast<uintptr_t>(base + 300));
    EXPECT_EQ(normal[3], reinterpret_cast<uintptr_t>(base + 0x164));
    EXPECT_EQ(reinterpret_cast<const ItemUseData*>(normal[4])->cap, 1);
    EXPECT_EQ(static_cast<intptr_t>(INSTANCE_Query(spear, 50)), -2);
    Record(spear).alternate = 1;
    EXPECT_EQ(INSTANCE_Query(spear, 51), normal[0]);
    EXPECT_EQ(INSTANCE_Query(spear, 52), reinterpret_cast<uintptr_t>(base + 0x30));
    EXPECT_EQ(INSTANCE_Query(spear, 53), reinterpret_cast<uintptr_t>(base + 0x214));
    EXPECT_EQ(INSTANCE_Query(spear, 54), normal[3]);
    EXPECT_EQ(reinterpret_cast<const ItemUseData*>(INSTANCE_Query(spear, 55))->cap, 9);
    EXPECT_EQ(INSTANCE_Query(spear, 56), 1u);
    // 62: an enemy (not a player) holder answers 0.
    Record(spear).value62 = 77;
    Instance* enemy = Holder();
    PickUp(spear, enemy);
    EXPECT_EQ(spear->attachment.parentInstance, enemy);
    EXPECT_EQ(INSTANCE_Query(spear, 62), 0u);
    EXPECT_EQ(INSTANCE_Query(spear, 98), 1u);
    // Object data ending before the blocks: the block queries answer 0.
    Instance* cut = Weapon();
    const auto* begin = static_cast<const uint8_t*>(cut->object->objectData);
    LastEntry().dataSize = static_cast<uint32_t>(static_cast<const uint8_t*>(cut->objectData) - begin) + 0x40;
    ASSERT_NE(WEAPON_GetRecord(cut), nullptr);
    for (int32_t q : {4, 50, 53, 54, 55, 64}) EXPECT_EQ(INSTANCE_Query(cut, q), 0u) << q;
    WEAPON_TakeAmmunition(cut, nullptr);
    EXPECT_EQ(INSTANCE_Query(cut, 87), 1u) << "the take skipped";
}

// Picked up it is held and leaves the tracked table; dropped with data 2 it
// rests at once, with other data it falls at -3.0; a drop tracks it.
TEST_F(WeaponTest, ADropWithDataTwoRestsAndAnyOtherFalls) {
    Instance* holder = Holder();
    struct Case {
        uintptr_t data;
        const char* state;
        float acceleration;
        bool delay;
    } cases[] = {{2, "WEAPON_StateResting", 0.0f, true}, {0, "WEAPON_StateFalling", -3.0f, false},
                 {5, "WEAPON_StateFalling", -3.0f, false}};
    for (const Case& c : cases) {
        Instance* spear = Weapon();
        table.Add(spear);
        PickUp(spear, holder);
        EXPECT_STREQ(WEAPON_StateName(spear), "WEAPON_StateHeld");
        EXPECT_EQ(Record(spear).holder.Get(), holder);
        EXPECT_EQ(table.handles[0].Get(), nullptr) << "picked up, untracked";
        INSTANCE_PostMessage(spear, 343, c.data);
        EXPECT_STREQ(WEAPON_StateName(spear), c.state) << c.data;
        EXPECT_EQ(Record(spear).acceleration, c.acceleration) << c.data;
        EXPECT_EQ(spear->attachment.parentInstance, nullptr);
        EXPECT_EQ((Record(spear).flags & weapon_flag::kPickupDelay) != 0, c.delay) << c.data;
        if (c.delay) EXPECT_EQ(Record(spear).pickupDelay, 0.5f);
        EXPECT_EQ(table.handles[0].Get(), spear) << "dropped, tracked";
        table.Remove(spear);
    }
}

// Falling: message 461 lands a weapon less than 1.0 above the ground that
// falls faster than 30; landed it settles and then rests.
TEST_F(WeaponTest, AFallingWeaponLandsOnlyWhenCloseAndFast) {
    struct Case {
        float above;
        float speed;
        bool lands;
    } cases[] = {{0.9f, -31.0f, true}, {0.9f, -29.0f, false}, {1.5f, -31.0f, false}, {-0.5f, -31.0f, true}};
    for (const Case& c : cases) {
        Instance* spear = Weapon();
        INSTANCE_PostMessage(spear, 461, 0);
        ASSERT_STREQ(WEAPON_StateName(spear), "WEAPON_StateFalling");
        spear->lastGroundValid = 1;
        spear->lastGroundPosition = Vector3(0, 0, 10.0f, 0);
        spear->position.z = 10.0f + c.above;
        spear->motion[kInstanceMotionVelocity + 2] = c.speed;
        INSTANCE_PostMessage(spear, 461, 0);
        const bool landed = (Record(spear).flags & weapon_flag::kSettling) != 0;
        EXPECT_EQ(landed, c.lands) << c.above << " " << c.speed;
        if (!landed) continue;
        EXPECT_EQ(spear->motion[kInstanceMotionVelocity + 2], 0.0f);
        INSTANCE_PostMessage(spear, 179, 0);
        EXPECT_STREQ(WEAPON_StateName(spear), "WEAPON_StateResting");
    }
    // While falling, each frame moves it by its velocity and acceleration.
    Instance* spear = Weapon(0, [](std::vector<uint8_t>&) {}, Vector3(0, 0, 100, 0));
    INSTANCE_PostMessage(spear, 461, 0);
    spear->motion[kInstanceMotionVelocity + 2] = -2.0f;
    INSTANCE_PostMessage(spear, 179, 0);
    EXPECT_FLOAT_EQ(spear->position.z, 100.0f - 2.0f - 1.5f);
    EXPECT_FLOAT_EQ(spear->motion[kInstanceMotionVelocity + 2], -5.0f);
}

// The tracked table keeps 20 drops: the 21st kills the one dropped longest
// ago; stale entries are purged; an untracked release changes nothing.
TEST_F(WeaponTest, TheTwentyFirstDropKillsTheOldest) {
    std::vector<Instance*> spears;
    for (int32_t i = 0; i < 21; ++i) {
        spears.push_back(Weapon());
        g_enemyTime.Add(1u);
        EXPECT_TRUE(Weapon_AddToTrackedTable(spears.back()));
    }
    EXPECT_NE(spears[0]->flags & kInstanceFlagKilled, 0u) << "the oldest";
    for (int32_t i = 1; i < 21; ++i) EXPECT_EQ(spears[i]->flags & kInstanceFlagKilled, 0u) << i;
    EXPECT_TRUE(Weapon_AddToTrackedTable(spears[5])) << "already listed";
    TrackedObjectTable before = table;
    Instance* loose = Weapon();
    table.Remove(loose);
    for (int32_t i = 0; i < TrackedObjectTable::kSlots; ++i) {
        EXPECT_EQ(table.handles[i].Get(), before.handles[i].Get());
        EXPECT_EQ(table.values[i][0], before.values[i][0]);
    }
    // A reused record (its serial changed) leaves its slot at the next purge.
    table.handles[3].serial += 1000;
    table.Purge();
    EXPECT_EQ(table.handles[3].serial, 0);
    // Released (its set-up at tear-down), a tracked weapon leaves the table.
    ASSERT_EQ(table.handles[5].Get(), spears[5]);
    INSTANCE_Destroy(spears[5], false);
    EXPECT_EQ(table.handles[5].serial, 0);
}

// Save data (message 35) restores ownership and reports it; null data or a
// short record changes nothing.
TEST_F(WeaponTest, SaveDataRestoresOwnershipAndIgnoresMissingData) {
    g_log.clear();
    const qel::DebugSink oldSink = qel::SetDebugSink(&Capture);
    const int32_t oldThreshold = qel::GetDebugLogThreshold();
    qel::SetDebugLogThreshold(2);
    Instance* rb = Weapon(39);
    const uint32_t flagsBefore = rb->flags;
    INSTANCE_PostMessage(rb, 35, 0);
    InstanceScriptData shortData{2, reinterpret_cast<const uint8_t*>("ab")};
    INSTANCE_PostMessage(rb, 35, reinterpret_cast<uintptr_t>(&shortData));
    EXPECT_EQ(rb->flags, flagsBefore);
    EXPECT_EQ(Record(rb).owned, 0);
    EXPECT_TRUE(g_log.empty());
    for (uint8_t owned : {uint8_t{0}, uint8_t{1}}) {
        g_log.clear();
        WeaponSaveData saved{0x1234, owned, {0, 0, 0}};
        InstanceScriptData in{sizeof saved, reinterpret_cast<const uint8_t*>(&saved)};
        INSTANCE_PostMessage(rb, 35, reinterpret_cast<uintptr_t>(&in));
        EXPECT_EQ(Record(rb).owned, owned);
        EXPECT_EQ(Record(rb).saved, 0x1234u);
        EXPECT_EQ((rb->flags & 0x200u) != 0, owned != 0);
        ASSERT_FALSE(g_log.empty());
        EXPECT_EQ(g_log.back(), owned ? "evControlSaveData: rbweapon test_rbweapon  owned\n"
                                      : "evControlSaveData: rbweapon test_rbweapon IS NOT owned\n");
    }
    // What query 23 saves, message 35 reads back.
    const auto* block = reinterpret_cast<const InstanceScriptData*>(INSTANCE_Query(rb, 23));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->size, static_cast<int32_t>(sizeof(WeaponSaveData)));
    // Picked up, the rigid-body weapon says so.
    g_log.clear();
    PickUp(rb, Holder(), -3);
    EXPECT_STREQ(WEAPON_StateName(rb), "RBWEAPON_StateHeld");
    EXPECT_EQ(rb->attachment.segment, 3) << "a negative segment is made positive";
    ASSERT_FALSE(g_log.empty());
    EXPECT_EQ(g_log.front(), "evObjectPickup: weapon test_rbweapon\n");
    qel::SetDebugSink(oldSink);
    qel::SetDebugLogThreshold(oldThreshold);
}

// A loose rigid-body weapon with the physics flag lies on a body; asleep,
// the body goes at the next update unless message 54 keeps it.
TEST_F(WeaponTest, AnAsleepRigidBodyWeaponLosesItsBodyUnlessKept) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoWeaponDefinition(39);
    const datagen::ObjectDefinitionSpec gear = datagen::DemoGearDefinition();
    spec.modelRecords = gear.modelRecords;
    spec.modelSlots = gear.modelSlots;
    spec.modelRecords[0].boxes[0].flags = kPrimitiveTakesPart;
    spec.flags |= kObjectPhysicsFromModel;
    spec.animCount = 0;
    spec.animIds.clear();
    Instance* rb = BirthObject(spec, Vector3(0, 0, 50, 0), "test_rbweapon", 94);
    auto* body = static_cast<Body*>(rb->rigidBody);
    ASSERT_NE(body, nullptr);
    INSTANCE_PostMessage(rb, 54, 1);
    body->Sleep();
    RbWeapon_Process(rb);
    EXPECT_NE(rb->rigidBody, nullptr) << "kept";
    INSTANCE_PostMessage(rb, 54, 0);
    RbWeapon_Process(rb);
    EXPECT_EQ(rb->rigidBody, nullptr);
}

// Ammunition: a take without a source adds the per-take amount (or fills
// to +8 when it is negative); from a source it moves at most what is
// available, and nothing when the weapon is already above its fill level.
TEST_F(WeaponTest, TakingAmmunitionNeverMovesItBackIntoTheSource) {
    struct Case {
        const char* what;
        int32_t perTake;
        int32_t fill;
        int32_t count;
        bool source;
        int32_t sourceCount;
        int32_t countAfter;
        int32_t sourceAfter;
    } cases[] = {{"no source", 3, 10, 4, false, 0, 7, 0},
                 {"no source, fill", -1, 10, 4, false, 0, 10, 0},
                 {"per take from source", 3, 10, 4, true, 2, 6, 0},
                 {"to the fill level", -1, 10, 4, true, 20, 10, 14},
                 {"above the fill level", -1, 10, 12, true, 20, 12, 20},
                 {"empty source", 3, 10, 4, true, 0, 4, 0}};
    for (const Case& c : cases) {
        Instance* spear = Weapon(0, [&](std::vector<uint8_t>& b) {
            Put(b, weapon_data::kDescriptor + 8, c.fill);
            Put(b, weapon_data::kDescriptor + 12, c.perTake);
        });
        Record(spear).shotCounter = c.count;
        int32_t source = c.sourceCount;
        WEAPON_TakeAmmunition(spear, c.source ? &source : nullptr);
        EXPECT_EQ(Record(spear).shotCounter, c.countAfter) << c.what;
        EXPECT_EQ(source, c.sourceAfter) << c.what;
    }
}

// Animation entries naming animations the object lacks play nothing.
TEST_F(WeaponTest, AnEntryPastTheObjectsAnimationsPlaysNothing) {
    Instance* spear = Weapon(0, [](std::vector<uint8_t>& b) {
        Put(b, weapon_data::kAnimSet + 28, WeaponAnimEntry{0, 40});   // collect: only 2 animations
    });
    Instance* holder = Holder();
    PickUp(spear, holder);
    const uint32_t before = Record(spear).animPair;
    int32_t source = 5;
    INSTANCE_PostMessage(spear, 389, reinterpret_cast<uintptr_t>(&source));
    EXPECT_EQ(Record(spear).animPair, before);
    EXPECT_EQ(Record(spear).shotCounter, 2) << "the take still runs";
}

// The throw (412): with ammunition the throw entry plays; without, the
// holder hears 377. Hidden from pickup (47) and shown again (49).
TEST_F(WeaponTest, AThrowWithoutAmmunitionTellsTheHolder) {
    static int32_t told = 0;
    told = 0;
    Instance* spear = Weapon();
    Instance* holder = Holder();
    holder->messageHandler = [](Instance*, int32_t message, uintptr_t) -> uintptr_t {
        if (message == 377) ++told;
        return 0;
    };
    PickUp(spear, holder);
    INSTANCE_PostMessage(spear, 412, 0);
    EXPECT_EQ(told, 0);
    Record(spear).shotCounter = 0;
    INSTANCE_PostMessage(spear, 412, 0);
    EXPECT_EQ(told, 1);
    INSTANCE_PostMessage(spear, 47, 0);
    EXPECT_EQ(spear->flags & 0x80000200u, 0x80000200u);
    INSTANCE_PostMessage(spear, 49, 0);
    EXPECT_EQ(spear->flags & 0x80000200u, 0u);
    EXPECT_EQ(told, 2) << "shown with no ammunition";
}

// The lamp's transform: 150 down the weapon's Y, 150 along its Z, pointing
// down its -Y.
TEST(WeaponLamp, TheLampSitsBelowAndAheadOfTheWeapon) {
    qel::Matrix4 weapon;
    weapon.m[3][0] = 10.0f;
    weapon.m[3][1] = 20.0f;
    weapon.m[3][2] = 30.0f;
    const qel::Matrix4 lamp = WEAPON_LampTransform(weapon);
    EXPECT_EQ(lamp.m[3][0], 10.0f);
    EXPECT_EQ(lamp.m[3][1], 20.0f - 150.0f);
    EXPECT_EQ(lamp.m[3][2], 30.0f + 150.0f);
    EXPECT_EQ(lamp.m[2][1], -1.0f);
}

// The "Unknown" gear row runs the row of the instance's kind; a kind outside
// the seven rows does nothing.
TEST(GearKinds, TheUnknownRowNeverIndexesPastTheTable) {
    EXPECT_STREQ(GEAR_KindRow(0)->name, "Unknown");
    EXPECT_STREQ(GEAR_KindRow(6)->name, "Player Ring");
    EXPECT_EQ(GEAR_KindRow(7), nullptr);
    EXPECT_EQ(GEAR_KindRow(-1), nullptr);
    EXPECT_EQ(GEAR_KindRow(2)->message, &GEAR_HealthpackHandleMessage);
    EXPECT_EQ(GEAR_KindRow(4)->init, &GEAR_StickyBombSetup);
    EXPECT_EQ(GEAR_KindRow(1)->process, &GEAR_BinocularsProcess);
    Instance bare;
    GEAR_UnknownProcess(&bare);   // no gear record: nothing
    GEAR_UnknownProcess(nullptr);
}

}  // namespace

#include "objects/small/weapon_shot.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"

namespace {

class ShotProbeTest : public WeaponTest {};

// A probe limited to 100 stops there and a miss is not retried with the
// point query; an unlimited miss makes that query at its end. A probe of no
// length keeps a zero direction.
TEST_F(ShotProbeTest, ALimitedMissIsNotRetried) {
    ShotProbe limited;
    limited.start = Vector3(0, 0, 5000, 0);
    limited.end = Vector3(300, 0, 5000, 0);
    limited.maxLength = 100.0f;
    limited.stopPoint = Vector3(-1, -1, -1, 0);
    limited.mask = 0xC72C19A3;
    EXPECT_FALSE(SHOT_Probe(limited));
    EXPECT_FLOAT_EQ(limited.hitPoint.x, 100.0f);
    EXPECT_FLOAT_EQ(limited.direction.x, 1.0f);
    EXPECT_EQ(limited.stopPoint.x, -1.0f) << "no second query";
    EXPECT_EQ(limited.materialA, -1);
    ShotProbe full = limited;
    full.maxLength = 0.0f;
    full.end = Vector3(300, 0, 5000, 0);
    EXPECT_FALSE(SHOT_Probe(full));
    EXPECT_EQ(full.stopPoint.x, 300.0f);
    ShotProbe none;
    none.start = none.end = Vector3(1, 2, 5000, 0);
    none.mask = 0xC72C19A3;
    SHOT_Probe(none);
    EXPECT_EQ(none.direction.x, 0.0f);
    EXPECT_EQ(none.direction.y, 0.0f);
    EXPECT_EQ(none.direction.z, 0.0f);
}

// A capsule of an instance with a physics proxy and no surface record: 24
// for a player, else its query-400 answer or 23.
TEST_F(ShotProbeTest, AProxyWithoutASurfaceRecordTakesThePlayersMaterial) {
    test_players::SetPlayers(1);
    Instance* player = Holder();
    Instance* other = Holder();
    test_players::Place(0, player);
    int32_t dummy = 0;
    player->physicsProxy = other->physicsProxy = reinterpret_cast<PhysicsProxy*>(&dummy);
    struct Case {
        Instance* owner;
        uint8_t material;
    } cases[] = {{player, kShotMaterialPlayer}, {other, kShotMaterialDefault}};
    for (const Case& c : cases) {
        Geometry* g = GetMultibodySystem().CreateGeometry();
        ASSERT_NE(g, nullptr);
        GeometryOwner owner;
        owner.owner = c.owner;
        g->SetUserData(&owner);
        g->SetCollisionClass(6);
        g->InitCapsule(20.0f, 10.0f, Vector3(150, 0, 5000, 0), qel::kQuatIdentity);
        ShotProbe p;
        p.start = Vector3(0, 0, 5000, 0);
        p.end = Vector3(300, 0, 5000, 0);
        p.mask = 0xC72C19A3;
        EXPECT_TRUE(SHOT_Probe(p));
        EXPECT_EQ(p.materialB, c.material);
        EXPECT_EQ(p.materialA, -1);
        EXPECT_EQ(p.hitObject, c.owner);
        g->SetUserData(nullptr);
        GetMultibodySystem().DestroyGeometry(g);
    }
    player->physicsProxy = other->physicsProxy = nullptr;
    test_players::SetPlayers(0);
}

// A floor normal gives the impact no rotation; a wall facing x turns it a
// quarter about y.
TEST(ShotImpact, TheRotationFollowsTheSurfaceNormal) {
    const Vector3 floor = SHOT_ImpactRotation(Vector3(0, 0, 1, 0));
    EXPECT_EQ(floor.x, 0.0f);
    EXPECT_EQ(floor.y, 0.0f);
    EXPECT_EQ(floor.z, 0.0f);
    const Vector3 wall = SHOT_ImpactRotation(Vector3(1, 0, 0, 0));
    EXPECT_NEAR(wall.y, 1.5707963f, 1e-6f);
}

// A spread of 10 keeps every aim within 5 degrees each way; none, or an aim
// straight up, leaves the target.
TEST(ShotSpread, TheAimStaysWithinHalfTheSpread) {
    const Vector3 origin(0, 0, 0, 0);
    for (int32_t i = 0; i < 200; ++i) {
        Vector3 target(100, 0, 0, 0);
        SHOT_SpreadAim(origin, target, 10.0f);
        const float yaw = std::atan2(target.y, target.x) * 57.29578f;
        const float pitch = std::atan2(target.z, std::sqrt(target.x * target.x + target.y * target.y)) * 57.29578f;
        EXPECT_LE(std::fabs(yaw), 5.0001f);
        EXPECT_LE(std::fabs(pitch), 5.0001f);
        EXPECT_NEAR(std::sqrt(target.x * target.x + target.y * target.y + target.z * target.z), 100.0f, 1e-3f);
    }
    Vector3 same(100, 0, 0, 0);
    SHOT_SpreadAim(origin, same, 0.0f);
    EXPECT_EQ(same.x, 100.0f);
    Vector3 up(0, 0, 100, 0);
    SHOT_SpreadAim(origin, up, 10.0f);
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 0.0f);
    EXPECT_EQ(up.z, 100.0f);
    Vector3 nothing(0, 0, 0, 0);
    SHOT_SpreadAim(origin, nothing, 10.0f);
    EXPECT_FALSE(std::isnan(nothing.x));
}

}  // namespace

#include "objects/small/weapon_fire.h"

namespace {

// A three-pellet fan of half-angle 10 turns the pellets by -10, 0 and +10
// degrees; a one-pellet shot in mode 1 is not turned; mode 2 stays within
// the half-angle.
TEST(WeaponSpread, AFanSpreadsItsPelletsEvenly) {
    WeaponShotDefinition shot{};
    shot.spreadMode = 1;
    shot.spreadHalfAngle = 10.0f;
    shot.pelletCount = 3;
    const qel::Vector4 launch(0, 0, 0, 0), aim(0, 0, 0, 0);
    FireRequest request;
    const float expected[] = {-10.0f, 0.0f, 10.0f};
    for (int32_t j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(WEAPON_ApplySpread(nullptr, &request, shot, &launch, &aim, j), expected[j]) << j;
        EXPECT_NEAR(std::atan2(request.aimOffset.y, request.aimOffset.x) * 57.29578f, expected[j], 1e-4f);
    }
    shot.pelletCount = 1;
    EXPECT_EQ(WEAPON_ApplySpread(nullptr, &request, shot, &launch, &aim, 0), 0.0f);
    shot.spreadMode = 2;
    for (int32_t i = 0; i < 50; ++i) EXPECT_LE(std::fabs(WEAPON_ApplySpread(nullptr, &request, shot, &launch, &aim, 0)), 10.0f);
    shot.spreadMode = 7;
    EXPECT_EQ(WEAPON_ApplySpread(nullptr, &request, shot, &launch, &aim, 0), 0.0f);
}

// The hit log is a ring of 2048 records: the 2049th write reuses the first.
TEST(WeaponHitLog, TheRingWrapsToItsFirstRecord) {
    const qel::Vector4 p(1, 2, 3, 0);
    HitLogRecord* first = HITLOG_Add(nullptr, &p);
    for (int32_t i = 1; i < kHitLogRecords; ++i) HITLOG_Add(nullptr, nullptr);
    HitLogRecord* again = HITLOG_Add(nullptr, &p);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->point.y, 2.0f);
}

}  // namespace
