// The tracked point: loading and blending definitions, the dead zone's
// follow step, the refused and out-of-data modifier lists, and group framing
// of the players and a focus point in the current camera's view.
#include <gtest/gtest.h>

#include <cstring>

#include "anim/anim_component.h"
#include "camera/camera_component_host.h"
#include "camera/camera_manager.h"
#include "camera/camera_tracked_point.h"
#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "support/test_players.h"

namespace {

using qel::Matrix4;
using qel::Vector4;

// A definition record with room for its modifiers after it, in the arena.
struct DefinitionData {
    // One zeroed block holds the record and, right behind it, its modifiers. A test therefore sets
    // only the fields it is about and the rest read as 0: segment 0, no offset, no flags, no
    // modifiers.
    DefinitionData() {
        block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(kBytes, qel::kMemTagMisc));
        std::memset(block, 0, kBytes);
        record = reinterpret_cast<TrackedPointDefinitionRecord*>(block);
        modifiers = reinterpret_cast<TrackedPointModifierRecord*>(block + sizeof(TrackedPointDefinitionRecord));
    }
    ~DefinitionData() { qel::GetDefaultAllocator()->Free(block); }
    // At most three entries fit, the room kBytes leaves behind the record. That is one more than a
    // point accepts, so a list that is too long can still be built inside valid data.
    void SetModifiers(std::initializer_list<TrackedPointModifierRecord> list) {
        int32_t i = 0;
        for (const auto& m : list) modifiers[i++] = m;
        record->modifierCount = static_cast<uint32_t>(list.size());
        record->modifiers = qel::Ref32<const TrackedPointModifierRecord>(modifiers);
    }
    // The whole block, as the bounds that modifiers must lie in; a test that wants them outside
    // passes a shorter span of its own.
    CameraDataSpan Span() const { return CameraDataSpan(block, kBytes); }
    static constexpr uint32_t kBytes = sizeof(TrackedPointDefinitionRecord) + 3 * sizeof(TrackedPointModifierRecord);
    uint8_t* block = nullptr;
    TrackedPointDefinitionRecord* record = nullptr;
    TrackedPointModifierRecord* modifiers = nullptr;
};

// A target with two segments at the given positions (world axes).
struct Target {
    // The instance points at this object's own bones, so a Target has to stay where it was built.
    // With a count of 2 the valid segments are 0 and 1.
    Target() {
        instance.boneMatrices = bones;
        instance.boneCountOverride = 2;
    }
    // Resets the rotation as well, so an offset in the segment's frame is also one in world axes.
    void Place(int32_t segment, float x, float y, float z) {
        qel::Matrix4SetIdentity(bones[segment]);
        qel::Matrix4SetTranslation(bones[segment], qel::Vector3(x, y, z));
    }
    Matrix4 bones[2];
    Instance instance;
};

TEST(TrackedPoint, WhatLiesOutsideTheDeadZoneIsCaughtAtOnceTheRestDrifts) {
    Target target;
    target.Place(0, 0, 0, 0);
    DefinitionData data;
    data.record->flags = kTrackedPointFollowLimits;
    for (float& d : data.record->deadZone) d = 50.0f;
    std::memset(data.record->followCurve, 255, sizeof data.record->followCurve);
    // With no speed nothing drifts, and the value moves only by what sticks out of the dead zone.
    data.record->followSpeed = 0.0f;
    CameraTrackedPoint point;
    point.target = &target.instance;
    ASSERT_TRUE(point.Load(nullptr, data.record, data.Span()));
    EXPECT_FLOAT_EQ(point.value.x, 0.0f) << "the first load snaps onto the point";
    target.Place(0, 80, 0, 0);
    point.Update(nullptr, 1.0f / 30.0f, Vector4(), 0, true);
    EXPECT_FLOAT_EQ(point.value.x, 30.0f) << "80 aside with a dead zone of 50: 30 caught at once";
    EXPECT_FLOAT_EQ(point.lastPoint.x, 80.0f);
    // With a follow speed (20 a frame) what lies inside drifts in at it,
    // never past the point.
    CameraTrackedPoint drifting;
    drifting.target = &target.instance;
    data.record->followSpeed = 600.0f;
    target.Place(0, 0, 0, 0);
    ASSERT_TRUE(drifting.Load(nullptr, data.record, data.Span()));
    target.Place(0, 80, 0, 0);
    drifting.Update(nullptr, 1.0f / 30.0f, Vector4(), 0, true);
    // The first frame brings in just the 30 outside the zone. The drift of 600 / 30 = 20 a frame
    // shows from the next one, which takes the value from 30 to 50.
    EXPECT_FLOAT_EQ(drifting.value.x, 30.0f);
    drifting.Update(nullptr, 1.0f / 30.0f, Vector4(), 0, true);
    EXPECT_FLOAT_EQ(drifting.value.x, 50.0f);
    // Sixty frames could cover 1200 units where only 30 are left, so a step that overshot the
    // point would be seen.
    for (int32_t k = 0; k < 60; ++k) drifting.Update(nullptr, 1.0f / 30.0f, Vector4(), 0, true);
    EXPECT_FLOAT_EQ(drifting.value.x, 80.0f);
    // A zero dead zone (0 / 0 for a point on it) stays a number.
    data.record->flags = 0;
    CameraTrackedPoint plain;
    plain.target = &target.instance;
    ASSERT_TRUE(plain.Load(nullptr, data.record, data.Span()));
    plain.Update(nullptr, 1.0f / 30.0f, Vector4(), 0, true);
    // This also catches a NaN, which compares equal to nothing.
    EXPECT_FLOAT_EQ(plain.value.x, 80.0f);
}

TEST(TrackedPoint, NewDefinitionsCrossFadeAndUnsettledPointsFollowPlainly) {
    Target target;
    target.Place(0, 0, 0, 0);
    target.Place(1, 100, 0, 0);
    DefinitionData a, b;
    // The two definitions differ only in their segment, so the blend runs from x = 0 to x = 100.
    b.record->segment = 1;
    CameraTrackedPoint point;
    point.target = &target.instance;
    ASSERT_TRUE(point.Load(nullptr, a.record, a.Span()));
    // Only the first load snaps; a load on top of another definition starts a blend from the old
    // one to the new.
    ASSERT_TRUE(point.Load(nullptr, b.record, b.Span()));
    point.Update(nullptr, 0.125f, Vector4(), 0, false);
    EXPECT_FLOAT_EQ(point.lastPoint.x, 50.0f) << "half way through the 0.25 s blend";
    EXPECT_FLOAT_EQ(point.value.x, 50.0f) << "not settled: the value moves with the point";
    point.Update(nullptr, 0.125f, Vector4(), 0, false);
    EXPECT_FLOAT_EQ(point.lastPoint.x, 100.0f);
    EXPECT_EQ(point.working.segment, 1);
    // A blend time change keeps the share of a running blend.
    ASSERT_TRUE(point.Load(nullptr, a.record, a.Span()));
    point.Update(nullptr, 0.125f, Vector4(), 0, false);
    // The blend is 0.125 / 0.25 = half done. Keeping that half of the new 0.5 s sets the elapsed
    // time to 0.25, so the point does not jump.
    point.SetBlendTime(0.5f);
    EXPECT_FLOAT_EQ(point.blendElapsed, 0.25f);
    point.Shift(Vector4(0, 10, 0, 0));
    // The value and the last point move by the same amount, so the distance between them, which
    // the dead zone measures, is unchanged.
    EXPECT_FLOAT_EQ(point.value.y, 10.0f);
    EXPECT_FLOAT_EQ(point.lastPoint.y, 10.0f);
}

TEST(TrackedPoint, OffsetsBelowOneUnitDoNothingAndOutputTurnsTheCommandOffset) {
    Target target;
    target.Place(0, 0, 0, 0);
    // The segment faces +y: its x axis is world -y... turn it a quarter about z.
    Matrix4 turned;
    // The segment's first axis becomes (0, 1, 0), so an offset of 10 along its x has to come out
    // as 10 along world y.
    qel::Matrix4FromAxesAndPosition(turned, qel::Vector3(0, 1, 0), qel::Vector3(-1, 0, 0), qel::Vector3(0, 0, 1),
                                    qel::Vector3(0, 0, 0));
    target.bones[0] = turned;
    DefinitionData data;
    CameraTrackedPoint point;
    point.target = &target.instance;
    ASSERT_TRUE(point.Load(nullptr, data.record, data.Span()));
    point.SetOffset(Vector4(0.5f, 0, 0, 0));
    EXPECT_FLOAT_EQ(point.offset.x, 0.0f) << "a change under one unit is ignored";
    point.SetOffset(Vector4(10.0f, 0, 0, 0));
    // An accepted offset also goes into the definition being blended to, not just into the point's
    // own field.
    EXPECT_FLOAT_EQ(point.to.offsetCopy.x, 10.0f);
    point.Snap(nullptr, true);
    const Vector4 out = point.Output();
    EXPECT_NEAR(out.x, 0.0f, 1e-5f);
    EXPECT_NEAR(out.y, 10.0f, 1e-5f) << "the offset turns with the segment's heading";
}

TEST(TrackedPoint, ModifierListsAboveTwoAreRefusedAndOnesOutsideTheDataAreNone) {
    Target target;
    target.Place(0, 5, 0, 0);
    DefinitionData data;
    data.record->offset[0] = 3.0f;
    data.SetModifiers({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}});
    CameraTrackedPoint point;
    point.target = &target.instance;
    // The whole load fails before it touches the point; the list is not cut down to the first two.
    EXPECT_FALSE(point.Load(nullptr, data.record, data.Span()));
    EXPECT_EQ(point.loaded, 0) << "nothing changed";
    data.SetModifiers({{3, 0, 0}});
    // The span ends exactly where the record does, so the modifier lies wholly outside. Unlike a
    // list that is too long, this still loads, only without modifiers.
    ASSERT_TRUE(point.Load(nullptr, data.record, CameraDataSpan(data.block, sizeof(TrackedPointDefinitionRecord))));
    EXPECT_EQ(point.working.modifierCount, 0) << "modifiers past the item are not read";
    // No target, or a segment the target does not have: the zero vector.
    data.record->segment = 7;
    CameraTrackedPoint far;
    far.target = &target.instance;
    ASSERT_TRUE(far.Load(nullptr, data.record, data.Span()));
    // The record's own offset of 3 is not added either: a missing segment gives plain zero, not
    // zero plus the offset.
    EXPECT_FLOAT_EQ(far.value.x, 0.0f);
    CameraTrackedPoint none;
    // A null record loads as well, and with no target to follow the value is zero.
    ASSERT_TRUE(none.Load(nullptr, nullptr, data.Span()));
    EXPECT_FLOAT_EQ(none.value.x, 0.0f);
}

TEST(TrackedPoint, MirrorModifiersFlipTheOffsetOrTakeTheOtherSegment) {
    Target target;
    target.Place(0, 0, 0, 0);
    target.Place(1, 0, 50, 0);
    AnimProcessor processor;
    AnimComponent anim;
    anim.processors = &processor;
    anim.processorCount = 1;
    target.instance.anim = &anim;
    DefinitionData data;
    data.record->offset[0] = 10.0f;
    struct Case {
        const char* what;
        // The three numbers are the kind, the animation processor to ask and, for kind 2, the
        // segment to use instead. Mirrored, {2, 0, 1} takes segment 1 at (0, 50) and adds the
        // offset unflipped, which gives (10, 50). A processor or segment that does not exist
        // leaves the plain (10, 0).
        TrackedPointModifierRecord modifier;
        bool mirrored;
        float x, y;
    } cases[] = {
        {"kind 1 mirrored", {1, 0, 0}, true, -10.0f, 0.0f},
        {"kind 1 not mirrored", {1, 0, 0}, false, 10.0f, 0.0f},
        {"kind 1 of a processor it does not have", {1, 3, 0}, true, 10.0f, 0.0f},
        {"kind 2 mirrored", {2, 0, 1}, true, 10.0f, 50.0f},
        {"kind 2 naming a segment it does not have", {2, 0, 9}, true, 10.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // This processor flag is what counts as mirrored.
        processor.flags = c.mirrored ? kAnimProcessorUseMarkerB : 0;
        data.SetModifiers({c.modifier});
        // A new point for each case, since only a first load snaps; reusing one would blend from
        // the previous case.
        CameraTrackedPoint point;
        point.target = &target.instance;
        ASSERT_TRUE(point.Load(nullptr, data.record, data.Span())) << c.what;
        EXPECT_FLOAT_EQ(point.value.x, c.x) << c.what;
        EXPECT_FLOAT_EQ(point.value.y, c.y) << c.what;
    }
    // The target is declared before the anim objects and so outlives them; both pointers to locals
    // are cleared before those locals go.
    target.instance.anim = nullptr;
    anim.processors = nullptr;
}

// The current camera stands at the origin looking along +y (rows right,
// down, forward, position).
class FakeHost : public CameraComponentHost {
public:
    bool IsTransitionActive(const Player*) const override { return transition; }
    bool GetCurrentCamera(const Player*, CameraComponentView& out) const override {
        out.mode = mode;
        qel::Matrix4FromAxesAndPosition(out.camera, qel::Vector3(1, 0, 0), qel::Vector3(0, 0, -1),
                                        qel::Vector3(0, 1, 0), qel::Vector3(0, 0, 0));
        // The view is the inverse of the camera matrix, so that has to be filled in first.
        qel::Matrix4InvertRigid(out.view, out.camera);
        return true;
    }
    bool GetGameCameraFraming(const Player*, GameCameraFraming& out) const override {
        // Offered whatever the mode is; the tests outside the game camera's mode expect centres
        // without these 7 units.
        out.sideOffset = Vector4(7, 0, 0, 0);
        return true;
    }
    bool transition = false;
    int32_t mode = 0;
};

class GroupFraming : public ::testing::Test {
protected:
    void SetUp() override { CAMERA_SetComponentHost(&host); }
    void TearDown() override {
        // The host is a member of the fixture, so the registered pointer must be taken back before
        // the fixture is destroyed.
        CAMERA_SetComponentHost(nullptr);
        PlayerManager::Destroy();
    }
    // A point of a group definition on the fixture's target, loaded.
    void LoadGroupPoint(CameraTrackedPoint& point) {
        target.Place(0, 0, 0, 0);
        // A modifier of kind 4 is what makes the point frame the group.
        data.SetModifiers({{4, 0, 0}});
        point.target = &target.instance;
        EXPECT_TRUE(point.Load(nullptr, data.record, data.Span()));
    }
    // The centre group framing gives with the players' focus points.
    Vector4 Centre(const Vector4& focus, int32_t focusCount) {
        CameraTrackedPoint point;
        LoadGroupPoint(point);
        // Empties whatever the load left behind, so the single sample the update adds is at index
        // 0 and is the centre itself, not an average over frames.
        point.groupHistory.Reset(Vector4());
        point.Update(nullptr, 1.0f / 30.0f, focus, focusCount, false);
        EXPECT_EQ(point.groupHistory.count, 1);
        return point.groupHistory.samples[0];
    }
    FakeHost host;
    Target target;
    DefinitionData data;
};

TEST_F(GroupFraming, OnePlayerIsTheCentreTwoAtEqualDepthTheirMidpoint) {
    test_players::SetPlayers(1);
    PlayerManager::GetPlayer(0)->cameraFocus = Vector4(40, 500, 20, 0);
    Vector4 c = Centre(Vector4(), 0);
    EXPECT_NEAR(c.x, 40.0f, 1e-3f);
    EXPECT_NEAR(c.y, 500.0f, 1e-3f);
    EXPECT_NEAR(c.z, 20.0f, 1e-3f);

    test_players::SetPlayers(2);
    PlayerManager::GetPlayer(0)->cameraFocus = Vector4(-100, 500, 0, 0);
    PlayerManager::GetPlayer(1)->cameraFocus = Vector4(100, 500, 40, 0);
    c = Centre(Vector4(), 0);
    // The camera looks along y, so y is the depth. Both players are at 500 and the centre is the
    // plain mean: x (-100 + 100) / 2 = 0, z (0 + 40) / 2 = 20.
    EXPECT_NEAR(c.x, 0.0f, 1e-3f);
    EXPECT_NEAR(c.y, 500.0f, 1e-3f);
    EXPECT_NEAR(c.z, 20.0f, 1e-3f);
}

TEST_F(GroupFraming, AFocusWeighsAsAllPlayersAndIsCarriedToTheirDepth) {
    test_players::SetPlayers(1);
    PlayerManager::GetPlayer(0)->cameraFocus = Vector4(0, 500, 0, 0);
    // The focus twice as deep, 300 aside: carried to depth 500 it is 150 aside.
    const Vector4 c = Centre(Vector4(300, 1000, 0, 0), 1);
    // With one player the focus has the same weight as that player: (0 + 150) / 2 = 75.
    EXPECT_NEAR(c.x, 75.0f, 1e-3f);
    EXPECT_NEAR(c.y, 500.0f, 1e-3f);
    // An entry on the camera's own plane is taken as it is.
    const Vector4 flat = Centre(Vector4(300, 0, 0, 0), 1);
    // At depth 0 the scale to the players' depth would be 500 / 0, so the entry goes in unscaled:
    // (0 + 300) / 2 = 150 aside and (500 + 0) / 2 = 250 deep.
    EXPECT_NEAR(flat.x, 150.0f, 1e-3f);
    EXPECT_NEAR(flat.y, 250.0f, 1e-3f);
}

TEST_F(GroupFraming, TheGameCameraAddsItsSideOffsetAndATransitionKeepsTheMean) {
    test_players::SetPlayers(1);
    PlayerManager::GetPlayer(0)->cameraFocus = Vector4(0, 500, 0, 0);
    host.mode = kCameraModeGame;
    EXPECT_NEAR(Centre(Vector4(), 0).x, 7.0f, 1e-3f);
    host.mode = 0;
    // A player without a focus point and with the no-focus flag adds nothing.
    PlayerManager::GetPlayer(0)->cameraFocus = Vector4();
    PlayerManager::GetPlayer(0)->noCameraFocus = 1;
    CameraTrackedPoint point;
    LoadGroupPoint(point);
    // Taken after the load, so the checks below see only what the updates add.
    const int32_t before = point.groupHistory.count;
    point.Update(nullptr, 1.0f / 30.0f, Vector4(), 0, false);
    // With no entry at all there is nothing to average, so no sample is added and the earlier mean
    // stands.
    EXPECT_EQ(point.groupHistory.count, before);
    // While the transition camera is current nothing is recomputed.
    PlayerManager::GetPlayer(0)->noCameraFocus = 0;
    PlayerManager::GetPlayer(0)->cameraFocus = Vector4(0, 500, 0, 0);
    // The player has a usable focus again, so the transition alone must hold the count still.
    host.transition = true;
    point.Update(nullptr, 1.0f / 30.0f, Vector4(), 0, false);
    EXPECT_EQ(point.groupHistory.count, before);
}

}  // namespace
