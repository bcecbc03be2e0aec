// Focus points: which placed points qualify, how they and dynamic points fade
// in and out, the weighted look target, the limits of 64, a dumped unit's
// fading points, the command flag and the sphere-in-view test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_focus_set.h"
#include "camera/camera_view.h"
#include "camera/camera_view_planes.h"
#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/level_writer.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "loaded_camera_unit.h"
#include "support/test_players.h"

namespace {

using qel::Vector4;

// Gives a point that takes full effect in its first update and, once it stops qualifying, loses
// its fade over one second. A weight of 100 makes a fully faded-in point count as much as the look
// point itself.
CameraFocusPointRecord Point(float x, float y, float z, uint8_t flags = kFocusPointEnabled) {
    CameraFocusPointRecord r{};
    r.position[0] = x;
    r.position[1] = y;
    r.position[2] = z;
    r.weight = 100.0f;
    r.fadeInMode = 9;   // instant
    r.fadeOutMode = 2;
    r.fadeOutTime = 1.0f;
    r.flags = flags;
    return r;
}

// A loaded unit (slot 6, id 41) holding the given focus points, and one player.
class FocusPoints : public ::testing::Test {
protected:
    static constexpr int32_t kSlot = 6;
    static constexpr int32_t kUnitId = 41;
    void SetUp() override {
        test_players::SetPlayers(1);
        player = PlayerManager::GetPlayer(0);
        delete player->m_stateControl;
        // A new state control starts each test without a stick value left by the player's setup.
        player->m_stateControl = new PlayerStateControl(nullptr, nullptr);
    }
    void TearDown() override {
        // This also runs when a test has loaded nothing, or has already unloaded the unit itself,
        // so Unload has to accept both.
        unit.Unload();
        PlayerManager::Destroy();
    }
    // Loading again replaces the unit's level under the same slot and id, so a reference made from
    // the id and an index then names the new record.
    void Load(const std::vector<CameraFocusPointRecord>& points) {
        datagen::LevelSpec spec;
        spec.cameraFocusPoints = points;
        unit.Load(spec);
    }
    void Unload() { unit.Unload(); }
    // Returns the live record inside the loaded level, so a change made through it is what the
    // next Update sees. The unit must be loaded and `i` below its point count, and the reference
    // must not be kept across Load or Unload.
    CameraFocusPointRecord& Record(int32_t i) {
        return LevelRecord_CameraFocusPoints(unit.Level(), unit.Size()).first.Get()[i];
    }
    void Stick(float x, float y) {
        MoveStickFilter& stick = player->m_stateControl->moveStick;
        stick.x = x;
        stick.y = y;
        // The magnitude is held to 1, so a diagonal such as (1, 1) does not count as 1.41.
        stick.magnitude = std::fmin(std::sqrt(x * x + y * y), 1.0f);
    }

    Player* player = nullptr;
    LoadedCameraUnit unit{kSlot, kUnitId};
    CameraFocusSet set;
};

TEST_F(FocusPoints, WithoutPointsTheOutputIsTheLookPointAndAFullPointHalvesTheWay) {
    const Vector4 look(100, 0, 0, 0);
    set.Update(player, look, 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(set.output.x, 100.0f);
    Load({Point(300, 200, 0)});
    set.Update(player, look, 1.0f / 30.0f);
    ASSERT_EQ(set.activeCount, 1);
    EXPECT_FLOAT_EQ(set.active[0].eased, 1.0f);
    EXPECT_FLOAT_EQ(set.output.x, 200.0f) << "(L + P) / 2";
    EXPECT_FLOAT_EQ(set.output.y, 100.0f);
    // Two frames on, it stays one entry, not duplicated nor fading.
    set.Update(player, look, 1.0f / 30.0f);
    EXPECT_EQ(set.activeCount, 1);
    EXPECT_EQ(set.fadingCount, 0);
    EXPECT_FLOAT_EQ(set.GetPlacedWeight(CAMERA_FocusReference(kUnitId, 0)), 1.0f);
    // A weight written through a reference is read back from the same entry, while index 7, which
    // the unit does not have, reads as 0 instead of failing.
    set.SetPlacedWeight(CAMERA_FocusReference(kUnitId, 0), 0.25f);
    EXPECT_FLOAT_EQ(set.GetPlacedWeight(CAMERA_FocusReference(kUnitId, 0)), 0.25f);
    EXPECT_FLOAT_EQ(set.GetPlacedWeight(CAMERA_FocusReference(kUnitId, 7)), 0.0f);
}

TEST_F(FocusPoints, TheStickFadesByThePlayerWhoseStickSumsHighestAboveZero) {
    CameraFocusPointRecord p = Point(0, 0, 0);
    // Mode 0 ties the fade to the stick, unlike the instant mode that Point sets.
    p.fadeInMode = 0;
    p.fadeInTime = 1.0f;
    Load({p});
    // This stick has a magnitude of 1 but its x and y sum to -1. Only a sum above 0 selects a
    // player, so the fade must not move.
    Stick(-1.0f, 0.0f);
    set.Update(player, Vector4(), 0.5f);
    ASSERT_EQ(set.activeCount, 1);
    EXPECT_FLOAT_EQ(set.active[0].fade, 0.0f) << "(-1, 0) does not sum above 0: no stick";
    Stick(1.0f, 0.0f);
    set.Update(player, Vector4(), 0.5f);
    // Half a second of a one-second fade at magnitude 1 gives 0.5 * 1 / 1 = 0.5.
    EXPECT_FLOAT_EQ(set.active[0].fade, 0.5f) << "(1, 0) counts with magnitude 1";
}

TEST_F(FocusPoints, APointThatStopsQualifyingFadesOutAndGoesWhenTheStepCoversTheRest) {
    Load({Point(300, 0, 0)});
    set.Update(player, Vector4(), 0.25f);
    ASSERT_EQ(set.activeCount, 1);
    // The flag is cleared in the loaded record, and the set finds out at its next Update, which
    // moves the entry from the active list to the fading one and takes the first step of the fade
    // at once.
    Record(0).flags = 0;   // no longer enabled
    int32_t updates = 0;
    do {
        set.Update(player, Vector4(), 0.25f);
        ++updates;
        if (updates == 1) {
            EXPECT_EQ(set.activeCount, 0);
            ASSERT_EQ(set.fadingCount, 1);
            EXPECT_FLOAT_EQ(set.fading[0].fade, 0.75f);
        }
    } while (set.fadingCount > 0 && updates < 10);
    EXPECT_EQ(updates, 4) << "0.75, 0.5, 0.25, then a step of 0.25 covers the rest";
    // A command activates it again; a reference with bit 15 is ignored.
    CameraFocusSet::ActivatePlaced(CAMERA_FocusReference(kUnitId, 0) | 0x8000u);
    EXPECT_EQ(Record(0).flags, 0);
    CameraFocusSet::ActivatePlaced(CAMERA_FocusReference(kUnitId, 0));
    // The commanded flag alone is enough to qualify, as the point's enabled flag is still clear.
    EXPECT_EQ(Record(0).flags, kFocusPointCommanded);
    set.Update(player, Vector4(), 0.25f);
    EXPECT_EQ(set.activeCount, 1);
    CameraFocusSet::DeactivateAllPlaced();
    EXPECT_EQ(Record(0).flags, 0);
}

TEST_F(FocusPoints, AFadingPointOfADumpedUnitGoesBeforeTheWeighting) {
    Load({Point(300, 0, 0)});
    set.Update(player, Vector4(), 0.25f);
    // Releasing moves the entry to the fading list with nothing left of its fade, unlike a point
    // that stops qualifying and fades out by steps.
    set.ReleaseAllPlaced();
    EXPECT_EQ(set.activeCount, 0);
    ASSERT_EQ(set.fadingCount, 1);
    EXPECT_FLOAT_EQ(set.fading[0].fade, 0.0f);
    Load({Point(300, 0, 0)});
    set.Update(player, Vector4(), 0.25f);   // active again
    Record(0).flags = 0;
    set.Update(player, Vector4(), 0.25f);   // fading
    ASSERT_EQ(set.fadingCount, 1);
    Unload();
    // The entry still has 0.75 of its fade and a step takes only 0.25, so the unload is what
    // removes it. Had it been weighted once more, its x of 300 would have pulled the output above
    // 10.
    set.Update(player, Vector4(10, 0, 0, 0), 0.25f);
    EXPECT_EQ(set.fadingCount, 0);
    EXPECT_FLOAT_EQ(set.output.x, 10.0f);
}

TEST_F(FocusPoints, TheSixtyFifthPointIsNotGatheredNorTheSixtyFifthDynamicAdded) {
    std::vector<CameraFocusPointRecord> points;
    for (int32_t i = 0; i < 65; ++i) points.push_back(Point(static_cast<float>(i), 0, 0));
    Load(points);
    uint32_t refs[kMaxFocusPoints];
    // The array holds exactly 64 references, so Gather must stop at the given capacity. Points are
    // taken in record order, which makes index 63 the last and drops index 64.
    EXPECT_EQ(set.Gather(player, refs, kMaxFocusPoints), kMaxFocusPoints);
    EXPECT_EQ(refs[63], CAMERA_FocusReference(kUnitId, 63));
    set.Update(player, Vector4(), 0.1f);
    EXPECT_EQ(set.activeCount, kMaxFocusPoints);
    const CameraFocusPointDefinition definition{2, 1.0f, {}, 0, {}};
    // All 64 dynamic points fit although 64 placed ones are active, so the two kinds have separate
    // limits.
    for (int32_t i = 0; i < kMaxFocusPoints; ++i) ASSERT_NE(set.AddDynamic(Vector4(), definition), nullptr) << i;
    EXPECT_EQ(set.AddDynamic(Vector4(), definition), nullptr);
    set.Restart(Vector4(5, 0, 0, 0));
    EXPECT_EQ(set.activeCount, 0);
    EXPECT_FLOAT_EQ(set.output.x, 5.0f);
    EXPECT_NE(set.AddDynamic(Vector4(), definition), nullptr) << "every record free again";
}

TEST_F(FocusPoints, QualifyingRulesRadiusViewAndFallOff) {
    CameraFocusPointRecord near = Point(0, 0, 0, kFocusPointEnabled | kFocusPointPlayerInRadius);
    near.activationRadius = 100.0f;
    CameraFocusPointRecord seen = Point(0, 0, 1000, kFocusPointEnabled | kFocusPointViewTest);
    seen.viewRadius = 10.0f;
    CameraFocusPointRecord behind = seen;
    behind.position[2] = -1000.0f;
    CameraFocusPointRecord off = Point(0, 0, 0, 0);
    // Of these four, `behind` fails the view test and `off` has no flag to qualify it, which
    // leaves indices 0 and 1.
    Load({near, seen, behind, off});
    SetDefaultCameraTransform(qel::kMatrix4Identity);   // at the origin, looking along +z
    player->m_instance->position = qel::Vector3(0, 50, 0);
    uint32_t refs[kMaxFocusPoints];
    ASSERT_EQ(set.Gather(player, refs, kMaxFocusPoints), 2);
    EXPECT_EQ(refs[0], CAMERA_FocusReference(kUnitId, 0));
    EXPECT_EQ(refs[1], CAMERA_FocusReference(kUnitId, 1));
    // At 150 the player is outside the radius of 100, and only the point that is tested by view
    // remains.
    player->m_instance->position = qel::Vector3(0, 150, 0);
    EXPECT_EQ(set.Gather(player, refs, kMaxFocusPoints), 1) << "the player outside the activation radius";
    player->m_instance->position = qel::Vector3();

    // A fall-off of no distance reads its curve's end wherever the player is.
    CameraFocusPointRecord faded = Point(300, 0, 0, kFocusPointEnabled | kFocusPointFallOff);
    faded.fallOffDistance = 0.0f;
    std::memset(faded.fallOffCurve, 0, sizeof faded.fallOffCurve);
    // Only the last entry of the curve is set, so the fall-off gives full weight at its end and
    // nothing in the middle. The first output is therefore (0 + 300) / 2 = 150. With a distance of
    // 600, the player at 300 reads the middle and the point has no pull.
    faded.fallOffCurve[63] = 255;
    Load({faded});
    set.Update(player, Vector4(), 0.1f);
    EXPECT_FLOAT_EQ(set.output.x, 150.0f);
    Record(0).fallOffDistance = 600.0f;   // half way along the curve: its value there is 0
    set.Update(player, Vector4(), 0.1f);
    EXPECT_FLOAT_EQ(set.output.x, 0.0f);
}

TEST_F(FocusPoints, DynamicPointsFadeByTheirOwnDefinitionAndAZeroTimeAtOnce) {
    const CameraFocusPointDefinition timed{2, 0.5f, {}, 0, {}};
    const CameraFocusPointDefinition instant{2, 0.0f, {}, 0, {}};
    DynamicFocusPoint* a = set.AddDynamic(Vector4(100, 0, 0, 0), timed);
    DynamicFocusPoint* b = set.AddDynamic(Vector4(0, 100, 0, 0), instant);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The weak reference shows when the record is released. `a` and `b` themselves are plain
    // pointers to the set's records, and their state can still be read after the point has gone
    // free.
    qel::WeakRef held(b);
    set.Update(player, Vector4(), 0.25f);
    EXPECT_FLOAT_EQ(a->fade, 0.5f);
    EXPECT_FLOAT_EQ(b->fade, 1.0f) << "a fade of no time completes at once";
    // The look point at the origin weighs 1, `a` weighs 0.5 and `b` weighs 1, a total of 2.5.
    // Hence x = 0.5 * 100 / 2.5 = 20 and y = 1 * 100 / 2.5 = 40.
    EXPECT_FLOAT_EQ(set.output.x, 50.0f / 2.5f);
    EXPECT_FLOAT_EQ(set.output.y, 100.0f / 2.5f);
    set.Update(player, Vector4(), 0.25f);
    EXPECT_FLOAT_EQ(a->fade, 1.0f);
    set.ReleaseAllDynamic();
    // The release shows its effect in the next Update. `a` loses 0.25 / 0.5 = 0.5 of its fade and
    // stays, while `b` has no fade time and goes free in that same step.
    set.Update(player, Vector4(), 0.25f);
    EXPECT_EQ(a->state, DynamicFocusPoint::kFadingOut);
    EXPECT_FLOAT_EQ(a->fade, 0.5f);
    EXPECT_EQ(b->state, DynamicFocusPoint::kFree);
    EXPECT_EQ(held.Get(), nullptr) << "a record that goes free lets go of its references";
}

TEST(SphereInView, ThePlayersViewHoldsWhatLiesInFrontWithinItsPlanes) {
    SetDefaultCameraTransform(qel::kMatrix4Identity);
    struct Case {
        const char* what;
        Vector4 centre;
        float radius;
        bool in;
    } cases[] = {
        {"ahead", Vector4(0, 0, 1000, 0), 10.0f, true},
        {"behind", Vector4(0, 0, -1000, 0), 10.0f, false},
        {"before the near plane", Vector4(0, 0, 5, 0), 2.0f, false},
        {"far to the side", Vector4(3000, 0, 1000, 0), 10.0f, false},
        // The side planes lean by f = tan(30 degrees) / (4/3): the sphere's
        // centre lies 520 outside them.
        {"to the side but large enough", Vector4(1000, 0, 1000, 0), 530.0f, true},
        {"to the side and short of them", Vector4(1000, 0, 1000, 0), 510.0f, false},
    };
    // With f = 0.433, the centre at (1000, 0, 1000) lies (1000 - 433) / sqrt(1 + f * f), about
    // 520, outside the side plane. A radius of 530 reaches across it and 510 does not. The null
    // player selects the default camera transform set above.
    for (const Case& c : cases) EXPECT_EQ(IsSphereInPlayerView(c.centre, c.radius, nullptr), c.in) << c.what;
}

}  // namespace
