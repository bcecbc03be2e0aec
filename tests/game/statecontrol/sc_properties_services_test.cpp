// The property rows that hand their item to another part of the game: the
// rows stand in both agents' tables, and the stick's hold, the collision
// prim, the sense, the camera, the engagement, the markup and the rows'
// quiet cases do what the states ask.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/sense.h"
#include "camera/camera_manager.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/res/dtp_data_section.h"
#include "game/player/inventory.h"
#include "game/player/player_components.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/player/sc_agent_fixture.h"
#include "game/statecontrol/sc_properties.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "physics/geometry.h"
#include "physics/physics_proxy.h"
#include "support/dtp_items.h"

namespace {

using ServiceProperties = SCAgentFixture;

constexpr float kPi = 3.14159265f;

// The table pairs a property id with the function its link must hold, and the upper flag says
// whether agent 1's table holds it too. The flag belongs to the id, not the function:
// PSCPF_PhysicsProxyPreset stands under 301 for both agents but under 321 for agent 0 alone.
TEST_F(ServiceProperties, EachRowStandsInTheTablesOfItsAgents) {
    using Fn = void (*)(Agent*, const SCProperty*);
    const struct {
        int16_t id;
        Fn fn;
        bool upper;
    } rows[] = {
        {12, &PSCPF_HeadingBlend, false},        {81, &PSCPF_SelectRow, false},
        {93, &PSCPF_SnapToSupport, false},       {94, &PSCPF_MarkupAttachNotify, false},
        {96, &PSCPF_ClearAttach, false},         {97, &PSCPF_ReattachToMarkup, false},
        {100, &PSCPF_AlignForStateAnim, false},  {116, &PSCPF_EngageAttachMode, false},
        {160, &PSCPF_FacingHold, false},         {162, &PSCPF_VehicleMirror, false},
        {163, &PSCPF_VehicleMount, false},       {170, &PSCPF_AttachRecordValue, false},
        {173, &PSCPF_AttachRecordValue, false},  {196, &PSCPF_FacingToInstance, false},
        {207, &PSCPF_HeldItemSwitch, true},      {211, &PSCPF_GrappleHold, false},
        {214, &PSCPF_AttachReach, false},        {226, &PSCPF_FacingMode, false},
        {266, &PSCPF_TargetMarkerHold, true},    {299, &PSCPF_CameraFlag, false},
        {300, &PSCPF_CameraValue, false},        {301, &PSCPF_PhysicsProxyPreset, true},
        {321, &PSCPF_PhysicsProxyPreset, false}, {322, &PSCPF_CollisionPrimEnable, false},
        {323, &PSCPF_EnableStimuli, true},       {324, &PSCPF_SenseSlots, true},
        {325, &PSCPF_EngagementLink, false},     {336, &PSCPF_ComponentMode, false},
        {339, &PSCPF_InventoryRequest, true},    {341, &PSCPF_InventoryDraw, true},
    };
    for (const auto& r : rows) {
        // For a row of agent 0 alone, the check on agent 1 asks only that its link is some other
        // function. It doesn't say which.
        EXPECT_EQ(agent->links[r.id].property, r.fn) << r.id;
        if (r.upper)
            EXPECT_EQ(upper->links[r.id].property, r.fn) << r.id << " on agent 1";
        else
            EXPECT_NE(upper->links[r.id].property, r.fn) << r.id << " is agent 0's only";
    }
}

// A held heading stays while the stick moves within the release angle and
// goes once it moves past it; a false value resets the facing instead.
TEST_F(ServiceProperties, AHeldHeadingStaysUntilTheStickMovesPastTheReleaseAngle) {
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    stick.tuning.values[kMoveStickTuningReleaseAngle] = 0.5f;
    stick.tuning.values[kMoveStickTuningReleaseMagnitude] = 2.0f;
    stick.x = 0.0f;
    stick.y = 1.0f;
    stick.magnitude = 1.0f;
    // The heading has to be computed from the stick at (0, 1) before item 160 is applied, because
    // that value is what the hold is compared with below.
    stick.UpdateHeading();
    const float held = stick.wantedHeading;
    Apply(Item(160, 2, 1));
    EXPECT_NE(stick.modeWord & kMoveStickHeadingLocked, 0u);
    // The sine and cosine pair keeps the stick at unit length, about (0.296, 0.955), so it still
    // fits the magnitude of 1 set above and only the angle changes. 0.3 is under the release angle
    // of 0.5; the later move to (1, 0) is about 1.57 and passes it.
    stick.x = std::sin(0.3f);   // 0.3 rad off: within the release angle
    stick.y = std::cos(0.3f);
    stick.UpdateHeading();
    EXPECT_FLOAT_EQ(stick.wantedHeading, held);
    stick.x = 1.0f;   // a quarter turn: past it
    stick.y = 0.0f;
    stick.UpdateHeading();
    EXPECT_NE(stick.wantedHeading, held);
    EXPECT_TRUE(stick.released);
    EXPECT_EQ(stick.modeWord & kMoveStickHeadingLocked, 0u);

    // Cleared by hand so that the flag read below can come only from the false item.
    stick.pendingReset = false;
    Apply(Item(160, 2, 0));
    EXPECT_TRUE(stick.pendingReset) << "a false value resets the facing";
}

TEST_F(ServiceProperties, TheStickTakesTheFacingUnlessAFalseBoolOrALockedHeading) {
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    // A facing of -pi/2 lies outside the range the stick keeps, so the accepted item must add a
    // full turn: -pi/2 + 2pi = 1.5pi, about 4.71.
    m_owner.rotation.z = -kPi / 2.0f;
    Apply(Item(196, 2, 0));
    EXPECT_FLOAT_EQ(stick.heldHeading[0], 0.0f) << "a false bool";
    Apply(Item(196, 36, 1));
    EXPECT_FLOAT_EQ(stick.heldHeading[0], 1.5f * kPi) << "wrapped into [0, 2pi)";
    EXPECT_FLOAT_EQ(player->stickHeadings[0], 1.5f * kPi);
    EXPECT_FLOAT_EQ(player->stickHeadings[1], 1.5f * kPi);
    // The facing changes to 0.5 together with the lock. A row that ignored the lock would store
    // 0.5, so the old 1.5pi shows that the item was refused.
    stick.headingLock = 1.0f;
    m_owner.rotation.z = 0.5f;
    Apply(Item(196, 2, 1));
    EXPECT_FLOAT_EQ(stick.heldHeading[0], 1.5f * kPi) << "locked: kept";
}

// 322 switches the player's own prim; 303 switches it on, and off again
// only while property 307 does not read true; without a prim nothing moves.
TEST_F(ServiceProperties, TheCollisionPrimFollowsPropertiesThreeTwentyTwoAndTheOverride) {
    PhysicsProxy proxy;
    Instance* self = player->m_instance;
    self->physicsProxy = &proxy;
    Geometry geometry;
    geometry.Init();
    // The player keeps a handle and not a pointer. The prim is looked up through the proxy with
    // that handle, and -1 stands for no prim.
    player->collisionPrimHandle = proxy.AddAttachment(&geometry);
    CollisionPrim* prim = proxy.FindCollisionPrim(player->collisionPrimHandle);
    ASSERT_NE(prim, nullptr);
    // The cases run in order, each on the prim as the previous one left it. The integer case
    // starts from an enabled prim, where a false bool would have given 1, so a 0 proves it was
    // ignored. The second false 322 then disables the prim, which gives 303 something to switch
    // on.
    const struct {
        SCProperty item;
        uint8_t disabled;
    } cases[] = {
        {Item(322, 2, 0), 1}, {Item(322, 2, 1), 0}, {Item(322, 17, 0), 0},   // not a bool: nothing
        {Item(322, 2, 0), 1}, {Item(303, 2, 1), 0}, {Item(303, 2, 0), 1},
    };
    for (const auto& c : cases) {
        Apply(c.item);
        EXPECT_EQ(prim->disabled, c.disabled) << c.item.id << " " << c.item.type << "/" << c.item.value;
    }
    EXPECT_EQ(player->actionFlags & 0xC0000000u, 0u);
    // With 307 in force and true, leaving the override keeps the prim on.
    Build({Item(307, 2, 1), Item(302, 2, 0)}, {});
    // The same two items ended with the prim disabled in the table above. With 307 in force they
    // must end with it enabled.
    Apply(Item(303, 2, 1));
    Apply(Item(303, 2, 0));
    EXPECT_EQ(prim->disabled, 0);

    // The attachment goes first and the handle is then set to -1 while the proxy is still in
    // place, so the next item meets a proxy without a prim. The proxy itself lives on this test's
    // stack and is unhooked from the instance last.
    proxy.RemoveAttachment(prim->id);
    player->collisionPrimHandle = -1;
    Apply(Item(322, 2, 0));   // no prim: nothing to switch
    self->physicsProxy = nullptr;
}

TEST_F(ServiceProperties, StimuliSwitchOnAloneInTheirKindAndTheSlotsByValue) {
    PlayerEngagement engagement(&m_owner, nullptr);
    PlayerEngagement* own = player->m_engagement;
    // A local engagement around the owner stands in for the player's own, which is put back before
    // the local one goes out of scope.
    player->m_engagement = &engagement;
    Sense* sense = engagement.GetSense();
    ASSERT_NE(sense, nullptr);
    // Definitions live in the arena, where items name them.
    auto* definitions = static_cast<int32_t*>(qel::GetDefaultAllocator()->Alloc(4 * sizeof(int32_t), qel::kMemTagMisc));
    // Stimuli are counted from here on, so the test doesn't depend on the sense starting empty.
    const int32_t first = sense->StimulusCount();
    // The integers behind the definitions are never read here; their addresses alone tell the
    // stimuli apart. The first two share kind 7, the third is kind 8, and the fourth address is
    // left without a stimulus for the unknown definition below.
    sense->AddStimulus(7, 0.0f, 1, 0.0f, &definitions[0]);
    sense->AddStimulus(7, 0.0f, 1, 0.0f, &definitions[1]);
    sense->AddStimulus(8, 0.0f, 1, 0.0f, &definitions[2]);
    const auto enabled = [&](int32_t i) { return sense->GetStimulus(first + i).active != 0; };
    EXPECT_FALSE(enabled(0)) << "added inactive";
    // An item's value has 32 bits, so it carries the definition as an arena offset. Kind 8 is
    // switched on first; if enabling a stimulus of kind 7 cleared the other kinds as well, it
    // would be off afterwards.
    Apply(Item(323, 37, qel::ArenaOffsetOf(&definitions[2])), upper);
    Apply(Item(323, 37, qel::ArenaOffsetOf(&definitions[1])), upper);
    EXPECT_FALSE(enabled(0));
    EXPECT_TRUE(enabled(1));
    EXPECT_TRUE(enabled(2)) << "another kind is left alone";
    Apply(Item(323, 37, qel::ArenaOffsetOf(&definitions[3])));
    EXPECT_FALSE(enabled(0)) << "a definition no stimulus uses changes nothing";
    EXPECT_TRUE(enabled(1));

    // These values build on each other: 4 turns slots 1 to 4 off, 0 turns them all on, and 2 then
    // leaves only slot 2 off. The last row must find that same pattern again.
    const struct {
        uint32_t value;
        bool slots[4];
    } slots[] = {
        {4, {false, false, false, false}}, {0, {true, true, true, true}}, {2, {true, false, true, true}},
        {9, {true, false, true, true}},    // not a slot value: unchanged
    };
    for (const auto& c : slots) {
        Apply(Item(324, 40, c.value));
        for (int32_t s = 0; s < 4; ++s) EXPECT_EQ(sense->SlotEnabled(s + 1), c.slots[s]) << c.value << " slot " << s + 1;
    }
    // As a slot selector, 4 would switch slots 1 to 4 off. Slot 1 staying on shows that the item's
    // type was checked before its value.
    Apply(Item(324, 17, 4));
    EXPECT_TRUE(sense->SlotEnabled(1)) << "only a slot selector counts";
    EXPECT_FALSE(sense->SlotEnabled(0)) << "kind 0 starts off and no slot value reaches it";
    player->m_engagement = own;
    qel::GetDefaultAllocator()->Free(definitions);
}

TEST_F(ServiceProperties, CameraMarkerEngagementRowAndBlendTakeTheirItems) {
    CameraManager cameras;
    player->m_cameraManager = &cameras;
    // The switch's handler does nothing; a camera value names a settings
    // record, which the camera of its mode takes.
    Apply(Item(299, 2, 1));
    Apply(Item(299, 2, 0));
    // The store is emptied before and after, so settings records from other tests can't answer
    // here and these two don't outlive the test.
    DTP_ClearStore();
    testsupport::LoadCameraSettingsItem(42, kCameraModeCombat);
    testsupport::LoadCameraSettingsItem(7, kCameraModeCombat);
    // Both records exist and belong to the combat camera. When id 42 is still there after the
    // second item, that item was refused for its type and not because record 7 was lacking.
    Apply(Item(300, 3, 42));
    Apply(Item(300, 17, 7));
    EXPECT_EQ(cameras.GetCamera(kCameraModeCombat)->GetSettingsId(), 42) << "camera values only";
    DTP_ClearStore();
    player->m_cameraManager = nullptr;

    ASSERT_NE(player->m_targeting, nullptr);
    TargetMarker& marker = player->m_targeting->primaryMarker;
    // The sense of this row is inverted: false sets the held flag and true clears it.
    Apply(Item(266, 2, 0));
    EXPECT_NE(marker.flags & TargetMarker::kHeldByGrab, 0u) << "a false value holds it";
    Apply(Item(266, 2, 1));
    EXPECT_EQ(marker.flags & TargetMarker::kHeldByGrab, 0u);

    PlayerEngagement engagement(&m_owner, nullptr);
    PlayerEngagement* own = player->m_engagement;
    player->m_engagement = &engagement;
    Instance engaged;
    // The link is kept as a handle, and a nonzero serial makes the instance live so that the
    // handle resolves to it.
    engaged.serial = 31;
    Apply(Item(325, 2, 1));
    EXPECT_EQ(engagement.linkInstance.Get(), nullptr) << "nothing engaged";
    player->engagedObject = &engaged;
    Apply(Item(325, 2, 1));
    EXPECT_EQ(engagement.linkInstance.Get(), &engaged);
    Apply(Item(325, 2, 0));
    EXPECT_EQ(engagement.linkInstance.Get(), nullptr);
    // Both the engaged object and the engagement are locals of this test, so the player must let
    // go of them before it returns.
    player->engagedObject = nullptr;
    player->m_engagement = own;

    Apply(Item(81, 17, 3));
    Apply(Item(81, 17, static_cast<uint32_t>(-1)));
    EXPECT_EQ(player->rowSelector.row, 3) << "a negative row is refused";

    // The blend parameter is 0.5 plus the heading change as a part of a full turn, with the change
    // first wrapped to half a turn either way. A change of pi/2 gives 0.5 + 0.25 = 0.75. The last
    // row, 3pi/2, wraps to -pi/2 and gives 0.25, where the raw value would give 1.25.
    const struct {
        float delta, parameter;
    } blends[] = {{0.0f, 0.5f}, {kPi / 2.0f, 0.75f}, {-kPi / 2.0f, 0.25f}, {3.0f * kPi / 2.0f, 0.25f}};
    for (const auto& b : blends) {
        agent->motion.lastHeadingDelta = b.delta;
        Apply(Item(12, 2, 1));
        EXPECT_NEAR(Processor()->blendParams[0], b.parameter, 1e-5f) << b.delta;
    }
}

// Heading types (22) pick the attach heading directly; a tuning kind (24)
// without a markup tuning entry leaves the record's heading.
TEST_F(ServiceProperties, AttachHeadingsByHeadingTypeOrTuningKind) {
    m_owner.rotation.z = 1.0f;
    player->m_instance->rotation.z = 1.0f;
    player->m_jumpTarget2.heading = 0.25f;
    Apply(Item(172, 24, 55));
    EXPECT_FLOAT_EQ(player->m_jumpTarget2.heading, 0.25f) << "no entry for the kind";
    Apply(Item(172, 22, 18));
    EXPECT_FLOAT_EQ(player->m_jumpTarget2.heading, 0.0f) << "type 18 turns to 0";
    Apply(Item(168, 22, 4));
    EXPECT_TRUE(std::isfinite(player->m_jumpTarget.heading));
    // Adding a full turn before fmod brings a slightly negative heading into range, so the
    // comparison holds whether the row stores 1 + pi or the same direction one turn lower.
    EXPECT_NEAR(std::fmod(player->m_jumpTarget.heading + 2.0f * kPi, 2.0f * kPi),
                std::fmod(player->m_instance->rotation.z + kPi, 2.0f * kPi), 1e-4f)
        << "type 4 faces back";
}

TEST_F(ServiceProperties, EngagingAnAttachClearsTheJumpTimersAndTakesKindFortyFour) {
    // Both timers and the phase start nonzero, so the zeros after the true bool can only be its
    // doing. The integer item in between must leave them alone.
    player->m_jumpTarget.timer = 5.0f;
    player->m_jumpTarget2.timer = 6.0f;
    agent->motion.markupPhase = 2;
    Apply(Item(116, 17, 1));
    EXPECT_FLOAT_EQ(player->m_jumpTarget.timer, 5.0f) << "bools only";
    Apply(Item(116, 2, 1));
    EXPECT_FLOAT_EQ(player->m_jumpTarget.timer, 0.0f);
    EXPECT_FLOAT_EQ(player->m_jumpTarget2.timer, 0.0f);
    EXPECT_EQ(agent->motion.markupPhase, 0);
    EXPECT_EQ(player->m_attachRecord.kind, 44);
    m_owner.rotation.z = 2.0f;
    // The true item already left kind 44. Another kind is stored first so that the 44 below is
    // proved to come from the false item, which also takes the owner's facing as heading.
    player->m_attachRecord.kind = 3;
    Apply(Item(116, 2, 0));
    EXPECT_EQ(player->m_attachRecord.kind, 44);
    EXPECT_FLOAT_EQ(player->m_attachRecord.heading, 2.0f) << "at the owner's facing";
}

// Rows whose service is missing do nothing: no vehicle, no held item, no
// inventory, no cloth, no attach item.
TEST_F(ServiceProperties, RowsWithoutTheirServiceChangeNothing) {
    // The player's own inventory is taken away for the loop and given back after it, so that 207,
    // 339 and 341 really meet a null one.
    Inventory* inventory = player->m_inventory;
    player->m_inventory = nullptr;
    // The loop mainly proves that each row returns without touching what it lacks. Afterwards only
    // the vehicle and the support are read back, and both must still be empty.
    for (const SCProperty& item : {Item(162, 2, 1), Item(163, 2, 1), Item(207, 2, 1), Item(211, 2, 0),
                                   Item(214, 36, 170), Item(336, 36, 205), Item(339, 17, 2), Item(341, 2, 1),
                                   Item(93, 2, 1), Item(94, 2, 1), Item(96, 2, 1), Item(97, 2, 1), Item(100, 2, 1),
                                   Item(226, 17, 0), Item(301, 17, 0), Item(321, 2, 1)})
        Apply(item);
    player->m_inventory = inventory;
    EXPECT_EQ(player->vehicle.Get(), nullptr);
    EXPECT_EQ(player->m_support, nullptr);
}

}  // namespace
