// Moving along markup: the markup step and its events, the hang and stand
// probes, ladder rung steps and the climb-off probe, on hand-made markup (a
// ledge with a bend, two items end to end, a ladder) in a small world of a
// floor at z = 0 and an optional wall across x.
#include "game/traversal/markup_traversal.h"

#include <cmath>
#include <cstring>
#include <string>

#include "../../instance/markup_test_support.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/player/markup_attach_state.h"
#include "game/statecontrol/sc_markup_move_entry.h"
#include "game/traversal/markup_traversal_steps.h"
#include "game/player/player_object_check.h"
#include "instance/markup/markup_manager.h"
#include "physics/multibody_system.h"
#include "game/player/player_activity_fixture.h"
#include "game/player/sc_test_data.h"
#include "game/player/test_player_object.h"
#include "game/statecontrol/sc_activities.h"

using qel::Vector3;
using qel::Vector4;

namespace {

constexpr uint32_t kTraversalLedge = 0x40000000;
constexpr uint32_t kTraversalWalkable = 0x08000000;   // shares a bit with the stand step's mode and the hand-over kinds

// The world: a floor at z = 0, and a wall at x = g_wallX when g_wall is set.
bool g_wall = false;
float g_wallX = 0.0f;
bool CrossPlane(float a, float b, float at, CollisionRayRecord& r, int axis) {
    if ((a - at) * (b - at) > 0.0f || a == b) return false;
    const float t = (at - a) / (b - a);
    r.end = r.start + (r.end - r.start) * t;
    (void)axis;
    return true;
}
bool WorldRays(uint32_t, CollisionRayRecord& r, Instance*) {
    if (g_wall && CrossPlane(r.start.x, r.end.x, g_wallX, r, 0)) return true;
    return CrossPlane(r.start.z, r.end.z, 0.0f, r, 2);
}

// The body clearance: the room up to a ceiling at g_ceiling (none below 0).
float g_ceiling = -1.0f;
float CeilingClearance(const Instance*, const Vector3& from, float length) {
    if (g_ceiling < 0.0f || length <= 0.0f) return length;
    const float room = g_ceiling - from.z;
    return room < length ? room : length;
}

class Traversal : public PlayerActivities {
protected:
    void SetUp() override {
        PlayerActivities::SetUp();
        PlaceTestPlayerObject(objectData, object, "traversal_player");
        instance->object = &object;
        agent->objectData = PLAYER_GetObjectData(instance);
        g_wall = false;
        g_ceiling = -1.0f;
        SetCollisionRayQueryStub(&WorldRays);
        MARKUP_SetBodyClearanceQuery(&CeilingClearance);
        agent->traversal = MarkupTraversalState{};
    }
    void TearDown() override {
        SetCollisionRayQueryStub(nullptr);
        MARKUP_SetBodyClearanceQuery(nullptr);
        player->m_support = nullptr;
        player->pendingSupport = nullptr;
        instance->object = nullptr;
        SetMarkupManager(nullptr);
        PlayerActivities::TearDown();
    }
    PlayerObjectData* Data() { return const_cast<PlayerObjectData*>(PLAYER_GetObjectData(instance)); }
    void SetDataFloat(uint32_t offset, float v) { std::memcpy(reinterpret_cast<uint8_t*>(Data()) + offset, &v, 4); }
    void SetDataInt16(uint32_t offset, int16_t v) { std::memcpy(reinterpret_cast<uint8_t*>(Data()) + offset, &v, 2); }
    void Support(MarkupItem* item, float position) {
        player->m_support = item;
        player->supportPosition = position;
    }

    SCTestData objectData;
    ObjectTrackerEntry object{};
    MarkupTestItems markup;
};

MarkupStepEvent StepEvent(int32_t kind, float distance) {
    MarkupStepEvent e;
    e.kind = kind;
    e.distance = distance;
    return e;
}

}  // namespace

TEST(MarkupEvents, TheBlockKeepsTenInDistanceOrderAndDropsTheRest) {
    MarkupStepEvents events;
    const float distances[] = {50, -10, 30, 30, 90, 5, 70, 60, 20, 80, 1, 2};
    int32_t kept = 0;
    for (int32_t i = 0; i < 12; ++i) kept += MarkupEvents_Add(&events, StepEvent(i + 1, distances[i])) ? 1 : 0;
    EXPECT_EQ(kept, 10);
    ASSERT_EQ(events.count, kMarkupStepEventsMax);
    // Nearest first by size; equal distances keep their order of arrival.
    const float order[] = {5, -10, 20, 30, 30, 50, 60, 70, 80, 90};
    for (int32_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(events.entries[i].distance, order[i]) << i;
    EXPECT_EQ(events.entries[3].kind, 3);
    EXPECT_EQ(events.entries[4].kind, 4);
    MarkupEvents_Clear(&events);
    EXPECT_EQ(events.count, 0);
    EXPECT_EQ(events.entries[0].kind, 0);
    EXPECT_TRUE(MarkupEvents_Add(&events, StepEvent(2, 1.0f)));
}

TEST_F(Traversal, TheStepWalksRoundABendAndStopsAtEitherEnd) {
    // 300 along x, then 400 along y.
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200), Vector3(300, 400, 200)}, kTraversalLedge);
    struct Case {
        float from, travel;
        int32_t kind;          // the end event, 0 none
        float eventDistance;
        float to;
        Vector3 point, direction;
    } cases[] = {
        {0.5f, 100.0f, 0, 0, 5.0f / 6.0f, {250, 0, 200}, {1, 0, 0}},
        {0.5f, 250.0f, 0, 0, 1.25f, {300, 100, 200}, {0, 1, 0}},
        {1.5f, 1000.0f, kMarkupEventEndForward, 200.0f, 2.0f, {300, 400, 200}, {0, 1, 0}},
        {1.5f, -300.0f, 0, 0, 2.0f / 3.0f, {200, 0, 200}, {-1, 0, 0}},
        {0.5f, -1000.0f, kMarkupEventEndBack, -150.0f, 0.0f, {0, 0, 200}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        MarkupPosition at;
        MarkupStepEvents events;
        const int32_t n = Markup_Step(ledge, c.from, c.travel, 0, &at, &events, instance);
        SCOPED_TRACE(c.travel);
        ASSERT_EQ(n, c.kind != 0 ? 1 : 0);
        if (c.kind != 0) {
            EXPECT_EQ(events.entries[0].kind, c.kind);
            EXPECT_NEAR(events.entries[0].distance, c.eventDistance, 1e-3f);
            EXPECT_EQ(events.entries[0].item, ledge);
        }
        EXPECT_EQ(at.item, ledge);
        EXPECT_NEAR(at.position, c.to, 1e-5f);
        EXPECT_NEAR(at.framePoint.x, c.point.x, 1e-3f);
        EXPECT_NEAR(at.framePoint.y, c.point.y, 1e-3f);
        EXPECT_NEAR(at.direction.x, c.direction.x, 1e-5f);
        EXPECT_NEAR(at.direction.y, c.direction.y, 1e-5f);
        EXPECT_EQ(at.flags, ledge->flags);
    }
}

TEST_F(Traversal, AWallAcrossTheWalkBlocksItAndZeroLengthSegmentsGiveNoNaN) {
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, kTraversalLedge);
    g_wall = true;
    g_wallX = 200.0f;
    MarkupPosition at;
    MarkupStepEvents events;
    ASSERT_EQ(Markup_Step(ledge, 0.5f, 200.0f, 0, &at, &events, instance), 1);
    EXPECT_EQ(events.entries[0].kind, kMarkupEventBlocked);
    EXPECT_NEAR(events.entries[0].distance, 50.0f, 1e-3f);
    EXPECT_NEAR(at.position, 2.0f / 3.0f, 1e-5f);
    g_wall = false;

    // A segment of no length between two real ones is passed without distance.
    // (The caller clears the block; the step only adds to it.)
    MarkupEvents_Clear(&events);
    MarkupItem* kinked = markup.Add({Vector3(0, 0, 200), Vector3(100, 0, 200), Vector3(100, 0, 200),
                                     Vector3(200, 0, 200)}, kTraversalLedge);
    ASSERT_EQ(Markup_Step(kinked, 0.5f, 100.0f, 0, &at, &events, instance), 0);
    EXPECT_NEAR(at.position, 2.5f, 1e-5f);
    EXPECT_NEAR(at.framePoint.x, 150.0f, 1e-3f);
    MarkupItem* point = markup.Add({Vector3(5, 5, 5), Vector3(5, 5, 5)}, kTraversalLedge);
    MarkupEvents_Clear(&events);
    Markup_Step(point, 0.0f, 100.0f, 0, &at, &events, instance);
    for (int32_t i = 0; i < events.count; ++i) EXPECT_TRUE(std::isfinite(events.entries[i].distance));
    EXPECT_TRUE(std::isfinite(at.position));
    EXPECT_TRUE(std::isfinite(at.framePoint.x));
    MarkupEvents_Clear(&events);
    EXPECT_EQ(Markup_Step(ledge, std::nanf(""), 10.0f, 0, &at, &events, instance), 0);
    EXPECT_EQ(Markup_Step(nullptr, 0.0f, 10.0f, 0, &at, &events, instance), 0);
}

TEST_F(Traversal, ClimbStepEndsAtTheLowestAndTopRungsAndStopsUnderACeiling) {
    // A ladder 400 high, rungs every 40: rung 0 at the top.
    MarkupItem* ladder = markup.Add({Vector3(0, -50, 400), Vector3(0, -50, 0)}, 0x400000);
    Support(ladder, 0.0f);
    Data()->rungSpacing = 40.0f;
    Data()->rungBaseHeight = 0.0f;
    Data()->reservedRungs = 2;
    SetDataInt16(2054, 40);
    SetDataInt16(2060, 40);
    struct Case {
        int32_t direction;
        float z;         // the feet; the rung is (400 - z) / 40 rounded
        float ceiling;
        int32_t result;
        float zAfter;
    } cases[] = {
        {7, 200, -1, 0, 200},      // not a climb direction
        {5, 400, -1, 4, 400},      // rung 0 going up
        {5, 200, -1, 0, 240},      // rung 5 up one
        {5, 200, 230, 2, 200},     // a ceiling 30 above: no room to go up
        {6, 200, -1, 0, 160},      // rung 5 down one
        {6, 80, -1, 4, 80},        // rung 8 = 10 - 2 reserved: the lowest
        {6, 120, 130, 0, 80},      // going down is not stopped by a ceiling
    };
    for (const Case& c : cases) {
        instance->position = Vector3(0, 0, c.z);
        g_ceiling = c.ceiling;
        EXPECT_EQ(LadderMove_ClimbStep(agent, c.direction), c.result) << c.direction << " at " << c.z;
        EXPECT_FLOAT_EQ(instance->position.z, c.zAfter) << c.direction << " at " << c.z;
    }
    // A spacing of 0 gives rung 0 and a rung count of 0: both ends at once,
    // never a position from a division by it.
    Data()->rungSpacing = 0.0f;
    instance->position = Vector3(0, 0, 200);
    EXPECT_EQ(LadderMove_ClimbStep(agent, 5), 4);
    EXPECT_EQ(LadderMove_ClimbStep(agent, 6), 4);
    EXPECT_FLOAT_EQ(instance->position.z, 200.0f);
}

TEST_F(Traversal, StandProbeStepsOnlyAlongTheFacingUnlessTheAngleIsWideAndHandsOverNearTheEnd) {
    SetMarkupManager(markup.manager.get());
    MarkupItem* second = markup.Add({Vector3(305, 0, 0.5f), Vector3(700, 0, 0.5f)}, kTraversalWalkable);
    MarkupItem* beam = markup.Add({Vector3(0, 0, 0.5f), Vector3(300, 0, 0.5f)}, kTraversalWalkable);
    player->segmentDirection = Vector4(1, 0, 0, 0);
    player->attachPoint = Vector4(0, 0, 100, 0);
    // Facing +x (heading pi/2) steps along the beam; facing -y is across it.
    struct Case {
        float heading, angle, position;
        uint32_t result;
        const MarkupItem* next;
        float nextPosition;
    } cases[] = {
        {1.5708f, 5.0f, 0.95f, 64, second, 0.0f},    // within 0.1 of the end: handed over
        {1.5708f, 5.0f, 0.85f, 64, second, -1.0f},   // not yet: the join only names the next item
        {0.0f, 5.0f, 0.95f, 0, beam, -1.0f},         // across the beam: no step
        {0.0f, 90.0f, 0.95f, 64, second, 0.0f},      // a right angle always steps (forward at d = 0)
        {-1.5708f, 5.0f, 0.5f, 16, beam, -1.0f},     // back to the start: its end is reached
    };
    for (const Case& c : cases) {
        instance->rotation.z = c.heading;
        Float(183, c.angle);
        Support(beam, c.position);
        player->pendingSupport = nullptr;
        player->pendingSupportPosition = -1.0f;
        agent->traversal.roomAhead = agent->traversal.roomBehind = 1000.0f;
        SCOPED_TRACE(c.position);
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(MarkupMove_ProbeStep(agent), c.result);
        EXPECT_EQ(player->pendingSupport, c.next);
        EXPECT_FLOAT_EQ(player->pendingSupportPosition, c.nextPosition);
    }
    // A wall 50 ahead of the frame point limits the room ahead and sets bit 1.
    g_wall = true;
    g_wallX = 50.0f;
    instance->rotation.z = 1.5708f;
    Support(beam, 0.0f);
    agent->traversal.roomAhead = 1000.0f;
    EXPECT_EQ(MarkupMove_ProbeStep(agent) & 1u, 1u);
    EXPECT_NEAR(agent->traversal.roomAhead, 50.0f, 1e-2f);
    // Without a current item nothing is probed.
    Support(nullptr, 0.0f);
    agent->traversal.roomAhead = 7.0f;
    EXPECT_EQ(MarkupMove_ProbeStep(agent), 0u);
    EXPECT_FLOAT_EQ(agent->traversal.roomAhead, 7.0f);
}

TEST_F(Traversal, HangProbeSetsTheRoomFromTheNearestEventAndTheWallRays) {
    MarkupItem* ledge = markup.Add({Vector3(-300, 0, 200), Vector3(300, 0, 200)}, kTraversalLedge);
    instance->rotation.z = 1.5708f;   // facing +x, along the ledge
    instance->position = Vector3(0, 0, 100);
    SetDataFloat(3912, 100.0f);       // the rays at the ledge's height
    struct Case {
        float position;   // 0.5 is x = 0
        int32_t side, direction;
        bool wall;
        float wallX;
        uint32_t flags;
        float ahead, behind;
    } cases[] = {
        {0.5f, 1, 0, false, 0, 0x0, 200, 200},          // nothing within the reach
        {0.9f, 1, 0, false, 0, 0x0, 60, 200},           // the end 60 ahead, past the tuning's reach of 0
        {1.0f, 1, 0, false, 0, 0x18, 0, 200},           // at the end: an end within the reach
        {0.0f, 2, 0, false, 0, 0x18, 0, 200},           // side 2 walks backward: the start
        {0.0f, 2, 2, false, 0, 0x0, 200, 200},          // and direction 2 turns it forward again
        {0.5f, 1, 0, true, 100, 0x1, 100, 200},         // a wall 100 ahead
        {0.5f, 1, 0, true, -40, 0x0, 200, 40},          // a wall 40 behind
    };
    for (const Case& c : cases) {
        Support(ledge, c.position);
        player->beamSide = c.side;
        agent->traversal.direction = c.direction;
        g_wall = c.wall;
        g_wallX = c.wallX;
        SCOPED_TRACE(c.position);
        SCOPED_TRACE(c.wallX);
        EXPECT_EQ(MarkupMove_ProbeHang(agent), c.flags);
        EXPECT_NEAR(agent->traversal.roomAhead, c.ahead, 1e-2f);
        EXPECT_NEAR(agent->traversal.roomBehind, c.behind, 1e-2f);
    }
    // A farther wall still counts within 126.42 when the walk met an end first.
    Support(ledge, 0.95f);
    player->beamSide = 1;
    agent->traversal.direction = 0;
    g_wall = true;
    g_wallX = 120.0f;
    instance->position = Vector3(0, 0, 100);
    EXPECT_EQ(MarkupMove_ProbeHang(agent), 0x1u);
    EXPECT_NEAR(agent->traversal.roomAhead, 30.0f, 1e-2f);
}

TEST_F(Traversal, ClimbOffProbeFindsTheGroundAboveTheTopOrBelowTheBottom) {
    instance->rotation.z = 0.0f;   // facing -y
    instance->position = Vector3(10, 0, 50);
    const_cast<PlayerAttachTuning*>(PLAYER_GetAttachTuning(Data()))->climbOffHeight = 100.0f;
    SetDataInt16(2134, 40);
    player->attachState.climbOffPoint = Vector4(1, 2, 3, 0);
    agent->traversal.direction = 7;
    EXPECT_FALSE(MarkupMove_ClimbOffProbe(agent));
    EXPECT_FLOAT_EQ(player->attachState.climbOffPoint.x, 1.0f);
    // Up: from 151.704 ahead and 100 up, a ray 200 down meets the floor.
    agent->traversal.direction = 5;
    ASSERT_TRUE(MarkupMove_ClimbOffProbe(agent));
    EXPECT_NEAR(player->attachState.climbOffPoint.x, 10.0f, 1e-3f);
    EXPECT_NEAR(player->attachState.climbOffPoint.y, -151.704f, 1e-3f);
    EXPECT_NEAR(player->attachState.climbOffPoint.z, 0.0f, 1e-3f);
    // Down: 40 + 31.605 below reaches the floor 50 down, moved back 56.889.
    agent->traversal.direction = 6;
    ASSERT_TRUE(MarkupMove_ClimbOffProbe(agent));
    EXPECT_NEAR(player->attachState.climbOffPoint.y, 56.889f, 1e-3f);
    EXPECT_NEAR(player->attachState.climbOffPoint.z, 0.0f, 1e-3f);
    // Higher up the floor is out of reach: the point stays.
    instance->position = Vector3(10, 0, 80);
    player->attachState.climbOffPoint = Vector4(1, 2, 3, 0);
    EXPECT_FALSE(MarkupMove_ClimbOffProbe(agent));
    EXPECT_FLOAT_EQ(player->attachState.climbOffPoint.z, 3.0f);
}

TEST_F(Traversal, LowestEndAndScaledComplement) {
    EXPECT_FLOAT_EQ(MarkupItem_LowestEnd(markup.Add({Vector3(0, 0, 40), Vector3(0, 0, -5), Vector3(0, 0, 30)}, 0)),
                    30.0f);
    EXPECT_FLOAT_EQ(MarkupItem_LowestEnd(markup.Add({Vector3(0, 0, -7), Vector3(0, 0, 30)}, 0)), -7.0f);
    EXPECT_FLOAT_EQ(MarkupItem_LowestEnd(nullptr), 0.0f);
    SetDataFloat(2140, 10.0f);
    Vector4 out;
    MarkupMove_ScaledComplement(&out, player, Vector4(0.25f, 1.0f, 0.0f, 0.5f), 30.0f);
    EXPECT_FLOAT_EQ(out.x, 15.0f);
    EXPECT_FLOAT_EQ(out.y, 0.0f);
    EXPECT_FLOAT_EQ(out.z, 20.0f);
    EXPECT_FLOAT_EQ(out.w, 0.0f);
}

namespace {
CollisionRayRecord g_lastRay;
bool RecordRay(uint32_t flags, CollisionRayRecord& r, Instance*) {
    g_lastRay = r;
    return flags == kMarkupMoveRayFlags;
}
}  // namespace

TEST_F(Traversal, RopeRayNeedsBothItemsAndRunsAcrossTheirSummedAxes) {
    MarkupItem* rope = markup.Add({Vector3(0, 0, 300), Vector3(0, 0, 0)}, kMarkupFlagRope);
    MarkupItem* ledge = markup.Add({Vector3(0, -100, 200), Vector3(100, -100, 200)}, kTraversalLedge);
    instance->position = Vector3(10, 20, 30);
    SetCollisionRayQueryStub(&RecordRay);
    Float(182, 150.0f);
    Support(rope, 0.0f);
    player->m_jumpTarget.item = nullptr;
    EXPECT_FALSE(MarkupMove_RopeRay(agent, player));
    player->m_jumpTarget.item = ledge;
    ASSERT_TRUE(MarkupMove_RopeRay(agent, player));
    // Unit markup stands in the world frame: the third axes sum to up, the
    // second to y.
    EXPECT_NEAR(g_lastRay.start.z, 30.0f + 63.21f, 1e-3f);
    EXPECT_NEAR(g_lastRay.start.y, 20.0f, 1e-3f);
    EXPECT_NEAR(g_lastRay.end.y, 20.0f - 150.0f, 1e-3f);
    EXPECT_NEAR(g_lastRay.end.z, 30.0f + 63.21f, 1e-3f);
    Support(nullptr, 0.0f);
    EXPECT_FALSE(MarkupMove_RopeRay(agent, player));
    player->m_jumpTarget.item = nullptr;
}

TEST_F(Traversal, PlainStepMovesWithinTheRoomAndReportsEndsAndWalls) {
    // 300 long along x: one unit of position is 300.
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, kTraversalLedge);
    SetDataInt16(1908, 60);   // free
    SetDataInt16(1910, 30);   // blocked
    struct Case {
        int32_t direction, side, blocked;
        float from, room;
        bool wall;
        uint32_t result;
        float to;
        const char* what;
    } cases[] = {
        {0, 1, 0, 0.5f, 1000, false, 0, 0.5f, "no direction: no step"},
        {4, 1, 0, 0.5f, 1000, false, 0x10, 0.7f, "free speed forward"},
        {4, 1, 1, 0.5f, 1000, false, 0x10, 0.6f, "blocked speed"},
        {2, 1, 0, 0.5f, 1000, false, 0x10, 0.3f, "direction 2 goes back"},
        {4, 2, 0, 0.5f, 1000, false, 0x10, 0.3f, "side 2 goes back"},
        {4, 1, 0, 0.5f, 15, false, 0x14, 0.55f, "the room stops it"},
        {4, 1, 0, 0.5f, 0, false, 0x4, 0.5f, "no room"},
        {4, 1, 0, 0.9f, 1000, false, 0x18, 1.0f, "the end reached"},
        {4, 1, 0, 0.5f, 1000, true, 0x14, 0.6f, "a wall across the walk"},
    };
    for (const Case& c : cases) {
        Support(ledge, c.from);
        agent->traversal.direction = c.direction;
        agent->traversal.roomAhead = c.room;
        player->beamSide = c.side;
        player->attachState.blocked = c.blocked;
        g_wall = c.wall;
        g_wallX = 180.0f;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MarkupMove_Step(agent), c.result);
        EXPECT_NEAR(player->supportPosition, c.to, 1e-5f);
        EXPECT_TRUE(std::isfinite(player->attachPoint.x));
    }
    EXPECT_NEAR(player->attachPoint.x, 180.0f, 1e-2f) << "the point follows the step";
    // No current item: nothing.
    Support(nullptr, 0.0f);
    EXPECT_EQ(MarkupMove_Step(agent), 0u);
}

TEST_F(Traversal, HangStepTurnsAnEndIntoABlockWhereTheCornerCannotBePassed) {
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, kTraversalLedge);
    SetDataInt16(1908, 60);
    struct Case {
        int16_t endSpeed;   // 1912: how far past the corner the next place lies
        uint32_t result;
    } cases[] = {
        {100, 0x8},   // a place on the item: passable, the end stands
        {400, 0x4},   // a place past the item: blocked instead
    };
    // At the end already: the step only reports the end (no move), and the
    // place looked at is the end speed along the segment.
    for (const Case& c : cases) {
        SetDataInt16(1912, c.endSpeed);
        Support(ledge, 1.0f);
        agent->traversal.direction = 4;
        agent->traversal.roomAhead = 1000.0f;
        player->beamSide = 1;
        player->attachState.blocked = 0;
        EXPECT_EQ(MarkupMove_StepAlong(agent), c.result) << c.endSpeed;
    }
    // Moving onto the end looks with the moving speed.
    SetDataInt16(1912, 400);
    Support(ledge, 0.9f);
    EXPECT_EQ(MarkupMove_StepAlong(agent), 0x18u);
    // A segment of no length is never divided by.
    MarkupItem* point = markup.Add({Vector3(5, 5, 5), Vector3(5, 5, 5)}, kTraversalLedge);
    Support(point, 0.0f);
    MarkupMove_StepAlong(agent);
    EXPECT_TRUE(std::isfinite(player->supportPosition));
}

TEST_F(Traversal, SetUpActivitiesInstallTheCallbackStepAndClearTheFrameOnExit) {
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, kTraversalLedge);
    SetDataInt16(1908, 60);
    SetDataInt16(1912, 10);
    Support(ledge, 0.5f);
    player->beamSide = 1;
    player->attachState.blocked = 0;
    Value(133, 36, 29);   // the state's markup move request: toward the end
    agent->traversal.flags = 0xff;
    Float(111, 12.5f);
    instance->rotation.z = 1.5708f;   // facing along the ledge
    // 58 Start: property 103 defaults to set: frame reset, one hanging step
    // (the hang probe leaves 200 of room), the re-attach, the hang value.
    agent->links[58].activities[kSCAfterEnter](agent);
    EXPECT_EQ(agent->traversal.variant, 1);
    EXPECT_EQ(agent->traversal.callback, &MarkupMove_FrameA) << "the hanging step, then the drive";
    EXPECT_NEAR(player->supportPosition, 0.7f, 1e-5f);
    EXPECT_NEAR(player->attachPoint.x, 210.0f, 1e-2f);
    EXPECT_EQ(agent->traversal.flags & 0xc0u, 0xc0u) << "only the six low bits are the step's";
    EXPECT_FLOAT_EQ(player->hangOffset, 12.5f);
    // 58 Start continued: the second hang value.
    agent->links[58].activities[kSCAfterEnterShared](agent);
    EXPECT_FLOAT_EQ(player->attachState.hangOffsets[1][0], 12.5f);
    // 57 Exit: property 103 defaults to clear: the frame stays.
    player->attachState.blocked = 0;
    agent->links[57].activities[kSCExit](agent);
    EXPECT_EQ(player->attachState.blocked, 0);
    // 58 Exit: the frame cleared, the blocked state saved and "not tested".
    agent->links[58].activities[kSCExit](agent);
    EXPECT_EQ(player->attachState.blocked, PlayerAttachState::kNotTested);
    EXPECT_EQ(player->attachState.previousBlocked, 0);
    EXPECT_FLOAT_EQ(player->attachPoint.x, 0.0f);
    EXPECT_FLOAT_EQ(player->attachState.frameDirection.x, 0.0f);
    EXPECT_EQ(agent->traversal.flags & kMarkupTraversalStepBits, 0u);
    // 57 Start installs variant B; without property 103 nothing moves.
    Support(ledge, 0.5f);
    agent->links[57].activities[kSCAfterEnter](agent);
    EXPECT_EQ(agent->traversal.variant, 2);
    EXPECT_EQ(agent->traversal.callback, &MarkupMove_FrameB);
    EXPECT_FLOAT_EQ(player->supportPosition, 0.5f);
    // With it, the stand probe and the plain step run (free again).
    player->attachState.blocked = 0;
    Bool(103, true);
    agent->links[57].activities[kSCAfterEnter](agent);
    EXPECT_NEAR(player->supportPosition, 0.7f, 1e-5f);
    EXPECT_NEAR(player->attachState.frameDirection.x, 1.0f, 1e-5f) << "the frame rebuilt from the item";
}

// Activity 46's per-frame slot runs the traversal callback the set-up
// installed, one step a frame; without a callback nothing moves.
TEST_F(Traversal, TheLookaheadActivityRunsTheInstalledTraversalEveryFrame) {
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(600, 0, 200)}, kTraversalLedge);
    SetDataInt16(1908, 60);
    SetDataInt16(1912, 10);
    Support(ledge, 0.5f);
    player->beamSide = 1;
    player->attachState.blocked = 0;
    Value(133, 36, 29);
    instance->rotation.z = 1.5708f;
    agent->links[58].activities[kSCAfterEnter](agent);
    const float started = player->supportPosition;
    ASSERT_GT(started, 0.5f);
    agent->links[46].activities[kSCPerFrame](agent);
    const float once = player->supportPosition;
    EXPECT_GT(once, started) << "one step along";
    agent->links[46].activities[kSCPerFrame](agent);
    EXPECT_NEAR(player->supportPosition - once, once - started, 1e-4f) << "and one more the next frame";
    agent->traversal.callback = nullptr;
    const float held = player->supportPosition;
    agent->links[46].activities[kSCPerFrame](agent);
    EXPECT_FLOAT_EQ(player->supportPosition, held);
}

// The entry slots of 57 and 58 run the traversal set-up first and then the
// markup move from the place that set-up stepped the player to: 57's drive
// reads the state's attach height and, with property 103, prepares the
// markup frame where the move left the player; 58's set-up prepares it on
// the attached item and looks ahead (its property 103 on by default).
TEST_F(Traversal, TheEntrySlotsSetUpTheTraversalAndThenMoveOnTheMarkupFromThere) {
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, kTraversalLedge);
    SetDataInt16(1908, 60);
    SetDataInt16(1912, 10);
    struct Case {
        int32_t id;
        bool frameReset;
        const void* callback;
        float attachZ;   // the drive's request reads property 111
        bool framePrepared;
    } cases[] = {
        {57, false, reinterpret_cast<const void*>(&MarkupMove_FrameB), 12.5f, false},
        {57, true, reinterpret_cast<const void*>(&MarkupMove_FrameB), 12.5f, true},
        {58, true, reinterpret_cast<const void*>(&MarkupMove_FrameA), 3.0f, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.id) + (c.frameReset ? " with 103" : " without 103");
        for (const int16_t id : {103, 111, 133}) agent->links[id].propertyValue = nullptr;
        m_used = 0;
        Float(111, 12.5f);
        Value(133, 36, 29);
        if (c.id == 57 && c.frameReset) Bool(103, true);
        Support(ledge, 0.5f);
        player->beamSide = 1;
        player->attachState.blocked = 0;
        player->attachOffset = Vector4(0, 0, 3, 0);
        agent->traversal = MarkupTraversalState{};
        agent->traversal.roomAhead = 1000.0f;   // the standing step stops at the room left ahead
        instance->rotation.z = 1.5708f;
        qel::Matrix4SetIdentity(agent->motion.clearance.frame);
        for (const SCActivityRow* row = PLAYER_GetActivityTable(0); row->id != 0; ++row)
            if (row->id == c.id) row->afterEnter(agent);
        EXPECT_EQ(reinterpret_cast<const void*>(agent->traversal.callback), c.callback) << what;
        EXPECT_NEAR(player->supportPosition, c.frameReset ? 0.7f : 0.5f, 1e-5f) << what;
        EXPECT_FLOAT_EQ(player->attachOffset.z, c.attachZ) << what;
        const qel::Matrix4& frame = agent->motion.clearance.frame;
        if (c.framePrepared) {
            EXPECT_NEAR(frame.m[3][0], player->attachPoint.x, 1e-3f) << what << ": prepared where the move left";
            EXPECT_NEAR(frame.m[3][2], 200.0f, 1e-3f) << what;
        } else {
            EXPECT_FLOAT_EQ(frame.m[3][0], 0.0f) << what << ": no frame prepared without 103";
        }
    }
}

// Each frame the hanging traversal steps the way the state's markup move
// request names (26 and 29 toward the item's end, 27 back, none: it holds) and the
// markup move drive then places the root from the attach point by the
// attach offset (property 101: 129), so the player follows the step; at the
// item's end the step stops there.
TEST_F(Traversal, TheHangingStepGoesTheStatesWayAndTheDrivePlacesTheRootFromTheHands) {
    MarkupItem* ledge = markup.Add({Vector3(0, 0, 200), Vector3(300, 0, 200)}, kTraversalLedge);
    SetDataInt16(1908, 30);
    SetDataInt16(1912, 10);
    struct Case {
        uint32_t request;   // property 133, 0: none
        float from;
        int frames;
        float to;
        const char* what;
    } cases[] = {
        {26, 0.5f, 2, 0.7f, "two steps toward the end"},
        {27, 0.5f, 2, 0.3f, "two steps back"},
        {0, 0.5f, 2, 0.5f, "no way named: the hang holds"},
        {29, 0.95f, 4, 1.0f, "the item's end stops the step"},
    };
    for (const Case& c : cases) {
        for (const int16_t id : {101, 103, 133}) agent->links[id].propertyValue = nullptr;
        m_used = 0;
        if (c.request != 0) Value(133, 36, c.request);
        Value(101, 36, 129);
        Bool(103, false);   // no frame reset: the set-up leaves the place as it is
        Support(ledge, c.from);
        player->attachPoint = Vector4(300.0f * c.from, 0, 200, 0);
        player->beamSide = 1;
        player->attachState.blocked = 0;
        player->attachOffset = Vector4(0, -30, 200, 0);
        agent->traversal = MarkupTraversalState{};
        instance->rotation.z = 1.5708f;
        instance->position = Vector3(300.0f * c.from, -30, 0);
        agent->links[58].activities[kSCAfterEnter](agent);
        for (int f = 0; f < c.frames; ++f) agent->links[46].activities[kSCPerFrame](agent);
        EXPECT_NEAR(player->supportPosition, c.to, 2e-3f) << c.what;
        EXPECT_NEAR(player->attachPoint.x, 300.0f * c.to, 0.5f) << c.what;
        // The root 200 below the hands and 30 from them, level with the item.
        EXPECT_NEAR(instance->position.z, 0.0f, 1e-3f) << c.what;
        EXPECT_NEAR(std::hypot(instance->position.x - player->attachPoint.x, instance->position.y - player->attachPoint.y),
                    30.0f, 1e-2f)
            << c.what;
    }
}
