// The behaviours' shared position helpers: the guard zones (circles and
// half-planes, the clamp onto a circle), the reach test in the enemy's own
// frame, the distance tests, the game-time readings and the target records'
// validity by kind.
#include "ai/behavior/enemy_behavior_helpers.h"
#include "ai/behavior/enemy_cover_spot.h"

#include <gtest/gtest.h>

#include "ai/enemy_body_fixture.h"
#include "datagen/nav_image_writer.h"
#include "support/nav_kit_fixture.h"
#include "ai/enemy_senses.h"
#include "ai/enemy_targeting.h"
#include "ai/enemy_services.h"
#include "ai/target_slot_manager.h"

namespace {

using namespace enemy_body;

// Zones() returns a reference into the enemy's own block, so a test that edits it changes the very
// zones the helpers find through enemy.instance.
class BehaviorHelpersTest : public BodyTest {
protected:
    EnemyGuardZones& Zones() { return block().combat.guardZones; }
};

// The steps build on one another: the circle added first stays in place for the table, the clamps
// and the capacity check, until the zones are replaced as a whole.
TEST_F(BehaviorHelpersTest, GuardZonesAcceptPointsInsideAndClampOntoACircle) {
    const qel::Vector3 far(5000.0f, 0.0f, 0.0f);
    EXPECT_TRUE(IsInGuardZone(enemy.instance, far, false)) << "no zones accept every point";
    EXPECT_EQ(ClampToGuardZone(enemy.instance, far, false, 1.0f, 0).x, far.x);

    // The outer radius asked for, 50, is below the radius of 100, so it is stored as 100.
    ASSERT_TRUE(Zones().AddCircle(qel::Vector3(0.0f, 0.0f, 0.0f), 100, 50));
    EXPECT_EQ(Zones().circles[0].outerRadius, 100) << "never below the radius";
    // Widened by hand so that x = 150 falls between the two radii, 100 and 200; the table can then
    // tell which one a query used.
    Zones().circles[0].outerRadius = 200;
    qel::Vector3 centre;
    int32_t radius = 0, outer = 0;
    ASSERT_TRUE(GetGuardZone(enemy.instance, 0, centre, radius, outer));
    EXPECT_EQ(radius, 100);
    EXPECT_FALSE(GetGuardZone(enemy.instance, 1, centre, radius, outer));
    // The outer column picks the radius tested: 150 is refused against 100 and accepted against
    // 200. The last row is inside the circle in plan, so height alone refuses it.
    const struct {
        qel::Vector3 point;
        bool outer;
        bool inside;
    } cases[] = {
        {qel::Vector3(50.0f, 0.0f, 0.0f), false, true},
        {qel::Vector3(150.0f, 0.0f, 0.0f), false, false},
        {qel::Vector3(150.0f, 0.0f, 0.0f), true, true},
        {qel::Vector3(50.0f, 0.0f, 400.0f), false, false},   // above the 320 band
    };
    for (const auto& c : cases) EXPECT_EQ(IsInGuardZone(enemy.instance, c.point, c.outer), c.inside) << c.point.x;

    // On the radius: untouched; beyond: onto it, scaled.
    const qel::Vector3 on(0.0f, 100.0f, 0.0f);
    const qel::Vector3 kept = ClampToGuardZone(enemy.instance, on, false, 1.0f, 0);
    EXPECT_EQ(kept.x, on.x);
    EXPECT_EQ(kept.y, on.y);
    // The factor scales the radius the point is pulled to, not the distance it moves: 300 out with
    // a factor of 0.5 lands at 100 * 0.5 = 50.
    const qel::Vector3 pulled = ClampToGuardZone(enemy.instance, qel::Vector3(0.0f, 300.0f, 0.0f), false, 0.5f, 0);
    EXPECT_FLOAT_EQ(pulled.y, 50.0f);
    EXPECT_EQ(ClampToGuardZone(enemy.instance, far, false, 1.0f, 3).x, far.x) << "no such circle";

    // Six at most, and none beside half-planes.
    for (int32_t i = 1; i < EnemyGuardZones::kCircles; ++i) EXPECT_TRUE(Zones().AddCircle(far, 10, 10));
    // The loop starts at 1 because one circle is already there; its additions fill the array, and
    // the next one is refused rather than overwriting an entry.
    EXPECT_FALSE(Zones().AddCircle(far, 10, 10));
    // Everything is reset first, so the refusal below can only come from the half-plane and not
    // from a full circle array.
    Zones() = EnemyGuardZones{};
    Zones().halfPlaneCount = 1;
    Zones().halfPlanes[0] = qel::Vector3(0.0f, 0.0f, 0.0f);
    Zones().halfPlanes[1] = qel::Vector3(1.0f, 0.0f, 0.0f);
    EXPECT_FALSE(Zones().AddCircle(far, 10, 10));
    // x = 10 is accepted even at y = -500, while x = -10 is refused: a half-plane has no far
    // limit, unlike a circle.
    EXPECT_TRUE(IsInGuardZone(enemy.instance, qel::Vector3(10.0f, -500.0f, 0.0f), false));
    EXPECT_FALSE(IsInGuardZone(enemy.instance, qel::Vector3(-10.0f, 0.0f, 0.0f), false));
}

TEST_F(BehaviorHelpersTest, ATargetIsValidByItsType) {
    EnemyTestInstance other(object, false);
    EnemySense& record = block().senses.records[0];
    EnemyTarget t;
    t.Init(enemy.instance);
    EXPECT_FALSE(t.IsValid()) << "none";
    t.SetInstance(other.instance, 10.0f);
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.GetInstance(), other.instance);
    // Setting a null instance over a valid one clears the type as well, so the target does not
    // remain an instance target that names nobody.
    t.SetInstance(nullptr, 10.0f);
    EXPECT_EQ(t.type, EnemyTarget::kNone);
    t.type = EnemyTarget::kPoint;
    EXPECT_TRUE(t.IsValid());
    t.type = 7;
    EXPECT_FALSE(t.IsValid()) << "an unknown type";
    EXPECT_FLOAT_EQ(t.EffectiveScore(), 0.0f);
    // A sensed target is valid while its record's holder lives, whatever the
    // record follows; it stands where the record believes its target to be.
    record.target.Set(other.instance);
    // The position is written to the record alone; the y of 20 read back below comes from here and
    // not from where the other instance stands.
    record.targetPosition = qel::Vector3(10.0f, 20.0f, 30.0f);
    t.SetFromSense(&record, 40.0f);
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.GetInstance(), other.instance);
    EXPECT_EQ(t.GetPosition().y, 20.0f);
    EnemySense orphan;   // held by no enemy
    // The target was validly sensed until now. A record without a holder does not leave that old
    // target standing but turns it back to none.
    t.SetFromSense(&orphan, 40.0f);
    EXPECT_EQ(t.type, EnemyTarget::kNone);
    // An alarm's override target is sensed through the record it names.
    block().targeting.SetOverrideFromSense(&record, EnemyTargeting::kAlarmScore);
    EXPECT_EQ(block().targeting.override.type, EnemyTarget::kSensed);
    block().targeting.SetOverrideInstance(other.instance, EnemyTargeting::kAlarmScore);
    EXPECT_EQ(block().targeting.override.type, EnemyTarget::kInstance);
    EXPECT_EQ(block().targeting.OverrideTarget(), other.instance);
    // The record lives in the fixture's block, which outlives the local instance, so its handle is
    // emptied before that instance goes out of scope.
    record.target = qel::InstanceHandle{};
}

TEST_F(BehaviorHelpersTest, APointStraightAboveIsNeverOutOfReach) {
    const qel::Vector3 at = enemy.instance->position;
    // Height is left out of the measure, so even a million units straight up stays within a reach
    // of 10.
    EXPECT_FALSE(ENEMY_IsPointOutOfReach(enemy.instance, at, qel::Vector3(at.x, at.y, at.z + 1.0e6f), 10.0f));
    EXPECT_FALSE(ENEMY_IsPointOutOfReach(enemy.instance, at, qel::Vector3(at.x + 5.0f, at.y, at.z), 10.0f));
    EXPECT_TRUE(ENEMY_IsPointOutOfReach(enemy.instance, at, qel::Vector3(at.x + 50.0f, at.y, at.z), 10.0f));
    // Measured in the enemy's frame: lying on its side, "above" is across.
    enemy.instance->rotation.x = 1.5707964f;
    // A quarter turn about x carries the world's z offset into the enemy's horizontal plane, where
    // 50 exceeds the reach of 10.
    EXPECT_TRUE(ENEMY_IsPointOutOfReach(enemy.instance, at, qel::Vector3(at.x, at.y, at.z + 50.0f), 10.0f));
    enemy.instance->rotation.x = 0.0f;

    // The limit itself is excluded: (3, 3.9) is about 4.92 away and passes, (3, 4) is exactly 5
    // and fails. The 2D form drops z, so a height of 400 leaves a distance of 3.
    EXPECT_TRUE(IsWithinDistance3D(qel::Vector3(0, 0, 0), qel::Vector3(3, 0, 3.9f), 5.0f));
    EXPECT_FALSE(IsWithinDistance3D(qel::Vector3(0, 0, 0), qel::Vector3(3, 0, 4), 5.0f));
    EXPECT_TRUE(IsWithinDistance2D(qel::Vector3(0, 0, 0), qel::Vector3(3, 0, 400), 5.0f));
}

// Two strips of the mesh that do not meet: the enemy stands on the first.
TEST_F(BehaviorHelpersTest, APointIsOnTheNavigationWithinTheTolerancesAndWhenReached) {
    navtest::Kit kit;
    // Three areas of side 100 in a row cover x 0 to 300 and y 0 to 100; the second strip starts at
    // y = 500, which leaves a gap of 400 that no path crosses.
    datagen::NavGraphSpec g = datagen::NavGridGraph(0, 0, 3, 1, 100);
    const datagen::NavGraphSpec apart = datagen::NavGridGraph(0, 500, 3, 1, 100);
    g.areas.insert(g.areas.end(), apart.areas.begin(), apart.areas.end());
    ASSERT_GE(kit.Add(g), 0);
    enemy.instance->position = qel::Vector3(50, 50, 0);
    qel::Vector3 out;
    // y = 150 lies in the gap, 50 from the first strip and 350 from the second, so the snap goes
    // to the edge at y = 100.
    ASSERT_TRUE(SnapToNavArea(out, qel::Vector3(250, 150, 40), 0));
    EXPECT_FLOAT_EQ(out.x, 250.0f);
    EXPECT_FLOAT_EQ(out.y, 100.0f) << "onto the nearest edge";
    EXPECT_FALSE(SnapToNavArea(out, qel::Vector3(250, 150, 40), 5)) << "nothing on layer 5";
    // areaAt picks the area handed to the call, separately from the point tested. In the last row
    // the point lies on its area and meets both tolerances, so only the missing path from the
    // enemy can refuse it.
    const struct {
        qel::Vector3 point;
        qel::Vector3 areaAt;
        float horizontal, vertical;
        bool on;
    } cases[] = {
        {{250, 50, 30}, {250, 50, 0}, 10, 50, true},     // above its area, within the height
        {{250, 50, 30}, {250, 50, 0}, 10, 20, false},    // too high
        {{250, 130, 0}, {250, 50, 0}, 50, 50, true},     // 30 beside it
        {{250, 130, 0}, {250, 50, 0}, 20, 50, false},    // too far beside it
        {{250, 550, 0}, {250, 550, 0}, 10, 10, false},   // on the mesh, but not reached from the enemy
    };
    for (const auto& c : cases) {
        const AreaHandle area(navtest::AreaAt(c.areaAt.x, c.areaAt.y));
        EXPECT_EQ(IsPointOnNavigation(enemy.instance, enemy.instance->position, c.point, area, c.horizontal,
                                      c.vertical, out),
                  c.on)
            << c.point.x << " " << c.point.y << " " << c.point.z << " " << c.horizontal << " " << c.vertical;
    }
    // The point is the enemy's own position, which leaves the empty handle as the reason for the
    // refusal.
    EXPECT_FALSE(IsPointOnNavigation(enemy.instance, enemy.instance->position, qel::Vector3(50, 50, 0), AreaHandle(),
                                     10, 10, out))
        << "no area";
}

TEST(GameTimeReading, SecondsAndTheFuture) {
    // The first field is the fraction and the second the whole seconds: 1 << 19 is half of 1 <<
    // 20, so the stamp reads 7 + 0.5.
    const GameTime stamp{1u << 19, 7};
    EXPECT_FLOAT_EQ(stamp.ToSeconds(), 7.5f);
    EXPECT_TRUE(EnemyGameTime().Plus(1u).IsAfterNow());
    EXPECT_FALSE(EnemyGameTime().IsAfterNow());
}

}  // namespace

namespace {

// ManagerOf reads this pointer at each lookup, so a test can take the target's manager away by
// clearing it, without installing another lookup.
TargetSlotManager* g_manager = nullptr;
TargetSlotManager* ManagerOf(const Instance* instance) {
    return g_manager != nullptr && instance == g_manager->Owner() ? g_manager : nullptr;
}

class ReservationTest : public BodyTest {};

TEST_F(ReservationTest, CancellingAGrantWhoseTargetIsGoneResetsIt) {
    // Only a holder with attack timing reserves slots, so only its grants go
    // back through the manager.
    datagen::EnemyDataSpec timedData;
    timedData.sets.resize(1);
    // The slot holds the component as raw bytes, so the struct is copied exactly as it lies in
    // memory.
    const EnemyAttackTiming timing{30.0f, 90.0f, 10.0f, 0.5f, 0.0f};
    const auto* bytes = reinterpret_cast<const uint8_t*>(&timing);
    timedData.sets[0].otherSlots[kEnemySlotAttackTiming] = std::vector<uint8_t>(bytes, bytes + sizeof timing);
    EnemyTestObject timed{timedData};
    // The enemy's own set is kept so it can be put back later; the timed set belongs to a local
    // object that the fixture's block outlives.
    const EnemyComponentSet* ownSet = block().selector.current;
    block().selector.current = timed.Set(0);
    EnemyTestInstance target(object, false);
    TargetSlotManager manager(target.instance);
    g_manager = &manager;
    TargetSlotManager_SetLookup(&ManagerOf);
    TargetSlotReservation request;
    request.holder.Set(enemy.instance);
    request.target.Set(target.instance);
    TargetSlotReservation reservation;
    reservation.Grant(request, SlotSectorRange{30, 2, 1}, 3);
    EXPECT_EQ(reservation.state, 2);
    EXPECT_EQ(reservation.kind, 3);
    EXPECT_EQ(reservation.result, 0);
    // Both results fit second - first + 1 taken without its sign: 2 - 30 + 1 gives 27, and 6 - 4 +
    // 1 gives 3.
    EXPECT_EQ(SectorGap(reservation.sectorRange), 27) << "a range wrapping past 31";
    EXPECT_EQ(SectorGap(SlotSectorRange{4, 6, 0}), 3);
    // Through the target's manager while it has one.
    reservation.Cancel();
    EXPECT_EQ(manager.Releases(), 1);
    EXPECT_EQ(reservation.state, 0);
    EXPECT_EQ(reservation.result, 3);
    // Without a manager for the target: reset all the same, not left granted.
    reservation.Grant(request, SlotSectorRange{1, 2, 0}, 1);
    g_manager = nullptr;
    reservation.Cancel();
    EXPECT_EQ(reservation.state, 0);
    EXPECT_EQ(reservation.kind, 0);
    EXPECT_EQ(reservation.target.Get(), nullptr);
    // The grant set the range to {1, 2, 0}, so a zero here shows that the range was cleared along
    // with kind and target.
    EXPECT_EQ(reservation.sectorRange.hi, 0);
    // A grant of no kind stays; a pending one is reset without a holder.
    reservation.Grant(request, SlotSectorRange{1, 2, 0}, 0);
    reservation.Cancel();
    EXPECT_EQ(reservation.state, 2);
    TargetSlotReservation pending;
    pending.state = 1;
    pending.target.Set(target.instance);
    pending.Cancel();
    EXPECT_EQ(pending.state, 0);
    EXPECT_EQ(pending.result, 3);
    // Without attack timing a grant stays.
    block().selector.current = ownSet;
    // The manager is made available again before cancelling, so the holder's lack of attack timing
    // is what keeps the grant.
    reservation.Grant(request, SlotSectorRange{1, 2, 0}, 1);
    g_manager = &manager;
    reservation.Cancel();
    EXPECT_EQ(reservation.state, 2);
    // The lookup is shared beyond this test while the manager is local, so it is removed before
    // the manager goes out of scope.
    TargetSlotManager_SetLookup(nullptr);
}

}  // namespace

namespace {

TEST(CoverSpotTimes, ReversedBoundsDrawTheMinimum) {
    // The draw varies, so it is repeated; both bounds count as valid results.
    for (int32_t i = 0; i < 20; ++i) {
        const int32_t r = CoverSpot_Draw(2, 5);
        EXPECT_GE(r, 2);
        EXPECT_LE(r, 5);
    }
    EXPECT_EQ(CoverSpot_Draw(7, 3), 7) << "reversed bounds";
    EXPECT_EQ(CoverSpot_Draw(4, 4), 4);
    CoverSpot spot;
    // The bounds are reversed on purpose: the draw then yields 3 each time, and the stamp can be
    // compared with a fixed value.
    RestartSecondStamp(spot, 3, 1);
    GameTime expected = EnemyGameTime();
    expected.Add(3u);
    EXPECT_EQ(spot.secondStamp.whole, expected.whole) << "3 whole units";
    EXPECT_FALSE(IsSettled(spot));
    // Only the mode changes here; the stamp still lies ahead, and the spot counts as settled all
    // the same.
    spot.mode = 5;
    EXPECT_TRUE(IsSettled(spot));
    spot.holdUntil = EnemyGameTime();
    // A hold that ends exactly now is not over yet; it has to lie in the past.
    EXPECT_FALSE(IsHoldOver(spot));
    GameTime before = EnemyGameTime();
    before.Add(-1.0f);
    spot.holdUntil = before;
    EXPECT_TRUE(IsHoldOver(spot));
}

}  // namespace

namespace {

TEST(TraversalMask, EachMoverBitOfTheMovementFlagsCrossesItsSupportKinds) {
    INSTANCE_InitPool();
    // Flags combine by OR, as in 0x8 | 0x10 giving 0x30000, and 0x1 alone opens every bit. A set
    // without a movement component gives the same empty mask as one with no flags.
    const struct {
        bool withMovement;
        uint32_t flags;
        uint32_t mask;
    } cases[] = {
        {false, 0u, 0u},
        {true, 0u, 0u},
        {true, 0x1u, 0xFFFFFFFFu},
        {true, 0x2u, 0x8000u},
        {true, 0x8u | 0x10u, 0x30000u},
        {true, 0x80u, 0x400000u},
        {true, 0x400u | 0x800u, 0x6000000u},
        {true, 0x1000u, 0x40000000u},
        {true, 0x4u | 0x20u | 0x40u | 0x100u | 0x200u | 0x2000u, 0u},   // bits that cross nothing
    };
    for (const auto& c : cases) {
        datagen::EnemyDataSpec data;
        data.sets.resize(1);
        if (c.withMovement) {
            EnemyMovementComponent movement{};
            movement.flags = c.flags;
            data.sets[0].movement = movement;
        }
        EnemyTestObject object{data};
        EnemyTestInstance enemy(object);
        // The block's selector is pointed at the set built for this row, so the mask is read from
        // that row's movement flags.
        enemy.block->selector.current = object.Set(0);
        EXPECT_EQ(ENEMY_TraversalMask(enemy.instance), c.mask) << std::hex << c.flags;
        // A target whose support answer names no markup item is never reached.
        EnemyTestInstance target(object);
        // This holds for each row, even the one whose mask has every bit set: a full mask does not
        // make up for a target without a markup item.
        EXPECT_FALSE(CanReachTargetSupport(enemy.instance, target.instance));
        EXPECT_FALSE(CanReachTargetSupport(enemy.instance, nullptr));
    }
}

}  // namespace
