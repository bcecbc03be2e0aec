// The states' shared body helpers: a slot's animation request, the weighted
// draw (64-bit sums), the turn choice by angle band, facing by animation or
// rotation, the gradual turn, the root motion and room of a turn, the
// locomotion request and the predicates.
#include "ai/state/enemy_state_anim.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <set>

#include "ai/enemy_body_fixture.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_state_registry.h"
#include "anim/animation_data.h"
#include "core/math/quat.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "physics/shape_sweep.h"

namespace {

using namespace enemy_body;

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

// A direction `degrees` to the left of the enemy's facing (yaw 0 faces -y).
qel::Vector3 Towards(float degrees) {
    qel::Vector3 d;
    qel::Vector3FromHeading(d, degrees * kDeg);
    d.w = 0.0f;
    return d;
}

// googletest builds a fresh fixture object for each test, so enemy and driver state need no
// cleanup here. Animation hooks, the sweep's geometry test and the multibody system are reached
// through free functions, outside the fixture, so the tests that touch them put them back
// themselves.
class EnemyStateAnimTest : public BodyTest {};

// The one geometry that counts as solid during a sweep. Blocks() is passed as a plain function and
// can carry no state of its own, so the choice goes through this variable. While it is null
// nothing blocks, because the address of a reference is never null.
const Geometry* g_blocker = nullptr;
bool Blocks(const Geometry& geometry) { return &geometry == g_blocker; }

// A still sphere of the world at `at`.
Body* Obstacle(MultibodySystemImpl& world, const qel::Vector3& at) {
    // The body and its geometry belong to the world that created them. The caller gets a bare
    // pointer that must not be used after the world is released.
    Body* body = world.CreateBody();
    MassProperties mass;
    mass.InitSphere(1.0f, 20.0f);
    body->SetMassProperties(mass);
    body->SetPosition(at);
    Geometry* geometry = world.CreateGeometry();
    geometry->InitSphere(20.0f, qel::Vector3());
    body->AddGeometry(geometry);
    return body;
}

TEST_F(EnemyStateAnimTest, PlayAnimationFillsTheSlotAndMarksTheFrame) {
    EnemyAnimDriver& driver = block().animDriver;
    // Stale values are planted first, so that the resets checked below must come from the call and
    // not from a slot that was clean to begin with.
    Slot0().alignment.mode = 3;
    Slot0().parameters[1] = 2.0f;
    ENEMY_PlayAnimation(enemy.instance, kOnce, 0, true, nullptr, 0.25f, 1.5f, false);
    EXPECT_EQ(Slot0().pending.kind, kAnimPlayRequest);
    EXPECT_EQ(Slot0().pending.animation, 1);
    EXPECT_FLOAT_EQ(Slot0().blendTime, 0.25f);
    EXPECT_FLOAT_EQ(Slot0().rate, 1.5f);
    EXPECT_TRUE(driver.Test(0)) << "restart bit";
    EXPECT_TRUE(driver.flags & EnemyAnimDriver::kFlag8000);
    EXPECT_EQ(Slot0().alignment.mode, 0);
    EXPECT_FLOAT_EQ(Slot0().alignment.weight, -1.0f);
    EXPECT_EQ(Slot0().alignment.active, 1);
    for (float limit : Slot0().parameters) EXPECT_EQ(limit, FLT_MAX);

    // Kept alignment without a target; no restart clears the bit.
    Slot0().alignment.mode = 2;
    // There is no alignment target here either, but the last argument is now true, so mode 2
    // survives, whereas the first call with false reset mode 3 to 0.
    ENEMY_PlayAnimation(enemy.instance, kLoop, 0, false, nullptr, -1.0f, 1.0f, true);
    EXPECT_EQ(Slot0().alignment.mode, 2);
    EXPECT_FALSE(driver.Test(0));
    // Not played: no animation, a request without animations, a bad slot.
    Played();
    // Played() has just consumed the previous request, so an animation of -1 and empty flags show
    // that these calls neither filled the slot nor marked the driver for an update.
    for (const AnimRef& ref : {kNone, kEmpty}) {
        ENEMY_PlayAnimation(enemy.instance, ref);
        EXPECT_EQ(Slot0().pending.animation, -1) << ref.id;
        EXPECT_EQ(driver.flags, 0u);
    }
    ENEMY_PlayAnimation(enemy.instance, kOnce, 5, true, nullptr, -1.0f, 1.0f, false);
    EXPECT_EQ(driver.flags, 0u);

    driver.SetSlotValue(0, 2, 7.0f);
    EXPECT_FLOAT_EQ(Slot0().parameters[2], 7.0f);
}

TEST_F(EnemyStateAnimTest, WeightedDrawStaysInsideTheListAndHonoursWeights) {
    // The draw receives only the address of the head and finds the entries directly behind it in
    // memory, so the two members must stay adjacent and in this order.
    struct List {
        EnemyWeightedAnimList head;
        EnemyWeightedAnimEntry entries[3];
    };
    // The weights are 0, 5 and 0, so the whole total of 5 belongs to the middle entry. A draw that
    // could land on either edge of that range would return a neighbour.
    List list{{3}, {Entry(kLoop, 0, 3), Entry(kOnce, 5, 3), Entry(kEmpty, 0, 3)}};
    uint8_t interruptible = 9;
    int32_t duration = 0;
    // The draw is random, so it is repeated to give an off-by-one at the edges a chance to show.
    for (int32_t i = 0; i < 50; ++i)
        EXPECT_EQ(ENEMY_ChooseWeightedAnim(&interruptible, &duration, enemy.instance, &list.head), &list.entries[1].anim);
    EXPECT_EQ(duration, 3);
    EXPECT_EQ(interruptible, 1);
    list.entries[1].durationValid = 0;
    ENEMY_ChooseWeightedAnim(&interruptible, &duration, enemy.instance, &list.head);
    EXPECT_EQ(duration, -1) << "a duration counts only while marked valid";

    list.entries[1].weight = 0;
    // A duration of 4 is planted so that the -1 below proves the output is reset even when nothing
    // can be drawn. The caller never sees a leftover duration next to a null animation.
    duration = 4;
    EXPECT_EQ(ENEMY_ChooseWeightedAnim(&interruptible, &duration, enemy.instance, &list.head), nullptr);
    EXPECT_EQ(duration, -1);
    EXPECT_EQ(ENEMY_ChooseWeightedAnim(&interruptible, &duration, enemy.instance, nullptr), nullptr);

    // Weights whose 32-bit sum would wrap to 1: both heavy entries are drawn.
    list.entries[0].weight = 0x80000000u;
    // The true total is 2^32 + 1. Cut to 32 bits it would be 1, every draw would fall into the
    // first entry, and the second would never appear.
    list.entries[1].weight = 0x80000000u;
    list.entries[2].weight = 1;
    std::set<const AnimRef*> drawn;
    // Each heavy entry covers almost exactly half of the total, so with an even draw the chance of
    // missing one of them in 64 tries is about 1 in 2^63.
    for (int32_t i = 0; i < 64; ++i) {
        const AnimRef* anim = ENEMY_ChooseWeightedAnim(&interruptible, &duration, enemy.instance, &list.head);
        ASSERT_TRUE(anim == &list.entries[0].anim || anim == &list.entries[1].anim || anim == &list.entries[2].anim);
        drawn.insert(anim);
    }
    // The third entry is not required to appear: its weight of 1 gives it one chance in 4294967297
    // per draw.
    EXPECT_TRUE(drawn.count(&list.entries[0].anim) && drawn.count(&list.entries[1].anim));
}

TEST_F(EnemyStateAnimTest, TurnChoiceByBand) {
    // The three flags of Turns() switch on the 45, 90 and 180 pairs. The ids 10 to 40 written over
    // single members differ from each other, so the id that comes back names the member that was
    // picked.
    TurnAnimSet only45 = Turns(true, false, false);
    only45.left45 = AnimRef{1, 10};
    TurnAnimSet no180 = Turns(true, true, false);
    no180.right90 = AnimRef{1, 20};
    TurnAnimSet all = Turns(true, true, true);
    all.left180 = AnimRef{1, 30};
    all.right45 = AnimRef{1, 40};
    // The expected angle is the signed nominal turn of the chosen animation, not the angle asked
    // for. Asking for 100 with only the 45 pair yields pi / 4, which leaves 55 degrees still to
    // turn; asking for -170 without the 180 pair yields -pi / 2 and leaves 80.
    const struct {
        const TurnAnimSet* set;
        float degrees;
        uint16_t id;
        float angle;
    } cases[] = {
        {&only45, 100.0f, 10, kPi / 4.0f},      // only the 45 pair: left 45
        {&no180, -170.0f, 20, -kPi / 2.0f},     // right 180 missing: right 90
        {&all, 170.0f, 30, kPi},                // above 135: the 180 first
        {&all, 0.0f, 40, -kPi / 4.0f},          // 0 turns right
        {&all, -30.0f, 40, -kPi / 4.0f},
    };
    for (const auto& c : cases) {
        float angle = 0.0f;
        const AnimRef* anim = ENEMY_ChooseTurnAnim(enemy.instance, c.set, c.degrees * kDeg, &angle);
        ASSERT_NE(anim, nullptr) << c.degrees;
        EXPECT_EQ(anim->id, c.id) << c.degrees;
        EXPECT_FLOAT_EQ(angle, c.angle) << c.degrees;
    }
    const TurnAnimSet none = Turns(false, false, false);
    EXPECT_EQ(ENEMY_ChooseTurnAnim(enemy.instance, &none, 1.0f, nullptr), nullptr);
    EXPECT_FALSE(TurnAnimSet::IsUsable(&none));
    TurnAnimSet half = none;
    half.left90 = kOnce;
    EXPECT_FALSE(TurnAnimSet::IsUsable(&half)) << "a pair needs both sides";
    EXPECT_TRUE(TurnAnimSet::IsUsable(&only45));
    // An idle record hands out its animated turns only when they are usable.
    EnemyIdleAnimRecord idle{};
    idle.animatedSet = half;
    EXPECT_EQ(ENEMY_GetTurnAnimSet(enemy.instance, &idle), nullptr);
    idle.animatedSet = only45;
    // The result points into the record itself and is not a copy, so it is valid only as long as
    // the record is.
    EXPECT_EQ(ENEMY_GetTurnAnimSet(enemy.instance, &idle), &idle.animatedSet);
    EXPECT_EQ(ENEMY_GetTurnAnimSet(enemy.instance, nullptr), nullptr);
}

TEST_F(EnemyStateAnimTest, FacingRotatesGraduallyBelowTheAnimatedAngle) {
    // With an interval of 1 the rate equals the step of a single call, so the 4 degrees per unit
    // passed below can be read directly from the rotation.
    Machine().updateInterval = 1.0f;
    const TurnAnimSet set = Turns(true, true, true);
    // 10 degrees off: a rotation of at most 4 degrees, no animation.
    EnemyFaceResult r = ENEMY_FaceDirection(enemy.instance, Towards(10.0f), nullptr, nullptr, 4.0f, 45.0f, 5.0f, &set,
                                            &set, 0.0f, 0.0f, false, -1.0f);
    // The limits passed are 45 degrees for an animated turn and 5 for any turn at all. An offset
    // of 10 lies between them, so the body is rotated by the rate of 4 and 6 degrees remain.
    EXPECT_EQ(r.turned, 1);
    EXPECT_EQ(r.turnAnimStarted, 0);
    EXPECT_NEAR(enemy.instance->rotation.z, 4.0f * kDeg, 1e-5f);
    EXPECT_EQ(Played().id, kAnimRefNone);
    // 2 degrees off: nothing.
    enemy.instance->rotation.z = 0.0f;
    // The facing was put back to 0, so the offset really is 2 degrees. That is under the limit of
    // 5, and the body stays exactly where it was.
    r = ENEMY_FaceDirection(enemy.instance, Towards(2.0f), nullptr, nullptr, 4.0f, 45.0f, 5.0f, &set, &set, 0.0f,
                            0.0f, false, -1.0f);
    EXPECT_EQ(r.turned, 0);
    EXPECT_EQ(enemy.instance->rotation.z, 0.0f);
    // The rate is per unit of the machine's interval; a direction already
    // faced is left alone.
    Machine().updateInterval = 2.0f;
    // A rate of 10 over an interval of 2 allows 20 degrees, so the turn stops at -20 on its way to
    // -90. The negative sign is a turn to the right.
    ENEMY_TurnTowards(enemy.instance, Towards(-90.0f), 10.0f, 0.0f);
    EXPECT_NEAR(enemy.instance->rotation.z, -20.0f * kDeg, 1e-5f);
    // The target is now the facing that the previous call left behind. The step of 20 must be cut
    // to the remaining offset of 0, or the body would swing past its target on each update.
    ENEMY_TurnTowards(enemy.instance, Towards(-20.0f), 10.0f, 0.0f);
    EXPECT_NEAR(enemy.instance->rotation.z, -20.0f * kDeg, 1e-5f);
}

TEST_F(EnemyStateAnimTest, FacingBeyondTheAnimatedAngleTurnsWithAnAnimation) {
    // Both sets offer only the 90 pair but with different entries, 0 for the animated set and 1
    // for the plain one, so the id that was played tells which set was used.
    TurnAnimSet animated = Turns(false, true, false);
    animated.left90 = AnimRef{1, 0};
    TurnAnimSet plain = Turns(false, true, false);
    plain.left90 = AnimRef{1, 1};
    // Played at once, from the animated set, aligned to the facing after it.
    EnemyFaceResult r = ENEMY_FaceDirection(enemy.instance, Towards(80.0f), nullptr, nullptr, 4.0f, 45.0f, 5.0f,
                                            &animated, &plain, 0.0f, 0.0f, false, -1.0f);
    EXPECT_EQ(r.turnAnimStarted, 1);
    EXPECT_EQ(r.usedAnimatedSet, 1);
    EXPECT_EQ(Slot0().alignment.mode, 1);
    EXPECT_EQ(Played().id, 0);
    // The alignment follows the animation's nominal 90 degrees, not the 80 of the target, so z and
    // w are both sin(45 degrees), about 0.7071.
    qel::Quat expected;
    qel::QuatFromEuler(expected, qel::Vector3(0.0f, 0.0f, kPi / 2.0f));
    EXPECT_NEAR(Slot0().alignment.orientation.z, expected.z, 1e-5f);
    EXPECT_NEAR(Slot0().alignment.orientation.w, expected.w, 1e-5f);
    // With a turn state the turn is requested instead, with its payload.
    r = ENEMY_FaceDirection(enemy.instance, Towards(80.0f), "AnimTurn", EnemyStateRegistry::FindState("Hit"), 4.0f, 45.0f,
                            5.0f, &animated, &plain, 0.0f, 0.0f, true, -1.0f);
    EXPECT_EQ(r.requestAccepted, 1);
    EXPECT_EQ(Machine().pending[0], EnemyStateRegistry::FindState("AnimTurn"));
    EXPECT_EQ(Machine().pendingMode[0], EnemyStateMachine::kPush);
    // The payload stores the addresses of the two sets, not copies, so both must outlive the
    // request until the turn state has read them.
    const auto* payload = static_cast<const EnemyAnimTurnSwitchData*>(Machine().payload[0].Data());
    EXPECT_EQ(payload->animatedSet, &animated);
    EXPECT_EQ(payload->turnSet, &plain);
    EXPECT_EQ(payload->pushed, 1);
    EXPECT_EQ(payload->followUp, EnemyStateRegistry::FindState("Hit"));
    EXPECT_EQ(Played().id, kAnimRefNone) << "the turn state plays it";
}

TEST_F(EnemyStateAnimTest, RootMotionAndRoomOfATurn) {
    // The entry's animation as the animation hooks give it.
    static AnimationData walk{};
    // The hook lambda captures nothing and can name this object only because it is static. The
    // translation of 30 and 40 gives a round distance: sqrt(900 + 1600) = 50.
    walk.rootTranslation[0] = 30.0f;
    walk.rootTranslation[1] = 40.0f;
    // The hooks are saved so that they can be restored below. Up to that point the test uses only
    // EXPECT, because a failed ASSERT returns at once and would leave the hooks in place for later
    // tests.
    const AnimInstanceHooks saved = ANIM_GetInstanceHooks();
    AnimInstanceHooks hooks = saved;
    hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* { return entry == 1 ? &walk : nullptr; };
    hooks.instanceObject = [](const Instance* i) -> const void* { return i->object->objectData; };
    ANIM_SetInstanceHooks(hooks);
    qel::Vector3 motion;
    INSTANCE_GetAnimRootMotion(motion, enemy.instance, 1);
    EXPECT_FLOAT_EQ(motion.x, 30.0f);
    EXPECT_FLOAT_EQ(motion.w, 0.0f);
    const TurnAnimSet set = Turns(false, true, false);   // kOnce: request 1, entry 1
    EXPECT_FLOAT_EQ(ENEMY_AnimatedTurnDistance(enemy.instance, &set, 80.0f * kDeg), 50.0f);
    EXPECT_FLOAT_EQ(ENEMY_AnimatedTurnDistance(enemy.instance, &set, 20.0f * kDeg), 50.0f) << "the 90 stands in";
    const TurnAnimSet none = Turns(false, false, false);
    EXPECT_FLOAT_EQ(ENEMY_AnimatedTurnDistance(enemy.instance, &none, 1.0f), 0.0f);
    // An animated turn that walks further than allowed gives way to the plain one.
    TurnAnimSet plain = Turns(false, true, false);
    plain.left90 = AnimRef{1, 0};
    // The last argument is the greatest distance an animated turn may walk. The walk of 50 exceeds
    // 49, so the plain set takes over; the next call allows exactly 50 and keeps the animated set,
    // so the limit itself is still accepted. The -1 used in other tests sets no limit.
    EnemyFaceResult r = ENEMY_FaceDirection(enemy.instance, Towards(80.0f), nullptr, nullptr, 4.0f, 45.0f, 5.0f, &set,
                                            &plain, 0.0f, 0.0f, false, 49.0f);
    EXPECT_EQ(r.turnAnimStarted, 1);
    EXPECT_EQ(r.usedAnimatedSet, 0);
    EXPECT_EQ(Played().id, 0);
    r = ENEMY_FaceDirection(enemy.instance, Towards(80.0f), nullptr, nullptr, 4.0f, 45.0f, 5.0f, &set, &plain, 0.0f,
                            0.0f, false, 50.0f);
    EXPECT_EQ(r.usedAnimatedSet, 1);
    EXPECT_EQ(Played().id, 1);
    // The vector still holds 30 from the first call, so the 0 shows that an unknown entry clears
    // the output instead of leaving it untouched.
    INSTANCE_GetAnimRootMotion(motion, enemy.instance, 7);
    EXPECT_FLOAT_EQ(motion.x, 0.0f) << "no such entry";
    ANIM_SetInstanceHooks(saved);
    // The enemy's list has entries 0 to 2. Both ends are probed: -1 and 3 give null, while 2 is
    // still found.
    EXPECT_EQ(INSTANCE_GetAnimListEntry(enemy.instance, -1), nullptr);
    EXPECT_EQ(INSTANCE_GetAnimListEntry(enemy.instance, 3), nullptr);
    ASSERT_NE(INSTANCE_GetAnimListEntry(enemy.instance, 2), nullptr);

    // No room test without both rooms; nothing in the world blocks.
    EXPECT_TRUE(ENEMY_HasRoomToTurn(enemy.instance, 1.0f, 0.0f, 100.0f));
    EXPECT_TRUE(ENEMY_HasRoomToTurn(enemy.instance, 1.0f, 100.0f, 100.0f));
}

TEST_F(EnemyStateAnimTest, TheRootTurnOfAnEntryComesFromItsAnimationHeader) {
    static AnimationData turn{};
    turn.rootRotation[1] = 0.0f;
    turn.rootRotation[2] = 1.25f;
    const AnimInstanceHooks saved = ANIM_GetInstanceHooks();
    AnimInstanceHooks hooks = saved;
    hooks.getObjectAnim = [](const void*, uint16_t entry) -> const AnimationData* { return entry == 1 ? &turn : nullptr; };
    hooks.instanceObject = [](const Instance* i) -> const void* { return i->object->objectData; };
    ANIM_SetInstanceHooks(hooks);
    qel::Quat expected;
    // The header keeps the root rotation as a rotation vector, whose direction is the axis and
    // whose length is the angle in radians, here 1.25 about z.
    qel::QuatFromRotationVector(expected, qel::Vector3(0.0f, 0.0f, 1.25f, 0.0f));
    qel::Quat q;
    ASSERT_TRUE(INSTANCE_GetBoneListPosition(q, enemy.instance, 1));
    EXPECT_FLOAT_EQ(q.z, expected.z);
    EXPECT_FLOAT_EQ(q.w, expected.w);
    // The expected quaternion comes from a library conversion that the code under test may share.
    // This number does not: a quaternion holds the sine of half the angle, sin(0.625), about
    // 0.5851.
    EXPECT_NEAR(q.z, std::sin(0.625f), 1e-6f) << "a turn of 1.25 about z";
    // Entries that name nothing, and an entry whose animation is not loaded,
    // leave the answer as it was.
    for (int32_t id : {-1, 3, 7, 2}) {
        // Four halves make a unit quaternion that is not the identity, so a failed call that wrote
        // either zeros or the identity would be noticed. Entry 2 exists in the list, but the hook
        // has no animation for it.
        qel::Quat kept(0.5f, 0.5f, 0.5f, 0.5f);
        EXPECT_FALSE(INSTANCE_GetBoneListPosition(kept, enemy.instance, id)) << id;
        EXPECT_FLOAT_EQ(kept.x, 0.5f) << id;
        EXPECT_FLOAT_EQ(kept.w, 0.5f) << id;
    }
    ANIM_SetInstanceHooks(saved);
}

TEST_F(EnemyStateAnimTest, RoomToTurnSweepsAheadAndToTheSideOfTheTurn) {
    // The enemy (its proxy's radius) stands at the origin facing -y; its
    // left is +x. The obstacles (radius 20) stand 70 past its side and 90
    // past its front.
    const EnemyPhysicsProxyComponent* proxy = GetPhysicsProxyComponent(enemy.instance);
    // This stops the test before the proxy is read, and before the sweep test or the world is
    // changed, so an early return leaves nothing to undo.
    ASSERT_NE(proxy, nullptr);
    const float radius = proxy->radius;
    MultibodySystemImpl& world = GetMultibodySystem();
    PHYSICS_SetShapeSweepGeometryTest(&Blocks);
    // The offsets are to the centres. Less the obstacles' radius of 20, the free gap is 70 ahead
    // and 50 to the left, which is why a room of 100 ahead is refused and one of 50 is granted.
    Body* ahead = Obstacle(world, qel::Vector3(0.0f, -(radius + 90.0f), radius + 1.0f));
    Body* left = Obstacle(world, qel::Vector3(radius + 70.0f, 0.0f, radius + 1.0f));
    g_blocker = ahead->GetFirstGeometry();
    EXPECT_FALSE(ENEMY_HasRoomToTurn(enemy.instance, 1.0f, 100.0f, 10.0f)) << "ahead within the room";
    EXPECT_TRUE(ENEMY_HasRoomToTurn(enemy.instance, 1.0f, 50.0f, 10.0f)) << "beyond a shorter room";
    // Changing the blocker makes the left sphere solid and the one ahead passable, so each
    // direction is tested alone in the same world.
    g_blocker = left->GetFirstGeometry();
    EXPECT_FALSE(ENEMY_HasRoomToTurn(enemy.instance, 1.0f, 10.0f, 80.0f)) << "on the side the turn swings to";
    EXPECT_TRUE(ENEMY_HasRoomToTurn(enemy.instance, -1.0f, 10.0f, 80.0f)) << "a right turn swings away";
    // The animated set is forgotten without room: the plain set turns.
    TurnAnimSet animated = Turns(false, true, false);
    animated.left90 = AnimRef{1, 0};
    const TurnAnimSet plain = Turns(false, true, false);
    // The rooms of 10 and 80 repeat the left turn that was just refused, so this call must fall
    // back to the plain set and play entry 1 instead of 0.
    const EnemyFaceResult r = ENEMY_FaceDirection(enemy.instance, Towards(80.0f), nullptr, nullptr, 4.0f, 45.0f, 5.0f,
                                                  &animated, &plain, 10.0f, 80.0f, false, -1.0f);
    EXPECT_EQ(r.usedAnimatedSet, 0);
    EXPECT_EQ(Played().id, 1);
    // The blocker points at a geometry of the world, so it is cleared, and the sweep's test
    // removed, before that world is released.
    g_blocker = nullptr;
    PHYSICS_SetShapeSweepGeometryTest(nullptr);
    ReleaseMultibodySystem();
}

TEST_F(EnemyStateAnimTest, LocomotionRequestKeepsItsLock) {
    EnemyLocomotionRequest& loco = block().locomotion;
    const int def = 0;
    ENEMY_SetLocomotionRequest(enemy.instance, &def);
    EXPECT_EQ(loco.speedMode, 1);
    EXPECT_EQ(loco.moveDef, &def);
    // The pointer is wiped while the mode is still 1. If the second request stored anything, the
    // pointer would come back.
    loco.moveDef = nullptr;
    ENEMY_SetLocomotionRequest(enemy.instance, &def);
    EXPECT_EQ(loco.moveDef, nullptr) << "only from mode 0";
    ENEMY_ClearLocomotionRequest(enemy.instance);
    EXPECT_EQ(loco.speedMode, 0);
    // The lock protects the speed mode only. A request still stores its definition while the mode
    // stays 0, and a clear still drops the definition while the mode stays 2.
    loco.locked = 1;
    ENEMY_SetLocomotionRequest(enemy.instance, &def);
    EXPECT_EQ(loco.speedMode, 0) << "locked";
    EXPECT_EQ(loco.moveDef, &def);
    loco.speedMode = 2;
    ENEMY_ClearLocomotionRequest(enemy.instance);
    EXPECT_EQ(loco.speedMode, 2);
    EXPECT_EQ(loco.moveDef, nullptr);
}

TEST_F(EnemyStateAnimTest, Predicates) {
    EXPECT_TRUE(ENEMY_IsAnimLooping(enemy.instance, kLoop));
    EXPECT_FALSE(ENEMY_IsAnimLooping(enemy.instance, kOnce));
    EXPECT_FALSE(ENEMY_IsAnimLooping(enemy.instance, AnimRef{0, 0})) << "kind 1 only";
    EXPECT_FLOAT_EQ(ENEMY_AccelerationFor(9.0f, 3.0f), 2.0f);
    // A zero divisor gives an acceleration of 0 instead of infinity or NaN.
    EXPECT_FLOAT_EQ(ENEMY_AccelerationFor(9.0f, 0.0f), 0.0f);
    EXPECT_TRUE(ENEMY_HasNoHealth(enemy.instance));
    EXPECT_EQ(EnemyState::GetPriority(nullptr), 0);
    EXPECT_EQ(EnemyState::GetPriority(EnemyStateRegistry::FindState("PanicTurn")), 3);
    EXPECT_TRUE(ENEMY_IsRegenerateState(EnemyStateRegistry::FindState("RegenerateDeath")));
    EXPECT_FALSE(ENEMY_IsRegenerateState(EnemyStateRegistry::FindState("Death")));
    EXPECT_TRUE(IsCombatStepState(EnemyStateRegistry::FindState("Sidestep")));
    // A request only leaves the state pending; Apply() carries out the change, so the predicate
    // must be asked after it.
    ASSERT_TRUE(Request("MoveHalt", nullptr));
    Apply();
    EXPECT_TRUE(ENEMY_IsInMoveState(enemy.instance, 0));
    EXPECT_FALSE(ENEMY_IsInMoveState(enemy.instance, 1));

    // Pitch and roll cannot be judged one by one. Half a turn about both axes together equals half
    // a turn of yaw, so pi - 0.1 in both leaves the body nearly upright, while pi - 0.1 in pitch
    // alone leaves it upside down.
    const struct {
        float pitch, roll;
        bool tilted;
    } tilts[] = {{0.1f, 0.1f, false}, {0.6f, 0.0f, true}, {kPi - 0.1f, kPi - 0.1f, false}, {kPi - 0.1f, 0.0f, true}};
    for (const auto& t : tilts)
        EXPECT_EQ(ENEMY_IsTilted(qel::Vector3(t.pitch, t.roll, 0.0f), 0.5f, 0.5f), t.tilted) << t.pitch << " " << t.roll;

    // The tilted set only beyond the definition's limit.
    auto* bytes = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(180, qel::kMemTagMisc));
    // One block holds three parts: the definition in bytes 0 to 147, the normal set from 148 and
    // the tilted set from 164, 16 bytes each. The sizes and offsets must be changed together.
    // Zeroing makes every field that is not written below read as 0.
    std::memset(bytes, 0, 180);
    uint8_t* def = bytes;
    uint8_t* normal = bytes + 148;
    uint8_t* tilted = bytes + 164;
    const float limit = 30.0f;
    std::memcpy(def + 140, &limit, 4);
    // The definition refers to its sets by 32-bit arena offsets, not by pointers, so the addresses
    // are converted before they are copied in.
    const uint32_t normalRef = qel::ArenaOffsetOf(normal), tiltedRef = qel::ArenaOffsetOf(tilted);
    std::memcpy(def + 16, &normalRef, 4);
    std::memcpy(def + 144, &tiltedRef, 4);
    // The two results differ in form: the normal set is returned 4 bytes past its start, the
    // tilted set at its start.
    EXPECT_EQ(ENEMY_ChooseMoveAnimSet(enemy.instance, def), normal + 4);
    // The limit is in degrees and the rotation in radians: 1.0 is about 57.3 degrees, beyond 30.
    // Compared without conversion, 1 would stay below 30 and the normal set would be chosen.
    enemy.instance->rotation.x = 1.0f;
    EXPECT_EQ(ENEMY_ChooseMoveAnimSet(enemy.instance, def), tilted);
    enemy.instance->rotation.x = 0.0f;
    qel::GetDefaultAllocator()->Free(bytes);
}

}  // namespace
