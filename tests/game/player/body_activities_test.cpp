// The small slots of the first agent: the switch onto the jump target, the
// turn's move value, the body eased upright, the stored attach frame played
// as an alignment and the limb locks a state selects and gives back.
#include <gtest/gtest.h>

#include <cmath>

#include "../../instance/markup_test_support.h"
#include "anim/limb_lock_controller.h"
#include "game/player/sc_agent_fixture.h"
#include "game/player/sc_body_activities.h"
#include "game/player/sc_death_revive.h"
#include "instance/markup_item.h"

namespace {

using qel::Vector3;

// Fixture shared by the tests below. It gives the agent an owner instance whose rotation and
// position the callbacks read or change, so a test sets m_owner first and checks it after the
// call.
class BodySlots : public SCAgentFixture {
protected:
    void SetUp() override {
        SCAgentFixture::SetUp();
        agent->owner = &m_owner;
    }
    // The support and the jump target can still point at items held by m_items when a test ends.
    // They are cleared before the base class tears down the player, so its teardown runs without
    // either link.
    void TearDown() override {
        player->m_support = nullptr;
        player->m_jumpTarget.item = nullptr;
        SCAgentFixture::TearDown();
    }
    MarkupTestItems m_items;
};

TEST_F(BodySlots, TheFirstAgentsRowsKeepTheirEarlierSlotsAndTakeTheNewOnes) {
    // Each row is a number followed by six callback places, compared by function address. Moving
    // or replacing a callback in one of these rows of the first agent needs the same edit here.
    const SCActivityRow cases[] = {
        {26, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Markup_SwitchToJumpTarget,
         &PSCAF_E_Markup_SwitchToJumpTarget},
        {27, nullptr, nullptr, &PSCAF_X_Move_SetTurnValue, nullptr, &PSCAF_KeepAnimation, nullptr},
        {34, &PSCAF_A_Body_KeepYaw, nullptr, &PSCAF_UprightOnExit, &PSCAF_P_Body_BlendToYaw, nullptr, nullptr},
        {36, &PSCAF_A_Markup_ApplyStoredFrame, nullptr, nullptr, nullptr, nullptr, nullptr},
        {40, &PSCAF_A_Balance_Reset, &PSCAF_A_Balance_Reset, nullptr, nullptr, &PSCAF_A_Balance_Reset,
         &PSCAF_A_Balance_Reset},
        {42, nullptr, nullptr, &PSCAF_X_LimbLock_Restore, nullptr, &PSCAF_E_LimbLock_Select, nullptr},
    };
    ExpectActivityRows(0, cases);
}

TEST_F(BodySlots, LeavingATurnSetsTheMoveValueFromEitherAgentAndEndsTheTurnInPlace) {
    // Property 52 carries the value. When both agents have it the first agent's wins, so 4.5 is
    // expected and not 9. The second agent's counts only when the first has none, and with neither
    // the speed becomes 0.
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
        // Neither 7 nor a set turn flag is an expected result, so a callback that returned early
        // without property 52 would fail the "neither" case.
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
    // The owner is assigned again after each Build, as in the other tests that rebuild the agent
    // with new properties.
    agent->owner = &m_owner;
    m_owner.rotation = Vector3(0.4f, 0.0f, 1.0f);
    // A count left over from an earlier state must not carry over. Entry puts it back to 0;
    // starting from 5, the first blend would move by only 1/6 and leave most of the tilt.
    agent->motion.yawBlendFrames = 5;
    PSCAF_A_Body_KeepYaw(agent);
    EXPECT_FLOAT_EQ(m_owner.rotation.x, 0.4f);
    EXPECT_EQ(agent->motion.yawBlendFrames, 0);
    PSCAF_P_Body_BlendToYaw(agent);   // n = 1: all the way, never a step by 1/0
    EXPECT_NEAR(m_owner.rotation.x, 0.0f, 1e-5f);
    EXPECT_NEAR(m_owner.rotation.z, 1.0f, 1e-5f);
    // The tilt is put back but the count is not, so this call is the second blend since entry. It
    // removes half of 0.4 and leaves 0.2, while the yaw in z stays at 1.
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
    // Mode 0 is set before each call, so the 3 expected below can come only from the callback, and
    // the 0 in the second half shows that it left the processor alone.
    Processor()->alignmentMode = 0;
    PSCAF_A_Markup_ApplyStoredFrame(agent);
    EXPECT_EQ(Processor()->alignmentMode, 3);
    EXPECT_FLOAT_EQ(Processor()->alignmentTargetTranslation.x, 1.0f);
    EXPECT_FLOAT_EQ(Processor()->alignmentTargetTranslation.z, 3.0f);
    EXPECT_FLOAT_EQ(Processor()->alignmentTargetRotation.z, player->attachState.storedRotation.z);
    // Property 68 turns the alignment off.
    Build({Item(66, 7, 10), Item(68, 2, 1)}, {});
    // Property 66 is still present in this build, so the test shows that 68 overrides it and not
    // merely that a missing 66 does nothing.
    agent->owner = &m_owner;
    Processor()->alignmentMode = 0;
    PSCAF_A_Markup_ApplyStoredFrame(agent);
    EXPECT_EQ(Processor()->alignmentMode, 0);
}

TEST_F(BodySlots, TheSwitchLeavesTheAttachedItemForTheJumpTargetOnlyWithBoth) {
    MarkupItem* held = m_items.Add({Vector3(0, 0, 0), Vector3(0, -200, 0)}, 1u << 25);
    MarkupItem* target = m_items.Add({Vector3(0, -400, 0), Vector3(0, -600, 0)}, 1u << 25);
    // If both calls gave the same item, the last expectation would hold without any move, so the
    // test stops here.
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

TEST_F(BodySlots, ARopePullCountsItsStepsAndStoresTwoBelowThree) {
    // Only whole steps count: 250 over a step of 100 gives 2 and a target time of 200, and 120
    // gives 1 and a time of 100. The stored count has a floor of 2, but the time still follows the
    // real count, so "one step" stores 2 with a time of 100. A step of zero or less also stores 2
    // and must not lead to a division by zero.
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
        // The point differs from the owner's position only in y, so the distance between them is
        // exactly the case's distance.
        const Vector3 point(10.0f, -c.distance, 0.0f);
        Rope_SetStepAnim(point, c.step, agent);
        EXPECT_EQ(player->m_ropeStepCount, c.stored) << c.what;
        EXPECT_EQ(Processor()->alignmentMode, 2) << c.what;
        EXPECT_FLOAT_EQ(Processor()->alignmentTargetTranslation.y, -c.distance) << c.what;
        if (c.time >= 0.0f) EXPECT_FLOAT_EQ(Processor()->alignmentTargetTime, c.time) << c.what;
        EXPECT_TRUE(std::isfinite(Processor()->alignmentTargetTime)) << c.what;
    }
}

TEST_F(BodySlots, TheContactListTakesEightContactsAndDropsTheNinth) {
    // All slots start inactive, so the eight contacts fill them in order and slot i holds kind i +
    // 1.
    for (Player::TimedForce& f : player->timedForces) f.active = 0;
    for (int32_t i = 0; i < 8; ++i) {
        PlayerTimedForceInit contact;
        contact.kind = i + 1;
        EXPECT_TRUE(ContactList_Add(player, contact)) << i;
    }
    PlayerTimedForceInit ninth;
    ninth.kind = 99;
    EXPECT_FALSE(ContactList_Add(player, ninth));
    // A refused ninth contact must not overwrite an earlier one, so every kind is checked again
    // after the refusal.
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(player->timedForces[i].kind, i + 1) << i;
    // A freed slot takes the next one.
    player->timedForces[5].active = 0;
    // Index 5 is the only inactive slot now, so the contact has to land there and not at the end
    // of the list.
    EXPECT_TRUE(ContactList_Add(player, ninth));
    EXPECT_EQ(player->timedForces[5].kind, 99);
    EXPECT_FALSE(ContactList_Add(nullptr, ninth));
    for (Player::TimedForce& f : player->timedForces) f.active = 0;
}

}  // namespace
