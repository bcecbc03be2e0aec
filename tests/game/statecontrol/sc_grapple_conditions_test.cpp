// The grapple conditions and probes on a rope built by hand: the grapple item
// (the player's query 382) answers its rope (383) and what the hook holds
// (389); the rope has a user body at the player's end and an anchor body;
// the world is a few hand-made faces (walls, floors, ledge tops).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "data/objects/object_data.h"
#include "game/gear/gear_data.h"
#include "game/gear/grapple_rope.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_grapple_conditions.h"
#include "game/statecontrol/sc_grapple_probes.h"
#include "game/statecontrol/sc_support_routines.h"
#include "data/stream/stream_unit.h"
#include "objects/small/grapple_item.h"
#include "physics/body.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "../../instance/markup_test_support.h"
#include "support/collision_mesh_fixture.h"
#include "game/gear/test_grapple_queries.h"
#include "game/player/test_player_object.h"

using qel::Vector3;

namespace {


class Grapple : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        PlaceTestPlayerObject(m_objectData, m_object, "grapple_player");
        instance->object = &m_object;
        agent->objectData = PLAYER_GetObjectData(instance);
        ASSERT_NE(agent->objectData, nullptr);
        data = const_cast<PlayerObjectData*>(agent->objectData);
        data->grappleGroundProbeShort = 100.0f;
        data->grappleGroundProbeLong = 30.0f;
        data->grappleLateralReach = 150.0f;
        data->grapple.supportSegment = 2;
        for (auto& buffer : m_bones)
            for (qel::Matrix4& m : buffer) qel::Matrix4SetIdentity(m);
        qel::Matrix4SetTranslation(m_bones[0][2], Vector3(0.0f, 0.0f, 100.0f));   // bone 1: the upper body
        instance->boneMatrices = &m_bones[0][1];
        instance->prevBoneMatrices = &m_bones[1][1];
        instance->boneCountOverride = 3;
        m_savedQuery = instance->queryHandler;
        instance->queryHandler = &GrappleTestPlayerQuery;
        item.queryHandler = &GrappleTestItemQuery;
        hooked.serial = 4101;
        userBody.Init(nullptr);
        anchorBody.Init(nullptr);
        rope.m_userBody = &userBody;
        rope.anchorBody = &anchorBody;
        rope.user = instance;
        rope.anchor.Set(&hooked);
        userBody.SetPosition(Vector3(0.0f, 0.0f, 0.0f));
        anchorBody.SetPosition(Vector3(0.0f, 0.0f, 500.0f));
        Hang(true, true, true);
        world = &GetMultibodySystem();
        world->Reset();
    }
    void TearDown() override {
        world->ClearMeshGroup(0);
        world->Reset();
        Hang(false, false, false);
        instance->queryHandler = m_savedQuery;
        instance->boneMatrices = instance->prevBoneMatrices = nullptr;
        instance->boneCountOverride = 0;
        instance->object = nullptr;
        PlayerActivities::TearDown();
    }
    // What the player holds: the item, its rope and the hooked instance.
    void Hang(bool withItem, bool withRope, bool withHooked) {
        g_grappleAnswers.item = withItem ? &item : nullptr;
        g_grappleAnswers.rope = withRope ? &rope : nullptr;
        g_grappleAnswers.hooked = withHooked ? &hooked : nullptr;
    }
    // A quad (p0, p1, p2) + (p0, p2, p3) facing (p1 - p0) x (p3 - p0).
    void Face(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3) {
        if (m_meshes.empty()) m_meshes.push_back(std::make_unique<testsupport::TestMesh>());
        m_meshes.back()->AddTriangle(p0, p1, p2);
        m_meshes.back()->AddTriangle(p0, p2, p3);
    }
    void WallFacingMinusX(float x) { Face({x, -2000, -2000}, {x, -2000, 2000}, {x, 2000, 2000}, {x, 2000, -2000}); }
    void WallFacingPlusX(float x) { Face({x, -2000, -2000}, {x, 2000, -2000}, {x, 2000, 2000}, {x, -2000, 2000}); }
    void WallFacingPlusY(float y, float top) { Face({-2000, y, -2000}, {-2000, y, top}, {2000, y, top}, {2000, y, -2000}); }
    void Floor(float z) { Face({-2000, -2000, z}, {2000, -2000, z}, {2000, 2000, z}, {-2000, 2000, z}); }
    void Place() {
        m_placed.clear();
        for (auto& m : m_meshes) {
            m->BuildTree(4);
            m_placed.push_back(&m->Finish());
        }
        world->SetMeshGroup(0, m_placed.data(), static_cast<int32_t>(m_placed.size()));
    }
    void ClearWorld() {
        world->ClearMeshGroup(0);
        m_meshes.clear();
        m_placed.clear();
    }

    PlayerObjectData* data = nullptr;
    Instance item, hooked;
    GrappleRope rope;
    Body userBody, anchorBody;
    MultibodySystemImpl* world = nullptr;

private:
    SCTestData m_objectData;
    ObjectTrackerEntry m_object;
    qel::Matrix4 m_bones[2][4];
    InstanceQueryHandler m_savedQuery = nullptr;
    std::vector<std::unique_ptr<testsupport::TestMesh>> m_meshes;
    std::vector<const CollisionMesh*> m_placed;
};

// Conditions whose measure is a yes/no (case 1 true when found).
constexpr int16_t kYesNoIds[] = {196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208,
                                 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220};

TEST_F(Grapple, WithoutAGrappleEveryDetectorIsFalseAndNoSlotIsWritten) {
    // A world every probe would find something in: walls close on both sides
    // and ahead, ground just below.
    WallFacingPlusX(-20.0f);
    WallFacingMinusX(20.0f);
    WallFacingPlusY(-60.0f, 2000.0f);
    Floor(-10.0f);
    Place();
    player->m_grappleFlags = 0xFFFFFFFFu;
    player->m_swingVelocity = qel::Vector4(400.0f, 0.0f, 0.0f, 0.0f);
    player->m_grappleContact.found = player->m_grappleBelowWall.found = 1;
    player->m_grappleContact.normal = qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(-1.0f, 0.0f, 0.0f, 0.0f);
    struct Hold {
        const char* what;
        bool item, rope, hooked;
    } holds[] = {{"no item", false, false, false}, {"an item without a rope", true, false, false}};
    for (const Hold& h : holds) {
        Hang(h.item, h.rope, h.hooked);
        for (int16_t id : kYesNoIds) {
            if (id == 200 && h.item) continue;   // the wall below needs only the item
            EXPECT_FALSE(Test(id, 1)) << h.what << ": " << id;
            EXPECT_TRUE(Test(id, 1, kSCConditionNegate)) << h.what << ": " << id << " negated";
        }
        for (int16_t c : {165, 166}) EXPECT_FALSE(Test(221, c)) << h.what;
        for (int16_t c : {163, 164}) EXPECT_FALSE(Test(222, c)) << h.what;
        EXPECT_FALSE(Test(228, 1)) << h.what;
        EXPECT_FALSE(Test(229, 1)) << h.what;
        for (int16_t id : {236, 237, 238})
            for (int16_t c = 156; c <= 159; ++c) EXPECT_FALSE(Test(id, c)) << h.what << ": " << id << " case " << c;
        EXPECT_EQ(player->m_grappleLateralWall.found, 0) << h.what;
        EXPECT_EQ(player->m_grappleResult.found, 0) << h.what;
    }
    // The same world with the grapple: the side walls and the ground are there.
    Hang(true, true, true);
    EXPECT_TRUE(Test(203, 1));
    EXPECT_TRUE(Test(210, 1));
    EXPECT_EQ(player->m_grappleLateralWall.found, 1);
}

TEST_F(Grapple, AHalfBuiltRopeWithoutBodiesAnswersFalseAndTouchesNothing) {
    WallFacingPlusX(-20.0f);
    WallFacingMinusX(20.0f);
    WallFacingPlusY(-60.0f, 2000.0f);
    Place();
    rope.m_userBody = nullptr;
    rope.anchorBody = nullptr;
    player->m_grappleContact.found = 1;
    player->m_grappleContact.normal = qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    player->m_grappleOverhang.found = 1;
    player->m_swingVelocity = qel::Vector4(400.0f, 0.0f, 0.0f, 0.0f);
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(-1.0f, 0.0f, 0.0f, 0.0f);
    for (int16_t id : {205, 206, 207, 210, 213, 214, 215}) EXPECT_FALSE(Test(id, 1)) << id;
    EXPECT_FALSE(Test(228, 1));
    EXPECT_EQ(player->m_grappleLateralWall.found, 0);
    EXPECT_EQ(player->m_grappleResult.found, 0);
    GrappleContact out;
    EXPECT_FALSE(PLAYER_GrappleProbeWall(out, instance));
    EXPECT_FALSE(PLAYER_GrappleProbeSupport(Vector3(1, 0, 0), instance, out));
    EXPECT_EQ(out.found, 0);
}

TEST_F(Grapple, TheFirstAcceptedSideWallWinsAndASlotOutlivesALaterFailure) {
    // Probe 0 looks ahead-left (-x), probe 1 ahead-right (+x); the user body
    // touches both walls.
    WallFacingPlusX(-20.0f);
    WallFacingMinusX(20.0f);
    Place();
    player->m_grappleLateralWall.point = qel::Vector4(9, 9, 9, 0);
    ASSERT_TRUE(Test(210, 1));
    EXPECT_FLOAT_EQ(player->m_grappleLateralWall.point.x, -20.0f);
    EXPECT_FLOAT_EQ(player->m_grappleLateralWall.normal.x, 1.0f);
    EXPECT_FLOAT_EQ(player->m_grappleLateralWall.normal.z, 0.0f);

    // A later condition of the same transition failing leaves it alone.
    EXPECT_FALSE(Test(207, 1)) << "no swing plane";
    EXPECT_FLOAT_EQ(player->m_grappleLateralWall.point.x, -20.0f);

    // Only the right wall: the second probe finds it.
    ClearWorld();
    WallFacingMinusX(20.0f);
    Place();
    ASSERT_TRUE(Test(210, 1));
    EXPECT_FLOAT_EQ(player->m_grappleLateralWall.point.x, 20.0f);
    EXPECT_FLOAT_EQ(player->m_grappleLateralWall.normal.x, -1.0f);

    // A wall the user body stands well away from is not taken; the slot stays.
    userBody.SetPosition(Vector3(-60.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Test(210, 1));
    EXPECT_FLOAT_EQ(player->m_grappleLateralWall.point.x, 20.0f);
    EXPECT_EQ(player->m_grappleLateralWall.found, 1);
}

TEST_F(Grapple, SwingSideRappelDirectionAndTheStateBitHistory) {
    struct Case {
        uint32_t flags;
        bool c163, c164;
        int16_t rappel;   // the comparison 160-162 that is true
    } cases[] = {
        {0x0, false, false, 160},
        {0x80, false, true, 160},
        {0x80 | 0x100, true, false, 160},
        {0x100, false, false, 160},
        {0x1, false, false, 161},
        {0x2, false, false, 162},
        {0x1 | 0x2, false, false, 161},   // both: reeling in
    };
    for (const Case& c : cases) {
        player->m_grappleFlags = c.flags;
        EXPECT_FALSE(Test(222, 160)) << std::hex << c.flags;
        EXPECT_TRUE(Test(222, 160, kSCConditionNegate)) << std::hex << c.flags;
        EXPECT_EQ(Test(222, 163), c.c163) << std::hex << c.flags;
        EXPECT_EQ(Test(222, 164), c.c164) << std::hex << c.flags;
        for (int16_t r = 160; r <= 162; ++r) EXPECT_EQ(Test(226, r), r == c.rappel) << std::hex << c.flags << " " << r;
    }
    // The state bit: evaluations, not frames, move its history.
    player->m_grappleFlags = 0;
    EXPECT_FALSE(Test(240, 3));
    player->m_grappleFlags = 0x4000;
    ++agent->stamp;
    const SCCondition wentOn{0, 240, 3, 0, 0};
    LinkEntry& link = agent->links[240];
    EXPECT_TRUE(link.condition(agent, &link.scratch, &wentOn));
    EXPECT_TRUE(link.condition(agent, &link.scratch, &wentOn)) << "the same pass answers the same";
    EXPECT_FALSE(Test(240, 3)) << "true once";
    EXPECT_TRUE(Test(240, 1));
    player->m_grappleFlags = 0x8000;
    EXPECT_TRUE(Test(240, 2)) << "went off";
    EXPECT_TRUE(Test(241, 1));
    EXPECT_FALSE(Test(240, 7));
    EXPECT_TRUE(Test(240, 7, kSCConditionNegate));
}

TEST_F(Grapple, TheWallProbeSkipsTheBottomRayStraightUnderTheEnd) {
    // The end straight above: the heading probes find the wall ahead within
    // the catch distance of the arc's bottom.
    WallFacingPlusY(-200.0f, 2000.0f);
    WallFacingMinusX(50.0f);
    Place();
    GrappleContact out;
    out.count = 5;
    ASSERT_TRUE(PLAYER_GrappleProbeWall(out, instance));
    EXPECT_FLOAT_EQ(out.point.y, -200.0f);
    EXPECT_FLOAT_EQ(out.normal.y, 1.0f);
    EXPECT_EQ(out.found, 1);
    EXPECT_EQ(out.count, 1);
    EXPECT_TRUE(Test(205, 1));

    // The end off to the side: the bottom ray meets the wall at x = 50 first.
    anchorBody.SetPosition(Vector3(100.0f, 0.0f, 500.0f));
    ASSERT_TRUE(PLAYER_GrappleProbeWall(out, instance));
    EXPECT_FLOAT_EQ(out.point.x, 50.0f);
    EXPECT_FLOAT_EQ(out.normal.x, -1.0f);

    // A wall ahead too far from the arc's bottom, nothing else: no wall.
    ClearWorld();
    WallFacingPlusY(-400.0f, 2000.0f);
    Place();
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 500.0f));
    EXPECT_FALSE(PLAYER_GrappleProbeWall(out, instance));
    EXPECT_EQ(out.found, 0);
}

TEST_F(Grapple, TheSupportProbeReachesTheCatchDistanceWithoutASegmentDistance) {
    // The segment bone sits at the player's position: reach 363.4575 +
    // 79.0125, probed 1.5 times as far.
    struct Case {
        float wall;
        bool found;
    } cases[] = {{440.0f, true}, {445.0f, false}, {600.0f, false}};
    for (const Case& c : cases) {
        ClearWorld();
        WallFacingMinusX(c.wall);
        Place();
        GrappleContact out;
        EXPECT_EQ(PLAYER_GrappleProbeSupport(Vector3(1, 0, 0), instance, out), c.found) << c.wall;
        if (c.found) {
            EXPECT_FLOAT_EQ(out.point.x, c.wall);
            EXPECT_FLOAT_EQ(out.normal.x, -1.0f);
            EXPECT_EQ(out.count, 0);
        }
    }
    GrappleContact out;
    EXPECT_FALSE(PLAYER_GrappleProbeSupport(Vector3(), instance, out)) << "no direction";
    Hang(true, true, false);
    EXPECT_FALSE(PLAYER_GrappleProbeSupport(Vector3(1, 0, 0), instance, out)) << "nothing hooked";
    Hang(true, true, true);
    // The segment 200 away: reach 279.0125.
    qel::Matrix4SetTranslation(instance->boneMatrices[2], Vector3(200.0f, 0.0f, 0.0f));
    ClearWorld();
    WallFacingMinusX(270.0f);
    Place();
    EXPECT_TRUE(PLAYER_GrappleProbeSupport(Vector3(1, 0, 0), instance, out));
    ClearWorld();
    WallFacingMinusX(290.0f);
    Place();
    EXPECT_FALSE(PLAYER_GrappleProbeSupport(Vector3(1, 0, 0), instance, out));
    // A segment index past the bones reads as no distance, not past the buffer.
    data->grapple.supportSegment = 40;
    EXPECT_TRUE(PLAYER_GrappleProbeSupport(Vector3(1, 0, 0), instance, out));

    // Condition 207 probes against the swing plane's normal and keeps the hit.
    player->m_swingPlane.valid = 1;
    player->m_swingPlane.normal = qel::Vector4(-1.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(Test(207, 1));
    EXPECT_FLOAT_EQ(player->m_grappleLateralWall.point.x, 290.0f);
}

TEST_F(Grapple, TheBarrierNeedsALateralSpeedAboveTheFloor) {
    data->grapple.barrierDistance = 100.0f;
    data->grapple.flailSideDistance = 100.0f;
    data->grapple.flailDepth = 10.0f;
    WallFacingMinusX(50.0f);
    Place();
    player->m_grappleContact.found = 1;
    player->m_grappleContact.normal = qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    struct Case {
        float speed;
        bool barrier, flail;
    } cases[] = {
        {15.8025f, false, false},   // exactly the floor: no slide
        {16.0f, true, false},       // sliding toward the wall at x = 50
        {-16.0f, false, true},      // sliding away from it: nothing to hold on to
    };
    for (const Case& c : cases) {
        player->m_swingVelocity = qel::Vector4(c.speed, 30.0f, 0.0f, 0.0f);   // the part along the normal is dropped
        EXPECT_EQ(Test(214, 1), c.barrier) << c.speed;
        EXPECT_EQ(Test(215, 1), c.flail) << c.speed;
    }
    // Property 215 picks the wall below, only while it is found.
    player->m_grappleBelowWall.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    player->m_swingVelocity = qel::Vector4(16.0f, 0.0f, 0.0f, 0.0f);
    Value(215, 17, 3);
    EXPECT_TRUE(Test(214, 1)) << "not found: the wall contact";
    player->m_grappleBelowWall.found = 1;
    EXPECT_FALSE(Test(214, 1)) << "the speed lies along the wall below's normal";
    EXPECT_FALSE(Test(214, 5)) << "an unhandled case";
}

TEST_F(Grapple, RappelSpeedBandsIncludingEqualLimits) {
    player->m_grappleContact.found = 1;
    player->m_grappleContact.normal = qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    struct Case {
        float limits[3];
        Vector3 velocity;
        int16_t band;
    } cases[] = {
        {{100, 200, 300}, {50, 0, 0}, 156},
        {{100, 200, 300}, {150, 0, 0}, 157},
        {{100, 200, 300}, {0, 0, 250}, 158},
        {{100, 200, 300}, {300, 0, 0}, 159},
        {{100, 200, 300}, {0, 900, 0}, 156},   // straight into the wall: nothing in its plane
        {{100, 100, 100}, {50, 0, 0}, 156},
        {{100, 100, 100}, {100, 0, 0}, 159},
        {{0, 0, 0}, {0, 0, 0}, 159},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) data->grapple.rappelSpeedBands[k] = c.limits[k];
        player->m_swingVelocity = qel::Vector4(c.velocity);
        for (int16_t b = 156; b <= 159; ++b)
            EXPECT_EQ(Test(236, b), b == c.band) << c.velocity.x << " " << c.velocity.z << " band " << b;
    }
    EXPECT_FALSE(Test(236, 160));
    EXPECT_TRUE(Test(236, 160, kSCConditionNegate));
    // Across and along the rope: the anchor straight above, the wall's plane
    // holds x and z; z runs along the rope, x across it.
    for (int k = 0; k < 3; ++k) data->grapple.rappelSpeedBands[k] = 100.0f * static_cast<float>(k + 1);
    player->m_swingVelocity = qel::Vector4(250.0f, 0.0f, 50.0f, 0.0f);
    EXPECT_TRUE(Test(237, 158));
    EXPECT_TRUE(Test(238, 156));
    // The wall speed in centimetres: 250.99 units, 79 cm.
    player->m_swingVelocity = qel::Vector4(250.99f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Test(228, 79));
    EXPECT_FALSE(Test(228, 80));
}

TEST_F(Grapple, ThePlaneComponentOfZeroVectorsStaysFinite) {
    Vector3 out;
    VectorPlaneComponent(Vector3(), out, Vector3(0, 0, 1));
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
    VectorPlaneComponent(Vector3(3, 4, 5), out, Vector3(0, 0, 0.00005f));
    EXPECT_EQ(out.z, 5.0f) << "a zero normal keeps the vector";
    // A vector at 60 degrees from the normal keeps L sin^2.
    VectorPlaneComponent(Vector3(std::sqrt(3.0f), 0, 1), out, Vector3(0, 0, 1));
    EXPECT_NEAR(out.x, 2.0f * 0.75f, 1e-5f);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
}

TEST_F(Grapple, GroundUnderTheRopeAndTheSwingKeptWithoutIt) {
    Floor(-50.0f);
    Place();
    EXPECT_TRUE(Test(203, 1)) << "within the short reach of 100";
    EXPECT_FALSE(Test(204, 1)) << "not within the long reach of 30";
    EXPECT_FALSE(Test(203, 2));
    ClearWorld();
    // A slope steeper than 60 degrees is no ground.
    Face({-2000, -2000, -3640}, {2000, -2000, -3640}, {2000, 2000, 3560}, {-2000, 2000, 3560});
    Place();
    EXPECT_FALSE(Test(203, 1));
    ClearWorld();
    player->m_swingVelocity = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    player->m_localSwingVelocity = qel::Vector4();
    EXPECT_FALSE(Test(203, 1));
    EXPECT_FLOAT_EQ(player->m_localSwingVelocity.z, 3.0f) << "nothing under it: the swing kept in the player's axes";
}

TEST_F(Grapple, AnOverhangAroundThePlayerWithoutASwingPlane) {
    // A face ahead at y = -100 and, just behind it, the underside of a slab
    // at 180 the vertical ray meets on its way up.
    data->grappleOverhangRaise = 50.0f;
    data->grappleOverhangLength = 300.0f;
    WallFacingPlusY(-100.0f, 200.0f);
    Face({-2000, -400, 180}, {-2000, -100, 180}, {2000, -100, 180}, {2000, -400, 180});
    Place();
    userBody.SetPosition(Vector3(0.0f, 0.0f, 300.0f));
    EXPECT_FALSE(Test(213, 1)) << "the overhang is not far enough below the user body";
    EXPECT_EQ(player->m_grappleResult.found, 0);
    userBody.SetPosition(Vector3(0.0f, 0.0f, 400.0f));
    ASSERT_TRUE(Test(213, 1));
    EXPECT_EQ(player->m_grappleResult.found, 1);
    EXPECT_FLOAT_EQ(player->m_grappleResult.point.y, -100.0f);
    EXPECT_FLOAT_EQ(player->m_grappleResult.point.z, 180.0f);
    EXPECT_FLOAT_EQ(player->m_grappleResult.normal.y, 1.0f);
    // Without the slab the wall hit's own height (the ray's 150) stands.
    ClearWorld();
    WallFacingPlusY(-100.0f, 200.0f);
    Place();
    ASSERT_TRUE(Test(213, 1));
    EXPECT_FLOAT_EQ(player->m_grappleResult.point.z, 150.0f);
    rope.m_userBody = nullptr;
    player->m_grappleResult.found = 0;
    EXPECT_FALSE(Test(213, 1)) << "without a user body the search stops";
    EXPECT_EQ(player->m_grappleResult.found, 0);
}

TEST_F(Grapple, BelowTheAttachPointAndTheSwingAngle) {
    EXPECT_TRUE(Test(201, 1)) << "500 above, less 79.0125";
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 79.0f));
    EXPECT_FALSE(Test(201, 1));
    EXPECT_FALSE(Test(201, 4));
    Hang(true, true, false);
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 500.0f));
    EXPECT_FALSE(Test(201, 1)) << "nothing hooked";
    Hang(true, true, true);
    // A hooked player marked by its first flag byte hangs 1106.175 lower.
    Player* partner = test_players::SetPlayers(2) != nullptr ? PlayerManager::GetPlayer(1) : nullptr;
    ASSERT_NE(partner, nullptr);
    Instance* other = partner->m_instance;
    const uint32_t otherFlags = other->flags, ownFlags = instance->flags;
    other->flags |= kInstanceFlagPlayer;
    g_grappleAnswers.hooked = other;
    EXPECT_TRUE(Test(201, 1));
    partner->bytes0[0] = 1;
    EXPECT_FALSE(Test(201, 1));
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 1200.0f));
    EXPECT_TRUE(Test(201, 1));
    // Hooked on this very player: the rope's user is the one that counts.
    g_grappleAnswers.hooked = instance;
    instance->flags |= kInstanceFlagPlayer;
    EXPECT_TRUE(Test(201, 1)) << "the user is not marked";
    player->bytes0[0] = 1;
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 1100.0f));
    EXPECT_FALSE(Test(201, 1));
    player->bytes0[0] = 0;
    other->flags = otherFlags;
    instance->flags = ownFlags;
    Hang(true, true, true);
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 500.0f));

    // The rope 30.5 degrees off hanging straight down.
    userBody.SetPosition(Vector3(253.7714f, 0.0f, 500.0f - 430.8136f));
    EXPECT_TRUE(Test(229, 30));
    EXPECT_FALSE(Test(229, 31));
    // Against a wall contact's normal along the swing: no angle in its plane.
    player->m_grappleContact.found = 1;
    player->m_grappleContact.normal = qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Test(229, 30));
    player->m_grappleContact.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Test(229, 0));
    EXPECT_FALSE(Test(229, 1));
}

TEST_F(Grapple, TugReelFreeHangAndStruggle) {
    data->grapple.tugMinimumLength = 300.0f;
    rope.m_totalLength = 400.0f;
    EXPECT_TRUE(Test(216, 1));
    player->m_grappleFlags = 0x400;
    EXPECT_FALSE(Test(216, 1)) << "a tug failed";
    player->m_grappleFlags = 0;
    rope.m_totalLength = 300.0f;
    EXPECT_FALSE(Test(216, 1));

    gGT.gameTimeMs = 5000;
    const uint32_t now = gGT.gameTimeMs;
    rope.m_reelStartTick = now - 1;
    EXPECT_TRUE(Test(217, 1));
    Bool(208, false);
    EXPECT_FALSE(Test(217, 1)) << "property 208 holds it back";
    rope.m_reelStartTick = now;
    Bool(208, true);
    EXPECT_FALSE(Test(217, 1));

    EXPECT_TRUE(Test(218, 1));
    Bool(209, false);
    EXPECT_FALSE(Test(218, 1));
    Bool(209, true);
    player->m_grappleFlags = 0x1000;
    EXPECT_FALSE(Test(218, 1));

    EXPECT_FALSE(Test(219, 1));
    player->m_grappleMarked = 1;
    EXPECT_TRUE(Test(219, 1));
    EXPECT_FALSE(Test(219, 2));
}

TEST_F(Grapple, TheRopeRowsReadTheRopeAndTheSwingState) {
    rope.anchorKind = 6;
    EXPECT_TRUE(Test(196, 1));
    rope.anchorKind = 5;
    EXPECT_FALSE(Test(196, 1));
    struct FlagCase {
        int16_t id;
        uint32_t flags;
        bool value;
    } flagCases[] = {{197, 0x10, true}, {197, 0x20, false}, {198, 0x200, true}, {198, 0x100, false}};
    for (const FlagCase& c : flagCases) {
        player->m_grappleFlags = c.flags;
        EXPECT_EQ(Test(c.id, 1), c.value) << c.id << " " << std::hex << c.flags;
    }
    EXPECT_FALSE(Test(199, 1));
    player->m_grappleContact.found = 1;
    EXPECT_TRUE(Test(199, 1));
    rope.m_totalLength = 100.0f;
    rope.maxLength = 200.0f;
    EXPECT_TRUE(Test(202, 1));
    rope.m_totalLength = 200.0f;
    EXPECT_FALSE(Test(202, 1));

    // The climb directions: 16 with the way bit, 32 without, 0 without 0x10.
    struct ClimbCase {
        uint32_t flags;
        bool up221, down221, up223, down223;
    } climbCases[] = {
        {0x10 | 0x20, true, false, false, true},
        {0x10 | 0x40, false, true, true, false},
        {0x20 | 0x40, false, false, false, false},
    };
    for (const ClimbCase& c : climbCases) {
        player->m_grappleFlags = c.flags;
        EXPECT_EQ(Test(221, 165), c.up221) << std::hex << c.flags;
        EXPECT_EQ(Test(221, 166), c.down221) << std::hex << c.flags;
        EXPECT_EQ(Test(223, 165), c.up223) << std::hex << c.flags;
        EXPECT_EQ(Test(223, 166), c.down223) << std::hex << c.flags;
        EXPECT_FALSE(Test(221, 160)) << std::hex << c.flags;
    }
    player->m_grappleFlags = 0x30;
    Hang(true, true, false);
    EXPECT_FALSE(Test(221, 165)) << "nothing hooked";
    Hang(true, true, true);

    const int16_t stickCases[][2] = {{0, 160}, {4, 161}, {8, 162}, {1, 163}, {2, 164}};
    for (const auto& c : stickCases) {
        player->m_swingStickClass = c[0];
        for (int16_t k = 160; k <= 164; ++k) EXPECT_EQ(Test(224, k), k == c[1]) << c[0] << " " << k;
    }
    const uint32_t climbStates[][2] = {{0x0, 160}, {0x4, 163}, {0x8, 164}, {0xC, 163}};
    for (const auto& c : climbStates) {
        player->m_grappleFlags = c[0];
        for (int16_t k : {160, 163, 164}) EXPECT_EQ(Test(225, k), k == static_cast<int16_t>(c[1])) << c[0] << " " << k;
    }

    // The item at the origin, the anchor 300 away.
    hooked.position = Vector3(300.0f, 0.0f, 0.0f);
    rope.maxLength = 300.0f;
    EXPECT_TRUE(Test(235, 1));
    rope.maxLength = 299.0f;
    EXPECT_FALSE(Test(235, 1));

    // The side of the swing plane the player's end is on.
    EXPECT_TRUE(Test(239, 153)) << "no plane normal";
    player->m_swingPlane.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Test(239, 154));
    userBody.SetPosition(Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Test(239, 155));
    EXPECT_FALSE(Test(239, 154));

    // Near the overhang slot's plane.
    player->m_grappleOverhang.found = 1;
    player->m_grappleOverhang.point = qel::Vector4(0.0f, -100.0f, 0.0f, 0.0f);
    player->m_grappleOverhang.normal = qel::Vector4(0.0f, 1.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Test(206, 1));
    userBody.SetPosition(Vector3(0.0f, 300.0f, 0.0f));
    EXPECT_FALSE(Test(206, 1)) << "400 from its plane";
}

TEST_F(Grapple, SteppingOnNeedsASupportedRopeAndTheMoveTowardIt) {
    anchorBody.SetPosition(Vector3(100.0f, 0.0f, 450.0f));
    EXPECT_TRUE(Test(211, 1));
    anchorBody.SetPosition(Vector3(400.0f, 0.0f, 100.0f));
    EXPECT_FALSE(Test(211, 1)) << "too shallow for its length";
    EXPECT_FALSE(Test(212, 1));

    anchorBody.SetPosition(Vector3(100.0f, 0.0f, 450.0f));
    data->grapple.stepOnAngle = 30.0f;
    data->grapple.stepOnFaceCosine = 0.5f;
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    struct Case {
        const char* what;
        float heading;   // pi / 2 faces +x, toward the end
        bool wall;
        float faceCosine;
        bool stepOn;
    } cases[] = {
        {"free, toward the end", 1.5707964f, false, 0.5f, true},
        {"free, across", 0.0f, false, 0.5f, false},
        {"a face square to the way", 1.5707964f, true, 0.5f, false},
        {"a face within the cosine", 1.5707964f, true, 1.1f, true},
    };
    for (const Case& c : cases) {
        ClearWorld();
        if (c.wall) WallFacingMinusX(50.0f);
        Place();
        stick.stickWorldHeading = c.heading;
        data->grapple.stepOnFaceCosine = c.faceCosine;
        EXPECT_EQ(Test(212, 1), c.stepOn) << c.what;
    }
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 500.0f));
    EXPECT_FALSE(Test(212, 1)) << "the end straight above gives no way to step";
}

const GrappleInfo* g_hookedInfo = nullptr;
uintptr_t HookedInfoQuery(Instance*, int32_t id) { return id == 393 ? reinterpret_cast<uintptr_t>(g_hookedInfo) : 0; }

TEST_F(Grapple, SwingVelocityMaximumLengthAndGrappleRecord) {
    Vector3 v;
    userBody.SetLinearVelocity(Vector3(5.0f, 6.0f, 7.0f));
    EXPECT_FLOAT_EQ(PLAYER_GetSwingVelocity(instance, v).y, 6.0f);
    Hang(true, false, true);
    player->storedVelocity = Vector3(1.0f, 2.0f, 3.0f);
    EXPECT_FLOAT_EQ(PLAYER_GetSwingVelocity(instance, v).z, 3.0f) << "standing still: the stored velocity";

    GrappleInfo info;
    info.useOwnRange = 1;
    info.range = 1234.0f;
    g_hookedInfo = &info;
    hooked.queryHandler = &HookedInfoQuery;
    EXPECT_EQ(INSTANCE_GetGrappleInfo(&hooked), nullptr) << "only a player answers its record";
    EXPECT_FLOAT_EQ(PLAYER_GetGrappleMaxLength(&item, &hooked), 0.0f) << "no data, no override";
    g_grappleLengthOverride = 900.0f;
    EXPECT_FLOAT_EQ(PLAYER_GetGrappleMaxLength(&item, nullptr), 900.0f);
    hooked.flags |= kInstanceFlagPlayer;
    EXPECT_FLOAT_EQ(PLAYER_GetGrappleMaxLength(&item, &hooked), 1234.0f);
    info.useOwnRange = 0;
    EXPECT_FLOAT_EQ(PLAYER_GetGrappleMaxLength(&item, &hooked), 900.0f);
    g_grappleLengthOverride = -1.0f;

    // The tug asks the hooked player's record whether it can be pulled.
    Hang(true, true, true);
    rope.m_totalLength = 500.0f;
    EXPECT_FALSE(Test(216, 1)) << "not pullable";
    info.pullable = 1;
    EXPECT_TRUE(Test(216, 1));
    hooked.flags &= ~kInstanceFlagPlayer;
    hooked.queryHandler = nullptr;
    g_hookedInfo = nullptr;
}

TEST_F(Grapple, TheItemsRopeTuningGivesLengthsAndAShortRecordReadsNone) {
    // The item's object data: the rope tuning block at 160 holds the maximum
    // length, the free lengths and the two length thresholds.
    alignas(4) uint8_t bytes[208] = {};
    const float tuning[5] = {2000.0f, 150.0f, 300.0f, 800.0f, 1200.0f};
    std::memcpy(bytes + 160 + 24, tuning, sizeof tuning);
    ObjectTrackerEntry entry;
    entry.objectData = bytes;
    entry.dataSize = sizeof bytes;
    item.object = &entry;
    item.objectData = bytes;
    EXPECT_FLOAT_EQ(PLAYER_GetGrappleMaxLength(&item, nullptr), 2000.0f);
    rope.maxLength = 800.0f;
    EXPECT_TRUE(Test(234, 1));
    rope.maxLength = 1000.0f;
    EXPECT_FALSE(Test(234, 1));
    rope.anchorFlags = 0x8;
    EXPECT_TRUE(Test(234, 1)) << "the second threshold";
    // The free length under the end: 500 - (150 + 79.0125) is still above the player.
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 230.0f));
    EXPECT_TRUE(Test(201, 1));
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 229.0f));
    EXPECT_FALSE(Test(201, 1));
    // Data that ends before the block reads no lengths.
    entry.dataSize = 180;
    EXPECT_FLOAT_EQ(PLAYER_GetGrappleMaxLength(&item, nullptr), 0.0f);
    EXPECT_FALSE(Test(234, 1));
    EXPECT_TRUE(Test(201, 1)) << "no free length: 229 - 79.0125 is above the player";
    item.object = nullptr;
    item.objectData = nullptr;
}

TEST_F(Grapple, PastTheEdgeOnceTheRopeLiesBehindIt) {
    // No attach target: the stored surface direction and point.
    player->segmentDirection = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    player->attachPoint = qel::Vector4(50.0f, 0.0f, 10.0f, 0.0f);
    struct Case {
        const char* what;
        Vector3 anchor;
        bool past;
    } cases[] = {
        {"the rope's end behind the catch point", Vector3(0.0f, 0.0f, 500.0f), true},
        {"the rope's end beyond it", Vector3(1000.0f, 0.0f, 500.0f), false},
        {"just past the catch point", Vector3(364.0f, 0.0f, 500.0f), false},
        {"just short of it", Vector3(363.0f, 0.0f, 500.0f), true},
    };
    for (const Case& c : cases) {
        player->m_grappleResult = GrappleContact{};
        anchorBody.SetPosition(c.anchor);
        EXPECT_EQ(Test(208, 1), c.past) << c.what;
        EXPECT_EQ(player->m_grappleResult.found, c.past ? 1 : 0) << c.what;
    }
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 500.0f));
    ASSERT_TRUE(Test(208, 1));
    EXPECT_FLOAT_EQ(player->m_grappleResult.point.x, 50.0f);
    EXPECT_FLOAT_EQ(player->m_grappleResult.normal.x, 1.0f);

    // The attach target's segment direction and point win over the stored ones.
    MarkupTestItems markup;
    player->m_jumpTarget.item = markup.Add({Vector3(0, -100, 200), Vector3(0, 100, 200)}, 0x10000);
    player->m_jumpTarget.position = 0.5f;
    player->m_jumpTarget.point = qel::Vector4(0.0f, 0.0f, 200.0f, 0.0f);
    ASSERT_TRUE(Test(208, 1));
    EXPECT_FLOAT_EQ(player->m_grappleResult.point.z, 200.0f);
    EXPECT_FLOAT_EQ(player->m_grappleResult.normal.y, 1.0f);
    player->m_jumpTarget.item = nullptr;

    // No direction to measure along: false, and the slot is kept.
    player->segmentDirection = qel::Vector4();
    player->m_grappleResult.point = qel::Vector4(7.0f, 7.0f, 7.0f, 0.0f);
    EXPECT_FALSE(Test(208, 1));
    EXPECT_TRUE(Test(208, 0));
    EXPECT_FLOAT_EQ(player->m_grappleResult.point.x, 7.0f);
}

TEST_F(Grapple, ALedgeAheadNeedsRopeClearanceAFreeWayAndAFlatTop) {
    // The player faces -y with its upper body at 100; the ledge's top is at
    // 150 from y = -600 to -400.
    data->grappleLedgeRaise[0] = 100.0f;
    data->grappleLedgeRaise[1] = 300.0f;
    data->grapple.maximumRopeSpeed = 200.0f;
    Face({-2000, -600, 150}, {2000, -600, 150}, {2000, -400, 150}, {-2000, -400, 150});
    Place();
    ASSERT_TRUE(Test(209, 1)) << "a free way at 200, a top below its end";
    EXPECT_EQ(player->m_grappleResult.found, 1);
    EXPECT_FLOAT_EQ(player->m_grappleResult.normal.y, -1.0f) << "no slot found: the owner's facing";
    // The first found of the wall, lateral-wall and overhang slots is taken.
    player->m_grappleLateralWall.found = 1;
    player->m_grappleLateralWall.point = qel::Vector4(1.0f, 2.0f, 3.0f, 0.0f);
    player->m_grappleLateralWall.normal = qel::Vector4(1.0f, 0.0f, 0.0f, 0.0f);
    player->m_grappleOverhang.found = 1;
    ASSERT_TRUE(Test(209, 1));
    EXPECT_FLOAT_EQ(player->m_grappleResult.point.y, 2.0f);
    EXPECT_FLOAT_EQ(player->m_grappleResult.normal.x, 1.0f);

    // A wall from 250 up blocks the way only when the climb speed raises
    // the probe to 300 or more; a maximum speed of 0 keeps the low raise.
    ClearWorld();
    Face({-2000, -600, 150}, {2000, -600, 150}, {2000, -400, 150}, {-2000, -400, 150});
    Face({-2000, -300, 250}, {-2000, -300, 2000}, {2000, -300, 2000}, {2000, -300, 250});
    Place();
    struct Case {
        float climb, maximum;
        bool ledge;
    } cases[] = {{0.0f, 200.0f, true}, {100.0f, 200.0f, false}, {400.0f, 200.0f, false}, {100.0f, 0.0f, true}};
    for (const Case& c : cases) {
        player->m_swingVelocity = qel::Vector4(0.0f, 0.0f, c.climb, 0.0f);
        data->grapple.maximumRopeSpeed = c.maximum;
        EXPECT_EQ(Test(209, 1), c.ledge) << c.climb << " of " << c.maximum;
    }
    player->m_swingVelocity = qel::Vector4();
    data->grapple.maximumRopeSpeed = 200.0f;

    // Less than a metre of free rope above the player, or nothing hooked.
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 300.0f));
    EXPECT_LT(PLAYER_GrappleRopeClearance(instance), 1.0f);
    EXPECT_FALSE(Test(209, 1));
    anchorBody.SetPosition(Vector3(0.0f, 0.0f, 500.0f));
    EXPECT_NEAR(PLAYER_GrappleRopeClearance(instance), 400.0f / 316.05f, 1e-4f);
    Hang(true, true, false);
    EXPECT_FALSE(Test(209, 1));
    Hang(true, true, true);
    EXPECT_TRUE(Test(209, 1));
    EXPECT_FALSE(Test(209, 2)) << "an unhandled case";
}

TEST_F(Grapple, ALedgeTopSteeperThanThirtyDegreesOrMissingIsNoLedge) {
    data->grappleLedgeRaise[0] = data->grappleLedgeRaise[1] = 100.0f;
    data->grapple.maximumRopeSpeed = 200.0f;
    EXPECT_FALSE(Test(209, 1)) << "nothing under the probe's end";
    // A slope of 45 degrees under the end of the way ahead.
    Face({-2000, -700, -200}, {2000, -700, -200}, {2000, -400, 100}, {-2000, -400, 100});
    Place();
    EXPECT_FALSE(Test(209, 1));
    EXPECT_EQ(player->m_grappleResult.found, 0);
}

TEST_F(Grapple, AnAttachTargetGivesTheLedgeItsPointAndFlatDirection) {
    MarkupTestItems markup;
    player->m_jumpTarget.item = markup.Add({Vector3(-100, -200, 150), Vector3(100, -200, 350)}, 0x10000);
    player->m_jumpTarget.position = 0.5f;
    player->m_jumpTarget.point = qel::Vector4(0.0f, -200.0f, 250.0f, 0.0f);
    ASSERT_TRUE(Test(209, 1)) << "no probe of the world";
    EXPECT_FLOAT_EQ(player->m_grappleResult.point.z, 250.0f);
    EXPECT_FLOAT_EQ(player->m_grappleResult.normal.x, 1.0f);
    EXPECT_FLOAT_EQ(player->m_grappleResult.normal.z, 0.0f);
    player->m_jumpTarget.item = nullptr;
}

TEST_F(Grapple, AGrappleRecordOverrideUpTheAttachmentChainDecides) {
    // Override blocks in a loaded unit: kind 1028 with a record, another kind,
    // and a 1028 block cut short by the unit's end.
    constexpr uint32_t kUnitBytes = 256;
    alignas(16) static uint8_t level[kUnitBytes];
    std::memset(level, 0, sizeof level);
    StreamUnit* unit = STREAM_GetUnitSlot(5);
    unit->unitId = 42;
    unit->loadState = kStreamUnitLoaded;
    unit->level = reinterpret_cast<LevelRecord*>(level);
    unit->levelSize = kUnitBytes;
    const int32_t grappleKind = 1028, otherKind = 12;
    GrappleInfo own;
    own.useOwnRange = 1;
    own.range = 777.0f;
    std::memcpy(level + 16, &grappleKind, 4);
    std::memcpy(level + 20, &own, sizeof own);
    std::memcpy(level + 64, &otherKind, 4);
    std::memcpy(level + kUnitBytes - 8, &grappleKind, 4);

    Instance holder;
    hooked.attachment.parentInstance = &holder;
    holder.overrides = level + 16;
    const GrappleInfo* info = INSTANCE_GetGrappleInfo(&hooked);
    ASSERT_NE(info, nullptr) << "the parent's record";
    EXPECT_FLOAT_EQ(info->range, 777.0f);
    EXPECT_FLOAT_EQ(PLAYER_GetGrappleMaxLength(&item, &hooked), 777.0f);

    // A nearer block of another kind decides: the queried instance answers.
    GrappleInfo answered;
    answered.range = 5.0f;
    g_hookedInfo = &answered;
    hooked.queryHandler = &HookedInfoQuery;
    hooked.overrides = level + 64;
    EXPECT_EQ(INSTANCE_GetGrappleInfo(&hooked), &answered) << "even for an instance that is not a player";
    // A record cut short by its unit's end reads as none.
    hooked.overrides = level + kUnitBytes - 8;
    EXPECT_EQ(INSTANCE_GetGrappleInfo(&hooked), nullptr);
    // A loop of parents without blocks ends; a non-player then has none.
    hooked.overrides = nullptr;
    holder.overrides = nullptr;
    holder.attachment.parentInstance = &hooked;
    EXPECT_EQ(INSTANCE_GetGrappleInfo(&hooked), nullptr);

    hooked.attachment.parentInstance = nullptr;
    hooked.queryHandler = nullptr;
    g_hookedInfo = nullptr;
    *unit = StreamUnit{};
}

TEST_F(Grapple, TheRopeBodyAndSwingAngleReadTheRopeRecord) {
    EXPECT_EQ(PlayerSC_RopeBody(&rope), &anchorBody);
    rope.anchorBody = nullptr;
    EXPECT_EQ(PlayerSC_RopeBody(&rope), &userBody) << "no attached body: the user body";
    rope.m_userBody = nullptr;
    EXPECT_EQ(PlayerSC_RopeBody(&rope), nullptr);
    EXPECT_EQ(PlayerSC_RopeBody(nullptr), nullptr);

    // Without bodies the rope hangs from the anchor instance to the user.
    hooked.position = Vector3(0.0f, 0.0f, 400.0f);
    instance->position = Vector3(400.0f, 0.0f, 0.0f);
    EXPECT_NEAR(PlayerSC_RopeSwingAngle(&rope, Vector3()), 0.78539819f, 1e-5f);
    rope.anchor.Set(nullptr);
    EXPECT_EQ(PlayerSC_RopeSwingAngle(&rope, Vector3()), 0.0f) << "from the user's own point";
    rope.user = nullptr;
    EXPECT_EQ(PlayerSC_RopeSwingAngle(&rope, Vector3()), 0.0f) << "nothing to measure from";
    EXPECT_EQ(PlayerSC_RopeSwingAngle(nullptr, Vector3()), 0.0f);
    instance->position = Vector3();
    rope.user = instance;
    rope.anchor.Set(&hooked);
    rope.m_userBody = &userBody;
    rope.anchorBody = &anchorBody;
}

// The grapple item's query over a device record and this rope: a ready device
// may fire again once the rope let go only for an owner whose property 210
// holds; otherwise the hook must be in.
TEST_F(Grapple, AReadyGrappleFiresAgainAfterLettingGoOnlyWithProperty210) {
    ObjectData header;
    header.familyId = kObjectFamilyGear;
    GearData gear;
    GrappleDevice device;
    device.rope = &rope;
    device.flags = kGrappleDeviceReady;
    gear.grappleAssist = &device;
    const uint32_t savedSerial = instance->serial;
    if (instance->serial == 0) instance->serial = 4102;   // a live handle names the owner
    ASSERT_EQ(gear.owner.Set(instance), instance);
    Instance grapple;
    grapple.objectData = &header;
    grapple.familyData = static_cast<ObjState*>(&gear);
    grapple.familyMarks = kFamilyMarkOwned;
    struct Case {
        uint32_t ropeFlags;
        bool property, set;
        uintptr_t usable;
    } cases[] = {
        {kGrappleRopeFlagOut | kGrappleRopeFlagLetGo, true, true, 1},
        {kGrappleRopeFlagOut | kGrappleRopeFlagLetGo, false, true, 0},
        {kGrappleRopeFlagOut | kGrappleRopeFlagLetGo, false, false, 0},
        {kGrappleRopeFlagOut, true, true, 0},
        {0, false, false, 1},
    };
    for (const Case& c : cases) {
        rope.flags = c.ropeFlags;
        if (c.set)
            Bool(210, c.property);
        else
            agent->links[210].propertyValue = nullptr;
        EXPECT_EQ(GrappleItem_Query(&grapple, 314), c.usable) << c.ropeFlags << " " << c.property << " " << c.set;
    }
    EXPECT_EQ(GrappleItem_Query(&grapple, 383), reinterpret_cast<uintptr_t>(&rope));
    rope.flags = 0;
    agent->links[210].propertyValue = nullptr;
    instance->serial = savedSerial;
}

}  // namespace
