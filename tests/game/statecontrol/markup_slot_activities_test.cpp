// The first agent's markup, rate and timer slots: the markup frame prepared
// and reset, the follow moved on to the next item, the side search, the
// push-off, the landing start, the swim, distance and ammunition rates, the
// stored time, and the readers they share.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/memory/allocator.h"
#include "core/tracker/game_tracker.h"
#include "datagen/animation_writer.h"
#include "anim/anim_track.h"
#include "game/traversal/markup_space_tests.h"
#include "game/traversal/markup_traversal_steps.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_object_check.h"
#include "game/player/sc_agent_fixture.h"
#include "game/statecontrol/sc_markup_move_entry.h"
#include "game/statecontrol/sc_markup_slot_activities.h"
#include "game/statecontrol/sc_rate_slot_activities.h"
#include "instance/markup/markup_item.h"
#include "game/statecontrol/sc_activities.h"

namespace {

using qel::Vector3;
using qel::Vector4;

// Half a turn in radians; a quarter turn is written as half of this.
constexpr float kSlotHalfTurn = static_cast<float>(qel::kPi);

// One received message. The push-off part stays zero for other messages, so a test should read it
// only after checking the number.
struct SlotPosted {
    int32_t message;
    MarkupPushOffMessage pushOff;
};
std::vector<SlotPosted> g_slotPosted;
// The payload is copied while the sender is still in its call, so the record does not depend on
// how long the sender keeps it. The vector is global because the handler gets no context, and it
// must be cleared before each thing that is to be counted.
uintptr_t RecordSlotMessage(Instance*, int32_t message, uintptr_t data) {
    SlotPosted p{message, {}};
    if (message == kMessageMarkupPushOff && data != 0) p.pushOff = *reinterpret_cast<const MarkupPushOffMessage*>(data);
    g_slotPosted.push_back(p);
    return 0;
}

// A property here is an id, a type and one 32-bit value: type 2 for a flag held as 0 or 1, type 36
// for a code. The cast keeps the code's bits unchanged.
SCProperty Bool(int16_t id, bool on) { return SCProperty{id, 2, on ? 1u : 0u}; }
SCProperty Code(int16_t id, int32_t code) { return SCProperty{id, 36, static_cast<uint32_t>(code)}; }

// The fixture makes its own instance both the agent's owner and the player's instance, so a
// position or heading set on it is what the activities see, and what they post comes back to the
// recorder.
class SlotActivities : public SCAgentFixture {
protected:
    void SetUp() override {
        SCAgentFixture::SetUp();
        agent->owner = &m_owner;
        player->m_instance = &m_owner;
        g_slotPosted.clear();
        m_owner.messageHandler = &RecordSlotMessage;
        // The allocator returns raw memory, so the assignment below gives each tuning value a
        // defined start at zero. The tuning is not yet connected to the object: until UseTuning is
        // called, the activities run as if there were none.
        m_tuning = static_cast<PlayerSlotActivityTuning*>(
            qel::GetDefaultAllocator()->Alloc(sizeof(PlayerSlotActivityTuning), qel::kMemTagMisc));
        *m_tuning = PlayerSlotActivityTuning{};
    }
    void TearDown() override {
        // The object's reference is dropped before the memory behind it is freed, and the player's
        // item pointers before the items themselves are destroyed with the fixture.
        ObjectData()->slotActivityTuning = nullptr;
        qel::GetDefaultAllocator()->Free(m_tuning);
        player->m_support = nullptr;
        player->pendingSupport = nullptr;
        player->previousSupport = nullptr;
        player->m_jumpTarget.item = nullptr;
        player->m_jumpTarget2.item = nullptr;
        player->m_instance = nullptr;
        m_owner.messageHandler = nullptr;
        SCAgentFixture::TearDown();
    }
    // The owner is set again after Build, so a test can change properties halfway through and
    // still act on the same instance.
    void Rebuild(std::vector<SCProperty> body) {
        Build(std::move(body), {});
        agent->owner = &m_owner;
    }
    void UseTuning() { ObjectData()->slotActivityTuning = m_tuning; }
    MarkupTestItems m_items;
    PlayerSlotActivityTuning* m_tuning = nullptr;
};

TEST_F(SlotActivities, TheFirstAgentsRowsHoldEachSlotOnceBesideTheirEarlierOnes) {
    // After the id, the columns follow the letters in the function names: A, B, X, P, E and one
    // more. The place in the row decides when a function is called, so a right function in the
    // wrong column is as much an error as a missing one. Activity 73 uses one function in four
    // places.
    const SCActivityRow cases[] = {
        {43, nullptr, nullptr, &PSCAF_X_Markup_ResetFrame, &PSCAF_P_Markup_CheckSpace, &PSCAF_E_Markup_PrepareAttach,
         nullptr},
        {48, &PSCAF_A_Markup_RoomAheadAlign, nullptr, &PSCAF_X_Markup_LeaveToNext, nullptr, nullptr, nullptr},
        {55, &PSCAF_A_Jump_EndAndBlend, nullptr, nullptr, &PSCAF_P_Markup_SideSearch, nullptr, nullptr},
        {57, &PSCAF_A_MarkupMove_EnterDrive, &PSCAF_A_MarkupMove_EnterDrive, &PSCAF_X_Traversal_SetupB, nullptr,
         &PSCAF_E_Markup_PrepareIfMoving, nullptr},
        {58, &PSCAF_A_MarkupMove_EnterSetup, &PSCAF_B_MarkupMove_ContinueSetup, &PSCAF_X_Traversal_SetupA, nullptr,
         nullptr, nullptr},
        {61, nullptr, nullptr, &PSCAF_X_Markup_PostLeave, &PSCAF_P_Markup_PushOff, nullptr, nullptr},
        {63, nullptr, nullptr, &PSCAF_X_Grab_ClearHandle, nullptr, nullptr, nullptr},
        {67, nullptr, nullptr, nullptr, &PSCAF_P_Swim_AnimRate, nullptr, nullptr},
        {68, &PSCAF_A_Land_Start, nullptr, &PSCAF_X_Land_GoalHeading, &PSCAF_P_Land_InAir, nullptr, nullptr},
        {70, nullptr, nullptr, nullptr, &PSCAF_P_Anim_RateFromDistance, nullptr, nullptr},
        {73, &PSCAF_Anim_RateFromAmmo, &PSCAF_Anim_RateFromAmmo, nullptr, nullptr, &PSCAF_Anim_RateFromAmmo,
         &PSCAF_Anim_RateFromAmmo},
        {76, &PSCAF_RecoveryStart, nullptr, &PSCAF_X_Timer_Store, &PSCAF_RecoveryUpdate, nullptr, nullptr},
    };
    ExpectActivityRows(0, cases);
}

TEST_F(SlotActivities, TheMarkupFrameIsPreparedOnTheAttachedItemOrTheJumpTargetAndResetOnExit) {
    MarkupItem* ledge = m_items.Add({Vector3(0, 0, 100), Vector3(200, 0, 100)}, 0x10000);
    MarkupItem* other = m_items.Add({Vector3(0, 500, 50), Vector3(0, 700, 50)}, 0x10000);
    qel::Matrix4& frame = agent->motion.clearance.frame;
    // The lambda reads row 3 of the frame through a reference, so each call gives the origin as it
    // stands at that moment.
    const auto origin = [&frame]() { return Vector3(frame.m[3][0], frame.m[3][1], frame.m[3][2]); };

    // The attached item first, at its attach point.
    player->m_support = ledge;
    player->supportPosition = 0.5f;
    player->attachPoint = Vector4(100, 0, 100, 1);
    player->m_jumpTarget.item = other;
    player->m_jumpTarget.point = Vector4(0, 600, 50, 1);
    // Both items are present here. The ledge's attach point is at (100, 0, 100) and the target's
    // at (0, 600, 50), so the origin shows which one was taken.
    PSCAF_E_Markup_PrepareAttach(agent);
    EXPECT_FLOAT_EQ(origin().x, 100.0f);
    EXPECT_FLOAT_EQ(origin().z, 100.0f);
    // The ledge may be followed in either direction, so only the size of the component is checked,
    // not its sign.
    EXPECT_NEAR(std::fabs(frame.m[0][0]), 1.0f, 1e-5f) << "forward runs along the ledge";

    // Without one, the jump target.
    player->m_support = nullptr;
    PSCAF_E_Markup_PrepareAttach(agent);
    EXPECT_FLOAT_EQ(origin().y, 600.0f);

    // Leaving: identity, and the modifier remembers what it was.
    player->attachState.markupModifier = 5;
    PSCAF_X_Markup_ResetFrame(agent);
    qel::Matrix4 identity;
    qel::Matrix4SetIdentity(identity);
    EXPECT_EQ(std::memcmp(&frame, &identity, sizeof frame), 0);
    EXPECT_EQ(player->attachState.previousMarkupModifier, 5);
    EXPECT_EQ(player->attachState.markupModifier, 2);

    // A disabled item is not prepared.
    other->flags |= kMarkupFlagDisabled;
    // Nothing is attached at this point, so the jump target is the one candidate, and it is
    // disabled. The frame is still the identity left by the reset, which shows that the call wrote
    // nothing.
    PSCAF_E_Markup_PrepareAttach(agent);
    EXPECT_EQ(std::memcmp(&frame, &identity, sizeof frame), 0);
    other->flags &= ~kMarkupFlagDisabled;

    // Activity 57 prepares only while property 103 holds.
    for (bool on : {false, true}) {
        // The frame is set back to identity for each setting, so the y of 600, the jump target's,
        // can only come from the call under test.
        Rebuild({Bool(103, on)});
        qel::Matrix4SetIdentity(agent->motion.clearance.frame);
        PSCAF_E_Markup_PrepareIfMoving(agent);
        EXPECT_EQ(agent->motion.clearance.frame.m[3][1] == 600.0f, on) << on;
    }
}

// The pending item and position become the current ones, the old item moves to the previous slot,
// and the pending slot is emptied. That last step is why a second call finds nothing to move to.
TEST_F(SlotActivities, LeavingToTheNextItemMovesTheFollowAndFramesTheStick) {
    MarkupItem* first = m_items.Add({Vector3(0, 0, 100), Vector3(200, 0, 100)}, 0x10000);
    MarkupItem* next = m_items.Add({Vector3(200, 0, 100), Vector3(200, 300, 100)}, 0x10000);
    player->m_support = first;
    player->supportPosition = 0.9f;
    player->pendingSupport = next;
    player->pendingSupportPosition = 0.25f;
    // A quarter of the next segment's 300 gives y 75, so the attach point agrees with the pending
    // position. The stick's frame takes its origin from here.
    player->attachPoint = Vector4(200, 75, 100, 1);
    PSCAF_X_Markup_LeaveToNext(agent);
    EXPECT_EQ(player->m_support, next);
    EXPECT_FLOAT_EQ(player->supportPosition, 0.25f);
    EXPECT_EQ(player->previousSupport, first) << "the old item heard the player leave";
    EXPECT_EQ(player->pendingSupport, nullptr);
    const MoveStickFilter* stick = player->MoveInput();
    EXPECT_NEAR(std::fabs(stick->frameRows[0].y), 1.0f, 1e-5f) << "forward along the new segment";
    EXPECT_FLOAT_EQ(stick->frameRows[2].z, 1.0f);
    EXPECT_FLOAT_EQ(stick->frameRows[3].y, 75.0f);

    // Without a continuation the follow stays where it is.
    PSCAF_X_Markup_LeaveToNext(agent);
    EXPECT_EQ(player->m_support, next);
    EXPECT_FLOAT_EQ(player->supportPosition, 0.25f);
}

// The activity moves the player's instance during the search and restores it, so the position is
// checked after each case. What remains is the heading in the first jump record.
TEST_F(SlotActivities, TheSideSearchTurnsTheFirstRecordByThePropertyCodeOrTheStickAndPutsThePlayerBack) {
    // A vertical bit-16 item: not horizontal enough.
    MarkupItem* pole = m_items.Add({Vector3(0, 0, 300), Vector3(0, 0, 0)}, 0x10000);
    UseTuning();
    m_tuning->sideReach = 40.0f;
    const float yaw = 1.0f;
    // Codes 51 and 52 turn a quarter turn to either side and 50 turns half round; a property of
    // another type gives no turn. Without the property the stick decides: to the right counts as
    // plus a quarter, at rest as minus a quarter.
    struct Case {
        const char* what;
        std::vector<SCProperty> body;
        float stickX;
        float turn;
    } cases[] = {
        {"code 51", {Code(230, 51)}, 0.0f, kSlotHalfTurn / 2.0f},
        {"code 52", {Code(230, 52)}, 0.0f, -kSlotHalfTurn / 2.0f},
        {"code 50", {Code(230, 50)}, 0.0f, kSlotHalfTurn},
        {"another code (type 7)", {Item(230, 7, 12)}, 0.0f, 0.0f},
        {"no code, stick right", {}, 0.6f, kSlotHalfTurn / 2.0f},
        {"no code, stick at rest", {}, 0.0f, -kSlotHalfTurn / 2.0f},
    };
    for (const Case& c : cases) {
        Rebuild(c.body);
        player->m_support = pole;
        // A target still held from the case before would make the activity return at once, so the
        // record is emptied each time.
        player->m_jumpTarget.item = nullptr;
        player->MoveInput()->x = c.stickX;
        m_owner.rotation = Vector3(0, 0, yaw);
        m_owner.position = Vector3(10, 20, 30);
        PSCAF_P_Markup_SideSearch(agent);
        // The heading is kept within one full turn. For code 52, 1 - 1.5708 is -0.5708, which is
        // stored as about 5.7124.
        EXPECT_NEAR(player->m_jumpTarget.heading, qel::AngleWrapTwoPi(yaw + c.turn), 1e-5f) << c.what;
        EXPECT_FLOAT_EQ(m_owner.position.x, 10.0f) << c.what;
        EXPECT_FLOAT_EQ(m_owner.position.y, 20.0f) << c.what;
        EXPECT_FLOAT_EQ(m_owner.position.z, 30.0f) << c.what;
    }
    EXPECT_EQ(Count("WARNING"), 0) << "the codes are read as the integers they are";
    // A horizontal item, or a jump target already held: nothing.
    // (Bit 25 makes an item one whose slope is measured.)
    MarkupItem* ledge = m_items.Add({Vector3(0, 0, 100), Vector3(200, 0, 100)}, 0x10000 | 0x2000000);
    // The ledge is tried with an empty record and the pole with a held target, so each reason for
    // doing nothing is tested alone. The heading 0.25 is a marker that must survive.
    for (MarkupItem* item : {ledge, pole}) {
        Rebuild({Code(230, 51)});
        player->m_support = item;
        player->m_jumpTarget.item = item == pole ? ledge : nullptr;
        player->m_jumpTarget.heading = 0.25f;
        PSCAF_P_Markup_SideSearch(agent);
        EXPECT_FLOAT_EQ(player->m_jumpTarget.heading, 0.25f);
    }
}

// The launch is brought to unit length first, and the descriptor then picks the axis and the
// length. The offset is added to the attach point and posted together with its distance from
// there.
TEST_F(SlotActivities, ThePushOffShapesTheLaunchByDescriptorAndPostsWhereItReaches) {
    MarkupItem* ledge = m_items.Add({Vector3(0, 0, 100), Vector3(200, 0, 100)}, 0x10000);
    UseTuning();
    m_tuning->pushLength = 50.0f;
    m_tuning->verticalPushLength = 20.0f;
    player->attachPoint = Vector4(100, 0, 100, 1);
    player->segmentDirection = Vector4(1, 0, 0, 0);
    const Vector4 launch(0.0f, 3.0f, 4.0f, 0.0f);   // unit: (0, 0.6, 0.8)
    // The expected points follow from the unit launch (0, 0.6, 0.8). For 7, 50 times 0.6 gives y
    // 30 and the upward part is dropped without rescaling. For 10 the upward part stays, so z
    // gains 40. For 114 the vertical length applies: 20 times 0.8 lifts z by 16.
    struct Case {
        int32_t descriptor;
        bool posts;
        Vector3 reach;
    } cases[] = {
        {7, true, Vector3(100, 30, 100)},    // along the launch, flat
        {113, true, Vector3(100, 30, 100)},
        {9, true, Vector3(150, 0, 100)},     // along the segment
        {10, true, Vector3(100, 30, 140)},   // x cleared
        {114, true, Vector3(100, 0, 116)},   // straight up
        {55, false, Vector3()},
        {68, false, Vector3()},
        {3, true, Vector3(100, 0.6f, 100.8f)},   // the unit launch itself
    };
    for (const Case& c : cases) {
        // The list is emptied per case, so its size tells whether this descriptor posted. The size
        // must be asserted before the first entry is read.
        g_slotPosted.clear();
        player->m_support = ledge;
        player->m_jumpTarget2.item = nullptr;
        player->m_jumpTarget2.launchVector = launch;
        player->m_jumpTarget2Id = c.descriptor;
        PSCAF_P_Markup_PushOff(agent);
        ASSERT_EQ(g_slotPosted.size(), c.posts ? 1u : 0u) << c.descriptor;
        if (!c.posts) continue;
        EXPECT_EQ(g_slotPosted[0].message, 116);
        const Vector4& p = g_slotPosted[0].pushOff.point;
        EXPECT_NEAR(p.x, c.reach.x, 1e-4f) << c.descriptor;
        EXPECT_NEAR(p.y, c.reach.y, 1e-4f) << c.descriptor;
        EXPECT_NEAR(p.z, c.reach.z, 1e-4f) << c.descriptor;
        // The value is the length actually covered, not the tuning length: 30 for descriptor 7,
        // whose offset lost its upward part, and 50 for descriptor 10.
        EXPECT_NEAR(g_slotPosted[0].pushOff.value, qel::Vector3Distance(c.reach, Vector3(100, 0, 100)), 1e-3f);
    }
    // Not attached, another item in the second record, or no launch: nothing.
    MarkupItem* other = m_items.Add({Vector3(0, 50, 100), Vector3(200, 50, 100)}, 0x10000);
    player->m_jumpTarget2Id = 7;
    // Each row breaks one condition and leaves the others as in the posting cases. A zero launch
    // vector has no direction that could be brought to unit length.
    struct Quiet {
        const char* what;
        MarkupItem* support;
        MarkupItem* second;
        Vector4 launch;
    } quiet[] = {
        {"not attached", nullptr, nullptr, launch},
        {"another item", ledge, other, launch},
        {"no launch", ledge, nullptr, Vector4()},
    };
    for (const Quiet& q : quiet) {
        g_slotPosted.clear();
        player->m_support = q.support;
        player->m_jumpTarget2.item = q.second;
        player->m_jumpTarget2.launchVector = q.launch;
        PSCAF_P_Markup_PushOff(agent);
        EXPECT_TRUE(g_slotPosted.empty()) << q.what;
    }
    player->m_jumpTarget2.item = nullptr;
    g_slotPosted.clear();
    // Leaving posts its own message, 106, and does so here with the launch vector still zero.
    PSCAF_X_Markup_PostLeave(agent);
    ASSERT_EQ(g_slotPosted.size(), 1u);
    EXPECT_EQ(g_slotPosted[0].message, 106);
}

TEST_F(SlotActivities, TheLandingStartSetsItsFlagsRequestAndFacingByTheJumpDescriptor) {
    MarkupItem* ledge = m_items.Add({Vector3(0, 0, 100), Vector3(200, 0, 100)}, 0x10000);
    // The facing mode is 11 only for descriptor 5 with no target item; the other combinations
    // tried give 0.
    struct Case {
        const char* what;
        int32_t descriptor;
        MarkupItem* target;
        int32_t facing;
    } cases[] = {
        {"descriptor 5 without a target", 5, nullptr, 11},
        {"descriptor 5 with a target", 5, ledge, 0},
        {"another descriptor", 4, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The fields start with values that differ from the expected ones, so a field the activity
        // failed to write would show. The flags must end at 73, which is bits 0, 3 and 6.
        player->air.fallingFlags = 0;
        player->moveRequests[2].vector = Vector4(1, 2, 3, 0);
        player->moveRequests[2].weight = 5.0f;
        player->facingMode = 7;
        player->m_jumpTargetId = c.descriptor;
        player->m_jumpTarget.item = c.target;
        player->m_jumpTarget.heading = 1.0f;
        agent->motion.targetHeading = 0.0f;
        PSCAF_A_Land_Start(agent);
        EXPECT_FLOAT_EQ(agent->motion.targetHeading, 1.0f) << c.what << ": the landing turns toward the launch yaw";
        EXPECT_EQ(player->air.fallingFlags, 73u) << c.what;
        // The request is set up again as kind 2 with no weight and no vector, so nothing of the
        // earlier 5.0 and (1, 2, 3) carries into the landing.
        EXPECT_EQ(player->moveRequests[2].kind, 2) << c.what;
        EXPECT_EQ(player->moveRequests[2].weight, 0.0f) << c.what;
        EXPECT_EQ(player->moveRequests[2].vector.x, 0.0f) << c.what;
        EXPECT_EQ(player->facingMode, c.facing) << c.what;
    }
    player->m_jumpTarget.item = nullptr;
}

TEST_F(SlotActivities, TheGrabIsLetGoAndTheStoredTimeCountsFrames) {
    // The handle is given a real instance and the word beside it a value other than 0, so both
    // have something to lose when the activity runs.
    player->m_grabHandle.Set(&m_owner);
    player->m_grabWord = 9;
    PSCAF_X_Grab_ClearHandle(agent);
    EXPECT_EQ(player->m_grabHandle.Get(), nullptr);
    EXPECT_EQ(player->m_grabWord, 0);

    // The game time is global and is put back at the end. Milliseconds become frames at 30 a
    // second.
    const uint32_t saved = gGT.gameTimeMs;
    gGT.gameTimeMs = 10000;   // 10 s: 300 frames
    PSCAF_X_Timer_Store(agent);
    EXPECT_EQ(agent->motion.storedTime, 300u);
    gGT.gameTimeMs = saved;
}

// The speed slides from fast at the low depth to slow at the high one: half way down it is 1.5 -
// 0.5 = 1.0. Up to 2 the result is itself the rate; above that it is a speed and is divided by the
// animation's own, so 30 over 10 gives 3.
TEST(SlotRates, TheSwimRateFollowsDepthAndStickAndNeverDividesByNothing) {
    struct Case {
        // A band of no height, or one upside down, counts as deep, so the depth is never divided
        // by a zero or negative height. An animation that does not move gives 1 in place of a
        // division by 0.
        const char* what;
        float depth, low, high, stick, slow, fast, natural, rate;
    } cases[] = {
        {"shallow, full stick", 0.0f, 0.0f, 100.0f, 1.0f, 0.5f, 1.5f, 10.0f, 1.5f},
        {"half deep, full stick", 50.0f, 0.0f, 100.0f, 1.0f, 0.5f, 1.5f, 10.0f, 1.0f},
        {"deep, full stick", 100.0f, 0.0f, 100.0f, 1.0f, 0.5f, 1.5f, 10.0f, 0.5f},
        {"no band (high = low): deep", 10.0f, 50.0f, 50.0f, 1.0f, 0.5f, 1.5f, 10.0f, 0.5f},
        {"band upside down: deep", 10.0f, 80.0f, 20.0f, 1.0f, 0.5f, 1.5f, 10.0f, 0.5f},
        {"above 2: a speed over the animation's", 0.0f, 0.0f, 100.0f, 1.0f, 0.5f, 30.0f, 10.0f, 3.0f},
        {"a speed with a still animation", 0.0f, 0.0f, 100.0f, 1.0f, 0.5f, 30.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const float r = Swim_AnimRate(c.depth, c.low, c.high, c.stick, c.slow, c.fast, c.natural);
        EXPECT_FLOAT_EQ(r, c.rate) << c.what;
    }
}

// The rate is the wanted speed over the animation's own, held between 0.1 and the cap. The lower
// limit wins when the two conflict, so a cap of 0 gives 0.1. A zero on either side skips the
// division and gives 1.
TEST(SlotRates, TheDistanceRateIsClampedAndOneWithoutASpeedOnEitherSide) {
    struct Case {
        const char* what;
        float speed, natural, maximum, rate;
    } cases[] = {
        {"matched", 15.0f, 10.0f, 2.0f, 1.5f},
        {"slow: at least 0.1", 0.5f, 10.0f, 2.0f, 0.1f},
        {"fast: at most the cap", 50.0f, 10.0f, 2.0f, 2.0f},
        {"a cap below 0.1 is 0.1", 50.0f, 10.0f, 0.0f, 0.1f},
        {"no speed asked", 0.0f, 10.0f, 2.0f, 1.0f},
        {"an animation with no speed", 15.0f, 0.0f, 2.0f, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Anim_RateForSpeed(c.speed, c.natural, c.maximum), c.rate) << c.what;
}

TEST_F(SlotActivities, TheRateActivitiesSetTheAgentsProcessor) {
    // Activity 67 out of water plays at 1.
    Processor()->SetPlaybackRate(4.0f);
    player->waterVolume = nullptr;
    PSCAF_P_Swim_AnimRate(agent);
    EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), 1.0f);
    // Activity 70 with neither property, and with a speed on an animation
    // that does not move: 1.
    Processor()->SetPlaybackRate(4.0f);
    PSCAF_P_Anim_RateFromDistance(agent);
    EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), 1.0f);
    // Property 349 asks for a speed, but the processor has no moving animation to match it to, so
    // the plain rate is used.
    Rebuild({Float(349, 30.0f), Float(350, 0.0f)});
    Processor()->SetPlaybackRate(4.0f);
    PSCAF_P_Anim_RateFromDistance(agent);
    EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), 1.0f);
}

// The rate is 1 plus a share from type 6. Alone, two levels at 0.5 add 1 and give 2. With type 5
// held, the count of 4 times 0.5 adds 2 and gives 3.
TEST_F(SlotActivities, TheAmmunitionRateAddsTypeSixsValueOrItsCountTimesItsRate) {
    PlayerAmmoTypeRow rows[2] = {};
    rows[0].type = 6;
    rows[0].capacity = 4;
    rows[0].bonusMax = 10;
    rows[0].paramFloat = 0.5f;
    rows[1].type = 5;
    rows[1].capacity = 10;
    rows[1].bonusMax = 10;
    PlayerAmmo& ammo = player->m_ammo;
    // The ammunition keeps using the rows after this call, and they are a local array, so the
    // table is taken out again at the end of the test. The base counts are indexed by type, not by
    // row: type 6 is row 0 but uses base[6].
    ammo.SetTypeTable(rows, 2);
    ammo.base[6] = 2;
    EXPECT_FLOAT_EQ(Ammo_TypeValue(ammo, 6), 1.0f) << "two levels at 0.5";
    EXPECT_FLOAT_EQ(Ammo_TypeValue(ammo, 14), 0.0f);
    EXPECT_FLOAT_EQ(Ammo_TypeValue(ammo, 1), 0.0f) << "no row";
    PSCAF_Anim_RateFromAmmo(agent);
    EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), 2.0f);
    ammo.base[5] = 1;   // type 5 held: the count (capacity 4) times the rate
    PSCAF_Anim_RateFromAmmo(agent);
    EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), 3.0f);
    ammo.SetTypeTable(nullptr, 0);
}

TEST(SlotReaders, TypedValuesStickFractionsAndTheTargetTimeKeepToTheirRules) {
    // The value records hold raw 32-bit words, so the float's bits are copied into an integer; a
    // cast would turn 2.5 into 2.
    const float f = 2.5f;
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    // Kind 1 is read as a signed number and kinds 3 and 4 as float bits. Kind 5 looks at the low
    // byte, so 0x100 reads as 0. With floatOnly set, the whole-number and flag kinds read 0, and
    // so does an unknown kind in either mode.
    struct Case {
        TuningData value;
        bool floatOnly;
        float read;
    } cases[] = {
        {{1, static_cast<uint32_t>(-3)}, false, -3.0f}, {{2, 7}, false, 7.0f}, {{3, bits}, false, 2.5f},
        {{4, bits}, true, 2.5f},  {{5, 1}, false, 1.0f},  {{5, 0x100}, false, 0.0f},
        {{2, 7}, true, 0.0f},     {{5, 1}, true, 0.0f},   {{9, 7}, false, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Value_ReadFloat(&c.value, c.floatOnly), c.read) << c.value.kind << " " << c.floatOnly;
    EXPECT_EQ(Value_ReadFloat(nullptr, false), 0.0f);

    // In the first row the bias comes off the distance: 30 - 10 = 20, and 20 of 40 is 0.5. The
    // result is held between -1 and 1, and a range with no width or turned round gives 0. The z of
    // 99 is there to show that height does not count.
    struct Fraction {
        float distance, lo, bias, hi, fraction;
    } fractions[] = {
        {30.0f, 0.0f, 10.0f, 40.0f, 0.5f},  {100.0f, 0.0f, 0.0f, 40.0f, 1.0f}, {0.0f, 0.0f, 80.0f, 40.0f, -1.0f},
        {30.0f, 40.0f, 0.0f, 40.0f, 0.0f},  {30.0f, 50.0f, 0.0f, 40.0f, 0.0f},
    };
    for (const Fraction& c : fractions)
        EXPECT_FLOAT_EQ(Stick_Fraction(Vector3(0, 0, 0), Vector3(0, c.distance, 99), c.lo, c.bias, c.hi), c.fraction)
            << c.distance << " " << c.lo << " " << c.hi;
}

// The target lies 30 by 40 away, a distance of 50, so at speed 5 it takes 10. The result is also
// stored in the agent's motion.
TEST_F(SlotActivities, TheTargetTimeMeasuresTheDistanceAtTheTargetSpeedAndCountsDown) {
    m_owner.position = Vector3(0, 0, 0);
    agent->motion.target[0] = 30.0f;
    agent->motion.target[1] = 40.0f;
    // No tuning: a speed of 0 reaches the target at once, never in infinite time.
    EXPECT_EQ(Anim_TargetTime(agent, true), 0.0f);
    UseTuning();
    m_tuning->targetSpeed = 5.0f;
    EXPECT_FLOAT_EQ(Anim_TargetTime(agent, true), 10.0f);
    EXPECT_FLOAT_EQ(agent->motion.targetTime, 10.0f);
    const float saved = gGT.frameTime;
    gGT.frameTime = 1.0f;
    // Resetting takes one frame time, here 1, off the stored 10, so it relies on the measurement
    // made just before.
    Anim_TargetTimeReset(agent);
    EXPECT_FLOAT_EQ(agent->motion.targetTime, 9.0f);
    gGT.frameTime = saved;
}

// The frame time is taken off first and the limits are applied after it: 10 - 2 = 8 is then held
// to 5. Limiting first would have given 3. Results below 0, from 1 - 2 or from a negative start,
// end at 0.
TEST_F(SlotActivities, TheCountdownRunsDownToNothingAndNeverPastItsMaximum) {
    const float saved = gGT.frameTime;
    gGT.frameTime = 2.0f;
    ActivityCountdown timer{10.0f};
    // Without the tuning the longest a countdown runs is 0.
    Timer_Countdown(timer, player);
    EXPECT_EQ(timer.countdown, 0.0f);
    UseTuning();
    m_tuning->countdownMaximum = 5.0f;
    struct Case {
        float before, after;
    } cases[] = {{10.0f, 5.0f}, {4.0f, 2.0f}, {1.0f, 0.0f}, {-3.0f, 0.0f}};
    for (const Case& c : cases) {
        timer.countdown = c.before;
        Timer_Countdown(timer, player);
        EXPECT_FLOAT_EQ(timer.countdown, c.after) << c.before;
    }
    gGT.frameTime = saved;
}

TEST_F(SlotActivities, AMoveSoonAfterALandingCountsOnceAndAStandOrALateMoveNever) {
    // The whole tracker is copied and put back, because the test changes both its frame time and
    // its frame counter.
    const GameTracker saved = gGT;
    gGT.frameTime = 1.0f;
    gGT.gameplayFrameCounter = 100;
    // Entry 0 holds the frame of the landing and entry 1 counts the moves made soon after it.
    player->m_landingStamp[0] = 90;
    player->m_landingStamp[1] = 0;
    player->m_movingTotal = 0.0f;
    m_owner.prevPosition = Vector3(0, 0, 0);
    // Hardly moved (and only upward): nothing.
    m_owner.position = Vector3(0.5f, 0.5f, 40.0f);
    Player_AccumulateMoving(player, 1.0f, 3.0f);
    EXPECT_EQ(player->m_landingStamp[1], 0u);
    EXPECT_EQ(player->m_movingTotal, 0.0f);
    // Moving ten frames after the landing, inside a second: counted once.
    m_owner.position = Vector3(4.0f, 0.0f, 0.0f);
    Player_AccumulateMoving(player, 1.0f, 3.0f);
    // The second call sees the same movement and the same landing. The count stays at 1 and the
    // total at 3, so one landing is credited once however long the player keeps moving.
    Player_AccumulateMoving(player, 1.0f, 3.0f);
    EXPECT_EQ(player->m_landingStamp[1], 1u);
    EXPECT_FLOAT_EQ(player->m_movingTotal, 3.0f);
    // A later landing whose window has passed counts nothing.
    player->m_landingStamp[1] = 0;
    player->m_landingStamp[0] = 50;
    Player_AccumulateMoving(player, 1.0f, 3.0f);
    EXPECT_EQ(player->m_landingStamp[1], 0u);
    EXPECT_FLOAT_EQ(player->m_movingTotal, 3.0f);
    gGT = saved;
}

TEST_F(SlotActivities, ThePosesRootOffsetTurnsIntoTheWorldAndFlipsWhenMirrored) {
    // The root walks 10 along x a key.
    datagen::AnimationSpec spec;
    spec.keyCount = 3;
    spec.frameTime = 100;
    spec.bones.resize(1);
    spec.bones[0].channels[6] = datagen::AnimChannelSpec{0, {10.0f, 20.0f, 30.0f}, {}};
    const datagen::Bytes bytes = datagen::BuildAnimationData(spec);
    // The size is rounded up to whole 16-byte blocks, so 33 bytes would take three. Vectors are
    // used as storage to give the data their alignment, which a byte array would not promise.
    std::vector<Vector4> storage((bytes.size() + 15) / 16);
    std::memcpy(storage.data(), bytes.data(), bytes.size());
    AnimProcessor* processor = Processor();
    // The output starts at 1, so the zero seen after the refused call shows that it is cleared
    // even when the function returns false.
    Vector3 out(1, 1, 1);
    EXPECT_FALSE(AnimPose_WorldOffset(out, processor, &m_owner, 100.0f)) << "no animation";
    EXPECT_EQ(out.x, 0.0f);
    processor->GetTrack(0)->animation = reinterpret_cast<const AnimationData*>(storage.data());
    // Facing a quarter turn round, the root's x runs along the world's y.
    m_owner.boneMatrices = nullptr;
    m_owner.rotation = Vector3(0, 0, kSlotHalfTurn * 0.5f);
    // Time 150 lies half way between the keys 20 and 30, at 25. Taking off the first key's 10
    // leaves the 15 expected below, so the offset is measured from the start of the animation.
    ASSERT_TRUE(AnimPose_WorldOffset(out, processor, &m_owner, 150.0f));
    EXPECT_NEAR(std::fabs(out.y), 15.0f, 1e-3f);
    EXPECT_NEAR(out.x, 0.0f, 1e-3f);
    const float unmirrored = out.y;
    processor->flags |= kAnimProcessorMirrorTaken;
    ASSERT_TRUE(Processor_IsMirrored(processor));
    ASSERT_TRUE(AnimPose_WorldOffset(out, processor, &m_owner, 150.0f));
    // The sign is compared with the unmirrored run, so the test holds whichever way the quarter
    // turn points.
    EXPECT_NEAR(out.y, -unmirrored, 1e-3f);
    processor->flags &= ~kAnimProcessorMirrorTaken;
    // The animation data is local to this test, so the track must let go of it before the storage
    // is destroyed.
    processor->GetTrack(0)->animation = nullptr;
    m_owner.rotation = Vector3(0, 0, 0);
}

TEST_F(SlotActivities, TheStoredFrameInTheWaterMovesByItsOffsetAndStaysBelowTheSurface) {
    player->attachState.storedPoint = Vector4(10, 20, 30, 1);
    // This rotation is half a turn about z. The expected x is 10 + 5 = 15, where a turned offset
    // would give 5, so the offset is added along the world's axes.
    player->attachState.storedRotation = qel::Quat{0.0f, 0.0f, 1.0f, 0.0f};
    Vector3 point(-1, -1, -1);
    qel::Quat rotation{};
    player->waterVolume = nullptr;
    EXPECT_FALSE(Water_StoredFrameClamp(agent, point, rotation)) << "out of water";
    // When the call is refused the outputs are not touched, so the caller keeps whatever it had.
    EXPECT_EQ(point.x, -1.0f);
    Instance volume;
    player->waterVolume = &volume;
    UseTuning();
    m_tuning->waterFrameOffset[0] = 5.0f;
    m_tuning->waterFrameOffset[2] = -4.0f;
    // The offset puts z at 30 - 4 = 26. Under a surface at 100 that stands; with the surface at 20
    // it is lowered to 20.
    struct Case {
        float surface, z;
    } cases[] = {{100.0f, 26.0f}, {20.0f, 20.0f}};
    for (const Case& c : cases) {
        player->waterSurface = c.surface;
        ASSERT_TRUE(Water_StoredFrameClamp(agent, point, rotation));
        EXPECT_FLOAT_EQ(point.x, 15.0f);
        EXPECT_FLOAT_EQ(point.y, 20.0f);
        EXPECT_FLOAT_EQ(point.z, c.z) << c.surface;
        EXPECT_FLOAT_EQ(rotation.z, 1.0f);
    }
    player->waterVolume = nullptr;
}

TEST_F(SlotActivities, TheRecordReaderGivesTheObjectsValueOrNothing) {
    EXPECT_EQ(Object_DataValue840(nullptr), 0.0f);
    ObjectData()->slotValue840 = 7.5f;
    EXPECT_FLOAT_EQ(Object_DataValue840(ObjectData()), 7.5f);
    // A NaN in the data must come out as 0, since it would otherwise spread through any sum made
    // with it.
    ObjectData()->slotValue840 = std::nanf("");
    EXPECT_EQ(Object_DataValue840(ObjectData()), 0.0f);
    ObjectData()->slotValue840 = 0.0f;
}

// A tuning reference that runs outside the object is refused at load; the
// demo's player loads without one.
TEST(SlotTuning, AReferenceOutsideTheObjectIsRefused) {
    // The player data is built with a tuning of its own, so the check is first seen to accept a
    // good reference. That makes the later refusal the result of the one field changed in between.
    datagen::PlayerDataSpec spec;
    PlayerSlotActivityTuning tuning{};
    tuning.pushLength = 12.0f;
    spec.slotActivityTuning = {tuning};
    SCTestData good(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    ASSERT_FALSE(good.Data()->slotActivityTuning.IsNull());
    EXPECT_FLOAT_EQ(good.Data()->slotActivityTuning.Get()->pushLength, 12.0f);
    // The new address is still inside the block, but only 8 bytes remain behind it and the tuning
    // needs more. The check must therefore cover the end of the record as well as its start.
    good.Data()->slotActivityTuning =
        reinterpret_cast<PlayerSlotActivityTuning*>(good.Block() + good.Size() - 8);
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
    EXPECT_EQ(why, "slot activity tuning outside the object");
}

}  // namespace
