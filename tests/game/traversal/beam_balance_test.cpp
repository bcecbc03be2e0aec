// The beam balance on a hand-made beam: the drift, the stick that counters
// it, the wiggle penalty, the fall flag, the graph modes and the half turn.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "core/math/random.h"
#include "core/math/scalar.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/beam_balance.h"
#include "game/statecontrol/sc_body_activities.h"
#include "game/player/sc_agent_fixture.h"
#include "instance/markup/markup_item.h"
#include "game/statecontrol/sc_activities.h"

namespace {

using qel::Vector3;

constexpr float kPi = 3.14159265f;
// Tuning angles are given in degrees while headings and leans are in radians, so a test compares a
// lean with 10.0f * kDeg when the tuning's maxLean is 10.
constexpr float kDeg = kPi / 180.0f;

// Stands the agent on a three-segment beam and drives the balance one call at a time. A test edits
// the tuning in place, sets the facing and the stick, runs some updates and then reads the state
// kept in the agent.
class BeamWalk : public SCAgentFixture {
protected:
    void SetUp() override {
        SCAgentFixture::SetUp();
        agent->owner = &m_owner;
        // One update advances the counters by exactly 1, so a time in the tuning reads as a number
        // of calls: a recoveryTime of 8 is reached on the eighth update inside the safe angle.
        gGT.frameTime = 1.0f;
        BeamBalanceTuning& t = Tuning();
        // The whole block is reset before the fields are filled, so one that is not set below,
        // such as pauseTime, starts from its default and not from whatever the object data held.
        t = BeamBalanceTuning{};
        t.maxLean = 10.0f;
        t.rateBounds[0] = 0.5f;
        t.rateBounds[1] = 1.0f;
        t.driftTimeBounds[0] = 20;
        t.driftTimeBounds[1] = 40;
        t.rateTimeBounds[0] = 5;
        t.rateTimeBounds[1] = 10;
        // The two deviations divide the stick's angle into three zones: up to 20 degrees is safe,
        // 20 to 40 builds up danger, and beyond 40 the fall is decided at once. The tests use 5,
        // 30 and 60 degrees to land in each.
        t.safeDeviation = 20.0f;
        t.maxDeviation = 40.0f;
        t.reversalWeight = 0.5f;
        t.wiggleInterval = 10.0f;
        t.penaltyScale = 1.0f;
        t.correctionLimit = 10000;
        // Far more frames than a test here runs, so time spent in danger does not set the fall
        // flag unless a test lowers this limit, as the recovery test does with 3.
        t.dangerTime = 10000;
        t.recoveryTime = 8;
        t.holdTime = 5;
        PlayerObjectData* d = ObjectData();
        d->beamDeviationWeight = 1.0f;
        d->beamDangerWeight = 0.5f;
        // With no acceleration the lean parameter stays where a test puts it through an update,
        // which is what lets the graph mode test write 0.6 and expect 0.6 back.
        d->beamParamAccel = 0.0f;
        d->beamParamSpeed = 1.0f;
        d->beamFlags = 0;
        // The drift is drawn from the global generator, so a fixed seed makes each run repeatable
        // and lets a test replay the same drift by seeding with 7 again.
        qel::GlobalRandomGenerator().Seed(7);
        // Heading 0 looks down -y and pi/2 down +x: a beam 200 along heading
        // 0, 200 along pi/2, then up 45 degrees along pi/2.
        MarkupRecord* record = m_records.One(
            0, {Vector3(0, 0, 0), Vector3(0, -200, 0), Vector3(200, -200, 0), Vector3(300, -200, 100)});
        m_manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        player->m_support = m_manager->FirstUsed();
        // The whole part of the position is the segment's index and the fraction the place along
        // it: 0.5 is half way along the first segment, 2.5 half way up the sloped third.
        player->supportPosition = 0.5f;
        Face(0.0f);
    }
    // The support came from m_manager, which this fixture owns, so the player lets go of it before
    // the base class takes the rest down.
    void TearDown() override {
        player->m_support = nullptr;
        SCAgentFixture::TearDown();
    }
    // Returns the live block inside the object data, so a change made through the reference counts
    // from the next update on. GetTuning picks this same block for the beam used here.
    BeamBalanceTuning& Tuning() { return ObjectData()->beamTuning[0]; }
    BeamBalanceState& State() { return agent->beamBalance; }
    void Face(float yaw) { m_owner.rotation = Vector3(0.0f, 0.0f, yaw); }
    // The stick pushed toward world heading `heading`, or released.
    void Stick(float heading, float magnitude = 1.0f) {
        // The heading is wrapped into one turn, so callers can pass negative angles such as -12
        // degrees for the other side of the beam.
        MoveStickFilter* stick = player->MoveInput();
        stick->stickWorldHeading = qel::AngleWrapTwoPi(heading);
        stick->magnitude = magnitude;
    }
    // Clears the magnitude alone. The heading stays in the filter, yet the balance treats a stick
    // without magnitude as released and goes by the last heading or angle it kept.
    void Release() { player->MoveInput()->magnitude = 0.0f; }
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) BeamBalance::Update(State(), agent);
    }
    // Lists the state's float fields by hand, so a float added to the state has to be added here
    // too before the broken tuning test can notice it. An infinity and a NaN both count as
    // failures.
    static bool Finite(const BeamBalanceState& s) {
        const float values[] = {s.targetHeading, s.lean, s.driftRate, s.driftTimer, s.rateTimer, s.dangerTime,
                                s.safeTime, s.leanTarget, s.paramVelocity, s.leanParam, s.outputLean,
                                s.reversalInterval, s.headingError};
        for (float v : values)
            if (!std::isfinite(v)) return false;
        return true;
    }

private:
    // Members are destroyed in reverse order, so the manager goes before the records it was filled
    // from.
    MarkupRecords m_records;
    std::unique_ptr<VQMarkupManager> m_manager = std::make_unique<VQMarkupManager>();
};

TEST_F(BeamWalk, StandingStillTheLeanPausesThenDriftsBothWaysWithinTheMaximum) {
    Tuning().pauseTime = 15;
    Release();
    std::vector<float> leans;
    BeamBalance::Update(State(), agent);   // starts the segment: the pause is drawn
    EXPECT_EQ(State().segmentIndex, 0);
    // These fourteen updates and the one above make up the fifteen frames of the pause. The lean
    // must still be exactly 0 after the last of them.
    Frames(14);
    EXPECT_EQ(State().lean, 0.0f) << "nothing drifts during the pause";
    bool positive = false, negative = false;
    // The lean may run past the maximum by the step that makes it turn round. The fastest rate is
    // 1 degree a frame, so the bound checked below is 10 + 1 = 11 degrees.
    const float maxLean = 10.0f * kDeg, oneStep = 1.0f * kDeg;
    for (int32_t i = 0; i < 400; ++i) {
        BeamBalance::Update(State(), agent);
        leans.push_back(State().lean);
        EXPECT_LE(std::fabs(State().lean), maxLean + oneStep) << "frame " << i;
        // More than 5 degrees has to be seen on each side at some point in the 400 frames, so a
        // small wobble about the middle does not count as drifting both ways.
        positive |= State().lean > 0.5f * maxLean;
        negative |= State().lean < -0.5f * maxLean;
    }
    EXPECT_TRUE(positive && negative) << "the drift flips between the two sides";
    EXPECT_EQ(State().fallFlag, 0);

    // The one generator, seeded again, draws the same drift.
    State() = BeamBalanceState{};
    qel::GlobalRandomGenerator().Seed(7);
    Frames(15);
    for (size_t i = 0; i < leans.size(); ++i) {
        BeamBalance::Update(State(), agent);
        // Exact equality is right here: the same draws go through the same arithmetic in the same
        // order. The assert stops at the first frame that differs, since the ones after it would
        // only repeat the failure.
        ASSERT_EQ(State().lean, leans[i]) << "frame " << i;
    }
}

TEST_F(BeamWalk, HoldingTheStickInsideTheSafeAngleResetsTheDangerAfterTheRecoveryTime) {
    Tuning().rateBounds[0] = Tuning().rateBounds[1] = 0.0f;   // no drift: the lean stays 0
    // Three frames of danger are allowed, so the five frames of a 30 degree push below pass the
    // limit and set the fall flag while the counter goes on to 5.
    Tuning().dangerTime = 3;
    BeamBalance::Update(State(), agent);
    Frames(20);   // past the start's wiggle window
    Stick(30.0f * kDeg);   // beyond the safe 20, inside the largest 40
    Frames(5);
    EXPECT_EQ(State().dangerTime, 5.0f);
    EXPECT_EQ(State().fallFlag, 1) << "the danger lasted past its limit";
    EXPECT_EQ(State().dangerSide, 1);
    Stick(5.0f * kDeg);
    // Seven safe frames are one short of the recovery time of 8. The counter neither shrinks nor
    // restarts meanwhile, and the next single frame clears counter, side and flag together.
    Frames(7);
    EXPECT_EQ(State().dangerTime, 5.0f) << "the counters hold until the recovery time";
    EXPECT_EQ(State().fallFlag, 1);
    Frames(1);
    EXPECT_EQ(State().safeTime, 8.0f);
    EXPECT_EQ(State().dangerTime, 0.0f);
    EXPECT_EQ(State().dangerSide, 0);
    EXPECT_EQ(State().fallFlag, 0);
}

// Rapid changes of side narrow the safe angle of 20 degrees, but not below 20 / 4 = 5. At 12
// degrees a steady stick is safe and a flicked one is not, while 4 degrees stays safe even when
// flicked.
TEST_F(BeamWalk, FlickingTheStickShrinksTheSafeAngleToNoLessThanAQuarter) {
    Tuning().rateBounds[0] = Tuning().rateBounds[1] = 0.0f;
    struct Case {
        const char* what;
        float angle;   // degrees either side of the beam
        bool flick;    // every second frame to the other side
        bool danger;
    } cases[] = {
        {"held steadily at 12", 12.0f, false, false},
        {"flicked at 12", 12.0f, true, true},
        {"flicked at 4, under a quarter of 20", 4.0f, true, false},
    };
    for (const Case& c : cases) {
        // A fresh state for each case keeps the reversals of the case before from narrowing the
        // safe angle of this one.
        State() = BeamBalanceState{};
        Release();
        BeamBalance::Update(State(), agent);
        Frames(20);
        Stick(0.0f);
        Frames(2);
        float dangerSeen = 0.0f;
        for (int32_t i = 0; i < 30; ++i) {
            // The side changes after two frames: i = 0 and 1 push to one side, 2 and 3 to the
            // other, 4 and 5 back again. That is well inside the wiggle interval of 10.
            const float side = c.flick && (i / 2) % 2 == 1 ? -1.0f : 1.0f;
            Stick(side * c.angle * kDeg);
            BeamBalance::Update(State(), agent);
            // Keeps the largest counter seen, because the counter falls back to 0 after enough
            // safe frames and its last value alone could hide an earlier danger.
            dangerSeen = std::fmax(dangerSeen, State().dangerTime);
        }
        EXPECT_EQ(dangerSeen > 0.0f, c.danger) << c.what;
    }
}

// A push of 60 degrees lies beyond the largest deviation of 40. Without the limit rule one frame
// is enough to set the flag. With it the lean parameter must have reached 1 and the hold time must
// be used up as well.
TEST_F(BeamWalk, BeyondTheLargestDeviationTheFallFlagIsSetUnlessTheLeanLimitRuleHolds) {
    Tuning().rateBounds[0] = Tuning().rateBounds[1] = 0.0f;
    struct Case {
        const char* what;
        uint8_t flags;
        float leanParam;
        int16_t holdTime;
        uint8_t fall;
    } cases[] = {
        {"no limit rule", 0, 0.0f, 5, 1},
        {"limit rule, lean parameter short of the limit", kBeamFlagFallAtLimit, 0.5f, 5, 0},
        {"limit rule, at the limit, pushed within the hold time", kBeamFlagFallAtLimit, 1.0f, 5, 0},
        {"limit rule, at the limit, no hold time", kBeamFlagFallAtLimit, 1.0f, 0, 1},
    };
    for (const Case& c : cases) {
        ObjectData()->beamFlags = c.flags;
        Tuning().holdTime = c.holdTime;
        Release();
        State() = BeamBalanceState{};
        BeamBalance::Update(State(), agent);
        Frames(20);
        // Written after the warm-up frames, so that the single update with the stick pushed starts
        // from this value.
        State().leanParam = c.leanParam;
        Stick(60.0f * kDeg);
        BeamBalance::Update(State(), agent);
        EXPECT_EQ(State().fallFlag, c.fall) << c.what;
    }
    // The last case leaves the flag at 1, so the 0 read next shows that ClearFall did the work.
    BeamBalance::ClearFall(State());
    EXPECT_EQ(State().fallFlag, 0);
}

TEST_F(BeamWalk, ANewSegmentStartsAgainAndWalkingAgainstTheBeamTakesTheOtherSide) {
    struct Case {
        const char* what;
        float position;
        float yaw;
        int32_t side;
        float target;
    } cases[] = {
        {"along the first", 0.5f, 0.0f, 1, 0.0f},
        {"along the second", 1.5f, kPi / 2, 1, kPi / 2},
        {"back on the first, against it", 0.75f, kPi - 0.2f, 2, kPi},
    };
    for (const Case& c : cases) {
        // The state is deliberately carried from case to case. Moving from segment 0 to 1 and back
        // to 0 is what makes Update start again and choose side and target anew. In the third case
        // the yaw is nearly opposite to the beam's heading 0, so side 2 is taken and the target is
        // 0 + pi.
        player->supportPosition = c.position;
        Face(c.yaw);
        BeamBalance::Update(State(), agent);
        EXPECT_EQ(State().segmentIndex, static_cast<int32_t>(c.position)) << c.what;
        EXPECT_EQ(player->beamSide, c.side) << c.what;
        EXPECT_NEAR(State().targetHeading, c.target, 1e-5f) << c.what;
    }
    // The turn started facing away to the right of the beam takes the
    // mirrored side, and a mode-2 graph is mirrored.
    Processor()->blendType = 2;
    // The player still faces pi - 0.2 with a target of pi from the last case. The final argument
    // marks the first frame of the turn, the one in which the mirror is chosen.
    BeamBalance::UpdateTurn(State(), agent, true);
    EXPECT_NE(Processor()->flags & kAnimProcessorUseMarkerB, 0u);
    EXPECT_NE(Processor()->flags & kAnimProcessorMirrorTaken, 0u);
    EXPECT_EQ(State().mirrored, 1);
}

TEST_F(BeamWalk, BeginOffTheBeamsSegmentsChangesNothing) {
    BeamBalance::Update(State(), agent);
    // Copied after an update, so the fields compared below belong to a segment that has been
    // started.
    const BeamBalanceState before = State();
    player->supportPosition = 7.0f;   // the beam has three segments
    BeamBalance::Begin(State(), agent);
    EXPECT_EQ(State().segmentIndex, before.segmentIndex);
    EXPECT_EQ(State().targetHeading, before.targetHeading);
    EXPECT_EQ(State().driftRate, before.driftRate);
    player->m_support = nullptr;
    BeamBalance::Begin(State(), agent);
    EXPECT_EQ(State().segmentIndex, before.segmentIndex);
}

// Modes 0 and 5 leave both parameters alone, 7 takes the lean in the first, and 23 adds the slope
// in the second, -1 for this climb of 45 degrees. Modes 2 and 3 stand for the others, where
// parameters and lean are zeroed.
TEST_F(BeamWalk, TheBalanceWritesTheParametersByGraphModeAndZeroesThemInOthers) {
    Tuning().rateBounds[0] = Tuning().rateBounds[1] = 0.0f;
    player->supportPosition = 2.5f;   // the sloped segment, walked up
    Face(kPi / 2);
    struct Case {
        uint8_t mode;
        float p0, p1;   // expected; 0.25 untouched
        float lean;
    } cases[] = {
        {0, 0.25f, 0.25f, 0.6f}, {5, 0.25f, 0.25f, 0.6f}, {7, 0.6f, 0.25f, 0.6f},
        {23, 0.6f, -1.0f, 0.6f}, {2, 0.0f, 0.0f, 0.0f},   {3, 0.0f, 0.0f, 0.0f},
    };
    Stick(kPi / 2);   // along the beam: no danger
    for (const Case& c : cases) {
        State() = BeamBalanceState{};
        // Begin comes before the lean parameter is set, so the update below finds its segment
        // already started and does not start it over.
        BeamBalance::Begin(State(), agent);
        State().leanParam = 0.6f;
        Processor()->blendType = c.mode;
        // 0.25 is none of the values the balance writes here, so finding it afterwards proves that
        // a parameter was not touched.
        Processor()->blendParams[0] = Processor()->blendParams[1] = 0.25f;
        BeamBalance::Update(State(), agent);
        EXPECT_FLOAT_EQ(Processor()->blendParams[0], c.p0) << int(c.mode);
        EXPECT_FLOAT_EQ(Processor()->blendParams[1], c.p1) << int(c.mode);
        EXPECT_FLOAT_EQ(State().leanParam, c.lean) << int(c.mode);
    }
}

TEST_F(BeamWalk, TheTurnWritesModesTwoFiveAndSevenAndLeavesOthers) {
    player->supportPosition = 2.5f;   // the sloped segment, heading pi/2
    // The stick is 0.5 radians off the beam and the speed is that angle over a quarter turn, about
    // 0.318. The state holds it as negative, for the right of the beam, while the graph parameters
    // are expected positive.
    const float speed = 0.5f / (kPi / 2);
    struct Case {
        uint8_t mode;
        float p0, p1;   // the first frame zeroes both before the output
        bool mirrors;
    } cases[] = {
        {2, speed, 0.0f, true}, {7, -1.0f, speed, false}, {5, -1.0f, speed, true},
        {0, 0.0f, 0.0f, false}, {23, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        State() = BeamBalanceState{};
        Face(kPi / 2);
        BeamBalance::Begin(State(), agent);
        // Turned only after Begin. Begin saw the player facing along the beam and took pi/2 as the
        // target, so the 0.3 counts as a turn away from it.
        Face(kPi / 2 - 0.3f);   // to the right of the beam: the mirrored side
        // The flags live in the processor and outlast a case. Mode 2 sets both, and mode 7 right
        // after it expects neither.
        Processor()->flags &= ~(kAnimProcessorUseMarkerB | kAnimProcessorMirrorTaken);
        Processor()->blendType = c.mode;
        Processor()->blendParams[0] = Processor()->blendParams[1] = 0.25f;
        Stick(kPi / 2 - 0.5f);
        BeamBalance::UpdateTurn(State(), agent, true);
        EXPECT_NEAR(State().turnSpeed, -speed, 1e-5f) << int(c.mode);
        EXPECT_NEAR(Processor()->blendParams[0], c.p0, 1e-5f) << int(c.mode);
        EXPECT_NEAR(Processor()->blendParams[1], c.p1, 1e-5f) << int(c.mode);
        EXPECT_EQ((Processor()->flags & kAnimProcessorUseMarkerB) != 0, c.mirrors) << int(c.mode);
        EXPECT_EQ((Processor()->flags & kAnimProcessorMirrorTaken) != 0, c.mirrors) << int(c.mode);
        if (c.mode == 0 || c.mode == 23) {
            Processor()->blendParams[0] = Processor()->blendParams[1] = 0.25f;
            // Zeroing both parameters belongs to the first frame of a turn. With false, a mode
            // that has no output of its own keeps the 0.25.
            BeamBalance::UpdateTurn(State(), agent, false);
            EXPECT_EQ(Processor()->blendParams[0], 0.25f) << "later frames leave mode " << int(c.mode);
            EXPECT_EQ(Processor()->blendParams[1], 0.25f) << int(c.mode);
        }
    }
}

// Facing exactly along the beam with a full turn speed completes the half turn: side 1 becomes 2,
// the target moves from 0 to pi, and the foot becomes 3 less its old value, so 1 and 2 swap and 3
// gives 0. At 0.05 radians off nothing changes yet.
TEST_F(BeamWalk, AHalfTurnCompletesFlipsTheSideAndTheFootAndKeepsTurning) {
    struct Case {
        const char* what;
        float yawOff;   // from the beam's heading
        int32_t foot, footAfter;
        bool completes;
    } cases[] = {
        {"left foot", 0.0f, 1, 2, true},
        {"right foot", 0.0f, 2, 1, true},
        {"no foot", 0.0f, 3, 0, true},
        {"not yet facing the beam", 0.05f, 1, 1, false},
    };
    for (const Case& c : cases) {
        State() = BeamBalanceState{};
        player->supportPosition = 0.5f;
        Face(0.0f);
        BeamBalance::Begin(State(), agent);
        Face(c.yawOff);
        player->footSupport = c.foot;
        Processor()->blendType = 0;
        State().turnSpeed = 1.0f;
        // Measured from heading 0 the stick is 100 degrees away, past a quarter turn, so the speed
        // stays at 1. Measured from the new target of 180 it is -80 degrees, which gives the -80 /
        // 90 expected below.
        Stick(100.0f * kDeg);
        BeamBalance::UpdateTurn(State(), agent, false);
        EXPECT_EQ(player->footSupport, c.footAfter) << c.what;
        if (c.completes) {
            EXPECT_EQ(player->beamSide, 2) << c.what;
            EXPECT_NEAR(State().targetHeading, kPi, 1e-5f) << c.what;
            EXPECT_NEAR(State().turnedHeading, kPi, 1e-5f) << c.what;
            // The speed went through -1 and moves on toward the 80 degrees left.
            EXPECT_NEAR(State().turnSpeed, -80.0f / 90.0f, 1e-4f) << c.what;
        } else {
            EXPECT_EQ(player->beamSide, 1) << c.what;
            EXPECT_EQ(State().targetHeading, 0.0f) << c.what;
            EXPECT_FLOAT_EQ(State().turnSpeed, 1.0f) << c.what;
        }
    }
}

TEST_F(BeamWalk, TheStickAngleRelativeToTheBeam) {
    State().targetHeading = kPi / 2;
    State().lastStickAngle = 0.3f;
    struct Case {
        const char* what;
        float heading, magnitude;
        bool lateral;
        float angle;
    } cases[] = {
        {"released", 0.0f, 0.0f, false, 0.3f},
        {"full angle", kPi / 2 + 0.4f, 1.0f, false, 0.4f},
        {"lateral, half pushed", kPi / 2 + 1.0f, 0.5f, true, std::asin(0.5f * std::sin(1.0f))},
        {"lateral, pulled back to the left", kPi / 2 + 2.5f, 1.0f, true, -qel::AngleWrapPi(std::asin(std::sin(2.5f)) + kPi)},
    };
    for (const Case& c : cases) {
        Stick(c.heading, c.magnitude);
        EXPECT_NEAR(BeamBalance::GetInputAngle(State(), agent, c.lateral), c.angle, 1e-5f) << c.what;
    }
    Stick(kPi / 2 + 1.0f, 0.5f);
    EXPECT_NEAR(BeamBalance::GetInputHeading(State(), agent, true), std::asin(0.5f * std::sin(1.0f)) + kPi / 2, 1e-5f);
    EXPECT_NEAR(BeamBalance::GetInputHeading(State(), agent, false), kPi / 2 + 1.0f, 1e-5f);
    Release();
    State().lastStickHeading = 2.0f;
    EXPECT_EQ(BeamBalance::GetInputHeading(State(), agent, true), 2.0f);
}

TEST_F(BeamWalk, TheMarkupKindChoosesTheTuningBlock) {
    EXPECT_EQ(BeamBalance::GetTuning(State(), agent), &ObjectData()->beamTuning[0]);
    player->m_support = nullptr;
    EXPECT_EQ(BeamBalance::GetTuning(State(), agent), &ObjectData()->beamTuning[0]);
}

TEST_F(BeamWalk, AMovedBeamRealignsTheHeadingAndTheStoredDirection) {
    BeamBalance::Begin(State(), agent);
    // Cleared so that the -1 found in y at the end can only have been stored by Realign.
    player->segmentDirection = qel::Vector4(0, 0, 0, 0);
    BeamBalance::Realign(State(), agent);
    EXPECT_EQ(player->segmentDirection.x, 0.0f) << "an unchanged heading stores nothing";
    State().targetHeading = 1.0f;   // as if the beam had turned under the player
    BeamBalance::Realign(State(), agent);
    // Heading and direction are taken again from the segment the player stands on: (0, -200, 0)
    // has heading 0 and the unit direction (0, -1, 0).
    EXPECT_NEAR(State().targetHeading, 0.0f, 1e-6f);
    EXPECT_NEAR(player->segmentDirection.x, 0.0f, 1e-6f);
    EXPECT_NEAR(player->segmentDirection.y, -1.0f, 1e-6f);
}

// Each case would put a zero divisor or an empty range into the balance: 20 - 20 for the danger
// band, a limit of 0 under the danger time, and bounds whose low end is above the high one.
TEST_F(BeamWalk, BrokenTuningKeepsEveryValueFinite) {
    struct Case {
        const char* what;
        float safe, maxDev;
        int16_t dangerTime;
        bool reversedBounds;
    } cases[] = {
        {"a danger band of no width", 20.0f, 20.0f, 10000, false},
        {"a danger limit of 0", 20.0f, 40.0f, 0, false},
        {"bounds reversed", 20.0f, 40.0f, 10000, true},
    };
    for (const Case& c : cases) {
        Tuning().safeDeviation = c.safe;
        Tuning().maxDeviation = c.maxDev;
        Tuning().dangerTime = c.dangerTime;
        Tuning().rateBounds[0] = Tuning().rateBounds[1] = 0.0f;
        // A danger limit of 0 under the lean-limit rule: no fall, the danger
        // fraction counts whole.
        ObjectData()->beamFlags = c.dangerTime == 0 ? kBeamFlagFallAtLimit : 0;
        if (c.reversedBounds) {
            Tuning().rateBounds[0] = 2.0f;
            Tuning().rateBounds[1] = -1.0f;
            Tuning().driftTimeBounds[0] = 30;
            Tuning().driftTimeBounds[1] = 3;
        }
        // Gives the lean parameter a velocity, so that paramVelocity and leanParam really change
        // during the 60 frames checked.
        ObjectData()->beamParamAccel = 0.1f;
        State() = BeamBalanceState{};
        BeamBalance::Update(State(), agent);
        Frames(20);
        Stick(25.0f * kDeg);
        for (int32_t i = 0; i < 60; ++i) {
            BeamBalance::Update(State(), agent);
            ASSERT_TRUE(Finite(State())) << c.what << " frame " << i;
        }
        if (c.dangerTime == 0) {
            EXPECT_EQ(State().fallFlag, 0) << c.what;
            // excess (25 - 20) / 20 on side 1, plus half the whole fraction.
            EXPECT_NEAR(State().leanTarget, -0.25f - 0.5f, 1e-5f) << c.what;
        }
    }
}

// The turn is the larger of the limit and the lean's share of the reach. A lean of 0.1 gives 0.1 x
// 30 = 3 degrees, so the limit of 10 applies, its sign set by the mirror. A lean of 1 gives 30 and
// turns that way itself.
TEST_F(BeamWalk, TheLeanYawTurnsByTheLimitOrByTheLeansReach) {
    PlayerObjectData* d = ObjectData();
    d->beamYawLimit = 10.0f;
    d->beamYawReach = 30.0f;
    Face(1.0f);
    struct Case {
        const char* what;
        uint8_t flags, mirrored;
        float leanParam, yaw;
    } cases[] = {
        {"a small lean turns by the limit, away when not mirrored", kBeamFlagLeanYaw, 0, 0.1f, 1.0f - 10.0f * kDeg},
        {"mirrored, toward", kBeamFlagLeanYaw, 1, 0.1f, 1.0f + 10.0f * kDeg},
        {"a whole lean turns by the reach", kBeamFlagLeanYaw, 0, 1.0f, 1.0f + 30.0f * kDeg},
        {"without the flag the stick heading", 0, 0, 1.0f, 2.5f},
    };
    Stick(2.5f);
    for (const Case& c : cases) {
        d->beamFlags = c.flags;
        State().mirrored = c.mirrored;
        State().leanParam = c.leanParam;
        EXPECT_NEAR(BeamBalance::StoreLeanYaw(State(), agent), c.yaw, 1e-5f) << c.what;
    }
}

TEST_F(BeamWalk, TheRatePropertySetsThePlaybackRateAtLeastAThousandth) {
    struct Case {
        const char* what;
        bool present;
        float value, rate;
    } cases[] = {
        {"no property", false, 0.0f, 1.0f},
        {"a rate", true, 2.5f, 2.5f},
        {"zero", true, 0.0f, 0.001f},
        {"negative", true, -3.0f, 0.001f},
    };
    for (const Case& c : cases) {
        Build(c.present ? std::vector<SCProperty>{Float(26, c.value)} : std::vector<SCProperty>{}, {});
        // A rate of 7 is in place beforehand, so the 1 expected without the property shows that
        // the function sets the rate and does not merely leave it.
        Processor()->SetPlaybackRate(7.0f);
        PSCAF_Anim_RateFromProperty(agent);
        EXPECT_FLOAT_EQ(Processor()->GetPlaybackRate(), c.rate) << c.what;
    }
    // Both agents run it in their four entry slots.
    for (int32_t slot : {0, 1}) {
        // A row with id 0 ends the table. Without this flag a table lacking row 72 would pass, as
        // the checks in the loop would not run at all.
        bool found = false;
        for (const SCActivityRow* row = PLAYER_GetActivityTable(slot); row->id != 0; ++row) {
            if (row->id != 72) continue;
            found = true;
            EXPECT_EQ(row->afterEnter, &PSCAF_Anim_RateFromProperty);
            EXPECT_EQ(row->afterEnterShared, &PSCAF_Anim_RateFromProperty);
            EXPECT_EQ(row->enter, &PSCAF_Anim_RateFromProperty);
            EXPECT_EQ(row->enterShared, &PSCAF_Anim_RateFromProperty);
        }
        EXPECT_TRUE(found) << slot;
    }
}

TEST_F(BeamWalk, AgentZeroRunsTheBalanceRows) {
    struct Case {
        int32_t id;
        SCActivityFunction exit, perFrame;
    } cases[] = {
        {9, &PSCAF_ClearBodyBlends, &PSCAF_P_Beam_Turn},
        {39, &PSCAF_X_Beam_ClearFall, &PSCAF_P_Beam_Balance},
        {41, nullptr, &PSCAF_P_Beam_Realign},
    };
    for (const Case& c : cases) {
        // Counted instead of flagged, so that a missing row and a doubled one both fail.
        int32_t found = 0;
        for (const SCActivityRow* row = PLAYER_GetActivityTable(0); row->id != 0; ++row) {
            if (row->id != c.id) continue;
            ++found;
            EXPECT_EQ(row->exit, c.exit) << c.id;
            EXPECT_EQ(row->perFrame, c.perFrame) << c.id;
        }
        EXPECT_EQ(found, 1) << c.id;
    }
    State().fallFlag = 1;
    PSCAF_X_Beam_ClearFall(agent);
    EXPECT_EQ(State().fallFlag, 0);
}

TEST_F(BeamWalk, ThePushBackFollowsTheInstancesForwardAxis) {
    struct Case {
        const char* what;
        float yaw;
        Vector3 push;
    } cases[] = {
        {"heading 0", 0.0f, Vector3(0, -1, 0)},
        {"heading pi/2", kPi / 2, Vector3(1, 0, 0)},
        {"heading pi", kPi, Vector3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        Face(c.yaw);
        // All four components are filled with 9, so one that the function does not write shows up
        // in the checks.
        agent->motion.pushVector = qel::Vector4(9, 9, 9, 9);
        PSCAF_A_Move_SetPushBack(agent);
        const qel::Vector4& v = agent->motion.pushVector;
        EXPECT_NEAR(v.x, c.push.x, 1e-6f) << c.what;
        EXPECT_NEAR(v.y, c.push.y, 1e-6f) << c.what;
        EXPECT_EQ(v.z, 0.0f) << c.what;
    }
    // With bones the world matrix's negated second row, tilt included.
    qel::Matrix4 bones[2];
    // The second row becomes (0.6, 0, -0.8), a vector of length 1, and its negation (-0.6, 0, 0.8)
    // is the push expected below.
    bones[0].m[1][1] = 0.0f;
    bones[0].m[1][0] = 0.6f;
    bones[0].m[1][2] = -0.8f;
    m_owner.boneMatrices = bones;
    PSCAF_A_Move_SetPushBack(agent);
    // The bones are a local array, so the owner must not keep the pointer beyond this call.
    m_owner.boneMatrices = nullptr;
    EXPECT_FLOAT_EQ(agent->motion.pushVector.x, -0.6f);
    EXPECT_FLOAT_EQ(agent->motion.pushVector.y, 0.0f);
    EXPECT_FLOAT_EQ(agent->motion.pushVector.z, 0.8f);
    bool found = false;
    for (const SCActivityRow* row = PLAYER_GetActivityTable(0); row->id != 0; ++row)
        if (row->id == 82) found = row->afterEnter == &PSCAF_A_Move_SetPushBack;
    EXPECT_TRUE(found);
}

TEST_F(BeamWalk, LeavingAStateOfRowTwentyEightClearsTheMoveValue) {
    agent->motion.moveSpeed = 3.5f;
    const SCActivityRow* found = nullptr;
    for (const SCActivityRow* row = PLAYER_GetActivityTable(0); row->id != 0; ++row)
        if (row->id == 28) found = row;
    // The assertions stop the test before a null row or exit slot could be called through.
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->exit, nullptr);
    found->exit(agent);
    EXPECT_EQ(agent->motion.moveSpeed, 0.0f);
}

}  // namespace

namespace {

TEST_F(BeamWalk, TheBalanceStartsAfreshOnEntryAndIsClearedByTheResetRow) {
    // Stale values in flag, lean and heading show that the start clears the record before it
    // begins on the segment underfoot.
    State().fallFlag = 1;
    State().lean = 3.0f;
    State().targetHeading = 1.0f;
    PSCAF_A_Balance_Start(agent);
    EXPECT_EQ(State().fallFlag, 0);
    EXPECT_EQ(State().lean, 0.0f);
    EXPECT_EQ(State().segmentIndex, 0);
    // A heading of 0 or more means that a segment was started. Off the beam, further down, the
    // same field reads -1.
    EXPECT_GE(State().targetHeading, 0.0f);
    EXPECT_EQ(State().mirrored, 0);
    // Off any beam the start clears and draws nothing.
    player->m_support = nullptr;
    State().fallFlag = 1;
    PSCAF_A_Balance_Start(agent);
    EXPECT_EQ(State().targetHeading, -1.0f);
    EXPECT_EQ(State().fallFlag, 0);
    // Row 40 clears the record in its four entry slots.
    const SCActivityRow* reset = nullptr;
    for (const SCActivityRow* row = PLAYER_GetActivityTable(0); row->id != 0; ++row)
        if (row->id == 40) reset = row;
    ASSERT_NE(reset, nullptr);
    State().fallFlag = 1;
    State().segmentIndex = 4;
    reset->enter(agent);
    EXPECT_EQ(State().fallFlag, 0);
    EXPECT_EQ(State().segmentIndex, -1);
    // Row 39 keeps its balance and fall slots beside the new ones.
    for (const SCActivityRow* row = PLAYER_GetActivityTable(0); row->id != 0; ++row) {
        if (row->id != 39) continue;
        EXPECT_EQ(row->afterEnter, &PSCAF_A_Balance_Start);
        EXPECT_EQ(row->afterEnterShared, &PSCAF_B_Balance_Update);
        EXPECT_EQ(row->exit, &PSCAF_X_Beam_ClearFall);
        EXPECT_EQ(row->perFrame, &PSCAF_P_Beam_Balance);
    }
}

// The sway start keeps the stick heading it found as the one the balance
// reads once the stick is let go; the sway's tuning and input are the
// balance's own.
TEST_F(BeamWalk, TheSwayStartKeepsTheStickHeadingItFoundForAReleasedStick) {
    Stick(1.2f, 1.0f);
    // Set before the start, which takes the mirror from the processor's flag: mirrored is expected
    // to be 1 afterwards.
    m_owner.anim->GetProcessor(0)->flags |= kAnimProcessorUseMarkerB;
    State().fallFlag = 1;
    BalanceSway_Start(State(), agent);
    EXPECT_EQ(State().fallFlag, 0);
    EXPECT_EQ(State().mirrored, 1);
    EXPECT_EQ(State().segmentIndex, 0);
    EXPECT_NEAR(State().lastStickHeading, 1.2f, 1e-6f);
    EXPECT_NEAR(BalanceSway_Input(agent, false), 1.2f, 1e-6f);
    Stick(0.5f, 1.0f);
    EXPECT_NEAR(BalanceSway_Input(agent, false), 0.5f, 1e-6f) << "a pushed stick is read as it is";
    Release();
    // The reading of 0.5 just before did not replace the kept heading, so letting go gives back
    // the 1.2 present at the start.
    EXPECT_NEAR(BalanceSway_Input(agent, true), 1.2f, 1e-6f) << "released: the heading the start kept";
    EXPECT_EQ(BalanceSway_TuningFor(agent), BeamBalance::GetTuning(State(), agent));
    EXPECT_EQ(BalanceSway_TuningFor(nullptr), nullptr);
    m_owner.anim->GetProcessor(0)->flags &= ~kAnimProcessorUseMarkerB;
}

// When the mirror flips, lean and drift change sign and the slope does not. Mode 7 is then given
// the lean, 23 lean and slope, 0 and 5 nothing, while in mode 12 state and parameters go to zero.
TEST_F(BeamWalk, AMirrorChangeNegatesTheLeanAndDriftAndWritesThemByTheGraphsMode) {
    struct Case {
        uint8_t mode;
        float lean, drift, slope;   // after the change
        float params[2];            // the processor's blend parameters after it
    } cases[] = {
        {7, -0.5f, -0.2f, 0.3f, {-0.5f, 9.0f}},
        {23, -0.5f, -0.2f, 0.3f, {-0.5f, 0.3f}},
        {0, -0.5f, -0.2f, 0.3f, {9.0f, 9.0f}},
        {5, -0.5f, -0.2f, 0.3f, {9.0f, 9.0f}},
        {12, 0.0f, 0.0f, 0.0f, {0.0f, 0.0f}},
    };
    AnimProcessor* processor = m_owner.anim->GetProcessor(0);
    for (const Case& c : cases) {
        State() = BeamBalanceState{};
        State().leanParam = 0.5f;
        State().driftRate = 0.2f;
        State().slopeParam = 0.3f;
        processor->blendType = c.mode;
        // 9 marks parameters that were not written, as no mode here produces that value.
        processor->blendParams[0] = processor->blendParams[1] = 9.0f;
        // The same mirror as last frame changes nothing.
        processor->flags &= ~kAnimProcessorUseMarkerB;
        PSCAF_B_Balance_Update(agent);
        EXPECT_EQ(State().leanParam, 0.5f) << int(c.mode);
        EXPECT_EQ(processor->blendParams[0], 9.0f) << int(c.mode);
        // Now the processor's flag differs from the mirror the state remembers, and this
        // difference is what triggers the sign change.
        processor->flags |= kAnimProcessorUseMarkerB;
        PSCAF_B_Balance_Update(agent);
        EXPECT_EQ(State().mirrored, 1) << int(c.mode);
        EXPECT_FLOAT_EQ(State().leanParam, c.lean) << int(c.mode);
        EXPECT_FLOAT_EQ(State().driftRate, c.drift) << int(c.mode);
        EXPECT_FLOAT_EQ(State().slopeParam, c.slope) << int(c.mode);
        EXPECT_FLOAT_EQ(processor->blendParams[0], c.params[0]) << int(c.mode);
        EXPECT_FLOAT_EQ(processor->blendParams[1], c.params[1]) << int(c.mode);
    }
    processor->flags &= ~kAnimProcessorUseMarkerB;
}

}  // namespace
