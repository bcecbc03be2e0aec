// The small routines the player's activities share: letting go of the
// markup, the markup questions of the animation programs, the meter, the turn
// target and the plane test.
#include "game/statecontrol/sc_shared_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "../../instance/markup_test_support.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "data/objects/object_tracker.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_conditions_fixture.h"
#include "instance/record/instance.h"
#include "instance/record/family_data.h"
#include "physics/multibody_system.h"
#include "support/collision_mesh_fixture.h"
#include "instance/markup/markup_item.h"
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_support.h"
#include "anim/anim_component.h"
#include "game/statecontrol/sc_activities.h"
#include "game/player/player_accessors.h"
#include "game/player/player_expr_table.h"

namespace {

using qel::Vector3;

// Runs the player's shared routines one at a time: a test writes the fields a routine reads, calls
// it, and checks its answer and the fields it leaves behind. The fixture builds markup items from
// point lists and keeps their manager alive for the length of a test, while DataInstance further
// down supplies instances whose raw object data can be filled by offset. Several routines also
// work on state outside the player, such as the markup flag, the meter display, the hold timer,
// the game clock and the collision world. Tests set such state before use, and most of the
// pointers to their local objects are cleared again at the end.
class ActivityRoutines : public PlayerConditions {
protected:
    void TearDown() override {
        // The items belong to m_manager, which goes away with the fixture, so the player must not
        // keep pointers to them. The flag below is global and would otherwise carry over into the
        // next test.
        player->m_support = player->pendingSupport = player->previousSupport = nullptr;
        g_markupContinueAllowed = false;
        PlayerConditions::TearDown();
    }
    // Builds one item with a single polyline. Tests that make several items rely on FirstUsed
    // naming the one just added.
    MarkupItem* Item(std::initializer_list<Vector3> points) {
        MarkupRecord* record = m_records.One(0, points);
        m_manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return m_manager->FirstUsed();
    }

private:
    MarkupRecords m_records;
    std::unique_ptr<VQMarkupManager> m_manager = std::make_unique<VQMarkupManager>();
};

TEST_F(ActivityRoutines, ReleasingTheMarkupMakesTheCurrentOneThePrevious) {
    MarkupItem* item = Item({Vector3(0, 0, 0), Vector3(100, 0, 0)});
    MarkupItem* next = Item({Vector3(0, 0, 0), Vector3(0, 100, 0)});
    player->m_support = item;
    player->supportPosition = 0.75f;
    player->pendingSupport = next;
    Player_ReleaseMarkup(player);
    EXPECT_EQ(player->m_support, nullptr);
    EXPECT_EQ(player->pendingSupport, nullptr);
    EXPECT_EQ(player->previousSupport, item);
    // The position moves along with the item, so the previous pair still describes one place on
    // one markup.
    EXPECT_FLOAT_EQ(player->previousSupportPosition, 0.75f);
    Player_ReleaseMarkup(player);   // nothing held: the previous one is dropped
    EXPECT_EQ(player->previousSupport, nullptr);
    // Only the item is dropped by the second release; the stored position keeps its old value and
    // means nothing without an item.
    EXPECT_FLOAT_EQ(player->previousSupportPosition, 0.75f);
    Player_ReleaseMarkup(nullptr);
}

TEST_F(ActivityRoutines, GoingOnAlongTheMarkup) {
    // Segment 0 is short (100), segment 1 long (300).
    MarkupItem* mixed = Item({Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 300, 0)});
    MarkupItem* longOnly = Item({Vector3(0, 0, 0), Vector3(0, 300, 0)});
    MarkupItem* shortOnly = Item({Vector3(0, 0, 0), Vector3(0, 50, 0)});
    SCProperty direction{};
    // With the flag set, the place looked at lies a little ahead. Under direction 52 a start at
    // 0.95 runs past the end of the one-segment item, and without the property 0.05 runs back past
    // its start; both then judge the next item, whose segment of 50 is short. From 0.5 the
    // look-ahead stays on the long current segment, so the answer is false.
    struct Case {
        const char* what;
        MarkupItem* current;
        float position;
        MarkupItem* next;
        float nextPosition;
        bool allowed;
        int32_t direction;   // property 133 (0: none)
        bool expect;
    } cases[] = {
        {"a short segment always goes on", mixed, 0.5f, nullptr, 0.0f, false, 0, true},
        {"a long segment without the flag stops", mixed, 1.5f, nullptr, 0.0f, false, 0, false},
        {"flag, no next: the current at the stored next place", mixed, 1.5f, nullptr, 0.2f, true, 52, true},
        {"the same with a long segment there", mixed, 1.5f, nullptr, 1.2f, true, 52, false},
        {"flag, past the end: the next at its position", longOnly, 0.95f, shortOnly, 0.2f, true, 52, true},
        {"flag, before the start: the next at its position", longOnly, 0.05f, shortOnly, 0.5f, true, 0, true},
        {"flag, within: the current at the look-ahead", longOnly, 0.5f, shortOnly, 0.0f, true, 52, false},
        {"a position past the polyline names no segment", shortOnly, 7.0f, nullptr, 0.0f, false, 0, false},
        {"a next position past the next item names none", longOnly, 0.95f, shortOnly, 4.0f, true, 52, false},
        {"a position that is not a number", shortOnly, std::numeric_limits<float>::quiet_NaN(), nullptr, 0.0f, false,
         0, false},
        {"no markup", nullptr, 0.0f, nullptr, 0.0f, true, 0, false},
    };
    for (const Case& c : cases) {
        player->m_support = c.current;
        player->supportPosition = c.position;
        player->pendingSupport = c.next;
        player->pendingSupportPosition = c.nextPosition;
        g_markupContinueAllowed = c.allowed;
        direction = SCProperty{133, 7, static_cast<uint32_t>(c.direction)};   // an enumerated value
        // Direction 0 stands for an agent without the property, so the link is left empty instead
        // of holding a zero value.
        agent->links[133].propertyValue = c.direction != 0 ? &direction : nullptr;
        EXPECT_EQ(Anim_CanContinueAlongMarkup(player), c.expect) << c.what;
    }
    // The link points at a local property, so it is emptied before that goes out of scope.
    agent->links[133].propertyValue = nullptr;
    EXPECT_FALSE(Anim_CanContinueAlongMarkup(nullptr));
}

TEST_F(ActivityRoutines, AHorizontalLedgeNeedsTheFlagAndALevelSupport) {
    MarkupItem* level = Item({Vector3(0, 0, 0), Vector3(100, 0, 0)});
    MarkupItem* steep = Item({Vector3(0, 0, 0), Vector3(0, 0, 100)});
    level->flags |= 1u << 25;   // only walkable and hangable kinds count as level
    // The steep item gets the same kind bit, so only its slope can make the answers differ.
    steep->flags |= 1u << 25;
    player->m_flags |= kPlayerFlagOnLedge;
    player->m_support = level;
    EXPECT_TRUE(Anim_IsOnHorizontalLedge(player));
    player->m_support = steep;
    EXPECT_FALSE(Anim_IsOnHorizontalLedge(player));
    player->m_support = nullptr;
    EXPECT_FALSE(Anim_IsOnHorizontalLedge(player));
    // The level item is put back afterwards, so the missing ledge flag alone has to turn the
    // answer to false.
    player->m_flags &= ~kPlayerFlagOnLedge;
    player->m_support = level;
    EXPECT_FALSE(Anim_IsOnHorizontalLedge(player));
}

TEST_F(ActivityRoutines, TheMeterStaysWithinItsMaximumAndAZeroMaximumShowsEmpty) {
    // The meter's owner: object data with the maximum at +1340.
    alignas(8) uint8_t data[1400] = {};
    ObjectTrackerEntry object;
    object.objectId = 5;
    object.objectData = data;
    // The size covers the maximum's four bytes at 1340 to 1343, so a reader that checks bounds can
    // reach them.
    object.dataSize = sizeof data;
    Instance owner;
    owner.serial = 1;
    owner.object = &object;
    owner.objectData = data;
    player->meter.owner.Set(&owner);
    const float maximum = 200.0f;
    std::memcpy(data + kMeterObjectMaximum, &maximum, 4);
    player->meter.value = 0.0f;
    // The display is shared state, so it starts blank and the changed bit checked below must come
    // from these steps.
    Meter_Display() = MeterDisplay{};
    // Each step builds on the value before it, with a maximum of 200: 0 + 50 shows 50 / 200 =
    // 0.25, adding 500 stops at 200, taking 1000 stops at 0, and adding 100 shows 0.5.
    struct Step {
        float add, value, fraction;
    } steps[] = {{50.0f, 50.0f, 0.25f}, {500.0f, 200.0f, 1.0f}, {-1000.0f, 0.0f, 0.0f}, {100.0f, 100.0f, 0.5f}};
    for (const Step& s : steps) {
        Meter_Add(player, s.add);
        EXPECT_FLOAT_EQ(player->meter.value, s.value) << s.add;
        EXPECT_FLOAT_EQ(Meter_Display().fraction, s.fraction) << s.add;
    }
    EXPECT_EQ(Meter_Display().hudFlags & kMeterHudChanged, kMeterHudChanged);
    const float zero = 0.0f;
    // The meter still holds 100 here. With the maximum at zero the value is cut to 0, and a plain
    // division would then be 0 / 0.
    std::memcpy(data + kMeterObjectMaximum, &zero, 4);
    Meter_Add(player, 10.0f);
    EXPECT_FLOAT_EQ(player->meter.value, 0.0f);
    EXPECT_EQ(Meter_Display().fraction, 0.0f) << "no NaN from a zero maximum";
    // Emptying the handle sets up the case without an owner and also lets go of the local
    // instance.
    player->meter.owner.Set(nullptr);
    Meter_Add(player, 10.0f);
    EXPECT_EQ(Meter_Display().fraction, 0.0f) << "no owner: no maximum";
}

TEST_F(ActivityRoutines, AFlaggedTargetIsAimedAtAlongThePushedStick) {
    Instance self, target;
    // The extra block is what leads from the instance to its player, and so to the stick filter
    // set below.
    InstanceExtraBlock extra{&self, player};
    self.extra = &extra;
    target.position = Vector3(10.0f, 0.0f, 0.0f);
    target.flags = 0x80000;
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    qel::Quat q, expect;
    stick.magnitude = 0.8f;
    stick.wantedHeading = 2.5f;
    Player_AimOrientation(q, &target, &self, true);
    qel::QuatFromAxisAngle(expect, Vector3(0.0f, 0.0f, 1.0f), 2.5f);
    // A quaternion and its negative are the same turn, so the absolute dot product is compared: 1
    // means equal orientations whatever the sign.
    EXPECT_NEAR(std::fabs(q.x * expect.x + q.y * expect.y + q.z * expect.z + q.w * expect.w), 1.0f, 1e-5f);
    // The stick at rest: the current facing (yaw 0) stands.
    stick.magnitude = 0.0f;
    Player_AimOrientation(q, &target, &self, true);
    qel::QuatFromAxisAngle(expect, Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_NEAR(std::fabs(q.x * expect.x + q.y * expect.y + q.z * expect.z + q.w * expect.w), 1.0f, 1e-5f);
}

TEST(ActivityRoutineHelpers, TurnTargetAndPlane) {
    Player player{nullptr, 0};
    const float pi = 3.14159265f;
    // One angle below the range, one above and one inside: -pi/2 becomes 3pi/2, 5pi becomes pi,
    // and 1 stays 1.
    for (float x : {-pi / 2.0f, 5.0f * pi, 1.0f}) {
        Player_SetTurnTarget(&player, x);
        EXPECT_NEAR(player.turnTargetAngle, qel::AngleWrapTwoPi(x), 1e-5f);
        EXPECT_GE(player.turnTargetAngle, 0.0f);
        EXPECT_LT(player.turnTargetAngle, 2.0f * pi);
    }
    const qel::Vector4 floor(0.0f, 0.0f, 1.0f, -100.0f);   // z = 100
    EXPECT_TRUE(Plane_IsWithin(Vector3(5.0f, 5.0f, 100.0f), floor));
    // The signed distance is z - 100. At 463 it is 363, which still counts as within, and at 464
    // it is 364, which does not; the same limit holds below the plane.
    EXPECT_TRUE(Plane_IsWithin(Vector3(0.0f, 0.0f, 100.0f + 363.0f), floor));
    EXPECT_TRUE(Plane_IsWithin(Vector3(0.0f, 0.0f, 100.0f - 363.0f), floor));
    EXPECT_FALSE(Plane_IsWithin(Vector3(0.0f, 0.0f, 100.0f + 364.0f), floor));
    EXPECT_FALSE(Plane_IsWithin(Vector3(0.0f, 0.0f, 100.0f - 364.0f), floor));
}

// ---- the markup frame, the linked ride and the share-2 helpers ----

// An instance with object data of `N` bytes that the bounded readers accept.
template <size_t N>
struct DataInstance {
    // Zeroed, so a field a test does not write reads as 0. N must cover the highest offset used,
    // because dataSize is set to it.
    alignas(8) uint8_t data[N] = {};
    ObjectTrackerEntry object;
    Instance instance;
    InstanceExtraBlock extra{&instance, nullptr};
    ObjState state;
    // The members point at one another: the instance at its object, data and extra block, and the
    // extra block back at the instance. A copy would still refer to the first object, so these are
    // built in place and not copied.
    explicit DataInstance(uint32_t serial) {
        object.objectId = 9;
        object.objectData = data;
        object.dataSize = N;
        instance.serial = serial;
        instance.object = &object;
        instance.objectData = data;
        instance.extra = &extra;
    }
    // Copies the bytes of v, so its type must be exactly the one the reader expects: an int16_t
    // field needs Put<int16_t>. The offset is not checked against N.
    template <class T>
    void Put(uint32_t offset, T v) {
        std::memcpy(data + offset, &v, sizeof v);
    }
    // Kept apart from the constructor so a test can first try an instance without state. The
    // pointer and the mark are set together, as the mark tells which kind of data the pointer
    // leads to.
    void WithState() {
        instance.familyData = &state;
        instance.familyMarks |= kFamilyMarkState;
    }
};

TEST_F(ActivityRoutines, AMarkupFrameIsBuiltFromTheHeadingOffsetAndPoint) {
    MarkupAttachRecord frame;
    // Stale values in the frame make the clearing visible; on a fresh record the zero checks below
    // could pass without it.
    frame.flags = 7;
    frame.result = 3;
    frame.counter = 2;
    MarkupAttachRecord source;
    source.launchVector = qel::Vector4(1.0f, 2.0f, 3.0f, 4.0f);
    source.timeToTarget = 0.75f;
    source.arc.timeLimit = 1.5f;
    const Vector3 point(100.0f, 0.0f, 50.0f);
    const Vector3 offset(10.0f, 20.0f, 5.0f);
    // Heading 0: the offset (y flipped) is added in both frames.
    Player_BuildMarkupFrame(player, frame, &source, 0.0f, offset, 12, point, nullptr);
    EXPECT_EQ(frame.flags, 0u) << "cleared first";
    EXPECT_EQ(frame.result, 0);
    EXPECT_EQ(frame.counter, 0);
    // The y offset changes sign: 100 + 10 = 110, 0 - 20 = -20 and 50 + 5 = 55. At heading 0 the
    // local and the world point agree.
    EXPECT_FLOAT_EQ(frame.point.x, 110.0f);
    EXPECT_FLOAT_EQ(frame.point.y, -20.0f);
    EXPECT_FLOAT_EQ(frame.point.z, 55.0f);
    EXPECT_FLOAT_EQ(frame.localPoint.x, 110.0f);
    EXPECT_FLOAT_EQ(frame.localPoint.y, -20.0f);
    EXPECT_EQ(frame.owner.Get(), nullptr) << "no handle source";
    EXPECT_EQ(frame.index, -1);
    EXPECT_EQ(frame.kind, 12);
    // The target point is the point as passed in, without the offset.
    EXPECT_FLOAT_EQ(frame.targetPoint.x, 100.0f);
    EXPECT_FLOAT_EQ(frame.launchVector.w, 4.0f);
    EXPECT_FLOAT_EQ(frame.timeToTarget, 0.75f);
    EXPECT_FLOAT_EQ(frame.arc.timeLimit, 1.5f);
    // A quarter turn: the heading lands on the player and the frame, the
    // world offset is the local one turned, and turning the local point by
    // the rotation gives the point plus that offset back.
    Instance owner;
    owner.serial = 41;
    MarkupAttachRecord handles;
    handles.owner.Set(&owner);
    handles.index = 6;
    const float heading = 1.5707964f;
    // The frame is used again with its old contents, this time with handles but no source, so the
    // two optional inputs are tested apart.
    Player_BuildMarkupFrame(player, frame, nullptr, heading, offset, 3, point, &handles);
    EXPECT_FLOAT_EQ(player->desiredHeading, heading);
    EXPECT_FLOAT_EQ(frame.heading, heading);
    // The offset as it is applied, with y flipped: (10, -20, 5).
    const Vector3 o(offset.x, -offset.y, offset.z);
    const Vector3 worldOffset(frame.point.x - point.x, frame.point.y - point.y, frame.point.z - point.z);
    // A turn keeps the length, and a quarter turn makes the flat parts perpendicular, so the dot
    // product of x and y must be 0. Neither check depends on which way the turn goes.
    EXPECT_NEAR(qel::Vector3Length(worldOffset), qel::Vector3Length(o), 1e-3f);
    EXPECT_NEAR(worldOffset.x * o.x + worldOffset.y * o.y, 0.0f, 1e-2f) << "turned a quarter about +z";
    Vector3 back;
    // Taking the offset away leaves the point as seen in the turned frame, and the frame's
    // rotation must bring that back to the point given.
    const Vector3 local(frame.localPoint.x - o.x, frame.localPoint.y - o.y, frame.localPoint.z - o.z);
    qel::QuatRotateVector(frame.rotation, back, local);
    EXPECT_NEAR(back.x, point.x, 1e-3f);
    EXPECT_NEAR(back.y, point.y, 1e-3f);
    EXPECT_NEAR(back.z, point.z, 1e-3f);
    EXPECT_EQ(frame.owner.Get(), &owner);
    EXPECT_EQ(frame.index, 6);
    // The first call left 1 in this field, so the 0 shows that the record was cleared before the
    // optional copy.
    EXPECT_FLOAT_EQ(frame.launchVector.x, 0.0f) << "no source: nothing copied";
}

TEST_F(ActivityRoutines, TheMarkupTestOfNative82AsksForAPlaceOnTheCurrentItem) {
    // Three points make two segments, so valid places run from 0 to 2 with both ends included.
    // 2.01 and -0.01 lie just outside, and a NaN must not slip through the range comparisons.
    MarkupItem* item = Item({Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 100, 0)});
    struct Case {
        MarkupItem* support;
        float position;
        bool expect;
    } cases[] = {{nullptr, 0.5f, false}, {item, 0.0f, true},  {item, 1.5f, true},
                 {item, 2.0f, true},     {item, 2.01f, false}, {item, -0.01f, false},
                 {item, std::numeric_limits<float>::quiet_NaN(), false}};
    for (const Case& c : cases) {
        player->m_support = c.support;
        player->supportPosition = c.position;
        EXPECT_EQ(Anim_MarkupQuery82(player), c.expect) << c.position;
    }
    EXPECT_FALSE(Anim_MarkupQuery82(nullptr));
}

TEST_F(ActivityRoutines, TheLinkedRideProbesAndHoldsOnlyForARecordThatAsks) {
    Instance self;
    InstanceExtraBlock extra{&self, player};
    self.extra = &extra;
    self.serial = 3;
    // The probe is handed the agent, whose owner leads through the extra block to the player.
    agent->owner = &self;
    DataInstance<200> ride(90);
    ride.Put<int32_t>(kRideKindOffset, kRideKindProbed);
    ride.Put<float>(kRideUpperHeightOffset, 100.0f);
    ride.Put<float>(kRideLowerHeightOffset, 20.0f);
    // One reach for each of the four sides, stored as floats 4 bytes apart.
    for (uint32_t side = 0; side < 4; ++side) ride.Put<float>(kRideExtentsOffset + 4 * side, 50.0f);
    ride.Put<int16_t>(kRideHoldTimeOffset, 500);
    player->m_linkedInstance.Set(&ride.instance);
    const uint8_t free[4] = {1, 1, 1, 1};
    // Marks every side free, runs the probe and tells whether the marks are untouched. True
    // therefore means that no probe wrote a result; since a probe that found every side free would
    // look the same, the case that does probe uses an empty surrounding.
    auto probe = [&] {
        std::memcpy(player->rideClearance, free, 4);
        Ride_ProbeClearance(agent);
        return std::memcmp(player->rideClearance, free, 4) == 0;
    };
    EXPECT_TRUE(probe()) << "no object state: no ride record";
    ride.WithState();
    // The state is in place from here on, so each case below turns off one condition only and
    // restores it before the next.
    ride.state.flags = kRideFlagNoProbe;
    EXPECT_TRUE(probe()) << "the record asks for no probes";
    ride.state.flags = 0;
    ride.Put<int32_t>(kRideKindOffset, 2);
    EXPECT_TRUE(probe()) << "a ride of another kind";
    ride.Put<int32_t>(kRideKindOffset, kRideKindProbed);
    EXPECT_FALSE(probe()) << "nothing below the ride: no side is free";
    for (uint8_t c : player->rideClearance) EXPECT_EQ(c, 0);
    EXPECT_EQ(player->rideGroundHits, 0u);

    // The hold: started, kept until its time, done, dropped.
    const uint32_t savedTime = gGT.gameTimeMs;
    // Zero means that no hold is running, so the first held step has to start one.
    Ride_HoldTimer() = 0;
    // The hold time is 500: starting at 1000 sets the deadline to 1500, 1499 is still too early
    // and 1500 itself is enough. Once the held flag is gone at 2100, the timer and the done flag
    // are cleared, so holding again at 2200 starts over with a deadline of 2700.
    struct Step {
        uint32_t now;
        uint32_t flags;
        uint32_t timer;
        bool done;
    } steps[] = {{1000, kRideFlagHeld, 1500, false}, {1499, kRideFlagHeld, 1500, false},
                 {1500, kRideFlagHeld, 1500, true},  {2000, kRideFlagHeld | kRideFlagHoldDone, 1500, true},
                 {2100, 0, 0, false},                {2200, kRideFlagHeld, 2700, false}};
    for (const Step& s : steps) {
        gGT.gameTimeMs = s.now;
        // The done flag is carried over from the routine's own last result, while the other flags
        // come from the step; this way the done flag can be seen to last or to be cleared.
        ride.state.flags = (ride.state.flags & kRideFlagHoldDone) | s.flags;
        if ((s.flags & kRideFlagHeld) == 0) ride.state.flags &= ~kRideFlagHeld;
        Ride_UpdateHoldTimer(player);
        EXPECT_EQ(Ride_HoldTimer(), s.timer) << s.now;
        EXPECT_EQ((ride.state.flags & kRideFlagHoldDone) != 0, s.done) << s.now;
    }
    gGT.gameTimeMs = savedTime;
    // A ride that ends while held leaves no deadline for the next one.
    ASSERT_NE(Ride_HoldTimer(), 0u);
    player->rideGroundHits = 3;
    player->rideClearance[2] = 1;
    Player_ClearRideWords(player);
    EXPECT_EQ(player->rideGroundHits, 0u);
    EXPECT_EQ(player->rideClearance[2], 0);
    EXPECT_EQ(Ride_HoldTimer(), 0u);
    // The ride and the owner are local to this test, so the player and the agent must let go of
    // them.
    player->m_linkedInstance.Set(nullptr);
    agent->owner = nullptr;
}

TEST_F(ActivityRoutines, EachSideOfTheRideIsFreeOnlyWhenBothHeightsAreClear) {
    MultibodySystemImpl* world = &GetMultibodySystem();
    // The world is shared between tests, so it is emptied before the mesh goes in and again at the
    // end.
    world->Reset();
    testsupport::TestMesh mesh;
    // A two-sided vertical wall across the axis `axis` (0 x, 1 y) at `at`,
    // from z0 to z1.
    auto wall = [&mesh](int axis, float at, float z0, float z1) {
        // Maps a place along the wall and a height to a point; the wall's own axis stays fixed at
        // its distance.
        const auto p = [axis, at](float u, float z) {
            return axis == 0 ? Vector3(at, u, z) : Vector3(u, at, z);
        };
        mesh.AddTriangle(p(-500, z0), p(500, z1), p(500, z0));
        mesh.AddTriangle(p(-500, z0), p(-500, z1), p(500, z1));
        mesh.AddTriangle(p(-500, z0), p(500, z0), p(500, z1));
        mesh.AddTriangle(p(-500, z0), p(500, z1), p(-500, z1));
    };
    mesh.AddQuad(-500, -500, 500, 500, 0.0f);   // the ground under the ride
    // The ride reaches 50 to each side, so walls at 30 stand in the way. It probes at heights 20
    // and 100: a wall from 0 to 300 covers both, one from 0 to 50 only the lower and one from 60
    // to 300 only the upper.
    wall(0, 30.0f, 0.0f, 300.0f);     // +x: both heights blocked
    wall(0, -30.0f, 0.0f, 50.0f);     // -x: only the lower height blocked
    wall(1, 30.0f, 60.0f, 300.0f);    // +y: only the upper height blocked
    // The tree is built after the last triangle, and the mesh is finished and placed after that.
    mesh.BuildTree(4);
    const CollisionMesh* placed[1] = {&mesh.Finish()};
    world->SetMeshGroup(0, placed, 1);

    Instance self;
    InstanceExtraBlock extra{&self, player};
    self.extra = &extra;
    self.serial = 3;
    self.position = Vector3(0.0f, 0.0f, 0.0f);
    agent->owner = &self;
    DataInstance<200> ride(90);
    ride.WithState();
    ride.Put<int32_t>(kRideKindOffset, kRideKindProbed);
    ride.Put<float>(kRideUpperHeightOffset, 100.0f);
    ride.Put<float>(kRideLowerHeightOffset, 20.0f);
    for (uint32_t side = 0; side < 4; ++side) ride.Put<float>(kRideExtentsOffset + 4 * side, 50.0f);
    player->m_linkedInstance.Set(&ride.instance);
    // A probe writes 0 or 1, so 2 tells a side that was left alone from one that was judged.
    for (uint8_t& c : player->rideClearance) c = 2;   // 2: not written
    Ride_ProbeClearance(agent);
    // Which side points where follows from the ride's heading (0).
    Vector3 forward;
    qel::Vector3FromHeading(forward, 0.0f);
    // Turning (x, y) a quarter about +z gives (-y, x).
    const Vector3 left(-forward.y, forward.x, 0.0f);
    // The order must match the index order of rideClearance: forward, back, left, right.
    const Vector3 sides[4] = {forward, Vector3(-forward.x, -forward.y, 0.0f), left, Vector3(-left.x, -left.y, 0.0f)};
    for (int32_t i = 0; i < 4; ++i) {
        uint8_t expect = 1;                            // -y: nothing in the way
        // The directions are unit vectors along the axes, so half a unit is enough to tell which
        // way a side points.
        if (sides[i].x > 0.5f) expect = 0;             // blocked at the upper height
        if (sides[i].x < -0.5f) expect = 2;            // free above, blocked below: left as it was
        if (sides[i].y > 0.5f) expect = 0;
        EXPECT_EQ(player->rideClearance[i], expect) << "side " << i;
    }
    EXPECT_EQ(player->rideGroundHits, 1u) << "the front cast down finds the ground";
    player->m_linkedInstance.Set(nullptr);
    agent->owner = nullptr;
    // The group refers to the mesh, which is local, so it is cleared while the mesh still exists.
    world->ClearMeshGroup(0);
    world->Reset();
}

TEST_F(ActivityRoutines, HeadingNudgesAndSideAngles) {
    Instance self;
    InstanceExtraBlock extra{&self, player};
    self.extra = &extra;
    agent->owner = &self;
    // The facing that the side angles below are counted from.
    self.rotation.z = 1.0f;
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    stick.deadZone = 0.2f;
    // The nudge: below the dead zone nothing; the right sector turns back.
    player->desiredHeading = 0.01f;
    stick.magnitude = 0.1f;
    Player_NudgeHeading(agent);
    EXPECT_FLOAT_EQ(player->desiredHeading, 0.01f);
    // Exactly at the dead zone the stick already counts as pushed.
    stick.magnitude = 0.2f;
    agent->motion.sectorFlags = 1;
    Player_NudgeHeading(agent);
    EXPECT_NEAR(player->desiredHeading, 0.01f + kHeadingNudge, 1e-6f);
    agent->motion.sectorFlags = kSectorRight;
    // One nudge forward and two back leave 0.01 minus one nudge, which falls below zero and must
    // come out just under a full turn.
    Player_NudgeHeading(agent);
    Player_NudgeHeading(agent);
    EXPECT_NEAR(player->desiredHeading, qel::AngleWrapTwoPi(0.01f - kHeadingNudge), 1e-5f) << "wrapped";

    const float quarter = 1.5707964f, half = 3.1415927f;
    SideRecord record;
    Side_AngleQuarter(agent, &record);
    EXPECT_NEAR(record.sideAngle, 1.0f + quarter, 1e-5f);
    // The result goes to the player as well as to the record.
    EXPECT_FLOAT_EQ(player->markupSideAngle, record.sideAngle);
    // Sectors are single bits, which is why 3 means two at once, while stick codes are plain
    // numbers. From a facing of 1.0 a match adds a half turn, and otherwise stick 3 adds a quarter
    // and stick 4 takes one away: 1 - 1.571 = -0.571, wrapped to about 5.712.
    struct Case {
        int32_t sector, stick;
        float expect;   // -1: unchanged
    } cases[] = {
        {1, 2, 1.0f + half},       // forward against the back code: they match
        {8, 3, 1.0f + half},       // right against left
        {1, 4, qel::AngleWrapTwoPi(1.0f - quarter)},   // no match, the stick right
        {2, 3, 1.0f + quarter},    // no match, the stick left
        {0, 2, -1.0f},             // no sector
        {3, 2, -1.0f},             // two sectors at once
        {1, 0, -1.0f},             // the stick at rest
    };
    for (const Case& c : cases) {
        // A wrapped angle is not negative, so -1 can only remain if the routine wrote nothing.
        record.sideAngle = -1.0f;
        agent->motion.sectorFlags = c.sector;
        stick.stickCode = c.stick;
        Side_AngleByDirection(&record, agent);
        EXPECT_NEAR(record.sideAngle, c.expect, 1e-5f) << c.sector << " " << c.stick;
    }
    stick.stickCode = 4;
    // The stick code alone is varied here; code 4 gives the same quarter to the right as the
    // unmatched case above.
    Side_AngleByController(agent, &record);
    EXPECT_NEAR(record.sideAngle, qel::AngleWrapTwoPi(1.0f - quarter), 1e-5f) << "wrapped into [0, 2pi)";
    record.sideAngle = 2.5f;
    PSCAF_SetHeadingFromRecord(agent, &record);
    EXPECT_FLOAT_EQ(self.rotation.z, 2.5f);
    EXPECT_FLOAT_EQ(self.rotation.x, 0.0f);
    agent->owner = nullptr;
}

TEST_F(ActivityRoutines, GripsTargetPointsAndMarkedEntries) {
    // The grip: a dead enemy only clears the grip.
    GripRecord grip;
    // The second bit has nothing to do with holding and must survive the release.
    grip.flags = kGripHolding | 0x1;
    Instance gone;
    gone.serial = 12;
    grip.held.Set(&gone);
    // The handle is emptied while the holding flag stays set, which is the state left when the
    // held one is gone.
    grip.held.Set(nullptr);
    Grip_KillHeld(&grip);
    EXPECT_EQ(grip.flags, 0x1u);
    EXPECT_EQ(grip.held.Get(), nullptr);
    Grip_KillHeld(nullptr);

    // Target points: the path's current entry, never past its end.
    const TargetPathEntry path[3] = {{Vector3(1, 0, 0), 0}, {Vector3(2, 0, 0), 0}, {Vector3(3, 0, 0), kPathEntryLast}};
    TargetPointSource source;
    source.kind = kTargetPointPath;
    source.point = Vector3(9, 9, 9);
    source.path = path;
    source.pathCount = 3;
    // The point comes from the entry after the index: 0 gives x = 2 and 1 gives x = 3. Index 2 is
    // the entry tagged as last, so it stays at 3, while 3 and -1 lie outside the path and fall
    // back to the stored point, 9.
    struct Case {
        int32_t index;
        float x;
    } cases[] = {{0, 2.0f}, {1, 3.0f}, {2, 3.0f}, {3, 9.0f}, {-1, 9.0f}};
    for (const Case& c : cases) {
        source.pathIndex = c.index;
        Vector3 out;
        EXPECT_FLOAT_EQ(TargetPoint_Get(&source, out).x, c.x) << c.index;
    }
    const TargetPathEntry open[2] = {{Vector3(1, 0, 0), 0}, {Vector3(2, 0, 0), 0}};
    source.path = open;
    source.pathCount = 2;
    source.pathIndex = 1;   // the last entry is not tagged: there is none after it
    Vector3 out;
    EXPECT_FLOAT_EQ(TargetPoint_Get(&source, out).x, 9.0f);
    // The path is still set, so the kind alone decides that it is not used.
    source.kind = kTargetPointBody;   // no body: the stored point
    EXPECT_FLOAT_EQ(TargetPoint_Get(&source, out).y, 9.0f);

    // Marked entries: only the listed ones, indices outside the set skipped.
    MarkEntry entries[4] = {};
    // With four entries, 7 lies past the end and is skipped, while 0 and 2 from the same list are
    // still marked.
    const int32_t first[3] = {0, 2, 7};
    const int32_t second[1] = {-1};
    const MarkEntryList lists[2] = {{first, 3}, {second, 1}};
    MarkEntrySet set{entries, 4, lists, 2};
    // Three calls that must mark nothing: list 1 holds only the index -1, and 2 and -1 are not
    // lists of this set.
    MarkEntries(&set, 1);
    MarkEntries(&set, 2);
    MarkEntries(&set, -1);
    for (const MarkEntry& e : entries) EXPECT_EQ(e.marker, 0);
    MarkEntries(&set, 0);
    EXPECT_EQ(entries[0].marker, 1);
    EXPECT_EQ(entries[1].marker, 0);
    EXPECT_EQ(entries[2].marker, 1);
    EXPECT_EQ(entries[3].marker, 0);
}

// The routine is a plain function pointer and cannot capture anything, so the forwarded word is
// kept in a global.
uint32_t g_forwardedWord = 0;
void RecordPathPoint(void*, void*, void*, uint32_t word) { g_forwardedWord = word; }

TEST_F(ActivityRoutines, TheInventoryHelpersAndTheAmmoGate) {
    Inventory* inventory = player->m_inventory;
    ASSERT_NE(inventory, nullptr);
    // A selection is set beforehand so that its reset is visible: the lookup that finds nothing
    // also clears it.
    inventory->selectedWeapon = 3;
    EXPECT_EQ(Inventory_ActiveWeaponRecord(inventory), nullptr) << "no gear in use";
    EXPECT_EQ(inventory->selectedWeapon, Inventory::kNone);

    // The gate: rows 0 and 1 need 5 and 50 of the pool.
    const AmmoRequirementRow rows[2] = {{5, 0.0f, 0, {}}, {50, 0.0f, 0, {}}};
    const AmmoRequirementTable table{2, rows};
    DataInstance<700> gated(55);
    InstanceExtraBlock extra{&gated.instance, player};
    gated.instance.extra = &extra;
    // The pool holds 10, so row 0 with its 5 is open and row 1 with its 50 is closed. Rows 2 and
    // -1 are not in the table and ask for nothing, which leaves the gate open.
    inventory->counterValue[0] = 10;
    struct Case {
        int32_t row;
        bool closed;
    } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        gated.Put<int32_t>(kAmmoRequirementRowOffset, c.row);
        // Set anew for each case, as a closed gate zeroes the word and an open one must leave it
        // alone.
        player->ammoWord = 7;
        EXPECT_EQ(AmmoGate_Check(&table, &gated.instance), c.closed) << c.row;
        EXPECT_EQ(player->ammoWord, c.closed ? 0 : 7) << c.row;
    }
    // Only two of the row's four bytes are inside the stated size, so the row counts as
    // unreadable. It is set to 1, which closed the gate above, so an open gate shows that the
    // value was not used.
    gated.object.dataSize = kAmmoRequirementRowOffset + 2;   // the row word cut short
    gated.Put<int32_t>(kAmmoRequirementRowOffset, 1);
    EXPECT_FALSE(AmmoGate_Check(&table, &gated.instance));
    EXPECT_FALSE(AmmoGate_Check(nullptr, &gated.instance));

    // The path point forwarder hands on the record's third word.
    const uint32_t record[3] = {1, 2, 33};
    PathPoint_Forward(nullptr, nullptr, nullptr, record);   // no routine: nothing
    PathPoint_SetRoutine(&RecordPathPoint);
    // With a routine set, a null record must still not reach it, so the word stays at its initial
    // 0.
    PathPoint_Forward(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_forwardedWord, 0u);
    PathPoint_Forward(nullptr, nullptr, nullptr, record);
    EXPECT_EQ(g_forwardedWord, 33u);
    // The routine is shared state and would otherwise stay registered after this test.
    PathPoint_SetRoutine(nullptr);
}

TEST_F(ActivityRoutines, StoppingAndTheStoredBlend) {
    Instance self;
    InstanceExtraBlock extra{&self, player};
    self.extra = &extra;
    agent->owner = &self;
    self.rotation.z = 0.5f;
    // Starts in another mode than standing, so the change to standing can be seen.
    player->moveMode = kMoveModeSteer;
    PSCAF_StopMoving(agent);
    EXPECT_EQ(player->moveMode, kMoveModeStand);
    EXPECT_FLOAT_EQ(player->m_turnTargetHeading, 0.5f) << "the turn stops at the heading";
    // A value of its own, so that a blend stored by mistake would show.
    player->storedBlend0 = -1.0f;
    PSCAF_StoreBlend0(agent);   // no processor: nothing
    EXPECT_FLOAT_EQ(player->storedBlend0, -1.0f);
    agent->owner = nullptr;
}

}  // namespace
