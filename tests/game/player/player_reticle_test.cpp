// Aim points on targets, the charged-action table, the aim cone and where
// the reticle sits on the virtual screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/debug/trace.h"
#include "core/math/projection.h"
#include "render/backend/render_device.h"
#include "game/player/charged_action_slots.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_reticle.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "instance/messages/instance_query.h"
#include "render/layer/render_view.h"
#include "render/layer/view_queries.h"
#include "../../support/test_players.h"
#include "test_player_object.h"

namespace {

// The view matrix that the hook installed in SetUp hands out by address. The hook captures
// nothing, so the matrix lives at namespace scope, and a test changes the player's view by writing
// to it, with no need to install the hook again.
qel::Matrix4 g_reticleView = qel::kMatrix4Identity;

// Runs each test on player 0's own instance, with a target that is a plain member and not taken
// from the pool. Whatever a test changes on the instance or in the view hooks is saved in SetUp
// and put back in TearDown, since both outlive the fixture.
class Reticle : public ::testing::Test {
protected:
    void SetUp() override {
        INSTANCE_InitPool();
        ChargedActionSlots_Clear();
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        self = player->m_instance;
        savedPosition = self->position;
        savedSerial = self->serial;
        savedObject = self->object;
        // A known non-zero serial, different from the target's 300, gives handles to either
        // instance something definite to match.
        self->serial = 77;
        self->position = qel::Vector3(0.0f, 0.0f, 0.0f);
        savedHooks = RENDER_GetViewHooks();
        // Starts from a copy of the installed hooks, so the ones not replaced here keep working.
        RenderViewHooks hooks = savedHooks;
        hooks.playerViewMatrix = [](const Player*) -> const qel::Matrix4* { return &g_reticleView; };
        RENDER_SetViewHooks(hooks);
        g_reticleView = qel::kMatrix4Identity;
        target.serial = 300;
        target.position = qel::Vector3(10.0f, 20.0f, 30.0f);
    }
    void TearDown() override {
        // These go back before PlayerManager::Destroy, while self is still reached through a live
        // player. The object pointer matters most: after Tune it points at ownObject, which dies
        // with the fixture.
        self->position = savedPosition;
        self->serial = savedSerial;
        self->object = savedObject;
        RENDER_SetViewHooks(savedHooks);
        PlayerManager::Destroy();
        INSTANCE_InitPool();
        ChargedActionSlots_Clear();
    }
    // The player's own object with this aim tuning.
    void Tune(const PlayerAimTuning& tuning, std::vector<PlayerAimExclusionGroup> exclusions = {}) {
        datagen::PlayerDataSpec spec;
        spec.aimTuning = tuning;
        spec.aimExclusions = std::move(exclusions);
        // self->object keeps a bare pointer, so the data and the entry are built in fixture
        // members that last as long as the test. A local here would leave the pointer dangling
        // once Tune returns.
        PlaceTestPlayerObject(ownData, ownObject, "reticleplayer", spec);
        self->object = &ownObject;
    }
    // Margins are in screen units from each edge. With 16 and 16 on a half screen of 256 by 224, a
    // pushed reticle stays within 240 across and 208 down.
    static PlayerAimTuning Margins(int16_t mx, int16_t my) {
        PlayerAimTuning t{};
        t.reticleMargins[0] = mx;
        t.reticleMargins[1] = my;
        return t;
    }
    // The first count scales the release time and the second the slot durations. With Frames(10,
    // 20), a release time of 2.5 is a quarter gone and a slot fraction of 0.5 lasts 10.
    static PlayerAimTuning Frames(uint8_t release, uint8_t slots) {
        PlayerAimTuning t{};
        t.chargeFrames[0] = release;
        t.chargeFrames[1] = slots;
        return t;
    }

    Player* player = nullptr;
    Instance* self = nullptr;
    Instance target;
    SCTestData ownData;
    ObjectTrackerEntry ownObject;
    qel::Vector3 savedPosition;
    uint32_t savedSerial = 0;
    const ObjectTrackerEntry* savedObject = nullptr;
    RenderViewHooks savedHooks;
};

// ---- The reticle ----

TEST_F(Reticle, APointOnScreenKeepsItsProjectionAndOnePastTheEdgeIsPushedOntoIt) {
    Tune(Margins(16, 16));
    // Expected positions are measured from the screen centre. A point projects to x * 512 / depth,
    // so 256 at depth 512 lands on the edge, which still counts as on screen. For {100, 300} the
    // line from the centre leaves through the bottom at x = 224 * 100 / 300 = 74.67, and the
    // margin scales that by 240 / 256 to 70. At depth 16, {8, 4} projects to 256, 128; it is
    // mirrored to -256, -128, and y then shrinks by 208 / 224 to about -118.86.
    struct Case {
        const char* what;
        qel::Vector3 world;   // view space: the view is the identity
        float x, y;
        bool on, front;
    } cases[] = {
        {"exactly on the right edge", {256.0f, 0.0f, 512.0f}, 256.0f, 0.0f, true, true},
        {"just past the right edge", {256.1f, 0.0f, 512.0f}, 256.0f, 0.0f, false, true},
        {"the bottom edge", {0.0f, 224.0f, 512.0f}, 0.0f, 224.0f, true, true},
        // 224 x 100 < 256 x 300: out through the bottom, x shrunk by the margin.
        {"below the screen", {100.0f, 300.0f, 512.0f}, 224.0f * (100.0f / 300.0f) * 240.0f / 256.0f, 224.0f, false, true},
        {"left of the screen", {-600.0f, -100.0f, 512.0f}, -256.0f, -256.0f * (100.0f / 600.0f) * 208.0f / 224.0f, false,
         true},
        // Depth 16 is not in front: the edge position is mirrored.
        {"at depth exactly 16", {8.0f, 4.0f, 16.0f}, -256.0f, -(128.0f * 208.0f / 224.0f), false, false},
        {"just past depth 16", {8.0f, 4.0f, 16.01f}, 255.84f, 127.92f, true, true},
        {"straight behind the centre", {0.0f, 0.0f, -100.0f}, 0.0f, 224.0f, false, false},
        {"at the eye", {0.0f, 0.0f, 0.0f}, 0.0f, 224.0f, false, false},
    };
    for (const Case& c : cases) {
        // The outputs start out wrong on purpose: 99 for the position and the opposite of each
        // expected flag. A call that leaves one of them unwritten then fails the case.
        qel::Vector3 out(99.0f, 99.0f, 99.0f);
        bool on = !c.on, front = !c.front;
        player->GetReticleScreenPosition(out, &on, &front, c.world);
        EXPECT_NEAR(out.x, c.x, 0.01f) << c.what;
        EXPECT_NEAR(out.y, c.y, 0.01f) << c.what;
        EXPECT_EQ(on, c.on) << c.what;
        EXPECT_EQ(front, c.front) << c.what;
    }
}

TEST_F(Reticle, OffScreenPositionsLieOnTheEdgeClearOfTheCornersAndTheViewMatrixIsThePlayers) {
    Tune(Margins(16, 16));
    // The view turned half a turn about its up axis: what was ahead is behind.
    g_reticleView = qel::kMatrix4Identity;
    // Negating both x and z is a true half turn, not a mirror image. The point at depth 100 moves
    // to depth -100 and gives the same result as a point straight behind the centre: the middle of
    // the bottom edge.
    g_reticleView.m[0][0] = -1.0f;
    g_reticleView.m[2][2] = -1.0f;
    qel::Vector3 out;
    bool on = true, front = true;
    player->GetReticleScreenPosition(out, &on, &front, qel::Vector3(0.0f, 0.0f, 100.0f));
    EXPECT_FALSE(front);
    EXPECT_FLOAT_EQ(out.x, 0.0f);
    EXPECT_FLOAT_EQ(out.y, 224.0f);
    g_reticleView = qel::kMatrix4Identity;
    // A ring of points round the view: each off-screen one sits on an edge,
    // the other coordinate inside the margins.
    for (int32_t i = 0; i < 64; ++i) {
        // 0.0981748 is a 64th of a full turn in radians, so the 64 steps go once round the circle.
        const float a = static_cast<float>(i) * 0.0981748f;
        for (float depth : {512.0f, -512.0f}) {
            // At depth 512 the ring projects to a radius of 2000, far beyond the screen corner at
            // about 340, so no point of it can be on screen. The negative depth sends the same
            // directions through the mirrored path.
            const qel::Vector3 world(std::cos(a) * 2000.0f, std::sin(a) * 2000.0f, depth);
            player->GetReticleScreenPosition(out, &on, &front, world);
            ASSERT_FALSE(on);
            ASSERT_TRUE(std::isfinite(out.x) && std::isfinite(out.y));
            // Exact comparison is intended: the coordinate on the edge has to be the edge value
            // itself, with no rounding left over from the division.
            const bool side = std::fabs(out.x) == 256.0f, edge = std::fabs(out.y) == 224.0f;
            ASSERT_TRUE(side || edge) << i << " " << out.x << " " << out.y;
            // A point in a corner would be on both edges and fail here, as 256 is not below 240.
            // The bound is strict because the top or bottom is chosen when the line leaves before
            // reaching a side. An exact diagonal goes to the side, so that check allows 208 itself
            // plus rounding.
            if (edge) EXPECT_LT(std::fabs(out.x), 240.0f) << i;
            if (side) EXPECT_LE(std::fabs(out.y), 208.0f + 1e-3f) << i;
        }
    }
}

TEST_F(Reticle, AProjectionThatCannotDivideLeavesTheCallersValues) {
    qel::Vector3 out(7.0f, 9.0f, 5.0f);
    // Depth 0 skips the division, so x and y keep what the caller passed in. The depth is still
    // written, which is why z changes from 5 to 0.
    ProjectWorldPointToScreen(qel::kMatrix4Identity, qel::Vector3(3.0f, 4.0f, 0.0f), out);
    EXPECT_FLOAT_EQ(out.x, 7.0f);
    EXPECT_FLOAT_EQ(out.y, 9.0f);
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    // Without a render view the depth divides a 512-wide screen both ways.
    ProjectWorldPointToScreen(qel::kMatrix4Identity, qel::Vector3(50.0f, -25.0f, 100.0f), out);
    // This projection counts from the screen corner, not the centre: 50 * 512 / 100 = 256, plus
    // half the width gives 512. Likewise y is -25 * 512 / 100 = -128, plus 224 gives 96.
    EXPECT_FLOAT_EQ(out.x, 512.0f);
    EXPECT_FLOAT_EQ(out.y, 96.0f);
    EXPECT_FLOAT_EQ(out.z, 100.0f);
}

TEST_F(Reticle, WithoutARenderViewTheProjectionIsThePlayersFieldOfViewAtTheDisplayAspect) {
    RenderViewHooks hooks = RENDER_GetViewHooks();
    // Fixes the field of view at 1 radian, so the expected matrix can be built from a known angle.
    // TearDown puts the earlier hooks back.
    hooks.playerFov = [](const Player*, float) { return 1.0f; };
    RENDER_SetViewHooks(hooks);
    qel::Matrix4 m, expected;
    GetPlayerProjectionMatrix(m);
    // The near and far planes are read from the current view, so the comparison does not depend on
    // their values. The aspect is the literal 1.3333 and not 4/3; its reciprocal is about
    // 0.750019, which a float comparison tells apart from 0.75.
    qel::Matrix4PerspectiveFovLH(expected, 1.0f, 1.3333f, qel::GetCurrentViewNearPlane(), qel::GetCurrentViewFarPlane());
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.m[r][c], expected.m[r][c]) << r << "," << c;
    EXPECT_FLOAT_EQ(GetInverseAspectRatio(), 10000.0f / 13333.0f) << "the aspect is its reciprocal";
}

// ---- Aim points ----

uintptr_t AimAnswers(Instance*, int32_t query) {
    // The query block carries data both ways: the handler reads its argument from it and writes
    // its answer over the start of it. The return value says whether there is an answer.
    auto* block = reinterpret_cast<float*>(INSTANCE_GetQueryData());
    if (query == 224) {
        // The requested bone is an integer in the fifth word, clear of the three floats written as
        // the answer. Any bone but 3 goes unanswered, which makes the caller fall back to query
        // 347.
        if (reinterpret_cast<const int32_t*>(block)[4] != 3) return 0;
        block[0] = 1.0f, block[1] = 2.0f, block[2] = 3.0f;
        return 1;
    }
    if (query == 347) {
        block[0] = 4.0f, block[1] = 5.0f, block[2] = 6.0f;
        return 1;
    }
    return 0;
}
uintptr_t OffsetAnswer(Instance*, int32_t query) {
    // This query answers with the address of the offset, not through the query block. The array is
    // static so that the address stays valid after the handler returns.
    static const float offset[4] = {0.0f, 0.0f, 50.0f, 0.0f};
    return query == 221 ? reinterpret_cast<uintptr_t>(offset) : 0;
}
uintptr_t BonusAnswer(Instance*, int32_t query) {
    if (query != 333) return 0;
    // The bonus is read back from the third float of the block, not the first.
    reinterpret_cast<float*>(INSTANCE_GetQueryData())[2] = 40.0f;
    return 1;
}

TEST_F(Reticle, AnInstancesAimPointIsItsBonePointElseItsAimPointElseItsPositionAndOffset) {
    // Starts at ones, so the zeros expected for a null instance show that the point was really
    // written.
    qel::Vector3 out(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(GetInstanceAimPoint(out, nullptr, 3).z, 0.0f) << "no instance: zero";
    EXPECT_EQ(out.x, 0.0f);
    target.queryHandler = &AimAnswers;
    EXPECT_FLOAT_EQ(GetInstanceAimPoint(out, &target, 3).z, 3.0f) << "the bone's point";
    EXPECT_FLOAT_EQ(GetInstanceAimPoint(out, &target, 2).z, 6.0f) << "no point for bone 2: the aim point";
    EXPECT_FLOAT_EQ(GetInstanceAimPoint(out, &target, -1).z, 6.0f) << "no bone: the aim point";
    // Neither point query is answered now, so the result is built from the position: z is 30 + 50
    // = 80, while x keeps the position's 10.
    target.queryHandler = &OffsetAnswer;
    GetInstanceAimPoint(out, &target, 3);
    EXPECT_FLOAT_EQ(out.x, 10.0f);
    EXPECT_FLOAT_EQ(out.z, 80.0f) << "the position raised by the offset";
    target.queryHandler = nullptr;
    EXPECT_FLOAT_EQ(GetInstanceAimPoint(out, &target, 3).z, 30.0f) << "no answers: the position";
}

TEST_F(Reticle, AHandlesAimPointIsWrittenOnlyForALiveTargetThatStandsForItself) {
    qel::InstanceHandle handle;
    handle.Set(&target);
    qel::Vector3 out(-1.0f, -1.0f, -1.0f);
    EXPECT_TRUE(PLAYER_GetHandleTargetAimPoint(player, out, handle, -1));
    EXPECT_FLOAT_EQ(out.y, 20.0f);
    // Reset to -1 so that the checks after a refused call can tell an untouched output from one
    // written with the position.
    out = qel::Vector3(-1.0f, -1.0f, -1.0f);
    target.flags |= kInstanceFlagAttachedPart;
    EXPECT_FALSE(PLAYER_GetHandleTargetAimPoint(player, out, handle, -1));
    EXPECT_FLOAT_EQ(out.y, -1.0f);
    target.flags &= ~kInstanceFlagAttachedPart;
    // The handle remembers serial 300 from when it was set. The instance is still at the same
    // address, but its serial no longer matches, so the handle resolves to nothing.
    target.serial = 301;   // reused: the handle is stale
    EXPECT_FALSE(PLAYER_GetHandleTargetAimPoint(player, out, handle, -1));
    EXPECT_FLOAT_EQ(out.y, -1.0f);
}

TEST_F(Reticle, TheRangeTableEntryTakesTheTargetsBonus) {
    qel::InstanceHandle handle;
    handle.Set(&target);
    EXPECT_FLOAT_EQ(GetRangeWithTargetBonus(nullptr, 9), 31.605f);
    EXPECT_FLOAT_EQ(GetRangeWithTargetBonus(&handle, 9), 31.605f) << "no answer: no bonus";
    target.queryHandler = &BonusAnswer;
    // Entry 1 is 948.15, so the 40 from the target makes 988.15.
    EXPECT_FLOAT_EQ(GetRangeWithTargetBonus(&handle, 1), 948.15f + 40.0f);
    // Index 11 is the last entry and holds the largest finite float. Adding 40 is lost to
    // rounding, so the sum neither changes nor overflows to infinity.
    EXPECT_FLOAT_EQ(GetRangeWithTargetBonus(&handle, 11), 3.402823e+38f);
    EXPECT_FLOAT_EQ(GetRangeWithTargetBonus(&handle, 12), 40.0f) << "past the table: only the bonus";
    EXPECT_FLOAT_EQ(GetRangeWithTargetBonus(&handle, -1), 40.0f);
}

// ---- The aim cone ----

struct ConeTarget : AimConeTarget {
    bool has = true;
    qel::Vector3 direction;
    int32_t key = 0;
    bool GetDirection(qel::Vector3& out) const override {
        out = direction;
        return has;
    }
    int32_t GetKey() const override { return key; }
};

TEST_F(Reticle, TheAimConeMeasuresAgainstTheLookPointWithinItsHalfAngleAndHonoursExclusions) {
    PlayerAimTuning tuning{};
    tuning.coneHalfAngle = 30.0f;
    // Two groups, one in force with keys 5 and 6, and one holding key 7 that flag bit 1 switches
    // off. Between them they show that a listed key excludes only through an active group.
    PlayerAimExclusionGroup active{}, off{};
    active.keys[0] = 5, active.keys[1] = 6, active.keyCount = 2;
    off.keys[0] = 7, off.keyCount = 1, off.flags = 1;
    Tune(tuning, {active, off});
    // The player stands at the origin, so the look direction flattens to (0, -1, 0) once the
    // height of 40 is dropped.
    player->SetLookPoint(qel::Vector3(0.0f, -100.0f, 40.0f));
    // Builds a direction at the given angle from +y, opposite to the look direction. The cone
    // measures directions running from the target back towards the player, so 0 degrees is dead
    // ahead and 180 is behind. The z of 99 would spoil the angle if height were counted.
    const auto along = [](float degrees) {
        const float r = degrees * 0.0174533f;
        return qel::Vector3(std::sin(r) * 10.0f, std::cos(r) * 10.0f, 99.0f);
    };
    // Has to run before the flag is set below: without kNoPointTargeting even a direction dead
    // ahead is refused.
    EXPECT_FALSE(player->IsInAimCone(along(0.0f), 0, nullptr)) << "the cone test is off";
    player->m_targeting->SetFlag(targeting_flag::kNoPointTargeting);
    qel::Vector3 out;
    EXPECT_TRUE(player->IsInAimCone(along(0.0f), 0, &out));
    EXPECT_FLOAT_EQ(out.y, -1.0f) << "the flat direction to the look point";
    EXPECT_FLOAT_EQ(out.z, 0.0f);
    EXPECT_TRUE(player->IsInAimCone(along(29.0f), 0, nullptr));
    EXPECT_FALSE(player->IsInAimCone(along(31.0f), 0, nullptr));
    EXPECT_FALSE(player->IsInAimCone(along(180.0f), 0, nullptr));
    EXPECT_FALSE(player->IsInAimCone(qel::Vector3(0.0f, 0.0f, 5.0f), 0, nullptr)) << "no horizontal direction";
    EXPECT_FALSE(player->IsInAimCone(along(0.0f), 6, nullptr)) << "an excluded key";
    EXPECT_TRUE(player->IsInAimCone(along(0.0f), 7, nullptr)) << "its group is switched off";
    ConeTarget t;
    t.direction = along(10.0f);
    EXPECT_TRUE(player->IsTargetInAimCone(t, nullptr));
    t.key = 5;
    EXPECT_FALSE(player->IsTargetInAimCone(t, nullptr));
    t.key = 0;
    // The direction is still 10 degrees off the axis and the key is not excluded, so the false
    // return is the one thing left to refuse the target.
    t.has = false;
    EXPECT_FALSE(player->IsTargetInAimCone(t, nullptr)) << "no direction";
}

// ---- The charged-action table ----

TEST_F(Reticle, ASlotsDurationsAreFractionsOfTheCountBelowOneElseTheWholeCount) {
    Tune(Frames(10, 20));
    qel::InstanceHandle handle;
    handle.Set(&target);
    // With a count of 20, a fraction from 0 up to but not including 1 is multiplied out, as in
    // 0.999 * 20 = 19.98. Values outside that range take the whole 20, and so does NaN, which
    // fails every range comparison.
    struct Case {
        float d, duration;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 10.0f}, {0.999f, 19.98f}, {1.0f, 20.0f}, {1.5f, 20.0f}, {-0.1f, 20.0f},
                 {NAN, 20.0f}};
    for (const Case& c : cases) {
        // Emptying the table each time makes every case land in slot 0.
        ChargedActionSlots_Clear();
        ASSERT_EQ(ChargedActionSlots_Aim(self, &handle, -1, true, false, true, c.d, c.d), 0) << c.d;
        const ChargedActionSlot& slot = ChargedActionSlots_Get()[0];
        EXPECT_FLOAT_EQ(slot.firstDuration, c.duration) << c.d;
        EXPECT_FLOAT_EQ(slot.secondDuration, c.duration) << c.d;
        EXPECT_EQ(slot.flags, ChargedActionSlot::kInUse | ChargedActionSlot::kOption8 | ChargedActionSlot::kOption4);
        EXPECT_EQ(slot.target.Get(), &target);
        EXPECT_FLOAT_EQ(slot.aimPoint.z, 30.0f) << "the target's aim point";
    }
}

TEST_F(Reticle, AFullTableReplacesTheShortestSecondDurationBelowTheCountOrNothing) {
    Tune(Frames(10, 20));
    qel::InstanceHandle handle;
    handle.Set(&target);
    // A null handle is turned down before a slot is taken, unlike a handle whose target has gone,
    // which still uses one up.
    EXPECT_EQ(ChargedActionSlots_Aim(self, nullptr, -1, false, false, false, 0.5f, 0.5f), -1) << "no target record";
    EXPECT_EQ(ChargedActionSlots_Get()[0].flags, 0u);
    // Five busy slots, every second duration at or above the count.
    for (int32_t i = 0; i < kChargedActionSlotCount; ++i)
        ASSERT_EQ(ChargedActionSlots_Aim(self, &handle, -1, false, false, false, 0.2f, 1.0f), i);
    ChargedActionSlots_Get()[3].secondDuration = 25.0f;
    // A copy of the whole table, to show that the refused call changes nothing. Its flags and zero
    // durations differ from what the slots hold, so a partial write would show.
    ChargedActionSlot before[kChargedActionSlotCount];
    for (int32_t i = 0; i < kChargedActionSlotCount; ++i) before[i] = ChargedActionSlots_Get()[i];
    EXPECT_EQ(ChargedActionSlots_Aim(self, &handle, -1, true, true, true, 0.0f, 0.0f), -1);
    for (int32_t i = 0; i < kChargedActionSlotCount; ++i) {
        EXPECT_EQ(ChargedActionSlots_Get()[i].flags, before[i].flags) << i;
        EXPECT_FLOAT_EQ(ChargedActionSlots_Get()[i].firstDuration, before[i].firstDuration) << i;
        EXPECT_FLOAT_EQ(ChargedActionSlots_Get()[i].secondDuration, before[i].secondDuration) << i;
    }
    // Below the count: the shortest, the lower index on a tie.
    ChargedActionSlots_Get()[1].secondDuration = 12.0f;
    ChargedActionSlots_Get()[2].secondDuration = 8.0f;
    ChargedActionSlots_Get()[4].secondDuration = 8.0f;
    EXPECT_EQ(ChargedActionSlots_Aim(self, &handle, -1, false, true, false, 0.0f, 0.9f), 2);
    EXPECT_FLOAT_EQ(ChargedActionSlots_Get()[2].secondDuration, 18.0f);
    EXPECT_EQ(ChargedActionSlots_Get()[2].flags, ChargedActionSlot::kInUse | ChargedActionSlot::kOption2);
    EXPECT_EQ(ChargedActionSlots_Aim(self, &handle, -1, false, false, false, 0.0f, 0.9f), 4);
}

TEST_F(Reticle, ATargetGoneOrStandingForAnotherTakesASlotWithoutAnAimPoint) {
    Tune(Frames(10, 20));
    qel::InstanceHandle handle;
    handle.Set(&target);
    target.flags |= kInstanceFlagAttachedPart;
    ASSERT_EQ(ChargedActionSlots_Aim(self, &handle, -1, false, false, false, 0.5f, 0.5f), 0);
    // Zero rather than the target's own height of 30: the action still takes its slot, but no aim
    // point is worked out for it.
    EXPECT_FLOAT_EQ(ChargedActionSlots_Get()[0].aimPoint.z, 0.0f);
    target.flags &= ~kInstanceFlagAttachedPart;
    target.serial = 999;
    // Slot 0 is still in use from the first call, so this one gets slot 1.
    ASSERT_EQ(ChargedActionSlots_Aim(self, &handle, -1, false, false, false, 0.5f, 0.5f), 1);
    EXPECT_FLOAT_EQ(ChargedActionSlots_Get()[1].aimPoint.z, 0.0f);
    EXPECT_EQ(ChargedActionSlots_Get()[1].flags, ChargedActionSlot::kInUse);
}

TEST_F(Reticle, AReleaseFiresTheTableOnlyInActionStatesOneAndTwoAndAlwaysStopsCharging) {
    Tune(Frames(10, 20));
    PlayerChargeAction& charge = player->m_targeting->primaryCharge;
    // Puts the charge back to the same half-charged state before every release, since Release
    // clears the charging flag, both times and the target.
    const auto arm = [&] {
        charge.owner = self;
        charge.flags = PlayerChargeAction::kCharging | PlayerChargeAction::kSlotOption4;
        charge.maximum = 10.0f;
        charge.chargeTime = 5.0f;
        charge.releaseTime = 2.5f;
        charge.target.Set(&target);
        charge.targetBone = -1;
    };
    for (uint8_t state : {0, 3}) {
        ChargedActionSlots_Clear();
        arm();
        player->m_actionByte = state;
        charge.Release();
        // In these states no slot is taken, yet the charge is still reset in full: flag cleared,
        // both times at -1 and the target dropped.
        EXPECT_EQ(ChargedActionSlots_Get()[0].flags, 0u) << int(state);
        EXPECT_EQ(charge.flags & PlayerChargeAction::kCharging, 0u);
        EXPECT_FLOAT_EQ(charge.chargeTime, -1.0f);
        EXPECT_FLOAT_EQ(charge.releaseTime, -1.0f);
        EXPECT_EQ(charge.target.Get(), nullptr);
    }
    for (uint8_t state : {1, 2}) {
        ChargedActionSlots_Clear();
        arm();
        player->m_actionByte = state;
        charge.Release();
        const ChargedActionSlot& slot = ChargedActionSlots_Get()[0];
        // Half charged, a quarter of the release gone; list 0's bit 2 is clear.
        EXPECT_EQ(slot.flags, ChargedActionSlot::kInUse | ChargedActionSlot::kOption8 | ChargedActionSlot::kOption2)
            << int(state);
        // The charge of 5 out of 10 gives 0.5 * 20 = 10. The release time of 2.5 out of 10 leaves
        // three quarters, so the second duration is 0.75 * 20 = 15.
        EXPECT_FLOAT_EQ(slot.firstDuration, 10.0f);
        EXPECT_FLOAT_EQ(slot.secondDuration, 15.0f);
        EXPECT_EQ(slot.target.Get(), &target);
        EXPECT_EQ(charge.target.Get(), nullptr);
    }
    // Nothing aimed at: the release fires nothing.
    ChargedActionSlots_Clear();
    arm();
    // The target is cleared after arm, which would set it again. The action byte is still 2 from
    // the loop, a state that does fire, so the empty target alone keeps the table empty.
    charge.target = qel::InstanceHandle{};
    charge.Release();
    EXPECT_EQ(ChargedActionSlots_Get()[0].flags, 0u);
    player->m_actionByte = 0;
}

TEST_F(Reticle, AFullChargeCountsOnceFlag10IsSetAndANewTargetingComponentClearsTheTable) {
    PlayerChargeAction& charge = player->m_targeting->primaryCharge;
    charge.owner = self;
    charge.maximum = 10.0f;
    charge.chargeTime = 2.5f;
    EXPECT_FLOAT_EQ(charge.GetChargeFraction(), 0.25f);
    // Past the maximum the fraction is held at 1 instead of reaching 2.5. The idle value of -1
    // gives 0, not a negative fraction.
    charge.chargeTime = 25.0f;
    EXPECT_FLOAT_EQ(charge.GetChargeFraction(), 1.0f);
    charge.chargeTime = -1.0f;
    EXPECT_FLOAT_EQ(charge.GetChargeFraction(), 0.0f);
    // With this flag set the charge counts as full even though chargeTime is still -1, so the flag
    // is tested ahead of the time.
    player->m_targeting->SetFlag(targeting_flag::kLockOnList0);
    EXPECT_FLOAT_EQ(charge.GetChargeFraction(), 1.0f);
    player->m_targeting->ClearFlag(targeting_flag::kLockOnList0);

    Tune(Frames(10, 20));
    qel::InstanceHandle handle;
    handle.Set(&target);
    ASSERT_EQ(ChargedActionSlots_Aim(self, &handle, -1, false, false, false, 0.5f, 0.5f), 0);
    { PlayerTargeting fresh(player, self); }
    // The table is shared and not owned by one targeting component, so the short-lived component
    // above empties the slot that was filled through the player.
    EXPECT_EQ(ChargedActionSlots_Get()[0].flags, 0u);
    EXPECT_EQ(ChargedActionSlots_Get()[0].target.Get(), nullptr);
    EXPECT_FLOAT_EQ(ChargedActionSlots_Get()[0].aimPoint.z, 0.0f);
}

}  // namespace

namespace {

TEST_F(Reticle, TheReticleTraceWritesTheCurrentTargetsAimPointAndScreenPlace) {
    Tune(Margins(16, 16));
    qel::SetTraceSwitch("reticle");
    ::testing::internal::CaptureStderr();
    PLAYER_TraceReticle(player);   // no current target: nothing
    // The direct target, off the right edge and in front.
    target.position = qel::Vector3(600.0f, 0.0f, 512.0f);
    player->directTarget.Set(&target);
    player->directTargetTimer = 1.0f;
    PLAYER_TraceReticle(player);
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The trace switch and the direct target are put back before the first ASSERT, which would
    // leave the test early on failure and let the switch carry over into later tests.
    qel::SetTraceSwitch(nullptr);
    player->directTarget = qel::InstanceHandle{};
    player->directTargetTimer = -1.0f;
    unsigned pass = 0;
    int index = -1, on = -1, front = -1;
    float x = 0.0f, y = 0.0f, z = 0.0f, sx = 0.0f, sy = 0.0f;
    ASSERT_EQ(std::sscanf(written.c_str(), "trace reticle pass %u player %d target %f %f %f screen %f %f on %d front %d",
                          &pass, &index, &x, &y, &z, &sx, &sy, &on, &front),
              9)
        << written;
    // The search starts at index 1 to skip the match at the very beginning. A second match would
    // mean that the call without a target had written a line too.
    EXPECT_EQ(written.find("trace reticle", 1), std::string::npos) << "one line: " << written;
    EXPECT_EQ(index, 0);
    EXPECT_FLOAT_EQ(x, 600.0f);
    EXPECT_FLOAT_EQ(z, 512.0f);
    EXPECT_FLOAT_EQ(sx, 256.0f);
    EXPECT_FLOAT_EQ(sy, 0.0f);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(front, 1);
}

}  // namespace

namespace {

TEST_F(Reticle, AimExclusionGroupsPastThePlayersDataAreRefusedAndAGroupReadsAtMostItsTenKeys) {
    datagen::PlayerDataSpec spec;
    PlayerAimExclusionGroup group{};
    // An oversized key count does not make the object invalid: the check below accepts it, and the
    // limit of ten is applied when the group is read.
    group.keyCount = 1000;   // more than the group holds: only its ten keys count
    group.keys[9] = 42;
    spec.aimExclusions = {group};
    spec.aimTuning.coneHalfAngle = 90.0f;
    SCTestData good(spec);
    std::string why;
    ASSERT_TRUE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why)) << why;
    // Changes only the built object's count, so the groups would run past its end. The spec keeps
    // its own tuning, which Tune uses again further down.
    good.Data()->aimTuning.exclusionCount = 100000;
    EXPECT_FALSE(PLAYER_CheckObjectData(good.Data(), good.Block(), good.Size(), &why));
    EXPECT_NE(why.find("aim exclusion groups outside the object"), std::string::npos) << why;

    Tune(spec.aimTuning, {group});
    player->m_targeting->SetFlag(targeting_flag::kNoPointTargeting);
    player->SetLookPoint(qel::Vector3(0.0f, -10.0f, 0.0f));
    // The direction is dead ahead in both calls and only the key differs. 42 sits in the last
    // entry, so it is found only if all ten are read, and 43 shows that the large count does not
    // exclude everything.
    EXPECT_FALSE(player->IsInAimCone(qel::Vector3(0.0f, 1.0f, 0.0f), 42, nullptr)) << "the tenth key";
    EXPECT_TRUE(player->IsInAimCone(qel::Vector3(0.0f, 1.0f, 0.0f), 43, nullptr));
}

}  // namespace
