// A player's melee combat slots: blocked sectors and their wrap, the request
// queue and its service order, the rebuild and refresh timers, sector marks
// and the slot map over an open floor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "ai/game_time.h"
#include "ai/melee_position.h"
#include "game/player/combat_slots.h"
#include "game/player/player_object_check.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_query.h"
#include "../../support/test_players.h"
#include "sc_test_data.h"

namespace {

float g_radius = 0.0f;
// Stands in for an instance's query handler. It answers only the attach radius query, by writing
// the radius into the second float of the shared query data and returning 1. Any other query gets
// 0 and leaves that data untouched.
uintptr_t RadiusQuery(Instance*, int32_t query) {
    if (query != kQueryAttachRadius) return 0;
    float* record = reinterpret_cast<float*>(INSTANCE_GetQueryData());
    record[1] = g_radius;
    return 1;
}

// Enemies the test knows: each one's record, and whether its slot choice
// succeeds.
std::map<const Instance*, MeleePositionRecord>* g_records = nullptr;
// The service functions below are free functions and cannot see the fixture's members, so they
// reach its maps through these pointers. They are valid only between SetUp and TearDown.
std::map<const Instance*, bool>* g_serves = nullptr;
int g_tries = 0;

// An instance without an entry yields null, which is how a test presents an attacker that has no
// melee record. Entries of a std::map keep their address when others are added, so a returned
// pointer stays good while its entry exists.
MeleePositionRecord* RecordOf(Instance* enemy) {
    auto it = g_records->find(enemy);
    return it != g_records->end() ? &it->second : nullptr;
}
// Counts each attempt, so a test can tell a request that was tried and refused from one that was
// never tried. The lookup adds false for an enemy that is not listed, which makes refusal the
// default.
bool TryChoice(Instance* enemy, MeleePositionRecord&, CombatSlots&) {
    ++g_tries;
    return (*g_serves)[enemy];
}

// Fixture for the slots of one player and up to three enemies. The melee services and the game
// time are global, so both are reset before and after each test; otherwise hooks or a clock from
// one test would reach the next.
class CombatSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_records = &records;
        g_serves = &serves;
        g_tries = 0;
        g_radius = 0.0f;
        GetEnemyMeleeServices() = EnemyMeleeServices{};
        GetCurrentGameTime() = GameTime{0, 1000};
        player.serial = 1;
        // The enemies get serials 10, 11 and 12, different from each other and from the player's
        // 1. Tests rely on them: one bars serial 11 from fighting, another makes a handle stale
        // with serial 99.
        for (int i = 0; i < 3; ++i) enemies[i].serial = 10 + i;
    }
    void TearDown() override {
        GetEnemyMeleeServices() = EnemyMeleeServices{};
        GetCurrentGameTime() = GameTime{};
        g_records = nullptr;
        g_serves = nullptr;
    }
    // Left out of SetUp on purpose, because some tests need the slots to run without these hooks
    // or with only one of them.
    void InstallEnemies() {
        EnemyMeleeServices& s = GetEnemyMeleeServices();
        s.positionRecord = RecordOf;
        s.trySlotChoice = TryChoice;
    }
    // A queued request of enemy i in the given state.
    CombatSlots::Request RequestOf(int i) {
        // The request carries only the two handles. The state that decides how the queue treats it
        // lives in the enemy's record, so a test sets that separately.
        CombatSlots::Request r;
        r.attacker.Set(&enemies[i]);
        r.target.Set(&player);
        return r;
    }

    Instance player;
    Instance enemies[3];
    std::map<const Instance*, MeleePositionRecord> records;
    std::map<const Instance*, bool> serves;
};

TEST(CombatSlotSectors, AnglesMapOntoThirtyTwoSectorsAndNegativeOnesWrap) {
    constexpr float kStep = CombatSlots::kSectorAngle;
    // An angle goes to the nearest sector, not the one below: 0.49 of a step is still 0 and 0.51
    // is 1. The result then wraps to 0..31, so -0.51 of a step rounds to -1 and becomes 31, 31.6
    // steps round to 32 and become 0, and -100 steps become -100 + 128 = 28.
    struct Case {
        float angle;
        int32_t sector;
    } cases[] = {
        {0.0f, 0},          {kStep, 1},           {kStep * 0.49f, 0},     {kStep * 0.51f, 1},
        {-kStep, 31},       {-kStep * 2.0f, 30},  {-kStep * 0.51f, 31},   {kStep * 31.6f, 0},
        {-3.14159265f, 16}, {-100.0f * kStep, 28},
    };
    for (const Case& c : cases) {
        const int32_t s = CombatSlots::SectorOfAngle(c.angle);
        EXPECT_EQ(s, c.sector) << c.angle;
        EXPECT_GE(s, 0);
        EXPECT_LT(s, 32);
    }
    // These quotients are far outside the range of int32_t, where a plain float to integer
    // conversion is undefined in C++. Which sector comes out does not matter, only that it can
    // index 32 entries.
    for (float huge : {1e30f, -1e30f, 3.4e38f}) {
        EXPECT_GE(CombatSlots::SectorOfAngle(huge), 0);
        EXPECT_LT(CombatSlots::SectorOfAngle(huge), 32);
    }
    EXPECT_EQ(CombatSlots::SectorOfAngle(std::nanf("")), 0);
}

TEST(CombatSlotSectors, BlockedRangesAreCentredAndWrapRoundSectorZero) {
    // The range starts at the sector minus half the width, rounded down, so an even width reaches
    // one further to the lower side: width 4 at sector 0 starts at -2, which is 30, and ends at 1.
    // A width of 0 blocks nothing, and one above 32 blocks the whole ring.
    struct Case {
        int32_t sector, width;
        uint32_t mask;
    } cases[] = {
        {0, 1, 0x1u},
        {0, 3, 0x1u | 0x2u | 0x80000000u},                       // 31, 0, 1
        {0, 5, 0x7u | 0xC0000000u},                              // 30, 31, 0, 1, 2
        {0, 4, 0x3u | 0xC0000000u},                              // 30, 31, 0, 1
        {31, 3, 0x1u | 0xC0000000u},                             // 30, 31, 0
        {10, 2, (1u << 9) | (1u << 10)},
        {-1, 1, 0x80000000u},                                    // a negative sector wraps too
        {5, 0, 0u},
        {5, 40, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        uint32_t mask = 0;
        CombatSlots::BlockSectors(mask, c.sector, c.width);
        EXPECT_EQ(mask, c.mask) << c.sector << " width " << c.width;
    }
}

TEST_F(CombatSlotsTest, SectorWidthFollowsTheRadiusAndStaysInRange) {
    CombatSlots slots(&player);
    Instance other;
    other.serial = 5;
    other.queryHandler = RadiusQuery;
    g_radius = 0.0f;
    // A radius of 0 and a missing instance both still give a width of one sector, never zero.
    EXPECT_EQ(slots.SectorsForRadius(&other, 0.0f), 1);
    EXPECT_EQ(slots.SectorsForRadius(nullptr, 0.0f), 1);
    g_radius = 100.0f;
    const int32_t narrow = slots.SectorsForRadius(&other, 0.0f);
    g_radius = 400.0f;
    const int32_t wide = slots.SectorsForRadius(&other, 0.0f);
    EXPECT_GT(wide, narrow);
    g_radius = 1e9f;
    EXPECT_LE(slots.SectorsForRadius(&other, 0.0f), 32);
    // A NaN as the second argument must give the same width as 0.
    EXPECT_EQ(slots.SectorsForRadius(&other, std::nanf("")), slots.SectorsForRadius(&other, 0.0f));
}

TEST_F(CombatSlotsTest, AnotherPlayerNearbyBlocksSectorsCentredOnItsDirection) {
    test_players::SetPlayers(2);
    Instance self, other;
    self.serial = 1;
    other.serial = 2;
    other.queryHandler = RadiusQuery;
    g_radius = 313.0f;   // five sectors seen from the default ring
    test_players::Place(0, &self);
    test_players::Place(1, &other);
    CombatSlots slots(&self);
    EXPECT_EQ(slots.SectorsForRadius(&other, 0.0f), 5);
    // With a width of five, each mask covers two sectors on either side of the other player's
    // direction. At y = -20 the angle is about -0.34 of a step and rounds to 0; at y = -62 it is
    // about -1.04 steps and becomes 31. In the last case the flat distance is only 600, but with
    // the height it is 1000, past the limit.
    struct Case {
        qel::Vector3 at;
        uint32_t blocked;
    } cases[] = {
        {{300.0f, 0.0f, 0.0f}, 0x7u | 0xC0000000u},      // sector 0: 30, 31, 0, 1, 2
        {{300.0f, -20.0f, 0.0f}, 0x7u | 0xC0000000u},    // a small negative angle is still sector 0
        {{300.0f, -62.0f, 0.0f}, 0x3u | 0xE0000000u},    // sector 31: 29, 30, 31, 0, 1
        {{0.0f, 500.0f, 0.0f}, 0x1Fu << 6},              // sector 8
        {{949.0f, 0.0f, 0.0f}, 0u},                      // just past the limit: too far
        {{600.0f, 0.0f, 800.0f}, 0u},                    // height counts in the distance
    };
    for (const Case& c : cases) {
        other.position = c.at;
        // Junk bits are put in before each update to prove that the mask is built anew. The cases
        // that are too far away would otherwise keep the old bits and not reach 0.
        slots.blocked = 0xDEADu;
        slots.UpdateBlockedSectors();
        EXPECT_EQ(slots.blocked, c.blocked) << c.at.x << " " << c.at.y;
    }
    // Both players are locals of this test, so the player table must let go of them before they
    // are destroyed.
    test_players::Place(0, nullptr);
    test_players::Place(1, nullptr);
    PlayerManager::Destroy();
}

TEST_F(CombatSlotsTest, ABlockedFirstRequestStopsTheQueueForTheFrame) {
    InstallEnemies();
    for (int i = 0; i < 3; ++i) records[&enemies[i]].state = kMeleePositionWaiting;
    serves[&enemies[0]] = false;
    serves[&enemies[1]] = true;
    serves[&enemies[2]] = true;
    CombatSlots slots(&player);
    for (int i = 0; i < 3; ++i) slots.queue.Append(RequestOf(i));

    slots.ProcessQueue();
    // Order in the queue is a promise: enemies 1 and 2 would have been accepted, but they may not
    // overtake the refused first request. All three stay queued for the next call.
    EXPECT_EQ(g_tries, 1);   // the later ones were not even tried
    ASSERT_EQ(slots.queue.Count(), 3);
    EXPECT_EQ(slots.queue[0].attacker.Get(), &enemies[0]);
    EXPECT_EQ(records[&enemies[1]].state, kMeleePositionWaiting);

    serves[&enemies[0]] = true;
    // Once the first request succeeds, the same call goes on through the rest, so one pass empties
    // the queue and grants three positions.
    slots.ProcessQueue();
    EXPECT_TRUE(slots.queue.IsEmpty());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(records[&enemies[i]].state, kMeleePositionPlaced);
    EXPECT_EQ(slots.granted, 3);
}

TEST_F(CombatSlotsTest, QueueServiceByState) {
    InstallEnemies();
    // Only a waiting request is worth a slot choice. New and placed ones leave the queue silently,
    // and an unknown state leaves it with a message naming the number. In no case here is the
    // record's state changed or a choice tried.
    struct Case {
        int32_t state;
        bool removed;
        int32_t stateAfter;
        const char* diagnostic;
    } cases[] = {
        {kMeleePositionNew, true, kMeleePositionNew, ""},
        {kMeleePositionPlaced, true, kMeleePositionPlaced, ""},
        {7, true, 7, "unhandled melee position state 7 in queue"},
        {-3, true, -3, "unhandled melee position state -3 in queue"},
    };
    for (const Case& c : cases) {
        records[&enemies[0]].state = c.state;
        CombatSlots slots(&player);
        slots.queue.Append(RequestOf(0));
        slots.ProcessQueue();
        EXPECT_EQ(slots.queue.IsEmpty(), c.removed) << c.state;
        EXPECT_EQ(records[&enemies[0]].state, c.stateAfter);
        EXPECT_STREQ(slots.lastDiagnostic, c.diagnostic);
        EXPECT_EQ(g_tries, 0);
    }
    // A dead attacker, or one that is no enemy with a record, is dropped.
    CombatSlots slots(&player);
    // Only enemy 0 was given a record above, so the lookup for enemy 1 returns null.
    slots.queue.Append(RequestOf(1));   // no record
    CombatSlots::Request dead = RequestOf(0);
    // The handle still points at enemy 0, but its serial no longer matches the instance's 10, so
    // it has to count as dead even though enemy 0 does have a record.
    dead.attacker.serial = 99;          // the instance was recycled
    slots.queue.Append(dead);
    slots.ProcessQueue();
    EXPECT_TRUE(slots.queue.IsEmpty());
}

TEST_F(CombatSlotsTest, TwoRebuildsWithinFifteenUnitsAreRefused) {
    CombatSlots slots(&player);
    GetCurrentGameTime() = GameTime{0, 1000};
    slots.Update();
    EXPECT_EQ(slots.rebuilds, 1);
    // Time since the last rebuild adds up over the steps: 1, 14 and 14.5 are too early, and 15
    // exactly is enough. The count then starts again, so 14.75 is refused and the next 0.25
    // reaches 15. All these values are exact in binary, so the limit is hit without rounding.
    struct Step {
        float advance;
        int32_t rebuilds;
    } steps[] = {{1.0f, 1}, {13.0f, 1}, {0.5f, 1}, {0.5f, 2}, {14.75f, 2}, {0.25f, 3}};
    for (const Step& s : steps) {
        GetCurrentGameTime().Add(s.advance);
        slots.Update();
        EXPECT_EQ(slots.rebuilds, s.rebuilds) << s.advance;
    }
}

TEST_F(CombatSlotsTest, RebuildQueuesAttackersThatMayFightAndSortsByRing) {
    InstallEnemies();
    // Serial 11 is enemy 1, the one that must be left out of the rebuilt queue and set back to the
    // new state.
    bool (*noFight)(Instance*) = [](Instance* e) { return e->serial != 11; };
    GetEnemyMeleeServices().mayFight = noFight;
    records[&enemies[0]].ring = 2;
    records[&enemies[1]].ring = 0;   // may not fight
    records[&enemies[2]].ring = 1;
    for (auto& [e, r] : records) r.state = kMeleePositionPlaced;
    CombatSlots slots(&player);
    slots.cooldown = 5.0f;
    // A leftover ring mask and owner from an earlier round, which the rebuild has to clear before
    // sectors are given out again.
    slots.ringMasks[1] = 0xFF;
    slots.sectorOwners[1][3] = &enemies[0];
    for (int i = 0; i < 3; ++i) slots.RequestPosition(&enemies[i]);
    slots.RequestPosition(&enemies[0]);   // asking twice queues once
    EXPECT_NE(slots.FindOwner(&enemies[2]), nullptr);
    EXPECT_EQ(slots.FindOwner(&player), nullptr);

    slots.RebuildRequests();
    ASSERT_EQ(slots.queue.Count(), 2);
    // Lower rings come first: enemy 2 on ring 1 precedes enemy 0 on ring 2, though enemy 0 asked
    // earlier.
    EXPECT_EQ(slots.queue[0].attacker.Get(), &enemies[2]);
    EXPECT_EQ(slots.queue[1].attacker.Get(), &enemies[0]);
    EXPECT_EQ(records[&enemies[0]].state, kMeleePositionWaiting);
    EXPECT_EQ(records[&enemies[1]].state, kMeleePositionNew);
    // The first request after the cooldown carries the delay flag, the next waits.
    EXPECT_NE(slots.queue[1].flags[0] & CombatSlots::kRequestDelay, 0);
    EXPECT_EQ(slots.queue[0].flags[0] & CombatSlots::kRequestDelay, 0);
    EXPECT_EQ(slots.ringMasks[1], 0u);
    EXPECT_EQ(slots.sectorOwners[1][3], nullptr);
    // The attacker list is used up by the rebuild, so an enemy has to ask again to be in the next
    // one.
    EXPECT_TRUE(slots.attackers.IsEmpty());
}

TEST_F(CombatSlotsTest, MarkSectorsWritesTheOwnerAndRefusesBadRangesAndHeldSectors) {
    CombatSlots slots(&player);
    EXPECT_TRUE(slots.MarkSectors(30, 4, &enemies[0], 1));   // 30, 31, 0, 1
    EXPECT_EQ(slots.ringMasks[1], 0x3u | 0xC0000000u);
    EXPECT_EQ(slots.sectorOwners[1][0], &enemies[0]);
    EXPECT_FALSE(slots.MarkSectors(1, 2, &enemies[1], 1));   // sector 1 is held
    // Sector 2 was free, but the range also held the taken sector 1. A refusal covers the whole
    // range, so nothing is written for the free part.
    EXPECT_EQ(slots.sectorOwners[1][2], nullptr);
    EXPECT_TRUE(slots.MarkSectors(1, 2, &enemies[0], 1));    // the holder may widen its hold
    // The ring must lie in 0..kRings - 1 and the count in 1..32. The two bad counts aim at ring 0,
    // whose mask must therefore still be empty afterwards.
    struct Bad {
        int32_t first, count, ring;
    } bad[] = {{0, 1, -1}, {0, 1, CombatSlots::kRings}, {0, 0, 0}, {0, 33, 0}};
    for (const Bad& b : bad) EXPECT_FALSE(slots.MarkSectors(b.first, b.count, &enemies[0], b.ring));
    EXPECT_EQ(slots.ringMasks[0], 0u);
}

TEST_F(CombatSlotsTest, SlotMapOverAnOpenFloorAndTheDefaultChoice) {
    player.queryHandler = RadiusQuery;
    g_radius = 50.0f;
    CombatSlots slots(&player);
    slots.RefreshSlotMap();
    for (const CombatSlots::Direction& d : slots.directions) {
        EXPECT_EQ(d.marked, 1);
        EXPECT_EQ(d.free, 1);
    }
    EXPECT_GE(slots.nearestDirection, 0);
    // A set bit in a ring mask means the sector cannot be used, so an open floor leaves every mask
    // at 0.
    for (uint32_t m : slots.ringMasks) EXPECT_EQ(m, 0u);

    // A ring whose tuned distance is inside the player's radius and margin is unusable.
    const CombatSlotTuning rows[] = {{2, 60.0f, 31.605f, 0}};
    slots.SetTuning(rows, 1);
    // The lookup returns the address of the caller's row, so the slots refer to the array and do
    // not copy it. An array passed to SetTuning must outlive its use by the slots.
    EXPECT_EQ(slots.FindRingTuning(2), &rows[0]);
    EXPECT_EQ(slots.FindRingTuning(0), nullptr);
    slots.RefreshSlotMap();
    EXPECT_EQ(slots.ringMasks[2], 0xFFFFFFFFu);
    // Ring 0 has no row of its own and is not affected by the bad distance of ring 2.
    EXPECT_EQ(slots.ringMasks[0], 0u);

    // Without an enemy choice of its own a waiting request takes the first
    // free sector from its choice on, past blocked ones.
    records[&enemies[0]].state = kMeleePositionWaiting;
    records[&enemies[0]].slot = 31;
    // Only the record lookup is installed. With trySlotChoice left unset, the queue has to fall
    // back on its own choice.
    GetEnemyMeleeServices().positionRecord = RecordOf;
    // Sectors 31 and 0 are blocked. The search starts at the wanted 31, wraps to 0 and settles on
    // 1, which is then written both to the record and to the owner table.
    slots.blocked = 0x80000001u;
    slots.queue.Append(RequestOf(0));
    slots.ProcessQueue();
    EXPECT_EQ(records[&enemies[0]].slot, 1);
    EXPECT_EQ(slots.sectorOwners[0][1], &enemies[0]);
    EXPECT_EQ(records[&enemies[0]].state, kMeleePositionPlaced);
}

TEST_F(CombatSlotsTest, EvaluateSlotIsZeroWhereFromMeetsTo) {
    CombatSlots slots(&player);
    qel::Vector3 out;
    const qel::Vector3 p(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(slots.EvaluateSlot(nullptr, nullptr, p, p, out, 0), 0.0f);
    // Without a navigation service the result is the straight distance: the offset is (3, 4, 0),
    // so 5.
    EXPECT_FLOAT_EQ(slots.EvaluateSlot(nullptr, nullptr, p, qel::Vector3(4.0f, 6.0f, 3.0f), out, 0), 5.0f);
    GetEnemyMeleeServices().navigationReach = [](const qel::Vector3&, const qel::Vector3&, qel::Vector3& o) {
        o = qel::Vector3(9.0f, 9.0f, 9.0f);
        return std::nanf("");
    };
    // A NaN from the navigation service must come out as 0 and not spread into the caller's
    // comparisons.
    EXPECT_EQ(slots.EvaluateSlot(nullptr, nullptr, p, qel::Vector3(4.0f, 6.0f, 3.0f), out, 0), 0.0f);
}

TEST(CombatSlotTuning, TheSlotsTakeTheirCooldownAndRingsFromTheObjectDataWhichKeepsThemInside) {
    datagen::PlayerDataSpec spec;
    spec.combatSlotTuning.push_back(PlayerCombatSlotTuning{30.0f, 0, {}, 0});
    // Only rings 0 and 3 get rows, so the test can tell rings with tuning from those without.
    spec.combatSlotRings = {{0, 700.0f, 20.0f, 0}, {3, 1500.0f, 40.0f, 1}};
    SCTestData good(spec);
    std::string why;
    // The rest of the test dereferences the tuning reference, so it goes on only if the object
    // passes its check.
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    CombatSlots slots;
    slots.ApplyTuning(good.Data()->combatSlotTuning.Get());
    EXPECT_FLOAT_EQ(slots.cooldown, 30.0f);
    ASSERT_NE(slots.FindRingTuning(3), nullptr);
    EXPECT_FLOAT_EQ(slots.FindRingTuning(3)->distance, 1500.0f);
    EXPECT_FLOAT_EQ(slots.RingDistance(0), 700.0f);
    EXPECT_EQ(slots.FindRingTuning(1), nullptr) << "a ring without a row keeps the default";
    // Null tuning takes back what the earlier call set: the cooldown returns to 0 and the rows are
    // gone.
    slots.ApplyTuning(nullptr);
    EXPECT_EQ(slots.cooldown, 0.0f);
    EXPECT_EQ(slots.FindRingTuning(3), nullptr);

    // So many rows would run past the end of the object. The check has to compare the count with
    // the object's size before anything walks the rows.
    good.Data()->combatSlotTuning.Get()->ringCount = 100000;
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
    EXPECT_NE(why.find("combat slot rings outside the object"), std::string::npos) << why;

    // A reference past the arena is refused by the check, never followed.
    good.Data()->combatSlotTuning = qel::Ref32<PlayerCombatSlotTuning>::FromOffset(0x10000000u);
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
    EXPECT_NE(why.find("combat slot tuning outside the object"), std::string::npos) << why;
}

}  // namespace
