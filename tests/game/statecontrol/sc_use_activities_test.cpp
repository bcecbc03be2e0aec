// Agent 0's cue, ledge probe, grip and replica activities around using an
// engaged object, and the climb value the object data gives.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/anim_component.h"

#include "camera/camera_effect.h"
#include "game/player/player_components.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "net/network_manager.h"
#include "physics/geometry.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"

namespace {

// The tests call agent 0's activity functions directly on the fixture's player and instance, then
// check the fields those calls changed. Collision rays go to a stub that answers from the globals
// below, so a test sets the globals first, runs the probe and then reads back the ray it asked
// for. The fixture puts the stub in before each test and afterwards takes it out and clears the
// player's cue, engagement and jump target. Network, animation and camera state is put back by the
// test that changes it.
Geometry g_probeGeometry;
bool g_probeHits = false;
bool g_probeOnGeometry = false;
CollisionRayRecord g_probeAsked;
// The record is copied before the hit is written into it. Copied later, g_probeAsked would hold
// the hit point (10, 20, 30) instead of the end the activity asked for. A miss leaves the record
// as it came.
bool ProbeRay(uint32_t, CollisionRayRecord& record, Instance*) {
    g_probeAsked = record;
    if (!g_probeHits) return false;
    record.geometry = g_probeOnGeometry ? &g_probeGeometry : nullptr;
    record.end = qel::Vector3(10.0f, 20.0f, 30.0f);
    return true;
}

class UseActivities : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        data = const_cast<PlayerObjectData*>(agent->objectData);
        // A fatal failure in SetUp skips the test body, so the tests use data without checking it
        // again.
        ASSERT_NE(data, nullptr);
        SetCollisionRayQueryStub(&ProbeRay);
    }
    void TearDown() override {
        SetCollisionRayQueryStub(nullptr);
        player->cueList.Clear();
        player->cueAction = -1;
        // The tests engage an Instance local to their own body, which is gone by now, so the
        // pointer must not outlive the test.
        player->engagedObject = nullptr;
        player->m_jumpTarget.Init(instance);
        PlayerActivities::TearDown();
    }
    PlayerObjectData* data = nullptr;
};

TEST_F(UseActivities, ACuePressQueuesTheCueKeyAndTheStateEmptiesTheList) {
    const auto cues = [&] {
        int32_t n = 0;
        for (auto it = player->cueList.begin(); it != player->cueList.end(); ++it) ++n;
        return n;
    };
    // Key 77 and action 12 differ so that the checks below can tell which half of the queued pair
    // holds which.
    PLAYER_CueKey() = 77;
    player->cueAction = 12;
    Action(12).state = kActionDown;   // held, not pressed this frame
    PSCAF_P_Use_ButtonCue(agent);
    EXPECT_EQ(cues(), 0);
    Action(12).state = kActionPressed;
    PSCAF_P_Use_ButtonCue(agent);
    ASSERT_EQ(cues(), 1);
    EXPECT_EQ(player->cueList.begin()->first, 77u);
    EXPECT_EQ(player->cueList.begin()->second, 12);
    // A cue word outside the action records reads as nothing pressed.
    player->cueAction = kInputActionRecords;
    PSCAF_P_Use_ButtonCue(agent);
    EXPECT_EQ(cues(), 1);
    PSCAF_ClearHeldList(agent);
    EXPECT_EQ(cues(), 0);
    PLAYER_CueKey() = 0;
    Action(12).state = 0;
}

TEST_F(UseActivities, TheLedgeProbeLooksFourReachesAlongTheMotionAndMarksTheFirstLedge) {
    data->ledgeProbeReach = 25.0f;
    // Points into the instance's own motion array, so writing v changes the velocity the probe
    // reads.
    float* v = &instance->motion[kInstanceMotionVelocity];
    instance->position = qel::Vector3(1.0f, 2.0f, 3.0f);
    player->m_jumpTarget.Init(instance);

    // Standing still looks nowhere.
    g_probeHits = true;
    // The cleared record shows whether the stub was called at all: the player stands at x 1, so a
    // ray asked from there without motion would end at x 1, not 0.
    g_probeAsked = CollisionRayRecord{};
    PSCAF_A_Use_LedgeProbe(agent);
    EXPECT_EQ(g_probeAsked.end.x, 0.0f) << "no ray";
    EXPECT_LT(player->m_jumpTarget.point.z, -100000.0f);

    v[0] = 0.0f;
    // A speed of 4 shows that the motion is reduced to its direction: the ray ends at y 2 + 25 x 4
    // = 102, where the raw velocity would carry it to 402.
    v[1] = 4.0f;
    v[2] = 0.0f;
    struct Case {
        bool hits, onGeometry;
        uint8_t collisionClass;
        uint8_t probeFree;
    };
    // The class counts only through a geometry that was hit: the second row also has class 2, but
    // its hit names no geometry, so the way stays free.
    const Case cases[] = {
        {false, false, 1, 1},
        {true, false, 2, 1},   // a face of the level
        {true, true, 1, 1},
        {true, true, 2, 0},    // water ahead
    };
    for (const Case& c : cases) {
        // 7 is neither outcome, so a probe that fails to write the mark is caught in each row.
        player->probeFree = 7;
        g_probeHits = c.hits;
        g_probeOnGeometry = c.onGeometry;
        g_probeGeometry.collisionClass = c.collisionClass;
        PSCAF_P_Use_LedgeProbe(agent);
        EXPECT_EQ(player->probeFree, c.probeFree) << c.hits << c.onGeometry << int(c.collisionClass);
        EXPECT_NEAR(g_probeAsked.end.y, 2.0f + 100.0f, 1e-4f) << "reach x 4 along the unit motion";
        EXPECT_NEAR(g_probeAsked.end.x, 1.0f, 1e-4f);
    }
    EXPECT_EQ(player->m_jumpTarget.point.x, 10.0f) << "the first hit marks the ledge";
    EXPECT_EQ(player->m_jumpTarget.point.z, 30.0f);
    // A marked ledge point stays.
    player->m_jumpTarget.point = qel::Vector4(5.0f, 5.0f, 5.0f, 0.0f);
    // The stub still reports a hit at (10, 20, 30), so z would turn to 30 if a later hit could
    // move the mark.
    PSCAF_P_Use_LedgeProbe(agent);
    EXPECT_EQ(player->m_jumpTarget.point.z, 5.0f);
    PSCAF_X_Use_LedgeProbe(agent);
    EXPECT_EQ(player->probeFree, 1);
    g_probeHits = false;
}

TEST_F(UseActivities, TheGripComesBackOnlyForALiveObjectOfAnotherKindInModeZero) {
    ASSERT_NE(player->m_engagement, nullptr);
    PlayerEngagement& e = *player->m_engagement;
    Instance object{};
    struct Case {
        bool engaged, killed;
        int32_t kind, mode;
        bool restored;
    };
    // Each refused row breaks one condition: nothing engaged, a killed object, kind 1, or a mode
    // other than 0. Kinds 2 and 0 both pass.
    const Case cases[] = {
        {false, false, 0, 0, false}, {true, true, 0, 0, false}, {true, false, 1, 0, false},
        {true, false, 2, 1, false},  {true, false, 2, 0, true},  {true, false, 0, 0, true},
    };
    for (const Case& c : cases) {
        player->engagedObject = c.engaged ? &object : nullptr;
        object.flags = c.killed ? kInstanceFlagKilled : 0;
        e.recordKind = c.kind;
        e.recordMode = c.mode;
        // Both vectors are set again for each row because a restore overwrites the grip. The y
        // part tells the outcome: 2 is the saved grip, 0 the untouched one.
        e.gripVector = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
        e.savedGripVector = qel::Vector4(0.0f, 2.0f, 3.0f, 0.0f);
        PSCAF_X_Use_RestoreGrip(agent);
        EXPECT_EQ(e.gripVector.y, c.restored ? 2.0f : 0.0f) << c.engaged << c.killed << c.kind << c.mode;
    }
    e.recordKind = e.recordMode = 0;
}

TEST_F(UseActivities, TheReplicaMarkGoesOnlyFromAPartnersPlayerOnline) {
    InstanceNetworkController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    // The controller above is a local, so the instance must get its own pointer back before the
    // test returns.
    InstanceNetworkController* saved = instance->netController;
    CreateNetworkManager();
    struct Case {
        bool online, partner;
        uint8_t after;
    };
    // Neither being online nor having a remote-controlled player is enough alone; the mark is
    // cleared only when both hold.
    for (const Case c : {Case{false, true, 1}, Case{true, false, 1}, Case{true, true, 0}}) {
        GetNetworkManager()->SetSession(c.online, false, 1);
        instance->netController = c.partner ? &remote : nullptr;
        player->replicaByte = 1;
        PSCAF_X_Use_RemoteReset(agent);
        EXPECT_EQ(player->replicaByte, c.after) << c.online << c.partner;
    }
    instance->netController = saved;
    GetNetworkManager()->SetSession(false, false, 0);
    GetNetworkManager()->TakeSentPackets();
    DestroyNetworkManager();
    player->replicaByte = 0;
}

TEST_F(UseActivities, TheClimbValueFollowsTheSecondFlag) {
    data->climbValues[0] = 40;
    data->climbValues[1] = -9;
    const uint32_t saved = player->m_flags;
    player->m_flags &= ~0x2u;
    // Bit 0x2 picks the entry: clear reads climbValues[0], set reads climbValues[1]. With either
    // pointer null the value is 0.
    EXPECT_EQ(PLAYER_GetClimbValue(data, player), 40);
    player->m_flags |= 0x2u;
    EXPECT_EQ(PLAYER_GetClimbValue(data, player), -9);
    player->m_flags = saved;
    EXPECT_EQ(PLAYER_GetClimbValue(nullptr, player), 0);
    EXPECT_EQ(PLAYER_GetClimbValue(data, nullptr), 0);
}

TEST_F(UseActivities, ThePlayerLinesUpWithTheEngagementOnTheGroundAtTheOffsetOrTheAnimationsEnd) {
    instance->anim = AnimComponent::Create(2, instance);
    AnimProcessor* body = instance->anim->GetProcessor(0);
    ASSERT_EQ(agent->Processor(), body);
    PlayerEngagement& e = *player->m_engagement;
    Instance object{};
    // The point's height of 40 differs from the player's 12, so the check on z shows which one the
    // alignment takes.
    e.worldPoint = qel::Vector4(100.0f, 50.0f, 40.0f, 0.0f);
    e.orientation = qel::Quat{0.0f, 0.0f, 0.7071068f, 0.7071068f};
    instance->position = qel::Vector3(0.0f, 0.0f, 12.0f);

    // Without an engaged object, or on a partner's player, nothing lines up.
    PSCAF_AlignToEngagement(agent);
    EXPECT_EQ(body->alignmentMode, 0);
    player->engagedObject = &object;
    InstanceNetworkController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    InstanceNetworkController* saved = instance->netController;
    instance->netController = &remote;
    PSCAF_AlignToEngagement(agent);
    EXPECT_EQ(body->alignmentMode, 0);
    instance->netController = saved;

    e.animTimeOffset = 0.25f;
    PSCAF_AlignToEngagement(agent);
    EXPECT_EQ(body->alignmentMode, 3);
    EXPECT_EQ(body->alignmentTargetTranslation.x, 100.0f);
    EXPECT_EQ(body->alignmentTargetTranslation.z, 12.0f) << "on the player's own height";
    // The offset is scaled by 100 on its way to animation time: 0.25 lands 25 past the current
    // time.
    EXPECT_NEAR(body->alignmentTargetTime, body->GetCurrentAnimTime() + 25.0f, 1e-4f);
    EXPECT_EQ(body->alignmentTargetRotation.z, e.orientation.z);

    // A negative offset lines up when the animation ends (nothing plays: 0).
    body->alignmentMode = 0;
    e.animTimeOffset = -1.0f;
    PSCAF_AlignToEngagement(agent);
    EXPECT_EQ(body->alignmentMode, 3);
    EXPECT_EQ(body->alignmentTargetTime, 0.0f);

    e.worldPoint = qel::Vector4();
    e.orientation = qel::kQuatIdentity;
    e.animTimeOffset = 0.0f;
    AnimComponent::Destroy(instance->anim);
    instance->anim = nullptr;
}

TEST_F(UseActivities, ACameraEffectTakesTheFirstFreeSlotForItsDurationAndAShortItemStartsNothing) {
    for (CameraEffectSlot& slot : player->camera.effects) slot = CameraEffectSlot{};
    alignas(4) uint8_t shake[kCameraShakeDataSize] = {};
    const float duration = 2.5f;
    std::memcpy(shake + kCameraShakeDurationOffset, &duration, sizeof(duration));
    const int32_t started = player->cameraEffects;

    // Too short to hold its duration: refused, nothing read past its end.
    PLAYER_StartCameraEffect(player, shake, kCameraShakeDurationOffset + 2);
    EXPECT_FALSE(player->camera.effects[0].InUse());
    EXPECT_EQ(player->cameraEffects, started);

    player->camera.effects[0].Start(shake, 1.0f);   // busy
    PLAYER_StartCameraEffect(player, shake, sizeof(shake));
    const CameraEffectSlot& slot = player->camera.effects[1];
    EXPECT_EQ(slot.definition, shake);
    EXPECT_EQ(slot.duration, 2.5f);
    // 1 / 2.5 = 0.4.
    EXPECT_NEAR(slot.inverseDuration, 0.4f, 1e-6f);
    EXPECT_EQ(slot.weight, 1.0f);
    EXPECT_EQ(slot.held, 1) << "a state's effect runs until released";
    EXPECT_EQ(player->cameraEffects, started + 1);

    // A held effect stays in use past its duration; a finished one is free.
    player->camera.effects[1].elapsed = 9.0f;
    // Slot 0 was started directly with a duration of 1 and is not held, so 9 elapsed frees it;
    // slot 1 is just as far past its 2.5 but is held.
    player->camera.effects[0].elapsed = 9.0f;
    EXPECT_TRUE(player->camera.effects[1].InUse());
    EXPECT_FALSE(player->camera.effects[0].InUse());
    // Fills the remaining slots, leaving slot 0 as the only free one for the starts below.
    for (int32_t i = 2; i < kCameraEffectSlots; ++i) player->camera.effects[i].Start(shake, 5.0f);
    EXPECT_EQ(PlayerCamera::StartEffect(player, shake, 0.0f), &player->camera.effects[0]);
    EXPECT_EQ(player->camera.effects[0].inverseDuration, 0.0f) << "no reciprocal of a zero duration";
    EXPECT_FALSE(player->camera.effects[0].InUse()) << "a zero duration ends at once";
    // The zero-duration effect left slot 0 free again, so the same slot is handed out; this one
    // lasts, and the next start finds none.
    EXPECT_EQ(PlayerCamera::StartEffect(player, shake, 1.0f), &player->camera.effects[0]);
    EXPECT_EQ(PlayerCamera::StartEffect(player, shake, 1.0f), nullptr) << "all eight in use";
    // The slots keep a pointer to shake, a local array, so they are emptied before it goes out of
    // scope.
    for (CameraEffectSlot& s : player->camera.effects) s = CameraEffectSlot{};
}

// The other tests call the functions directly; this one checks that the agent's links reach them.
// Link 167 clears the cue list both on entry and on exit, so cues queued while it runs do not
// carry over into another state.
TEST_F(UseActivities, TheRowsAreOnAgentZero) {
    EXPECT_EQ(agent->links[184].activities[kSCAfterEnter], &PSCAF_AlignToEngagement);
    EXPECT_EQ(agent->links[167].activities[kSCAfterEnter], &PSCAF_ClearHeldList);
    EXPECT_EQ(agent->links[167].activities[kSCExit], &PSCAF_ClearHeldList);
    EXPECT_EQ(agent->links[167].activities[kSCPerFrame], &PSCAF_P_Use_ButtonCue);
    EXPECT_EQ(agent->links[175].activities[kSCPerFrame], &PSCAF_P_Use_LedgeProbe);
    EXPECT_EQ(agent->links[175].activities[kSCExit], &PSCAF_X_Use_LedgeProbe);
    EXPECT_EQ(agent->links[183].activities[kSCExit], &PSCAF_X_Use_RestoreGrip);
    EXPECT_EQ(agent->links[185].activities[kSCExit], &PSCAF_X_Use_RemoteReset);
}

}  // namespace
