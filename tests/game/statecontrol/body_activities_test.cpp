// The small slots of the first agent: the switch onto the jump target, the
// turn's move value, the body eased upright, the stored attach frame played
// as an alignment and the limb locks a state selects and gives back.
#include <gtest/gtest.h>

#include <cmath>

#include "../../instance/markup_test_support.h"
#include "anim/limb_lock_controller.h"
#include "core/memory/allocator.h"
#include "data/objects/gear_object_data.h"
#include "data/objects/object_data.h"
#include "game/gear/gear_data.h"
#include "game/gear/grapple_gear.h"
#include "game/player/sc_agent_fixture.h"
#include "game/statecontrol/sc_body_activities.h"
#include "game/statecontrol/sc_death_revive.h"
#include "instance/markup/markup_item.h"
#include "physics/physics_proxy.h"
#include "game/gear/test_grapple_queries.h"
#include "game/player/test_player_object.h"
#include "game/statecontrol/sc_activities.h"

namespace {

using qel::Vector3;

class BodySlots : public SCAgentFixture {
protected:
    void SetUp() override {
        SCAgentFixture::SetUp();
        agent->owner = &m_owner;
    }
    void TearDown() override {
        player->m_support = nullptr;
        player->m_jumpTarget.item = nullptr;
        SCAgentFixture::TearDown();
    }
    MarkupTestItems m_items;
};

TEST_F(BodySlots, TheFirstAgentsRowsKeepTheirEarlierSlotsAndTakeTheNewOnes) {
    const SCActivityRow cases[] = {
        {26, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Markup_SwitchToJumpTarget,
         &PSCAF_E_Markup_SwitchToJumpTarget},
        {27, nullptr, nullptr, &PSCAF_X_Move_SetTurnValue, nullptr, &PSCAF_KeepAnimation, nullptr},
        {34, &PSCAF_A_Body_KeepYaw, nullptr, &PSCAF_UprightOnExit, &PSCAF_P_Body_BlendToYaw, nullptr, nullptr},
        {36, &PSCAF_A_Markup_ApplyStoredFrame, nullptr, nullptr, nullptr, nullptr, nullptr},
        {37, &PSCAF_A_Rope_PullToPartner, nullptr, nullptr, &PSCAF_P_Rope_FollowLinked, nullptr, nullptr},
        {38, &PSCAF_A_Rope_PullToGrip, nullptr, nullptr, &PSCAF_P_Rope_HoldTime, nullptr, nullptr},
        {40, &PSCAF_A_Balance_Reset, &PSCAF_A_Balance_Reset, nullptr, nullptr, &PSCAF_A_Balance_Reset,
         &PSCAF_A_Balance_Reset},
        {42, nullptr, nullptr, &PSCAF_X_LimbLock_Restore, nullptr, &PSCAF_E_LimbLock_Select, nullptr},
    };
    ExpectActivityRows(0, cases);
}

TEST_F(BodySlots, LeavingATurnSetsTheMoveValueFromEitherAgentAndEndsTheTurnInPlace) {
    struct Case {
        const char* what;
        std::vector<SCProperty> body, upper;
        float value;
    } cases[] = {
        {"first agent", {Float(52, 4.5f)}, {Float(52, 9.0f)}, 4.5f},
        {"second agent only", {}, {Float(52, 2.0f)}, 2.0f},
        {"neither", {}, {}, 0.0f},
    };
    for (const Case& c : cases) {
        Build(c.body, c.upper);
        agent->owner = &m_owner;
        agent->motion.moveSpeed = 7.0f;
        player->m_turnInPlace = 1;
        PSCAF_X_Move_SetTurnValue(agent);
        EXPECT_FLOAT_EQ(agent->motion.moveSpeed, c.value) << c.what;
        EXPECT_EQ(player->m_turnInPlace, 0) << c.what;
    }
}

TEST_F(BodySlots, TheBodyKeepsOnlyItsYawOrEasesTowardItFromTheFirstFrame) {
    // Without property 62 the tilt goes at once.
    m_owner.rotation = Vector3(0.4f, -0.2f, 1.0f);
    PSCAF_A_Body_KeepYaw(agent);
    EXPECT_EQ(m_owner.rotation.x, 0.0f);
    EXPECT_EQ(m_owner.rotation.y, 0.0f);
    EXPECT_FLOAT_EQ(m_owner.rotation.z, 1.0f);
    PSCAF_P_Body_BlendToYaw(agent);   // no easing without it
    EXPECT_EQ(agent->motion.yawBlendFrames, 0);

    // With it the tilt stays on entry and eases away by 1/1, 1/2, 1/3...
    Build({Item(62, 7, 1)}, {});
    agent->owner = &m_owner;
    m_owner.rotation = Vector3(0.4f, 0.0f, 1.0f);
    agent->motion.yawBlendFrames = 5;
    PSCAF_A_Body_KeepYaw(agent);
    EXPECT_FLOAT_EQ(m_owner.rotation.x, 0.4f);
    EXPECT_EQ(agent->motion.yawBlendFrames, 0);
    PSCAF_P_Body_BlendToYaw(agent);   // n = 1: all the way, never a step by 1/0
    EXPECT_NEAR(m_owner.rotation.x, 0.0f, 1e-5f);
    EXPECT_NEAR(m_owner.rotation.z, 1.0f, 1e-5f);
    m_owner.rotation = Vector3(0.4f, 0.0f, 1.0f);
    PSCAF_P_Body_BlendToYaw(agent);   // n = 2: half way
    EXPECT_NEAR(m_owner.rotation.x, 0.2f, 1e-4f);
    EXPECT_NEAR(m_owner.rotation.z, 1.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(m_owner.rotation.y));
}

TEST_F(BodySlots, TheStoredAttachFrameIsPlayedAsTheApproachAlignment) {
    player->attachState.storedPoint = qel::Vector4(1.0f, 2.0f, 3.0f, 1.0f);
    qel::QuatFromAxisAngle(player->attachState.storedRotation, Vector3(0, 0, 1), 0.5f);
    // Over the frames of property 66.
    Build({Item(66, 7, 10)}, {});
    agent->owner = &m_owner;
    Processor()->alignmentMode = 0;
    PSCAF_A_Markup_ApplyStoredFrame(agent);
    EXPECT_EQ(Processor()->alignmentMode, 3);
    EXPECT_FLOAT_EQ(Processor()->alignmentTargetTranslation.x, 1.0f);
    EXPECT_FLOAT_EQ(Processor()->alignmentTargetTranslation.z, 3.0f);
    EXPECT_FLOAT_EQ(Processor()->alignmentTargetRotation.z, player->attachState.storedRotation.z);
    // Property 68 turns the alignment off.
    Build({Item(66, 7, 10), Item(68, 2, 1)}, {});
    agent->owner = &m_owner;
    Processor()->alignmentMode = 0;
    PSCAF_A_Markup_ApplyStoredFrame(agent);
    EXPECT_EQ(Processor()->alignmentMode, 0);
}

TEST_F(BodySlots, TheSwitchLeavesTheAttachedItemForTheJumpTargetOnlyWithBoth) {
    MarkupItem* held = m_items.Add({Vector3(0, 0, 0), Vector3(0, -200, 0)}, 1u << 25);
    MarkupItem* target = m_items.Add({Vector3(0, -400, 0), Vector3(0, -600, 0)}, 1u << 25);
    ASSERT_NE(held, target);
    // Without a jump target the player stays where it is.
    player->m_support = held;
    player->m_jumpTarget.item = nullptr;
    PSCAF_E_Markup_SwitchToJumpTarget(agent);
    EXPECT_EQ(player->m_support, held);
    // Without an attached item nothing attaches either.
    player->m_support = nullptr;
    player->m_jumpTarget.item = target;
    PSCAF_E_Markup_SwitchToJumpTarget(agent);
    EXPECT_EQ(player->m_support, nullptr);
    // With both it moves across.
    player->m_support = held;
    player->m_jumpTarget.item = target;
    player->m_jumpTarget.position = 0.5f;
    PSCAF_E_Markup_SwitchToJumpTarget(agent);
    EXPECT_EQ(player->m_support, target);
}

}  // namespace

namespace {

// The way to the jump target from a point: onto the target, then its point
// less the given one; nothing without a target.
TEST_F(BodySlots, TheOffsetToTheJumpTargetAttachesToItFirst) {
    MarkupItem* target = m_items.Add({Vector3(0, -400, 0), Vector3(0, -600, 0)}, 1u << 25);
    player->m_support = nullptr;
    player->m_jumpTarget.item = nullptr;
    Vector3 out(9, 9, 9);
    EXPECT_FALSE(PlayerToJumpTargetOffset(player, out, Vector3(1, 2, 3)));
    EXPECT_FLOAT_EQ(out.x + out.y + out.z, 0.0f);
    EXPECT_EQ(player->m_support, nullptr);
    player->m_jumpTarget.item = target;
    player->m_jumpTarget.position = 0.5f;
    player->m_jumpTarget.point = qel::Vector4(0, -450, 5, 0);
    ASSERT_TRUE(PlayerToJumpTargetOffset(player, out, Vector3(0, -400, 0)));
    EXPECT_EQ(player->m_support, target);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.y, -50.0f);
    EXPECT_FLOAT_EQ(out.z, 5.0f);
}

TEST_F(BodySlots, ARopePullCountsItsStepsAndStoresTwoBelowThree) {
    struct Case {
        const char* what;
        float distance, step;
        int32_t stored;
        float time;   // the processor's target time, -1: over the animation
    } cases[] = {
        {"five steps", 500.0f, 100.0f, 5, 500.0f},
        {"exactly three", 300.0f, 100.0f, 3, 300.0f},
        {"two steps", 250.0f, 100.0f, 2, 200.0f},
        {"one step", 120.0f, 100.0f, 2, 100.0f},
        {"on the point", 0.0f, 100.0f, 2, -1.0f},
        {"no step length", 500.0f, 0.0f, 2, -1.0f},
        {"a negative step", 500.0f, -10.0f, 2, -1.0f},
    };
    for (const Case& c : cases) {
        m_owner.position = Vector3(10.0f, 0.0f, 0.0f);
        player->m_ropeStepCount = -1;
        Processor()->alignmentMode = 0;
        Processor()->alignmentTargetTime = -7.0f;
        const Vector3 point(10.0f, -c.distance, 0.0f);
        Rope_SetStepAnim(point, c.step, agent);
        EXPECT_EQ(player->m_ropeStepCount, c.stored) << c.what;
        EXPECT_EQ(Processor()->alignmentMode, 2) << c.what;
        EXPECT_FLOAT_EQ(Processor()->alignmentTargetTranslation.y, -c.distance) << c.what;
        if (c.time >= 0.0f) EXPECT_FLOAT_EQ(Processor()->alignmentTargetTime, c.time) << c.what;
        EXPECT_TRUE(std::isfinite(Processor()->alignmentTargetTime)) << c.what;
    }
}

// The pulls on the rope: the player at the origin (proxy radius 20), what
// it is linked to 500 along -y (radius 30), its grapple's state word as the
// pull record. The player's own step is 100; a linked player's tuning may
// give its own step and grip offset.
class RopePulls : public BodySlots {
protected:
    void SetUp() override {
        BodySlots::SetUp();
        // The tuning lies in the engine's arena, where the object's
        // references point.
        m_ownTuning = static_cast<PlayerSlotActivityTuning*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(PlayerSlotActivityTuning), qel::kMemTagMisc));
        *m_ownTuning = PlayerSlotActivityTuning{};
        m_ownTuning->ropeStepLength = 100.0f;
        ObjectData()->slotActivityTuning = m_ownTuning;
        m_owner.position = Vector3(0, 0, 0);
        m_owner.physicsProxy = &m_ownProxy;
        m_ownProxy.currentRadius = 20.0f;
        m_linked.physicsProxy = &m_linkedProxy;
        m_linkedProxy.currentRadius = 30.0f;
        m_linked.position = Vector3(0, -500, 0);
        m_linked.serial = 4103;
        ASSERT_EQ(player->m_linkedInstance.Set(&m_linked), &m_linked);
        m_gearHeader.familyId = kObjectFamilyGear;
        m_grapple.objectData = &m_gearHeader;
        m_grapple.familyData = static_cast<ObjState*>(&m_gear);
        m_grapple.familyMarks = kFamilyMarkOwned;
        m_gear.grappleAssist = &m_device;
        m_owner.queryHandler = &GrappleTestPlayerQuery;
        g_grappleAnswers = GrappleTestAnswers{};
        g_grappleAnswers.item = &m_grapple;
    }
    void TearDown() override {
        ObjectData()->slotActivityTuning = nullptr;
        qel::GetDefaultAllocator()->Free(m_ownTuning);
        player->m_linkedInstance.Set(nullptr);
        m_owner.physicsProxy = nullptr;
        m_owner.queryHandler = nullptr;
        m_linked.object = nullptr;
        g_grappleAnswers = GrappleTestAnswers{};
        BodySlots::TearDown();
    }
    // The linked instance becomes a player whose tuning gives this step and
    // grip offset.
    void LinkedPlayer(float step, float grip) {
        datagen::PlayerDataSpec spec;
        PlayerSlotActivityTuning t{};
        t.ropeStepLength = step;
        t.ropeGripOffset = grip;
        spec.slotActivityTuning = {t};
        PlaceTestPlayerObject(m_linkedData, m_linkedObject, "linked_player", spec);
        m_linked.object = &m_linkedObject;
    }
    void Untouched() {
        player->m_ropeStepCount = -1;
        Processor()->alignmentMode = 0;
        Processor()->alignmentTargetTime = -7.0f;
    }

    PlayerSlotActivityTuning* m_ownTuning = nullptr;
    PhysicsProxy m_ownProxy, m_linkedProxy;
    Instance m_linked, m_grapple;
    ::ObjectData m_gearHeader;
    GearData m_gear;
    GrappleDevice m_device;
    SCTestData m_linkedData;
    ObjectTrackerEntry m_linkedObject;
};

// Entering a pull steps toward the linked instance: to the partner, both
// radii short of it (not while the shot is being fired), or to its grip (not
// while the shot is fired or flies), by the linked player's step when it
// has one, else the player's own.
TEST_F(RopePulls, EnteringAPullStepsTowardThePartnerOrItsGripUnlessTheShotIsOut) {
    struct Case {
        const char* what;
        bool grip;
        uint32_t state;
        float linkedStep, linkedGrip, linkedYaw;   // linkedStep < 0: not a player
        bool linked;
        float targetY;   // NAN: nothing done
        int32_t steps;
    } cases[] = {
        {"partner: 450 to go in steps of 100", false, kGrappleIdle, -1, 0, 0, true, -450.0f, 4},
        {"partner while the hook flies", false, kGrappleTravelling, -1, 0, 0, true, -450.0f, 4},
        {"partner while the shot is fired", false, kGrappleFiring, -1, 0, 0, true, NAN, 0},
        {"partner's own step", false, kGrappleIdle, 150, 0, 0, true, -450.0f, 3},
        {"a partner without a step takes the player's", false, kGrappleIdle, 0, 0, 0, true, -450.0f, 4},
        {"nothing linked", false, kGrappleIdle, -1, 0, 0, false, NAN, 0},
        {"grip of an object: its position", true, kGrappleIdle, -1, 0, 0, true, -500.0f, 5},
        {"grip in front of a partner facing the player", true, kGrappleIdle, 0, 60, 3.14159265f, true, -440.0f, 4},
        {"grip in front of a partner facing away", true, kGrappleAttached, 0, 60, 0, true, -560.0f, 5},
        {"grip while the shot is fired", true, kGrappleFiring, 0, 60, 0, true, NAN, 0},
        {"grip while the hook flies", true, kGrappleTravelling, 0, 60, 0, true, NAN, 0},
        {"grip with nothing linked", true, kGrappleIdle, -1, 0, 0, false, NAN, 0},
    };
    for (const Case& c : cases) {
        m_linked.object = nullptr;
        if (c.linkedStep >= 0.0f) LinkedPlayer(c.linkedStep, c.linkedGrip);
        m_linked.rotation = Vector3(0, 0, c.linkedYaw);
        player->m_linkedInstance.Set(c.linked ? &m_linked : nullptr);
        m_device.state = c.state;
        Untouched();
        (c.grip ? PSCAF_A_Rope_PullToGrip : PSCAF_A_Rope_PullToPartner)(agent);
        if (std::isnan(c.targetY)) {
            EXPECT_EQ(player->m_ropeStepCount, -1) << c.what;
            EXPECT_EQ(Processor()->alignmentMode, 0) << c.what;
            continue;
        }
        EXPECT_EQ(player->m_ropeStepCount, c.steps) << c.what;
        EXPECT_EQ(Processor()->alignmentMode, 2) << c.what;
        EXPECT_NEAR(Processor()->alignmentTargetTranslation.x, 0.0f, 1e-3f) << c.what;
        EXPECT_NEAR(Processor()->alignmentTargetTranslation.y, c.targetY, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(Processor()->alignmentTargetTime, static_cast<float>(c.steps) * 100.0f) << c.what;
    }
    // Without a grapple the pull record is idle.
    g_grappleAnswers.item = nullptr;
    EXPECT_EQ(Rope_PullState(agent), kGrappleIdle);
}

// Each frame: while the shot is out the root is held where the player
// stands; the partner pull (37) otherwise keeps its alignment's frames in
// step with the partner's distance.
TEST_F(RopePulls, EachFrameThePullHoldsWhileTheShotIsOutOrKeepsUpWithAPartnerThatMoved) {
    struct Case {
        const char* what;
        bool follow;   // 37's per-frame, else 38's
        uint32_t state;
        int32_t frames;   // the alignment's frames before the frame
        float partnerY;
        bool held;        // aimed where the player stands
        int32_t framesAfter;   // -1: nothing aimed
    } cases[] = {
        {"38 while the shot is fired", false, kGrappleFiring, 2, -500, true, 2},
        {"38 while the hook flies", false, kGrappleTravelling, 2, -500, true, 2},
        {"38 otherwise", false, kGrappleAttached, 2, -500, false, -1},
        {"37 while the shot is fired", true, kGrappleFiring, 2, -500, true, 2},
        {"37: four steps left, two frames aligned", true, kGrappleIdle, 2, -500, false, 4},
        {"37: the frames match the steps", true, kGrappleIdle, 4, -500, false, -1},
        {"37: the partner came nearer", true, kGrappleIdle, 4, -250, false, 2},
        {"37: the partner within a step", true, kGrappleIdle, 2, -120, false, -1},
    };
    for (const Case& c : cases) {
        m_device.state = c.state;
        m_linked.position = Vector3(0, c.partnerY, 0);
        m_owner.position = Vector3(0, 0, 0);
        agent->motion.alignFrames = c.frames;
        Untouched();
        (c.follow ? PSCAF_P_Rope_FollowLinked : PSCAF_P_Rope_HoldTime)(agent);
        if (c.held) {
            EXPECT_EQ(Processor()->alignmentMode, 2) << c.what;
            EXPECT_NEAR(Processor()->alignmentTargetTranslation.y, 0.0f, 1e-4f) << c.what;
            EXPECT_FLOAT_EQ(Processor()->alignmentTargetTime, Processor()->GetCurrentAnimTime() - 1.0f) << c.what;
            EXPECT_EQ(agent->motion.alignFrames, c.frames) << c.what;
            continue;
        }
        if (c.framesAfter < 0) {
            EXPECT_EQ(Processor()->alignmentMode, 0) << c.what;
            EXPECT_EQ(agent->motion.alignFrames, c.frames) << c.what;
            continue;
        }
        EXPECT_EQ(agent->motion.alignFrames, c.framesAfter) << c.what;
        EXPECT_EQ(Processor()->alignmentMode, 2) << c.what;
        EXPECT_NEAR(Processor()->alignmentTargetTranslation.y, c.partnerY + 50.0f, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(Processor()->alignmentTargetTime, static_cast<float>(c.framesAfter) * 100.0f) << c.what;
    }
}

TEST_F(BodySlots, TheContactListTakesEightContactsAndDropsTheNinth) {
    for (Player::TimedForce& f : player->timedForces) f.active = 0;
    for (int32_t i = 0; i < 8; ++i) {
        PlayerTimedForceInit contact;
        contact.kind = i + 1;
        EXPECT_TRUE(ContactList_Add(player, contact)) << i;
    }
    PlayerTimedForceInit ninth;
    ninth.kind = 99;
    EXPECT_FALSE(ContactList_Add(player, ninth));
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(player->timedForces[i].kind, i + 1) << i;
    // A freed slot takes the next one.
    player->timedForces[5].active = 0;
    EXPECT_TRUE(ContactList_Add(player, ninth));
    EXPECT_EQ(player->timedForces[5].kind, 99);
    EXPECT_FALSE(ContactList_Add(nullptr, ninth));
    for (Player::TimedForce& f : player->timedForces) f.active = 0;
}

}  // namespace

namespace {

// The distance blend of a jump: the horizontal distance between a and b,
// or, with a base c, measured from a over b - c and signed.
TEST(MarkupBlendValue, TheDistanceBlendTakesTheBandOrTheSignedFormOverTheBase) {
    const Vector3 from(0, 0, 0);
    const Vector3 to(0, -200, 500);   // 200 away across the ground; the rise does not count
    const struct {
        float a, b, c, expected;
    } cases[] = {
        {0.0f, 400.0f, 0.0f, 0.5f},     {100.0f, 300.0f, 0.0f, 0.5f},
        {300.0f, 400.0f, 0.0f, 0.0f},   // nearer than the band
        {0.0f, 100.0f, 0.0f, 1.0f},     // beyond it
        {50.0f, 50.0f, 0.0f, 0.0f},     // no band
        {0.0f, 400.0f, 100.0f, 200.0f / 300.0f},
        {300.0f, 400.0f, 100.0f, -100.0f / 300.0f},   // the signed form goes below 0
        {0.0f, 100.0f, 100.0f, 0.0f},   // b not above c: nothing to divide by
    };
    for (const auto& c : cases)
        EXPECT_NEAR(MarkUpAttach_ComputeBlendValue(from, to, c.a, c.b, c.c), c.expected, 1e-6f)
            << c.a << " " << c.b << " " << c.c;
}

// Row 25: with both items the blend is set, the current item is let go as
// the previous one and the jump target becomes the support; without either
// nothing changes.
TEST_F(BodySlots, TheBlendOntoTheJumpTargetReleasesTheItemAndAttachesOnlyWithBoth) {
    const SCActivityRow rows[] = {
        {25, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Markup_BlendToJumpTarget, &PSCAF_E_Markup_BlendToJumpTarget},
        {30, &PSCAF_A_MarkupFrame_Align, nullptr, nullptr, &PSCAF_P_MarkupFrame_Align, nullptr, nullptr},
        {32, &PSCAF_A_Support_Pull, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    ExpectActivityRows(0, rows);
    MarkupItem* held = m_items.Add({Vector3(0, 0, 0), Vector3(0, -200, 0)}, 1u << 25);
    MarkupItem* target = m_items.Add({Vector3(0, -400, 0), Vector3(0, -600, 0)}, 1u << 25);
    Build({Float(31, 0.0f), Float(32, 800.0f)}, {});
    agent->owner = &m_owner;
    player->attachPoint = qel::Vector4(0, -100, 0, 1);
    player->m_jumpTarget.point = qel::Vector4(0, -500, 0, 1);
    player->m_jumpTarget.position = 0.5f;
    const struct {
        MarkupItem* support;
        MarkupItem* jump;
        MarkupItem* afterSupport;
        float blend;
    } cases[] = {{held, nullptr, held, 9.0f}, {nullptr, target, nullptr, 9.0f}, {held, target, target, 0.5f}};
    for (const auto& c : cases) {
        player->m_support = c.support;
        player->previousSupport = nullptr;
        player->m_jumpTarget.item = c.jump;
        Processor()->blendParams[0] = 9.0f;
        PSCAF_E_Markup_BlendToJumpTarget(agent);
        EXPECT_EQ(player->m_support, c.afterSupport);
        EXPECT_FLOAT_EQ(Processor()->blendParams[0], c.blend);
        if (c.afterSupport == target) EXPECT_EQ(player->previousSupport, held);
    }
}

// Row 30: the start lines the root up on the frame's point on the current
// item; later frames aim again only when the point moved; another item or
// none leaves the processor alone.
TEST_F(BodySlots, TheMarkupFrameAlignmentAimsAtTheFramesPointAndFollowsItWhenItMoves) {
    MarkupItem* held = m_items.Add({Vector3(0, 0, 0), Vector3(0, -200, 0)}, 1u << 25);
    MarkupItem* other = m_items.Add({Vector3(50, 0, 0), Vector3(50, -200, 0)}, 1u << 25);
    player->m_support = held;
    player->supportPosition = 0.25f;
    Processor()->alignmentMode = 0;
    PSCAF_A_MarkupFrame_Align(agent);
    EXPECT_EQ(Processor()->alignmentMode, 2);
    EXPECT_FLOAT_EQ(Processor()->alignmentTargetTranslation.y, -50.0f);
    EXPECT_FLOAT_EQ(player->attachPoint.y, -50.0f);
    Processor()->alignmentMode = 0;
    PSCAF_P_MarkupFrame_Align(agent);
    EXPECT_EQ(Processor()->alignmentMode, 0) << "the point stayed: no new aim";
    player->supportPosition = 0.5f;
    PSCAF_P_MarkupFrame_Align(agent);
    EXPECT_EQ(Processor()->alignmentMode, 2);
    EXPECT_FLOAT_EQ(Processor()->alignmentTargetTranslation.y, -100.0f);
    Processor()->alignmentMode = 0;
    MarkupFrame_Align(agent, other, true);
    EXPECT_EQ(Processor()->alignmentMode, 0) << "not the current item";
    player->m_support = nullptr;
    PSCAF_A_MarkupFrame_Align(agent);
    EXPECT_EQ(Processor()->alignmentMode, 0);
}

// Row 32: toward the support point by no more than the object data's
// distances across and up; none of them pulls nowhere.
TEST_F(BodySlots, ThePullOntoTheSupportPointStopsAtTheObjectsDistances) {
    MarkupItem* held = m_items.Add({Vector3(0, 0, 40), Vector3(0, -200, 40)}, 1u << 25);
    m_owner.position = Vector3(0, 0, 0);
    player->supportPosition = 0.5f;   // the point (0, -100, 40)
    const struct {
        int16_t across, up;
        Vector3 goal;
    } cases[] = {
        {30, 10, Vector3(0, -30, 10)},
        {500, 100, Vector3(0, -100, 40)},
        {0, 0, Vector3(0, 0, 0)},
        {-5, -5, Vector3(0, 0, 0)},   // a negative distance counts as none
    };
    for (const auto& c : cases) {
        ObjectData()->supportPullAcross = c.across;
        ObjectData()->supportPullUp = c.up;
        player->m_support = held;
        Processor()->alignmentMode = 0;
        PSCAF_A_Support_Pull(agent);
        EXPECT_EQ(Processor()->alignmentMode, 2) << c.across;
        const Vector3 goal = Processor()->alignmentTargetTranslation;
        EXPECT_NEAR(goal.x, c.goal.x, 1e-4f) << c.across;
        EXPECT_NEAR(goal.y, c.goal.y, 1e-4f) << c.across;
        EXPECT_NEAR(goal.z, c.goal.z, 1e-4f) << c.across;
    }
    player->m_support = nullptr;
    Processor()->alignmentMode = 0;
    PSCAF_A_Support_Pull(agent);
    EXPECT_EQ(Processor()->alignmentMode, 0) << "no support";
}

}  // namespace
