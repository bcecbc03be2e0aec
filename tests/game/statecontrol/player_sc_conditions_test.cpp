// The player's input and timer conditions read the player's action map
// through Player::IsInputEnabled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "anim/anim_component.h"
#include "anim/expr_evaluator.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_conditions_fixture.h"
#include "game/player/player_object_data.h"
#include "input/input_mode.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"

// These tests check state controller conditions by number: each puts values straight into the
// player, its action map, the stick filter, an agent's motion block or the global clock and input
// mode, then asks a condition by id with an operand and compares the answer. A property is lent to
// an agent by pointing one of its links at a local SCProperty, and owners are lent the same way,
// so the pointers are cleared before the test returns. Several conditions remember something
// between calls, such as a sector, a speed zone, a latch or a result per stamp, so the order of
// calls is often part of what is checked.
TEST_F(PlayerConditions, ButtonValuesAndCases) {
    // value: 1 went down, frames + 1 held, -1 went up, -1 - frames up; frames
    // = ms x 30 / 1000, at least 1.
    struct Case {
        const char* what;
        // The press bit wins over the release bit: a tap that begins and ends within one update
        // still reads 1, so it counts as held and pressed, and as neither up nor released.
        uint32_t state;
        uint32_t ms;   // since the last change
        bool up, held, released, pressed, longHeld;
    } cases[] = {
        {"pressed this frame", kActionPressed | kActionDown, 0, false, true, false, true, false},
        {"pressed and released in one update", kActionPressed | kActionReleased, 0, false, true, false, true, false},
        {"held 10 frames", kActionDown, 334, false, true, false, false, true},
        {"held 9 frames", kActionDown, 300, false, true, false, false, false},
        {"released this frame", kActionReleased | kActionUp, 0, true, false, true, false, false},
        {"up a while", kActionUp, 1000, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        Action(54).state = c.state;
        Action(54).lastChange = 5000;
        // The gap between the two ticks is the time in the state. 334 ms x 30 / 1000 gives 10
        // frames and the value 11, 300 ms gives 9 frames and the value 10, so a long hold starts
        // above 10.
        m_controller->lastTick = 5000 + c.ms;
        EXPECT_EQ(Test(11, 0), c.up) << c.what;
        EXPECT_EQ(Test(11, 1), c.held) << c.what;
        EXPECT_EQ(Test(11, 2), c.released) << c.what;
        EXPECT_EQ(Test(11, 3), c.pressed) << c.what;
        EXPECT_EQ(Test(11, 4), c.longHeld) << c.what;
        EXPECT_EQ(Test(11, 3, kSCConditionNegate), !c.pressed) << c.what;
    }
    // The unknown case gives false first and the negate bit is applied afterwards, so it flips to
    // true. Conditions 57, 58 and 62 below differ: some of their failures stay false under negate.
    EXPECT_FALSE(Test(11, 9)) << "an unhandled case is false";
    EXPECT_TRUE(Test(11, 9, kSCConditionNegate)) << "and negated true";

    // Input disabled (flags 0x30): every button reads -2.
    Action(54).state = kActionPressed | kActionDown;
    // One of the two bits is enough to disable input. The action is left pressed and down, so the
    // answers that follow come from the lock and not from the action: -2 is negative and reads as
    // up, but it is not the exact -1 that means released.
    player->m_flags = 0x10;
    EXPECT_TRUE(Test(11, 0));
    EXPECT_FALSE(Test(11, 1));
    EXPECT_FALSE(Test(11, 2));
    EXPECT_FALSE(Test(11, 3));
    EXPECT_TRUE(Test(21, 54)) << "condition 21 passes with input disabled";
    EXPECT_FALSE(Test(21, 54, kSCConditionNegate));
    player->m_flags = 0;
    // Flags, game mode and input slot can each disable input alone. Each is put back before the
    // next is changed, so that just one of them is the cause at a time.
    gGT.gameMode = Player::kGameModeNoInput;
    EXPECT_FALSE(player->IsInputEnabled());
    gGT.gameMode = 0;
    player->m_inputSlot = -1;
    EXPECT_FALSE(player->IsInputEnabled());
    player->m_inputSlot = 0;
    EXPECT_TRUE(player->IsInputEnabled());
}

// Condition 21 passes when its action is not held and 23 when its action was released this frame.
// An index outside the map reads as an idle action, which makes 21 pass and 23 fail without
// reading past the map.
TEST_F(PlayerConditions, ActionConditionsReadTheirOperandAndOutOfMapActionsAreNotHeld) {
    Action(34).state = kActionDown;
    EXPECT_FALSE(Test(21, 34)) << "held: not up";
    EXPECT_TRUE(Test(21, 34, kSCConditionNegate));
    EXPECT_TRUE(Test(21, 300)) << "an action outside the map reads not held";
    EXPECT_TRUE(Test(21, -4));
    // The release bit alone, without the up bit, is enough both for 23 and for the released case
    // of button 17 below.
    Action(25).state = kActionReleased;
    EXPECT_TRUE(Test(23, 25));
    EXPECT_FALSE(Test(23, 26));
    EXPECT_FALSE(Test(23, 999));
    // Buttons 16 and 17 read actions 34 and 25.
    EXPECT_TRUE(Test(16, 1));
    EXPECT_TRUE(Test(17, 2));
}

TEST_F(PlayerConditions, HeldPressedHeldForAndRecentActions) {
    // Action 40: held since 5000; pressed at 5000 (downTime), released at 4000
    // (upTime); the controller is at 5334 (10 frames after the press).
    Action(40) = InputActionRecord{};
    Action(40).state = kActionDown | kActionPressed;
    Action(40).lastChange = 5000;
    Action(40).downTime = 5000;
    Action(40).upTime = 4000;
    // 334 ms after the press is 10 frames, and 1334 ms after the release is 40.02, cut to 40. Both
    // counts sit right at the limits chosen below, so a wrong comparison or rounding changes an
    // answer.
    m_controller->lastTick = 5334;
    SCProperty holdFrames{229, 12, 0}, recentPress{239, 12, 0}, recentRelease{240, 12, 0};
    const float eleven = 11.0f, twelve = 12.0f, forty = 40.0f;
    // The value field carries the raw bits of the float. A plain assignment would convert 11.0f to
    // the integer 11 and lose the bit pattern that the condition reads back as a float.
    std::memcpy(&holdFrames.value, &eleven, 4);       // held 10 + 1 frames: not above 11
    std::memcpy(&recentPress.value, &twelve, 4);      // 10 frames since the press: below 12
    std::memcpy(&recentRelease.value, &forty, 4);     // 40 frames since the release: not below 40
    agent->links[229].propertyValue = &holdFrames;
    agent->links[239].propertyValue = &recentPress;
    agent->links[240].propertyValue = &recentRelease;
    struct Case {
        int16_t id;
        bool enabled, disabled;   // the answer with input enabled and disabled
    } cases[] = {
        {20, true, false},   // held
        {22, true, false},   // pressed this frame
        {28, true, false},   // the same as 22
        {24, true, false},   // held 11 frames, above the object data's 10
        {25, false, false},  // not above property 229's 11
        {26, true, true},    // 10 frames since the press, below 12 (disabled: 0 frames)
        {27, false, true},   // 40 since the release, not below 40
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Test(c.id, 40), c.enabled) << c.id;
        EXPECT_EQ(Test(c.id, 40, kSCConditionNegate), !c.enabled) << c.id << " negated";
        // With input locked both recent-action conditions count 0 frames, which is below any
        // positive limit. That is why 26 stays true and 27 turns true, while the held and pressed
        // conditions turn false.
        player->m_flags = Player::kFlagInputLocked;
        EXPECT_EQ(Test(c.id, 40), c.disabled) << c.id << " with input disabled";
        player->m_flags = 0;
    }
    // Without the press bit the action is still held but no longer newly pressed, so 22 and 28
    // must both drop out.
    Action(40).state = kActionDown;
    EXPECT_FALSE(Test(22, 40));
    EXPECT_FALSE(Test(28, 40)) << "22 and 28 agree";
    EXPECT_FALSE(Test(20, 400)) << "an action outside the map is not held";
    agent->links[229].propertyValue = agent->links[239].propertyValue = agent->links[240].propertyValue = nullptr;
}

// Condition 5 compares the whole seconds between the mark and the agent's run time with its
// operand. Condition 35 compares property 25 with what it was at the previous evaluation: 3 is
// went on, 2 went off, 1 on and 0 off.
TEST_F(PlayerConditions, TimeSinceMarkAndPropertyTwentyFiveOnBothAgents) {
    agent->runTime = 10.5f;
    agent->motion.markTime = 4.0f;
    EXPECT_TRUE(Test(5, 6)) << "6.5 truncates to 6, at least 6";
    EXPECT_FALSE(Test(5, 7));
    // Property 25: no agent has a value, so it counts as true; then went off.
    EXPECT_TRUE(Test(35, 3)) << "went on";
    EXPECT_TRUE(Test(35, 1));
    // The evaluations before this one have already recorded the property as on, so there is no
    // change left to report. Moving this call to the front would make it pass.
    EXPECT_FALSE(Test(35, 3)) << "on, but not newly";
    // A present property with value 0 counts as off, unlike a missing one, which counts as on.
    // Linking it therefore makes the change that case 2 looks for.
    SCProperty off{25, 2, 0};
    agent->links[25].propertyValue = &off;
    EXPECT_TRUE(Test(35, 2)) << "went off";
    EXPECT_TRUE(Test(35, 0));
    agent->links[25].propertyValue = nullptr;
}

TEST_F(PlayerConditions, HeadClearanceUnderACeiling) {
    Instance owner;
    owner.position = qel::Vector3(5.0f, 6.0f, 100.0f);
    agent->owner = &owner;
    // A level ceiling 20 above the owner, facing down.
    testsupport::TestMesh ceiling;
    // Two triangles share a diagonal and make a square of 1000 by 1000 at height 120. Seen from
    // above their corners run clockwise, which by the right-hand rule turns the normals down
    // toward the owner.
    ceiling.AddTriangle({-500, -500, 120}, {500, 500, 120}, {500, -500, 120});
    ceiling.AddTriangle({-500, -500, 120}, {-500, 500, 120}, {500, 500, 120});
    ceiling.BuildTree(2);
    const CollisionMesh* mesh = &ceiling.Finish();
    // The multibody system is global, so it is emptied before the test mesh goes in. It is emptied
    // again at the end, because the mesh registered here is a local.
    GetMultibodySystem().Reset();
    GetMultibodySystem().SetMeshGroup(0, &mesh, 1);
    struct Case {
        int16_t marker, operand;
        bool clear;
    } cases[] = {
        {20, 5, true},      // up 15.8: below the ceiling
        {20, 10, false},    // up 31.6: through it
        {0, 10, true},      // no literal marker: no length, nothing to hit
    };
    for (const Case& c : cases) {
        // A new stamp makes the condition work out the new operand instead of answering from a
        // result kept for the old one. The plain and negated items then share that stamp and must
        // still give opposite answers.
        ++agent->stamp;
        const SCCondition item{c.marker, 8, c.operand, 0, 0};
        const SCCondition negated{c.marker, 8, c.operand, kSCConditionNegate, 0};
        EXPECT_EQ(agent->links[8].condition(agent, &agent->links[8].scratch, &item), c.clear) << c.operand;
        EXPECT_EQ(agent->links[8].condition(agent, &agent->links[8].scratch, &negated), !c.clear) << c.operand;
    }
    GetMultibodySystem().Reset();
    agent->owner = nullptr;
}

// Condition 359 passes when the operand's number of frames has gone by since lastFidgetTime.
// Passing has side effects: it stamps the current time and resets an expression input, so a second
// call at the same time fails.
TEST_F(PlayerConditions, TheFidgetTimerPassesOncePerPeriodAndNotWhileTimeStands) {
    const uint32_t saved = gGT.gameTimeMs;
    player->lastFidgetTime = 1000;
    gGT.gameTimeMs = 1000;
    EXPECT_FALSE(Test(359, 3)) << "time stands still";
    // 100 ms is nominally 3 frames at 30 a second and still fails, while 101 ms gives 3.03 and
    // passes.
    gGT.gameTimeMs = 1100;
    EXPECT_FALSE(Test(359, 3)) << "not quite 3 frames";
    gGT.gameTimeMs = 1101;
    Instance owner;
    // Five processors are created because the passing call writes to the fifth, index 4. The input
    // starts at 7 so that the reset to 0 can be seen.
    owner.anim = AnimComponent::Create(5, &owner);
    owner.anim->GetProcessor(4)->GetExprEvaluator()->input = 7;
    agent->owner = &owner;
    EXPECT_TRUE(Test(359, 3));
    agent->owner = nullptr;
    EXPECT_EQ(owner.anim->GetProcessor(4)->GetExprEvaluator()->input, 0) << "the fifth processor's expression input is reset";
    AnimComponent::Destroy(owner.anim);
    owner.anim = nullptr;
    EXPECT_EQ(player->lastFidgetTime, 1101u);
    EXPECT_FALSE(Test(359, 3)) << "once per period";
    // Time has not moved since the pass, so the plain answer is false. A condition that honoured
    // the negate bit would give true here.
    EXPECT_FALSE(Test(359, 3, kSCConditionNegate)) << "the negate bit is ignored";
    gGT.gameTimeMs = saved;
}

// Without a rope, conditions 230 to 233 read 0, so operand 0 matches and operand 1 does not.
// Conditions 2 and 345 compare their operand with the locomotion style and the active gear kind.
TEST_F(PlayerConditions, RopeConditionsAreZeroWithoutARope) {
    for (int16_t id : {230, 231, 232, 233}) {
        EXPECT_TRUE(Test(id, 0)) << id;
        EXPECT_FALSE(Test(id, 1)) << id;
    }
    player->locomotionStyle = 3;
    EXPECT_TRUE(Test(2, 3));
    EXPECT_FALSE(Test(2, 4));
    player->activeGearKind = 6;
    EXPECT_TRUE(Test(345, 6));
    EXPECT_TRUE(Test(345, 5, kSCConditionNegate));
}


// The stick in the player's filter; the default camera looks along nothing
// horizontal, so the stick is read as seen from behind the owner.
TEST_F(PlayerConditions, StickDirectionSectorsAndLeftOrRight) {
    SCProperty bounds[4];
    const float values[] = {45.0f, 135.0f, -135.0f, -45.0f};
    // Properties 134 to 137 hold the sector limits in degrees: forward lies between -45 and 45,
    // left from 45 to 135, right from -135 to -45, and back is the rest.
    for (int16_t i = 0; i < 4; ++i) SetFloat(bounds[i], static_cast<int16_t>(134 + i), values[i]);
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    struct Case {
        float x, y;
        int16_t comparison;   // the sector expected
    } cases[] = {{0.0f, -1.0f, 26}, {0.0f, 1.0f, 27}, {-1.0f, 0.0f, 28}, {1.0f, 0.0f, 29}, {0.5f, -0.6f, 26}};
    for (const Case& c : cases) {
        stick.SetStick(c.x, c.y);
        for (int16_t k = 26; k <= 29; ++k) {
            // Each evaluation stores the sector it found, and the stored sector can shift the
            // limits of the next one. Setting it back to forward gives the four comparisons the
            // same start.
            agent->motion.sectorFlags = 1;
            EXPECT_EQ(TestOn(agent, 58, k), k == c.comparison) << c.x << "," << c.y << " as " << k;
        }
    }
    stick.SetStick(-1.0f, 0.0f);
    EXPECT_TRUE(TestOn(agent, 60, 28));
    EXPECT_FALSE(TestOn(agent, 60, 29));
    // Straight left is 90 degrees.
    EXPECT_TRUE(TestOn(agent, 78, 89));
    EXPECT_FALSE(TestOn(agent, 78, 91));
    EXPECT_TRUE(TestOn(agent, 79, 91));
    EXPECT_FALSE(TestOn(agent, 80, 89));
    stick.SetStick(0.0f, -1.0f);
    EXPECT_TRUE(TestOn(agent, 80, 0)) << "forward is exactly 0";
    agent->motion.sectorFlags = 1;
    EXPECT_FALSE(TestOn(agent, 58, 49)) << "outside 26-48 never passes";
    // The comparison is rejected before the negate bit is looked at, so the answer is false both
    // ways.
    EXPECT_FALSE(TestOn(agent, 58, 49, kSCConditionNegate));
    for (int16_t i = 134; i <= 137; ++i) agent->links[i].propertyValue = nullptr;
}

// The speed is sorted into zones, and the margin makes the zone last stored stick: leaving zone 1
// upward takes bound plus margin, leaving zone 8 downward takes bound minus margin. Operand 21
// asks for zone 1 and 24 for zone 8.
TEST_F(PlayerConditions, StickSpeedOnTheAgentAndOnTheLinkParent) {
    SCProperty bound, margin;
    SetFloat(bound, 153, 0.5f);    // zone 1 below 0.5, the rest zone 8
    SetFloat(margin, 156, 0.1f);
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    stick.SetStick(0.3f, 0.0f);
    EXPECT_TRUE(TestOn(agent, 57, 21));
    // 0.55 is over the plain bound of 0.5 but under 0.5 + 0.1, so the zone stored by the call
    // before keeps it in zone 1.
    stick.SetStick(0.55f, 0.0f);
    EXPECT_TRUE(TestOn(agent, 57, 21)) << "from zone 1 the bound is 0.6";
    // Agent 1 tests on agent 0's bounds and zone memory, then agent 0 in the
    // same frame reads the zone agent 1 left.
    stick.SetStick(0.65f, 0.0f);
    EXPECT_TRUE(TestOn(upper, 57, 24));
    // The upper agent's evaluation stores its zone on its link parent and leaves its own memory at
    // 0. Both agents therefore share one zone memory.
    EXPECT_EQ(agent->motion.lastSpeedZone, 8);
    EXPECT_EQ(upper->motion.lastSpeedZone, 0);
    stick.SetStick(0.45f, 0.0f);
    EXPECT_TRUE(TestOn(upper, 57, 24)) << "from zone 8 the bound is 0.4";
    // The link's condition is called directly here, which leaves the stamp as it is, so this
    // stands for a second reading in the same frame.
    const SCCondition zone8{0, 57, 24, 0, 0};
    EXPECT_TRUE(agent->links[57].condition(agent, &agent->links[57].scratch, &zone8));
    Agent* parent = upper->linkParent;
    upper->linkParent = nullptr;
    EXPECT_FALSE(TestOn(upper, 57, 24)) << "no link parent";
    // With no parent there are no bounds to compare with, and the condition gives up before the
    // negate bit is applied.
    EXPECT_FALSE(TestOn(upper, 57, 24, kSCConditionNegate));
    upper->linkParent = parent;
    // Condition 75 takes its speed from the motion block instead of the stick. 0.2 is under the
    // widened bound of 0.6, so zone 1 holds.
    agent->motion.moveSpeed = 0.2f;
    agent->motion.lastSpeedZone = 1;
    EXPECT_TRUE(TestOn(agent, 75, 21)) << "the motion block's speed";
    agent->links[153].propertyValue = nullptr;
    agent->links[156].propertyValue = nullptr;
}

TEST_F(PlayerConditions, HeldHeadingAgainstTheFacingIsWrapped) {
    constexpr float kDeg = 3.14159265f / 180.0f;
    Instance owner;
    owner.rotation.z = -170.0f * kDeg;
    agent->owner = &owner;
    SCProperty bounds[4];
    const float values[] = {45.0f, 135.0f, -135.0f, -45.0f};
    for (int16_t i = 0; i < 4; ++i) SetFloat(bounds[i], static_cast<int16_t>(134 + i), values[i]);
    // The plain difference is 170 + 170 = 340 degrees, which lies in no forward range. Wrapped
    // into the half turn on either side it becomes -20, inside the -45 to 45 of forward.
    PlayerSC_FacingSetHeading(&player->m_stateControl->moveStick, 170.0f * kDeg);
    agent->motion.sectorFlags = 1;
    EXPECT_TRUE(TestOn(agent, 72, 26)) << "170 against -170 is 20 degrees off: forward";
    agent->owner = nullptr;
    for (int16_t i = 134; i <= 137; ++i) agent->links[i].propertyValue = nullptr;
}

TEST_F(PlayerConditions, AimPointAgainstTheStickAndTheFacing) {
    SCProperty bounds[4];
    const float values[] = {45.0f, 135.0f, -135.0f, -45.0f};
    for (int16_t i = 0; i < 4; ++i) SetFloat(bounds[i], static_cast<int16_t>(134 + i), values[i]);
    Instance owner;   // at the origin, facing 0 (along -y)
    agent->owner = &owner;
    player->m_stateControl->moveStick.owner = &owner;
    // The stick's wanted heading and the owner's facing are equal here, so 59 and 67 must give the
    // same sector for each aim point.
    player->m_stateControl->moveStick.SetStick(0.0f, -1.0f);   // straight up: the wanted heading is the facing
    player->aimPoint = qel::Vector3(0.0f, -10.0f, 0.0f);        // ahead
    agent->motion.sectorFlags = 1;
    EXPECT_TRUE(TestOn(agent, 59, 26));
    EXPECT_TRUE(TestOn(agent, 67, 26));
    player->aimPoint = qel::Vector3(0.0f, 10.0f, 0.0f);         // behind
    EXPECT_TRUE(TestOn(agent, 59, 27));
    EXPECT_TRUE(TestOn(agent, 67, 27));
    player->m_stateControl->moveStick.owner = nullptr;
    agent->owner = nullptr;
    for (int16_t i = 134; i <= 137; ++i) agent->links[i].propertyValue = nullptr;
}

TEST_F(PlayerConditions, DropHeightNamedButtonsAndBothPressedIds) {
    Instance owner;
    owner.position.z = 200.0f;
    agent->owner = &owner;
    // The drop is the fall's start height less the owner's height: 500 - 200 = 300. The comparison
    // includes equality, so 300 passes and 301 does not.
    player->m_fallStartZ = 500.0f;
    EXPECT_TRUE(Test(6, 300)) << "a drop of 300 is at least 300";
    EXPECT_FALSE(Test(6, 301));
    EXPECT_TRUE(Test(6, 301, kSCConditionNegate));
    agent->owner = nullptr;
    EXPECT_TRUE(Test(6, 0)) << "no instance: no drop";
    EXPECT_FALSE(Test(6, 1));
    // Ids 10, 12, 13, 14, 18 and 19 press actions 56, 45, 117, 117, 28 and 93.
    const struct {
        int16_t id;
        int32_t action;
    } buttons[] = {{10, 56}, {12, 45}, {13, 117}, {14, 117}, {18, 28}, {19, 93}};
    for (const auto& b : buttons) {
        Action(b.action).state = kActionPressed | kActionDown;
        EXPECT_TRUE(Test(b.id, 3)) << b.id;
        Action(b.action).state = kActionUp;
        EXPECT_FALSE(Test(b.id, 3)) << b.id;
        EXPECT_TRUE(Test(b.id, 0)) << b.id;
    }
    // 22 and 28 answer alike for every state, on both agents.
    const uint32_t states[] = {kActionPressed | kActionDown, kActionDown, kActionReleased | kActionUp, kActionUp};
    for (uint32_t state : states) {
        Action(40).state = state;
        for (Agent* a : {agent, upper})
            for (uint8_t flags : {uint8_t{0}, kSCConditionNegate})
                EXPECT_EQ(TestOn(a, 22, 40, flags), TestOn(a, 28, 40, flags)) << state;
    }
    // The press bit alone is enough; the action need not be marked as down as well.
    Action(40).state = kActionPressed;
    EXPECT_TRUE(TestOn(agent, 28, 40));
    EXPECT_FALSE(TestOn(agent, 28, 999)) << "an action outside the map is not pressed";
}

TEST_F(PlayerConditions, MomentumAndStickPointDirections) {
    SCProperty bounds[4];
    const float values[] = {45.0f, 135.0f, -135.0f, -45.0f};
    for (int16_t i = 0; i < 4; ++i) SetFloat(bounds[i], static_cast<int16_t>(134 + i), values[i]);
    constexpr float kQuarter = 1.5707964f;
    Instance owner;
    // The facing is deliberately not 0. A condition that used the world heading without
    // subtracting the facing would put some of the cases below in the wrong sector.
    owner.rotation.z = 0.7f;
    agent->owner = &owner;
    Instance* savedInstance = player->m_instance;
    // The agent's owner and the player's instance are made the same object, so facing, position
    // and velocity agree whichever of the two is read.
    player->m_instance = &owner;
    // Heading h as a direction in the world.
    auto along = [](float h) {
        qel::Vector3 d;
        qel::Vector3FromHeading(d, h);
        return d;
    };
    // The velocity is three floats in a row in the motion array. The factor 300 gives it a length,
    // and only its direction matters to the sectors.
    auto move = [&owner](const qel::Vector3& d) {
        owner.motion[kInstanceMotionVelocity] = d.x * 300.0f;
        owner.motion[kInstanceMotionVelocity + 1] = d.y * 300.0f;
        owner.motion[kInstanceMotionVelocity + 2] = d.z * 300.0f;
    };
    struct Case {
        const char* what;
        float velocityHeading;   // relative to the facing
        int16_t sector;          // 26 forward, 27 back, 28 left, 29 right
    } cases[] = {{"ahead", 0.1f, 26}, {"behind", 3.0f, 27}, {"to the left", kQuarter, 28}, {"to the right", -kQuarter, 29}};
    for (const Case& c : cases) {
        // The facing is added to the case's angle, so the condition has to take it off again: 0.7
        // + 3.0 is 3.7 in the world but 3.0, about 172 degrees, against the facing, which is back.
        move(along(owner.rotation.z + c.velocityHeading));
        for (int16_t k = 26; k <= 29; ++k) {
            agent->motion.sectorFlags = 1;
            EXPECT_EQ(TestOn(agent, 64, k), k == c.sector) << c.what << " as " << k;
        }
    }
    // 30-33: the velocity against the heading to the stick point.
    move(along(2.0f));
    const qel::Vector3 ahead = along(2.0f), behind = along(2.0f + 3.14159265f);
    // The owner is at the origin, so the heading to this point is 2.0, the same as that of the
    // velocity. Using the opposite direction instead turns forward, 30, into back, 31.
    player->stickPoint = qel::Vector4(ahead.x * 50.0f, ahead.y * 50.0f, 0.0f, 0.0f);
    agent->motion.sectorFlags = 1;
    EXPECT_TRUE(TestOn(agent, 64, 30)) << "moving toward the stick point";
    player->stickPoint = qel::Vector4(behind.x * 50.0f, behind.y * 50.0f, 0.0f, 0.0f);
    agent->motion.sectorFlags = 1;
    EXPECT_TRUE(TestOn(agent, 64, 31)) << "moving away from it";
    agent->motion.sectorFlags = 1;
    EXPECT_FALSE(TestOn(agent, 64, 50)) << "outside 26-33: angle 0 on a comparison that never passes";
    // 76: the stick's heading against the heading to the stick point.
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    // The wanted heading is written directly, so no stick position, camera or owner takes part in
    // the result.
    stick.wantedHeading = 2.0f;
    player->stickPoint = qel::Vector4(ahead.x * 50.0f, ahead.y * 50.0f, 0.0f, 0.0f);
    agent->motion.sectorFlags = 1;
    EXPECT_TRUE(TestOn(agent, 76, 26));
    player->stickPoint = qel::Vector4(behind.x * 50.0f, behind.y * 50.0f, 0.0f, 0.0f);
    agent->motion.sectorFlags = 1;
    EXPECT_TRUE(TestOn(agent, 76, 27));
    player->m_instance = savedInstance;
    agent->owner = nullptr;
    for (int16_t i = 134; i <= 137; ++i) agent->links[i].propertyValue = nullptr;
}

TEST_F(PlayerConditions, AimSpeedIsTheAimSticksLengthOrFullWithTheMouse) {
    // This is a copy, while later calls change the flags in place through the returned reference.
    // Writing the copy back at the end keeps other tests in the process from seeing this input
    // mode.
    const InputModeFlags savedMode = INPUT_GetModeFlags();
    INPUT_GetModeFlags().gamepadMode = 1;
    SCProperty bound;
    SetFloat(bound, 153, 0.5f);   // zone 1 below 0.5, the rest zone 8
    struct Case {
        float y;
        int16_t zone;
    } cases[] = {{0.3f, 21}, {0.6f, 24}, {-0.6f, 24}, {0.0f, 21}};
    for (const Case& c : cases) {
        player->aimAxisY = c.y;
        agent->motion.lastSpeedZone = 1;
        EXPECT_TRUE(Test(82, c.zone)) << c.y;
    }
    // Keyboard and mouse with the mouse moving: a full-speed aim.
    player->aimAxisY = 0.0f;
    INPUT_GetModeFlags().gamepadMode = 0;
    // The aim axis is 0, so zone 8 can only come from the moving mouse. Once input is locked the
    // speed falls back to 0, which is zone 1.
    INPUT_GetModeFlags().mouseMoved = 1;
    agent->motion.lastSpeedZone = 1;
    EXPECT_TRUE(Test(82, 24));
    player->m_flags = Player::kFlagInputLocked;
    agent->motion.lastSpeedZone = 1;
    EXPECT_TRUE(Test(82, 21)) << "input locked: the mouse does not count";
    player->m_flags = 0;
    INPUT_GetModeFlags() = savedMode;
    agent->links[153].propertyValue = nullptr;
}

namespace {
// The query handlers are plain functions with no room for test data, so they pass on what these
// two pointers hold. The test sets them before use and clears them afterwards, because they point
// at its locals.
Instance* g_heldItem = nullptr;
const GrappleRope* g_heldRope = nullptr;
// Query 382 yields the held item as an address in an integer, and other queries yield 0, which
// reads as nothing held.
uintptr_t AnswerHeldItem(Instance*, int32_t query) {
    return query == 382 ? reinterpret_cast<uintptr_t>(g_heldItem) : 0;
}
uintptr_t AnswerRope(Instance*, int32_t query) { return query == 383 ? reinterpret_cast<uintptr_t>(g_heldRope) : 0; }
}  // namespace

// A response is found in two steps: the situation picks a group of four values and the variant
// picks one of them. The filled-in numbers name both, so 641 is value 1 of the group at byte 64.
// Groups start at 56 and are 8 bytes apart, four 16-bit values each.
TEST_F(PlayerConditions, EdgeRuleKindAndResponsesBySituationAndVariant) {
    EdgeRule rule{};
    rule.kind = 5;
    // Group g (a byte offset) holds g * 10 + k as its value k.
    for (int32_t g = 56; g <= 112; g += 8)
        for (int32_t k = 0; k < 4; ++k) rule.responses[(g - 56) / 2 + k] = static_cast<int16_t>(g * 10 + k);
    EXPECT_TRUE(Test(99, 0)) << "no rule reads 0";
    player->m_edgeRule = &rule;
    player->m_edgeRuleValid = 1;
    EXPECT_TRUE(Test(98, 5));
    EXPECT_FALSE(Test(98, 4));
    EXPECT_TRUE(Test(98, 4, kSCConditionNegate));
    // The rule stays linked but is marked not valid. That separates 98, which respects the mark,
    // from 99 to 101, which read the rule anyway.
    player->m_edgeRuleValid = 0;
    EXPECT_TRUE(Test(98, 0)) << "98 reads no rule while it is not valid";
    EXPECT_TRUE(Test(99, 5)) << "99 reads it all the same";
    EXPECT_TRUE(Test(100, 0));
    EXPECT_TRUE(Test(101, 641)) << "no markup, not engaged, variant 0: the second value at 64";
    player->m_edgeRuleValid = 1;

    SCProperty variant{159, 7, 0};
    MarkupItem near{};
    // Variant 0 takes value 1, variant 1 takes value 2, variant 2 takes value 0, and variant 3
    // reads 0. Markup moves the response from group 64 to 56, while the extra stays in group 96:
    // free with variant 1 gives 642 and 962, markup with variant 1 gives 562 and 962.
    struct Case {
        const char* what;
        int32_t variant;   // -1: no property 159
        bool hold, timer;
        int16_t response, extra;
    } cases[] = {
        {"free, variant 0", -1, false, false, 641, 961},
        {"free, variant 1", 1, false, false, 642, 962},
        {"free, variant 2", 2, false, false, 640, 960},
        {"free, variant 3", 3, false, false, 0, 0},
        {"markup hold", -1, true, false, 561, 961},
        {"markup timer", 1, false, true, 562, 962},
    };
    for (const Case& c : cases) {
        // A negative variant removes the property altogether, which must read the same as variant
        // 0.
        agent->links[159].propertyValue = c.variant >= 0 ? &variant : nullptr;
        variant.value = static_cast<uint32_t>(c.variant);
        player->m_markupHold = c.hold ? 1 : 0;
        // Timer stamps count frames, not milliseconds: the factor 0.03 is 30 frames a second. A
        // fresh stamp keeps the markup near.
        player->m_markupTimers[0] = PlayerMarkupTimer{c.timer ? &near : nullptr, gGT.gameTimeMs * 0.03f};
        EXPECT_TRUE(Test(100, c.response)) << c.what;
        EXPECT_TRUE(Test(102, c.extra)) << c.what;
    }
    // The timer runs out two frames after its stamp.
    player->m_markupTimers[0].stamp = gGT.gameTimeMs * 0.03f - 2.5f;
    player->m_markupHold = 0;
    EXPECT_TRUE(Test(100, 642)) << "an old timer is no markup";

    // Away from markup the further kinds 2 and 9 read 0 and 7.
    agent->links[159].propertyValue = nullptr;
    for (int16_t kind : {int16_t{2}, int16_t{9}}) {
        // The index is (96 - 56) / 2 + 1 = 21: byte offsets are halved for 16-bit values, and
        // value 1 is the one read without a variant property.
        rule.responses[(96 - 56) / 2 + 1] = kind;
        player->m_markupTimers[0] = PlayerMarkupTimer{&near, gGT.gameTimeMs * 0.03f};
        EXPECT_TRUE(Test(102, kind)) << "near markup " << kind << " stays";
        player->m_markupTimers[0] = PlayerMarkupTimer{};
        EXPECT_TRUE(Test(102, kind == 2 ? 0 : 7)) << kind;
    }

    // Holding a grapple whose rope holds on to something; its flag 0x4 forces
    // variant 2.
    Instance self, item, anchor;
    anchor.serial = 7;
    GrappleRope rope;
    // The rope is reached in two queries: the player's instance answers with the held item, and
    // the item answers with its rope.
    self.queryHandler = &AnswerHeldItem;
    item.queryHandler = &AnswerRope;
    g_heldItem = &item;
    g_heldRope = &rope;
    Instance* savedInstance = player->m_instance;
    player->m_instance = &self;
    // Finding a rope is not enough. Until its anchor is set the free group 64 is used; afterwards
    // the response comes from group 88 and the extra from 112.
    EXPECT_TRUE(Test(100, 641)) << "a rope that holds nothing is no grapple";
    rope.anchor.Set(&anchor);
    EXPECT_TRUE(Test(100, 881));
    EXPECT_TRUE(Test(102, 1121));
    // No variant property is linked, so value 1 would be read. The flag forces variant 2, which
    // takes value 0 of group 88, hence 880.
    rope.flags = kGrappleRopeFlagVariant2;
    EXPECT_TRUE(Test(100, 880));
    player->m_instance = savedInstance;
    player->m_edgeRule = nullptr;
    g_heldItem = nullptr;
    g_heldRope = nullptr;
}

TEST_F(PlayerConditions, StickSectorsMirrorWithPropertyNineAndAreStoredWhenTheTestFails) {
    SCProperty bounds[5], mirror{9, 2, 1};
    const float values[] = {45.0f, 135.0f, -135.0f, -45.0f, 10.0f};
    for (int16_t i = 0; i < 4; ++i) SetFloat(bounds[i], static_cast<int16_t>(134 + i), values[i]);
    // Property 140 is the margin that makes the current sector stick: with 10 degrees, forward
    // reaches to 55 when forward was the last sector.
    SetFloat(bounds[4], 140, values[4]);
    Instance owner;
    owner.anim = AnimComponent::Create(1, &owner);
    agent->owner = &owner;
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    // Sectors are single bits: 1 forward, 2 back, 4 left and 8 right. Left and right swap only
    // when the processor's marker flag and property 9 are both set; one of them alone changes
    // nothing.
    struct Case {
        const char* what;
        float x, y;
        bool mirrored, property9;
        int32_t previous;
        int32_t sector;
    } cases[] = {
        {"left", -1.0f, 0.0f, false, false, 1, 4},
        {"left, mirrored without property 9", -1.0f, 0.0f, true, false, 1, 4},
        {"left, property 9 without a mirror", -1.0f, 0.0f, false, true, 1, 4},
        {"left, mirrored with property 9: right", -1.0f, 0.0f, true, true, 1, 8},
        {"right, mirrored with property 9: left", 1.0f, 0.0f, true, true, 1, 4},
        // 50 degrees to the left of forward: forward while the margin of 10
        // widens it, left otherwise.
        {"50 degrees after forward", -0.766f, -0.643f, false, false, 1, 1},
        {"50 degrees after left", -0.766f, -0.643f, false, false, 4, 4},
        {"50 degrees after back", -0.766f, -0.643f, false, false, 2, 4},
    };
    for (const Case& c : cases) {
        stick.SetStick(c.x, c.y);
        AnimProcessor* processor = owner.anim->GetProcessor(0);
        // The cases share one processor, so the flag is cleared as well as set; otherwise a
        // mirrored case would leak into the next.
        if (c.mirrored) processor->flags |= kAnimProcessorUseMarkerB;
        else processor->flags &= ~kAnimProcessorUseMarkerB;
        agent->links[9].propertyValue = c.property9 ? &mirror : nullptr;
        // Every comparison that is not the sector fails, and the sector found
        // is stored all the same.
        for (int16_t k = 26; k <= 29; ++k) {
            // The previous sector is written again for each comparison, because the evaluation
            // overwrites it. Without this, the case that starts from forward or back would start
            // from its own result.
            agent->motion.sectorFlags = c.previous;
            // Comparisons 26 to 29 map to bits 0 to 3, so 28 gives 1 << 2 = 4, which is left.
            const int32_t zone = 1 << (k - 26);
            const int32_t expect = c.sector;
            EXPECT_EQ(TestOn(agent, 58, k), zone == expect) << c.what << " as " << k;
            EXPECT_EQ(agent->motion.sectorFlags, expect) << c.what << " as " << k;
        }
    }
    agent->links[9].propertyValue = nullptr;
    for (int16_t i = 134; i <= 137; ++i) agent->links[i].propertyValue = nullptr;
    agent->links[140].propertyValue = nullptr;
    agent->owner = nullptr;
    AnimComponent::Destroy(owner.anim);
    owner.anim = nullptr;
}

// 48 answers the latch as it stood, then sets it when the attach height is
// reached (no attach point here: no error) or the attach countdown is out.
TEST_F(PlayerConditions, AttachHeightReachedAnswersTheLatchBeforeSettingIt) {
    // The object data is reached through a pointer to const and may be read elsewhere, so the test
    // sets the tolerance back to 0 when it is done.
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    ASSERT_NE(data, nullptr);
    data->attachHeightTolerance = -1.0f;   // no error is within it: the countdown alone decides
    player->m_jumpTarget.timer = 5.0f;
    EXPECT_FALSE(Test(48, 0));
    EXPECT_FALSE(Test(48, 0)) << "the countdown still runs: not reached";
    EXPECT_TRUE(Test(48, 0, kSCConditionNegate));
    // The countdown is out, so the next call sets the latch but still answers false. Only the call
    // after that sees it, and restarting the countdown no longer clears it.
    player->m_jumpTarget.timer = 0.0f;
    EXPECT_FALSE(Test(48, 0)) << "the answer is the latch before this evaluation";
    EXPECT_TRUE(Test(48, 0)) << "then it stands";
    player->m_jumpTarget.timer = 5.0f;
    EXPECT_TRUE(Test(48, 0)) << "a set latch stays set";
    agent->motion.attachHeightLatch = 0;
    data->attachHeightTolerance = 2.0f;
    // The first call is made for its side effect: it sets the latch, which the next call then
    // reports. The countdown stays at 5, so only the tolerance can have set it.
    Test(48, 0);
    EXPECT_TRUE(Test(48, 0)) << "an error of 0 is within the tolerance";
    agent->motion.attachHeightLatch = 0;
    data->attachHeightTolerance = 0.0f;
    player->m_jumpTarget.timer = 0.0f;
}

// 49-51: the segment along the support against the operand, cached per
// stamp; 62: the stick's direction code through the five direction cases.
TEST_F(PlayerConditions, SupportSegmentCountAndTheStickDirectionCode) {
    // 2.7 is cut down to segment 2, not rounded to 3. Operand 2 passes in all three conditions,
    // while 3 fails in 49 and 50, and 1 fails in 51.
    player->supportPosition = 2.7f;
    struct Case {
        int16_t id, operand;
        bool result;
    } cases[] = {{49, 2, true}, {49, 3, false}, {50, 2, true}, {50, 3, false}, {51, 2, true}, {51, 1, false}};
    for (const Case& c : cases) EXPECT_EQ(Test(c.id, c.operand), c.result) << c.id << " " << c.operand;
    // Converting a NaN to an integer is undefined in C++, so the condition needs a fixed answer
    // for it, and that answer is segment 0.
    player->supportPosition = std::nanf("");
    EXPECT_TRUE(Test(49, 0)) << "a position that is not a number reads 0";
    player->supportPosition = 0.0f;

    MoveStickFilter& stick = player->m_stateControl->moveStick;
    for (int32_t code = 0; code <= 4; ++code) {
        stick.directionCode = code;
        for (int16_t c = 49; c <= 53; ++c) {
            // Cases 49 to 52 stand for codes 1 to 4 in order, and 53 stands for code 0, the one
            // that breaks the pattern.
            const bool expected = c == 53 ? code == 0 : code == c - 48;
            EXPECT_EQ(Test(62, c), expected) << "code " << code << " case " << c;
            EXPECT_EQ(Test(62, c, kSCConditionNegate), !expected);
        }
    }
    EXPECT_FALSE(Test(62, 48));
    EXPECT_FALSE(Test(62, 48, kSCConditionNegate)) << "outside 49-53 false whatever the negate bit";
    // Cached per stamp.
    stick.directionCode = 1;
    ++agent->stamp;
    const SCCondition forward{0, 62, 49, 0, 0};
    EXPECT_TRUE(agent->links[62].condition(agent, &agent->links[62].scratch, &forward));
    stick.directionCode = 2;
    // The code is now 2, which case 49 would reject, but the stamp has not moved, so the answer
    // kept in the link's scratch is given again.
    EXPECT_TRUE(agent->links[62].condition(agent, &agent->links[62].scratch, &forward));
    stick.directionCode = 0;
}
