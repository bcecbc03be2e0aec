// The airborne player: the in-air start and fall process, the descriptor's
// air modes, ladder rungs, the velocity frame around a jump and the jump
// kept on a moving target.
#include "game/statecontrol/sc_in_air.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "../../instance/markup_test_support.h"
#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "datagen/object_writer.h"
#include "game/gear/grapple_rope.h"
#include "game/traversal/jump_candidates.h"
#include "game/traversal/jump_query.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_movement.h"
#include "game/player/player_object_check.h"
#include "net/jump_packets.h"
#include "net/network_manager.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance_motion.h"
#include "support/net_controllers.h"

using qel::Vector3;
using qel::Vector4;

namespace {

// Runs the airborne player's state functions one at a time on a fixture player and reads back what
// they leave behind: move requests, air flags, blend parameters, velocity, the jump target record
// and the packets queued for the partner. The fixture builds an object data block with one jump
// descriptor per air mode, and tests edit that block in place before a call. Most tests select a
// descriptor through m_jumpTargetId, set position, velocity and timers by hand, call the function
// and inspect the shared player and agent. The usual order is the in-air start, then the per-frame
// fall process, then the landing start, because the start and the landing reset the
// once-per-flight state that the process builds up.
constexpr int32_t kFollow = 0, kSteer = 1, kAim = 2;

// The activities' player with three jump descriptors of its own, one per air
// mode (ids 0-2), fall heights 300 / 600 / 900 and a processor 0.
class InAir : public PlayerActivities {
protected:
    // The base SetUp comes first because it supplies instance, agent and player. The object block
    // must then be placed and hung on the instance before PLAYER_GetObjectData is asked for it,
    // since the agent keeps that pointer.
    void SetUp() override {
        PlayerActivities::SetUp();
        datagen::PlayerDataSpec spec;
        // The id equals the air mode, so setting m_jumpTargetId to kSteer, for example, picks
        // descriptor 1 with air mode 1.
        for (int32_t mode = kFollow; mode <= kAim; ++mode) {
            datagen::PlayerDataSpec::JumpDescriptorSpec jump;
            jump.id = mode;
            jump.descriptor.options = 0x1;
            jump.descriptor.launch[2] = 30.0f;
            jump.descriptor.maxTime = 20;
            jump.descriptor.airMode = mode;
            spec.jumpDescriptors.push_back(jump);
        }
        spec.fallThresholds = PlayerFallThresholds{{300.0f, 600.0f, 900.0f}};
        datagen::ObjectDefinitionSpec def;
        def.flags = kObjectClassPlayer;
        def.playerData = spec;
        datagen::SectionLayout layout;
        datagen::LayoutObjectDefinition(layout, def);
        objectData.Place(layout, 0);
        object.objectData = objectData.Block();
        object.dataSize = objectData.Size();
        object.name = "air_player";
        instance->object = &object;
        agent->objectData = PLAYER_GetObjectData(instance);
        player->m_jumpTarget.Init(instance);
        player->m_jumpTarget2.Init(instance);
        // -1 matches none of the descriptor ids 0 to 2, so no descriptor is selected until a test
        // sets one.
        player->m_jumpTargetId = player->m_jumpTarget2Id = -1;
        instance->anim = AnimComponent::Create(1, instance);
        body = instance->anim->GetProcessor(0);
        // A fixed counter makes stamp ages exact: a stamp 99 frames old is 901. A stamp of 0 is
        // 1000 frames old here, well outside the approach window.
        gGT.gameplayFrameCounter = 1000;
        gGT.timeMultiplier = 1.0f;
        player->velocitySpaceLocal = 0;
    }
    // The controllers are locals of the test bodies and are gone by now, so their pointers are
    // cleared before the remaining teardown can follow them. The animation component is destroyed
    // while the instance is still whole, and the base TearDown runs last because it owns what the
    // lines above still use.
    void TearDown() override {
        instance->localController = nullptr;
        instance->netController = nullptr;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        player->m_support = nullptr;
        instance->object = nullptr;
        DestroyNetworkManager();
        PlayerActivities::TearDown();
    }
    // The const is cast away so that a test can change a tuning value in place; the code under
    // test reads the same block and sees the change on its next call.
    PlayerObjectData* Data() { return const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)); }
    // The result is used without a null check, so callers must ask for an id that SetUp created, 0
    // to 2.
    JumpDescriptor* Descriptor(int32_t id) {
        return const_cast<JumpDescriptor*>(JUMP_FindDescriptor(PLAYER_GetObjectData(instance), id));
    }
    // The descriptor's air-control float at a byte offset.
    void SetF(int32_t id, int32_t offset, float value) {
        // The offset must be that of a float inside the descriptor. Copying the bytes writes the
        // value without needing a name for the field or a float pointer into a byte address.
        std::memcpy(reinterpret_cast<uint8_t*>(Descriptor(id)) + offset, &value, sizeof value);
    }
    // Every limit of descriptor `id` off (negative) and every factor 0.
    void NoLimits(int32_t id) {
        // Fifteen floats are zeroed first and the eight limits are then overwritten with -1. The
        // order matters, and so does the sign: a limit left at 0 would be a real limit of 0, while
        // a negative one is off.
        for (int32_t offset = 76; offset <= 132; offset += 4) SetF(id, offset, 0.0f);
        for (int32_t offset : {80, 84, 92, 96, 104, 108, 128, 132}) SetF(id, offset, -1.0f);
    }
    // The heading is a world yaw in radians; the steering tests treat a magnitude above 0.1 as a
    // held stick.
    void Stick(float heading, float magnitude) {
        player->m_stateControl->moveStick.stickWorldHeading = heading;
        player->m_stateControl->moveStick.magnitude = magnitude;
    }
    // With the start height and offset at 0, the fall height is simply the distance below zero:
    // Falling(901) puts the player at z = -901.
    void Falling(float height) {
        player->m_fallStartZ = 0.0f;
        player->m_fallOffset = 0.0f;
        instance->position.z = -height;
    }
    const Player::MoveRequest& Request(int32_t i) const { return player->moveRequests[i]; }

    SCTestData objectData;
    ObjectTrackerEntry object{};
    // Borrowed from instance->anim, so it is valid from the end of SetUp until TearDown destroys
    // the component.
    AnimProcessor* body = nullptr;
    MarkupTestItems markup;
};

// Compares function pointers only. The behaviour tests below call these functions directly and
// would not notice one that had moved to another link or slot, so the wiring is pinned here.
TEST_F(InAir, TheRowsAreOnAgentZero) {
    EXPECT_EQ(agent->links[74].activities[kSCAfterEnterShared], &PSCAF_B_InAir_Start);
    EXPECT_EQ(agent->links[74].activities[kSCPerFrame], &PlayerSC_InAir::FallProcessGeneric);
    EXPECT_EQ(agent->links[74].activities[kSCAfterEnter], &PSCAF_LandingStart) << "the landing hand-over stays";
    EXPECT_EQ(agent->links[74].activities[kSCExit], &PSCAF_LandingExit);
    // The same function must sit in both enter slots of the ladder link, while the exit has its
    // own.
    EXPECT_EQ(agent->links[69].activities[kSCEnter], &PSCAF_E_Ladder_Enter);
    EXPECT_EQ(agent->links[69].activities[kSCEnterShared], &PSCAF_E_Ladder_Enter);
    EXPECT_EQ(agent->links[69].activities[kSCExit], &PSCAF_X_Ladder_Exit);
    EXPECT_EQ(agent->links[71].activities[kSCAfterEnter], &PSCAF_A_Jump_WorldVelocity);
    EXPECT_EQ(agent->links[71].activities[kSCExit], &PSCAF_X_Jump_LocalVelocity);
    EXPECT_EQ(agent->links[71].activities[kSCPerFrame], &PSCAF_P_Jump_InAir);
}

TEST_F(InAir, TheStartSetsTheInAirRequestsAndTheFallingFlagsByTheVerticalVelocity) {
    // The two values differ by 72, which is 0x48: 201 is 0xC9 and 129 is 0x81. Those are the
    // falling bits that the fall process test checks later, and a vertical velocity of exactly 0
    // already counts as falling.
    struct Case {
        float vz;
        uint32_t flags;
    } cases[] = {{0.0f, 201u}, {-3.0f, 201u}, {4.0f, 129u}};
    for (const Case& c : cases) {
        // Raised before each start, so that the 0 expected afterwards can only come from the start
        // itself.
        player->air.fatalFallDone = 1;
        instance->motion[kInstanceMotionVelocity + 2] = c.vz;
        PSCAF_B_InAir_Start(agent);
        EXPECT_EQ(player->air.fallingFlags, c.flags) << c.vz;
        EXPECT_EQ(player->air.fatalFallDone, 0) << "a new fall may kill again";
    }
    // Read after the last case, the rising one, so these requests are made even when the falling
    // bits are not set.
    EXPECT_EQ(Request(0).kind, 1);
    // The same downward pull that the descriptor's vertical factor scales in the steering tests.
    EXPECT_FLOAT_EQ(Request(0).vector.z, -5.72443f);
    EXPECT_FLOAT_EQ(Request(0).weight, 1.0f);
    EXPECT_EQ(Request(1).kind, 2);
    EXPECT_FLOAT_EQ(Request(1).vector.x, 0.0f);
    EXPECT_EQ(player->air.inAir, 1);
    EXPECT_EQ(player->moveMode, kMoveModeInAir);
}

TEST_F(InAir, TheStartLetsGoOfTheSupportAndDropsTheTracksRootTranslation) {
    MarkupItem* item = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    player->m_support = item;
    player->supportPosition = 0.25f;
    // The processor needs a current track, since the start writes its flag there.
    body->SetTrackCount(1);
    PSCAF_B_InAir_Start(agent);
    EXPECT_EQ(player->m_support, nullptr);
    EXPECT_EQ(player->previousSupport, item);
    EXPECT_FLOAT_EQ(player->previousSupportPosition, 0.25f);
    EXPECT_NE(body->GetTrack(body->currentTrack)->flags & kAnimTrackDiscardRootTranslation, 0);
    // The start sets the flag and this call takes it off again, so the two must agree on the same
    // bit of the current track.
    body->ClearTrackBit3();
    EXPECT_EQ(body->GetTrack(body->currentTrack)->flags & kAnimTrackDiscardRootTranslation, 0);
}

TEST_F(InAir, AnApproachStampStillRunsAt99FramesAndNoLongerAt100) {
    // A slope of 60 degrees below the player: the approach blends a quarter
    // and slides along it.
    player->groundNormal = Vector4(std::sin(1.0471976f), 0.0f, std::cos(1.0471976f), 0.0f);
    // Both normals describe the same slope, so the result does not depend on which of them the
    // approach reads.
    player->supportNormal = player->groundNormal;
    struct Case {
        int32_t age;
        bool approaches;
    } cases[] = {{0, true}, {99, true}, {100, false}, {5000, false}};
    for (const Case& c : cases) {
        agent->motion.approachStamp = gGT.gameplayFrameCounter - c.age;
        // Mode and flag are reset so that a result left by the previous case cannot pass for this
        // one.
        player->moveMode = 0;
        player->air.inAir = 0;
        // -1 lies outside what the approach should write, so a blend of 0.25 afterwards proves
        // that it was written in this case.
        body->blendParams[0] = -1.0f;
        PSCAF_B_InAir_Start(agent);
        EXPECT_EQ(player->moveMode, c.approaches ? kMoveModeApproach : kMoveModeInAir) << c.age;
        EXPECT_EQ(player->air.inAir, c.approaches ? 0 : 1) << c.age;
        // Cleared a second time because the fall process has to reach the same decision on its
        // own, without relying on the mode chosen by the start.
        player->moveMode = 0;
        PlayerSC_InAir::FallProcessGeneric(agent);
        EXPECT_EQ(player->moveMode, c.approaches ? kMoveModeApproach : kMoveModeInAir) << c.age;
        if (c.approaches) {
            EXPECT_NEAR(body->blendParams[0], 0.25f, 1e-5f) << c.age;
        }
    }
    agent->motion.approachStamp = 0;
    PSCAF_B_InAir_Start(agent);
    EXPECT_EQ(player->moveMode, kMoveModeInAir) << "no stamp: no approach";
}

// Two halves on one player: a 60 degree slope, which must produce a slide request, and then level
// ground, which must write the blend but leave mode and request alone.
TEST_F(InAir, TheApproachSlidesAlongASteepSurfaceAndLeavesAFlatOneAlone) {
    const float c = std::cos(1.0471976f), s = std::sin(1.0471976f);
    Vector4 n(s, 0.0f, c, 0.0f);
    player->supportNormal = n;
    player->groundNormal = n;
    instance->motion[kInstanceMotionVelocity + 2] = 0.0f;
    InAir_Approach(agent, true);
    EXPECT_EQ(player->moveMode, kMoveModeApproach);
    EXPECT_EQ(Request(0).kind, 2);
    // Without velocity the request is the along-surface part of gravity
    // pushed off the surface; it points down the slope (away from the wall
    // side the normal leans to).
    EXPECT_GT(Request(0).vector.x, 0.0f);
    EXPECT_LT(Request(0).vector.z, 0.0f);
    // The launch yaw faces into the slope, against the horizontal part of the normal: the normal
    // leans toward +x, so the yaw is that of a vector toward -x.
    EXPECT_NEAR(player->m_jumpTarget.flight.launchYaw, qel::Vector3ToYaw(Vector3(-s, 0.0f, 0.0f)), 1e-5f);
    // A flat support: a blend of 0 and no slide.
    player->supportNormal = player->groundNormal = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    player->moveMode = 0;
    // A recognisable request is stored first; reading x = 1 afterwards shows that the flat case
    // did not overwrite it.
    MoveRequest_Set(player->moveRequests[0], 1.0f, 2.0f, 3.0f, 1, 1.0f);
    InAir_Approach(agent, false);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.0f);
    EXPECT_EQ(player->moveMode, 0);
    EXPECT_FLOAT_EQ(Request(0).vector.x, 1.0f);
}

// Counts both effects of a fatal fall, the counter and the packet, across a fall at the limit,
// several frames past it and a second fall.
TEST_F(InAir, AFallAboveTheFatalHeightKillsOnceAndTellsThePartner) {
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    InstanceNetworkController local;
    local.networkId = 0x0123;
    // The local controller marks the instance as played on this machine and carries the id that
    // the packet must repeat.
    local.flags = InstanceNetworkController::kStateLocallyControlled;
    instance->localController = &local;
    PSCAF_B_InAir_Start(agent);
    Falling(900.0f);
    PlayerSC_InAir::FallProcessGeneric(agent);
    // The comparison is strict: 900 against a third threshold of 900 does nothing, 901 is fatal.
    EXPECT_EQ(player->air.fatalFalls, 0) << "a fall equal to t3 is not fatal";
    EXPECT_TRUE(net->TakeSentPackets().empty());
    Falling(901.0f);
    // Three frames past the threshold must add up to one death, which is what fatalFallDone is
    // kept for.
    for (int32_t frame = 0; frame < 3; ++frame) PlayerSC_InAir::FallProcessGeneric(agent);
    EXPECT_EQ(player->air.fatalFalls, 1) << "every frame past t3 is the same fall";
    // Taking the packets also empties the queue, so the count at the end of the test covers the
    // second fall alone.
    const auto sent = net->TakeSentPackets();
    ASSERT_EQ(sent.size(), 1u);
    const auto* limbo = dynamic_cast<const LimboPacket*>(sent[0].get());
    ASSERT_NE(limbo, nullptr);
    EXPECT_EQ(limbo->NetworkId(), 0x0123);
    EXPECT_EQ(limbo->Type(), 8);
    // The next fall kills again.
    PSCAF_B_InAir_Start(agent);
    // Falling is not called again: the player is still 901 down, and the start's reset of
    // fatalFallDone is what lets this frame count as a new fatal fall.
    PlayerSC_InAir::FallProcessGeneric(agent);
    EXPECT_EQ(player->air.fatalFalls, 2);
    EXPECT_EQ(net->TakeSentPackets().size(), 1u);
}

// A remotely controlled instance is left out of the fatal check however far it falls; 5000 is far
// beyond the threshold of 900, so the distance cannot be the reason for the 0.
TEST_F(InAir, AReplicaFallsPastTheFatalHeightWithoutDying) {
    InstanceNetworkController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    PSCAF_B_InAir_Start(agent);
    Falling(5000.0f);
    PlayerSC_InAir::FallProcessGeneric(agent);
    EXPECT_EQ(player->air.fatalFalls, 0);
}

TEST_F(InAir, AFatalFallDropsATargetMoreThanThreeTimeUnitsAway) {
    MarkupItem* item = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    struct Case {
        float time;
        bool kept;
    } cases[] = {{3.0f, true}, {3.5f, false}};
    // The item is set again for each case because the call may have cleared it. Exactly 3.0 is
    // still kept, so the limit is inclusive on the keeping side.
    for (const Case& c : cases) {
        player->m_jumpTarget.item = item;
        player->m_jumpTarget.timeToTarget = c.time;
        Falling(1000.0f);
        PlayerSC_InAir::FallProcessGeneric(agent);
        EXPECT_EQ(player->m_jumpTarget.item != nullptr, c.kept) << c.time;
    }
}

// The timer runs while rising as well as while falling: two process calls of 0.5 each give 1.0,
// although the vertical velocity is upward in the first.
TEST_F(InAir, TheFallTimerAndTheFallingBitsFollowTheFlight) {
    agent->motion.fallTimer = 0.0f;
    gGT.frameTime = 0.5f;
    instance->motion[kInstanceMotionVelocity + 2] = 2.0f;
    PSCAF_B_InAir_Start(agent);
    PlayerSC_InAir::FallProcessGeneric(agent);
    EXPECT_EQ(player->air.fallingFlags & 0x48u, 0u);
    // The sign is flipped without a new start, so the falling bits must come from the fall
    // process.
    instance->motion[kInstanceMotionVelocity + 2] = -1.0f;
    PlayerSC_InAir::FallProcessGeneric(agent);
    EXPECT_EQ(player->air.fallingFlags & 0x48u, 0x48u);
    EXPECT_FLOAT_EQ(agent->motion.fallTimer, 1.0f);
    // The landing start is what zeroes the timer; without it the next jump would begin with this
    // flight's time and could be past its descriptor's time limits at once.
    PSCAF_LandingStart(agent);
    EXPECT_FLOAT_EQ(agent->motion.fallTimer, 0.0f) << "each flight is timed from its start";
}

// A held object (the player's query 382) that answers 389 with `s_linked`
// and 383 with a rope anchored on `s_anchor`; messages to the partner are
// recorded.
Instance* s_held = nullptr;
// Handlers are plain function pointers with no room for context, so what they should answer is
// kept in these statics. The test sets them before each call and clears them at its end.
Instance* s_linked = nullptr;
GrappleRope s_rope;
int32_t s_notices = 0;
uintptr_t PlayerQuery(Instance*, int32_t id) { return id == 382 ? reinterpret_cast<uintptr_t>(s_held) : 0; }
uintptr_t HeldQuery(Instance*, int32_t id) {
    if (id == 389) return reinterpret_cast<uintptr_t>(s_linked);
    if (id == 383) return reinterpret_cast<uintptr_t>(&s_rope);
    return 0;
}
// Only message 269 with data 15 is counted, so other messages sent to the partner during a fall do
// not disturb the expected numbers.
uintptr_t PartnerMessage(Instance*, int32_t message, uintptr_t data) {
    if (message == 269 && data == 15) ++s_notices;
    return 0;
}

// Sets up two players joined by a held object and a rope, then varies how far each has fallen.
// Handlers, flags and serials are put back at the end because they point at statics or at a local
// of this test.
TEST_F(InAir, AHeldPartnerHearsOfTheFallOnlyWhenBothFallFarEnough) {
    Player* partner = test_players::SetPlayers(2) != nullptr ? PlayerManager::GetPlayer(1) : nullptr;
    ASSERT_NE(partner, nullptr);
    Instance* other = partner->m_instance;
    const uint32_t savedFlags = other->flags, savedOwn = instance->flags;
    other->flags |= kInstanceFlagPlayer | 0x10000u;
    instance->flags |= kInstanceFlagPlayer;
    other->messageHandler = &PartnerMessage;
    Instance held{};
    held.queryHandler = &HeldQuery;
    s_held = &held;
    instance->queryHandler = &PlayerQuery;
    const uint32_t serials[2] = {instance->serial, other->serial};
    // The rope's anchor is a handle to one of these two instances, so a serial still at 0 is
    // replaced first, with a different number for each.
    if (instance->serial == 0) instance->serial = 7001;
    if (other->serial == 0) other->serial = 7002;
    // The rope is anchored on this player: the held object counts as linked.
    s_rope.anchor.Set(instance);
    PSCAF_B_InAir_Start(agent);
    EXPECT_EQ(player->air.heldObjectLinked, 1);
    // Moving the anchor to the partner makes the same held object count as not linked, which is
    // the condition the cases below run under.
    s_rope.anchor.Set(other);
    PSCAF_B_InAir_Start(agent);
    EXPECT_EQ(player->air.heldObjectLinked, 0);
    // The required height lies somewhere between 1264.2 and 1300. Each player in turn is put at
    // the lower figure, so a check that looked at only one of the two falls would fail a case.
    struct Case {
        float own, partners;
        bool selfLinked;
        int32_t notices;
    } cases[] = {
        {1300.0f, 1300.0f, false, 1},
        {1300.0f, 1264.2f, false, 0},
        {1264.2f, 1300.0f, false, 0},
        {1300.0f, 1300.0f, true, 1},   // linked to itself: the rope's anchor is the partner
    };
    for (const Case& c : cases) {
        // Reset for each case, since the handler only ever adds to it.
        s_notices = 0;
        s_linked = c.selfLinked ? instance : other;
        Falling(c.own);
        partner->m_fallStartZ = 0.0f;
        partner->m_fallOffset = 0.0f;
        other->position.z = -c.partners;
        PlayerSC_InAir::FallProcessGeneric(agent);
        EXPECT_EQ(s_notices, c.notices) << c.own << " " << c.partners << " " << c.selfLinked;
    }
    instance->queryHandler = nullptr;
    instance->serial = serials[0];
    other->serial = serials[1];
    other->messageHandler = nullptr;
    other->flags = savedFlags;
    instance->flags = savedOwn;
    // The rope is a static and outlives the test, so its handle to the partner is emptied here.
    s_rope.anchor = qel::InstanceHandle{};
    // s_held points at a local of this test and must not survive it.
    s_held = s_linked = nullptr;
}

// ---- air mode 1 ----

TEST_F(InAir, AStickAtExactlyATenthCountsAsReleased) {
    // Selects the descriptor by id as well as passing it in below, so that the player's record and
    // the argument agree.
    player->m_jumpTargetId = kSteer;
    NoLimits(kSteer);
    SetF(kSteer, 76, 10.0f);    // side gain
    SetF(kSteer, 112, 3.0f);    // push while released
    SetF(kSteer, 88, 7.0f);     // ahead gain
    // NoLimits has zeroed the released factor; setting it to 1 brings back the full downward pull
    // expected in z.
    SetF(kSteer, 120, 1.0f);
    instance->rotation.z = 0.0f;   // forward is -y
    Stick(1.5707964f, 0.1f);       // toward +x
    // If 0.1 counted as held, the side gain would give x = 0.1 x 10 = 1 and no push. An x of 0
    // with y = -3 shows that the stick is taken as released.
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    // b = -(row 1) = (0, -1, 0): the released push runs along it.
    EXPECT_NEAR(Request(0).vector.x, 0.0f, 1e-5f);
    EXPECT_NEAR(Request(0).vector.y, -3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(Request(0).vector.z, -5.72443f);
    EXPECT_EQ(Request(0).kind, 2);
    // Past the dead zone the released push must vanish entirely, which is why y is expected to be
    // 0 rather than -3.
    Stick(1.5707964f, 0.5f);
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    // a = -(row 0) = (-1, 0, 0); s . a = -1: L = 0.5 x 10 x -1 x a = (5, 0, 0).
    EXPECT_NEAR(Request(0).vector.x, 5.0f, 1e-4f);
    EXPECT_NEAR(Request(0).vector.y, 0.0f, 1e-4f);
}

TEST_F(InAir, NegativeLimitsLeaveTheSideTermOnForTheWholeFallAndTheSpeedLimitCountsOneWay) {
    player->m_jumpTargetId = kSteer;
    NoLimits(kSteer);
    SetF(kSteer, 76, 10.0f);
    Stick(1.5707964f, 1.0f);   // along -a
    // The time limit is passed only when the timer is greater than it: 5 against 5 still steers, 6
    // does not.
    struct Case {
        float timeLimit, speedLimit, timer, vx;
        float expectedX;
    } cases[] = {
        {-1.0f, -1.0f, 1000.0f, 0.0f, 10.0f},    // both limits off
        {5.0f, -1.0f, 6.0f, 0.0f, 0.0f},         // past the time limit
        {5.0f, -1.0f, 5.0f, 0.0f, 10.0f},        // at it
        {-1.0f, 2.0f, 0.0f, -50.0f, 10.0f},      // V . a = 50 > 2: off
        {-1.0f, 2.0f, 0.0f, 50.0f, 10.0f},       // V . a = -50: any speed along -a keeps it
    };
    for (const Case& c : cases) {
        SetF(kSteer, 80, c.timeLimit);
        SetF(kSteer, 84, c.speedLimit);
        // The timer is set directly instead of running the fall process, so each case starts from
        // an exact flight time.
        agent->motion.fallTimer = c.timer;
        instance->motion[kInstanceMotionVelocity] = c.vx;
        InAir_SteerByDescriptor(agent, Descriptor(kSteer));
        // The table's last column ignores the speed limit, so it is applied here. With a = (-1, 0,
        // 0), V . a is -vx: a vx of -50 gives 50, which is over 2, and the expected 10 becomes 0;
        // a vx of 50 gives -50 and the 10 stands.
        const float expected = (c.speedLimit >= 0.0f && -c.vx > c.speedLimit) ? 0.0f : c.expectedX;
        EXPECT_NEAR(Request(0).vector.x, expected, 1e-4f) << c.timeLimit << " " << c.speedLimit << " " << c.vx;
    }
}

// Walks the choice between the three vertical factors in turn, by button, speed and time, and
// checks along the way that the mid-jump packet is sent once per jump.
TEST_F(InAir, TheVerticalFactorFollowsTheBoostButtonAndTheMidJumpPacketGoesOnce) {
    NetworkManagerPC* net = CreateNetworkManager();
    net->SetSession(true, true, 1);
    PlayerLocalController local;
    local.networkId = 0x0042;
    instance->localController = &local;
    player->m_jumpTargetId = kSteer;
    NoLimits(kSteer);
    SetF(kSteer, 116, 0.25f);   // held
    SetF(kSteer, 120, 1.0f);    // released
    SetF(kSteer, 124, 0.5f);    // held too long
    // The two limits on a held boost: a flight time of 10 and a rising speed of 20. Time beyond
    // the first selects the third factor, and speed beyond the second selects the released one.
    SetF(kSteer, 128, 10.0f);
    SetF(kSteer, 132, 20.0f);
    // Marks the boost action as held; setting the state to 0 further down releases it.
    Action(56).state = 0x4;
    agent->motion.fallTimer = 5.0f;
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    // A timer of 5 is under the limit of 10 and nothing is rising, so the held factor applies:
    // 0.25 x -5.72443 is about -1.431.
    EXPECT_FLOAT_EQ(Request(0).vector.z, 0.25f * -5.72443f);
    EXPECT_TRUE(net->TakeSentPackets().empty()) << "still boosting: nothing sent";
    instance->motion[kInstanceMotionVelocity + 2] = 30.0f;   // rising faster than f132
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    EXPECT_FLOAT_EQ(Request(0).vector.z, -5.72443f) << "too fast: the released factor";
    // The speed goes back to 0 before the timer is raised; otherwise the speed limit would still
    // pick the released factor and hide the time limit.
    instance->motion[kInstanceMotionVelocity + 2] = 0.0f;
    agent->motion.fallTimer = 11.0f;
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    EXPECT_FLOAT_EQ(Request(0).vector.z, 0.5f * -5.72443f);
    Action(56).state = 0;
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    const auto sent = net->TakeSentPackets();
    // Three steering calls have run since the queue was last emptied, and together they may send
    // one packet, whichever of them it was.
    ASSERT_EQ(sent.size(), 1u) << "once a jump";
    const auto* mid = dynamic_cast<const JumpPacketMid*>(sent[0].get());
    ASSERT_NE(mid, nullptr);
    EXPECT_EQ(mid->NetworkId(), 0x0042);
    // The landing start lets the next jump send.
    PSCAF_LandingStart(agent);
    // The button is still up, so this call meets the same conditions as the last one; only the
    // landing start in between allows another packet.
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    EXPECT_EQ(net->TakeSentPackets().size(), 1u);
}

// Checks the two reasons for steering to stay out: a jump that already has a target item, and an
// instance controlled from elsewhere.
TEST_F(InAir, TheStickDoesNotSteerAJumpWithATargetNorAReplica) {
    MarkupItem* item = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    NoLimits(kSteer);
    // With the stick released this push would rewrite the request, so a request that still holds 9
    // shows that the function left before computing anything.
    SetF(kSteer, 112, 3.0f);
    MoveRequest_Set(player->moveRequests[0], 9.0f, 9.0f, 9.0f, 1, 1.0f);
    player->m_jumpTarget.item = item;
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    EXPECT_FLOAT_EQ(Request(0).vector.x, 9.0f);
    // The target is removed so that the remote controller is the one remaining reason to stay out.
    player->m_jumpTarget.item = nullptr;
    InstanceNetworkController remote;
    remote.flags = InstanceNetworkController::kStateRemoteControlled;
    instance->netController = &remote;
    InAir_SteerByDescriptor(agent, Descriptor(kSteer));
    EXPECT_FLOAT_EQ(Request(0).vector.x, 9.0f);
}

// ---- air mode 2 ----

class AimAtTarget : public InAir {
protected:
    // The base SetUp has to run first: SetF writes into the object block that it places.
    void SetUp() override {
        InAir::SetUp();
        player->m_jumpTargetId = kAim;
        SetF(kAim, 76, 4.0f);     // lateral gain
        SetF(kAim, 80, 500.0f);   // band top
        SetF(kAim, 84, 10.0f);    // miss threshold, band bottom
        SetF(kAim, 100, 6.0f);    // time limit
        // The re-aim plans the arc onto the target; a least air time of the
        // time limit keeps the nearly still launch from a tiny hop, so the
        // arc lands in the record's time.
        const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance))->minimumAirTimeDefault = 6.0f;
    }
    // A record aimed at (200, 0, 0) whose arc ends `miss` short of it after
    // `time`.
    MarkupAttachRecord& Aimed(int8_t type, float miss, float time) {
        // The item spans y = -50 to 50 at x = 200, and the record's point is its middle. The
        // returned reference is the player's own record, so each call overwrites the one before.
        MarkupItem* item = markup.Add({Vector3(200, -50, 0), Vector3(200, 50, 0)}, 0);
        item->shape->type = type;
        MarkupAttachRecord& r = player->m_jumpTarget;
        r.item = item;
        r.point = Vector4(200.0f, 0.0f, 0.0f, 0.0f);
        r.timeToTarget = time;
        // Chosen to differ from the tests' starting rotation of 0, so a turn to the launch yaw is
        // visible.
        r.flight.launchYaw = 1.0f;
        // Level flight along x that stops `miss` short.
        r.arc = JUMP_MakeArc(Vector3(0.0f, 0.0f, 0.0f), Vector3((200.0f - miss) / time, 0.0f, 0.0f), time);
        // Without gravity the arc stays level and misses along x alone: a miss of 10 over a time
        // of 6 flies at 190 / 6, about 31.67, and ends at x = 190.
        r.arc.gravity = 0.0f;
        return r;
    }
};

TEST_F(AimAtTarget, AMissOfExactlyTheThresholdAtExactlyTheTimeLimitIsAimedAgain) {
    // Aiming again needs a miss of at least the threshold and a time left of at most the limit,
    // both inclusive, on a markup type that allows it. The last two rows satisfy both numbers
    // easily, so their type alone decides.
    struct Case {
        int8_t type;
        float miss, time;
        bool reaimed;
    } cases[] = {
        {1, 10.0f, 6.0f, true},    // both exactly at their limits
        {1, 9.0f, 6.0f, false},    // a smaller miss
        {1, 10.0f, 6.5f, false},   // more time left than the limit
        {2, 50.0f, 3.0f, false},   // markup types 2 and 24 are never aimed again
        {24, 50.0f, 3.0f, false},
    };
    for (const Case& c : cases) {
        MarkupAttachRecord& r = Aimed(c.type, c.miss, c.time);
        // Position, rotation and velocity are restored for each case because the case that aims
        // again turns the player and gives it a new launch.
        instance->position = Vector3(0.0f, 0.0f, 0.0f);
        instance->rotation.z = 0.0f;
        INSTANCE_SetVelocity(instance, Vector3(1.0f, 0.0f, 0.0f));
        InAir_AimAtTarget(agent, Descriptor(kAim), r, r);
        const Vector3 v = INSTANCE_GetVelocity(instance);
        if (c.reaimed) {
            EXPECT_FLOAT_EQ(instance->rotation.z, 1.0f) << "the launch yaw";
            const Vector3 end = r.arc.PositionAt(r.timeToTarget);
            EXPECT_NEAR(end.x, 200.0f, 1e-3f);
            EXPECT_NEAR(end.z, 0.0f, 1e-3f);
            // The new launch covers the full distance in the record's time: 200 / 6 is about 33.33
            // along x.
            EXPECT_NEAR(v.x, 200.0f / c.time, 1e-3f);
            // The kind tells the two outcomes apart: 2 after a new launch, 1 when the ordinary
            // sideways pull is asked for.
            EXPECT_EQ(Request(1).kind, 2);
        } else {
            EXPECT_FLOAT_EQ(instance->rotation.z, 0.0f) << int(c.type) << " " << c.miss << " " << c.time;
            EXPECT_FLOAT_EQ(v.x, 1.0f);
            EXPECT_EQ(Request(1).kind, 1);
        }
    }
}

TEST_F(AimAtTarget, WithinItsBandTheTargetPullsSidewaysAndNeverVertically) {
    // A miss of 0 with 10 left against a limit of 6 rules out a new launch, so only the pull is at
    // work here.
    MarkupAttachRecord& r = Aimed(1, 0.0f, 10.0f);
    instance->rotation.z = 0.0f;
    // 100 away lies between the band's 10 and 500, so the gain of 4 applies in full. The height
    // difference of 40 must not appear in the request.
    instance->position = Vector3(200.0f, 100.0f, -40.0f);   // 100 beside the target, below it
    InAir_AimAtTarget(agent, Descriptor(kAim), r, r);
    EXPECT_EQ(Request(1).kind, 1);
    // (0, -4, 0) in world axes is (0, -4, 0) locally; its local y is dropped.
    EXPECT_FLOAT_EQ(Request(1).vector.y, 0.0f);
    EXPECT_FLOAT_EQ(Request(1).vector.z, 0.0f);
    instance->rotation.z = 1.5707964f;
    InAir_AimAtTarget(agent, Descriptor(kAim), r, r);
    // The same world pull now lies on local x and is kept. The absolute value leaves its sign
    // open, because the check is about the axis and the strength.
    EXPECT_NEAR(std::fabs(Request(1).vector.x), 4.0f, 1e-4f) << "turned a quarter, the pull is along local x";
    // 5 away is less than the band's lower edge of 10, so a player nearly on the target is not
    // pushed back and forth across it.
    instance->position = Vector3(205.0f, 0.0f, 0.0f);   // inside the threshold: no pull
    InAir_AimAtTarget(agent, Descriptor(kAim), r, r);
    EXPECT_FLOAT_EQ(Request(1).vector.x, 0.0f);
    // A record without a target asks nothing, in kind 2.
    r.item = nullptr;
    InAir_AimAtTarget(agent, Descriptor(kAim), r, r);
    EXPECT_EQ(Request(1).kind, 2);
}

// ---- the arc, the blends and the target record ----

TEST_F(InAir, FollowingTheArcReaimsOnlyWhileMoreThanTheRetargetTimeIsLeft) {
    // The target is 300 ahead at the player's own height, which makes both arcs easy to check by
    // hand.
    MarkupItem* item = markup.Add({Vector3(300, -50, 0), Vector3(300, 50, 0)}, 0);
    player->m_jumpTargetId = kFollow;
    MarkupAttachRecord& r = player->m_jumpTarget;
    r.item = item;
    r.point = Vector4(300.0f, 0.0f, 0.0f, 0.0f);
    // An arc through the target after 15.
    INSTANCE_SetVelocity(instance, Vector3(20.0f, 0.0f, -0.5f * kInAirGravity * 15.0f));
    // Deliberately wrong: the call must replace it with the time worked out from the arc. At a
    // speed of 20 the 300 is covered in 15, and the chosen vertical velocity brings the arc back
    // to its starting height at the same moment.
    r.timeToTarget = 30.0f;
    InAir_FollowArc(player, agent, Vector3());
    EXPECT_NEAR(r.timeToTarget, 15.0f, 1e-2f) << "the arc passes the target after 15";
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 20.0f) << "no retarget count: no new launch";
    // Falling short now: aimed again while more than 5 is left.
    INSTANCE_SetVelocity(instance, Vector3(10.0f, 0.0f, 0.0f));
    // The velocity now stops short of the target. With more than 5 left and a count above 0, both
    // conditions for a new launch hold.
    Data()->retargetTime = 5;
    Data()->retargetCount = 2;
    InAir_FollowArc(player, agent, Vector3());
    const Vector3 v = INSTANCE_GetVelocity(instance);
    // Follows the new velocity under gravity for the record's time, p + v t + g t t / 2, rather
    // than comparing with a fixed launch, so any velocity that lands on the target passes.
    const Vector3 end = instance->position + v * r.timeToTarget +
                        Vector3(0.0f, 0.0f, 0.5f * kInAirGravity * r.timeToTarget * r.timeToTarget);
    EXPECT_NEAR(end.x, 300.0f, 1e-2f);
    EXPECT_NEAR(end.z, 0.0f, 1e-2f) << "launched again onto the target";
}

// One descriptor covers a normal launch, one with no vertical part and a call that has nothing to
// work on. The target moves at once, while the processor's parameter follows by at most blendRate
// per call.
TEST_F(InAir, TheInAirBlendsStepTowardTheTargetHeightAndAFlatLaunchSitsInTheMiddle) {
    MarkupItem* item = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    player->m_jumpTargetId = kFollow;
    player->m_jumpTarget.item = item;
    player->m_jumpTarget.point = Vector4(0.0f, 0.0f, 15.0f, 0.0f);
    Descriptor(kFollow)->blendRate = 0.1f;
    // Starting in the middle with a target of 0.75 and a rate of 0.1, one call can get no further
    // than 0.6.
    body->blendParams[0] = 0.5f;
    JumpBlend_Update(player, body);
    EXPECT_FLOAT_EQ(player->air.blend.targets[0], 0.75f) << "0.5 + 0.5 x 15 / 30";
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.6f) << "one step of the rate";
    // A launch height of 0 would be the divisor of the target height, so the middle value 0.5 is
    // used in its place.
    Descriptor(kFollow)->launch[2] = 0.0f;
    JumpBlend_Update(player, body);
    EXPECT_FLOAT_EQ(player->air.blend.targets[0], 0.5f) << "no height to divide by";
    EXPECT_TRUE(std::isfinite(body->blendParams[0]));
    // The mirror bit is set by hand to show that an update clears a stale one when no mirroring is
    // wanted.
    body->flags |= 0x20;
    JumpBlend_Update(player, body);
    EXPECT_EQ(body->flags & 0x20u, 0u) << "no mirror asked";
    JumpBlend_Update(player, nullptr);   // nothing without a processor
    // None of the three descriptors has id 77, so the lookup finds nothing and the call must
    // return without touching the blend.
    player->m_jumpTargetId = 77;
    JumpBlend_Update(player, body);      // ... or a descriptor
}

TEST_F(InAir, TheReachBlendsMeasureTheTargetAgainstTheDescriptorsReach) {
    JumpDescriptor* d = Descriptor(kFollow);
    d->blendReach[0] = 100.0f;   // up
    d->blendReach[1] = 50.0f;    // down
    d->blendReach[2] = 200.0f;   // across
    // The first result is vertical and the second horizontal. In row one, 50 / 100 gives 0.5 and
    // the distance sqrt(60 x 60 + 80 x 80) = 100 over 200 gives 0.5. In row two a target below
    // uses the downward reach, -25 / 50. In row three 4 and 1.5 are both cut to 1.
    struct Case {
        float x, y, vertical;
        float first, second;
    } cases[] = {
        {60.0f, 80.0f, 50.0f, 0.5f, 0.5f},
        {0.0f, 0.0f, -25.0f, -0.5f, 0.0f},
        {300.0f, 0.0f, 400.0f, 1.0f, 1.0f},   // both held to their ranges
    };
    for (const Case& c : cases) {
        InAirTargetRecord target;
        target.horizontal = Vector3(c.x, c.y, 0.0f);
        target.vertical = c.vertical;
        // -9 is outside the result range, so an output left unwritten would be noticed.
        float first = -9.0f, second = -9.0f;
        Player_ComputeJumpReach(player, &first, &second, target, d);
        EXPECT_FLOAT_EQ(first, c.first) << c.vertical;
        EXPECT_FLOAT_EQ(second, c.second) << c.x;
    }
    d->blendReach[0] = -1.0f;   // no reach: no blend
    InAirTargetRecord up;
    up.vertical = 10.0f;
    float first = -9.0f, second = -9.0f;
    Player_ComputeJumpReach(player, &first, &second, up, d);
    // A negative reach gives 0 instead of 10 / -1, so a descriptor can switch this blend off.
    EXPECT_FLOAT_EQ(first, 0.0f);
}

TEST_F(InAir, TheBlendStepKeepsTheSignOfTheDifferenceAndStaysWithinOne) {
    InAirBlendRecord record;
    record.processor = body;
    body->blendParams[0] = 0.0f;
    body->blendParams[1] = 0.9f;
    body->blendParams[2] = -0.95f;
    // One parameter per rule, all with a step of 0.1. From 0 to 0.05 the gap is smaller than the
    // step, so it lands on the target. From 0.9 toward -1 it moves down to 0.8. From -0.95 toward
    // -3 it would reach -1.05 and is held at -1.
    record.targets[0] = 0.05f;
    record.targets[1] = -1.0f;
    record.targets[2] = -3.0f;
    AnimBlend3_StepToward(record, 0.1f);
    EXPECT_FLOAT_EQ(body->blendParams[0], 0.05f);
    EXPECT_FLOAT_EQ(body->blendParams[1], 0.8f);
    EXPECT_FLOAT_EQ(body->blendParams[2], -1.0f);
}

TEST_F(InAir, AttachRecordsClearAndFillACandidate) {
    MarkupItem* item = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    MarkupAttachRecord& r = player->m_jumpTarget;
    r.item = item;
    r.result = 5;
    r.tags = 3;
    r.counter = 2;
    // The position holds segment and fraction in one number: 1.75 is three quarters along segment
    // 1. The candidate gets the whole part as its segment and keeps the full value in along.
    r.position = 1.75f;
    r.timeToTarget = 4.0f;
    r.point = Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    r.flight.velocity = Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    JumpCandidate candidate;
    MarkupAttachRecord_ToCandidate(candidate, r);
    EXPECT_EQ(candidate.item, item);
    EXPECT_EQ(candidate.segment, 1);
    EXPECT_FLOAT_EQ(candidate.along, 1.75f);
    EXPECT_FLOAT_EQ(candidate.time, 4.0f);
    EXPECT_FLOAT_EQ(candidate.point.z, 3.0f);
    // The shift is the markup's velocity over the flight: 1 x 4 = 4.
    EXPECT_FLOAT_EQ(candidate.markupShift.x, 4.0f);
    EXPECT_EQ(candidate.destinationBits, 3);
    // Clearing empties the item, result, tags and counter but not the position, so code that reads
    // a cleared record must test the item first.
    MarkupAttachRecord_Clear(player, r);
    EXPECT_EQ(r.item, nullptr);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.tags, 0);
    EXPECT_EQ(r.counter, 0);
    EXPECT_FLOAT_EQ(r.position, 1.75f) << "the rest stays";
}

// ---- ladders ----

TEST_F(InAir, ALadderEntryAimsAtTheNearestAllowedRung) {
    Data()->rungSpacing = 20.0f;
    // The top rungs held back from an entry: on a ladder of 10 the highest one allowed is 10 - 2 =
    // 8.
    Data()->reservedRungs = 2;
    // A positive root offset lowers the rung and a negative one raises it, in units of the
    // spacing. -40 at spacing 20 is two rungs up, so 7 becomes 9 and is held to 8. With a single
    // rung the upper bound would be -1, and rung 0 wins.
    struct Case {
        float rootOffset;
        int32_t current, count, expected;
    } cases[] = {
        {0.0f, 3, 10, 3},      // half a rung up rounds to the rung
        {100.0f, 0, 10, 0},    // below rung 0
        {0.0f, 9, 10, 8},      // above count - margin
        {-40.0f, 7, 10, 8},
        {0.0f, 1, 1, 0},       // a ladder too short for its margin
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ladder_EntryRung(agent, c.rootOffset, c.current, c.count), c.expected) << c.rootOffset << " " << c.current;
    Data()->rungSpacing = 0.0f;
    EXPECT_EQ(Ladder_EntryRung(agent, 5.0f, 4, 10), 0) << "no spacing: rung 0, no division";
}

// Checks the rung position first as a plain calculation and then through the ladder exit, which
// moves the instance there.
TEST_F(InAir, TheLadderPlacesThePlayerOnItsRungOffTheWall) {
    Data()->rungSpacing = 20.0f;
    Data()->rungBaseHeight = 10.0f;
    Data()->rungWallDistance = 5.0f;
    // Bottom, top and side point of a ladder in the plane y = 0.
    MarkupItem* item = markup.Add({Vector3(0, 0, 0), Vector3(0, 0, 200), Vector3(40, 0, 0)}, 0);
    Vector3 normal;
    MarkupItem::GetNormal(normal, item, 0);
    Vector3 p;
    ASSERT_TRUE(Ladder_RungPoint(agent, item, 3.0f, p));
    // The point lies half way to the side point at x = 40, hence 20, at a height of 10 + 3 x 20 =
    // 70, and then 5 against the wall's normal.
    EXPECT_NEAR(p.x, 20.0f - 5.0f * normal.x, 1e-4f);
    EXPECT_NEAR(p.y, -5.0f * normal.y, 1e-4f);
    EXPECT_NEAR(p.z, 70.0f - 5.0f * normal.z, 1e-4f);
    // Leaving the ladder state puts the instance on the current rung.
    player->m_support = item;
    PSCAF_X_Ladder_Exit(agent);
    EXPECT_NEAR(instance->position.z, 10.0f - 5.0f * normal.z, 1e-4f) << "rung 0 of an unflagged item";
    // Two points give no width and no plane to take a normal from, so the function has to refuse.
    MarkupItem* line = markup.Add({Vector3(0, 0, 0), Vector3(0, 0, 200)}, 0);
    EXPECT_FALSE(Ladder_RungPoint(agent, line, 0.0f, p)) << "a ladder needs its side point";
}

TEST_F(InAir, ALadderStateWithAnAnimationLinesThePlayerUpWithItsRung) {
    Data()->rungSpacing = 20.0f;
    Data()->rungBaseHeight = 10.0f;
    Data()->reservedRungs = 2;
    MarkupItem* item =
        markup.Add({Vector3(0, 0, 0), Vector3(0, 0, 200), Vector3(40, 0, 0)}, kMarkupFlagNoNeighbours);
    player->m_support = item;
    // The state is a local, so the agent's own state is saved and must be put back before this one
    // goes out of scope.
    SCState state{};
    state.animation = AnimRequestRecord{1, 0};
    const SCState* saved = agent->current;
    agent->current = &state;
    // A height of 200 at spacing 20 makes 10 rungs, so with 2 held back the highest entry is rung
    // 8, at 10 + 8 x 20 = 170.
    struct Case {
        float z;
        float rungHeight;
    } cases[] = {
        {-70.0f, 70.0f},    // rung 3
        {100.0f, 10.0f},    // below the ladder: rung 0
        {-400.0f, 170.0f},  // above it: the last rung below the margin (10 - 2)
    };
    for (const Case& c : cases) {
        instance->position.z = c.z;
        PSCAF_E_Ladder_Enter(agent);
        EXPECT_NEAR(player->alignmentPosition.z, c.rungHeight, 1e-3f) << c.z;
        EXPECT_NEAR(player->alignmentPosition.x, 20.0f, 1e-3f) << "half way to the side point";
    }
    agent->current = saved;
}

TEST_F(InAir, ALadderStateOfTheSecondKindInstallsTheRungAlignment) {
    SCState state{};
    // The first number picks the way of lining up: 1 fills alignmentPosition in the test above,
    // while 2 installs an animation target on the player. Here only the presence of that target is
    // checked.
    state.animation = AnimRequestRecord{2, 0};
    const SCState* saved = agent->current;
    agent->current = &state;
    PSCAF_E_Ladder_Enter(agent);
    EXPECT_NE(PLAYER_GetAnimTarget(player), nullptr);
    agent->current = saved;
}

// ---- the velocity frame ----

TEST_F(InAir, SwitchingToTheCurrentVelocityFrameOnlySetsTheGlobal) {
    // A quarter turn makes local and world components differ, so a conversion that is skipped or
    // done twice shows up.
    instance->rotation.z = 1.5707964f;
    player->velocitySpaceLocal = 1;
    INSTANCE_SetVelocity(instance, Vector3(1.0f, 2.0f, 3.0f));
    g_playerAirborneValue = 0;
    // The velocity is already local, so its numbers must stay as they are and only the global
    // takes the new value.
    PLAYER_SetVelocityFrame(instance, true, 7);
    EXPECT_EQ(g_playerAirborneValue, 7);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 1.0f);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).y, 2.0f);
    PLAYER_SetVelocityFrame(instance, false, 0);
    EXPECT_EQ(player->velocitySpaceLocal, 0);
    const Vector3 world = INSTANCE_GetVelocity(instance);
    // Turned by 90 degrees, local (1, 2, 3) becomes world (-2, 1, 3); the vertical part is the
    // same in both frames.
    EXPECT_NEAR(world.x, -2.0f, 1e-5f);
    EXPECT_NEAR(world.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(world.z, 3.0f);
    // With no instance there is nothing to convert, yet the global must still be set.
    PLAYER_SetVelocityFrame(nullptr, true, 3);
    EXPECT_EQ(g_playerAirborneValue, 3);
}

TEST_F(InAir, TheJumpsWorldFrameTakesAQuarterOfAVelocityIntoTheSupportAlongIt) {
    player->velocitySpaceLocal = 0;
    player->supportNormal = player->groundNormal = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    // The -4 goes into the level support and is removed, which leaves (8, 0, 0); a quarter of that
    // is the 2 expected below. The acceleration points away from the support and so is not
    // reduced.
    INSTANCE_SetVelocity(instance, Vector3(8.0f, 0.0f, -4.0f));
    INSTANCE_SetAcceleration(instance, Vector3(0.0f, 0.0f, 2.0f));
    // Filled with other numbers first, so that the cleared values and the weight of 1 read back
    // below are known to come from the call.
    player->air.landing[0].Reset(1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    PSCAF_A_Jump_WorldVelocity(agent);
    EXPECT_EQ(player->air.worldVelocity, 1);
    const Vector3 v = INSTANCE_GetVelocity(instance);
    EXPECT_FLOAT_EQ(v.x, 2.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
    EXPECT_FLOAT_EQ(INSTANCE_GetAcceleration(instance).z, 2.0f) << "away from the support: unchanged";
    EXPECT_FLOAT_EQ(player->air.landing[0].values[0], 0.0f);
    EXPECT_FLOAT_EQ(player->air.landing[0].weight, 1.0f);
    instance->position.z = 42.0f;
    // The exit undoes the frame change, and records the height and velocity the jump leaves with.
    // The player is not turned, so the velocity reads the same in both frames.
    PSCAF_X_Jump_LocalVelocity(agent);
    EXPECT_EQ(player->air.worldVelocity, 0);
    EXPECT_EQ(player->velocitySpaceLocal, 1);
    EXPECT_FLOAT_EQ(player->air.jumpStartHeight, 42.0f);
    EXPECT_FLOAT_EQ(player->m_jumpTarget.launchVector.x, 2.0f);
}

// ---- a moving target ----

TEST_F(InAir, TrackingATargetNeverAsksMoreThanTheReach) {
    MarkupItem* item = markup.Add({Vector3(1000, -50, 0), Vector3(1000, 50, 0)}, 0);
    player->m_jumpTargetId = kFollow;
    MarkupAttachRecord& r = player->m_jumpTarget;
    r.item = item;
    // Half way along the item's only segment, from y = -50 to 50, so the landing is at y = 0.
    r.position = 0.5f;
    r.arc.start = Vector3(0.0f, 0.0f, 0.0f);
    Descriptor(kFollow)->reach = 50.0f;
    // Covering about 1000 in a time of 4 needs a speed of some 250, five times the reach, so the
    // result must be cut to a length of 50.
    JumpRecord_TrackTarget(player, Vector3(10.0f, 0.0f, 0.0f), 4.0f);
    const Vector3 w = INSTANCE_GetVelocity(instance);
    EXPECT_NEAR(qel::Vector3Length(w), 50.0f, 1e-3f);
    EXPECT_GT(w.x, 0.0f);
    EXPECT_NEAR(r.point.x, 1000.0f, 1e-3f);
    // Launched farther than the reach from its start: nothing changes.
    INSTANCE_SetVelocity(instance, Vector3(1.0f, 0.0f, 0.0f));
    JumpRecord_TrackTarget(player, Vector3(60.0f, 0.0f, 0.0f), 4.0f);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 1.0f);
    // Without the descriptor's reach the object data's stands.
    Descriptor(kFollow)->reach = 0.0f;
    // With the descriptor's own reach at 0 the object data's 100 is used. A start 60 away, refused
    // under a reach of 50, is now within it, and the speed is cut to 100.
    Data()->jumpReach = 100.0f;
    JumpRecord_TrackTarget(player, Vector3(60.0f, 0.0f, 0.0f), 4.0f);
    EXPECT_NEAR(qel::Vector3Length(INSTANCE_GetVelocity(instance)), 100.0f, 1e-3f);
}

// Three independent reasons for tracking to give up. Each must leave the velocity at (1, 2, 3),
// since a half-applied update would send the player off course.
TEST_F(InAir, ABrokenTargetOrNoTimeLeftLeavesTheJumpAsItWas) {
    MarkupItem* item = markup.Add({Vector3(100, -50, 0), Vector3(100, 50, 0)}, 0);
    player->m_jumpTargetId = kFollow;
    MarkupAttachRecord& r = player->m_jumpTarget;
    r.item = item;
    r.position = 0.5f;
    Descriptor(kFollow)->reach = 500.0f;
    INSTANCE_SetVelocity(instance, Vector3(1.0f, 2.0f, 3.0f));
    JumpRecord_TrackTarget(player, Vector3(), 0.0f);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 1.0f) << "no time left: no division";
    // A NaN here spreads into whatever is computed from it, so the function must test its result
    // before writing either the velocity or the record.
    r.flight.startOffset = Vector4(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 0.0f);
    JumpRecord_TrackTarget(player, Vector3(), 2.0f);
    const Vector3 v = INSTANCE_GetVelocity(instance);
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 2.0f);
    EXPECT_TRUE(std::isfinite(r.point.x)) << "the record keeps its landing";
    item->shape->type = 24;
    // The offset is made finite again, so the markup type is the one thing that can stop this
    // call.
    r.flight.startOffset = Vector4();
    JumpRecord_TrackTarget(player, Vector3(), 2.0f);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 1.0f) << "type 24 is not tracked";
}

TEST_F(InAir, AJumpCarriedByALinkedInstanceMovesItsLandingWithIt) {
    // Static, so that a handle to it never refers to a dead stack object, and assigned anew below
    // so that each run starts from a clean instance.
    static Instance carrier;
    carrier = Instance{};
    carrier.serial = 9001;
    // This is bit 2, which marks the instance as able to carry a jump; the last part of the test
    // clears it.
    carrier.flags = 0x4;
    carrier.position = Vector3(100.0f, 0.0f, 0.0f);
    MarkupAttachRecord& r = player->m_jumpTarget;
    r.item = nullptr;
    r.flight.linked.Set(&carrier);
    r.point = Vector4(100.0f, 0.0f, 0.0f, 0.0f);
    INSTANCE_SetVelocity(instance, Vector3(1.0f, 0.0f, 0.0f));
    // There is no earlier position to compare with yet, so the first call stores one. Taking the
    // whole position as movement would throw the landing 100 off.
    JumpRecord_TrackTarget(player, instance->position, 5.0f);
    EXPECT_FLOAT_EQ(INSTANCE_GetVelocity(instance).x, 1.0f) << "the first look only notes where it is";
    // A move of (10, 20, 0) since the last call must be added to the landing, which takes it from
    // (100, 0, 0) to (110, 20, 0).
    carrier.position = Vector3(110.0f, 20.0f, 0.0f);
    JumpRecord_TrackTarget(player, instance->position, 5.0f);
    EXPECT_FLOAT_EQ(r.point.x, 110.0f);
    EXPECT_FLOAT_EQ(r.point.y, 20.0f);
    const Vector3 v = INSTANCE_GetVelocity(instance);
    // Flies the new velocity for the remaining 5 under gravity, with 25 as the time squared, to
    // check where it really ends.
    const Vector3 end = instance->position + v * 5.0f + Vector3(0.0f, 0.0f, 0.5f * kInAirGravity * 25.0f);
    EXPECT_NEAR(end.x, 110.0f, 1e-3f);
    EXPECT_NEAR(end.y, 20.0f, 1e-3f);
    EXPECT_NEAR(end.z, 0.0f, 1e-3f) << "the new velocity lands on the moved point";
    carrier.flags = 0;
    carrier.position = Vector3(300.0f, 0.0f, 0.0f);
    JumpRecord_TrackTarget(player, instance->position, 5.0f);
    EXPECT_FLOAT_EQ(r.point.x, 110.0f) << "without bit 2 the instance does not carry the jump";
    // The record belongs to the player and lasts beyond this body, so the link to the carrier is
    // dropped here.
    r.flight.linked = qel::InstanceHandle{};
}

TEST_F(InAir, Message458StampsTheApproachWithTheGameplayFrame) {
    agent->motion.approachStamp = 0;
    gGT.gameplayFrameCounter = 4321;
    // Sent through HandleMessage rather than by writing the stamp, because this is the path that
    // opens the 100-frame approach window tested above.
    const PlayerEvent message{458, 0};
    player->m_stateControl->HandleMessage(player, &message);
    EXPECT_EQ(agent->motion.approachStamp, 4321);
}

// ---- markup boxes and the partner's packet ----

TEST_F(InAir, ABoxCornerMovesAlongTheBoxFrame) {
    // The three offsets are not stored in axis order: they belong to the second, third and first
    // axis. Using different values makes any mix-up visible.
    Data()->boxCornerOffsets[0] = 1.0f;   // second axis
    Data()->boxCornerOffsets[1] = 2.0f;   // third axis
    Data()->boxCornerOffsets[2] = 3.0f;   // first axis
    MarkupItem* item = markup.Add({Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(10, 10, 0)}, 0);
    Vector3 p;
    // Corner 1 is (10, 0, 0); adding 3 along the first axis, 1 along the second and 2 along the
    // third gives (13, 1, 2).
    ASSERT_TRUE(MarkupBox_OffsetCorner(item, p, 1, instance));
    EXPECT_FLOAT_EQ(p.x, 13.0f);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    EXPECT_FLOAT_EQ(p.z, 2.0f);
    ASSERT_TRUE(MarkupBox_OffsetCorner(item, p, 2, instance));
    EXPECT_FLOAT_EQ(p.y, 11.0f);
    // Index 0 is a point of the item and is still refused, as is 3, which lies past the last of
    // its three points.
    EXPECT_FALSE(MarkupBox_OffsetCorner(item, p, 0, instance));
    EXPECT_FALSE(MarkupBox_OffsetCorner(item, p, 3, instance));
    EXPECT_FALSE(MarkupBox_OffsetCorner(nullptr, p, 1, instance));
    EXPECT_FALSE(MarkupBox_OffsetCorner(item, p, 1, nullptr));
}

TEST_F(InAir, AReceivedMidJumpPacketReachesOnlyAKnownReplicaWithFiniteValues) {
    NetworkManagerPC* net = CreateNetworkManager();
    // Registers this instance under id 0x0077, the id a packet must carry to find it.
    test_net::FollowPartnerPlayer(net, instance, 0x0077);
    JumpPacketMid::s_receiveHandler = &PLAYER_ApplyJumpPacketMid;
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 v;
        uint16_t id;
        bool applied;
    } cases[] = {
        {Vector3(3.0f, 4.0f, 5.0f), 0x0077, true},
        {Vector3(3.0f, 4.0f, 5.0f), 0x0078, false},   // an unknown id
        {Vector3(inf, 4.0f, 5.0f), 0x0077, false},
        {Vector3(3.0f, std::numeric_limits<float>::quiet_NaN(), 5.0f), 0x0077, false},
    };
    for (const Case& c : cases) {
        INSTANCE_SetVelocity(instance, Vector3(0.0f, 0.0f, 0.0f));
        // The counter is static and keeps running across cases, so each case is judged by the
        // difference.
        const int32_t ignored = JumpPacketMid::s_ignored;
        JumpPacketMid packet(c.v, c.id);
        // Goes through the byte form and back, so the infinite and NaN cases show that parsing
        // lets such values through and the receiving handler is what turns them away.
        auto copy = JumpPacketMid::FromBytes(packet.Bytes(), JumpPacketMid::kSize);
        ASSERT_NE(copy, nullptr);
        copy->Receive(nullptr);
        // The velocity was zeroed at the top of the loop, so a rejected packet reads 0 and an
        // applied one reads 3.
        EXPECT_EQ(INSTANCE_GetVelocity(instance).x, c.applied ? 3.0f : 0.0f) << c.id;
        EXPECT_EQ(JumpPacketMid::s_ignored, ignored + (c.applied ? 0 : 1));
    }
    EXPECT_EQ(JumpPacketMid::FromBytes(nullptr, JumpPacketMid::kSize), nullptr);
    // The buffer is larger than a packet, so the refusal below is due to the length passed in and
    // not to the memory behind it.
    uint8_t bytes[JumpPacketMid::kSize + 1] = {};
    EXPECT_EQ(JumpPacketMid::FromBytes(bytes, JumpPacketMid::kSize - 1), nullptr) << "a short packet";
    // The instance is taken out of the manager while both still exist, before TearDown destroys
    // the manager.
    net->RemoveInstance(instance, false);
}

}  // namespace
