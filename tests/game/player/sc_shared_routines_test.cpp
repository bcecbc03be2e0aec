// The small routines the player's activities share: letting go of the
// markup, the markup questions of the animation programs, the meter, the turn
// target and the plane test.
#include "game/player/sc_shared_routines.h"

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
#include "instance/instance.h"
#include "instance/markup_item.h"

namespace {

using qel::Vector3;

// Puts hand-made markup items, meter owners, aim targets and angles in front of one shared routine
// at a time and compares the player state or answer that results. The fixture owns the records and
// the manager that its items come from, so a player may hold those items only until the fixture
// ends. The continue flag and the meter display live outside the fixture, so the tests that depend
// on them set them first. The last test needs none of this and uses a bare player.
class ActivityRoutines : public PlayerConditions {
protected:
    void TearDown() override {
        // The items belong to m_manager, which goes away with the fixture, so the player drops
        // them before the base class tears down.
        player->m_support = player->pendingSupport = player->previousSupport = nullptr;
        // A global: the last row of the continue table leaves it true, which would otherwise carry
        // over into later tests.
        g_markupContinueAllowed = false;
        PlayerConditions::TearDown();
    }
    // Callers take the result to be the item just added, which holds only while the manager puts a
    // new item at the front of its used list.
    MarkupItem* Item(std::initializer_list<Vector3> points) {
        MarkupRecord* record = m_records.One(0, points);
        m_manager->AddMarkupRecords(record, 1, 0xFFFFFFFFu, nullptr);
        return m_manager->FirstUsed();
    }

private:
    MarkupRecords m_records;
    // Declared after m_records and so destroyed before it: the records outlive the manager that
    // was given them.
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
    EXPECT_FLOAT_EQ(player->previousSupportPosition, 0.75f);
    Player_ReleaseMarkup(player);   // nothing held: the previous one is dropped
    EXPECT_EQ(player->previousSupport, nullptr);
    // The position still reads 0.75 although the pointer is null, so it cannot tell whether there
    // is a previous markup.
    EXPECT_FLOAT_EQ(player->previousSupportPosition, 0.75f);
    // A null player must be accepted; the check is simply that the call returns.
    Player_ReleaseMarkup(nullptr);
}

TEST_F(ActivityRoutines, GoingOnAlongTheMarkup) {
    // Segment 0 is short (100), segment 1 long (300).
    MarkupItem* mixed = Item({Vector3(0, 0, 0), Vector3(100, 0, 0), Vector3(100, 300, 0)});
    MarkupItem* longOnly = Item({Vector3(0, 0, 0), Vector3(0, 300, 0)});
    MarkupItem* shortOnly = Item({Vector3(0, 0, 0), Vector3(0, 50, 0)});
    SCProperty direction{};
    // With the flag set, the position picks the item that is measured. At 0.95 with direction 52,
    // longOnly hands over to shortOnly at 0.2, whose 50 units pass; at 0.5 it stays on longOnly,
    // whose 300 units fail.
    struct Case {
        const char* what;
        MarkupItem* current;
        // The whole part names the segment and the fraction the place along it: 1.5 on mixed is
        // halfway along segment 1.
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
        // A direction of 0 unlinks the property, so those rows test a missing property and not one
        // with the value 0.
        agent->links[133].propertyValue = c.direction != 0 ? &direction : nullptr;
        EXPECT_EQ(Anim_CanContinueAlongMarkup(player), c.expect) << c.what;
    }
    // The property is a local, while the agent is still there during TearDown, so the link must
    // not keep its address.
    agent->links[133].propertyValue = nullptr;
    EXPECT_FALSE(Anim_CanContinueAlongMarkup(nullptr));
}

TEST_F(ActivityRoutines, AHorizontalLedgeNeedsTheFlagAndALevelSupport) {
    MarkupItem* level = Item({Vector3(0, 0, 0), Vector3(100, 0, 0)});
    MarkupItem* steep = Item({Vector3(0, 0, 0), Vector3(0, 0, 100)});
    level->flags |= 1u << 25;   // only walkable and hangable kinds count as level
    // With the bit on both items, only the slope differs: level runs along x, steep straight up z.
    steep->flags |= 1u << 25;
    player->m_flags |= kPlayerFlagOnLedge;
    player->m_support = level;
    EXPECT_TRUE(Anim_IsOnHorizontalLedge(player));
    player->m_support = steep;
    EXPECT_FALSE(Anim_IsOnHorizontalLedge(player));
    player->m_support = nullptr;
    EXPECT_FALSE(Anim_IsOnHorizontalLedge(player));
    player->m_flags &= ~kPlayerFlagOnLedge;
    // The level support is put back so that only the cleared flag can make the answer false.
    player->m_support = level;
    EXPECT_FALSE(Anim_IsOnHorizontalLedge(player));
}

TEST_F(ActivityRoutines, TheMeterStaysWithinItsMaximumAndAZeroMaximumShowsEmpty) {
    // The meter's owner: object data with the maximum at +1340.
    alignas(8) uint8_t data[1400] = {};
    ObjectTrackerEntry object;
    object.objectId = 5;
    object.objectData = data;
    object.dataSize = sizeof data;
    Instance owner;
    owner.serial = 1;
    owner.object = &object;
    owner.objectData = data;
    player->meter.owner.Set(&owner);
    const float maximum = 200.0f;
    std::memcpy(data + kMeterObjectMaximum, &maximum, 4);
    player->meter.value = 0.0f;
    // Starts blank, so that a fraction or changed bit from earlier use cannot satisfy the checks
    // below.
    Meter_Display() = MeterDisplay{};
    struct Step {
        float add, value, fraction;
    } steps[] = {{50.0f, 50.0f, 0.25f}, {500.0f, 200.0f, 1.0f}, {-1000.0f, 0.0f, 0.0f}, {100.0f, 100.0f, 0.5f}};
    // The steps build on each other: 0 + 50 gives 50 of 200, or 0.25; adding 500 stops at 200;
    // taking 1000 stops at 0, so the last 100 counts from 0 and not from -800.
    for (const Step& s : steps) {
        Meter_Add(player, s.add);
        EXPECT_FLOAT_EQ(player->meter.value, s.value) << s.add;
        EXPECT_FLOAT_EQ(Meter_Display().fraction, s.fraction) << s.add;
    }
    EXPECT_EQ(Meter_Display().hudFlags & kMeterHudChanged, kMeterHudChanged);
    const float zero = 0.0f;
    std::memcpy(data + kMeterObjectMaximum, &zero, 4);
    // The value is 100 here, so the zero maximum has to pull it down as well as avoid dividing by
    // zero.
    Meter_Add(player, 10.0f);
    EXPECT_FLOAT_EQ(player->meter.value, 0.0f);
    EXPECT_EQ(Meter_Display().fraction, 0.0f) << "no NaN from a zero maximum";
    // This also ends the player's hold on owner, which is a local of this test.
    player->meter.owner.Set(nullptr);
    Meter_Add(player, 10.0f);
    EXPECT_EQ(Meter_Display().fraction, 0.0f) << "no owner: no maximum";
}

TEST_F(ActivityRoutines, AFlaggedTargetIsAimedAtAlongThePushedStick) {
    Instance self, target;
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
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(std::fabs(q.x * expect.x + q.y * expect.y + q.z * expect.z + q.w * expect.w), 1.0f, 1e-5f);
    // The stick at rest: the current facing (yaw 0) stands.
    stick.magnitude = 0.0f;
    // wantedHeading still holds 2.5, so a result at yaw 0 shows that the magnitude decides whether
    // the heading counts.
    Player_AimOrientation(q, &target, &self, true);
    qel::QuatFromAxisAngle(expect, Vector3(0.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_NEAR(std::fabs(q.x * expect.x + q.y * expect.y + q.z * expect.z + q.w * expect.w), 1.0f, 1e-5f);
}

TEST(ActivityRoutineHelpers, TurnTargetAndPlane) {
    Player player{nullptr, 0};
    const float pi = 3.14159265f;
    // One angle below the range, one above it and one inside: -pi/2 becomes 3pi/2, 5pi loses two
    // turns and becomes pi, and 1 stays.
    for (float x : {-pi / 2.0f, 5.0f * pi, 1.0f}) {
        Player_SetTurnTarget(&player, x);
        EXPECT_NEAR(player.turnTargetAngle, qel::AngleWrapTwoPi(x), 1e-5f);
        EXPECT_GE(player.turnTargetAngle, 0.0f);
        EXPECT_LT(player.turnTargetAngle, 2.0f * pi);
    }
    // The first three numbers are the normal and the last is the negated distance, so a point at z
    // = 463 gives 463 - 100 = 363.
    const qel::Vector4 floor(0.0f, 0.0f, 1.0f, -100.0f);   // z = 100
    EXPECT_TRUE(Plane_IsWithin(Vector3(5.0f, 5.0f, 100.0f), floor));
    EXPECT_TRUE(Plane_IsWithin(Vector3(0.0f, 0.0f, 100.0f + 363.0f), floor));
    EXPECT_TRUE(Plane_IsWithin(Vector3(0.0f, 0.0f, 100.0f - 363.0f), floor));
    // With 363 accepted and 364 refused on both sides, the tolerance is pinned to within one unit.
    EXPECT_FALSE(Plane_IsWithin(Vector3(0.0f, 0.0f, 100.0f + 364.0f), floor));
    EXPECT_FALSE(Plane_IsWithin(Vector3(0.0f, 0.0f, 100.0f - 364.0f), floor));
}

}  // namespace
