// Camera splines and the paths of stream units: Hermite evaluation, the
// nearest-point searches, segment lengths, the position path's kinds, steps
// and attach blend, the look path, a dumped unit stopping its paths, and the
// level-record check of the two lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "camera/camera_component_host.h"
#include "camera/camera_paths.h"
#include "camera/camera_spline.h"
#include "core/math/scalar.h"
#include "core/memory/arena.h"
#include "data/objects/loaded_section.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "datagen/camera_level_writer.h"
#include "datagen/level_writer.h"
#include "game/player/player_manager.h"
#include "instance/markup/markup_item.h"
#include "loaded_camera_unit.h"
#include "support/test_players.h"

namespace {

using qel::Matrix4;
using qel::Vector3;
using qel::Vector4;

// Builds small level records, loads them as a stream unit or as a bare section, and runs the
// camera path code on numbers that can be worked out by hand. Much of the geometry is one straight
// line on which the spline parameter maps evenly to x, so expected points follow by proportion.
// Fixture tests load a unit, take a record from it, Start a path and then Step it; a step only
// reports changes, which the test adds to the orbit itself where the camera should move. The last
// tests check level records: they damage a count or a reference in a good section and expect
// LevelRecord_Check to refuse it with an exact reason.
constexpr float kDeg = 0.0174533f;

// A straight line along x from -400 to 400 at y = 400, z = 300, keys every
// 400 with tangents that keep the pace even.
std::vector<CameraSplineKey> Line() {
    // Each tangent equals the distance between neighbouring keys, 400, which reduces the Hermite
    // cubic to p0 + t * (p1 - p0). Parameter 0.5 is therefore exactly x = -400 + 0.5 * 400 = -200.
    // Other tangents would bend the pace and break the expected values below.
    return {datagen::CameraKey(-400, 400, 300, 400, 0, 0), datagen::CameraKey(0, 400, 300, 400, 0, 0),
            datagen::CameraKey(400, 400, 300, 400, 0, 0)};
}

TEST(CameraSplines, HermiteEndsEvaluationClampsAndShortSplines) {
    const Vector3 p0(1, 2, 3), m0(10, 0, 0), p1(4, 5, 6), m1(0, 10, 0);
    // At 0 and 1 the weights of both tangents vanish, so the results are the end points
    // themselves, whatever m0 and m1 are.
    const Vector3 a = HermiteEvaluate(p0, m0, p1, m1, 0.0f);
    const Vector3 b = HermiteEvaluate(p0, m0, p1, m1, 1.0f);
    EXPECT_FLOAT_EQ(a.x, 1.0f);
    EXPECT_FLOAT_EQ(a.z, 3.0f);
    EXPECT_FLOAT_EQ(b.x, 4.0f);
    EXPECT_FLOAT_EQ(b.y, 5.0f);
    const std::vector<CameraSplineKey> keys = Line();
    const CameraSpline line{keys.data(), 3};
    EXPECT_FLOAT_EQ(CameraSpline_PointAt(line, 0.5f).x, -200.0f);
    // The whole part of the parameter picks the segment and the rest is the place within it: 1.5
    // is halfway through segment 1, so x = 0 + 0.5 * 400 = 200.
    EXPECT_FLOAT_EQ(CameraSpline_PointAt(line, 1.5f).x, 200.0f);
    EXPECT_FLOAT_EQ(CameraSpline_PointAt(line, 7.0f).x, 400.0f) << "past the last key: its end";
    EXPECT_FLOAT_EQ(CameraSpline_PointAt(line, -3.0f).x, -400.0f);
    // A fraction covers the whole spline instead: 0.75 of two segments is parameter 1.5, the same
    // point as above.
    EXPECT_FLOAT_EQ(CameraSpline_PointAtFraction(line, 0.75f).x, 200.0f);
    EXPECT_NEAR(CameraSpline_SegmentLength(line, 1), 400.0f, 0.01f);
    EXPECT_NEAR(CameraSpline_Length(line), 800.0f, 0.02f);
    // Three keys make two segments, numbered 0 and 1, so index 2 is the first one out of range and
    // has length zero.
    EXPECT_FLOAT_EQ(CameraSpline_SegmentLength(line, 2), 0.0f) << "no segment 2";
    // One key: that key everywhere; none: the zero vector and no nearest point.
    const CameraSpline one{keys.data() + 1, 1};
    EXPECT_FLOAT_EQ(CameraSpline_PointAt(one, 0.7f).y, 400.0f);
    CameraSplineNearest nearest;
    EXPECT_TRUE(CameraSpline_Nearest(one, Vector3(9, 9, 9), CameraSplineSearch::kLookPath, nearest));
    EXPECT_FLOAT_EQ(nearest.point.x, 0.0f);
    // The pointer is still good but the count is zero, so it is the count alone that makes a
    // spline empty.
    const CameraSpline none{keys.data(), 0};
    EXPECT_FLOAT_EQ(CameraSpline_PointAt(none, 0.5f).x, 0.0f);
    EXPECT_FALSE(CameraSpline_Nearest(none, Vector3(), CameraSplineSearch::kPositionPath, nearest));
}

TEST(CameraSplines, BothNearestPointSearchesFindTheClosestPlace) {
    const std::vector<CameraSplineKey> keys = Line();
    const CameraSpline line{keys.data(), 3};
    struct Case {
        CameraSplineSearch search;
        // The searches may stop a little beside the true nearest point, each by its own margin, so
        // a test on the found x needs a tolerance. The y is constant along the line and can be
        // compared exactly.
        float tolerance;
    } cases[] = {{CameraSplineSearch::kLookPath, 5.0f}, {CameraSplineSearch::kPositionPath, 4.0f}};
    for (const Case& c : cases) {
        CameraSplineNearest nearest;
        // The query lies 400 below the line, so the nearest point is straight above it at x = 130,
        // inside segment 1, which runs from 0 to 400.
        ASSERT_TRUE(CameraSpline_Nearest(line, Vector3(130, 0, 300), c.search, nearest));
        EXPECT_EQ(nearest.segment, 1);
        EXPECT_NEAR(nearest.point.x, 130.0f, c.tolerance);
        EXPECT_FLOAT_EQ(nearest.point.y, 400.0f);
        // The direction comes back with length 1, not with the tangent's length of 400.
        EXPECT_FLOAT_EQ(nearest.direction.x, 1.0f);
    }
}

// A camera host whose manager has a camera markup item (or none).
class MarkupHost : public CameraComponentHost {
public:
    MarkupItem* GetCameraMarkup(const Player*) const override { return markup; }
    // Not owned. It stays null until a test points it at an item of its own, which gives the case
    // of a manager without a camera markup.
    MarkupItem* markup = nullptr;
};

// A loaded unit (slot 5, id 40) holding the given camera paths.
class CameraPaths : public ::testing::Test {
protected:
    static constexpr int32_t kUnitId = 40;
    void Load(const datagen::LevelSpec& spec) { unit.Load(spec); }
    // The component host is global and kept by pointer, so it has to be set for each test and
    // taken away again in TearDown before the fixture's member is destroyed.
    void SetUp() override { CAMERA_SetComponentHost(&host); }
    void TearDown() override {
        CAMERA_SetComponentHost(nullptr);
        unit.Unload();
        PlayerManager::Destroy();
    }
    StreamUnit* Unit() { return unit.Unit(); }
    // Returns a pointer into the loaded unit's own list, which is what Start needs in order to
    // accept a record. The unit must be loaded and the index is not checked.
    const CameraPositionPath* PathRecord(int32_t i) {
        return &LevelRecord_CameraPositionPaths(Unit()->level, Unit()->levelSize).first.Get()[i];
    }
    // A level with one position path of `kind` over the line, and a look path.
    static datagen::LevelSpec Level(int32_t kind, float offset = 0.0f) {
        datagen::LevelSpec spec;
        spec.unitId = kUnitId;
        datagen::CameraPositionPathSpec path;
        path.record.kind = kind;
        // The field is one word that holds either a float offset or, for the listed kind, a
        // reference to a markup list. Copying the bytes keeps the float's bits, where an
        // assignment would convert the number.
        std::memcpy(&path.record.offsetOrList, &offset, 4);
        // Speeds are per second, in degrees here and in distance units on the next line. At a step
        // of 1/30 second they allow 3 degrees and 10 units.
        path.record.maxAngularSpeed = 90.0f;
        path.record.distanceSpeed = 300.0f;
        path.record.distanceOn = 1;
        path.keys = Line();
        spec.cameraPositionPaths = {path};
        datagen::CameraLookPathSpec look;
        look.keys = Line();
        look.record.offset = 20.0f;
        spec.cameraLookPaths = {look};
        return spec;
    }
    static Matrix4 Pivot(float x, float y, float z) {
        Matrix4 m;
        qel::Matrix4SetTranslation(m, Vector3(x, y, z));
        return m;
    }

    LoadedCameraUnit unit{5, kUnitId};
    MarkupHost host;
};

TEST_F(CameraPaths, StartingPlacesThePointWithoutMovingAndADumpedUnitStopsThePath) {
    Load(Level(kCameraPathNearestToPivot, 50.0f));
    CameraPathFollower follower;
    const Matrix4 pivot = Pivot(100, 0, 300);
    const OrbitCoordinates orbit = CAMERA_OrbitCoordinates(pivot, Vector4(0, -500, 300, 0));
    follower.Start(nullptr, PathRecord(0), Unit(), pivot, orbit);
    ASSERT_TRUE(follower.IsRunning());
    EXPECT_EQ(follower.recordIndex, 0);
    // The pivot is at x = 100, so the nearest point is near 100 and the offset of 50 carries it to
    // about 150. The tolerance is that of the position path search.
    EXPECT_NEAR(follower.point.x, 150.0f, 4.0f) << "nearest to the pivot, 50 further along the spline";
    EXPECT_FLOAT_EQ(follower.point.y, 400.0f);
    EXPECT_FLOAT_EQ(follower.azimuthStep, 0.0f) << "the first step has dt 0";
    EXPECT_FLOAT_EQ(follower.distanceStep, 0.0f);
    // A record that is not one of the unit's runs nothing.
    CameraPositionPath stranger = *PathRecord(0);
    CameraPathFollower other;
    other.Start(nullptr, &stranger, Unit(), pivot, orbit);
    EXPECT_FALSE(other.IsRunning());
    // The unit goes: the path stops running and its steps stay.
    Unit()->loadState = kStreamUnitFree;
    EXPECT_FALSE(follower.IsRunning());
    EXPECT_EQ(follower.Record(), nullptr);
    // With no record to read, a step has to return without changing anything, even though dt is
    // not zero.
    follower.Step(nullptr, pivot, orbit, 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(follower.azimuthStep, 0.0f);
    // With the unit loaded again its state no longer explains a false answer, so the last check
    // depends on Stop. It also leaves the unit as TearDown expects to find it.
    Unit()->loadState = kStreamUnitLoaded;
    follower.Stop();
    EXPECT_FALSE(follower.IsRunning());
}

TEST_F(CameraPaths, StepsTurnAtTheLimitedSpeedTowardThePoint) {
    Load(Level(kCameraPathNearestToPivot));
    CameraPathFollower follower;
    const Matrix4 pivot = Pivot(0, 0, 300);
    // The camera straight behind the pivot on -y at distance 500, level.
    OrbitCoordinates orbit = CAMERA_OrbitCoordinates(pivot, Vector4(0, -500, 300, 0));
    follower.Start(nullptr, PathRecord(0), Unit(), pivot, orbit);
    const float dt = 1.0f / 30.0f;
    follower.Step(nullptr, pivot, orbit, dt);
    const OrbitCoordinates goal = CAMERA_OrbitCoordinates(pivot, follower.point);
    // The camera is on -y and the path point near +y, about half a turn apart, so the speed limit
    // decides the step: 90 * 0.0174533 / 30 is about 0.0524 radians. Either way round is possible,
    // so the size and the sign are checked apart.
    EXPECT_NEAR(std::fabs(follower.azimuthStep), 90.0f * kDeg * dt, 1e-6f) << "3 degrees a frame at most";
    EXPECT_GT(follower.azimuthStep * qel::AngleWrapPi(goal.azimuth - orbit.azimuth), 0.0f) << "toward the point";
    // The goal is about 400 from the pivot and the camera 500, so the step is inward, and 300 / 30
    // limits it to 10 of the 100 units to go.
    EXPECT_NEAR(follower.distanceStep, goal.distance - orbit.distance > 0 ? 10.0f : -10.0f, 1e-4f);
    // The total counts turning in either direction as positive. Start added nothing to it, so
    // after one step it equals that step's size.
    EXPECT_FLOAT_EQ(follower.travelledAzimuth, std::fabs(follower.azimuthStep));
}

TEST_F(CameraPaths, MarkupKindsNeedACameraMarkupAndFollowThePlayersProgress) {
    datagen::LevelSpec spec = Level(kCameraPathMarkupProgress);
    // Copied from the first path so that the three differ only in how they turn the player's
    // progress into a place on the line.
    datagen::CameraPositionPathSpec reversed = spec.cameraPositionPaths[0];
    reversed.record.kind = kCameraPathMarkupReversed;
    datagen::CameraPositionPathSpec listed = spec.cameraPositionPaths[0];
    listed.record.kind = kCameraPathMarkupListed;
    // These are indices into the level's markup, so the level also needs the three markup items
    // added below.
    listed.listedMarkup = {0, 1, 2};
    spec.cameraPositionPaths.push_back(reversed);
    spec.cameraPositionPaths.push_back(listed);
    spec.markup.resize(3);
    Load(spec);
    test_players::SetPlayers(1);
    Player* player = PlayerManager::GetPlayer(0);
    const Matrix4 pivot = Pivot(0, 0, 0);
    const OrbitCoordinates orbit{500.0f, 1.5f, 0.0f};

    CameraPathFollower follower;
    follower.Start(player, PathRecord(0), Unit(), pivot, orbit);
    // A path can be running and yet not started: without a camera markup there is no progress to
    // read, so no point is chosen and the next step does not turn.
    EXPECT_EQ(follower.started, 0) << "no camera markup: the point stays";
    follower.Step(player, pivot, orbit, 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(follower.azimuthStep, 0.0f);

    const MarkupRecord* records = Unit()->level->markupBoxes.first.Get();
    MarkupItem item;
    // The listed kind looks for the item's shape among the records its list names, so the item has
    // to point at the unit's own second record.
    item.shape = const_cast<MarkupRecord*>(&records[1]);
    item.segmentCount = 2;
    host.markup = &item;
    player->m_support = &item;
    // The position counts in segments of the item: 0.5 over 2 segments is 0.25, which gives x =
    // -400 + 0.25 * 800 = -200. The reversed kind uses 1 - 0.25 = 0.75 and lands at 200. For the
    // listed kind the second of three items stands halfway through the list, hence 0.
    player->supportPosition = 0.5f;   // a quarter of the item
    struct Case {
        int32_t path;
        float x;
    } cases[] = {
        {0, -200.0f},   // fraction 0.25 of the line
        {1, 200.0f},    // reversed: 0.75
        {2, 0.0f},      // listed second of three: 0.5
    };
    for (const Case& c : cases) {
        // A new follower for each case, so that no point or started flag carries over from the one
        // before.
        CameraPathFollower f;
        f.Start(player, PathRecord(c.path), Unit(), pivot, orbit);
        EXPECT_EQ(f.started, 1) << c.path;
        EXPECT_NEAR(f.point.x, c.x, 1e-3f) << c.path;
    }
    // An item the list does not name: the first key.
    MarkupRecord unlisted{};
    item.shape = &unlisted;
    CameraPathFollower f;
    f.Start(player, PathRecord(2), Unit(), pivot, orbit);
    EXPECT_NEAR(f.point.x, -400.0f, 1e-3f);
    // The item is a local that ends with this test, while the player lives until TearDown destroys
    // it, so the pointer has to be dropped here.
    player->m_support = nullptr;
}

TEST_F(CameraPaths, TheAttachBlendArrivesAtItsPointWhenItsTimeEnds) {
    Load(Level(kCameraPathNearestToPivot));
    CameraPathFollower follower;
    const Matrix4 pivot = Pivot(0, 0, 0);
    OrbitCoordinates orbit{500.0f, 1.2f, -1.0f};
    follower.Start(nullptr, PathRecord(0), Unit(), pivot, orbit);
    const Vector4 goalPoint(0, 300, 100, 0);
    // The goal is about 316 from the pivot (the root of 300² + 100²) and the camera starts at 500.
    // Covering 184 in half a second is faster than the record's 300 a second, so the blend is not
    // held to the path's speed limit.
    follower.BeginAttachBlend(goalPoint, 0.5f);
    // One sixteenth is exact in binary, so eight steps add up to exactly 0.5 and the blend ends on
    // the eighth. With a step such as 1/30, rounding could move the end by a step.
    const float dt = 0.0625f;
    for (int32_t k = 0; k < 8; ++k) {
        ASSERT_EQ(follower.blending, 1) << k;
        follower.Step(nullptr, pivot, orbit, dt);
        // Step leaves the orbit it is given alone and only fills in the three changes. They are
        // added here so that the next step measures what is left from where the camera now is.
        orbit.azimuth += follower.azimuthStep;
        orbit.inclination += follower.inclinationStep;
        orbit.distance += follower.distanceStep;
    }
    EXPECT_EQ(follower.blending, 0);
    const OrbitCoordinates goal = CAMERA_OrbitCoordinates(pivot, goalPoint);
    EXPECT_NEAR(orbit.azimuth, goal.azimuth, 1e-4f);
    EXPECT_NEAR(orbit.inclination, goal.inclination, 1e-4f);
    EXPECT_NEAR(orbit.distance, goal.distance, 1e-2f);
}

TEST_F(CameraPaths, TheLookPathFollowsTheGroupPointUnlessItsRecordHoldsIt) {
    datagen::LevelSpec spec = Level(kCameraPathNearestToPivot);
    datagen::CameraLookPathSpec held = spec.cameraLookPaths[0];
    held.record.holdWord = 1;
    spec.cameraLookPaths.push_back(held);
    Load(spec);
    const LevelList<CameraLookPathRecord> looks = LevelRecord_CameraLookPaths(Unit()->level, Unit()->levelSize);
    CameraLookPath look;
    look.Start(&looks.first.Get()[0], Unit(), Vector4(-100, 0, 0, 0));
    ASSERT_TRUE(look.IsRunning());
    EXPECT_NEAR(look.point.x, -80.0f, 5.0f) << "nearest, then 20 along the spline";
    // The look path searches again on each step: nearest to x = 300, then the record's offset of
    // 20, gives 320.
    look.Step(Vector4(300, 0, 0, 0));
    EXPECT_NEAR(look.point.x, 320.0f, 5.0f);
    CameraLookPath hold;
    // Set before Start, so finding it unchanged shows that starting a held path does not place the
    // point.
    hold.point = Vector4(1, 2, 3, 0);
    hold.Start(&looks.first.Get()[1], Unit(), Vector4(-100, 0, 0, 0));
    ASSERT_TRUE(hold.IsRunning());
    EXPECT_FLOAT_EQ(hold.point.x, 1.0f) << "a held look path keeps its point";
    // The look path depends on its unit's state in the same way as the position path.
    Unit()->loadState = kStreamUnitFree;
    EXPECT_FALSE(look.IsRunning());
    Unit()->loadState = kStreamUnitLoaded;
}

TEST(CameraLevelLists, TheDemoStartUnitCarriesOnePathOfEachAndItsCameraRequest) {
    LoadedSection demo(datagen::BuildLevelSection(datagen::DemoStartLevel()));
    std::string why;
    ASSERT_TRUE(LevelRecord_Check(demo.As<LevelRecord>(), demo.Size(), &why)) << why;
    const auto paths = LevelRecord_CameraPositionPaths(demo.As<LevelRecord>(), demo.Size());
    const auto looks = LevelRecord_CameraLookPaths(demo.As<LevelRecord>(), demo.Size());
    ASSERT_EQ(paths.count, 1u);
    ASSERT_EQ(looks.count, 1u);
    EXPECT_EQ(paths.first->kind, kCameraPathNearestToPivot);
    EXPECT_EQ(paths.first->keyCount, 3u);
    EXPECT_EQ(looks.first->keyCount, 2u);
    const auto focus = LevelRecord_CameraFocusPoints(demo.As<LevelRecord>(), demo.Size());
    ASSERT_EQ(focus.count, 1u);
    // The flags are compared as a whole word, so an extra flag in the demo level fails as surely
    // as a missing one.
    EXPECT_EQ(focus.first->flags, kFocusPointEnabled | kFocusPointPlayerInRadius);
    EXPECT_FLOAT_EQ(focus.first->activationRadius, 3000.0f);
    // The unit's request: one command, the target-focus weight 0.5.
    const CameraRequest* request = LevelRecord_CameraRequest(demo.As<LevelRecord>(), demo.Size());
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->entryCount, 1u);
    EXPECT_EQ(request->entries->type, 11);
    float weight = 0.0f;
    // The payload is made of raw words whose meaning depends on the entry's type, so the float is
    // taken out by copying its bytes.
    std::memcpy(&weight, &request->entries->payload[0], sizeof weight);
    EXPECT_FLOAT_EQ(weight, 0.5f);
    // One anchor, looking at the player, blended into, with a distance limit.
    const auto anchors = LevelRecord_CameraAnchors(demo.As<LevelRecord>(), demo.Size());
    ASSERT_EQ(anchors.count, 1u);
    EXPECT_EQ(anchors.first->flags, kAnchorLookAtFocus | kAnchorBlendIn | kAnchorDistanceLimit);
    EXPECT_FLOAT_EQ(anchors.first->distanceLimit, 3000.0f);
    const auto follow = LevelRecord_CameraFollowPaths(demo.As<LevelRecord>(), demo.Size());
    ASSERT_EQ(follow.count, 1u);
    EXPECT_EQ(follow.first->pointCount, 2u);
}

TEST(CameraLevelLists, TheCheckBoundsEveryListAndAnOlderRecordHasNone) {
    datagen::LevelSpec spec;
    datagen::CameraPositionPathSpec path;
    path.record.kind = kCameraPathMarkupListed;
    path.keys = Line();
    path.forces.resize(2);
    path.listedMarkup = {0};
    spec.markup.resize(1);
    spec.cameraPositionPaths = {path};
    datagen::CameraLookPathSpec look;
    look.keys = Line();
    spec.cameraLookPaths = {look};
    // Kept as the undamaged source. Each block below loads its own copy, so a count spoiled in one
    // case does not reach the next.
    const datagen::ResSectionSpec good = datagen::BuildLevelSection(spec);
    std::string why;
    {
        LoadedSection loaded(good);
        ASSERT_TRUE(LevelRecord_Check(loaded.As<LevelRecord>(), loaded.Size(), &why)) << why;
        EXPECT_EQ(LevelRecord_CameraPositionPaths(loaded.As<LevelRecord>(), loaded.Size()).count, 1u);
        EXPECT_EQ(LevelRecord_CameraLookPaths(loaded.As<LevelRecord>(), loaded.Size()).count, 1u);
        // A record written before the lists (304 bytes) loads with none.
        EXPECT_EQ(LevelRecord_CameraPositionPaths(loaded.As<LevelRecord>(), 304).count, 0u);
        EXPECT_EQ(LevelRecord_CameraLookPaths(loaded.As<LevelRecord>(), 324).count, 0u);
    }
    // Each count grown past what the section holds is refused.
    struct Case {
        const char* what;
        uint32_t field;   // offset of the count word, from the first path or look record
        bool look;
        const char* why;
    } cases[] = {
        {"keys", offsetof(CameraPositionPath, keyCount), false, "camera position path keys outside the level"},
        {"forces", offsetof(CameraPositionPath, forceCount), false, "camera position path forces outside the level"},
        {"look keys", offsetof(CameraLookPathRecord, keyCount), true, "camera look path keys outside the level"},
    };
    for (const Case& c : cases) {
        LoadedSection bad(good);
        auto* level = bad.As<LevelRecord>();
        uint8_t* record = c.look ? reinterpret_cast<uint8_t*>(level->cameraLookPaths.first.Get())
                                 : reinterpret_cast<uint8_t*>(level->cameraPositionPaths.first.Get());
        // This count is far beyond the section, and it also tests the arithmetic: times any
        // element size that is a multiple of 16 it wraps to 0 in 32 bits, so a check that
        // multiplied in 32 bits would let it through.
        const uint32_t huge = 0x10000000u;
        std::memcpy(record + c.field, &huge, 4);
        EXPECT_FALSE(LevelRecord_Check(level, bad.Size(), &why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    {
        LoadedSection bad(good);
        auto* level = bad.As<LevelRecord>();
        // For the listed kind the word is the arena offset of the list, so the reference is
        // rebuilt from it to reach the list's own count.
        const auto list = qel::Ref32<CameraPathMarkupList>::FromOffset(level->cameraPositionPaths.first->offsetOrList);
        list->count = 0x10000000u;
        EXPECT_FALSE(LevelRecord_Check(level, bad.Size(), &why));
        EXPECT_EQ(why, "camera position path markup list outside the level");
    }
    {
        LoadedSection bad(good);
        // Here the list of paths itself is too long, not an array inside one path, and the reason
        // given tells the two apart.
        bad.As<LevelRecord>()->cameraPositionPaths.count = 1000;
        EXPECT_FALSE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why));
        EXPECT_EQ(why, "camera position paths outside the level");
    }
    {
        // The unit's request: its entries and mode word inside the level;
        // a record ending before it has none.
        datagen::LevelSpec withRequest = spec;
        withRequest.cameraRequest.entries.resize(2);
        LoadedSection loaded(datagen::BuildLevelSection(withRequest));
        auto* level = loaded.As<LevelRecord>();
        ASSERT_TRUE(LevelRecord_Check(level, loaded.Size(), &why)) << why;
        ASSERT_NE(LevelRecord_CameraRequest(level, loaded.Size()), nullptr);
        EXPECT_EQ(LevelRecord_CameraRequest(level, loaded.Size())->entryCount, 2u);
        // A record that ends 23 bytes into the request holds only part of it, and that counts as
        // having no request.
        EXPECT_EQ(LevelRecord_CameraRequest(level, offsetof(LevelRecord, cameraRequest) + 23), nullptr);
        level->cameraRequest.entryCount = 0x10000000u;
        EXPECT_FALSE(LevelRecord_Check(level, loaded.Size(), &why));
        EXPECT_EQ(why, "the unit's camera request entries outside the level");
        // The good count goes back first, so that the next refusal can come only from the mode
        // reference.
        level->cameraRequest.entryCount = 2;
        // Refers to the first byte after the section, the nearest offset that is already outside,
        // so a bound that is off by one would be caught.
        level->cameraRequest.mode = qel::Ref32<const int32_t>::FromOffset(qel::ArenaOffsetOf(level) + loaded.Size());
        EXPECT_FALSE(LevelRecord_Check(level, loaded.Size(), &why));
        EXPECT_EQ(why, "the unit's camera request mode outside the level");
    }
    {
        // From here on spec itself grows: each block adds one more kind of list and keeps the
        // earlier ones, so the later sections pass the check with all of them together.
        spec.cameraFocusPoints.resize(2);
        LoadedSection bad(datagen::BuildLevelSection(spec));
        ASSERT_TRUE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why)) << why;
        EXPECT_EQ(LevelRecord_CameraFocusPoints(bad.As<LevelRecord>(), 332).count, 0u) << "an older record has none";
        bad.As<LevelRecord>()->cameraFocusPoints.count = 1000;
        EXPECT_FALSE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why));
        EXPECT_EQ(why, "camera focus points outside the level");
    }
    {
        spec.cameraAnchors.resize(2);
        LoadedSection bad(datagen::BuildLevelSection(spec));
        ASSERT_TRUE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why)) << why;
        EXPECT_EQ(LevelRecord_CameraAnchors(bad.As<LevelRecord>(), bad.Size()).count, 2u);
        // The sizes used for older records rise from block to block, 332, 364, 372 and 380, as
        // each later list lies further into the record. A list the record is too short for reads
        // as empty instead of being taken from the bytes behind it.
        EXPECT_EQ(LevelRecord_CameraAnchors(bad.As<LevelRecord>(), 364).count, 0u) << "an older record has none";
        bad.As<LevelRecord>()->cameraAnchors.count = 1000;
        EXPECT_FALSE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why));
        EXPECT_EQ(why, "camera anchors outside the level");
    }
    {
        spec.cameraSplines.resize(2);
        LoadedSection bad(datagen::BuildLevelSection(spec));
        ASSERT_TRUE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why)) << why;
        EXPECT_EQ(LevelRecord_CameraSplines(bad.As<LevelRecord>(), bad.Size()).count, 2u);
        EXPECT_EQ(LevelRecord_CameraSplines(bad.As<LevelRecord>(), 372).count, 0u) << "an older record has none";
        bad.As<LevelRecord>()->cameraSplines.count = 1000;
        EXPECT_FALSE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why));
        EXPECT_EQ(why, "camera splines outside the level");
    }
    {
        datagen::CameraFollowPathSpec follow;
        // The follow path needs real points, so that its point count is good before it is spoiled
        // below.
        follow.points = Line();
        spec.cameraFollowPaths = {follow};
        LoadedSection bad(datagen::BuildLevelSection(spec));
        ASSERT_TRUE(LevelRecord_Check(bad.As<LevelRecord>(), bad.Size(), &why)) << why;
        EXPECT_EQ(LevelRecord_CameraFollowPaths(bad.As<LevelRecord>(), 380).count, 0u) << "an older record has none";
        auto* level = bad.As<LevelRecord>();
        level->cameraFollowPaths.first.Get()->pointCount = 0x10000000u;
        EXPECT_FALSE(LevelRecord_Check(level, bad.Size(), &why));
        EXPECT_EQ(why, "camera follow path points outside the level");
        // The spoiled point count is still in place, yet the reason now names the list. The list's
        // bounds are therefore checked before the paths in it are read, which keeps the check from
        // walking records that lie outside the section.
        level->cameraFollowPaths.count = 1000;
        EXPECT_FALSE(LevelRecord_Check(level, bad.Size(), &why));
        EXPECT_EQ(why, "camera follow paths outside the level");
    }
}

}  // namespace
