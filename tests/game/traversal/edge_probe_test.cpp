// The player's edge and wall probe: the rule choice, the fan of probes over
// hand-made collision meshes, the push off walls and edges, and the wall
// probe of the pole and hang tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "core/memory/arena.h"
#include "game/traversal/edge_probe.h"
#include "game/traversal/markup_gathering.h"
#include "game/player/player_anim_targets.h"
#include "game/player/player_object_check.h"
#include "objects/water/water_volume.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "game/player/player_motion_fixture.h"
#include "support/collision_mesh_fixture.h"
#include "instance/markup/instance_wall_probe.h"

using qel::Vector3;
using testsupport::TestMesh;

namespace {

EdgeRule MatchAll(int16_t priority = 1, int16_t response = 1) {
    EdgeRule r{};
    r.enabled = 1;
    r.priority = priority;
    for (int32_t i = 0; i < 5; ++i) r.responses[i * 4 + 1] = response;
    return r;
}

// The player at the origin on hand-made meshes, its data from the demo
// player's with the rules and fan of each test.
class EdgeProbe : public PlayerMotionTest {
protected:
    void SetUp() override {
        PlayerMotionTest::SetUp();
        world = &GetMultibodySystem();
        world->Reset();
        spec = datagen::DemoPlayerData();
        spec.edgeProbe.probeCount = 1;
        spec.edgeProbe.wallSampleCount = 0;
        spec.edgeProbe.probeRadius = 50.0f;
        spec.edgeProbe.keepDistance = 30.0f;
        spec.edgeProbe.stepHeight = 20.0f;
        spec.edgeProbe.edgeRayReach = 40.0f;
        spec.edgeProbe.pushSpeed = 100.0f;
        player->m_probeEdges = 1;
        player->m_probeWalls = 0;
        params.rise = 200.0f;
        params.drop = 500.0f;
        params.farDrop = 100.0f;
    }
    void TearDown() override {
        world->ClearMeshGroup(0);
        world->Reset();
        PlayerMotionTest::TearDown();
    }
    void Use(std::vector<EdgeRule> rules) {
        spec.edgeRules = std::move(rules);
        UseData(spec);
    }
    TestMesh& Mesh() {
        meshes.push_back(std::make_unique<TestMesh>());
        return *meshes.back();
    }
    void Place() {
        placed.clear();
        for (auto& m : meshes) {
            m->BuildTree(4);
            placed.push_back(&m->Finish());
        }
        world->SetMeshGroup(0, placed.data(), static_cast<int32_t>(placed.size()));
    }
    // A vertical face at y = y0 from x0 to x1 facing +y, 0 to height.
    static void WallFacingPlusY(TestMesh& m, float x0, float x1, float y0, float height) {
        m.AddTriangle({x0, y0, 0}, {x1, y0, height}, {x1, y0, 0});
        m.AddTriangle({x0, y0, 0}, {x0, y0, height}, {x1, y0, height});
    }
    // A platform 100 high beyond y = -20 (its face towards the player) on a floor.
    void PlatformAhead() {
        TestMesh& m = Mesh();
        m.AddQuad(-500, -20, 500, 500, 0.0f);
        m.AddQuad(-500, -500, 500, -20, 100.0f);
        WallFacingPlusY(m, -500, 500, -20, 100);
        Place();
    }
    uint32_t Run(int32_t mode = kEdgeProbeModePostPhysics) {
        gPlayerProbeRunning = true;
        const uint32_t r = PLAYER_ProbeEdges(instance, params, mode);
        gPlayerProbeRunning = false;
        return r;
    }
    const EdgeRule* RuleAt(int32_t i) const { return &PLAYER_GetObjectData(instance)->edgeProbe.rules.Get()[i]; }

    MultibodySystemImpl* world = nullptr;
    datagen::PlayerDataSpec spec;
    EdgeProbeParams params;
    std::vector<std::unique_ptr<TestMesh>> meshes;
    std::vector<const CollisionMesh*> placed;
};

TEST(EdgeProbeFlags, TheCollisionWordFollowsTheGlobalProbeFlagsNotTheProbe) {
    gPlayerProbeRunning = false;
    g_enemyGroundProbe = 0;
    EXPECT_EQ(PLAYER_ProbeCollisionFlags(), 0x442C11E3u | 0x100000u);
    g_enemyGroundProbe = 1;
    EXPECT_EQ(PLAYER_ProbeCollisionFlags(), 0x42C11ABu | 0x100000u);
    gPlayerProbeRunning = true;
    EXPECT_EQ(PLAYER_ProbeCollisionFlags(), 0x2E19E7u | 0x100000u);
    gPlayerProbeRunning = false;
    g_enemyGroundProbe = 0;
}

TEST_F(EdgeProbe, EachRefusalOfARule) {
    // The ground 100 below, 20 behind the wall's plane.
    const Vector3 down(10, -20, -100), up(0, 0, 1), wall(0, -40, -50), wallNormal(0, 1, 0), contact(0, -30, 0);
    const Vector3 tilted(0, std::sin(0.1745f), std::cos(0.1745f));   // 10 degrees from up
    struct Case {
        const char* what;
        void (*set)(EdgeRule&);
        bool withWall;
        uint32_t flags;
        bool chosen;
    } cases[] = {
        {"plain", [](EdgeRule&) {}, false, 0, true},
        {"disabled", [](EdgeRule& r) { r.enabled = 0; }, false, 0, false},
        {"surface bit 0 missing", [](EdgeRule& r) { r.surfaceFlags = 0x1; }, false, 0x2000, false},
        {"surface bit 0 present", [](EdgeRule& r) { r.surfaceFlags = 0x1; }, false, 0x1000, true},
        {"surface bit 3 needs water", [](EdgeRule& r) { r.surfaceFlags = 0x8; }, false, 0x3000, false},
        {"surface bit 2 is ignored", [](EdgeRule& r) { r.surfaceFlags = 0x4; }, false, 0, true},
        {"wall distance without a wall", [](EdgeRule& r) { r.maximumWallDistance = 50; }, false, 0, false},
        {"wall distance within", [](EdgeRule& r) { r.maximumWallDistance = 50; }, true, 0, true},
        {"wall distance beyond", [](EdgeRule& r) { r.maximumWallDistance = 39; }, true, 0, false},
        {"contact distance beyond", [](EdgeRule& r) { r.maximumContactDistance = 29; }, false, 0, false},
        {"facing without a wall normal", [](EdgeRule& r) { r.maximumFacingAngle = 30; }, false, 0, false},
        {"maximum height without a wall", [](EdgeRule& r) { r.maximumHeight = 500; }, false, 0, false},
        {"minimum height below the ground", [](EdgeRule& r) { r.minimumHeight = 10; }, true, 0, false},
        {"far drop without a wall", [](EdgeRule& r) { r.minimumFarDrop = 10; }, false, 0, false},
        {"far drop deep enough", [](EdgeRule& r) { r.minimumFarDrop = 10; }, true, 0, true},
        {"far drop too shallow", [](EdgeRule& r) { r.minimumFarDrop = 60; }, true, 0, false},
        {"drop deep enough", [](EdgeRule& r) { r.minimumDrop = 99; }, false, 0, true},
        {"drop too shallow", [](EdgeRule& r) { r.minimumDrop = 100; }, false, 0, false},
        {"ground too level", [](EdgeRule& r) { r.minimumGroundSlope = 5; }, false, 0, false},
        {"side 1 needs the far side", [](EdgeRule& r) { r.side = 1; }, true, 0, true},
        {"side 2 needs the near side", [](EdgeRule& r) { r.side = 2; }, true, 0, false},
    };
    for (const Case& c : cases) {
        EdgeRule rule = MatchAll();
        c.set(rule);
        Use({rule});
        const EdgeRule* got = PLAYER_SelectEdgeRule(instance, c.flags, &down, c.withWall ? &wall : nullptr,
                                                    &contact, &up, c.withWall ? &wallNormal : nullptr, 50.0f);
        EXPECT_EQ(got != nullptr, c.chosen) << c.what;
    }
    // Facing: the model's second axis is +y; a wall normal along it passes.
    EdgeRule facing = MatchAll();
    facing.maximumFacingAngle = 30;
    Use({facing});
    const Vector3 across(1, 0, 0);
    EXPECT_NE(PLAYER_SelectEdgeRule(instance, 0, &down, &wall, &contact, &up, &wallNormal, 0), nullptr);
    EXPECT_EQ(PLAYER_SelectEdgeRule(instance, 0, &down, &wall, &contact, &up, &across, 0), nullptr);
    // A ledge top: 100 above the feet, above the wall point.
    EdgeRule ledge = MatchAll();
    ledge.minimumHeight = 50;
    ledge.maximumHeight = 150;
    Use({ledge});
    const Vector3 top(0, -45, 100), face(0, -40, 20);
    EXPECT_NE(PLAYER_SelectEdgeRule(instance, 0, &top, &face, nullptr, &up, &wallNormal, 0), nullptr);
    ledge.maximumHeight = 90;
    Use({ledge});
    EXPECT_EQ(PLAYER_SelectEdgeRule(instance, 0, &top, &face, nullptr, &up, &wallNormal, 0), nullptr);
    // A slope past the minimum ground slope.
    EdgeRule slope = MatchAll();
    slope.minimumGroundSlope = 5;
    Use({slope});
    EXPECT_NE(PLAYER_SelectEdgeRule(instance, 0, &down, nullptr, nullptr, &tilted, nullptr, 0), nullptr);
}

TEST_F(EdgeProbe, TiesGoByPriorityThenHeightFarDropDropAndSlope) {
    const Vector3 down(10, 0, -100), wall(0, -40, -150), wallNormal(0, 1, 0);
    const Vector3 tilted(0, std::sin(0.1745f), std::cos(0.1745f));
    const Vector3 top(0, -45, 100);
    struct Case {
        const char* what;
        void (*first)(EdgeRule&);
        void (*second)(EdgeRule&);
        bool withWall;
        int32_t expected;
        const Vector3* ground = nullptr;   // null: 100 below
    } cases[] = {
        {"higher priority", [](EdgeRule& r) { r.priority = 2; }, [](EdgeRule& r) { r.priority = 1; }, false, 0},
        {"higher priority later", [](EdgeRule&) {}, [](EdgeRule& r) { r.priority = 2; }, false, 1},
        {"larger minimum height", [](EdgeRule& r) { r.minimumHeight = 10; },
         [](EdgeRule& r) { r.minimumHeight = 20; }, true, 1, &top},
        {"larger far drop", [](EdgeRule&) {}, [](EdgeRule& r) { r.minimumFarDrop = 5; }, true, 1},
        {"larger drop", [](EdgeRule& r) { r.minimumDrop = 10; }, [](EdgeRule& r) { r.minimumDrop = 20; }, false, 1},
        {"equal drops, larger slope", [](EdgeRule& r) { r.minimumDrop = 10; },
         [](EdgeRule& r) {
             r.minimumDrop = 10;
             r.minimumGroundSlope = 5;
         },
         false, 1},
        {"all equal: the first stays", [](EdgeRule&) {}, [](EdgeRule&) {}, false, 0},
    };
    for (const Case& c : cases) {
        EdgeRule a = MatchAll(), b = MatchAll();
        c.first(a);
        c.second(b);
        Use({a, b});
        const EdgeRule* got = PLAYER_SelectEdgeRule(instance, 0, c.ground != nullptr ? c.ground : &down,
                                                    c.withWall ? &wall : nullptr, nullptr, &tilted,
                                                    c.withWall ? &wallNormal : nullptr, 50.0f);
        EXPECT_EQ(got, RuleAt(c.expected)) << c.what;
    }
}

TEST_F(EdgeProbe, WithBothProbeKindsOffNothingIsCastButMarkupIsStillGathered) {
    TestMesh& m = Mesh();
    m.AddQuad(-500, -500, 500, 500, 0.0f);
    Place();
    Use({MatchAll()});
    MarkupRecords records;
    VQMarkupManager manager;
    SetMarkupManager(&manager);
    manager.AddMarkupRecords(records.One(1, {{-50, -60, 100}, {50, -60, 100}}, 0x10001), 1, 0xFFFFFFFFu, nullptr);
    player->UpdateMarkupQueryBoxes();
    player->UpdateMarkupQueryBoxes();
    player->m_probeEdges = player->m_probeWalls = 0;
    player->m_edgeRuleValid = 1;
    player->m_edgePush = qel::Vector4(5, 5, 0, 0);
    instance->position = Vector3(1, 2, 0);
    Run();
    EXPECT_EQ(player->m_edgeRuleValid, 0) << "a match-all rule would be chosen by any probe";
    EXPECT_EQ(player->m_edgeAnchor.x, 1.0f);
    EXPECT_EQ(player->m_edgeReference.y, 2.0f);
    EXPECT_EQ(player->m_edgePush.x, 0.0f);
    EXPECT_EQ(player->m_markupFound, 1);
    EXPECT_NEAR(player->m_gatheredMarkup[0].point.y, -60.0f, 1e-3f);
    PlayerManager::Destroy();   // the query boxes go back to this manager
    SetMarkupManager(nullptr);
    test_players::SetPlayers(1);
    player = PlayerManager::GetPlayer(0);
    instance = player->m_instance;
}

TEST_F(EdgeProbe, NoGroundGivesTheSegmentTopWhichNoDropRuleMatches) {
    EdgeRule drop = MatchAll(5);
    drop.minimumDrop = 1;
    Use({drop});
    Run();
    EXPECT_EQ(player->m_edgeRuleValid, 0);
    // The top lies above the feet: a rule with a maximum height would need a wall.
    Use({MatchAll()});
    Run();
    EXPECT_EQ(player->m_edgeRuleValid, 1);
    EXPECT_EQ(player->m_edgePush.x, 0.0f);
}

TEST_F(EdgeProbe, AFlatFloorNeverPushes) {
    TestMesh& m = Mesh();
    m.AddQuad(-500, -500, 500, 500, 0.0f);
    Place();
    EdgeRule push = MatchAll();
    push.keepDistance = 80.0f;   // the floor point 50 out lies well within it
    Use({push});
    spec.edgeProbe.probeCount = 8;
    UseData(spec);
    Run();
    EXPECT_EQ(player->m_edgeRuleValid, 1);
    EXPECT_EQ(instance->position.x, 0.0f);
    EXPECT_EQ(instance->position.y, 0.0f);
    EXPECT_EQ(player->m_edgePush.x, 0.0f);
    EXPECT_EQ(player->m_edgePush.y, 0.0f);
}

TEST_F(EdgeProbe, OfEqualPrioritiesTheLaterProbesRuleWins) {
    // Two probes, at yaw - 45 (towards -x) and yaw + 45 (towards +x); a drop
    // rule and a rule for anything, of one priority. The probe over the drop
    // picks the drop rule (its larger minimum drop); the other the plain one.
    for (bool dropOnTheRight : {true, false}) {
        meshes.clear();
        TestMesh& m = Mesh();
        m.AddQuad(-500, -500, 0, 500, dropOnTheRight ? 0.0f : -200.0f);
        m.AddQuad(0, -500, 500, 500, dropOnTheRight ? -200.0f : 0.0f);
        Place();
        EdgeRule drop = MatchAll(1, 0);
        drop.minimumDrop = 50;
        spec.edgeProbe.probeCount = 2;
        Use({MatchAll(1, 0), drop});
        Run();
        EXPECT_EQ(player->m_edgeRule, RuleAt(dropOnTheRight ? 1 : 0)) << dropOnTheRight;
    }
}

TEST_F(EdgeProbe, APushGrowsToTheUndoneMovementAndIsCutAbovePushSpeedPlusIt) {
    // The platform face 20 ahead: 10 inside the keep distance of 30, less the
    // dead zone of 3, pushes 7 back along +y.
    PlatformAhead();
    struct Case {
        const char* what;
        float previousY, pushSpeed, expected;
    } cases[] = {
        {"as computed", 0.0f, 100.0f, 7.0f},
        {"grown to the 20 moved into the wall", 20.0f, 100.0f, 20.0f},
        {"cut to push speed times the frame", 0.0f, 2.0f, 2.0f},
        {"cut to push speed plus the movement", 5.0f, 1.0f, 6.0f},
    };
    for (const Case& c : cases) {
        spec.edgeProbe.pushSpeed = c.pushSpeed;
        Use({MatchAll()});
        instance->position = Vector3(0, 0, 0);
        instance->prevPosition = Vector3(0, c.previousY, 0);
        player->m_edgePush = qel::Vector4();
        Run();
        EXPECT_NEAR(instance->position.y, c.expected, 1e-3f) << c.what;
        EXPECT_NEAR(player->m_edgePush.y, c.expected, 1e-3f) << c.what;
        EXPECT_NEAR(player->m_edgeNormal.y, 1.0f, 1e-5f) << c.what;
        EXPECT_NEAR(player->m_edgeReference.y, c.expected - 30.0f, 1e-3f) << c.what;
        EXPECT_EQ(player->m_edgeRuleValid, 1);
    }
}

TEST_F(EdgeProbe, NoPushOutsidePushModeWhileSuppressedOrNearMarkupButTheRuleIsChosen) {
    PlatformAhead();
    Use({MatchAll()});
    MarkupRecords records;
    VQMarkupManager manager;
    struct Case {
        const char* what;
        int32_t mode;
        uint8_t suppress4;
        bool markup;
    } cases[] = {
        {"no push mode", 2, 0, false},
        {"suppress-4", kEdgeProbeModePostPhysics, 1, false},
        {"markup near", kEdgeProbeModePostPhysics, 0, true},
    };
    for (const Case& c : cases) {
        instance->position = Vector3(0, 0, 0);
        player->edgeBytes[3] = c.suppress4;
        if (c.markup) {
            SetMarkupManager(&manager);
            manager.AddMarkupRecords(records.One(1, {{-50, -20, 100}, {50, -20, 100}}, 0x10001), 1, 0xFFFFFFFFu,
                                     nullptr);
            player->UpdateMarkupQueryBoxes();
            player->UpdateMarkupQueryBoxes();
        }
        player->m_edgeRule = nullptr;
        Run(c.mode);
        EXPECT_EQ(instance->position.y, 0.0f) << c.what;
        EXPECT_EQ(player->m_edgeRule, RuleAt(0)) << c.what;
        EXPECT_EQ(player->m_markupFound, c.markup ? 1 : 0) << c.what;
    }
    player->edgeBytes[3] = 0;
    PlayerManager::Destroy();   // the query boxes go back to the manager
    SetMarkupManager(nullptr);
    test_players::SetPlayers(1);
    player = PlayerManager::GetPlayer(0);
    instance = player->m_instance;
}

TEST_F(EdgeProbe, NoPushWhileTheSupportMovesFasterThanAHundred) {
    PlatformAhead();
    Use({MatchAll()});
    Instance ridden;
    ridden.serial = 3;
    qel::Matrix4 carrier[2][2];
    for (auto& b : carrier)
        for (qel::Matrix4& m : b) qel::Matrix4SetIdentity(m);
    ridden.boneMatrices = &carrier[0][1];
    ridden.prevBoneMatrices = &carrier[1][1];
    Body body;
    body.Init(nullptr);
    ridden.rigidBody = &body;
    for (float speed : {100.0f, 101.0f}) {
        body.SetLinearVelocity(Vector3(speed, 0, 0));
        player->ridden.Set(&ridden);
        instance->position = Vector3(0, 0, 0);
        instance->prevPosition = instance->position;
        Run();
        EXPECT_NEAR(instance->position.y, speed > 100.0f ? 0.0f : 7.0f, 1e-3f) << speed;
        EXPECT_EQ(player->m_edgeRule, RuleAt(0)) << speed;
    }
    player->ridden = qel::InstanceHandle{};
    ridden.boneMatrices = ridden.prevBoneMatrices = nullptr;
    ridden.rigidBody = nullptr;
}

TEST_F(EdgeProbe, GroundUnderTheWaterSurfaceIsWaterForTheRules) {
    TestMesh& m = Mesh();
    m.AddQuad(-500, -500, 500, 500, 0.0f);
    Place();
    EdgeRule water = MatchAll(2, 0);
    water.surfaceFlags = 0x8;   // needs probe flag 0x8000
    Use({MatchAll(1, 0), water});
    Instance volume;
    WaterVolumeData data;
    data.surfaceZ = 50.0f;
    WATER_SetVolumeData(&volume, &data);
    player->waterVolume = &volume;
    Run();
    EXPECT_EQ(player->m_edgeRule, RuleAt(1)) << "the floor lies below the surface";
    data.surfaceZ = -10.0f;
    Run();
    EXPECT_EQ(player->m_edgeRule, RuleAt(0)) << "the floor lies above it";
    // A volume without its family data has no surface.
    WATER_SetVolumeData(&volume, nullptr);
    Run();
    EXPECT_EQ(player->m_edgeRule, RuleAt(0));
    player->waterVolume = nullptr;
}

TEST_F(EdgeProbe, APushSumThatCancelsKeepsTheEdgeDirection) {
    // Faces 20 to either side along x: the two pushes cancel.
    TestMesh& m = Mesh();
    m.AddQuad(-20, -500, 20, 500, 0.0f);
    m.AddQuad(-500, -500, -20, 500, 100.0f);
    m.AddQuad(20, -500, 500, 500, 100.0f);
    m.AddTriangle({-20, -500, 0}, {-20, 500, 0}, {-20, 500, 100});    // faces +x
    m.AddTriangle({-20, -500, 0}, {-20, 500, 100}, {-20, -500, 100});
    m.AddTriangle({20, -500, 0}, {20, 500, 100}, {20, 500, 0});       // faces -x
    m.AddTriangle({20, -500, 0}, {20, -500, 100}, {20, 500, 100});
    Place();
    spec.edgeProbe.probeCount = 4;
    Use({MatchAll()});
    player->m_edgeNormal = qel::Vector4(0, 1, 0, 0);
    Run();
    EXPECT_EQ(player->m_edgeNormal.y, 1.0f);
    EXPECT_FALSE(std::isnan(player->m_edgeNormal.x));
    EXPECT_NEAR(instance->position.x, 0.0f, 1e-4f);
    EXPECT_EQ(player->m_edgeRuleValid, 1);
}

TEST_F(EdgeProbe, AWallTopFoundByTheWallScanTakesTheLedgeRuleAndNeverPushes) {
    // The platform's face 20 ahead, its top 100 up: the scan finds the face,
    // the ground probe 10 past it the top, and the ledge rule (a wall-side
    // rule) is the frame's; with it there is no push.
    PlatformAhead();
    spec.edgeProbe.wallSampleCount = 3;
    spec.edgeProbe.wallScanBottom = 30.0f;
    spec.edgeProbe.wallScanTop = 60.0f;
    spec.edgeProbe.overreach = 10.0f;
    spec.edgeProbe.farDropInset = 10.0f;
    EdgeRule ledge = MatchAll(3, 0);
    ledge.minimumHeight = 50.0f;
    ledge.maximumHeight = 150.0f;
    Use({MatchAll(1), ledge});
    player->m_probeWalls = 1;
    instance->prevPosition = Vector3(0, 20, 0);   // moving into the wall
    Run();
    EXPECT_EQ(player->m_edgeRule, RuleAt(1));
    EXPECT_EQ(player->m_edgeRuleValid, 1);
    const EdgeWallContact& w = player->m_wallContact;
    EXPECT_NEAR(w.wallPoint.y, -20.0f, 1e-3f);
    EXPECT_EQ(w.wallPoint.z, 0.0f) << "at the feet's height";
    EXPECT_NEAR(w.ledgeHeight, 100.0f, 1e-3f);
    EXPECT_NEAR(w.wallNormal.y, 1.0f, 1e-5f);
    EXPECT_NEAR(w.farDropDepth, 0.0f, 1e-3f) << "the top goes on behind the wall";
    EXPECT_EQ(instance->position.y, 0.0f);
    EXPECT_EQ(player->m_edgeAnchor.y, 0.0f);
    EXPECT_EQ(player->m_edgePush.y, 0.0f);
    // A ledge rule that lets its probe push while the character faces the
    // wall: the open-side rule of the frame overrides, and there is none. The
    // rule reads as absent while valid.
    ledge.responses[5] = 1;
    Use({MatchAll(1), ledge});
    Run();
    EXPECT_EQ(player->m_edgeRule, nullptr);
    EXPECT_EQ(player->m_edgeRuleValid, 1);
    EXPECT_EQ(instance->position.y, 0.0f) << "a wall-side rule never pushes";
}

// An object block whose probe record (at 0x82C) is a 10 high capsule of
// radius 10 at the point, spread 0 (the four probe segments coincide, so each
// contact is met four times and counts once).
class WallProbe : public EdgeProbe {
protected:
    void SetUp() override {
        EdgeProbe::SetUp();
        block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kSize, qel::kMemTagMisc));
        std::memset(block, 0, kSize);
        const uint32_t record = static_cast<uint32_t>(qel::ArenaOffsetOf(block + 0x900));
        std::memcpy(block + 0x82C, &record, 4);
        const float h = 10.0f, r = 10.0f;
        std::memcpy(block + 0x900 + 0x18, &h, 4);
        std::memcpy(block + 0x900 + 0x1C, &r, 4);
        const int16_t k = 0;
        std::memcpy(block + 0x83C, &k, 2);
        entry.objectData = block;
        entry.dataSize = kSize;
        instance->object = &entry;
    }
    void TearDown() override {
        instance->object = nullptr;
        qel::GetDefaultAllocator()->Free(block);
        EdgeProbe::TearDown();
    }
    static constexpr uint32_t kSize = 0x940;
    uint8_t* block = nullptr;
    ObjectTrackerEntry entry;
};

TEST_F(WallProbe, ContactsNearTheItemsSegmentLeaveTheForwardAxisMadePerpendicular) {
    // A wall facing +y at y = -20; the probe 8 in front of it touches it at
    // y = -22, z 45 and 55.
    TestMesh& m = Mesh();
    WallFacingPlusY(m, -200, 200, -20, 200);
    Place();
    MarkupRecords records;
    VQMarkupManager manager;
    manager.AddMarkupRecords(records.One(1, {{-100, -22, 50}, {100, -22, 50}}, 0x10001), 1, 0xFFFFFFFFu, nullptr);
    const MarkupItem* near = manager.FirstUsed();
    manager.AddMarkupRecords(records.One(1, {{-100, 300, 50}, {100, 300, 50}}, 0x10001), 1, 0xFFFFFFFFu, nullptr);
    const MarkupItem* far = manager.FirstUsed();
    // Turned away from the wall and a little aside.
    instance->rotation = Vector3(0, 0, 3.1415927f + 0.3f);
    const Vector3 P(0, -12, 50);
    Vector3 out;
    // Every contact within 9.48 of the item: the forward axis, across the item.
    ASSERT_TRUE(INSTANCE_ProbeWallNormal(instance, P, &out, near));
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, -1.0f, 1e-5f);
    // Far from the item the wall's normal counts.
    ASSERT_TRUE(INSTANCE_ProbeWallNormal(instance, P, &out, far));
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, 1.0f, 1e-5f);
    // Nothing near: the forward axis and false.
    EXPECT_FALSE(INSTANCE_ProbeWallNormal(instance, Vector3(0, 200, 50), &out, near));
    EXPECT_NEAR(std::fabs(out.y), std::cos(0.3f), 1e-4f);
    // No probe record: false, the output untouched.
    instance->object = nullptr;
    out = Vector3(9, 9, 9);
    EXPECT_FALSE(INSTANCE_ProbeWallNormal(instance, P, &out, near));
    EXPECT_EQ(out.x, 9.0f);
    instance->object = &entry;
}

TEST_F(WallProbe, APoleBesideAWallTakesTheGoalFacingTheWallAtThePolesPoint) {
    // The wall facing +y at y = -20; an upright pole 8 in front of it, the
    // player 42 further out.
    TestMesh& m = Mesh();
    WallFacingPlusY(m, -200, 200, -20, 200);
    Place();
    MarkupRecords records;
    VQMarkupManager manager;
    manager.AddMarkupRecords(records.One(1, {{0, -12, 0}, {0, -12, 100}}, 0x40000001), 1, 0xFFFFFFFFu, nullptr);
    MarkupItem* pole = manager.FirstUsed();
    player->m_support = pole;
    instance->position = Vector3(0, 30, 0);
    instance->rotation = Vector3(0, 0, 0);
    qel::Quat rotation;
    Vector3 position, axis;
    VPoleAttachGroundAnimTarget::ComputeGoal(player, rotation, position, axis, Vector3(0, 0, 50));
    EXPECT_NEAR(position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(position.y, -12.0f, 1e-4f) << "on the pole, not where the animation alone ends";
    EXPECT_NEAR(position.z, 50.0f, 1e-4f);
    EXPECT_NEAR(axis.y, 1.0f, 1e-4f) << "the wall's normal";
    const Vector3 facing = qel::QuatRotated(rotation, Vector3(0, -1, 0));
    EXPECT_NEAR(facing.y, -1.0f, 1e-4f) << "facing against it";
    // Away from any wall the probe finds nothing: the ground goal.
    instance->position = Vector3(0, 600, 0);
    player->m_support = nullptr;
    manager.AddMarkupRecords(records.One(1, {{0, 560, 0}, {0, 560, 100}}, 0x40000001), 1, 0xFFFFFFFFu, nullptr);
    player->m_support = manager.FirstUsed();
    VPoleAttachGroundAnimTarget::ComputeGoal(player, rotation, position, axis, Vector3(0, 0, 50));
    EXPECT_NEAR(position.y, 600.0f, 1e-4f);
    player->m_support = nullptr;
}

}  // namespace
