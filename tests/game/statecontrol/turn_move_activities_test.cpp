// The first agent's turn blend, the facing on markup, the markup move
// request and the turn and set-and-clear slots beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../instance/markup_test_support.h"
#include "anim/animation_data.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/markup_facing.h"
#include "game/traversal/markup_follow.h"
#include "game/player/sc_agent_fixture.h"
#include "game/statecontrol/sc_death_revive.h"
#include "game/statecontrol/sc_ride_actions.h"
#include "game/statecontrol/sc_turn_move_activities.h"
#include "game/player/turn_blend.h"
#include "instance/markup/markup_item.h"
#include "sound/sound_system.h"
#include "game/statecontrol/sc_activities.h"

namespace {

using qel::Vector3;

// Headings here are in radians, while properties give degrees: 90 in property 241 is expected as
// kPi / 2.
constexpr float kPi = 3.14159265358979f;
// The track flag of a transition's root motion.
constexpr uint16_t kRootMotionTrack = 0x200;

// Compares by component within 1e-5, since the frames come from normalised vectors and cross
// products that needn't be exact.
void ExpectVector(const Vector3& v, float x, float y, float z, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

// Runs the first agent's activities on an instance, an animation and markup items owned by the
// fixture. A test gives the state its properties with Rebuild, attaches the player with
// AttachAlongMinusY, chooses the animation's time with Play and switches the root motion with
// RootMotion, then calls a slot and reads the player, the stick filter or the motion block. Fields
// are often preset to unlikely values so that an untouched field can be told from a written one.
class TurnMoveSlots : public SCAgentFixture {
protected:
    void SetUp() override {
        SCAgentFixture::SetUp();
        agent->owner = &m_owner;
        // 20 keys of 100 units make a length of 2000, so Play(500) stands at a quarter and
        // Play(2000) at the end.
        m_animation.keyCount = 20;
        m_animation.frameTime = 100;   // 2000 units long
    }
    // The track, the transition and the player hold addresses of fixture members. They are cleared
    // before the base teardown so that nothing there follows them.
    void TearDown() override {
        if (AnimTrack* track = Processor()->GetTrack(0)) track->animation = nullptr;
        Processor()->transition.chain = nullptr;
        player->m_support = nullptr;
        player->m_jumpTarget.item = nullptr;
        player->m_jumpTarget2.item = nullptr;
        SCAgentFixture::TearDown();
    }
    // Builds the first agent's state from the given properties and leaves the second list empty.
    // The owner is assigned again afterwards, as in SetUp, because the activities read the
    // instance through it.
    void Rebuild(std::vector<SCProperty> body) {
        Build(std::move(body), {});
        agent->owner = &m_owner;
    }
    // Entry 3 is the animation that the blend windows below are written for, so it is the default;
    // another entry means playing an animation without a window.
    void Play(float time, int32_t entry = 3) {
        Processor()->GetTrack(0)->animation = &m_animation;
        Processor()->GetTrack(0)->time = time;
        Processor()->currentEntry = entry;
    }
    // The processor's track runs a transition's root motion.
    void RootMotion(bool on) {
        // Root motion needs both the current track's flag and a transition chain, so the two are
        // switched together. The chain is tested for being present, and any non-null address
        // serves.
        AnimTrack* track = Processor()->GetTrack(Processor()->currentTrack);
        if (on) {
            track->flags |= kRootMotionTrack;
            Processor()->transition.chain = &m_chainStandIn;
        } else {
            track->flags &= ~kRootMotionTrack;
            Processor()->transition.chain = nullptr;
        }
    }
    MoveStickFilter& Filter() { return *player->MoveInput(); }
    MarkupItem* AttachAlongMinusY() {
        // Two segments of 200 units: segment 0 runs along -y and segment 1 along +x. The whole
        // part of a support position picks the segment and the fraction the place on it, so 0.5 is
        // the middle of segment 0 and 1.5 the middle of segment 1.
        MarkupItem* item = m_items.Add({Vector3(0, 0, 0), Vector3(0, -200, 0), Vector3(200, -200, 0)}, 1u << 25);
        player->m_support = item;
        player->supportPosition = 0.5f;
        return item;
    }

    AnimationData m_animation{};
    MarkupTestItems m_items;
    int m_chainStandIn = 0;
};

TEST_F(TurnMoveSlots, TheFirstAgentsRowsKeepTheirEarlierSlotsAndTakeTheNewOnes) {
    // Each entry is an id and its six slots in the table's own order, with null for an empty slot.
    // A function moved to a different slot therefore fails even though the row still contains it,
    // and row 94 repeats one function in its first two slots on purpose.
    const SCActivityRow cases[] = {
        {79, &PSCAF_RecordFallStart, &PSCAF_B_Fall_ResetReference, nullptr, nullptr, nullptr, nullptr},
        {80, &PSCAF_StampTime, nullptr, &PSCAF_X_Land_Stamp, nullptr, nullptr, nullptr},
        {81, nullptr, nullptr, nullptr, nullptr, &PSCAF_E_Markup_ClearTargets, nullptr},
        {86, &PSCAF_A_Turn_Nothing, nullptr, &PSCAF_ResetContacts, &PSCAF_P_Turn_Blend, nullptr, nullptr},
        {87, &PSCAF_A_Markup_AlignFacing, nullptr, &PSCAF_X_Markup_ReleaseFacing, &PSCAF_FollowMarkup, nullptr,
         nullptr},
        {88, &PSCAF_BeginMoveFrame, nullptr, &PSCAF_EndMoveFrame, &PSCAF_P_Markup_FacingByTarget, nullptr, nullptr},
        {90, &PSCAF_A_Clear, nullptr, nullptr, nullptr, nullptr, nullptr},
        {91, &PSCAF_KnockDown, nullptr, &PSCAF_X_Death_Unmute, nullptr, nullptr, nullptr},
        {94, &PSCAF_A_Turn_ToStick, &PSCAF_A_Turn_ToStick, nullptr, &PSCAF_P_Turn_Update, nullptr, nullptr},
        {95, &PSCAF_A_Turn_ToAim, nullptr, nullptr, &PSCAF_SteerToStickPoint, nullptr, nullptr},
        {96, &PSCAF_StartMove4, nullptr, nullptr, &PSCAF_P_Turn_Apply, nullptr, nullptr},
        {97, &PSCAF_TurnToEdge, &PSCAF_B_Turn_Check, &PSCAF_X_Turn_SyncYaw, &PSCAF_P_Turn_Step, nullptr, nullptr},
    };
    ExpectActivityRows(0, cases);
}

// A rate is the share of the blend completed, with 1.0 for finished. Each case that has nothing to
// measure by has to give 1.0, so that a blend ends instead of hanging or producing an infinite
// value.
TEST_F(TurnMoveSlots, TurnBlendRateIsDoneRatherThanInfiniteWhenThereIsNothingToDivideBy) {
    TurnBlend record;
    EXPECT_EQ(TurnBlend_Rate(record, kTurnBlendByRootMotion), 1.0f) << "no processor";
    record.processor = Processor();
    // Nothing playing: a duration of 0.
    EXPECT_EQ(TurnBlend_Rate(record, kTurnBlendByRootMotion), 1.0f);
    Play(500.0f);
    // The start is the end time minus the duration, 300 - 300 = 0, so at 500 the rate is (500 - 0)
    // / (2000 - 0) = 0.25.
    Processor()->transition.endTime = 300.0f;
    Processor()->transition.duration = 300.0f;   // the root motion started at 0
    EXPECT_FLOAT_EQ(TurnBlend_Rate(record, kTurnBlendByRootMotion), 0.25f);
    EXPECT_EQ(TurnBlend_Rate(record, 7), 1.0f) << "other modes";

    // Windows: start 200, end 1000, 100 of the blend made before it.
    record.windows[1] = TurnBlend::Window{3, {200.0f, 1000.0f, 100.0f}, 1};
    struct Case {
        const char* what;
        // The time is held within the window's bounds. At 100 nothing has been added, giving 100 /
        // 1000 = 0.1; at 1800 it counts as 1000, giving (100 + 800) / 1000 = 0.9.
        float time, total;
        int32_t entry;
        float rate;
    } cases[] = {
        {"inside the window", 500.0f, 1000.0f, 3, 0.4f},
        {"before it", 100.0f, 1000.0f, 3, 0.1f},
        {"past its end", 1800.0f, 1000.0f, 3, 0.9f},
        {"a total time of 0", 500.0f, 0.0f, 3, 1.0f},
        {"a negative total time", 500.0f, -5.0f, 3, 1.0f},
        {"no window for the animation", 500.0f, 1000.0f, 4, 1.0f},
    };
    for (const Case& c : cases) {
        Play(c.time, c.entry);
        // A total of 0 or less is answered with 1.0 before any division, which the finite check
        // below confirms.
        record.totalTime = c.total;
        const float rate = TurnBlend_Rate(record, kTurnBlendByWindows);
        EXPECT_TRUE(std::isfinite(rate)) << c.what;
        EXPECT_NEAR(rate, c.rate, 1e-6f) << c.what;
    }
    // The entry and the times still match, so the active mark alone decides this case.
    record.windows[1].active = 0;
    Play(500.0f);
    record.totalTime = 1000.0f;
    EXPECT_EQ(TurnBlend_Rate(record, kTurnBlendByWindows), 1.0f) << "an inactive window does not count";
}

TEST_F(TurnMoveSlots, TurnBlendMovesItsTargetAlongAndStartsAfreshAtTheEnd) {
    Instance target;
    // The slot works on the record inside the agent's motion block, so the test fills that one and
    // not a copy.
    TurnBlend& record = agent->motion.turnBlend;
    record.processor = Processor();
    record.target = &target;
    record.startPosition = Vector3(0, 0, 0);
    record.endPosition = Vector3(100, 0, 40);
    qel::QuatFromAxisAngle(record.endRotation, Vector3(0, 0, 1), kPi / 2.0f);
    record.positionMode = record.rotationMode = kTurnBlendByRootMotion;
    // Not used by the root-motion modes set above; it is active so that the reset at the end can
    // be seen to clear it.
    record.windows[0] = TurnBlend::Window{3, {0.0f, 10.0f, 0.0f}, 1};
    // With both at 0 the root motion starts at 0, so the rate is simply time / 2000.
    Processor()->transition.endTime = 0.0f;
    Processor()->transition.duration = 0.0f;

    // Active but not yet bound to its target: the slot must not move the instance in this state.
    record.active = 1;
    PSCAF_P_Turn_Blend(agent);
    ExpectVector(target.position, 0, 0, 0, "unbound: untouched");

    record.targetBound = 1;
    Play(500.0f);
    // The rate is 500 / 2000 = 0.25, which gives x = 25 and z = 10, and a quarter of the half-pi
    // turn is pi / 8.
    PSCAF_P_Turn_Blend(agent);
    ExpectVector(target.position, 25, 0, 10, "a quarter of the way");
    EXPECT_NEAR(target.rotation.z, kPi / 8.0f, 1e-5f);
    EXPECT_EQ(record.active, 1);

    Play(2000.0f);
    PSCAF_P_Turn_Blend(agent);
    ExpectVector(target.position, 100, 0, 40, "at the end");
    EXPECT_NEAR(target.rotation.z, kPi / 2.0f, 1e-5f);
    // Starting afresh drops the active and bound marks and the windows. The target and the end
    // placement stay in the record, and the next part relies on them.
    EXPECT_EQ(record.active, 0) << "the end starts the record afresh";
    EXPECT_EQ(record.targetBound, 0);
    EXPECT_EQ(record.windows[0].active, 0);

    // Starting an active blend finishes it first.
    record.active = record.targetBound = 1;
    // At time 0 the rate would leave the target at its start, so arriving at (100, 0, 40) proves
    // that the start jumps to the end and doesn't take one more blend step.
    Play(0.0f);
    target.position = Vector3(0, 0, 0);
    TurnBlend_Start(record);
    ExpectVector(target.position, 100, 0, 40, "finished by the start");
    EXPECT_EQ(record.active, 0);
}

TEST_F(TurnMoveSlots, TheFacingRoutinesFrameTheStickOnTheItem) {
    // The owner's position becomes the last row of the stick frame, hence the expected 5, 6, 7.
    m_owner.position = Vector3(5, 6, 7);
    // The rows are forward, across, up and origin, with across as up x forward: a forward of (0,
    // -1, 0) gives (1, 0, 0). Side 2 reverses the segment's direction, and with it both rows.
    struct Case {
        const char* what;
        void (*run)(Agent*);
        Vector3 segment, attach;
        int32_t side;
        Vector3 forward, across;
        uint8_t mode;
    } cases[] = {
        {"along the segment", &MarkupFacing_Turn, Vector3(1, 0, 0), Vector3(), 1, Vector3(1, 0, 0), Vector3(0, 1, 0),
         1},
        {"against it on side 2", &MarkupFacing_Turn, Vector3(1, 0, 0), Vector3(), 2, Vector3(-1, 0, 0),
         Vector3(0, -1, 0), 1},
        {"against the attach direction", &MarkupFacing_Other, Vector3(), Vector3(0, 1, 0), 1, Vector3(0, -1, 0),
         Vector3(1, 0, 0), 0},
    };
    for (const Case& c : cases) {
        // Neither routine sets 3, so a mode still at 3 would mean that nothing was written.
        Filter().mode = 3;
        player->segmentDirection = qel::Vector4(c.segment.x, c.segment.y, c.segment.z, 0.0f);
        player->attachDirection = qel::Vector4(c.attach.x, c.attach.y, c.attach.z, 0.0f);
        player->m_attachSide = c.side;
        c.run(agent);
        ExpectVector(Filter().frameRows[0], c.forward.x, c.forward.y, c.forward.z, c.what);
        ExpectVector(Filter().frameRows[1], c.across.x, c.across.y, c.across.z, c.what);
        ExpectVector(Filter().frameRows[2], 0, 0, 1, c.what);
        ExpectVector(Filter().frameRows[3], 5, 6, 7, c.what);
        EXPECT_EQ(Filter().mode, c.mode) << c.what;
    }
    // No direction to face along leaves the frame and the mode.
    Filter().mode = 3;
    Filter().frameRows[0] = Vector3(0, 1, 0);
    player->segmentDirection = qel::Vector4(0, 0, 0, 0);
    player->attachDirection = qel::Vector4(0, 0, 0, 0);
    MarkupFacing_Turn(agent);
    MarkupFacing_Other(agent);
    // Up x up is the zero vector, so no across row can be formed and the frame has to stay as it
    // was.
    MarkupFacing_FromVector(Vector3(0, 0, 1), agent);   // straight up: no side across the ground
    EXPECT_EQ(Filter().mode, 3);
    ExpectVector(Filter().frameRows[0], 0, 1, 0, "kept");
}

TEST_F(TurnMoveSlots, EnteringAnItemFramesTheStickOnItsSegmentAndLeavingKeepsTheFrame) {
    // Without an item nothing changes.
    Filter().mode = 3;
    // Called before anything is attached: without a supporting item there is no segment to face
    // along.
    PSCAF_A_Markup_AlignFacing(agent);
    EXPECT_EQ(Filter().mode, 3);

    AttachAlongMinusY();
    // Used when the state has no property 241. This limit is in radians already, whereas the
    // property is converted from degrees.
    ObjectData()->moveFrameTurnLimit = 0.25f;
    Filter().turnLimitCount = 0;
    PSCAF_A_Markup_AlignFacing(agent);
    EXPECT_EQ(Filter().mode, 1);
    EXPECT_EQ(Filter().turnLimitCount, 1);
    EXPECT_FLOAT_EQ(Filter().turnLimits[0], 0.25f) << "the object data's limit";
    ExpectVector(Filter().frameRows[0], 0, -1, 0, "along segment 0");
    ExpectVector(Filter().frameRows[1], 1, 0, 0, "across it");

    Rebuild({Float(241, 90.0f)});
    AttachAlongMinusY();
    player->m_attachSide = 2;
    // Position 1.5 selects segment 1, which runs along +x. Side 2 walks it the other way, so
    // forward becomes (-1, 0, 0).
    player->supportPosition = 1.5f;   // the second segment, walked against it
    PSCAF_A_Markup_AlignFacing(agent);
    EXPECT_NEAR(Filter().turnLimits[0], kPi / 2.0f, 1e-6f) << "property 241 in degrees";
    ExpectVector(Filter().frameRows[0], -1, 0, 0, "against segment 1");

    // Leaving keeps the frame in force in the player and frames the segment again.
    Filter().frameRows[0] = Vector3(0.6f, 0.8f, 0.0f);
    player->m_attachSide = 1;
    // The copy has to be taken before the segment is framed again; in the other order the player
    // would keep (1, 0, 0) instead of the frame that was in force.
    PSCAF_X_Markup_ReleaseFacing(agent);
    ExpectVector(player->m_releasedFacingFrame[0], 0.6f, 0.8f, 0.0f, "kept");
    ExpectVector(Filter().frameRows[0], 1, 0, 0, "the segment again");

    // Aligning drops to mode 0 and resets the stick's reading before the
    // frame: a borrowed stick record let go, the heading recomputed.
    PSCAF_A_Markup_AlignFacing(agent);
    // These three are set to the opposite of what the reset leaves, so each of the checks below
    // shows a real change.
    Filter().flags |= kMoveStickFlagOwnStick;
    Filter().pendingReset = false;
    Filter().stickActive = true;
    MarkupFacing_Align(agent);
    EXPECT_EQ(Filter().mode, 0);
    EXPECT_EQ(Filter().flags & kMoveStickFlagOwnStick, 0u);
    EXPECT_TRUE(Filter().pendingReset);
    EXPECT_FALSE(Filter().stickActive);
    ExpectVector(Filter().frameRows[0], 1, 0, 0, "aligned on the segment");
}

// Property 130 counts only when its type is 36; the same value with type 2 is treated as no code
// at all. With a code, the mode drops from 3 to 0 and the code picks the direction.
TEST_F(TurnMoveSlots, TheFacingOnMarkupFollowsPropertyOnehundredThirtysCode) {
    struct Case {
        const char* what;
        std::vector<SCProperty> properties;
        Vector3 forward;
        uint8_t mode;
    } cases[] = {
        {"no code", {}, Vector3(0, 1, 0), 3},
        {"a code of another type", {Item(130, 2, 9)}, Vector3(0, 1, 0), 3},
        {"9: the instance's forward axis", {Item(130, 36, 9)}, Vector3(0, -1, 0), 0},
        {"81: against segment 0's normal", {Item(130, 36, 81)}, Vector3(1, 0, 0), 0},
        {"82: aligned on the segment", {Item(130, 36, 82)}, Vector3(0, -1, 0), 0},
        {"any other: against the attach direction", {Item(130, 36, 55)}, Vector3(0, 0.6f, 0.8f), 0},
    };
    for (const Case& c : cases) {
        Rebuild(c.properties);
        AttachAlongMinusY();
        // With no rotation the instance faces -y, which is the direction expected for code 9.
        m_owner.rotation = Vector3(0, 0, 0);
        // Has both a y and a z part. The fallback negates the vector without flattening it to the
        // ground, so (0, 0.6, 0.8) is expected.
        player->attachDirection = qel::Vector4(0, -0.6f, -0.8f, 0);
        Filter().mode = 3;
        // Differs from the segment's direction, so the two cases without a usable code show that
        // the frame was kept.
        Filter().frameRows[0] = Vector3(0, 1, 0);
        PSCAF_P_Markup_FacingByTarget(agent);
        ExpectVector(Filter().frameRows[0], c.forward.x, c.forward.y, c.forward.z, c.what);
        EXPECT_EQ(Filter().mode, c.mode) << c.what;
    }
}

// Toward a target (80, 92, 99) the stick reads against the player's own
// frame, on a pole (96) along the segment as the player faces it (reversed on
// side 2); the filter's mode is left as it was.
TEST_F(TurnMoveSlots, TheTargetAndPoleFacingsFrameTheStickOnThePlayerOrTheSegment) {
    // For these codes the rows are ordered differently from the other facings: forward is in the
    // second row and forward x up in the first. On the pole at side 2, (-0.6, -0.8, 0) gives a
    // first row of (-0.8, 0.6, 0).
    struct Case {
        int32_t code;
        int32_t side;
        Vector3 forward;   // the filter's second row; the first is forward x up
    } cases[] = {
        {80, 1, Vector3(0, -1, 0)},   {92, 1, Vector3(0, -1, 0)}, {99, 2, Vector3(0, -1, 0)},
        {96, 1, Vector3(0.6f, 0.8f, 0)}, {96, 2, Vector3(-0.6f, -0.8f, 0)},
    };
    for (const Case& c : cases) {
        Rebuild({Item(130, 36, c.code)});
        AttachAlongMinusY();
        player->defaultFrameVector = qel::Vector4(0, 1, 0, 0);
        player->segmentDirection = qel::Vector4(0.6f, 0.8f, 0, 0);
        // The pole's direction goes by this side, not by the m_attachSide that the segment facings
        // read. Code 99 on side 2 expects the same forward as 80 and 92 on side 1, because a
        // target facing ignores it.
        player->markupSide = c.side;
        Filter().mode = 3;
        PSCAF_P_Markup_FacingByTarget(agent);
        const std::string what = std::to_string(c.code) + " side " + std::to_string(c.side);
        ExpectVector(Filter().frameRows[1], c.forward.x, c.forward.y, c.forward.z, what.c_str());
        ExpectVector(Filter().frameRows[0], c.forward.y, -c.forward.x, 0, what.c_str());
        ExpectVector(Filter().frameRows[2], 0, 0, 1, what.c_str());
        EXPECT_EQ(Filter().mode, 3) << what;
    }
}

// A code counts only with type 36, so 101 given as a bool sets nothing. The plain switches use
// type 2, and the two slides also depend on whether the root motion is running.
TEST_F(TurnMoveSlots, TheMarkupMoveRequestTakesItsFlagsFromTheStatesProperties) {
    using Flag = unsigned char MarkupMoveRequest::*;
    struct Case {
        const char* what;
        std::vector<SCProperty> properties;
        std::vector<Flag> set;
        bool rootMotion;
    } cases[] = {
        {"nothing", {}, {}, false},
        {"101 code 129", {Item(101, 36, 129)}, {&MarkupMoveRequest::placeAtRoot}, false},
        {"101 code 130", {Item(101, 36, 130)}, {&MarkupMoveRequest::moveToCarried}, false},
        {"101 as a bool", {Item(101, 2, 1)}, {}, false},
        {"102 code 132", {Item(102, 36, 132)}, {&MarkupMoveRequest::addRotationChange}, false},
        {"102 code 131", {Item(102, 36, 131)}, {&MarkupMoveRequest::addYawChange}, false},
        {"114 code 133", {Item(114, 36, 133)}, {&MarkupMoveRequest::turnGradually}, false},
        {"114 code 134", {Item(114, 36, 134)}, {&MarkupMoveRequest::turnAtOnce}, false},
        {"the hold and the five copies",
         {Item(118, 2, 1), Item(107, 2, 1), Item(123, 2, 1), Item(104, 2, 1), Item(113, 2, 1), Item(115, 2, 1)},
         {&MarkupMoveRequest::hold, &MarkupMoveRequest::move, &MarkupMoveRequest::proxyMove,
          &MarkupMoveRequest::switchItem, &MarkupMoveRequest::directions, &MarkupMoveRequest::width},
         false},
        {"84 slides", {Item(84, 2, 1)}, {&MarkupMoveRequest::slide}, true},
        {"85 slides once settled", {Item(85, 2, 1)}, {&MarkupMoveRequest::slide}, false},
        {"85 not while the root motion runs", {Item(85, 2, 1)}, {}, true},
    };
    // Every listed flag is checked in each case, so one that is set without being asked for fails
    // too; `stop` belongs to no case and has to stay 0 throughout.
    const Flag all[] = {&MarkupMoveRequest::turnGradually, &MarkupMoveRequest::turnAtOnce, &MarkupMoveRequest::hold,
                        &MarkupMoveRequest::addYawChange, &MarkupMoveRequest::addRotationChange,
                        &MarkupMoveRequest::moveToCarried, &MarkupMoveRequest::placeAtRoot,
                        &MarkupMoveRequest::move, &MarkupMoveRequest::proxyMove, &MarkupMoveRequest::directions,
                        &MarkupMoveRequest::switchItem, &MarkupMoveRequest::width, &MarkupMoveRequest::stop,
                        &MarkupMoveRequest::slide};
    for (const Case& c : cases) {
        Rebuild(c.properties);
        MarkupItem* item = AttachAlongMinusY();
        // Has to follow Rebuild and come before the request is built: properties 84 and 85 both
        // ask for a slide, but 85 is held back while the root motion runs.
        RootMotion(c.rootMotion);
        MarkupMoveRequest request;
        MarkupMove_BuildRequest(agent, request);
        EXPECT_EQ(request.item, item) << c.what;
        EXPECT_EQ(request.position, 0.5f) << c.what;
        for (Flag f : all) {
            // Membership in the case's short list gives the expected value, so the cases name just
            // the flags that should be set.
            bool expected = false;
            for (Flag s : c.set) expected = expected || s == f;
            EXPECT_EQ(request.*f, expected ? 1 : 0) << c.what;
        }
        // Switched off after the checks, so the next Rebuild doesn't start with a transition still
        // marked as running.
        RootMotion(false);
    }
}

// Building a request also writes the attach offset's z into the player: property 110 first, then
// 111, otherwise the stored 3. The x part is checked to show that the rest of the offset is left
// alone.
TEST_F(TurnMoveSlots, TheAttachHeightComesFromFloatPropertiesOnly) {
    struct Case {
        const char* what;
        std::vector<SCProperty> properties;
        float z;
    } cases[] = {
        {"none", {}, 3.0f},
        {"111", {Float(111, 12.0f)}, 12.0f},
        {"110 over 111", {Float(111, 12.0f), Float(110, -4.0f)}, -4.0f},
        {"111 as a bool", {Item(111, 2, 1)}, 3.0f},
    };
    for (const Case& c : cases) {
        Rebuild(c.properties);
        AttachAlongMinusY();
        player->attachOffset = qel::Vector4(1, 2, 3, 0);
        MarkupMoveRequest request;
        MarkupMove_BuildRequest(agent, request);
        EXPECT_EQ(player->attachOffset.z, c.z) << c.what;
        EXPECT_EQ(player->attachOffset.x, 1.0f) << c.what;
        // A property of another type is passed over before its value is read. Reading it as a
        // float first would log a warning even if the height came out right.
        EXPECT_EQ(Count("WARNING"), 0) << c.what << ": no property read as the wrong type";
    }
}

// The player is never attached here. Property 111 is set so that a routine that ran anyway would
// show itself by changing z from 3 to 12.
TEST_F(TurnMoveSlots, TheMarkupMoveDoesNothingOffAnItem) {
    Rebuild({Item(101, 36, 129), Float(111, 12.0f)});
    player->attachOffset = qel::Vector4(1, 2, 3, 0);
    m_owner.position = Vector3(1, 2, 3);
    MarkupMove_Drive(agent);
    MarkupMove_Setup(agent);
    EXPECT_EQ(player->attachOffset.z, 3.0f);
    ExpectVector(m_owner.position, 1, 2, 3, "unmoved");
}

// The three properties are present but switched off. The nearest point to (30, -50, 0) on segment
// 0 is (0, -50, 0), and 50 of its 200 units gives the position 0.25.
TEST_F(TurnMoveSlots, AMarkupMoveWithNeitherPairSnapsOntoTheItemAtThePlayersPlace) {
    Rebuild({Item(101, 2, 0), Item(102, 2, 0), Item(103, 2, 0)});
    MarkupItem* item = AttachAlongMinusY();
    // Begins at the item's start, so 0.25 has to come from the player's place and not from the 0.5
    // set when attaching.
    player->supportPosition = 0.0f;
    player->m_instance->position = Vector3(30, -50, 0);
    MarkupMove_Setup(agent);
    EXPECT_EQ(player->m_support, item);
    EXPECT_NEAR(player->supportPosition, 0.25f, 1e-6f);
    EXPECT_NEAR(player->attachPoint.y, -50.0f, 1e-4f);
    EXPECT_NEAR(player->attachPoint.x, 0.0f, 1e-4f);
}

// Root motion with property 194 off means that the animation alone turns the body. The start then
// sets the heading to pi and the facing mode to 0, and the per-frame slots must leave that heading
// alone.
TEST_F(TurnMoveSlots, TheStickTurnFacesBackWhileTheAnimationTurnsTheBody) {
    Rebuild({Item(194, 2, 0)});
    Play(0.0f);
    RootMotion(true);
    player->m_turnTargetHeading = 0.3f;
    player->SetFacingMode(5);
    PSCAF_A_Turn_ToStick(agent);
    EXPECT_FLOAT_EQ(player->m_turnTargetHeading, kPi);
    EXPECT_EQ(player->facingMode, 0);
    EXPECT_TRUE(Turn_IsRootMotionOnly(agent));

    // The per-frame slots hold off while it does.
    player->m_turnTargetHeading = 0.3f;
    PSCAF_P_Turn_Update(agent);
    PSCAF_P_Turn_Step(agent);
    EXPECT_FLOAT_EQ(player->m_turnTargetHeading, 0.3f);

    // Settled without 195 they hold off too; with both the turn follows the
    // stored yaw (202 off).
    RootMotion(false);
    EXPECT_FALSE(Turn_IsRootMotionOnly(agent));
    // The animation has settled, but property 195 is off, so the turn still may not follow the
    // stored heading.
    Rebuild({Item(195, 2, 0)});
    PSCAF_P_Turn_Update(agent);
    EXPECT_FLOAT_EQ(player->m_turnTargetHeading, 0.3f);
    // With neither property present both count as on, and the target follows the motion block's
    // heading of 1.25.
    Rebuild({});
    agent->motion.targetHeading = 1.25f;
    PSCAF_P_Turn_Update(agent);
    EXPECT_FLOAT_EQ(player->m_turnTargetHeading, 1.25f);
}

TEST_F(TurnMoveSlots, TheTurnsStartTowardTheAimPointTheJumpTargetOrTheStoredHeading) {
    // 95: toward the aim point (a yaw of pi/2 faces +x).
    player->aimPoint = Vector3(100, 0, 0);
    PSCAF_A_Turn_ToAim(agent);
    EXPECT_NEAR(agent->motion.targetHeading, kPi / 2.0f, 1e-5f);
    agent->motion.targetHeading = 0.4f;
    // The difference is a zero vector, which has no direction, so the earlier heading of 0.4 must
    // survive.
    player->aimPoint = m_owner.position;
    PSCAF_A_Turn_ToAim(agent);
    EXPECT_EQ(agent->motion.targetHeading, 0.4f) << "an aim point at the player has no heading";

    // 97: a stored heading other than the motion block's yaw turns toward the
    // first jump target's heading.
    player->m_jumpTarget.heading = -1.0f;
    // Equal to the motion block's heading, so the check finds no change and leaves it; the 0.9
    // further down differs and sends the turn to the jump target's -1.
    player->heldHeading = 0.4f;
    PSCAF_B_Turn_Check(agent);
    EXPECT_EQ(agent->motion.targetHeading, 0.4f);
    player->heldHeading = 0.9f;
    PSCAF_B_Turn_Check(agent);
    EXPECT_FLOAT_EQ(agent->motion.targetHeading, -1.0f);

    // 97 per frame: playing on root motion with 194 but not 195, and no
    // target yet, it turns toward the stored heading plus 199 degrees.
    Rebuild({Item(195, 2, 0), Float(199, 90.0f)});
    Play(0.0f);
    RootMotion(true);
    // A value of 0 stands for no target yet. Property 199 is in degrees, so the new target is 0.5
    // + pi / 2.
    player->m_turnTargetHeading = 0.0f;
    player->heldHeading = 0.5f;
    PSCAF_P_Turn_Step(agent);
    EXPECT_NEAR(player->m_turnTargetHeading, 0.5f + kPi / 2.0f, 1e-5f);
    RootMotion(false);
    // Otherwise the jump target's heading.
    Rebuild({});
    PSCAF_P_Turn_Step(agent);
    EXPECT_FLOAT_EQ(agent->motion.targetHeading, -1.0f);
}

TEST_F(TurnMoveSlots, TheModeTwoTurnStartsFromTheInstancesYaw) {
    m_owner.rotation = Vector3(0, 0, 0.7f);
    // The field that supplies the turn's duration, whatever its name suggests: the 12 comes back
    // as m_turnDuration.
    ObjectData()->maxMoveSpeed = 12;
    // Speed and mode byte are set to values the start has to change, so the two checks can't pass
    // on leftovers.
    player->velocityRecord.x = 4.0f;
    player->moveModeByte = 0;
    Turn_StartMode2(agent);
    EXPECT_EQ(player->velocityRecord.x, 0.0f);
    EXPECT_FLOAT_EQ(player->m_turnStartHeading, 0.7f);
    EXPECT_EQ(player->moveModeByte, 1);
    EXPECT_EQ(player->facingMode, 2);
    EXPECT_FLOAT_EQ(player->m_turnDuration, 12.0f);
    EXPECT_EQ(player->m_turnInPlace, 0);
}

// The facing-mode-1 turn start: from the instance's yaw at the object's
// pace, the turn word cleared, in place only on root motion without 194;
// row 92's after-enter slot stays the ground steering's move start.
TEST_F(TurnMoveSlots, TheModeOneTurnStartsFromTheYawAndRunsInPlaceOnlyOnRootMotionAlone) {
    m_owner.rotation = Vector3(0, 0, -0.6f);
    Play(0.0f);
    // Turning in place needs root motion and property 194 off. Each of the other two rows breaks
    // one of those conditions.
    const struct {
        bool rootMotion;
        bool keep194;
        uint8_t inPlace;
    } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
    for (const auto& c : cases) {
        Rebuild({Item(194, 2, c.keep194 ? 1u : 0u)});
        ObjectData()->maxMoveSpeed = 9;
        RootMotion(c.rootMotion);
        // The turn word, the facing mode and the in-place mark begin with values other than the
        // expected ones, again for each case, as the previous one has overwritten them.
        agent->motion.turnWord = 5;
        player->SetFacingMode(0);
        player->m_turnInPlace = 7;
        PSCAF_A_Turn_Start(agent);
        EXPECT_FLOAT_EQ(player->m_turnStartHeading, -0.6f);
        EXPECT_EQ(player->facingMode, 1);
        EXPECT_FLOAT_EQ(player->m_turnDuration, 9.0f);
        EXPECT_EQ(agent->motion.turnWord, 0);
        EXPECT_EQ(player->m_turnInPlace, c.inPlace) << c.rootMotion << c.keep194;
        // Confirms that the setup really started or withheld a transition, without which the
        // in-place result would mean little.
        EXPECT_EQ(Processor()->IsTransitionActive(), c.rootMotion);
    }
    RootMotion(false);
    // The table ends at a row with id 0. If row 92 is absent the loop checks nothing.
    for (const SCActivityRow* row = PLAYER_GetActivityTable(0); row->id != 0; ++row)
        if (row->id == 92) EXPECT_EQ(row->afterEnter, &PSCAF_StartMove1);
}

TEST_F(TurnMoveSlots, TheSmallSlotsSetAndClearTheirFields) {
    // 79: the fall reference only with property 186.
    m_owner.position = Vector3(0, 0, 50);
    // -1 is neither the owner's height nor an expected offset, so it shows whether the reference
    // was touched.
    player->m_fallStartZ = player->m_fallOffset = -1.0f;
    PSCAF_B_Fall_ResetReference(agent);
    EXPECT_EQ(player->m_fallStartZ, -1.0f);
    Rebuild({Item(186, 2, 1)});
    PSCAF_B_Fall_ResetReference(agent);
    EXPECT_EQ(player->m_fallStartZ, 50.0f);
    EXPECT_EQ(player->m_fallOffset, 0.0f) << "not attached";
    AttachAlongMinusY();
    player->attachOffset = qel::Vector4(0, 0, 9, 0);
    // Attached to an item, the fall offset is the attach offset's z; without one it is 0.
    PSCAF_B_Fall_ResetReference(agent);
    EXPECT_EQ(player->m_fallOffset, 9.0f);

    // 80: the landing stamp.
    gGT.gameplayFrameCounter = 321;
    // The stamp has two parts: the frame counter goes into the first, and the second has to be
    // cleared.
    player->m_landingStamp[1] = 5;
    PSCAF_X_Land_Stamp(agent);
    EXPECT_EQ(player->m_landingStamp[0], 321u);
    EXPECT_EQ(player->m_landingStamp[1], 0u);

    // 81: both jump targets cleared.
    MarkupItem* item = player->m_support;
    player->m_jumpTarget.item = item;
    player->m_jumpTarget2.item = item;
    PSCAF_E_Markup_ClearTargets(agent);
    EXPECT_EQ(player->m_jumpTarget.item, nullptr);
    EXPECT_EQ(player->m_jumpTarget2.item, nullptr);

    // 90: the turn word; 91: the death's muting and knock-down flag end.
    agent->motion.turnWord = 4;
    PSCAF_A_Clear(agent);
    EXPECT_EQ(agent->motion.turnWord, 0);
    SOUND_MuteForPlayerDeath(true);
    // A second, unrelated bit is set along with the knock-down flag, to show that the exit removes
    // only its own.
    player->m_flags = kPlayerFlagKnockedDown | 0x1;
    PSCAF_X_Death_Unmute(agent);
    EXPECT_EQ(player->m_flags, 0x1u);
    EXPECT_FALSE(SOUND_IsMutedForPlayerDeath());

    // 97's exit: the instance takes the stored yaw.
    agent->motion.targetHeading = 2.0f;
    // On leaving, the instance's yaw is written from the motion block, so the next state starts
    // from the heading the turn was going to.
    PSCAF_X_Turn_SyncYaw(agent);
    EXPECT_EQ(m_owner.rotation.z, 2.0f);
}

}  // namespace

// The heading follows in every case, but the angle and the duration change only for a modest
// correction in the turn's own sense: more than 0.1 and less than a quarter turn from the current
// yaw.
TEST_F(TurnMoveSlots, TheStickTurnFollowsAModestlyMovedHeadingTheWayItTurns) {
    // A turn of `angle` under way from yaw 0, lasting 10 with a standard turn
    // of 12; the motion block's yaw is the heading it now follows.
    struct Case {
        const char* what;
        // The duration grows or shrinks with the angle: 1.0 to 0.5 turns 10 into 5, and -1.0 to
        // -1.2 turns it into 12. From 0.2 to 1.5 it would be 75, so it is capped at the old 10
        // plus one standard turn of 12.
        float angle, heading;
        float wantAngle, wantDuration;
    } cases[] = {
        {"half of the turn left", 1.0f, 0.5f, 0.5f, 5.0f},
        {"further the same way, leftward", -1.0f, -1.2f, -1.2f, 12.0f},
        {"far beyond: one standard turn more at most", 0.2f, 1.5f, 1.5f, 22.0f},
        {"behind the turn's sense: the long way round is too wide", 1.0f, -0.5f, 1.0f, 10.0f},
        {"behind a leftward turn", -1.0f, 0.5f, -1.0f, 10.0f},
        {"nearly done", 1.0f, 0.05f, 1.0f, 10.0f},
        {"exactly the least angle", 1.0f, 0.1f, 1.0f, 10.0f},
        {"a quarter turn or more", 1.0f, kPi / 2.0f + 0.01f, 1.0f, 10.0f},
        {"no turn under way", 0.0f, 0.5f, 0.0f, 10.0f},
    };
    Rebuild({});
    // This is the standard turn of 12 that the cap in the cases adds.
    ObjectData()->maxMoveSpeed = 12;
    for (const Case& c : cases) {
        m_owner.rotation = Vector3(0, 0, 0);
        // Both angle and duration are restored for each case, since the slot rewrites them in
        // place and the next scaling would start from the last result.
        player->turnTargetAngle = c.angle;
        player->m_turnDuration = 10.0f;
        agent->motion.targetHeading = c.heading;
        PSCAF_P_Turn_Update(agent);
        EXPECT_NEAR(player->m_turnTargetHeading, c.heading, 1e-6f) << c.what;
        EXPECT_NEAR(player->turnTargetAngle, c.wantAngle, 1e-5f) << c.what;
        EXPECT_NEAR(player->m_turnDuration, c.wantDuration, 1e-4f) << c.what;
    }

    // Measured from the instance's yaw, across the wrap: from 3.0 a heading of
    // -3.0 lies 0.28 ahead of a rightward turn.
    m_owner.rotation = Vector3(0, 0, 3.0f);
    // The plain difference is -6, and adding a full circle gives 0.283. That is ahead of the turn
    // and within a quarter turn, so the duration becomes 10 x 0.283 / 0.56, about 5.06.
    player->turnTargetAngle = 0.56f;
    player->m_turnDuration = 10.0f;
    agent->motion.targetHeading = -3.0f;
    PSCAF_P_Turn_Update(agent);
    EXPECT_NEAR(player->turnTargetAngle, 2.0f * kPi - 6.0f, 1e-4f);
    EXPECT_NEAR(player->m_turnDuration, 10.0f * (2.0f * kPi - 6.0f) / 0.56f, 1e-3f);

    // A turn without a duration keeps none; one without a standard turn time
    // never grows past its own.
    m_owner.rotation = Vector3(0, 0, 0);
    player->turnTargetAngle = 0.2f;
    // Without this case the cap could turn a turn of no duration into one lasting up to 12.
    player->m_turnDuration = 0.0f;
    agent->motion.targetHeading = 1.0f;
    PSCAF_P_Turn_Update(agent);
    EXPECT_EQ(player->m_turnDuration, 0.0f);
    // With no standard turn the cap is 4 + 0. Scaling by 1.0 / 0.2 would give 20, but the duration
    // stays 4 while the angle still moves to 1.0.
    ObjectData()->maxMoveSpeed = 0;
    player->turnTargetAngle = 0.2f;
    player->m_turnDuration = 4.0f;
    PSCAF_P_Turn_Update(agent);
    EXPECT_FLOAT_EQ(player->turnTargetAngle, 1.0f);
    EXPECT_FLOAT_EQ(player->m_turnDuration, 4.0f);
}
