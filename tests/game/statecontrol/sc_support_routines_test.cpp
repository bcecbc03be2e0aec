// The state control's small support routines: both-agent property reads, the
// registry defaults of properties 8 and 27, the lean blend, the mirror switch,
// the downhill direction, clearance rays, the vector rejection, the rope
// angle, the property-215 record choice, markup timers, two expression
// natives and the inventory switching helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "anim/expr_evaluator.h"
#include "data/objects/object_tracker.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_object_check.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_properties.h"
#include "game/statecontrol/sc_support_routines.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "instance/markup/markup_item.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/test_player_object.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "game/player/player_expr_table.h"

namespace {

// Checks the state control's support routines one by one against small tables of inputs and
// results. The SupportRoutines fixture gives the player an object and an animation of known
// length, so that playback rates and track times can be worked out by hand; SupportInventory adds
// a pooled item whose handlers log messages and answer queries. Tests set state directly on the
// agents' links, the player or the processor, call one routine and read the result back. Links,
// tracks and global hooks hold pointers to test data, so they are cleared before that data goes.
constexpr float kSupportPi = 3.14159265358979f;

// Only the two fields that give the length are set: keys times frame time, so 10 keys of 100 last
// 1000. The rest stays zero.
AnimationData SupportAnimation(uint16_t keys) {
    AnimationData a{};
    a.keyCount = keys;
    a.frameTime = 100;
    return a;
}

// Builds on the activity fixture by adding object data and an animated processor. The track
// borrows m_animation, a member of the fixture, so SetUp and TearDown have to pair up around it.
class SupportRoutines : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        PlaceTestPlayerObject(m_objectData, m_object, "support_player");
        instance->object = &m_object;
        // The data is looked up through the instance's object, so the object must be set first.
        agent->objectData = PLAYER_GetObjectData(instance);
        instance->anim = AnimComponent::Create(2, instance);
        processor = instance->anim->GetProcessor(0);
        // Ten keys of 100: the current animation lasts 1000.
        m_animation = SupportAnimation(10);
        processor->GetTrack(processor->currentTrack)->animation = &m_animation;
    }
    void TearDown() override {
        // The animation belongs to the fixture and not to the component, so the track lets go of
        // it before the component is destroyed.
        processor->GetTrack(processor->currentTrack)->animation = nullptr;
        AnimComponent::Destroy(instance->anim);
        instance->anim = nullptr;
        instance->object = nullptr;
        player->m_support = nullptr;
        player->m_flags = 0;
        PlayerActivities::TearDown();
    }
    // The lookup gives const data; the cast lets a test write its own tuning into the fixture's
    // object.
    PlayerObjectData& Data() { return *const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)); }
    // Looked up afresh on each call, so it follows currentTrack if a routine changes it.
    AnimTrack* Current() { return processor->GetTrack(processor->currentTrack); }

    AnimProcessor* processor = nullptr;
    AnimationData m_animation{};

private:
    SCTestData m_objectData;
    ObjectTrackerEntry m_object{};
};

// With a value on one agent only, that value answers for both; with two values both must be true,
// so on and off give false. With none, the low byte of the id decides: 25 is true, while 256 has
// low byte 0 and is false.
TEST_F(SupportRoutines, BothAgentsTakeTheOthersValueAndWithNeitherTheIdDecides) {
    SCProperty on{25, 2, 1}, off{25, 2, 0};
    struct Case {
        const SCProperty* first;
        const SCProperty* second;
        int32_t id;
        bool expected;
    } cases[] = {
        {nullptr, nullptr, 25, true},     // no value anywhere: an id in use counts as true
        {nullptr, nullptr, 256, false},   // low byte 0
        {&off, nullptr, 25, false},       // agent 1 takes agent 0's false
        {nullptr, &on, 25, true},         // agent 0 takes agent 1's true
        {&on, &off, 25, false},
        {&on, &on, 25, true},
    };
    for (const Case& c : cases) {
        // Links are indexed by the low byte, so id 256 uses slot 0.
        const int32_t slot = c.id & 0xFF;
        agent->links[slot].propertyValue = c.first;
        upper->links[slot].propertyValue = c.second;
        EXPECT_EQ(PlayerSC_BothAgentsPropertyTrue(agent, c.id), c.expected) << c.id;
        EXPECT_EQ(PlayerSC_BothAgentsPropertyTrue(upper, c.id), c.expected) << "either agent asks alike";
        agent->links[slot].propertyValue = upper->links[slot].propertyValue = nullptr;
    }
}

TEST_F(SupportRoutines, ReadPropertyIntLeavesTheOutputAloneWithoutAValue) {
    // 77 is a marker: a failed read must leave it, so callers can preset a default.
    int32_t out = 77;
    EXPECT_FALSE(PlayerSC_ReadPropertyInt(&agent->links[40], &out));
    EXPECT_EQ(out, 77);
    Value(40, 7, 12);
    EXPECT_TRUE(PlayerSC_ReadPropertyInt(&agent->links[40], &out));
    EXPECT_EQ(out, 12);
}

// The word times 100 is the wanted duration and the rate is 1000 divided by it: 5 gives 1000 / 500
// = 2, and 20 gives 1000 / 2000 = 0.5. Both limits are allowed. The rows depend on their order,
// since a rejected rate leaves the one before it: 4 keeps the initial 1.0 and 25 keeps the 0.5 set
// by 20.
TEST_F(SupportRoutines, AnimDurationSetsOnlyRatesWithinHalfToDoubleButAlwaysStoresTheWord) {
    processor->SetPlaybackRate(1.0f);
    struct Case {
        uint32_t hundredths;
        float rate;
    } cases[] = {
        {4, 1.0f},   // 1000 / 400 = 2.5: above 2, the rate stays
        {5, 2.0f},   // exactly 2
        {20, 0.5f},  // exactly 0.5
        {25, 0.5f},  // 0.4: below, the last rate stays
        {10, 1.0f},
    };
    for (const Case& c : cases) {
        SCProperty item{27, 7, c.hundredths};
        agent->links[27].property(agent, &item);
        EXPECT_FLOAT_EQ(Current()->rate, c.rate) << c.hundredths;
        // Stored even for 4 and 25, whose rates were rejected.
        EXPECT_EQ(agent->motion.oneShotDuration, static_cast<int32_t>(c.hundredths));
        EXPECT_EQ(agent->links[27].propertyValue, &item) << "the value is stored";
    }
    SCProperty off{27, 2, 0};
    agent->links[27].property(agent, &off);
    // A false bool clears the stored duration, while the rate still reads 1.0 as after the last
    // row.
    EXPECT_EQ(agent->motion.oneShotDuration, 0);
    EXPECT_FLOAT_EQ(Current()->rate, 1.0f);
    agent->links[27].propertyValue = nullptr;
}

TEST_F(SupportRoutines, PropertyEightSetsTrackBitThreeOnlyForATrueBool) {
    SCProperty on{8, 2, 1}, off{8, 2, 0}, number{8, 7, 1};
    // Sets the bit first, so the integer that follows has something to clear.
    agent->links[8].property(agent, &on);
    EXPECT_NE(Current()->flags & 0x8u, 0u);
    agent->links[8].property(agent, &number);
    EXPECT_EQ(Current()->flags & 0x8u, 0u) << "an integer is not a true bool";
    // Set once more, so that the false bool is tested against a set bit too.
    agent->links[8].property(agent, &on);
    agent->links[8].property(agent, &off);
    EXPECT_EQ(Current()->flags & 0x8u, 0u);
    EXPECT_EQ(agent->links[8].propertyValue, &off);
    agent->links[8].propertyValue = nullptr;
}

// From 70 to 110 degrees the blend climbs from -1 to 1, passing 0 at 90: at 80 it is -1 + 2 * 10 /
// 40 = -0.5. Around 270 it runs the other way, from 0.5 at 260 down to -1 at 290. At 60, 180 and
// 300, outside both bands, it is 0.
TEST_F(SupportRoutines, TheLeanBlendFollowsItsBands) {
    struct Case {
        float angle;
        float blend;
    } cases[] = {{60.0f, 0.0f},  {70.0f, -1.0f}, {80.0f, -0.5f},  {90.0f, 0.0f},  {100.0f, 0.5f},
                 {110.0f, 1.0f}, {180.0f, 0.0f}, {260.0f, 0.5f},  {270.0f, 0.0f}, {280.0f, -0.5f},
                 {290.0f, -1.0f}, {300.0f, 0.0f}};
    for (const Case& c : cases) {
        // 9 is no valid blend, so an expected 0 proves that the routine wrote it and did not just
        // skip the angle.
        processor->blendParams[0] = 9.0f;
        agent->motion.leanAngle = c.angle;
        PlayerSC_AngleBandBlend(agent);
        EXPECT_FLOAT_EQ(processor->blendParams[0], c.blend) << c.angle;
    }
    // A band of no width gives its upper value rather than dividing by 0.
    EXPECT_TRUE(PlayerSC_BandRamp(0.75f, processor, 5.0f, 5.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(processor->blendParams[0], 0.75f);
    // 6 lies outside the band from 5 to 5, so the ramp reports that it does not apply.
    EXPECT_FALSE(PlayerSC_BandRamp(0.75f, processor, 6.0f, 5.0f, 5.0f, 0.0f));
}

// A change of mirror adds a quarter of the animation's length to the track time, here 250, and
// wraps at the end. Asking for the state already set must not add it again, or repeated calls
// would make the animation jump.
TEST_F(SupportRoutines, TheMirrorSwitchMovesTheTracksAQuarterOnOnlyWhenItChanges) {
    Current()->time = 900.0f;
    PlayerSC_SetProcessorMirror(processor, false);
    EXPECT_FLOAT_EQ(Current()->time, 900.0f) << "already unmirrored";
    PlayerSC_SetProcessorMirror(processor, true);
    EXPECT_NE(processor->flags & kAnimProcessorUseMarkerB, 0u);
    EXPECT_NE(processor->flags & kAnimProcessorMirrorTaken, 0u) << "the derived bits follow";
    EXPECT_FLOAT_EQ(Current()->time, 150.0f) << "(250 + 900) wrapped at 1000";
    // The extra argument does not force a move either: the processor is already mirrored.
    PlayerSC_SetProcessorMirror(processor, true, true);
    EXPECT_FLOAT_EQ(Current()->time, 150.0f);
    PlayerSC_SetProcessorMirror(processor, false, true);
    EXPECT_EQ(processor->flags & (kAnimProcessorUseMarkerB | kAnimProcessorMirrorTaken), 0u);
    // 150 + 250 = 400, with no wrap; switching back moves the time forward as well and does not
    // undo the first step.
    EXPECT_FLOAT_EQ(Current()->time, 400.0f);
    // Without a current animation the time has nothing to wrap at.
    Current()->animation = nullptr;
    PlayerSC_SetProcessorMirror(processor, true);
    EXPECT_FLOAT_EQ(Current()->time, 400.0f);
    // The flag still changes; only the time step is left out.
    EXPECT_NE(processor->flags & kAnimProcessorUseMarkerB, 0u);
}

TEST_F(SupportRoutines, DownhillIsTheFacingOnLevelGroundAndAlongTheSlopeOtherwise) {
    instance->rotation.z = kSupportPi / 2.0f;
    qel::Vector3 facing;
    // The expected facing comes from the same heading helper, so the test does not depend on which
    // axis heading 0 points along.
    qel::Vector3FromHeading(facing, instance->rotation.z);
    struct Case {
        qel::Vector4 normal;
        qel::Vector3 expected;
    } cases[] = {
        {qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f), facing},
        {qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f), facing},   // no normal
        {qel::Vector4(0.01f, 0.0f, 1.0f, 0.0f), facing},  // under a degree
        {qel::Vector4(0.5f, 0.0f, 0.866f, 0.0f), qel::Vector3(1.0f, 0.0f, 0.0f)},
        {qel::Vector4(0.0f, -0.7f, 0.7f, 0.0f), qel::Vector3(0.0f, -1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        player->groundNormal = c.normal;
        qel::Vector3 out(9.0f, 9.0f, 9.0f);
        PlayerSC_DownhillDirection(out, agent);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(out.z, 0.0f, 1e-6f);
    }
    // A support item that keeps its direction gives the stored one.
    MarkupItem support{};
    support.flags = 0x800000;
    // The support is a local item; TearDown clears the player's pointer to it.
    player->m_support = &support;
    player->supportNormal = qel::Vector4(0.0f, 0.6f, 0.8f, 0.0f);
    qel::Vector3 out;
    PlayerSC_DownhillDirection(out, agent);
    EXPECT_FLOAT_EQ(out.y, 0.6f);
    // The stored direction comes back whole, with its z, where the slope results above are flat.
    EXPECT_FLOAT_EQ(out.z, 0.8f);
}

// The stub is a free function without state of its own, so its log and the ray it should hit are
// globals that each case resets.
std::vector<CollisionRayRecord> g_supportRays;
int32_t g_supportHitRay = -1;
bool SupportRayStub(uint32_t flags, CollisionRayRecord& r, Instance*) {
    EXPECT_EQ(flags, kPlayerClearanceRayFlags);
    g_supportRays.push_back(r);
    // The ray is already in the log, so its index is the size less one. A hit ray of -1 matches
    // none and leaves the way clear.
    return static_cast<int32_t>(g_supportRays.size()) - 1 == g_supportHitRay;
}

// The extents are 10 to each side, 50 to the front and 80 up. With the instance at x = 100 the
// first ray runs from x = 90 to 110 at y = -50 and z = 80. The plain form then takes the side at
// 110 and the Alt form the side at 90. A hit ends the casting, so a hit on ray 1 leaves two rays
// in the log.
TEST_F(SupportRoutines, ClearanceRaysStopAtTheFirstHitAndTakeTheirSidesInOrder) {
    Data().clearanceExtents[0] = 10;
    Data().clearanceExtents[1] = 50;
    Data().clearanceExtents[2] = 80;
    qel::Matrix4 matrix = qel::kMatrix4Identity;
    matrix.m[3][0] = 100.0f;   // the instance stands at x = 100
    SetCollisionRayQueryStub(&SupportRayStub);
    struct Case {
        bool alt;
        int32_t hit;
        bool clear;
        size_t rays;
        float secondX;   // the side the second ray runs up
    } cases[] = {{false, -1, true, 3, 110.0f}, {true, -1, true, 3, 90.0f}, {false, 0, false, 1, 0.0f},
                 {false, 1, false, 2, 110.0f}, {true, 2, false, 3, 90.0f}};
    for (const Case& c : cases) {
        g_supportRays.clear();
        g_supportHitRay = c.hit;
        const bool clear = c.alt ? PlayerSC_ThreeProbeClearanceAlt(instance, matrix)
                                 : PlayerSC_ThreeProbeClearance(instance, matrix);
        EXPECT_EQ(clear, c.clear);
        // An assertion that stops the test, because the lines below index into the log.
        ASSERT_EQ(g_supportRays.size(), c.rays);
        EXPECT_FLOAT_EQ(g_supportRays[0].start.x, 90.0f) << "across the front first";
        EXPECT_FLOAT_EQ(g_supportRays[0].end.x, 110.0f);
        EXPECT_FLOAT_EQ(g_supportRays[0].start.z, 80.0f);
        EXPECT_FLOAT_EQ(g_supportRays[0].start.y, -50.0f);
        if (c.rays > 1) {
            EXPECT_FLOAT_EQ(g_supportRays[1].start.x, c.secondX);
        }
    }
    // Without object data nothing is cast.
    g_supportRays.clear();
    instance->object = nullptr;
    // No data counts as not clear, so a caller does not take the missing extents for free space.
    EXPECT_FALSE(PlayerSC_ThreeProbeClearance(instance, matrix));
    EXPECT_TRUE(g_supportRays.empty());
    // The hook is global and would stay in force for later tests.
    SetCollisionRayQueryStub(nullptr);
}

// Takes away from a its part along b, which need not have length one: for (3, 4, 0) and (2, 0, 0)
// the factor is 6 / 4 = 1.5, the part along b is (3, 0, 0), and (0, 4, 0) is left. A zero b has no
// direction, and dividing by its squared length would give NaN, so a comes back unchanged.
TEST_F(SupportRoutines, TheRejectionKeepsThePartAcrossAndStaysFiniteOnZeroes) {
    const qel::Vector3 zero(0.0f, 0.0f, 0.0f);
    struct Case {
        qel::Vector3 a, b, expected;
    } cases[] = {
        {qel::Vector3(3.0f, 4.0f, 0.0f), qel::Vector3(2.0f, 0.0f, 0.0f), qel::Vector3(0.0f, 4.0f, 0.0f)},
        {qel::Vector3(3.0f, 4.0f, 5.0f), zero, qel::Vector3(3.0f, 4.0f, 5.0f)},   // b zero: a itself
        {qel::Vector3(0.0f, 0.0f, 2.0f), qel::Vector3(0.0f, 0.0f, -1.0f), zero},  // parallel
        {zero, qel::Vector3(1.0f, 0.0f, 0.0f), zero},
        {qel::Vector3(1.0f, 1.0f, 1.0f), qel::Vector3(0.0f, 0.0f, 1.0f), qel::Vector3(1.0f, 1.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        qel::Vector3 out(7.0f, 7.0f, 7.0f);
        PlayerSC_VectorRejection(c.a, out, c.b);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
    }
}

// The angle lies between the line from anchor to end and straight down. An end at (50, 0, 50) is
// 50 across and 50 below the anchor, which makes 45 degrees.
TEST_F(SupportRoutines, TheRopeAngleIsMeasuredFromStraightDown) {
    const qel::Vector3 anchor(0.0f, 0.0f, 100.0f);
    const qel::Vector3 none(0.0f, 0.0f, 0.0f);
    EXPECT_NEAR(PlayerSC_RopeSwingAngleBetween(anchor, qel::Vector3(0.0f, 0.0f, 0.0f), none, 0, 0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(PlayerSC_RopeSwingAngleBetween(anchor, qel::Vector3(50.0f, 0.0f, 50.0f), none, 0, 0.0f),
                kSupportPi / 4.0f, 1e-5f);
    EXPECT_EQ(PlayerSC_RopeSwingAngleBetween(anchor, anchor, none, 0, 0.0f), 0.0f) << "no rope length";
    // With a plane normal along x only the swing in the y-z plane counts.
    const qel::Vector3 end(80.0f, 50.0f, 50.0f);
    // The rope is (80, 50, -50). Without its x part (0, 50, -50) is left, again 45 degrees; the 80
    // along the normal does not count.
    EXPECT_NEAR(PlayerSC_RopeSwingAngleBetween(anchor, end, qel::Vector3(1.0f, 0.0f, 0.0f), 0, 0.0f),
                kSupportPi / 4.0f, 1e-5f);
    // A rope swinging straight along the normal projects to nothing.
    EXPECT_EQ(PlayerSC_RopeSwingAngleBetween(anchor, qel::Vector3(0.0f, 0.0f, 200.0f),
                                             qel::Vector3(0.0f, 0.0f, 1.0f), 0, 0.0f),
              0.0f);
    // Kind 6 measures in the vertical plane of the anchor's facing: a swing
    // across that plane does not count.
    qel::Vector3 ahead;
    qel::Vector3FromHeading(ahead, 0.0f);
    // (y, -x) is the facing turned by a quarter in the horizontal plane. Projected into the
    // facing's plane this rope keeps only its 50 down, so the angle is 0.
    const qel::Vector3 acrossEnd = anchor + qel::Vector3(ahead.y * 50.0f, -ahead.x * 50.0f, -50.0f);
    EXPECT_NEAR(PlayerSC_RopeSwingAngleBetween(anchor, acrossEnd, none, 6, 0.0f), 0.0f, 1e-5f);
    const qel::Vector3 aheadEnd = anchor + qel::Vector3(ahead.x * 50.0f, ahead.y * 50.0f, -50.0f);
    EXPECT_NEAR(PlayerSC_RopeSwingAngleBetween(anchor, aheadEnd, none, 6, 0.0f), kSupportPi / 4.0f, 1e-5f);
}

// The choice looks at found; the tag only tells the test which record came back.
struct SupportContact {
    int32_t tag = 0;
    bool found = false;
};

// Values 2, 3 and 4 ask for alt, below and aux in the order of the arguments, and other values
// give the standard record. A record that was asked for but not found falls back to standard too,
// as 3 does here. The property may sit on either agent.
TEST_F(SupportRoutines, PropertyTwoFifteenChoosesAFoundRecordOrTheDefault) {
    const SupportContact standard{1, true}, alt{2, true}, below{3, false}, aux{4, true};
    struct Case {
        Agent* on;
        int32_t value;
        int32_t tag;
    } cases[] = {{nullptr, 0, 1}, {agent, 2, 2}, {agent, 3, 1} /* not found */, {agent, 4, 4},
                 {agent, 5, 1},   {upper, 4, 4} /* agent 1 alone */};
    for (const Case& c : cases) {
        SCProperty p{215, 7, static_cast<uint32_t>(c.value)};
        if (c.on != nullptr) c.on->links[215].propertyValue = &p;
        EXPECT_EQ(PlayerSC_TuningBlockByProperty215(instance, standard, alt, below, aux)->tag, c.tag) << c.value;
        if (c.on != nullptr) c.on->links[215].propertyValue = nullptr;
    }
    // Compares addresses: the result points at the caller's own record, not at a copy, and lasts
    // only as long as that record.
    EXPECT_EQ(PlayerSC_TuningBlockByProperty215(nullptr, standard, alt, below, aux), &standard);
}

// The clock is in milliseconds but stamp and limit count frames at 30 a second: 1000 ms is frame
// 30, and a stamp of 25 makes 5 frames gone. The comparison is strict, so 5 is within a limit of
// 10 but not within a limit of 5.
TEST_F(SupportRoutines, AMarkupTimerRunsWhileItsItemIsEnabledAndBelowTheLimit) {
    MarkupItem item{};
    PlayerMarkupTimer timer{};
    gGT.gameTimeMs = 1000;   // 30 frames
    timer.stamp = 25.0f;
    EXPECT_FALSE(PlayerSC_MarkupTimerRunning(&timer, 10.0f)) << "no item";
    timer.item = &item;
    EXPECT_TRUE(PlayerSC_MarkupTimerRunning(&timer, 10.0f)) << "5 frames since the stamp";
    EXPECT_FALSE(PlayerSC_MarkupTimerRunning(&timer, 5.0f)) << "exactly the limit has run out";
    item.flags = kMarkupFlagDisabled;
    EXPECT_FALSE(PlayerSC_MarkupTimerRunning(&timer, 10.0f)) << "a disabled item";
    EXPECT_FALSE(PlayerSC_MarkupTimerRunning(nullptr, 10.0f));
}

TEST_F(SupportRoutines, TheVerticalHoldNativeReadsTheHangFlags) {
    // Each question gets a new evaluator, so no value or failure is carried over from the one
    // before.
    auto ask = [&]() {
        ExprEvaluator e(processor);
        PlayerSC_ExprVerticalHold(e);
        const int32_t v = e.PopInt();
        EXPECT_FALSE(e.Failed());
        return v != 0;
    };
    EXPECT_FALSE(ask());
    player->m_flags = 0x8000;
    EXPECT_TRUE(ask());
    // The assignment replaces the whole word, so 0x8000 is gone and this flag is tested alone.
    player->m_flags = 0x8000000;
    EXPECT_FALSE(ask()) << "attached without an item";
}

TEST_F(SupportRoutines, TheSectorTestReadsTheHeldHeadingAndTheNativeTakesItsArgument) {
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    // The argument is pushed before the call, because the native takes it from the evaluator's
    // stack and leaves its answer there.
    auto native = [&](int32_t argument) {
        ExprEvaluator e(processor);
        e.PushInt(argument);
        PlayerSC_ExprMoveDirSector(e);
        const int32_t v = e.PopInt();
        EXPECT_FALSE(e.Failed());
        return v != 0;
    };
    // Sectors of 90 degrees: forward from -45 to 45, back beyond +-135.
    Float(134, 45.0f);
    // Properties 134 to 137 hold the sector's corners in degrees, while the held heading is in
    // radians.
    Float(135, 135.0f);
    Float(136, -135.0f);
    Float(137, -45.0f);
    stick.heldHeading[0] = 0.0f;
    // Id 26 asks for the forward sector and 27 for the back one.
    EXPECT_TRUE(PlayerSC_MoveDirSector(agent, 26));
    EXPECT_FALSE(PlayerSC_MoveDirSector(agent, 27));
    EXPECT_TRUE(native(1)) << "anything but 2-4 asks forward";
    EXPECT_FALSE(native(3));
    // Pi is 180 degrees, beyond the 135 where the back sector starts.
    stick.heldHeading[0] = kSupportPi;
    EXPECT_TRUE(PlayerSC_MoveDirSector(agent, 27));
    EXPECT_TRUE(native(3)) << "3 asks back";
    // 0 asks forward just as 1 does, and the stick now points back.
    EXPECT_FALSE(native(0));
    EXPECT_FALSE(PlayerSC_MoveDirSector(nullptr, 26));
}

// ---- inventory ----

std::vector<std::pair<Instance*, int32_t>> g_supportMessages;
// Logs who was told what and drops the third argument, which the inventory tests do not look at.
uintptr_t SupportMessage(Instance* instance, int32_t message, uintptr_t) {
    g_supportMessages.emplace_back(instance, message);
    return 0;
}
int32_t g_supportUses = 1;
// Query 87 reads the global, so a test can leave the item without uses by setting one number.
uintptr_t SupportItemQuery(Instance*, int32_t query) {
    if (query == 314) return 1;
    if (query == 87) return static_cast<uintptr_t>(g_supportUses);
    return 0;
}

// Puts one pooled item in list 5, with handlers that log its messages and answer its queries.
// Pool, message log and feature flags are global, so they are reset or restored around each test.
class SupportInventory : public SupportRoutines {
protected:
    void SetUp() override {
        SupportRoutines::SetUp();
        INSTANCE_InitPool();
        inventory = player->m_inventory;
        // Stops the setup here, before the pointer is used below.
        ASSERT_NE(inventory, nullptr);
        item = INSTANCE_Alloc();
        item->queryHandler = &SupportItemQuery;
        item->messageHandler = &SupportMessage;
        inventory->SetSelectedItem(5, item);
        g_supportMessages.clear();
        g_supportUses = 1;
        // Saved because a test sets a debug flag here and TearDown has to put back the whole word.
        m_savedFlags = gGT.featureFlagsA;
    }
    void TearDown() override {
        gGT.featureFlagsA = m_savedFlags;
        inventory->inUseList = -1;
        INSTANCE_InitPool();
        SupportRoutines::TearDown();
    }
    // Counts what this item alone was sent since SetUp. The log is not cleared between the steps
    // of a test, so the counts are running totals.
    int32_t Count(int32_t message) const {
        int32_t n = 0;
        for (const auto& m : g_supportMessages) n += m.first == item && m.second == message ? 1 : 0;
        return n;
    }

    Inventory* inventory = nullptr;
    Instance* item = nullptr;

private:
    uint32_t m_savedFlags = 0;
};

// Lists run from 0 to 17, so 18 is the first one past the end. 255 is no index but means the
// selected list; 254 has no such meaning and is refused like the others.
TEST_F(SupportInventory, SelectIgnoresListsOutsideTheArray) {
    for (int32_t list : {18, 200, 254, -1, -2, -100}) {
        PlayerSC_InventorySelect(inventory, list);
        EXPECT_EQ(inventory->inUseList, -1) << list;
    }
    inventory->selectedList = -1;
    PlayerSC_InventorySelect(inventory, 255);
    EXPECT_EQ(inventory->inUseList, -1) << "255 without a selected list";
    EXPECT_TRUE(g_supportMessages.empty());
}

TEST_F(SupportInventory, SelectTakesAnItemThatCanBeUsedAndTellsIt) {
    // Set beforehand so that a successful selection can be seen to clear it.
    player->m_targeting->SetFlag(3, true);
    PlayerSC_InventorySelect(inventory, 4);
    EXPECT_EQ(inventory->inUseList, -1) << "list 4 has no current item";
    g_supportUses = 0;
    PlayerSC_InventorySelect(inventory, 5);
    EXPECT_EQ(inventory->inUseList, -1) << "no uses left";
    gGT.featureFlagsA |= 0x10000;
    // 255 now leads to list 5, whose item still has no uses; only the debug flag lets it through.
    inventory->selectedList = 5;
    PlayerSC_InventorySelect(inventory, 255);
    EXPECT_EQ(inventory->inUseList, 5) << "the debug flag lifts the use check";
    EXPECT_EQ(Count(kPlayerMessageItemSelected), 1);
    EXPECT_FALSE(player->m_targeting->TestFlag(3));
}

// A switch first stows the item in use and then takes the new list. Lists 0, 1, 16 and 17 are
// written straight into inUseList without a selected message; other lists go through the selection
// and its checks. Switching to the list already in use does nothing.
TEST_F(SupportInventory, SwitchStowsTheItemInUseAndTakesListsZeroOneSixteenSeventeenDirectly) {
    inventory->inUseList = 5;
    player->m_targeting->SetFlag(4, true);
    // A running countdown, so that the stow can be seen to stop it.
    player->countdownA = 3.0f;
    PlayerSC_InventorySwitch(inventory, 5);
    EXPECT_TRUE(g_supportMessages.empty()) << "already in use";
    PlayerSC_InventorySwitch(inventory, 1);
    EXPECT_EQ(inventory->inUseList, 1);
    EXPECT_EQ(Count(kItemMessageAnimRequest), 1) << "the holster request while flag 4 is set";
    EXPECT_FALSE(player->m_targeting->TestFlag(4));
    EXPECT_EQ(player->countdownA, 0.0f);
    EXPECT_EQ(Count(kPlayerMessageItemSelected), 0) << "taken directly, not selected";
    // Any other list stows and then selects.
    PlayerSC_InventorySwitch(inventory, 5);
    EXPECT_EQ(inventory->inUseList, 5);
    EXPECT_EQ(Count(kPlayerMessageItemSelected), 1);
    // Leaving list 7 tells its item it is released.
    inventory->SetSelectedItem(7, item);
    // Written directly so that getting to list 7 sends no messages that would upset the counts.
    inventory->inUseList = 7;
    PlayerSC_InventorySwitch(inventory, 16);
    EXPECT_EQ(Count(68), 1);
    EXPECT_EQ(inventory->inUseList, 16);
    EXPECT_EQ(Count(kItemMessageAnimRequest), 1) << "flag 4 was cleared by the first stow";
}

}  // namespace
