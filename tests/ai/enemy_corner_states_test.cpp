// The corner states on a small enemy taking a corner link from the floor up
// a wall (+y): the corner definitions of its movement definition, the
// alignment before the link, the walk round the corner and the straight and
// ballistic corner jumps, with the bad data a ballistic corner can hold.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/enemy_body_fixture.h"
#include "ai/enemy_components.h"
#include "ai/state/enemy_corner.h"
#include "ai/state/enemy_state_anim.h"
#include "ai/state/enemy_locomotion.h"
#include "ai/state/enemy_state_records.h"
#include "ai/state/enemy_state_registry.h"
#include "anim/anim_component.h"
#include "instance/markup/markup_item.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"

namespace {

using enemy_body::BodyTest;
using qel::Vector3;

constexpr float kPi = 3.14159265f;

JumpEntry Corner(float gravity, float apex) {
    JumpEntry e{};
    e.takeOff = e.takeOffAlternate = enemy_body::kNone;
    e.flight = enemy_body::kOnce;
    e.gravity = gravity;
    e.apexHeight = apex;
    e.alignDegrees = 20.0f;
    return e;
}

// A patrol whose movement definition has corner definitions of gravity
// `gravity` and apex `apex`, and `jumped` as its corners' jump word.
datagen::ObjectDefinitionSpec CornerDefinition(float gravity, float apex, int32_t jumped) {
    datagen::ObjectDefinitionSpec spec = enemy_body::BodyDefinition({enemy_body::Entry(enemy_body::kLoop, 1, -1)});
    datagen::EnemyComponentSetSpec::Patrol patrol;
    patrol.moveDef.turnRate = 6.0f;         // degrees per unit
    patrol.moveDef.turnThreshold = 10.0f;   // degrees
    patrol.moveDef.turnStartAngle = 360.0f; // never an animated turn
    patrol.animSet.halt = enemy_body::kEmpty;
    datagen::EnemyComponentSetSpec::Patrol::Corners corners;
    for (auto& d : corners.definitions) d.entry = Corner(gravity, apex);
    corners.jumped = jumped;
    patrol.corners = corners;
    spec.enemyData->sets[0].patrol = patrol;
    return spec;
}

class CornerTest : public BodyTest {
protected:
    explicit CornerTest(float gravity = -2.0f, float apex = 0.0f, int32_t jumped = 0)
        : cornerObject(CornerDefinition(gravity, apex, jumped)) {
        block().selector.current = cornerObject.Set(0);
        const auto* patrol = ENEMY_FindComponentAs<PatrolTuning>(cornerObject.Set(0), kEnemySlotPatrol);
        moveDef = patrol->moveDef.Get();
        // The enemy stands at the origin facing -y; the wall rises 200 ahead.
        enemy.instance->position = Vector3(0.0f, 0.0f, 0.0f);
        enemy.instance->rotation = Vector3(0.0f, 0.0f, 0.0f);
        link.linkStart = Vector3(0.0f, -200.0f, 0.0f);
        link.linkEnd = Vector3(0.0f, -230.0f, 90.0f);
        link.startNormal = Vector3(0.0f, 0.0f, 1.0f);
        link.endNormal = Vector3(0.0f, 1.0f, 0.0f);
        link.moveDef = moveDef;
        link.pointIndex = 0;
    }
    bool Running(const char* name) const {
        const EnemyState* s = enemy.block->stateMachine.current[0];
        return s != nullptr && std::string(s->name) == name;
    }
    EnemyCornerData& Data() { return *static_cast<EnemyCornerData*>(Machine().GetData(0)); }
    void Enter(const char* state) {
        ASSERT_TRUE(RequestWith(state, link));
        Apply();
        ASSERT_TRUE(Running(state));
    }
    // Frames of `units` each (each update measuring that interval) until
    // `state` is requested (at most `frames`): the frames taken, or -1.
    int32_t FramesUntil(const char* state, int32_t frames, float units = 1.0f) {
        Machine().updateInterval = units;
        for (int32_t i = 1; i <= frames; ++i) {
            Advance(units);
            Frame();
            const EnemyState* pending = Machine().pending[0];
            if (pending != nullptr && std::string(pending->name) == state) return i;
        }
        return -1;
    }

    EnemyTestObject cornerObject;
    const void* moveDef = nullptr;
    EnemyMoveCornerMoveSwitchData link;
};

TEST_F(CornerTest, TheDefinitionFollowsTheLinksSlopeAndJumpAndFallsBackToTheJumpEntries) {
    const auto* record = EnemyMoveDef::From(moveDef)->cornerRecord.Get();
    const struct {
        float endZ;
        bool jump;
        uint32_t at;
    } cases[] = {{-90.0f, false, 120}, {-90.0f, true, 256}, {90.0f, false, 188}, {90.0f, true, 324}};
    for (const auto& c : cases) {
        const JumpEntry* def = ENEMY_GetCornerDefinition(enemy.instance, moveDef, Vector3(0, 0, 0),
                                                         Vector3(0, -30, c.endZ), c.jump);
        EXPECT_EQ(reinterpret_cast<const uint8_t*>(def), record + c.at) << c.endZ << " " << c.jump;
    }
    // A definition without an animation leaves the link to the jump entries.
    auto* rising = const_cast<JumpEntry*>(reinterpret_cast<const JumpEntry*>(record + 188));
    rising->flight.id = kAnimRefNone;
    const JumpEntry* def = ENEMY_GetCornerDefinition(enemy.instance, moveDef, Vector3(0, 0, 0), Vector3(0, -30, 90), false);
    EXPECT_EQ(def, ENEMY_SelectJumpEntry(Vector3(0, 0, 0), Vector3(0, -30, 90), moveDef, enemy.instance));
    EXPECT_EQ(ENEMY_GetCornerDefinition(enemy.instance, nullptr, Vector3(), Vector3(), false), nullptr);
}

// A link within the definition's alignment angle (20 degrees) goes straight
// to the walk; 30 degrees off turns first (threshold 10 degrees, 6 a unit),
// then requests the walk.
TEST_F(CornerTest, AnEnemyFacingOffTheLinkAlignsFirst) {
    const struct {
        float yawDegrees;
        const char* first;
    } cases[] = {{0.0f, "CornerWalk"}, {30.0f, "CornerAlign"}};
    for (const auto& c : cases) {
        Machine().current[0] = nullptr;
        enemy.instance->rotation = Vector3(0.0f, 0.0f, c.yawDegrees * kPi / 180.0f);
        RouteFollowResult result;
        result.kind = RouteFollowResult::kCornerWalk;
        result.linkStart = link.linkStart;
        result.linkEnd = link.linkEnd;
        result.startNormal = link.startNormal;
        result.endNormal = link.endNormal;
        result.pointIndex = 0;
        EnemyMoveData data{};
        data.request.moveDef = moveDef;
        ENEMY_StartCornerLink(enemy.instance, 0, data, result);
        Apply();
        ASSERT_TRUE(Running(c.first)) << c.yawDegrees;
    }
    // 30 degrees at 6 a unit: within 10 after four units, then the walk.
    EXPECT_EQ(FramesUntil("CornerWalk", 10), 5);
    EXPECT_LE(std::fabs(ENEMY_YawTo(enemy.instance, Vector3(0.0f, -1.0f, 0.0f))), 10.0f * kPi / 180.0f + 1e-4f);
}

// An alignment that starts a turn animation from a set whose blend flag is
// 0 drops the body's blend parameter to 0.0; the end of the alignment puts
// it back to 1.0.
TEST_F(CornerTest, AnAnimatedAlignmentDropsTheBlendParameterWhenItsSetAsks) {
    auto* def = const_cast<EnemyMoveDef*>(EnemyMoveDef::From(moveDef));
    def->turnStartAngle = 20.0f;   // animated beyond 20 degrees
    // The set the enemy walks with (the corner record, under this
    // definition's tilt limit of 0).
    auto* set = static_cast<MoveAnimSet*>(const_cast<void*>(ENEMY_ChooseMoveAnimSet(enemy.instance, moveDef)));
    ASSERT_NE(set, nullptr);
    set->animatedTurns = set->turns = enemy_body::Turns(true, true, true);
    const struct {
        uint8_t flag;
        float during;
    } cases[] = {{0, 0.0f}, {1, 1.0f}};
    for (const auto& c : cases) {
        Machine().current[0] = nullptr;
        enemy.instance->rotation = Vector3(0.0f, 0.0f, 90.0f * kPi / 180.0f);
        set->animatedTurnsBlend = set->turnsBlend = c.flag;
        Enter("CornerAlign");
        EXPECT_EQ(static_cast<EnemyCornerAlignData*>(Machine().GetData(0))->turning, 1) << int(c.flag);
        EXPECT_EQ(enemy.instance->anim->blendParameter, c.during) << int(c.flag);
        EXPECT_TRUE(Message(21));
        Apply();
        EXPECT_FALSE(Running("CornerAlign")) << int(c.flag);
        EXPECT_EQ(enemy.instance->anim->blendParameter, 1.0f) << int(c.flag);
    }
}

// The walk probes for the far surface across the link's end: a wall found
// there becomes the link's end.
TEST_F(CornerTest, TheWalkTakesTheFarSurfaceItFindsAsTheLinkEnd) {
    MultibodySystemImpl* world = &GetMultibodySystem();
    world->Reset();
    testsupport::TestMesh wall;   // the plane y = -250, facing +y
    wall.AddTriangle(Vector3(-200.0f, -250.0f, -100.0f), Vector3(200.0f, -250.0f, 300.0f),
                     Vector3(200.0f, -250.0f, -100.0f));
    wall.AddTriangle(Vector3(-200.0f, -250.0f, -100.0f), Vector3(-200.0f, -250.0f, 300.0f),
                     Vector3(200.0f, -250.0f, 300.0f));
    wall.BuildTree(4);
    const CollisionMesh* placed = &wall.Finish();
    world->SetMeshGroup(0, &placed, 1);
    Enter("CornerWalk");
    world->ClearMeshGroup(0);
    world->Reset();
    EXPECT_NEAR(Data().request.linkEnd.y, -250.0f, 1e-3f);
    EXPECT_NEAR(Data().request.linkEnd.z, 90.0f, 1e-3f);
}

TEST_F(CornerTest, TheWalkRefusesOtherStatesKeepsAnUnprobedLinkEndAndEndsInMoveIdle) {
    Enter("CornerWalk");
    EXPECT_EQ(Data().request.linkEnd.z, 90.0f) << "no far surface: the link end stays";
    EXPECT_NE(block().grounding.flags & EnemyGrounding::kFlagNoGroundTest, 0u) << "airborne";
    const EnemyState* walk = Machine().current[0];
    EXPECT_EQ(walk->RequestPriority(enemy.instance, 0, EnemyStateRegistry::FindState("Attack"), nullptr), -1);
    EXPECT_EQ(walk->RequestPriority(enemy.instance, 0, EnemyStateRegistry::FindState("MoveIdle"), nullptr), 5);
    EXPECT_EQ(walk->RequestPriority(enemy.instance, 0, EnemyStateRegistry::FindState("CornerWalkEnd"), nullptr), 5);
    EXPECT_FALSE(Request("Idle"));
    // Without an end animation the walk's end leads to MoveIdle, landed.
    EXPECT_TRUE(Message(21));
    Apply();
    EXPECT_TRUE(Running("MoveIdle"));
    EXPECT_EQ(block().grounding.flags & EnemyGrounding::kFlagNoGroundTest, 0u);
    EXPECT_NE(block().grounding.flags & EnemyGrounding::kFlagSnap, 0u);
}

// A take-off whose landing probe finds nothing, or a jumped corner between
// parallel surfaces, halts the enemy with a failure report and leaves its
// grounding alone.
TEST_F(CornerTest, AFailedTakeOffHaltsAndReportsAFailure) {
    const struct {
        const char* what;
        uint8_t jump;
        Vector3 endNormal;
    } cases[] = {
        {"the probe misses", 0, Vector3(0.0f, 1.0f, 0.0f)},
        {"parallel normals", 1, Vector3(0.0f, 0.00003f, 1.0f)},
    };
    for (const auto& c : cases) {
        Machine().current[0] = nullptr;
        Ended();
        link.jump = c.jump;
        link.endNormal = c.endNormal;
        block().grounding.flags = EnemyGrounding::kFlagOnGround;
        Enter("CornerJumpStart");
        EXPECT_EQ(Data().failed, 1) << c.what;
        EXPECT_EQ(block().grounding.flags, EnemyGrounding::kFlagOnGround) << c.what;
        Frame();
        Apply();
        EXPECT_TRUE(Running("MoveHalt")) << c.what;
        EXPECT_TRUE(Ended()) << c.what;
    }
}

// A jumped corner moves straight from the link's start to its end at 0.1 a
// unit: after ten units of update intervals it lands.
TEST_F(CornerTest, AStraightCornerEndsAfterTenUnits) {
    MarkupItem edge;
    link.jump = 1;
    link.markupItem = &edge;   // a markup link is not probed
    Enter("CornerJumpStart");
    EXPECT_EQ(Data().failed, 0);
    EXPECT_EQ(block().grounding.currentMarkup, &edge);
    EXPECT_TRUE(Message(21));
    Apply();
    ASSERT_TRUE(Running("CornerJump"));
    EXPECT_FLOAT_EQ(Data().speed, kCornerStraightSpeed);
    EXPECT_EQ(FramesUntil("CornerJumpLand", 12, 2.5f), 4);
    EXPECT_NEAR(enemy.instance->position.z, 90.0f, 1e-3f);
    EXPECT_NEAR(enemy.instance->position.y, -230.0f, 1e-3f);
}

// A ballistic corner under a definition without gravity flies under -3.0;
// one with nothing to climb or fall ends at once.
class GravitylessCornerTest : public CornerTest {
protected:
    GravitylessCornerTest() : CornerTest(0.0f, 0.0f, 0) {}
};

TEST_F(GravitylessCornerTest, ABallisticCornerWithoutGravityFallsUnderTheDefault) {
    Enter("CornerWalk");   // the shared data holds the link
    Machine().current[0] = nullptr;
    ASSERT_TRUE(Request("CornerJump"));
    Apply();
    ASSERT_TRUE(Running("CornerJump"));
    EXPECT_NEAR(Data().speed, 1.0f / std::sqrt(2.0f * 90.0f / 3.0f), 1e-5f);
    EXPECT_TRUE(std::isfinite(Data().speed));
    Machine().current[0] = nullptr;
    link.linkEnd.z = 0.0f;
    Enter("CornerWalk");
    Machine().current[0] = nullptr;
    ASSERT_TRUE(Request("CornerJump"));
    Apply();
    EXPECT_EQ(Data().progress, 1.0f);
    Frame();
    Apply();
    EXPECT_TRUE(Running("CornerJumpLand"));
}

}  // namespace
