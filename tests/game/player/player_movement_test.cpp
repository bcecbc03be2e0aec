// The player's movement by mode, the movement requests, the pushes and the
// per-frame bookkeeping steps (force slots, model offset, 30 Hz sample,
// variant animations, pool drain).
#include <gtest/gtest.h>

#include "game/player/state_control.h"
#include "anim/limb_lock_controller.h"

#include <cmath>

#include "core/math/matrix.h"
#include "game/player/inventory.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "game/player/state_control.h"
#include "instance/record/instance_push.h"
#include "net/packets.h"
#include "objects/family/object_physics.h"
#include "physics/body.h"
#include "player_motion_fixture.h"
#include "instance/record/instance_motion.h"

namespace {

constexpr float kHalfPi = 1.57079633f;

using PlayerMove = PlayerMotionTest;

void SetMotion(Instance* instance, const qel::Vector3& v, const qel::Vector3& a) {
    INSTANCE_SetVelocity(instance, v);
    INSTANCE_SetAcceleration(instance, a);
}

TEST_F(PlayerMove, EachModeMovesByItsSpaceAndKeepsOrDropsTheHeight) {
    struct Case {
        int32_t mode;
        float yaw;
        qel::Vector3 v, a;
        qel::Vector3 moved;   // expected displacement
    } cases[] = {
        // Local modes integrate in the world matrix's axes (identity here).
        {0, 0.0f, {1, 2, 3}, {0, 0, -2}, {1, 2, 2}},
        {5, 0.0f, {1, 2, 3}, {0, 0, -2}, {1, 2, 2}},
        {9, 0.0f, {1, 2, 3}, {0, 0, -2}, {1, 2, 0}},   // flattened
        // World modes: 3 and 10 keep the height, 4 does not.
        {3, 0.0f, {1, 2, 3}, {0, 0, -2}, {1, 2, 0}},
        {10, 0.0f, {1, 2, 3}, {0, 0, -2}, {1, 2, 0}},
        {4, 0.0f, {1, 2, 3}, {0, 0, -2}, {1, 2, 2}},
        {1, 0.0f, {1, 2, 3}, {0, 0, -2}, {0, 0, 0}},
        {11, 0.0f, {1, 2, 3}, {0, 0, -2}, {0, 0, 0}},
        // Mode 6 below its top speed: the plain integration turned by the yaw.
        {6, kHalfPi, {3, 0, 0}, {1, 0, 0}, {0, 3.5f, 0}},
    };
    PLAYER_SetMoveTopSpeed(100.0f);
    for (const Case& c : cases) {
        instance->position = qel::Vector3(10.0f, 20.0f, 30.0f);
        instance->rotation = qel::Vector3(0.0f, 0.0f, c.yaw);
        player->velocitySpaceLocal = c.mode == 3 || c.mode == 4 || c.mode == 10 ? 0 : 1;
        // The requests are the step's acceleration (changes of the velocity
        // per frame): one local request, on the stored velocity.
        player->moveRequests[0] = Player::MoveRequest{qel::Vector4(c.a.x, -c.a.y, c.a.z, 0), 1, 1.0f};
        SetMotion(instance, c.v, qel::Vector3(0, 0, 0));
        player->Move(c.mode);
        EXPECT_NEAR(instance->position.x - 10.0f, c.moved.x, 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(instance->position.y - 20.0f, c.moved.y, 1e-4f) << "mode " << c.mode;
        EXPECT_NEAR(instance->position.z - 30.0f, c.moved.z, 1e-4f) << "mode " << c.mode;
    }
    player->moveRequests[0] = Player::MoveRequest{};
    // Without a world matrix nothing moves.
    instance->boneMatrices = nullptr;
    instance->position = qel::Vector3(0.0f, 0.0f, 0.0f);
    SetMotion(instance, qel::Vector3(1, 1, 1), qel::Vector3(0, 0, 0));
    player->Move(0);
    EXPECT_EQ(instance->position.x, 0.0f);
}

TEST_F(PlayerMove, ModeSixCapsTheHorizontalSpeedAndTheRequestsSumByKind) {
    PLAYER_SetMoveTopSpeed(2.0f);
    player->velocitySpaceLocal = 1;
    SetMotion(instance, qel::Vector3(3, 4, 6), qel::Vector3(0, 0, 0));
    player->Move(6);
    const qel::Vector3 v = INSTANCE_GetStoredVelocity(instance);
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), 2.0f, 1e-5f);
    EXPECT_NEAR(v.z, 6.0f * 0.4f, 1e-5f) << "the vertical part keeps the scaled value";
    EXPECT_NEAR(instance->position.x, 3.0f, 1e-5f) << "the step itself is not capped";

    // Kind 1: y negated; kind 3: weight drops by 1 each sum and ends;
    // a weight below 1 fades its vector; weight at or below 0.0001 is left out.
    player->moveRequests[0] = Player::MoveRequest{qel::Vector4(1, 1, 0, 0), 1, 2.0f};
    player->moveRequests[1] = Player::MoveRequest{qel::Vector4(10, 0, 0, 0), 3, 1.0f};
    player->moveRequests[2] = Player::MoveRequest{qel::Vector4(0, 4, 0, 0), 1, 0.5f};
    player->moveRequests[3] = Player::MoveRequest{qel::Vector4(100, 0, 0, 0), 1, 0.0001f};
    qel::Vector3 sum;
    player->SumMoveRequests(sum);
    EXPECT_FLOAT_EQ(sum.x, 11.0f);
    EXPECT_FLOAT_EQ(sum.y, -3.0f);
    player->SumMoveRequests(sum);
    EXPECT_FLOAT_EQ(sum.x, 1.0f) << "the one-frame request is spent";
    instance->rotation = qel::Vector3(0.0f, 0.0f, kHalfPi);
    player->SumMoveRequestsWorld(sum);
    EXPECT_NEAR(sum.x, 3.0f, 1e-5f);
    EXPECT_NEAR(sum.y, 1.0f, 1e-5f);
}

TEST_F(PlayerMove, ModeTwoStopsAtZeroOnceAndKeepsRequestsWhileStillMoving) {
    player->velocitySpaceLocal = 1;
    for (float left : {0.0001f, 0.0f}) {
        s_messages.clear();
        player->moveRequests[1] = Player::MoveRequest{qel::Vector4(0, 0, -2.0f, 0), 1, 1.0f};
        player->moveRequests[3].weight = 0.0f;
        // The height decelerates from 2 to 0 (+ left) within the frame, by
        // the request's acceleration.
        SetMotion(instance, qel::Vector3(0, 0, 2.0f + left), qel::Vector3(0, 0, 0));
        player->Move(2);
        const bool stopped = left == 0.0f;
        EXPECT_EQ(Count(171), stopped ? 1 : 0) << left;
        EXPECT_EQ(player->moveRequests[1].kind, stopped ? 0 : 1) << left;
        EXPECT_EQ(player->moveRequests[3].weight, stopped ? 1.0f : 0.0f) << left;
    }
    // Past zero: the clamp stops it there.
    player->moveRequests[1] = Player::MoveRequest{qel::Vector4(0, 0, -2.0f, 0), 1, 1.0f};
    SetMotion(instance, qel::Vector3(0, 0, 1.0f), qel::Vector3(0, 0, 0));
    s_messages.clear();
    player->Move(2);
    EXPECT_EQ(INSTANCE_GetStoredVelocity(instance).z, 0.0f);
    EXPECT_EQ(Count(171), 1);
}

TEST_F(PlayerMove, ThePushVelocityIsDampedAndNeverPushesBackAgainstTheOwnMotion) {
    player->m_flags3 |= Player::kFlags3PushVelocity;
    player->velocitySpaceLocal = 1;
    // Damping of 1 or more removes the push before it is applied.
    player->pushVelocity = qel::Vector4(5, 0, 0, 0);
    player->pushDamping = 1.0f;
    player->Move(1);
    EXPECT_EQ(instance->position.x, 0.0f);
    EXPECT_EQ(player->pushVelocity.x, 0.0f);
    // Half damping halves it; the push tops the own displacement (0) up.
    player->pushVelocity = qel::Vector4(4, 0, 0, 0);
    player->pushDamping = 0.5f;
    player->Move(1);
    EXPECT_FLOAT_EQ(instance->position.x, 2.0f);

    struct Case {
        qel::Vector3 own, push, expected;   // own displacement so far, push velocity, position after
    } cases[] = {
        {{1, 0, 0}, {3, 0, 0}, {3, 0, 0}},       // stronger along the motion: topped up to 3
        {{3, 0, 0}, {1, 0, 0}, {3, 0, 0}},       // weaker: never moved back
        {{2, 0, 0}, {-4, 0, 0}, {-1, 0, 0}},     // against: they meet halfway (the reference is 0)
        {{0, 2, 0}, {3, 0, 0}, {3, 2, 0}},       // across: the axis without motion takes it whole
    };
    for (const Case& c : cases) {
        PlaceMatrices(qel::Vector3(0, 0, 0));
        instance->position = c.own;
        INSTANCE_ApplyPushVelocity(instance, c.push, 1.0f);
        EXPECT_NEAR(instance->position.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(instance->position.y, c.expected.y, 1e-5f);
    }
}

TEST(PlayerOutsidePush, ThePartAlongTheOwnMotionIsRemoved) {
    struct Case {
        qel::Vector3 push, own, expected;
    } cases[] = {
        {{3, 0, 0}, {1, 0, 0}, {0, 0, 0}},    // along the motion: removed entirely
        {{-3, 0, 0}, {2, 0, 0}, {0, 0, 0}},   // against it: removed too
        {{0, 3, 0}, {1, 0, 0}, {0, 3, 0}},    // across: applied whole
        {{2, 2, 0}, {1, 0, 0}, {0, 2, 0}},
        {{2, 2, 0}, {0, 0, 0}, {2, 2, 0}},    // no own motion: the whole push
    };
    for (const Case& c : cases) {
        const qel::Vector3 out = PLAYER_PushAcrossMotion(c.push, c.own);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
    }
}

// The forces a target receives (message 43).
struct Catch {
    static uintptr_t Message(Instance*, int32_t message, uintptr_t data) {
        if (message == 43) s_forces.push_back(reinterpret_cast<const PhysObjContact*>(data)->force.x);
        return 0;
    }
    static inline std::vector<float> s_forces;
};

TEST_F(PlayerMove, ForceSlotsSendTheirShareOnceAndStopOnADeadEnd) {
    Instance target, source;
    target.serial = 7;
    source.serial = 9;
    Catch::s_forces.clear();
    target.messageHandler = &Catch::Message;
    Player::TimedForce& slot = player->timedForces[2];
    slot.active = 1;
    slot.target.Set(&target);
    slot.source.Set(&source);
    slot.force = qel::Vector4(10, 0, 0, 0);
    slot.time = 0.5f;
    gGT.frameTime = 1.0f;
    player->UpdateForceSlots();
    player->UpdateForceSlots();
    ASSERT_EQ(Catch::s_forces.size(), 1u);
    EXPECT_FLOAT_EQ(Catch::s_forces[0], 5.0f) << "half a frame left: half the force";
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(slot.time, 0.0f);
    // A whole frame left sends it whole; a dead source ends the slot unsent;
    // a local point on a target without a body too.
    slot.active = 1;
    slot.time = 3.0f;
    player->UpdateForceSlots();
    EXPECT_FLOAT_EQ(Catch::s_forces.back(), 10.0f);
    EXPECT_EQ(slot.active, 1);
    slot.localPoint = 1;
    player->UpdateForceSlots();
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(Catch::s_forces.size(), 2u);
    slot.active = 1;
    slot.localPoint = 0;
    source.serial = 0;
    player->UpdateForceSlots();
    EXPECT_EQ(slot.active, 0);
    EXPECT_EQ(Catch::s_forces.size(), 2u);
}

TEST_F(PlayerMove, TheModelOffsetApproachStopsAtItsTarget) {
    player->m_flags2 |= Player::kFlags2ModelOffset;
    player->modelOffset = 0.0f;
    player->modelOffsetSpeed = 0.0f;
    player->modelOffsetRate = 1.0f;
    player->modelOffsetTarget = 2.5f;
    player->ApproachModelOffset();   // speed 1, offset 1
    player->ApproachModelOffset();   // speed 2, offset 3: past
    EXPECT_FLOAT_EQ(player->modelOffset, 2.5f);
    EXPECT_EQ(player->m_flags2 & Player::kFlags2ModelOffset, 0u);
}

TEST_F(PlayerMove, TheSampleRingRecordsOnThirtyHertzTicksAndTheValuesDecayWithinRange) {
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.movement.noiseTime = 1.0f;        // 1/30 a tick
    spec.movement.visibilityTime = 0.0f;   // ends at once
    UseData(spec);
    player->positionRingHead = 0;
    player->visibility = 1.0f;
    player->noise = 0.5f;
    player->noiseInput = 0.8f;
    // At 60 frames a second every second frame is a whole tick.
    for (int32_t frame = 0; frame < 8; ++frame) {
        gGT.wholeFrame = frame % 2;
        instance->position = qel::Vector3(static_cast<float>(frame), 0.0f, 0.0f);
        player->SamplePosition();
    }
    EXPECT_EQ(player->positionRingHead, 4);
    EXPECT_EQ(player->positionRing[1].x, 1.0f);
    EXPECT_EQ(player->positionRing[4].x, 7.0f);
    EXPECT_NEAR(player->noise, 1.0f - 4.0f / 30.0f, 1e-5f) << "capped at 1, then four decays";
    EXPECT_EQ(player->visibility, 0.0f);
    spec.movement.visibilityTime = 1.0f;
    UseData(spec);
    player->visibility = 0.5f;
    gGT.wholeFrame = 1;
    player->SamplePosition();
    EXPECT_NEAR(player->visibility, 0.5f - 1.0f / 30.0f, 1e-6f) << "it decays, not pinned at 1";
    // The sample keeps the first agent's stance (its locomotion target), only
    // on a whole tick.
    ASSERT_NE(player->m_stateControl, nullptr);
    Agent first(instance, nullptr);
    Agent* const savedAgent = player->m_stateControl->agents[0];
    player->m_stateControl->agents[0] = &first;
    Agent* agent = &first;
    agent->motion.target[0] = 3.0f;
    agent->motion.target[1] = -4.0f;
    agent->motion.target[2] = 5.0f;
    gGT.wholeFrame = 0;
    player->stanceVector = qel::Vector4();
    player->SamplePosition();
    EXPECT_EQ(player->stanceVector.x, 0.0f);
    gGT.wholeFrame = 1;
    player->SamplePosition();
    EXPECT_EQ(player->stanceVector.x, 3.0f);
    EXPECT_EQ(player->stanceVector.y, -4.0f);
    EXPECT_EQ(player->stanceVector.z, 5.0f);
    player->m_stateControl->agents[0] = savedAgent;
}

TEST_F(PlayerMove, VariantsAreDrawnByWeightAndEmptyOrLoopingSetsPlayNothingForever) {
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.variantSets = {{1, -1, {PlayerVariantPair{1.0f, {0, 10}}, PlayerVariantPair{3.0f, {0, 11}}}},
                        {2, -1, {PlayerVariantPair{0.0f, {0, 12}}}},
                        {3, 4, {PlayerVariantPair{1.0f, {0, 13}}}},
                        {4, 3, {PlayerVariantPair{1.0f, {0, 14}}}}};
    UseData(spec);
    PlayerDeathEffect record;
    record.block = PLAYER_GetObjectData(instance)->body.deathEffect.Get();
    player->variantCurrent = 1;
    int32_t counts[2] = {};
    for (int32_t i = 0; i < 4000; ++i) {
        player->lastVariantPair = -1;
        player->ChooseVariantAnimation(&record);
        ASSERT_GE(player->lastVariantPair, 0);
        ++counts[player->lastVariantPair];
    }
    EXPECT_NEAR(static_cast<float>(counts[1]) / static_cast<float>(counts[0]), 3.0f, 0.4f);
    // A set whose weights sum to 0 plays nothing; so does a disabled record.
    player->variantCurrent = 2;
    player->lastVariantPair = -1;
    player->ChooseVariantAnimation(&record);
    EXPECT_EQ(player->lastVariantPair, -1);
    // Sets 3 and 4 name each other: with the hold counter up the walk ends
    // after the table's set count and plays what it reached.
    player->variantCurrent = 3;
    player->holdCounter = 1;
    player->ChooseVariantAnimation(&record);
    EXPECT_EQ(player->lastVariantPair, 0);
    EXPECT_TRUE(record.words[2] == 3 || record.words[2] == 4);
    record.byte = 0;
    player->lastVariantPair = -1;
    player->ChooseVariantAnimation(&record);
    EXPECT_EQ(player->lastVariantPair, -1);
}

TEST_F(PlayerMove, VariantSetsAndPoolUnitsOutsideTheObjectAreRefusedAtLoad) {
    datagen::PlayerDataSpec spec = datagen::DemoPlayerData();
    spec.variantSets = {{1, -1, {PlayerVariantPair{1.0f, {0, 10}}}}};
    spec.poolUnits = {PlayerPoolUnitRow{5, 1, {}}};
    SCTestData good(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    PlayerVariantTable& table = *good.Data()->body.deathEffect.Get();
    PlayerVariantSet& set = table.sets.Get()[0];
    struct Case {
        const char* reason;
        uint32_t* count;
        uint32_t bad, ok;
    } cases[] = {
        {"variant sets outside the object", &table.setCount, 100000, 1},
        {"variant set 0 pairs outside the object", &set.pairCount, 100000, 1},
        {"pool unit table outside the object", &good.Data()->movement.poolUnitCount, 100000, 1},
    };
    for (const Case& c : cases) {
        *c.count = c.bad;
        EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << c.reason;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        *c.count = c.ok;
    }
}

TEST_F(PlayerMove, ThePoolDrainTakesItsAmountEachPeriodAndRecounts) {
    Inventory inventory;
    inventory.counterMax[0] = 10;
    inventory.counterValue[0] = 5;
    inventory.counterValue[1] = 99;   // a derived counter the recount rewrites (no unit table: 0)
    inventory.drainPeriod = 2.0f;
    inventory.drainAmount = 3;
    inventory.drainTimer = 1.5f;
    inventory.UpdateAmmoDrain(1.0f, instance);   // 0.5 left
    EXPECT_EQ(inventory.counterValue[0], 5);
    inventory.UpdateAmmoDrain(1.0f, instance);   // below 0: drains
    EXPECT_EQ(inventory.counterValue[0], 2);
    EXPECT_FLOAT_EQ(inventory.drainTimer, 1.5f);
    EXPECT_EQ(inventory.counterValue[1], 0) << "recounted";
    inventory.drainTimer = -1.0f;
    inventory.UpdateAmmoDrain(0.0f, instance);
    EXPECT_EQ(inventory.counterValue[0], 0) << "not below 0";
    inventory.drainAmount = 0;
    inventory.drainTimer = -1.0f;
    inventory.counterValue[1] = 99;
    inventory.UpdateAmmoDrain(1.0f, instance);
    EXPECT_EQ(inventory.counterValue[1], 99) << "no amount: no drain, no recount";
}

}  // namespace

namespace {

// A support with a body carries the player by its point velocity over the
// frame: the position, the fall and jump heights move with it; the
// partner's player waits for its first update.
TEST_F(PlayerMotionTest, TheLinkedMoveCarriesThePlayerWithItsSupport) {
    Instance support;
    support.serial = 5;
    Body body;
    body.Init(nullptr);
    body.SetLinearVelocity(qel::Vector3(2.0f, 0.0f, 1.0f));
    support.rigidBody = &body;
    player->secondSupport.Set(&support);
    player->fallHeights[0] = 10.0f;
    player->jumpHeights[1] = 20.0f;
    gGT.frameTime = 0.5f;
    INSTANCE_LinkedMove(instance);
    EXPECT_FLOAT_EQ(instance->position.x, 1.0f);
    EXPECT_FLOAT_EQ(instance->position.z, 0.5f);
    EXPECT_FLOAT_EQ(player->supportDisplacement.x, 1.0f);
    EXPECT_FLOAT_EQ(player->fallHeights[0], 10.5f);
    EXPECT_FLOAT_EQ(player->jumpHeights[1], 20.5f);
    PlayerRemoteController remote;
    instance->netController = &remote;
    INSTANCE_LinkedMove(instance);
    EXPECT_FLOAT_EQ(instance->position.x, 1.0f) << "no update received yet";
    remote.received = true;
    INSTANCE_LinkedMove(instance);
    EXPECT_FLOAT_EQ(instance->position.x, 2.0f);
    player->secondSupport = qel::InstanceHandle{};
    instance->netController = nullptr;
}

// Standing off the linked bone's height, the foot locks that hold nothing
// are sent looking again (triggers 50 and 51); a locked one is left alone.
TEST_F(PlayerMotionTest, TheLinkedMoveOffTheLinkedBonesHeightTellsTheFreeFootLocks) {
    Instance support;
    support.serial = 6;
    qel::Matrix4 bones[3];
    for (qel::Matrix4& m : bones) qel::Matrix4SetIdentity(m);
    qel::Matrix4SetTranslation(bones[2], qel::Vector3(0.0f, 0.0f, 40.0f));
    support.boneMatrices = support.prevBoneMatrices = &bones[1];
    support.boneCountOverride = 2;
    player->secondSupport.Set(&support);
    player->secondSupportBone = 1;

    LimbLockDefinition left{}, right{};
    left.limb = right.limb = 0;
    left.flags = right.flags = kLimbLockEnabled | kLimbLockAutoActivate;
    left.lockId = 50;    // the trigger locks the left foot
    right.lockId = 51;
    qel::GenericLimbLockController leftFoot(instance, &left), rightFoot(instance, &right);
    player->m_limbLockSlots[0] = &leftFoot;
    player->m_limbLockSlots[1] = &rightFoot;
    leftFoot.SetLockPosition(qel::Vector3(1.0f, 1.0f, 1.0f));
    rightFoot.SetTargetCallback([](void*) { return qel::Vector3(7.0f, 0.0f, 0.0f); }, nullptr);
    rightFoot.Lock();
    ASSERT_TRUE(rightFoot.IsLocked());
    leftFoot.SetTargetCallback([](void*) { return qel::Vector3(3.0f, 0.0f, 0.0f); }, nullptr);

    instance->position = qel::Vector3(0.0f, 0.0f, 40.0f);
    INSTANCE_LinkedMove(instance);
    EXPECT_FALSE(leftFoot.IsLocked()) << "at the bone's height: nothing is told";
    instance->position = qel::Vector3(0.0f, 0.0f, 10.0f);
    INSTANCE_LinkedMove(instance);
    EXPECT_TRUE(leftFoot.IsLocked()) << "trigger 50 reached the free left foot";
    EXPECT_EQ(leftFoot.GetLockPosition().x, 3.0f);
    EXPECT_EQ(rightFoot.GetLockPosition().x, 7.0f) << "the locked right foot kept its lock";

    player->m_limbLockSlots[0] = player->m_limbLockSlots[1] = nullptr;
    player->secondSupport = qel::InstanceHandle{};
}

// An instance that is not the player's own but stands for it (class bit
// 0x200) and follows a parent names the player's link effect.
TEST_F(PlayerMotionTest, AnInstanceStandingForThePlayerNamesItsLinkEffect) {
    Instance parent, stand;
    parent.serial = 7;
    InstanceExtraBlock extra{&stand, player};
    stand.extra = &extra;
    stand.queryHandler = [](Instance* self, int32_t q) -> uintptr_t { return q == 1 ? self->value1 : 0; };
    player->linkEffect = nullptr;
    stand.value1 = 0x200;
    INSTANCE_LinkedMove(&stand);
    EXPECT_EQ(player->linkEffect, nullptr) << "not attached: no link";
    stand.attachment.parentInstance = &parent;
    stand.value1 = 0x100;
    INSTANCE_LinkedMove(&stand);
    EXPECT_EQ(player->linkEffect, nullptr) << "no class bit";
    stand.value1 = 0x200;
    INSTANCE_LinkedMove(&stand);
    EXPECT_STREQ(player->linkEffect, "linked move");
    EXPECT_EQ(stand.position.x, 0.0f) << "it is not moved";
    player->linkEffect = nullptr;
    stand.attachment.parentInstance = nullptr;
}

}  // namespace
