// The wall-hug probes in a small world of two optional walls (the plane
// y = g_wallY and the plane x = g_wallX) and an optional floor, on a line
// that turns by 90 degrees at its point 3 and on a closed square; and the
// grapple-side condition.
#include "game/traversal/wall_hug_probes.h"

#include <cstring>
#include <string>
#include <vector>

#include "../../instance/markup_test_support.h"
#include "core/debug/debug_channel.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/traversal/markup_attach_helpers.h"
#include "instance/markup/markup_segment_helpers.h"
#include "game/player/player_object_check.h"
#include "game/statecontrol/sc_condition_services.h"
#include "instance/markup/markup_manager.h"
#include "instance/record/player_tuning.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"
#include "game/player/test_player_object.h"
#include "game/statecontrol/sc_generic_conditions.h"

using qel::Vector3;
using qel::Vector4;

namespace {

bool g_hugWallY = false, g_hugWallX = false, g_hugFloor = true;
float g_hugWallYAt = -40.0f, g_hugWallXAt = 340.0f, g_hugFloorZ = 0.0f;
int32_t g_hugRays = 0;
uint32_t g_hugMask = 0;
bool Cross(float a, float b, float at, CollisionRayRecord& r) {
    if ((a - at) * (b - at) > 0.0f || a == b) return false;
    r.end = r.start + (r.end - r.start) * ((at - a) / (b - a));
    return true;
}
bool HugWorld(uint32_t mask, CollisionRayRecord& r, Instance*) {
    ++g_hugRays;
    g_hugMask = mask;
    if (g_hugWallY && Cross(r.start.y, r.end.y, g_hugWallYAt, r)) return true;
    if (g_hugWallX && Cross(r.start.x, r.end.x, g_hugWallXAt, r)) return true;
    return g_hugFloor && Cross(r.start.z, r.end.z, g_hugFloorZ, r);
}

std::vector<std::string> g_hugSaid;
void HugHear(const qel::DebugChannel*, const char* text) { g_hugSaid.emplace_back(text); }

class WallHug : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        PlaceTestPlayerObject(objectData, object, "wall_hug_player");
        instance->object = &object;
        SetS16(kWallHugProbeBackOffset, 10);
        SetS16(kWallHugWallReachOffset, 60);
        SetS16(kWallHugProbeHeightOffset, 50);
        SetS16(kWallHugSupportDepthOffset, 40);
        SetS16(kWallHugSupportRangeOffset, 30);
        const float minimum = 20.0f;
        std::memcpy(Bytes() + kWallHugWallMinimumOffset, &minimum, 4);
        tuning = PLAYER_GetMarkupTuning(instance, nullptr);
        saved = *tuning;
        tuning->outerBendReach = 20;
        g_hugWallY = g_hugWallX = false;
        g_hugFloor = true;
        g_hugFloorZ = 0.0f;
        g_hugRays = 0;
        SetCollisionRayQueryStub(&HugWorld);
        g_hugSaid.clear();
        m_sink = qel::SetDebugSink(&HugHear);
        m_threshold = qel::GetDebugLogThreshold();
        qel::SetDebugLogThreshold(100);
        // Four segments: 0..200 along x in two of 100, 100 more to the
        // corner at (300, 0), then 300 along y.
        line = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(200, 0, 0), Vector3(300, 0, 0),
                           Vector3(300, 300, 0)},
                          0x40000000u);
        square = markup.Add({Vector3(0, 0, 0), Vector3(300, 0, 0), Vector3(300, 300, 0), Vector3(0, 300, 0),
                             Vector3(0, 0, 0)},
                            0x40000000u | kMarkupFlagClosed);
    }
    void TearDown() override {
        qel::SetDebugSink(m_sink);
        qel::SetDebugLogThreshold(m_threshold);
        SetCollisionRayQueryStub(nullptr);
        *tuning = saved;
        instance->object = nullptr;
        PlayerActivities::TearDown();
    }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance))); }
    void SetS16(uint32_t offset, int16_t v) { std::memcpy(Bytes() + offset, &v, 2); }
    // The frame at `at` along segment 0 of the line (its -y reaches toward
    // world -y).
    qel::Matrix4 FrameAt(const Vector3& at) {
        qel::Matrix4 m;
        MARKUP_GetAttachMatrix(instance, m, line, 0.5f, at, true);
        return m;
    }
    bool Said(const std::string& text) const {
        for (const std::string& m : g_hugSaid)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }

    SCTestData objectData;
    ObjectTrackerEntry object{};
    MarkupTestItems markup;
    MarkupItem* line = nullptr;
    MarkupItem* square = nullptr;
    PlayerMarkupTuning* tuning = nullptr;
    PlayerMarkupTuning saved{};
    qel::DebugSink m_sink = nullptr;
    int32_t m_threshold = 0;
};

}  // namespace

TEST_F(WallHug, OneFrameFindsTheWallThenTheMinimumThenTheSupport) {
    struct Case {
        bool wall;
        float wallY;
        bool floor;
        float floorZ;
        int32_t result;
        const char* what;
    } cases[] = {
        {false, 0, true, 0, kWallHugNoWall, "no wall within reach"},
        {true, -40, true, 0, kWallHugClear, "a wall beyond the minimum, ground under it"},
        {true, -10, true, 0, kWallHugBlocked, "a wall closer than the minimum"},
        {true, -40, false, 0, kWallHugBlocked, "nothing under the wall side"},
        {true, -40, true, -30, kWallHugBlocked, "ground exactly at the support range"},
        {true, -40, true, -29, kWallHugClear, "ground just inside the range"},
    };
    const qel::Matrix4 frame = FrameAt(Vector3(50, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_hugWallY = c.wall;
        g_hugWallYAt = c.wallY;
        g_hugFloor = c.floor;
        g_hugFloorZ = c.floorZ;
        EXPECT_EQ(WallHugProbeFrame(frame, agent), c.result);
        EXPECT_EQ(g_hugMask, kWallHugRayMask);
    }
}

TEST_F(WallHug, CornerProbesLieEitherSideOfTheCorner) {
    // Parameter 3.04: the corner at point 3; the segment before it is 100
    // long, so its probe stays 0.31605 short of its far end (99.68395 from
    // the corner); the one after is 300 long and takes the full 135.9015.
    float t1 = 0, t2 = 0;
    Vector3 p1, p2;
    WallHugCornerProbes(line, 3.04f, 2, t1, t2, p1, p2);
    EXPECT_NEAR(p1.x, 300.0f - 99.68395f, 1e-3f);
    EXPECT_NEAR(t1, 2.0031605f, 1e-5f);
    EXPECT_NEAR(p2.y, 135.9015f, 1e-3f);
    EXPECT_NEAR(t2, 3.0f + 135.9015f / 300.0f, 1e-5f);
    // 0.02 on the closed square: the corner at point 0, P1 on the last
    // segment 135.9015 before its end.
    WallHugCornerProbes(square, 0.02f, 3, t1, t2, p1, p2);
    EXPECT_NEAR(p1.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p1.y, 135.9015f, 1e-3f);
    EXPECT_NEAR(t1, 3.0f + (300.0f - 135.9015f) / 300.0f, 1e-5f);
    EXPECT_NEAR(p2.x, 135.9015f, 1e-3f);
    // The end of the closed square's last segment: its neighbour is segment
    // 0, below the parameter, so the probes straddle point 3, not the
    // closing point.
    WallHugCornerProbes(square, 3.9f, 0, t1, t2, p1, p2);
    EXPECT_EQ(static_cast<int32_t>(t1), 2);
    EXPECT_EQ(static_cast<int32_t>(t2), 3);
    // A segment of no length gives its own index, not a division by zero.
    MarkupItem* zero = markup.Add({Vector3(5, 5, 5), Vector3(5, 5, 5), Vector3(50, 5, 5)}, 0x40000000u);
    Vector3 p;
    EXPECT_FLOAT_EQ(MARKUP_GetSegmentProbePoint(zero, 0, p, true, 135.9015f), 0.0f);
    EXPECT_FLOAT_EQ(MARKUP_GetSegmentProbePoint(zero, 7, p, true, 10.0f), -1.0f) << "no such segment";
}

TEST_F(WallHug, ACornerIsProbedOnBothSidesAndTheMoveZoneChoosesWhenTheyDiffer) {
    // The caller's frame lies far from every wall: a probe there finds
    // nothing, so a clear answer can only come from the corner probes.
    qel::Matrix4 far;
    MARKUP_GetAttachMatrix(instance, far, line, 3.04f, Vector3(5000, 5000, 0), true);
    struct Case {
        bool wallBefore, wallAfter;
        int32_t zone;   // -1: the state gives none
        int32_t result;
        const char* what;
    } cases[] = {
        {false, false, 52, kWallHugNoWall, "both probes empty"},
        {true, true, 49, kWallHugClear, "both clear, even in zone 49"},
        {true, false, 51, kWallHugClear, "zone 51 takes the clear probe before the corner"},
        {true, false, 52, kWallHugBlocked, "zone 52 takes the empty probe after it"},
        {false, true, 52, kWallHugClear, "zone 52 takes the clear probe after it"},
        {true, false, 49, kWallHugBlocked, "zone 49 blocks whenever they differ"},
        {false, true, 49, kWallHugBlocked, "zone 49 either way"},
        {false, true, -1, kWallHugClear, "no zone: the probe after the corner"},
        {true, false, -1, kWallHugBlocked, "no zone: the empty probe after the corner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Before the corner the wall is toward -y of segment 2; after it
        // toward +x of segment 3.
        g_hugWallY = c.wallBefore;
        g_hugWallYAt = -40.0f;
        g_hugWallX = c.wallAfter;
        g_hugWallXAt = 340.0f;
        agent->links[133].propertyValue = nullptr;
        if (c.zone >= 0) Value(133, 17, static_cast<uint32_t>(c.zone));
        EXPECT_EQ(WallHugCheckClearance(agent, far, line, 3.04f), c.result);
    }
    EXPECT_TRUE(Said("WallHugCheckClearance() found an invalid EnumSCCondComparison_MoveZone"));
    // 3.06 lies more than 0.05 from point 3: one probe, at the caller's frame.
    g_hugWallY = g_hugWallX = true;
    EXPECT_EQ(WallHugCheckClearance(agent, far, line, 3.04f), kWallHugClear);
    EXPECT_EQ(WallHugCheckClearance(agent, far, line, 3.06f), kWallHugNoWall);
    // Within 0.05 of a point but farther than the corner distance from the
    // corner: one probe too.
    tuning->outerBendReach = 5;
    EXPECT_EQ(WallHugCheckClearance(agent, far, line, 3.04f), kWallHugNoWall);
}

TEST_F(WallHug, AttachNeedsTheWallHugKindAndAClearProbe) {
    g_hugWallY = true;
    g_hugWallYAt = -40.0f;
    MarkupAttachRecord record;
    record.item = markup.Add({Vector3(0, 0, 0), Vector3(300, 0, 0)}, 0x800000u);
    record.position = 0.5f;
    g_hugRays = 0;
    EXPECT_FALSE(WallHugCanAttach(agent, record, Vector3(150, 0, 0)));
    EXPECT_EQ(g_hugRays, 0) << "answered without probing";
    record.item->flags |= 0x40000000u;
    EXPECT_TRUE(WallHugCanAttach(agent, record, Vector3(150, 0, 0)));
    g_hugWallYAt = -10.0f;
    EXPECT_FALSE(WallHugCanAttach(agent, record, Vector3(150, 0, 0))) << "the wall is too close";
}

TEST_F(WallHug, SlopeKindsAreVerticalOrHorizontalEnough) {
    uint8_t savedTolerances[8];
    std::memcpy(savedTolerances, GetPlayerTuning() + kTuningHorizontalTolerance, 8);
    const float ten = 10.0f;
    std::memcpy(GetPlayerTuning() + kTuningHorizontalTolerance, &ten, 4);
    std::memcpy(GetPlayerTuning() + kTuningVerticalTolerance, &ten, 4);
    MarkupItem* flatPlain = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0);
    MarkupItem* flatSlope = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 0)}, 0x2000000u);
    MarkupItem* steep = markup.Add({Vector3(0, 0, 0), Vector3(100, 0, 100)}, 0x2000000u);
    EXPECT_FALSE(MARKUP_IsVerticalOrHorizontalEnough(flatPlain)) << "not a slope kind";
    EXPECT_TRUE(MARKUP_IsVerticalOrHorizontalEnough(flatSlope));
    EXPECT_FALSE(MARKUP_IsVerticalOrHorizontalEnough(steep));
    EXPECT_FALSE(MARKUP_IsVerticalOrHorizontalEnough(nullptr));
    std::memcpy(GetPlayerTuning() + kTuningHorizontalTolerance, savedTolerances, 8);
}

TEST_F(WallHug, GrappleSideAnswersItsTwoCodes) {
    struct Case {
        int32_t side;
        int16_t code;
        bool negate, result;
    } cases[] = {
        {1, 167, false, true},  {2, 167, false, false}, {2, 168, false, true}, {1, 168, false, false},
        {1, 167, true, false},  {1, 169, false, false}, {1, 169, true, true},
    };
    for (const Case& c : cases) {
        player->m_grappleSide = c.side;
        EXPECT_EQ(Test(227, c.code, c.negate ? kSCConditionNegate : 0), c.result)
            << c.side << " " << c.code << " " << c.negate;
    }
}
