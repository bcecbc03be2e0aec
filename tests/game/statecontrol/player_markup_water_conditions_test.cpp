// The player's direction conditions against markup items, attach points and
// the movement vector, and its water-depth bands.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "../../instance/markup_test_support.h"
#include "anim/anim_component.h"
#include "game/player/player_conditions_fixture.h"
#include "game/player/player_object_data.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"
#include "support/water_volume_fixture.h"
#include "game/statecontrol/sc_generic_conditions.h"

namespace {

constexpr float kDeg = 3.14159265f / 180.0f;

// Sector bounds forward -45..45, left 45..135, right -135..-45, else back.
class DirectionConditions : public PlayerConditions {
protected:
    void SetUp() override {
        PlayerConditions::SetUp();
        const float values[] = {45.0f, 135.0f, -135.0f, -45.0f};
        for (int16_t i = 0; i < 4; ++i) SetFloat(m_bounds[i], static_cast<int16_t>(134 + i), values[i]);
        agent->owner = &owner;
        stick().owner = &owner;
    }
    void TearDown() override {
        for (int16_t i = 134; i <= 141; ++i) agent->links[i].propertyValue = nullptr;
        agent->links[9].propertyValue = nullptr;
        player->m_support = nullptr;
        player->m_jumpTarget.item = nullptr;
        stick().owner = nullptr;
        agent->owner = nullptr;
        PlayerConditions::TearDown();
    }
    MoveStickFilter& stick() { return player->m_stateControl->moveStick; }
    // An item along +x, from (0, 0, 0) to (100, 0, 0): its heading is 90
    // degrees.
    MarkupItem* Line() {
        MarkupRecord* record = m_records.One(0, {{0, 0, 0}, {100, 0, 0}});
        m_manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return m_manager->FirstUsed();
    }
    // Condition `id` with `comparison`, with the sector memory set first.
    bool From(int32_t previous, int16_t id, int16_t comparison, uint8_t flags = 0) {
        agent->motion.sectorFlags = previous;
        return TestOn(agent, id, comparison, flags);
    }

    Instance owner;   // at the origin, facing 0 (along -y)

private:
    SCProperty m_bounds[4];
    MarkupRecords m_records;
    std::unique_ptr<VQMarkupManager> m_manager = std::make_unique<VQMarkupManager>();

protected:
    MarkupTestItems m_slopes;
};

TEST_F(DirectionConditions, ComparisonFortyAsksWhetherTheStickPointsIntoTheSectorFound) {
    const SCCondition forty{0, 58, 40, 0, 0};
    const SCCondition negated{0, 58, 40, kSCConditionNegate, 0};
    struct Case {
        float angleDeg;    // the angle tested
        float x, y;        // the stick
        bool result;
    } cases[] = {
        {0.0f, 0.0f, -1.0f, true},     // forward, stick forward
        {0.0f, 0.0f, 1.0f, false},     // forward, stick back
        {90.0f, -1.0f, 0.0f, true},    // left, stick left
        {-90.0f, -1.0f, 0.0f, false},  // right, stick left
        {180.0f, 0.0f, 1.0f, true},    // back, stick back
    };
    for (const Case& c : cases) {
        stick().SetStick(c.x, c.y);
        agent->motion.sectorFlags = 1;
        ++agent->stamp;
        EXPECT_EQ(PSCCF_MoveDirTest(agent, &agent->links[58].scratch, &forty, c.angleDeg * kDeg), c.result) << c.angleDeg;
        agent->motion.sectorFlags = 1;
        ++agent->stamp;
        EXPECT_EQ(PSCCF_MoveDirTest(agent, &agent->links[58].scratch, &negated, c.angleDeg * kDeg), !c.result)
            << c.angleDeg;
    }
}

TEST_F(DirectionConditions, ASectorFoundIsStoredEvenWhenTheConditionFails) {
    stick().SetStick(-1.0f, 0.0f);   // left
    EXPECT_FALSE(From(1, 58, 26));
    EXPECT_EQ(agent->motion.sectorFlags, 4);
    // A mirrored processor with property 9 swaps the sides.
    Instance animated;
    animated.anim = AnimComponent::Create(2, &animated);
    animated.anim->GetProcessor(0)->flags |= kAnimProcessorUseMarkerB;
    agent->owner = &animated;
    stick().owner = &animated;
    SCProperty mirror{9, 2, 1};
    agent->links[9].propertyValue = &mirror;
    EXPECT_TRUE(From(1, 58, 29)) << "left reads right";
    agent->links[9].propertyValue = nullptr;
    EXPECT_TRUE(From(1, 58, 28)) << "without property 9 left stays left";
    stick().owner = &owner;
    agent->owner = &owner;
    AnimComponent::Destroy(animated.anim);
    animated.anim = nullptr;
}

TEST_F(DirectionConditions, StickAgainstTheMovementVectorTheAttachPointAndTheSway) {
    stick().SetStick(0.0f, -1.0f);   // pushed up, along the facing: the reference heading plus the stick's angle
    player->moveVector = qel::Vector4(0.0f, -1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(From(1, 61, 26));
    player->moveVector = qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(From(1, 61, 27));

    EXPECT_FALSE(From(1, 68, 26)) << "no attach item: the negate bit alone";
    EXPECT_TRUE(From(1, 68, 27, kSCConditionNegate));
    MarkupItem* item = Line();
    player->m_jumpTarget.item = item;
    player->m_jumpTarget.point = qel::Vector4(0.0f, -10.0f, 0.0f, 0.0f);
    EXPECT_TRUE(From(1, 68, 26));
    player->m_jumpTarget.point = qel::Vector4(10.0f, 0.0f, 0.0f, 0.0f);   // at heading 90
    EXPECT_TRUE(From(1, 68, 29)) << "the stick points right of the way to the point";

    // The sway: 0 counts as a touch to the right; 28/29 left or right,
    // 26/27 by sector, others false whatever the negate bit.
    agent->motion.balanceAngle = 0.0f;
    EXPECT_TRUE(From(1, 66, 29));
    EXPECT_TRUE(From(1, 66, 26));
    agent->motion.balanceAngle = 1.0f;
    EXPECT_TRUE(From(8, 66, 28));
    EXPECT_FALSE(From(1, 66, 30));
    EXPECT_FALSE(From(1, 66, 30, kSCConditionNegate));
}

TEST_F(DirectionConditions, HeadingsAlongTheAttachItemFoldTheEndsExceptForSeventy) {
    EXPECT_FALSE(From(1, 77, 26)) << "no attach item: the negate bit alone";
    EXPECT_TRUE(From(1, 77, 26, kSCConditionNegate));
    EXPECT_FALSE(From(1, 81, 26));
    player->m_support = Line();
    player->supportPosition = 0.5f;
    struct Case {
        int16_t id;
        float facingDeg;
        float x, y;          // the stick (angle A = -90 - atan2(y, x): 0 pushed up, 90 to the left)
        int16_t comparison;  // the sector expected
    } cases[] = {
        {77, 90.0f, 0, 0, 26},     // facing along the item
        {77, -90.0f, 0, 0, 26},    // against it: the ends count alike
        {77, 10.0f, 0, 0, 29},     // across it, 80 degrees to the right
        {69, 0.0f, -1, 0, 26},     // the stick along the item
        {69, 0.0f, 1, 0, 26},      // against it, folded
        {70, 0.0f, 1, 0, 27},      // against it, not folded
        {73, 0.0f, 1, 0, 27},      // 73: no folding either
        {81, 120.0f, 0, 0, 26},    // 30 degrees off the line: forward
        {81, -60.0f, 0, 0, 26},    // 30 degrees off the other way, folded to the nearer end
        {81, 30.0f, 0, 0, 28},     // 60 degrees off: a side
    };
    for (const Case& c : cases) {
        owner.rotation.z = c.facingDeg * kDeg;
        stick().SetStick(c.x, c.y);
        for (int16_t k = 26; k <= 29; ++k)
            EXPECT_EQ(From(1, c.id, k), k == c.comparison) << c.id << " facing " << c.facingDeg << " as " << k;
    }
    owner.rotation.z = 0.0f;
    stick().SetStick(1.0f, 0.0f);
    EXPECT_TRUE(From(1, 74, 28)) << "74 answers left or right: against the item is left";
    player->m_support = nullptr;
    stick().SetStick(-1.0f, 0.0f);   // angle A 90 degrees itself
    EXPECT_TRUE(From(1, 73, 28)) << "without an attach item the stick's angle A alone";
}

TEST_F(DirectionConditions, TheSphericalTestReadsTheWayToTheAttachPointInTheOwnersAxes) {
    EXPECT_FALSE(From(1, 71, 26));
    EXPECT_TRUE(From(1, 71, 26, kSCConditionNegate));
    player->m_support = Line();
    player->supportPosition = 0.5f;   // the point (50, 0, 0)
    for (int16_t i = 134; i <= 137; ++i) agent->links[i].propertyValue = nullptr;   // the spherical defaults
    owner.position = qel::Vector3(50.0f, 50.0f, 0.0f);
    EXPECT_TRUE(From(1, 71, 26)) << "straight ahead along -y";
    owner.rotation.z = 180.0f * kDeg;
    EXPECT_TRUE(From(1, 71, 27)) << "turned round, the point is behind";
    owner.position = qel::Vector3(50.0f, 0.0f, -100.0f);
    owner.rotation.z = 0.0f;
    EXPECT_TRUE(From(1, 71, 39)) << "straight above: the lower pitch flag";
    owner.position = qel::Vector3();
}

// The support's slope against the facing (owner faces -y): 49 up it, 50
// down it, 51/52 across; 53 on a support that is neither flagged 0x1000000
// nor level enough, or without one. The measure is kept for the stamp.
TEST_F(DirectionConditions, SupportSlopeSectorsAgainstTheFacing) {
    constexpr uint32_t kSlopeWalk = 0x1000000;
    MarkupItem* items[3] = {
        m_slopes.Add({{0, 0, 0}, {0, -100, 50}}, kSlopeWalk),   // rises along the facing
        m_slopes.Add({{0, 0, 50}, {100, 0, 0}}, kSlopeWalk),    // falls toward +x: rises toward -x
        m_slopes.Add({{0, 0, 0}, {0, -100, 50}}, 0),
    };
    auto Slope = [&](int16_t c) { return From(1, 63, c); };
    EXPECT_TRUE(Slope(53)) << "no support";
    player->m_support = items[0];
    player->supportPosition = 0.5f;
    EXPECT_TRUE(Slope(49)) << "facing up the slope";
    EXPECT_FALSE(Slope(50));
    owner.rotation.z = 180.0f * kDeg;
    EXPECT_TRUE(Slope(50)) << "turned round: down it";
    // Cached for the stamp: a turn within the same evaluation stamp is not seen.
    const SCCondition up{0, 63, 49, 0, 0};
    owner.rotation.z = 0.0f;
    ++agent->stamp;
    EXPECT_TRUE(agent->links[63].condition(agent, &agent->links[63].scratch, &up));
    owner.rotation.z = 180.0f * kDeg;
    EXPECT_TRUE(agent->links[63].condition(agent, &agent->links[63].scratch, &up)) << "same stamp, same sector";
    owner.rotation.z = 0.0f;
    player->m_support = items[1];
    const bool negativeSide = Slope(51), positiveSide = Slope(52);
    EXPECT_NE(negativeSide, positiveSide) << "across the slope: one side or the other";
    owner.rotation.z = 180.0f * kDeg;
    EXPECT_EQ(Slope(51), positiveSide) << "turned round, the sides swap";
    owner.rotation.z = 0.0f;
    player->m_support = items[2];
    EXPECT_TRUE(Slope(53)) << "an unflagged steep support measures no slope";
    EXPECT_FALSE(Slope(48)) << "outside 49-53";
    EXPECT_FALSE(From(1, 63, 48, kSCConditionNegate)) << "whatever the negate bit";
    player->m_support = nullptr;
}

// 65: the downhill direction (the ground normal leans toward +y) against
// the facing (-y), and against the way to the aim point.
TEST_F(DirectionConditions, DownhillAgainstTheFacingAndTheAimPoint) {
    Instance* saved = player->m_instance;
    player->m_instance = &owner;
    player->groundNormal = qel::Vector4(0.0f, 0.5f, 0.8660254f, 0.0f);
    EXPECT_TRUE(From(1, 65, 27)) << "the slope falls away behind";
    owner.rotation.z = 180.0f * kDeg;
    EXPECT_TRUE(From(1, 65, 26)) << "turned round it falls ahead";
    player->aimPoint = qel::Vector3(0.0f, 50.0f, 0.0f);
    EXPECT_TRUE(From(1, 65, 30)) << "downhill toward the aim point";
    player->aimPoint = qel::Vector3(0.0f, -50.0f, 0.0f);
    EXPECT_TRUE(From(1, 65, 31)) << "downhill away from it";
    owner.rotation.z = 0.0f;
    EXPECT_TRUE(From(1, 65, 34)) << "outside 26-33 the angle tested is 0 (ahead), though the slope falls behind";
    EXPECT_FALSE(From(1, 65, 35));
    player->groundNormal = qel::Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_TRUE(From(1, 65, 26)) << "level ground: the facing itself";
    player->aimPoint = qel::Vector3();
    player->m_instance = saved;
}

// 58 comparisons 41-44: the stick against the support held (the negated
// support normal points into it), the direction taken once per support.
TEST_F(DirectionConditions, StickRelativeToTheSupportHeld) {
    MoveStickFilter& f = stick();
    const float into = qel::Vector3ToYaw(qel::Vector3(-1.0f, 0.0f, 0.0f));
    player->m_support = Line();
    player->supportNormal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    f.wantedHeading = into;
    EXPECT_TRUE(From(1, 58, 41)) << "pushing into the support";
    f.wantedHeading = into + 3.14159265f;
    EXPECT_TRUE(From(1, 58, 42)) << "pulling away from it";
    player->supportNormal = qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(From(1, 58, 42)) << "the direction stays the one first taken";
    player->m_support = nullptr;
    f.wantedHeading = into;
    From(1, 58, 41);
    EXPECT_FALSE(f.supportDirectionSet) << "let go with the support";
    player->m_support = Line();
    f.wantedHeading = qel::Vector3ToYaw(qel::Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_TRUE(From(1, 58, 41)) << "a new support gives a new direction";
    player->m_support = nullptr;
}

// Room above the head: a player on a support starts the ray a third of the
// way toward the attach point.
TEST_F(DirectionConditions, HeadClearanceStartsTowardTheSupportsAttachPoint) {
    testsupport::TestMesh ceiling;   // a ceiling 20 up, only beyond x = 40
    ceiling.AddTriangle({40, -500, 20}, {500, 500, 20}, {500, -500, 20});
    ceiling.AddTriangle({40, -500, 20}, {40, 500, 20}, {500, 500, 20});
    ceiling.BuildTree(2);
    const CollisionMesh* mesh = &ceiling.Finish();
    GetMultibodySystem().Reset();
    GetMultibodySystem().SetMeshGroup(0, &mesh, 1);
    player->attachPoint = qel::Vector4(150.0f, 0.0f, 0.0f, 0.0f);
    const SCCondition up{20, 8, 10, 0, 0};   // 31.6 up
    ++agent->stamp;
    EXPECT_TRUE(agent->links[8].condition(agent, &agent->links[8].scratch, &up)) << "no support: straight up, clear";
    player->m_support = Line();
    ++agent->stamp;
    EXPECT_FALSE(agent->links[8].condition(agent, &agent->links[8].scratch, &up)) << "from x = 50: under the ceiling";
    player->m_support = nullptr;
    player->attachPoint = qel::Vector4();
    GetMultibodySystem().Reset();
}

// 181: the attach timer against half a frame, or the jump descriptor's own
// limit; 187: the support position on a segment end; 188: the support
// switched off (bit 31); 155 without a descriptor 27 finds nothing.
TEST_F(DirectionConditions, AttachTimeSegmentEndsAndTheSupportTest) {
    const float savedFrame = gGT.frameTime;
    gGT.frameTime = 1.0f;
    EXPECT_FALSE(From(1, 181, 1)) << "no jump target";
    EXPECT_TRUE(From(1, 181, 0));
    player->m_jumpTarget.item = Line();
    struct Case {
        float timer;
        bool reached;
    } cases[] = {{0.4f, true}, {0.5f, true}, {0.6f, false}};
    for (const Case& c : cases) {
        player->m_jumpTarget.timer = c.timer;
        EXPECT_EQ(From(1, 181, 1), c.reached) << c.timer;
        EXPECT_EQ(From(1, 181, 0), !c.reached) << c.timer;
        EXPECT_EQ(From(1, 181, 1, kSCConditionNegate), !c.reached) << c.timer;
    }
    EXPECT_FALSE(From(1, 181, 2)) << "another case: the negate bit";
    EXPECT_TRUE(From(1, 181, 2, kSCConditionNegate));
    player->m_jumpTarget.item = nullptr;
    player->m_jumpTarget.timer = 0.0f;
    gGT.frameTime = savedFrame;

    EXPECT_TRUE(From(1, 155, 0)) << "no descriptor 27: no result";
    EXPECT_FALSE(From(1, 155, 1));

    EXPECT_FALSE(From(1, 187, 0)) << "no support";
    player->m_support = Line();
    for (const float p : {0.0f, 1.99995f, 1.0f}) {
        player->supportPosition = p;
        EXPECT_TRUE(From(1, 187, 0)) << p;
    }
    player->supportPosition = 0.5f;
    EXPECT_FALSE(From(1, 187, 0));
    EXPECT_TRUE(From(1, 187, 0, kSCConditionNegate));
    player->supportPosition = std::nanf("");
    EXPECT_FALSE(From(1, 187, 0)) << "a position that is not a number";
    player->supportPosition = 0.0f;
    EXPECT_FALSE(From(1, 188, 0));
    player->m_support = m_slopes.Add({{0, 0, 0}, {100, 0, 0}}, 0x80000000u);
    EXPECT_TRUE(From(1, 188, 0));
    player->m_support = nullptr;
}

// Depth limits 30, 60, 90, 120 (the fixture's data).
class WaterConditions : public PlayerConditions {
protected:
    void SetUp() override {
        PlayerConditions::SetUp();
        m_savedInstance = player->m_instance;
        player->m_instance = &body;
        agent->owner = &body;
    }
    void TearDown() override {
        player->m_instance = m_savedInstance;
        player->waterVolume = nullptr;
        agent->owner = nullptr;
        agent->links[349].propertyValue = nullptr;
        PlayerConditions::TearDown();
    }
    // Water at `surface` with waves of `wave` over a reference height of 0.
    void InWater(float surface, float wave) {
        // Waves only lower the surface: the still surface stands twice the
        // dip above, so that surface + wave is what was asked for.
        volume.data.surfaceZ = surface + 2.0f * std::fabs(wave);
        volume.Dip(std::fabs(wave));
        player->waterVolume = &waterInstance;
    }

    testsupport::WaterVolumeFixture volume{qel::Vector3(-1000.0f, -1000.0f, -1000.0f),
                                           qel::Vector3(1000.0f, 1000.0f, 1000.0f), 0.0f};
    Instance body, waterInstance;

private:
    Instance* m_savedInstance = nullptr;
};

TEST_F(WaterConditions, DepthBandsAtEachLimit) {
    struct Case {
        float surface, wave;
        int16_t band;
    } cases[] = {
        {0.0f, 0.0f, 174}, {-5.0f, 0.0f, 174}, {10.0f, 0.0f, 175}, {25.0f, 5.0f, 176}, {59.0f, 0.0f, 176},
        {60.0f, 0.0f, 177}, {80.0f, 10.0f, 178}, {120.0f, 0.0f, 179}, {500.0f, 0.0f, 179},
    };
    for (const Case& c : cases) {
        InWater(c.surface, c.wave);
        for (int16_t operand = 174; operand <= 179; ++operand) {
            EXPECT_EQ(Test(242, operand), operand == c.band) << c.surface << "+" << c.wave << " as " << operand;
            EXPECT_EQ(Test(244, operand), c.band >= operand) << c.surface << " at least " << operand;
            EXPECT_EQ(Test(245, operand), operand == c.band) << "a swimmer in the water: the same band";
        }
    }
    player->waterReferenceHeight = 20.0f;
    InWater(50.0f, 0.0f);
    EXPECT_TRUE(Test(242, 176)) << "the depth is taken from the reference height";
    player->waterReferenceHeight = 0.0f;
}

TEST_F(WaterConditions, NoWaterReadsAsNoneAndAtMostSeesItAsOneEightyOne) {
    EXPECT_TRUE(Test(242, 174));
    for (int16_t operand : {181, 182, 300}) EXPECT_TRUE(Test(243, operand)) << operand;
    for (int16_t operand : {174, 179, 180}) EXPECT_FALSE(Test(243, operand)) << operand;
    InWater(40.0f, 0.0f);
    EXPECT_TRUE(Test(243, 176));
    EXPECT_TRUE(Test(243, 177));
    EXPECT_FALSE(Test(243, 175));
    // The player's water volume is what counts, not the water around it.
    player->waterVolume = nullptr;
    EXPECT_TRUE(Test(242, 174));
}

TEST_F(WaterConditions, ASwimmerOutOfTheWaterOrHeldAtTheSurface) {
    InWater(200.0f, 0.0f);
    player->waterFlags = Player::kWaterOutOfWater;
    EXPECT_TRUE(Test(245, 174));
    EXPECT_TRUE(Test(242, 179)) << "the wading test does not read the flag";
    player->waterFlags = 0;

    InWater(10.0f, 0.0f);   // band 175
    SCProperty hold{349, 2, 1};
    agent->links[349].propertyValue = &hold;
    agent->motion.surfaceLock = 1;
    EXPECT_TRUE(Test(245, 179)) << "held at the surface: deepest";
    EXPECT_TRUE(Test(247, 179));
    EXPECT_FALSE(Test(246, 174)) << "at most: not forced";
    EXPECT_FALSE(Test(245, 178)) << "only operand 179";
    InWater(200.0f, 0.0f);   // band 179
    EXPECT_TRUE(Test(245, 179, kSCConditionNegate)) << "the hold passes whatever the negate bit";
    InWater(10.0f, 0.0f);
    agent->motion.surfaceLock = 0;
    EXPECT_FALSE(Test(245, 179)) << "not without the surface lock";
    agent->links[349].propertyValue = nullptr;
    agent->motion.surfaceLock = 1;
    EXPECT_FALSE(Test(245, 179)) << "not without property 349";
    agent->motion.surfaceLock = 0;
}

TEST_F(WaterConditions, TheCurrentsDirectionAlongTheOwnersAxes) {
    // The owner faces 0: row 0 is +x, row 1 +y, row 2 +z.
    struct Case {
        qel::Vector3 current;
        int16_t passes;   // the one case of 181-187 that holds
    } cases[] = {
        {{0, 0, 0}, 181},   {{0, 3, 0}, 182},  {{0, -3, 0}, 183}, {{2, 0, 0}, 184},
        {{-2, 0, 0}, 185},  {{0, 0, 1}, 186},  {{0, 0, -1}, 187}, {{1, 1.1f, 0}, 182},
        {{1, 1, 0}, 0},     // exactly 45 degrees off both: neither
    };
    for (const Case& c : cases) {
        InWater(100.0f, 0.0f);
        volume.Current(c.current);
        for (int16_t k = 181; k <= 187; ++k) {
            EXPECT_EQ(Test(248, k), k == c.passes) << c.current.x << "," << c.current.y << "," << c.current.z
                                                   << " as " << k;
        }
        EXPECT_FALSE(Test(248, 188)) << "other cases are false";
        EXPECT_TRUE(Test(248, 188, kSCConditionNegate));
    }
    player->waterVolume = nullptr;
    for (int16_t k = 181; k <= 187; ++k) {
        EXPECT_FALSE(Test(248, k)) << "out of the water";
        EXPECT_FALSE(Test(248, k, kSCConditionNegate)) << "out of the water, negated";
    }
}

TEST_F(WaterConditions, CurrentSpeedAndWaveHeightAreQuantised) {
    InWater(100.0f, -2.5f);
    volume.Current(qel::Vector3(3.0f, 4.0f, 0.0f));   // speed 5
    const SCCondition speedAtMost{0, 249, 5, 0, 0};
    const SCCondition speedAtLeast{0, 250, 5, 0, 0};
    ++agent->stamp;
    EXPECT_TRUE(agent->links[249].condition(agent, &agent->links[249].scratch, &speedAtMost));
    EXPECT_TRUE(agent->links[250].condition(agent, &agent->links[250].scratch, &speedAtLeast))
        << "a speed equal to the operand passes both";
    EXPECT_FALSE(Test(250, 6));
    EXPECT_TRUE(Test(249, 6));
    EXPECT_TRUE(Test(253, -3));
    EXPECT_FALSE(Test(251, -3));
    EXPECT_TRUE(Test(252, -2));
    EXPECT_EQ(agent->links[253].scratch.value, -10240) << "-2.5 x 4096";
    player->waterVolume = nullptr;
    EXPECT_TRUE(Test(249, 0));
    EXPECT_TRUE(Test(250, 0)) << "out of the water the speed reads 0";
    EXPECT_TRUE(Test(253, 0));
    EXPECT_FALSE(Test(253, 1)) << "and the waves 0";

    agent->motion.swimByte = 1;
    EXPECT_TRUE(Test(255, 0));
    agent->motion.swimByte = 0;
    EXPECT_FALSE(Test(255, 0));
    EXPECT_TRUE(Test(255, 0, kSCConditionNegate));
}

}  // namespace

namespace {
// 256: the depth blend processor 0 holds below the object data's limit.
TEST_F(WaterConditions, TheDepthBlendBelowTheSwimDepthLimit) {
    auto* data = const_cast<PlayerObjectData*>(agent->objectData);
    data->swimDepthLimit = 0.5f;
    EXPECT_FALSE(TestOn(agent, 256, 0)) << "no animation component";
    body.anim = AnimComponent::Create(1, &body);
    for (const float blend : {0.2f, 0.5f, 0.8f}) {
        body.anim->GetProcessor(0)->blendParams[0] = blend;
        EXPECT_EQ(TestOn(agent, 256, 0), blend < 0.5f) << blend;
        EXPECT_EQ(TestOn(agent, 256, 0, kSCConditionNegate), !(blend < 0.5f)) << blend;
    }
    AnimComponent::Destroy(body.anim);
    body.anim = nullptr;
    data->swimDepthLimit = 0.0f;
}
}  // namespace
