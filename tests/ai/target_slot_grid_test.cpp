// Where enemies stand around a target: the ring grid of the target's slot
// manager, the waiting requests and the reservations the behaviours make.
#include "ai/target_slot_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/enemy_combat.h"
#include "ai/enemy_fixture.h"
#include "ai/enemy_object_data.h"
#include "ai/enemy_services.h"
#include "instance/record/instance.h"

using qel::Vector3;

namespace {

// An enemy with attack timing of the given size and priority; `slots` makes
// it offer target slots too.
datagen::EnemyDataSpec Data(float size, float priority, bool slots) {
    // One set is enough because Enemy() selects Set(0). Without the target slot record an enemy
    // can still reserve a place around a target, but has no slot manager of its own.
    datagen::EnemyDataSpec data;
    data.sets.resize(1);
    data.sets[0].otherSlots[kEnemySlotAttackTiming] = RecordBytes(EnemyAttackTiming{30.0f, 90.0f, size, priority, 50.0f});
    if (slots) data.sets[0].otherSlots[kEnemySlotTargetSlots] = RecordBytes(EnemyTargetSlotComponent{1});
    return data;
}

// Fixture with one target at the origin whose manager is under test. Members initialise in
// declaration order, and that order matters: the pool, then the objects, then the enemies built
// from them.
class TargetSlots : public ::testing::Test {
protected:

    // A live enemy of the object at (x, y), selecting its first set.
    std::unique_ptr<EnemyTestInstance> Enemy(const EnemyTestObject& object, float x, float y) {
        auto enemy = std::make_unique<EnemyTestInstance>(object);
        enemy->block->selector.current = object.Set(0);
        enemy->instance->position = Vector3(x, y, 0.0f);
        return enemy;
    }
    // Dereferences the manager unchecked, so it relies on the target's initialiser having
    // registered its combat part.
    TargetSlotManager& Manager() { return *target->block->combat.slotManager; }
    static TargetSlotReservation& Reservation(EnemyTestInstance& e) { return e.block->combat.reservation; }

    // The range an enemy would take on an empty grid: where it stands.
    SlotSectorRange Preferred(EnemyTestInstance& e, int32_t kind = 1) {
        // Only asks for a range and takes nothing, so two enemies can be compared on the same
        // grid. A refusal is reported by EXPECT, and the caller still gets a range back, so use it
        // only where a place must be found.
        SlotSectorRange r;
        TargetSlotRequest request;
        request.holder.Set(e.instance);
        EXPECT_TRUE(Manager().ComputeSectorRange(r, e.instance, request, kind, 0));
        return r;
    }
    // `blocker` takes sectors lo..hi of every ring.
    void Block(int32_t lo, int32_t hi) {
        // The range covers rings 0 to 2 in layer 0, and lo above hi wraps round past sector 31. A
        // failing ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(Manager().MarkSectors(SlotSectorRange{lo, hi, 0, 2}, 0, 1, blocker->instance));
    }
    void Unblock(int32_t lo, int32_t hi) {
        // Release takes a reservation, so one is made up with the blocker as holder. The range may
        // be a part of what Block took: after Block(0, 31) a single sector can be freed.
        TargetSlotReservation r;
        r.holder.Set(blocker->instance);
        r.sectorRange = SlotSectorRange{lo, hi, 0, 2};
        Manager().Release(r);
    }

    // The pool comes first: the enemies below are made with the fixture.
    bool pool = (INSTANCE_InitPool(), true);
    EnemyTestObject targetObject{Data(10.0f, 0.5f, true)};
    EnemyTestObject small{Data(10.0f, 0.5f, false)};
    // Built from targetObject, so it must stay declared below it. Registering happens here, before
    // a test body can reach Manager().
    std::unique_ptr<EnemyTestInstance> target = [this] {
        auto t = Enemy(targetObject, 0.0f, 0.0f);
        t->block->combat.Register();
        return t;
    }();
    // Stands at 3000, past the last ring limit of 1896.3. It serves purely as a holder: its
    // sectors are named by the caller and do not follow from its position.
    std::unique_ptr<EnemyTestInstance> blocker = Enemy(small, 0.0f, 3000.0f);
};

TEST(TargetSlotSectors, MasksWrapPastTheLastSectorAndRingsFollowTheHoldersSize) {
    // Both ends are inclusive and there are 32 sectors, so 30..1 gives bits 30, 31, 0 and 1, while
    // 7..7 gives the one bit 0x80. The full range is the edge case where a width of 32 has to fill
    // the whole word.
    EXPECT_EQ(RingSectorMask(SlotSectorRange{30, 1}), (1u << 30) | (1u << 31) | 1u | 2u);
    EXPECT_EQ(RingSectorMask(SlotSectorRange{4, 6}), 0x70u);
    EXPECT_EQ(RingSectorMask(SlotSectorRange{0, 31}), 0xFFFFFFFFu);
    EXPECT_EQ(RingSectorMask(SlotSectorRange{7, 7}), 0x80u);
    EXPECT_EQ(RingForDistance(0.0f), 0);
    EXPECT_EQ(RingForDistance(948.0f), 0);
    // A limit belongs to the ring outside it. The limits lie 948.15 apart, so 1896.3 is the second
    // one and gives 3, one more than the highest ring index 2 used in the ranges here.
    EXPECT_EQ(RingForDistance(948.15f), 1);
    EXPECT_EQ(RingForDistance(1896.3f), 3) << "all rings";
}

// Walks one reservation through its states: 0 holds nothing, 1 waits in the manager's list, 2 is
// granted. The result tells why an ask ended as it did, with 0 for granted and 1 for busy.
TEST_F(TargetSlots, AReservationAskedTwiceIsKeptAndABusyOneWaitsOnceInTheList) {
    auto a = Enemy(small, 600.0f, 0.0f);
    TargetSlotReservation& r = Reservation(*a);
    ASSERT_TRUE(CanReserveTargetSlot(r, target->instance));
    EXPECT_TRUE(r.Reserve(target->instance, 1, a->instance->position, false));
    EXPECT_EQ(r.state, 2);
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.IsGrantedFor(target->instance));
    EXPECT_EQ(Manager().HolderCount(), 1);
    const SlotSectorRange granted = r.sectorRange;
    // False here means that nothing new was granted, not that the place was lost. A caller has to
    // read the state to tell the two apart.
    EXPECT_FALSE(r.Reserve(target->instance, 1, a->instance->position, true)) << "the same target and kind";
    EXPECT_EQ(r.state, 2) << "not cancelled";
    EXPECT_EQ(r.sectorRange.lo, granted.lo);
    EXPECT_EQ(Manager().HolderCount(), 1);

    // Cancelling gives its sectors back: another enemy standing there gets them.
    r.Cancel();
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(Manager().HolderCount(), 0);
    auto b = Enemy(small, 600.0f, 0.0f);
    ASSERT_TRUE(Reservation(*b).Reserve(target->instance, 1, b->instance->position, false));
    EXPECT_EQ(Reservation(*b).sectorRange.lo, granted.lo);
    // Hands the sector back before the whole ring is blocked, so the blocker is the one holder on
    // the grid in the next part.
    Reservation(*b).Cancel();

    // Every sector taken: without queueing the answer is no; with it the
    // request waits, once however often it is asked.
    Block(0, 31);
    // With queueing off a busy answer leaves no trace: the state stays 0 and the list stays empty.
    EXPECT_FALSE(r.Reserve(target->instance, 1, a->instance->position, false));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(Manager().Pending().size(), 0u);
    // Queueing also returns false, since no place is held yet. The waiting shows in state 1 and in
    // the list entry.
    EXPECT_FALSE(r.Reserve(target->instance, 1, a->instance->position, true));
    EXPECT_EQ(r.state, 1);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.target.Get(), target->instance);
    EXPECT_EQ(Manager().Pending().size(), 1u);
    EXPECT_FALSE(r.Reserve(target->instance, 3, a->instance->position, true)) << "another kind, still busy";
    EXPECT_EQ(Manager().Pending().size(), 1u) << "the holder's new request replaced its old one";
    EXPECT_EQ(Manager().Pending()[0].kind, 3);
    // The kind cycles 1, 2, 3 and so differs from the one before on each pass, starting with 1
    // after the 3 above. No pass is a plain repeat, and still the list must not grow.
    for (int32_t i = 0; i < 20; ++i) r.Reserve(target->instance, 1 + i % 3, a->instance->position, true);
    EXPECT_EQ(Manager().Pending().size(), 1u);

    // A place comes free: the periodic work grants it.
    Unblock(0, 31);
    // The waiting reservation is filled in by the manager: r turns to state 2 without another
    // Reserve call.
    Manager().Update();
    EXPECT_EQ(r.state, 2);
    EXPECT_TRUE(Manager().Pending().empty());
}

TEST_F(TargetSlots, RequestsAreServedNearestFirstWithSideKindsWeightedAndGoneHoldersLast) {
    // Both stand on the x axis, 5 and 3 units out, so they share a bearing and compete for one
    // sector.
    auto far = Enemy(small, 5.0f, 0.0f);
    auto near = Enemy(small, 3.0f, 0.0f);
    const SlotSectorRange spot = Preferred(*near);
    ASSERT_EQ(spot.lo, Preferred(*far).lo) << "both stand in one sector";
    Block(0, 31);
    // The farther enemy asks first, so finding the nearer one at the front proves that the list is
    // ordered by distance and not by arrival.
    EXPECT_FALSE(Reservation(*far).Reserve(target->instance, 1, Vector3(), true));
    EXPECT_FALSE(Reservation(*near).Reserve(target->instance, 1, Vector3(), true));
    ASSERT_EQ(Manager().Pending().size(), 2u);
    EXPECT_EQ(Manager().Pending()[0].holder.Get(), near->instance) << "kept in order";
    // Only the one sector comes free.
    Unblock(spot.lo, spot.hi);
    Manager().Update();
    // One free sector can serve one request. The nearer enemy gets it and the other keeps waiting
    // in state 1.
    EXPECT_EQ(Reservation(*near).state, 2);
    EXPECT_EQ(Reservation(*far).state, 1);
    EXPECT_EQ(Manager().Pending().size(), 1u);

    // The order itself.
    auto at = [&](float x, int32_t kind) {
        // The enemy is returned along with its request because the request refers to it by handle.
        // The caller must keep the pair's first half alive while it compares.
        auto e = Enemy(small, x, 0.0f);
        TargetSlotRequest r;
        r.holder.Set(e->instance);
        r.target.Set(target->instance);
        r.kind = kind;
        return std::make_pair(std::move(e), r);
    };
    auto [e10, side10] = at(10.0f, 2);
    auto [e9, any9] = at(9.0f, 1);
    auto [e5, any5] = at(5.0f, 1);
    auto [e3, any3] = at(3.0f, 1);
    auto [front, front10] = at(10.0f, 3);
    // The squared distance counts, times 0.8 for kinds 2 and 3 and divided by the priority. At
    // priority 0.5 that is 80 / 0.5 = 160 against 81 / 0.5 = 162, so the farther enemy comes
    // first.
    EXPECT_TRUE(CompareSlotRequests(side10, any9)) << "100 x 0.8 before 81";
    EXPECT_FALSE(CompareSlotRequests(any9, side10));
    EXPECT_TRUE(CompareSlotRequests(front10, any9));
    EXPECT_TRUE(CompareSlotRequests(any3, any5));
    // A request must not come before itself, or the comparison would not be a valid strict
    // ordering. The same holds below for two requests without a holder.
    EXPECT_FALSE(CompareSlotRequests(any5, any5)) << "ties: neither first";
    TargetSlotRequest gone = any3;
    gone.holder = qel::InstanceHandle{};
    EXPECT_FALSE(CompareSlotRequests(gone, any9));
    EXPECT_TRUE(CompareSlotRequests(any9, gone));
    EXPECT_FALSE(CompareSlotRequests(gone, gone));
    // A holder of higher priority weighs its distance less.
    EnemyTestObject eager{Data(10.0f, 2.0f, false)};
    auto e = Enemy(eager, 5.0f, 0.0f);
    // Copied from any5, which loses to any3 above, with just the holder swapped. The priority of 2
    // alone turns the order round: 12.5 against 18.
    TargetSlotRequest eager5 = any5;
    eager5.holder = qel::InstanceHandle{};
    eager5.holder.Set(e->instance);
    EXPECT_TRUE(CompareSlotRequests(eager5, any3)) << "25 / 2 before 9 / 0.5";
}

// The search tries the preferred sector, then +1, -1, +2, -2 and so on to +8, -8, which makes 17
// tries. It can therefore fail while 15 of the 32 sectors are still free.
TEST_F(TargetSlots, AnOccupiedRangeStepsOutwardForSeventeenTriesAndNoMore) {
    auto a = Enemy(small, 600.0f, 0.0f);
    const int32_t s = Preferred(*a).lo;
    ASSERT_EQ(Preferred(*a).hi, s) << "a small holder takes one sector";
    // The remainder of a negative number is negative in C++, so 32 is added before the second one:
    // -1 becomes 31.
    auto wrap = [](int32_t v) { return (v % 32 + 32) % 32; };
    // With -7..8 taken the last try, -8, succeeds. With -8..7 taken the try before it, +8, does.
    // With -8..8 taken nothing is left to try.
    struct Case {
        int32_t lo, hi;   // taken, relative to the preferred sector
        bool found;
        int32_t at;       // where the range lands, relative
    } cases[] = {
        {0, 0, true, 1},
        {0, 1, true, -1},
        {-7, 8, true, -8},
        {-8, 7, true, 8},
        {-8, 8, false, 0},
    };
    for (const Case& c : cases) {
        Block(wrap(s + c.lo), wrap(s + c.hi));
        // Calls the manager directly instead of Preferred, which expects success and would report
        // the refused case as a failure.
        SlotSectorRange r;
        TargetSlotRequest request;
        request.holder.Set(a->instance);
        const bool found = Manager().ComputeSectorRange(r, a->instance, request, 1, 0);
        EXPECT_EQ(found, c.found) << c.lo << ".." << c.hi;
        if (found && c.found) EXPECT_EQ(r.lo, wrap(s + c.at)) << c.lo << ".." << c.hi;
        // Each case needs an empty grid, since the offsets are counted from the enemy's preferred
        // sector.
        Unblock(wrap(s + c.lo), wrap(s + c.hi));
    }
    // Another layer's holders do not count.
    ASSERT_TRUE(Manager().MarkSectors(SlotSectorRange{0, 31, 0, 2}, 3, 1, blocker->instance));
    // The marks in layer 3 stay for the rest of the test, so the checks below also run beside a
    // full foreign layer.
    EXPECT_EQ(Preferred(*a).lo, s);
    // Kinds 2 and 3 prefer sectors to either side of the holder's own.
    EXPECT_EQ(Preferred(*a, 2).lo, wrap(s + 4));
    // Four of 32 sectors is an eighth of the ring, to the plus side for kind 2 and to the minus
    // side for kind 3.
    EXPECT_EQ(Preferred(*a, 3).lo, wrap(s - 4));
    // A large holder takes every ring and more sectors.
    EnemyTestObject big{Data(2000.0f, 0.5f, false)};
    auto g = Enemy(big, 600.0f, 0.0f);
    const SlotSectorRange wide = Preferred(*g);
    EXPECT_EQ(wide.distanceClass, 0);
    EXPECT_EQ(wide.lastRing, 2);
    EXPECT_GT(SectorGap(wide), 1);
}

// Kind 3 centres its search on s - 4, and its 17 tries span s - 12 to s + 4, exactly what gets
// blocked. Falling back to kind 1 centres on s, where the tenth try, s + 5, is the first free one.
TEST_F(TargetSlots, ATakenSideFallsBackToAnySideAndACutOffPlaceIsRefused) {
    auto a = Enemy(small, 600.0f, 0.0f);
    const int32_t s = Preferred(*a).lo;
    auto wrap = [](int32_t v) { return (v % 32 + 32) % 32; };
    // Everything within eight sectors of the front place is taken; the
    // holder's own side still has room further round.
    Block(wrap(s - 12), wrap(s + 4));
    struct Case {
        bool fallback;
        bool walled;
        bool granted;
        int32_t result;
        int32_t kind;
    } cases[] = {
        {false, false, false, 1, 0},
        {true, false, true, 0, 1},
        {true, true, false, 2, 0},
    };
    for (const Case& c : cases) {
        // The walls are not removed again, so the walled case has to stay last in the table.
        if (c.walled) {
            // A square around the target cuts every slot off.
            const float d = 50.0f;
            Manager().AddObstacleSegment(Vector3(-d, -d, 0.0f), Vector3(d, -d, 0.0f));
            Manager().AddObstacleSegment(Vector3(d, -d, 0.0f), Vector3(d, d, 0.0f));
            Manager().AddObstacleSegment(Vector3(d, d, 0.0f), Vector3(-d, d, 0.0f));
            Manager().AddObstacleSegment(Vector3(-d, d, 0.0f), Vector3(-d, -d, 0.0f));
        }
        TargetSlotReservation& r = Reservation(*a);
        // The second case ends with a granted place. Cancelling makes each case start from state 0
        // with that place free again.
        r.Cancel();
        EXPECT_EQ(r.Reserve(target->instance, 3, a->instance->position, false, c.fallback), c.granted);
        // Result 2 sets a place that is cut off apart from result 1, where the sectors are taken.
        EXPECT_EQ(r.result, c.result);
        if (c.granted) EXPECT_EQ(r.kind, c.kind);
    }
}

TEST_F(TargetSlots, OnlyALiveEnemyWithAttackTimingReservesAroundATargetWithAManager) {
    datagen::EnemyDataSpec bare;
    bare.sets.resize(1);
    EnemyTestObject untimed{bare};
    auto a = Enemy(small, 600.0f, 0.0f);
    auto plain = Enemy(untimed, 600.0f, 0.0f);
    auto other = Enemy(small, 0.0f, 0.0f);
    EXPECT_TRUE(CanReserveTargetSlot(Reservation(*a), target->instance));
    EXPECT_FALSE(CanReserveTargetSlot(Reservation(*a), nullptr));
    EXPECT_FALSE(CanReserveTargetSlot(Reservation(*a), other->instance)) << "no manager";
    EXPECT_FALSE(CanReserveTargetSlot(Reservation(*plain), target->instance)) << "no attack timing";
    // Even with queueing on, a holder without attack timing is turned away before it reaches the
    // list.
    EXPECT_FALSE(Reservation(*plain).Reserve(target->instance, 1, Vector3(), true));
    EXPECT_EQ(Manager().Pending().size(), 0u);
    a->instance->flags |= kInstanceFlagDying;
    EXPECT_FALSE(CanReserveTargetSlot(Reservation(*a), target->instance)) << "dying";
    a->instance->flags &= ~kInstanceFlagDying;

    // The blocked byte of the holder's layer; none without a manager.
    Manager().SetLayerBlocked(0, 1);
    // The byte is reported and does not by itself refuse a place: the reservation further down
    // succeeds while it is still 1.
    EXPECT_EQ(TargetSlotLayerBlocked(Reservation(*a), target->instance), 1);
    EXPECT_EQ(TargetSlotLayerBlocked(Reservation(*a), other->instance), 0);
    EXPECT_EQ(GetCombatSlotManager(target->instance), &Manager().CombatSlots());
    EXPECT_EQ(GetCombatSlotManager(other->instance), nullptr);

    // Death gives the place back.
    ASSERT_TRUE(Reservation(*a).Reserve(target->instance, 1, Vector3(), false));
    // Takes the enemy, not its reservation, yet clears both sides: the reservation's state and the
    // holder's entry in the grid.
    ReleaseCombatSlots(a->instance);
    EXPECT_EQ(Reservation(*a).state, 0);
    EXPECT_EQ(Manager().HolderCount(), 0);
}

TEST_F(TargetSlots, AnEnemyOnItsSlotIsInReachAndFindsRoomBesideIt) {
    auto a = Enemy(small, 600.0f, 0.0f);
    TargetSlotReservation& r = Reservation(*a);
    ASSERT_TRUE(r.Reserve(target->instance, 1, a->instance->position, false));
    Vector3 slot;
    Manager().GetAttachPoint().ComputeSlotPosition(slot, r.sectorRange, -1, kDefaultAttackRangeMidpoint, true, true);
    a->instance->position = slot;
    EXPECT_TRUE(r.IsInSlot(kTargetSlotReach));
    EXPECT_TRUE(r.IsInReach()) << "an enemy holder reads its own records";
    // The target is at the origin, so scaling x and y by ten keeps the bearing and changes the
    // distance alone.
    a->instance->position = Vector3(slot.x * 10.0f, slot.y * 10.0f, 0.0f);
    EXPECT_FALSE(r.IsInSlot(kTargetSlotReach));
    a->instance->position = slot;

    // Beside it: the preferred side, then the other, then none.
    const float distance = std::sqrt(slot.x * slot.x + slot.y * slot.y);
    const float step = 200.0f;
    const int32_t s = r.sectorRange.lo;
    auto wrap = [](int32_t v) { return (v % 32 + 32) % 32; };
    // The offset is an angle, the step along the circle divided by its radius. It is positive
    // towards higher sectors, as the sign change after blocking s + 1 and s + 2 shows.
    EXPECT_FLOAT_EQ(r.FindSideOffset(target->instance, step, true), step / distance);
    Block(wrap(s + 1), wrap(s + 2));
    EXPECT_FLOAT_EQ(r.FindSideOffset(target->instance, step, true), -step / distance);
    Block(wrap(s - 2), wrap(s - 1));
    // Compared exactly, because zero is the answer for no room and not a computed angle.
    EXPECT_EQ(r.FindSideOffset(target->instance, step, true), 0.0f);
    EXPECT_EQ(r.FindSideOffset(blocker->instance, step, true), 0.0f) << "not granted for it";
}

}  // namespace
