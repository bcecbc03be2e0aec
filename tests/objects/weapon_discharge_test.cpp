// A weapon's discharge: the ammunition table it reads, the speed and damage
// of its pellets, the round it spends and the projectiles it births.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/tracker/game_tracker.h"
#include "data/objects/loaded_section.h"
#include "data/objects/object_loaded.h"
#include "data/objects/object_tracker.h"
#include "data/objects/weapon_ammo_table.h"
#include "datagen/object_list_writer.h"
#include "datagen/small_family_objects.h"
#include "datagen/weapon_objects.h"
#include "instance/birth/instance_birth.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "game/combat/health_component.h"
#include "instance/model/instance_collision_shapes.h"
#include "objects/family/launch_aim.h"
#include "objects/family/projectile_data.h"
#include "physics/geometry.h"
#include "objects/small/weapon_fire.h"
#include "game/player/inventory.h"
#include "net/gear_packets.h"
#include "net/network_manager.h"
#include "objects/family/projectile_family.h"
#include "support/net_delivery.h"
#include "support/test_players.h"
#include "objects/small/weapon_object.h"
#include "objects/small/weapon_record.h"
#include "physical_birth_fixture.h"

namespace {

using qel::Vector3;

// Returned by value, so each test edits its own bytes without touching another's.
std::vector<uint8_t> Spear() { return datagen::DemoWeaponData(kObjectFamilyWeapon); }

// The result is a copy: a changed field counts only once the table is written back to the same
// offset. The bytes must reach past the whole table, so this isn't called on data cut short.
WeaponAmmoTable TableOf(const std::vector<uint8_t>& bytes) {
    WeaponAmmoTable t;
    std::memcpy(&t, bytes.data() + weapon_data::kAmmoEntries, sizeof t);
    return t;
}

// The table is refused whenever a count reaches past the data, and an entry
// of a negative shot count has no shots.
TEST(WeaponAmmoTable, CountsPastTheDataAreRefused) {
    // `sound` is what the check should say and `shots` is the count read from entry 0. A sound
    // case with -1 shots means the check passes but no entry can be found.
    struct Case {
        const char* name;
        void (*edit)(std::vector<uint8_t>&);
        bool sound;
        int32_t shots;   // entry 0's, when sound
    } cases[] = {
        {"the demo spear", [](std::vector<uint8_t>&) {}, true, 2},
        {"entries past the data",
         [](std::vector<uint8_t>& b) {
             // Only the table's leading 16-bit count changes. The data keeps its size, so 400
             // entries cannot fit.
             const uint16_t many = 400;
             std::memcpy(b.data() + weapon_data::kAmmoEntries, &many, 2);
         },
         false, 0},
        {"shots past the data",
         [](std::vector<uint8_t>& b) {
             // An entry opens with its shot count, and the demo's is 2. Claiming 3 without adding
             // bytes makes the last shot run off the end.
             const int32_t count = 3;
             std::memcpy(b.data() + TableOf(b).entries, &count, 4);
         },
         false, 0},
        {"rows past the data",
         [](std::vector<uint8_t>& b) {
             WeaponAmmoTable t = TableOf(b);
             t.rowCount = 1;
             // The row starts 8 bytes before the end, so its first byte lies inside the data and
             // its tail does not. A check of the start offset alone would let it through.
             t.rows = static_cast<uint32_t>(b.size()) - 8;
             std::memcpy(b.data() + weapon_data::kAmmoEntries, &t, sizeof t);
         },
         false, 0},
        {"rows past the data in a table without entries",
         [](std::vector<uint8_t>& b) {
             WeaponAmmoTable t = TableOf(b);
             // With no entries to walk, the rows still have to be measured: a check that stopped
             // early on an empty entry list would miss them.
             t.entryCount = 0;
             t.rowCount = 1;
             t.rows = static_cast<uint32_t>(b.size()) - 8;
             std::memcpy(b.data() + weapon_data::kAmmoEntries, &t, sizeof t);
         },
         false, 0},
        {"a negative shot count",
         [](std::vector<uint8_t>& b) {
             // The check accepts a count below zero, and the reader then reports it as 0 rather
             // than -5, so a loop over the shots runs zero times.
             const int32_t count = -5;
             std::memcpy(b.data() + TableOf(b).entries, &count, 4);
         },
         true, 0},
        {"data that ends before the table", [](std::vector<uint8_t>& b) { b.resize(weapon_data::kAmmoEntries + 4); },
         true, -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Spear();
        c.edit(bytes);
        const auto size = static_cast<uint32_t>(bytes.size());
        // The check returns null for a table it accepts, so null is compared with `sound`.
        EXPECT_EQ(WEAPON_CheckAmmoTable(bytes.data(), size) == nullptr, c.sound) << c.name;
        WeaponAmmoRow rows[kWeaponAmmoMaxRows];
        // A reader given refused data yields nothing by itself, so a caller that skipped the check
        // gets 0 rows.
        if (!c.sound) EXPECT_EQ(WEAPON_AmmoRows(bytes.data(), size, rows, kWeaponAmmoMaxRows), 0) << c.name;
        int32_t count = -1;
        const uint8_t* shots = nullptr;
        const bool found = WEAPON_AmmoEntryShots(bytes.data(), size, 0, &count, &shots);
        // Two reasons lead to "not found": a refused table, or data too short to hold a table at
        // all.
        EXPECT_EQ(found, c.sound && c.shots >= 0) << c.name;
        if (found) {
            EXPECT_EQ(count, c.shots) << c.name;
            // The demo has one entry, so index 1 is the first one out of range. This holds for the
            // negative count too, where entry 0 exists but is empty.
            EXPECT_FALSE(WEAPON_AmmoEntryShots(bytes.data(), size, 1, &count, &shots)) << c.name << ": entry 1";
        }
    }
}

// The demo entry: three bolts fanned over +-10 degrees, one hitscan round.
TEST(WeaponAmmoTable, TheDemoSpearFiresThreeBoltsAndOneRound) {
    const std::vector<uint8_t> bytes = Spear();
    int32_t count = 0;
    const uint8_t* shots = nullptr;
    ASSERT_TRUE(WEAPON_AmmoEntryShots(bytes.data(), static_cast<uint32_t>(bytes.size()), 0, &count, &shots));
    ASSERT_EQ(count, 2);
    const WeaponShotDefinition bolts = WEAPON_ShotAt(shots, 0), round = WEAPON_ShotAt(shots, 1);
    EXPECT_EQ(bolts.objectId, datagen::kDemoBoltObjectId);
    EXPECT_EQ(bolts.pelletCount, 3);
    EXPECT_EQ(bolts.spreadMode, 1);
    EXPECT_EQ(bolts.spreadHalfAngle, 10.0f);
    EXPECT_EQ(round.objectId, datagen::kDemoRoundObjectId);
    EXPECT_EQ(round.pelletCount, 1);
}

// Zero and negative speedB both count as unset. Otherwise the speed lies between the two, here 10
// to 30 although speedA is the larger, so the bounds must not depend on which field is greater.
// Fifty calls check the bounds only, not a particular value.
TEST(WeaponShot, SpeedBOfZeroGivesEveryProjectileSpeedA) {
    WeaponShotDefinition shot{};
    shot.speedA = 30.0f;
    for (const float b : {0.0f, -2.0f}) {
        shot.speedB = b;
        EXPECT_EQ(WEAPON_ShotSpeed(shot), 30.0f) << b;
    }
    shot.speedB = 10.0f;
    for (int32_t i = 0; i < 50; ++i) {
        const float s = WEAPON_ShotSpeed(shot);
        EXPECT_GE(s, 10.0f);
        EXPECT_LE(s, 30.0f);
    }
}

// Near below the range, far from exactly the range on; the falloff switch
// goes linearly between them; the override wins; the scale applies to all.
TEST(WeaponShot, DamageAtExactlyTheFalloffDistanceUsesTheFarValue) {
    WeaponShotDefinition shot{};
    WeaponShotExtras extras{};
    extras.nearDamage = 10.0f;
    extras.farDamage = 4.0f;
    // The extras lie over the first bytes of the shot, so they are copied in as raw bytes. The
    // second pair of damages has its own offsets, which must fall outside the extras, because the
    // loop below copies the extras again for each case.
    std::memcpy(&shot, &extras, sizeof extras);
    const float second[2] = {3.0f, 1.0f};
    std::memcpy(reinterpret_cast<uint8_t*>(&shot) + kShotSecondNearDamage, &second[0], 4);
    std::memcpy(reinterpret_cast<uint8_t*>(&shot) + kShotSecondFarDamage, &second[1], 4);
    FireRequest r;
    // With a near damage of 10, a far damage of 4 and a falloff distance of 100, a hit at 50 with
    // falloff gives 10 - 6 * 0.5 = 7. A continuation reads the second pair, 3 and 1. An override
    // of 6 at scale 2 gives 12, so the scale is applied after the override replaces the table's
    // damage.
    struct Case {
        float distance;
        bool falloff, continuation;
        float scale, override, expected;
    } cases[] = {
        {50.0f, false, false, 1.0f, 0.0f, 10.0f},  {100.0f, false, false, 1.0f, 0.0f, 4.0f},
        {150.0f, false, false, 1.0f, 0.0f, 4.0f},  {50.0f, true, false, 1.0f, 0.0f, 7.0f},
        {100.0f, true, false, 1.0f, 0.0f, 4.0f},   {50.0f, false, true, 1.0f, 0.0f, 3.0f},
        {150.0f, false, true, 1.0f, 0.0f, 1.0f},   {50.0f, false, false, 2.0f, 0.0f, 20.0f},
        {50.0f, false, false, 2.0f, 6.0f, 12.0f},
    };
    for (const Case& c : cases) {
        extras.falloff = c.falloff ? 1 : 0;
        // The falloff switch lives in the extras, so they must go back into the shot before each
        // call.
        std::memcpy(&shot, &extras, sizeof extras);
        r.damageScale = c.scale;
        r.damageOverride[0] = c.override;
        // The falloff distance is passed plain and the hit distance squared: 50 goes in as 2500
        // and is weighed against 100.
        EXPECT_FLOAT_EQ(WEAPON_HitscanDamage(shot, r, 100.0f, c.distance * c.distance, c.continuation), c.expected)
            << c.distance << " falloff " << c.falloff << " continuation " << c.continuation << " override "
            << c.override;
    }
}

// The discharge on a weapon whose shot objects are loaded in the tracker.
class WeaponDischarge : public PhysicalBirthTest {
protected:
    // The slots must stay consecutive from kBoltSlot, since Load stores each entry at `slot -
    // kBoltSlot` in s_slots. Another slot needs a larger array and another line in the lookup.
    static constexpr int32_t kBoltSlot = 5, kSpearSlot = 6, kRoundSlot = 7, kShapeSlot = 8;
    static constexpr uint16_t kSpearShotId = 7020, kShapeShotId = 7021;
    // The tracker entries point into these sections, so they must live until the tracker is
    // cleared. Holding them by pointer keeps each section in place when the vector grows.
    std::vector<std::unique_ptr<LoadedSection>> loaded;
    // Static because the object lookup is a lambda without captures and cannot reach a member of
    // the fixture.
    static ObjectTrackerEntry* s_slots[4];
    void SetUp() override {
        PhysicalBirthTest::SetUp();
        gGT.frameTime = 1.0f;
        // With a clock away from zero, a lastFireTime that was never written cannot pass for the
        // time of the shot.
        gGT.gameTimeMs = 5000;
        Load(kBoltSlot, datagen::kDemoBoltObjectId, datagen::DemoBoltDefinition(), false);
        Load(kSpearSlot, kSpearShotId, datagen::DemoBoltDefinition(), true);
        Load(kRoundSlot, datagen::kDemoRoundObjectId, datagen::DemoRoundDefinition(), false);
        // A shape shot: a sphere of radius 2 whose end is 10 ahead on y.
        datagen::ObjectDefinitionSpec shape = datagen::DemoRoundDefinition();
        std::vector<uint8_t>& bytes = shape.familyBytes->record;
        WeaponShotShapeBlock block{};
        block.fireType = kShotFireShapes;
        block.shapeKind = 1;
        block.shapeSize[0] = 2.0f;
        block.offset[1] = 10.0f;
        // The block starts at 0x24. Resizing first gives the copy room and makes the record end
        // exactly where the block does.
        bytes.resize(0x24 + sizeof block);
        std::memcpy(bytes.data() + 0x24, &block, sizeof block);
        Load(kShapeSlot, kShapeShotId, shape, false);
        // An id that none of the four slots holds yields null.
        INSTANCE_SetObjectLookup([](int32_t id) -> ObjectTrackerEntry* {
            if (id == datagen::kDemoBoltObjectId) return s_slots[0];
            if (id == datagen::kDemoRoundObjectId) return s_slots[2];
            if (id == kShapeShotId) return s_slots[3];
            return id == kSpearShotId ? s_slots[1] : nullptr;
        });
    }
    // The base teardown runs while the lookup and the tracker still stand. The tracker is cleared
    // here, before the fixture's members are destroyed and `loaded` frees the bytes its entries
    // point to.
    void TearDown() override {
        PhysicalBirthTest::TearDown();
        INSTANCE_SetObjectLookup(nullptr);
        ObjectTracker_Clear();
    }
    // A spear is the bolt's definition with one field changed: its kind is patched into the
    // projectile data that follows the family header, before the section is built from those
    // bytes.
    void Load(int32_t slot, uint16_t id, datagen::ObjectDefinitionSpec spec, bool spear) {
        if (spear) {
            auto& bytes = spec.familyBytes->record;
            const int32_t kind = kProjectileKindSpear;
            std::memcpy(bytes.data() + sizeof(ProjectileFamilyHeader) + offsetof(ProjectileData, kind), &kind, 4);
        }
        loaded.push_back(std::make_unique<LoadedSection>(datagen::BuildObjectSection(id, spec)));
        ObjectTrackerEntry* e = ObjectTracker_GetEntry(slot);
        e->objectData = loaded.back()->As<void>();
        e->dataSize = loaded.back()->Size();
        e->objectId = static_cast<int16_t>(id);
        e->name = "test_shot";
        // The call gets only the slot number, so the entry's data, size and id must be filled in
        // first.
        OBJECT_Loaded(slot);
        s_slots[slot - kBoltSlot] = e;
    }
    // The player's weapon whose one entry fires `shots`.
    Instance* Weapon(const std::vector<WeaponShotDefinition>& shots) {
        datagen::ObjectDefinitionSpec spec = datagen::DemoWeaponDefinition(kObjectFamilyWeapon);
        std::vector<uint8_t>& bytes = spec.familyBytes->record;
        // Cutting the record to its fixed size drops whatever followed it, so the appended entry
        // is the one the weapon fires.
        bytes.resize(weapon_data::kSize);
        datagen::AppendAmmoEntry(bytes, shots);
        return BirthObject(spec, Vector3(0, 0, 0, 0), "test_weapon", 92);
    }
    // Counts every active projectile, whoever fired it. A test that already has some must compare
    // with an earlier count.
    static int32_t Projectiles() {
        int32_t n = 0;
        for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next)
            if (INSTANCE_HasFamily(i, kFamilyProjectile)) ++n;
        return n;
    }
    // The aim lies 100 along negative y from the request's origin. The fan test and the hitscan
    // target's place at y -50 both rely on this.
    static FireRequest Request(Instance* weapon, Instance* shooter) {
        FireRequest r;
        r.weapon.Set(weapon);
        r.shooter.Set(shooter);
        r.aimOffset = qel::Vector4(0, -100, 0, 0);
        return r;
    }
};
ObjectTrackerEntry* WeaponDischarge::s_slots[4] = {};

// One discharge spends one round and births one projectile per pellet; a
// negative pellet count fires nothing.
TEST_F(WeaponDischarge, EachPelletOfTheEntryIsBornAndOneRoundIsSpent) {
    // The second shot's -2 pellets must add nothing rather than subtract: the result is 3, not 1.
    Instance* w = Weapon({datagen::DemoShot(datagen::kDemoBoltObjectId, 3, 1, 10.0f),
                          datagen::DemoShot(datagen::kDemoBoltObjectId, -2, 0, 0.0f)});
    ASSERT_NE(w, nullptr);
    WeaponRecord* record = WEAPON_GetRecord(w);
    ASSERT_NE(record, nullptr);
    const int32_t rounds = record->shotCounter;
    FireRequest r = Request(w, nullptr);
    EXPECT_EQ(WEAPON_Fire(w, &r), 3);
    EXPECT_EQ(Projectiles(), 3);
    // Three projectiles cost one round: the counter goes down per discharge, not per pellet or per
    // shot of the entry.
    EXPECT_EQ(record->shotCounter, rounds - 1);
    EXPECT_EQ(record->lastFireTime, gGT.gameTimeMs);
    EXPECT_EQ(r.launched, 1);
    EXPECT_EQ(r.originFromMuzzle, 1) << "the demo spear fires from its muzzle";
}

// A fan of three turns the aim by -10, 0 and +10 degrees about the way from
// the launch to the aim: every bolt heads the aim's way, each of its own
// pellet's turn, none turned twice by the pellets before it.
TEST_F(WeaponDischarge, AFanOfBoltsSpreadsAboutTheAim) {
    Instance* w = Weapon({datagen::DemoShot(datagen::kDemoBoltObjectId, 3, 1, 10.0f)});
    ASSERT_NE(w, nullptr);
    FireRequest r = Request(w, nullptr);
    ASSERT_EQ(WEAPON_Fire(w, &r), 3);
    // The discharge writes the launch point and the origin back into the request, so they can be
    // read only after firing.
    const Vector3 launch(r.launchPoint.x, r.launchPoint.y, r.launchPoint.z, 0.0f);
    // This is the yaw of the unspread aim in degrees. If the launch lay at the origin it would be
    // atan2(-100, 0), or -90, and the fan would head for -100, -90 and -80, well away from the
    // wrap at 180.
    const float aimYaw = std::atan2(r.origin.y - 100.0f - launch.y, r.origin.x - launch.x) * 57.29578f;
    std::vector<float> turns;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next) {
        const ProjectileRecord* p = INSTANCE_HasFamily(i, kFamilyProjectile) ? PROJECTILE_GetRecord(i) : nullptr;
        if (p == nullptr) continue;
        turns.push_back(std::atan2(p->aimPoint.y - launch.y, p->aimPoint.x - launch.x) * 57.29578f - aimYaw);
    }
    ASSERT_EQ(turns.size(), 3u);
    // The order of the active list says nothing about pellet order, so the turns are sorted first.
    // Were each turn added to the one before, they would come out as -10, -10 and 0 and fail here.
    std::sort(turns.begin(), turns.end());
    const float fan[] = {-10.0f, 0.0f, 10.0f};
    for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(turns[j], fan[j], 1e-3f) << j;
}

// The aim point of a launch leads a moving target by the time the shot's
// speed takes to reach it; a still or missing target, or no speed, keeps
// the stored aim.
TEST(WeaponAim, TheAimLeadsAMovingTargetByTheFlightTime) {
    Instance target;
    target.serial = 1;
    FireRequest r;
    r.aimOffset = qel::Vector4(100.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 launch(0.0f, 0.0f, 0.0f, 0.0f);
    // The first case flies 100 units at 50, which takes 2 seconds, and a target moving at 10 is
    // then 20 further on. The time comes from the distance to the unled aim. Each other case takes
    // away one input: the motion, the target or the speed, where a speed of 0 must not be divided
    // by.
    struct Case {
        bool withTarget;
        float vy, speed, expectY;
    } cases[] = {{true, 10.0f, 50.0f, 20.0f}, {true, 0.0f, 50.0f, 0.0f}, {false, 10.0f, 50.0f, 0.0f},
                 {true, 10.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        // The velocity is stored as consecutive components, so + 1 is y. It is set even when the
        // request has no target, to show that it then has no effect.
        target.motion[kInstanceMotionVelocity + 1] = c.vy;
        r.target.Set(c.withTarget ? &target : nullptr);
        r.speed[0] = c.speed;
        const Vector3 aim = ComputeAttackAimPoint(r, launch);
        EXPECT_FLOAT_EQ(aim.x, 100.0f);
        EXPECT_FLOAT_EQ(aim.y, c.expectY) << c.withTarget << " " << c.vy << " " << c.speed;
    }
}

// A hitscan round whose player target turned it aside tells that player
// with message 431 and a hit record {weapon, the way it was turned}; one
// not turned tells nothing.
TEST_F(WeaponDischarge, ADeflectedRoundTellsItsPlayerTarget) {
    Instance* w = Weapon({datagen::DemoShot(datagen::kDemoRoundObjectId, 1, 0, 0.0f)});
    ASSERT_NE(w, nullptr);
    Instance* target = BirthObject(datagen::DemoRoundDefinition(), Vector3(500, 0, 0, 0), "target", 94);
    ASSERT_NE(target, nullptr);
    test_players::SetPlayers(1);
    ASSERT_NE(test_players::Place(0, target), nullptr);
    // Static because the message handler below captures nothing. It therefore outlives the test
    // and is emptied before use.
    static std::vector<const HitLogRecord*> told;
    told.clear();
    const auto saved = target->messageHandler;
    target->messageHandler = [](Instance*, int32_t m, uintptr_t data) -> uintptr_t {
        // The message's data is an address, and it is looked up in the hit log while the message
        // is being handled.
        if (m == kWeaponMessageDeflected) told.push_back(HITLOG_Find(reinterpret_cast<const void*>(data)));
        return 0;
    };
    FireRequest r = Request(w, nullptr);
    r.target.Set(target);
    const WeaponShotDefinition shot = datagen::DemoShot(datagen::kDemoRoundObjectId, 1, 0, 0.0f);
    HitscanQuery q;
    q.start = Vector3(0, 0, 0, 0);
    q.end = Vector3(0, -100, 0, 0);
    // The hitscan step is called directly with a prepared query, so the test decides whether the
    // round was turned instead of having to stage a deflection.
    WEAPON_FireHitscan(shot, nullptr, &r, &q);
    EXPECT_TRUE(told.empty()) << "not turned";
    // A fresh query keeps anything the first round left behind out of the second. A deflection
    // that isn't zero is what marks the round as turned.
    q = HitscanQuery{};
    q.end = Vector3(0, -100, 0, 0);
    q.deflection = Vector3(0, 1, 0, 0);
    WEAPON_FireHitscan(shot, nullptr, &r, &q);
    ASSERT_EQ(told.size(), 1u);
    ASSERT_NE(told[0], nullptr) << "the data is a record of the hit log";
    EXPECT_EQ(told[0]->instance, w);
    // For a deflected round the record's point carries the deflection, here (0, 1, 0), and not a
    // place in the world.
    EXPECT_EQ(told[0]->point.y, 1.0f);
    target->messageHandler = saved;
    test_players::Place(0, nullptr);
    PlayerManager::Destroy();
}

// A spear whose weapon's owner is driven from the partner's machine is not
// born here; one of a locally driven owner is.
TEST_F(WeaponDischarge, ARemotePartnersSpearIsNotBornLocally) {
    Instance* w = Weapon({datagen::DemoShot(kSpearShotId, 1, 0, 0.0f)});
    Instance* owner = BirthObject(datagen::DemoWeaponDefinition(39), Vector3(10, 0, 0, 0), "owner", 93);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(owner, nullptr);
    w->attachment.parentInstance = owner;
    InstanceNetworkController* remote = reinterpret_cast<InstanceNetworkController*>(owner);   // never read: only its presence counts
    owner->netController = remote;
    FireRequest r = Request(w, owner);
    WEAPON_Fire(w, &r);
    EXPECT_EQ(Projectiles(), 0);
    owner->netController = nullptr;
    // The clock moves on before the same weapon fires again, so the second discharge does not
    // share its time with the first.
    gGT.gameTimeMs += 1000;
    WEAPON_Fire(w, &r);
    EXPECT_EQ(Projectiles(), 1);
    // The weapon is released from its owner before the teardown takes both away.
    w->attachment.parentInstance = nullptr;
}

// A spear its thrower's machine announces flies here as one copy under the
// packet's id, from the packet's position along its direction, and nothing
// goes back. That copy's own explosion is told under the same id; the
// thrower's spear switches silently on the partner's word.
TEST_F(WeaponDischarge, APartnersSpearFliesHereUnderItsIdAndOnlyItsOwnSwitchesAreTold) {
    NetworkManagerPC* network = CreateNetworkManager();
    network->SetSession(true, true, 1);
    // These handlers are static members of the packet classes, so they outlast the network manager
    // and are reset by hand at the end.
    PROJECTILE_InstallSpearPacketHandlers();
    Instance* w = Weapon({datagen::DemoShot(kSpearShotId, 1, 0, 0.0f)});
    Instance* owner = BirthObject(datagen::DemoWeaponDefinition(39), Vector3(10, 0, 0, 0), "owner", 93);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(owner, nullptr);
    w->attachment.parentInstance = owner;
    test_players::SetPlayers(1);
    Player* thrower = test_players::Place(0, owner);
    ItemEntry held;
    held.first.Set(w);
    thrower->m_inventory->lists[1].entries.Append(held);
    // The weapon must be the current item of list 1. The packet announced for this machine's own
    // throw names that list, which is checked below.
    thrower->m_inventory->lists[1].current = thrower->m_inventory->lists[1].entries.Count() - 1;
    // The owner is now known as 300 on the network, which is the thrower id the delivered packets
    // carry.
    ASSERT_NE(network->CreatePlayerRemoteController(owner, 300), nullptr);
    // Taking the sent packets also empties the queue, so each call reports only what was sent
    // since the last one.
    const auto sentIds = [&] {
        std::vector<int32_t> ids;
        for (const auto& packet : network->TakeSentPackets()) ids.push_back(packet->Id());
        return ids;
    };

    // No controller here has the id 999, so the packet is dropped without a birth.
    NET_Deliver(SpearPacket(301, 999, kSpearShotId, 0, qel::Vector4(), qel::Vector4(5, 6, 7, 0),
                            qel::Vector4(0, -40, 0, 0), 1.0f));
    EXPECT_EQ(Projectiles(), 0) << "a thrower nobody has here";
    NET_Deliver(SpearPacket(301, 300, kSpearShotId, 0, qel::Vector4(1, 2, 3, 1), qel::Vector4(5, 6, 7, 0),
                            qel::Vector4(0, -40, 0, 0), 1.0f));
    ASSERT_EQ(Projectiles(), 1);
    Instance* copy = nullptr;
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next)
        if (INSTANCE_HasFamily(i, kFamilyProjectile)) copy = i;
    // The copy has a network controller and no local one: it answers to the partner's id and is
    // not announced as a throw of this machine.
    ASSERT_NE(copy->netController, nullptr);
    EXPECT_EQ(copy->netController->networkId, 301);
    EXPECT_EQ(copy->localController, nullptr);
    EXPECT_FLOAT_EQ(copy->position.x, 5.0f);
    EXPECT_FLOAT_EQ(copy->position.z, 7.0f);
    EXPECT_EQ(sentIds(), std::vector<int32_t>{}) << "no spear of its own";
    // Where the thrower's spear stuck: the copy's record takes it as it came.
    NET_Deliver(SpearAttachPacket(301, 0xFFFF, qel::Vector4(8, 9, 10, 0)));
    ASSERT_NE(PROJECTILE_GetRecord(copy), nullptr);
    EXPECT_EQ(PROJECTILE_GetRecord(copy)->reportedStuckToNetId, 0xFFFF);
    EXPECT_FLOAT_EQ(PROJECTILE_GetRecord(copy)->reportedPosition.x, 8.0f);
    // The report is only stored and flagged at this point.
    EXPECT_EQ(PROJECTILE_GetRecord(copy)->resyncPending, 1);
    EXPECT_TRUE(PROJECTILE_Explode(copy, false));
    const auto sent = network->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->Id(), SpearExplodePacket::kWireId);
    // The cast relies on the id check just above it.
    EXPECT_EQ(static_cast<const SpearExplodePacket*>(sent[0].get())->SpearId(), 301);

    // This machine's own throw: a local controller, and the packet with it.
    network->DropController(owner->netController);
    owner->netController = nullptr;
    owner->localController = network->CreateLocalControllerForInstance(owner, false);
    ASSERT_NE(owner->localController, nullptr);
    gGT.gameTimeMs += 1000;
    FireRequest r = Request(w, owner);
    // The exploded copy may still be in the active list, so the new spear is counted against this
    // number and not against zero.
    const int32_t before = Projectiles();
    WEAPON_Fire(w, &r);
    ASSERT_EQ(Projectiles(), before + 1);
    std::unique_ptr<Packet> announced;
    // The packet is moved out of the temporary list, which is destroyed with everything else in it
    // when the loop ends.
    for (auto& packet : network->TakeSentPackets())
        if (packet->Id() == SpearPacket::kWireId) announced = std::move(packet);
    ASSERT_NE(announced, nullptr);
    const auto* spear = static_cast<const SpearPacket*>(announced.get());
    EXPECT_EQ(spear->ThrowerId(), owner->localController->networkId);
    EXPECT_EQ(spear->InventoryList(), 1);
    EXPECT_EQ(spear->ObjectId(), kSpearShotId);
    EXPECT_FLOAT_EQ(spear->Factor(), 1.0f);
    Instance* own = nullptr;
    // The spear is found by the id the packet announced, which also proves that the packet and the
    // local controller agree on it.
    for (Instance* i = INSTANCE_FirstActive(); i != nullptr; i = i->next)
        if (i->localController != nullptr && i->localController->networkId == spear->SpearId()) own = i;
    ASSERT_NE(own, nullptr);
    const qel::Vector4 d = spear->Direction();
    EXPECT_GT(d.x * d.x + d.y * d.y + d.z * d.z, 0.0f) << "the speed rides on the direction";
    // This is the opposite of the copy above: an explosion that arrives by packet changes the
    // state but sends nothing, or the two machines would echo each other.
    NET_Deliver(SpearExplodePacket(spear->SpearId()));
    EXPECT_STREQ(PROJECTILE_StateName(own), "exploded");
    EXPECT_EQ(sentIds(), std::vector<int32_t>{}) << "the partner's word is not sent back";

    // The attachment, inventory entry and player place all refer to instances the teardown
    // removes, so they are undone first.
    w->attachment.parentInstance = nullptr;
    thrower->m_inventory->lists[1].entries.Clear();
    test_players::Place(0, nullptr);
    SpearPacket::s_receiveHandler = nullptr;
    SpearExplodePacket::s_receiveHandler = nullptr;
    SpearFadePacket::s_receiveHandler = nullptr;
    SpearAttachPacket::s_receiveHandler = nullptr;
    DestroyNetworkManager();
    PlayerManager::Destroy();
}

// A hitscan round hits what stands on its way and hurts it, never its own
// shooter; the hit goes to the weapon and the shooter as message 312.
TEST_F(WeaponDischarge, AHitscanRoundHurtsWhatItHitsButNotTheShooter) {
    Instance* w = Weapon({datagen::DemoShot(datagen::kDemoRoundObjectId, 1, 0, 0.0f)});
    // The target stands at y -50, halfway along the round's way from 0 to -100, and its sphere of
    // radius 5 lies across that line.
    Instance* target = BirthObject(datagen::DemoRoundDefinition(), Vector3(0, -50, 0, 0), "target", 94);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(target, nullptr);
    const ShapeDef sphere{1, 5.0f, 0, 0};
    const qel::Vector4 centre(0, 0, 0, 0);
    // Of the object-data class, which every ray meets.
    ASSERT_NE(INSTANCE_CreateCollisionShape(0, &sphere, &centre, nullptr, target, 1, 6, 0, 0, 1.0f, 1), nullptr);
    qel::HealthComponent health;
    health.m_owner = target;
    health.m_health = health.m_maximum = 100;
    target->health = &health;
    FireRequest r = Request(w, nullptr);
    ASSERT_EQ(WEAPON_Fire(w, &r), 1);
    EXPECT_EQ(health.m_health, 100 - static_cast<int32_t>(datagen::kDemoRoundDamage));
    // The same request is used again with the target as the shooter. The round still counts as
    // fired, so the discharge returns 1, but the health stays where the first hit left it.
    r.shooter.Set(target);
    gGT.gameTimeMs += 1000;
    ASSERT_EQ(WEAPON_Fire(w, &r), 1);
    EXPECT_EQ(health.m_health, 100 - static_cast<int32_t>(datagen::kDemoRoundDamage)) << "the shooter takes nothing";
    // The component is a local of this test, so the instance must let go of it before it goes out
    // of scope.
    target->health = nullptr;
}

// A shape shot builds its sphere on the weapon (class 13, its centre one
// radius below the offset's end) and fires no other while it stands.
TEST_F(WeaponDischarge, AShapeShotBuildsOneShapeWhileNoneStands) {
    Instance* w = Weapon({datagen::DemoShot(kShapeShotId, 1, 0, 0.0f)});
    ASSERT_NE(w, nullptr);
    FireRequest r = Request(w, nullptr);
    ASSERT_EQ(WEAPON_Fire(w, &r), 1);
    WeaponRecord* record = WEAPON_GetRecord(w);
    ASSERT_EQ(record->shapes.Count(), 1);
    const Geometry* g = record->shapes[0];
    EXPECT_EQ(g->collisionClass, 13);
    // The offset ends at 10 and the radius is 2, so the centre sits at 10 - 2 = 8 above the weapon
    // on y.
    EXPECT_NEAR(g->worldPosition.y, w->position.y + 8.0f, 1e-4f);
    gGT.gameTimeMs += 1000;
    WEAPON_Fire(w, &r);
    EXPECT_EQ(record->shapes.Count(), 1);
}

// A table that runs past the weapon's data is refused when the weapon is
// set up: it fires nothing.
TEST_F(WeaponDischarge, ARefusedTableFiresNothing) {
    datagen::ObjectDefinitionSpec spec = datagen::DemoWeaponDefinition(kObjectFamilyWeapon);
    std::vector<uint8_t>& bytes = spec.familyBytes->record;
    // The entry claims 90 shots without the bytes to hold them. The weapon is still born, and the
    // refusal shows only as a flag in its record.
    const int32_t count = 90;
    std::memcpy(bytes.data() + TableOf(bytes).entries, &count, 4);
    Instance* w = BirthObject(spec, Vector3(0, 0, 0, 0), "test_weapon", 92);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(WEAPON_GetRecord(w)->ammoRefused, 1);
    FireRequest r = Request(w, nullptr);
    EXPECT_EQ(WEAPON_Fire(w, &r), 0);
    EXPECT_EQ(Projectiles(), 0);
}

}  // namespace
