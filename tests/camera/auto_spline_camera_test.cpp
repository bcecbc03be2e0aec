// The auto-spline camera on laid-out camera splines: the spline player in
// time, with easing and at a speed; the keys' and look-at points' events
// (pause, script event, chain, field-of-view blends); the once-a-run done
// notification; the keys' rotations and the look-at turn; the level check
// of the splines' parts; and requests flying the demo unit's spline and
// placing its anchor and follow-path cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera_manager.h"
#include "camera/camera_request.h"
#include "camera/spline_cameras.h"
#include "core/debug/trace.h"
#include "data/objects/loaded_section.h"
#include "datagen/camera_level_writer.h"
#include "datagen/camera_settings_writer.h"
#include "game_camera_fixture.h"
#include "loaded_camera_unit.h"
#include "support/dtp_items.h"

namespace {

using game_camera_fixture::kDt;
using qel::Vector4;

// The fixture's hero and the loaded unit both use this id, so references made with Ref resolve to
// the splines placed by the test.
constexpr int32_t kUnit = 9;
// Degrees to radians: records and events give the field of view in degrees, GetFov answers in
// radians.
constexpr float kRad = 0.01745329f;

// Unit in the low 16 bits, spline index in the high 16: Ref(1) is 0x00010009.
uint32_t Ref(int32_t index) { return static_cast<uint32_t>(kUnit) | static_cast<uint32_t>(index) << 16; }

// An event's value is a 32-bit word that holds an index for some kinds and a float for others;
// this gives the float's bit pattern to store there.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}

// Keys along x, 1,000 apart, at `times`; tangents along the line (so the
// curve is the straight line between keys).
datagen::CameraSplinePartsSpec Line(const std::vector<float>& times) {
    datagen::CameraSplinePartsSpec parts;
    for (size_t i = 0; i < times.size(); ++i)
        parts.keys.push_back(datagen::SplineKey(1000.0f * static_cast<float>(i), 0.0f, 500.0f, times[i], 1000.0f));
    return parts;
}

// Writes the player's callbacks down as words, so a test can compare their order and number in one
// go.
struct Recorder : ICameraSplineListener {
    void OnSplineStarted(CameraSplinePlayer*) override { log.push_back("start"); }
    void OnSplinePointReached(CameraSplinePlayer*, int32_t point) override {
        log.push_back("point " + std::to_string(point));
    }
    void OnSplineResumed(CameraSplinePlayer*) override { log.push_back("resume"); }
    void OnSplineFinished(CameraSplinePlayer*) override { log.push_back("finish"); }
    std::vector<std::string> log;
};

class AutoSplineTest : public game_camera_fixture::GameCameraFixture {
protected:
    void SetUp() override {
        GameCameraFixture::SetUp();
        hero.instance.streamUnitID = kUnit;
    }
    void TearDown() override {
        // The trace switch is global, so it is cleared here too in case a test ended with it on.
        qel::SetTraceSwitch(nullptr);
        GameCameraFixture::TearDown();
    }
    // Splines 0.. of the unit: one record each (60 degrees), with its parts.
    void Place(const std::vector<datagen::CameraSplinePartsSpec>& parts,
               const std::vector<CameraSplineRecord>& records = {}) {
        datagen::LevelSpec spec;
        for (size_t i = 0; i < parts.size(); ++i) {
            CameraSplineRecord record = i < records.size() ? records[i] : CameraSplineRecord{};
            // A zero field of view counts as not set and becomes 60 degrees, so a test can fill in
            // just the members it is about.
            if (record.fov == 0.0f) record.fov = 60.0f;
            spec.cameraSplines.push_back(record);
        }
        spec.cameraSplineParts = parts;
        unit.Load(spec);
    }
    // Looked up at each call, because Place loads a new section and a reference kept from before
    // must not be used after it.
    static const CameraSplineRecord& Record(int32_t index) {
        return *reinterpret_cast<const CameraSplineRecord*>(CAMERA_FindSplineRecord(kUnit, index));
    }
    AutoSplineCamera& Spline() { return manager->AutoSpline(); }
    // Updates the spline camera directly, without the manager; the two tests that send requests
    // update the manager instead.
    void Frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) Spline().Update();
    }
    // What the spline camera traced while `run` ran.
    template <class F>
    std::string Traced(F run) {
        // The switch is on for the length of the call alone, so what the test does between two
        // Traced calls does not appear in either text.
        qel::SetTraceSwitch("camspline");
        testing::internal::CaptureStderr();
        run();
        std::string out = testing::internal::GetCapturedStderr();
        qel::SetTraceSwitch(nullptr);
        return out;
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    LoadedCameraUnit unit{0, kUnit};
};

// ---- The spline player ----

TEST_F(AutoSplineTest, TimedPlayerReachesEachPointAtItsTimeAndPassesSegmentsThatTakeNoTime) {
    // The final key is reported as "finish" and not as a point. Arriving exactly on its time is
    // not enough: 12 steps make 3.0 s and the player is still active, the 13th ends it.
    struct Case {
        std::vector<float> times;
        int32_t steps;   // of 0.25 s
        std::vector<std::string> log;
        int32_t state;
    } cases[] = {
        {{0, 1, 3}, 3, {"start"}, CameraSplinePlayer::kActive},
        {{0, 1, 3}, 5, {"start", "point 1"}, CameraSplinePlayer::kActive},
        {{0, 1, 3}, 12, {"start", "point 1"}, CameraSplinePlayer::kActive},
        {{0, 1, 3}, 13, {"start", "point 1", "finish"}, CameraSplinePlayer::kDone},
        // Times that do not increase: such a segment is passed at once.
        {{0, 0, 2}, 1, {"start", "point 1"}, CameraSplinePlayer::kActive},
        {{0, 2, 2}, 9, {"start", "point 1", "finish"}, CameraSplinePlayer::kDone},
        {{0, 2, 1}, 9, {"start", "point 1", "finish"}, CameraSplinePlayer::kDone},
        // One key holds there and ends.
        {{0}, 1, {"start", "finish"}, CameraSplinePlayer::kDone},
    };
    for (const Case& c : cases) {
        Place({Line(c.times)});
        CameraSplinePlayer player;
        Recorder recorder;
        // Set before Start, otherwise the "start" entry would be lost.
        player.SetListener(&recorder);
        ASSERT_TRUE(player.BuildFromPositionSpline(Record(0)));
        player.Start();
        for (int32_t i = 0; i < c.steps; ++i) player.Advance(0.25f);
        EXPECT_EQ(recorder.log, c.log) << c.times.size() << " keys, " << c.steps << " steps";
        EXPECT_EQ(player.State(), c.state) << c.steps;
        if (c.state == CameraSplinePlayer::kDone) {
            EXPECT_NEAR(player.CurrentPoint().x, 1000.0f * static_cast<float>(c.times.size() - 1), 1e-3f);
            // When the player is done, the segment number is the index of the last key, one more
            // than the last real segment.
            EXPECT_EQ(player.Segment(), static_cast<int32_t>(c.times.size()) - 1);
        }
    }
    // Halfway through the long segment of 0, 1, 3, and its duration rescaled.
    Place({Line({0, 1, 3})});
    CameraSplinePlayer player;
    ASSERT_TRUE(player.BuildFromPositionSpline(Record(0)));
    player.Start();
    // Eight steps are 2 s, the middle of the segment from 1 s to 3 s, hence x = 1500 between the
    // keys at 1000 and 2000.
    for (int32_t i = 0; i < 8; ++i) player.Advance(0.25f);
    EXPECT_NEAR(player.CurrentPoint().x, 1500.0f, 1e-2f);
    EXPECT_FLOAT_EQ(player.GetDuration(), 3.0f);
    // Doubles the duration, which until now was the last key's time.
    player.SetDuration(6.0f);
    EXPECT_FLOAT_EQ(player.GetDuration(), 6.0f);
}

TEST_F(AutoSplineTest, EasedPlayerFollowsTheSegmentsCurveAndASpeedPlayerMovesAtItsSpeed) {
    // Easing that holds the first half of each segment at its start.
    datagen::CameraSplinePartsSpec eased = Line({0, 2});
    // The 64 samples are 0 up to index 32 and then climb evenly: index 63 gives 31 * 65535 / 31 =
    // 65535, the end of the segment.
    for (int32_t i = 0; i < 64; ++i)
        eased.keys[0].key.easing[i] = i < 32 ? 0 : static_cast<uint16_t>((i - 32) * 65535 / 31);
    CameraSplineRecord easedRecord{};
    easedRecord.timeMode = kSplinePositionEased;
    CameraSplineRecord speedRecord{};
    speedRecord.timeMode = kSplinePositionSpeed;
    speedRecord.speed = 300.0f;
    // The second spline's keys all have time 0. In speed mode that must not matter, while a timed
    // player would pass those segments at once.
    Place({eased, Line({0, 0, 0})}, {easedRecord, speedRecord});

    CameraSplinePlayer player;
    ASSERT_TRUE(player.BuildFromPositionSpline(Record(0)));
    player.Start();
    // 0.75 s of 2 s is 0.375 of the segment, still in the flat half. Four more steps reach 0.875,
    // about three quarters up the ramp, so x is well past 500.
    for (int32_t i = 0; i < 3; ++i) player.Advance(0.25f);
    EXPECT_NEAR(player.CurrentPoint().x, 0.0f, 1e-3f) << "still on the flat of the curve";
    for (int32_t i = 0; i < 4; ++i) player.Advance(0.25f);
    EXPECT_GT(player.CurrentPoint().x, 500.0f);

    Recorder recorder;
    CameraSplinePlayer speed;
    speed.SetListener(&recorder);
    ASSERT_TRUE(speed.BuildFromPositionSpline(Record(1)));
    // In speed mode the duration is the speed itself.
    EXPECT_FLOAT_EQ(speed.GetDuration(), 300.0f);
    speed.Start();
    for (int32_t i = 0; i < 30; ++i) speed.Advance(kDt);
    // Each step stops within a unit of its share: at most 300 in a second.
    EXPECT_LE(speed.CurrentPoint().x, 300.0f + 1e-2f);
    // Losing up to about one unit in each of the 30 steps leaves around 270; the bound allows a
    // little more.
    EXPECT_GE(speed.CurrentPoint().x, 265.0f);
    EXPECT_NEAR(speed.Travelled(), speed.CurrentPoint().x, 1e-2f);
    // The frame limit keeps a player that stalls from hanging the test; 2000 units at 300 a second
    // need about 7 s of the 10 allowed.
    for (int32_t i = 0; i < 300 && speed.State() == CameraSplinePlayer::kActive; ++i) speed.Advance(kDt);
    EXPECT_EQ(recorder.log, (std::vector<std::string>{"start", "point 1", "finish"}));
    EXPECT_NEAR(speed.CurrentPoint().x, 2000.0f, 1e-2f);
}

TEST_F(AutoSplineTest, AnUnknownTimeModeOrNoKeysLeaveTheCameraWhereItIs) {
    CameraSplineRecord unknown{};
    unknown.timeMode = 1;
    // Spline 0 can be flown, spline 1 has no keys and spline 2 has a time mode that the player
    // does not know.
    Place({Line({0, 1}), datagen::CameraSplinePartsSpec{}, Line({0, 1})}, {CameraSplineRecord{}, CameraSplineRecord{}, unknown});
    CameraSplinePlayer player;
    EXPECT_FALSE(player.BuildFromPositionSpline(Record(2)));
    // Start on a player whose build failed must leave it idle.
    player.Start();
    EXPECT_EQ(player.State(), CameraSplinePlayer::kIdle);

    Spline().SetSpline(Ref(0));
    Frames(3);
    const Vector4 at = Spline().GetEyePoint();
    // Index 7 does not exist in the unit. All three must leave the eye where spline 0 had brought
    // it, and must not look like a finished run.
    for (int32_t index : {1, 2, 7}) {
        Spline().SetSpline(Ref(index));
        Frames(5);
        EXPECT_LT(std::fabs(Spline().GetEyePoint().x - at.x) + std::fabs(Spline().GetEyePoint().z - at.z), 1e-3f)
            << index;
        EXPECT_NE(Spline().PositionPlayer().State(), CameraSplinePlayer::kDone) << index;
    }
    // The loop ended with 7, yet 2 is still the current one: a spline that exists is taken even if
    // it cannot be flown.
    EXPECT_EQ(Spline().Spline(), Ref(2)) << "a reference that does not resolve is not taken";
}

// ---- Events ----

TEST_F(AutoSplineTest, APauseEventHoldsTheSplineAndItsRemainingEventsForItsTime) {
    datagen::CameraSplinePartsSpec parts = Line({0, 1, 3});
    // Kind 3 pauses for the seconds held in its value, kind 4 sends its value as a script event.
    // The order matters: the event comes after the pause and so has to wait for it.
    parts.keys[1].events = {CameraSplineEvent{3, Bits(2.0f), 0.0f}, CameraSplineEvent{4, 5u, 0.0f}};
    Place({parts});
    std::string traced = Traced([&] {
        Spline().SetSpline(Ref(0));
        // Key 1 lies at 1 s, which is 30 frames; the 31st steps past it and sets off the pause.
        Frames(31);
    });
    EXPECT_EQ(Spline().PositionPlayer().State(), CameraSplinePlayer::kPaused);
    EXPECT_EQ(Count(traced, "event"), 0u) << traced;
    const float x = Spline().GetEyePoint().x;
    // 58 frames stay just short of the 2 s pause, and the next 3 go beyond it.
    traced = Traced([&] { Frames(58); });
    EXPECT_EQ(Count(traced, "event"), 0u) << "still paused";
    EXPECT_NEAR(Spline().GetEyePoint().x, x, 1e-3f);
    traced = Traced([&] { Frames(3); });
    // The whole trace is compared, so the event that was held back must be sent exactly once.
    EXPECT_EQ(traced, "trace camspline event unit 9 index 0 value 5\n");
    EXPECT_EQ(Spline().PositionPlayer().State(), CameraSplinePlayer::kActive);
    Frames(2);
    EXPECT_GT(Spline().GetEyePoint().x, x);
}

TEST_F(AutoSplineTest, AChainTakesTheOtherSplineAndDropsTheRestAndAChainBackStops) {
    datagen::CameraSplinePartsSpec first = Line({0, 1, 3});
    // Kind 1 on a key chains to the spline whose index is its value. The event with value 9 stands
    // behind the chain and must never be sent.
    first.keys[1].events = {CameraSplineEvent{1, 1u, 0.0f}, CameraSplineEvent{4, 9u, 0.0f}};
    datagen::CameraSplinePartsSpec second = Line({0, 4});
    second.keys[0].events = {CameraSplineEvent{4, 2u, 0.0f}};
    // Splines 2 and 3 chain to each other at their first keys.
    datagen::CameraSplinePartsSpec a = Line({0, 1}), b = Line({0, 1});
    a.keys[0].events = {CameraSplineEvent{1, 3u, 0.0f}, CameraSplineEvent{4, 6u, 0.0f}};
    b.keys[0].events = {CameraSplineEvent{4, 7u, 0.0f}, CameraSplineEvent{1, 2u, 0.0f}, CameraSplineEvent{4, 8u, 0.0f}};
    Place({first, second, a, b});

    std::string traced = Traced([&] {
        Spline().SetSpline(Ref(0));
        Frames(32);
    });
    EXPECT_EQ(Spline().Spline(), Ref(1));
    EXPECT_EQ(traced, "trace camspline event unit 9 index 1 value 2\n") << "the rest of key 1 dropped";
    // The new spline starts from its first segment; the position reached on the old one is not
    // carried over.
    EXPECT_EQ(Spline().PositionPlayer().Segment(), 0);

    // No frame runs here: the events of the first key are handled inside SetSpline. Spline 2
    // chains to 3 before its value 6, spline 3 sends 7, and its chain back to 2 ends the handling
    // before 8. Without that stop the two would chain to each other for ever.
    traced = Traced([&] { Spline().SetSpline(Ref(2)); });
    EXPECT_EQ(Spline().Spline(), Ref(3));
    EXPECT_EQ(traced, "trace camspline event unit 9 index 3 value 7\n");
    EXPECT_EQ(Spline().PositionPlayer().State(), CameraSplinePlayer::kActive);
}

TEST_F(AutoSplineTest, TheDoneEventIsSentOncePerRunAtTheEndOrWhenTheCameraIsLeftFirst) {
    Place({Line({0, 1})});
    std::string traced = Traced([&] {
        Spline().SetSpline(Ref(0));
        Frames(10);
        // Ten frames are a third of the spline's second, so leaving the camera is what sends the
        // notification. Neither the second call nor the frames that run past the end may send
        // another.
        Spline().Deactivate(nullptr);
        Spline().Deactivate(nullptr);
        Frames(40);
    });
    EXPECT_EQ(traced, "trace camspline done unit 9 index 0\n");
    traced = Traced([&] {
        // Reset starts a new run, which may notify once more. This time the end of the spline
        // sends it and Deactivate adds nothing.
        Spline().Reset();
        Frames(40);
        Spline().Deactivate(nullptr);
    });
    EXPECT_EQ(traced, "trace camspline done unit 9 index 0\n");
    EXPECT_EQ(Spline().PositionPlayer().State(), CameraSplinePlayer::kDone);
}

// ---- Pose and field of view ----

TEST_F(AutoSplineTest, KeysTurnTheCameraByTheirRotationsAndALookAtSplineTurnsItToItsPoint) {
    datagen::CameraSplinePartsSpec parts = Line({0, 2});
    // A quarter turn about z at the second key.
    parts.keys[1].key.rotation[2] = std::sin(0.25f * 3.1415927f);
    parts.keys[1].key.rotation[3] = std::cos(0.25f * 3.1415927f);
    parts.hasTransform = true;
    // Element 12 is the x translation of the 4 by 4 transform, which shifts every eye point of the
    // spline.
    parts.transform[12] = 100.0f;   // the base position 100 along x
    Place({parts});
    Spline().SetSpline(Ref(0));
    EXPECT_NEAR(Spline().GetEyePoint().x, 100.0f, 1e-3f);
    EXPECT_NEAR(Spline().GetCameraTransform().m[0][0], 1.0f, 1e-5f);
    // One second of two: 100 for the base plus half of 1000 gives 600, and half the quarter turn
    // is 45 degrees, whose sine and cosine are both the root of one half.
    Frames(30);
    EXPECT_NEAR(Spline().GetEyePoint().x, 600.0f, 1.0f);
    EXPECT_NEAR(std::fabs(Spline().GetCameraTransform().m[0][0]), std::sqrt(0.5f), 1e-3f) << "halfway";
    EXPECT_NEAR(std::fabs(Spline().GetCameraTransform().m[0][1]), std::sqrt(0.5f), 1e-3f);
    Frames(31);
    EXPECT_NEAR(Spline().GetCameraTransform().m[0][0], 0.0f, 1e-4f) << "the last key's rotation";
    EXPECT_NEAR(Spline().GetFov(), 60.0f * kRad, 1e-5f);

    // Looking at a point 1,000 along y from the start, 500 below the keys.
    datagen::CameraSplinePartsSpec looking = Line({0, 2});
    // Both look-at points have the same position, so the target stands still while the eye moves
    // along x and the direction changes through the eye alone.
    for (int32_t i = 0; i < 2; ++i) {
        datagen::CameraSplineLookAtSpec point;
        point.point.position[1] = 1000.0f;
        point.point.time = 2.0f * static_cast<float>(i);
        looking.lookAt.push_back(point);
    }
    CameraSplineRecord record{};
    record.hasLookAt = 1;
    record.lookAtTimeMode = kSplineLookAtTimed;
    Place({looking}, {record});
    Spline().SetSpline(Ref(0));
    ASSERT_TRUE(Spline().HasLookAt());
    // Checks the start and then one second later. The eye goes from (0, 0, 500) to (500, 0, 500),
    // so the direction to (0, 1000, 0) gains an x part of -500 before it is scaled to length 1.
    for (int32_t frames : {0, 30}) {
        Frames(frames);
        const Vector4 eye = Spline().GetEyePoint();
        const qel::Matrix4& m = Spline().GetCameraTransform();
        const float dx = 0.0f - eye.x, dy = 1000.0f - eye.y, dz = 0.0f - eye.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        EXPECT_NEAR(m.m[2][0], dx / length, 1e-4f) << frames;
        EXPECT_NEAR(m.m[2][1], dy / length, 1e-4f) << frames;
        EXPECT_NEAR(m.m[2][2], dz / length, 1e-4f) << frames;
        // The first row must stay at right angles to the viewing direction in the third.
        EXPECT_NEAR(m.m[0][0] * m.m[2][0] + m.m[0][1] * m.m[2][1] + m.m[0][2] * m.m[2][2], 0.0f, 1e-4f);
    }
}

TEST_F(AutoSplineTest, LookAtEventsBlendTheFieldOfViewAwayAndBackAndPauseTheLookAt) {
    datagen::CameraSplinePartsSpec parts = Line({0, 4});
    for (int32_t i = 0; i < 3; ++i) {
        datagen::CameraSplineLookAtSpec point;
        point.point.position[0] = 1000.0f * static_cast<float>(i);
        point.point.position[1] = 1000.0f;
        point.point.time = static_cast<float>(i);
        parts.lookAt.push_back(point);
    }
    // Point 0: toward 30 degrees over 1 s; point 1: back over 0.5 s; point 2: a pause.
    parts.lookAt[0].events = {CameraSplineEvent{1, Bits(30.0f), 1.0f}};
    parts.lookAt[1].events = {CameraSplineEvent{2, Bits(0.5f), 0.0f}};
    parts.lookAt[2].events = {CameraSplineEvent{3, Bits(1.0f), 0.0f}};
    CameraSplineRecord record{};
    record.hasLookAt = 1;
    record.lookAtTimeMode = kSplineLookAtTimed;
    Place({parts}, {record});
    Spline().SetSpline(Ref(0));
    // Already blending before any frame, since the first point's events are handled when the
    // spline is set.
    EXPECT_EQ(Spline().FovBlendMode(), 1);
    // About half of the one-second blend from 60 to 30 degrees, hence 45; the tolerance of 0.02
    // radians covers one frame, which is 1 degree.
    Frames(16);
    EXPECT_NEAR(Spline().GetFov(), 45.0f * kRad, 0.02f);
    Frames(14);
    EXPECT_LT(Spline().GetFov(), 32.0f * kRad);
    Frames(2);
    EXPECT_EQ(Spline().FovBlendMode(), 2) << "point 1 blends back";
    // The blend back takes 0.5 s, 15 frames, so 18 are enough to finish it and return to the
    // record's own 60 degrees.
    Frames(18);
    EXPECT_EQ(Spline().FovBlendMode(), 0);
    EXPECT_NEAR(Spline().GetFov(), 60.0f * kRad, 1e-4f);
    // 80 frames in all, about 2.7 s: point 2 was passed at 2 s and its pause of 1 s is not over.
    Frames(30);
    EXPECT_EQ(Spline().LookAtPlayer().State(), CameraSplinePlayer::kPaused);
}

// ---- Level data ----

TEST_F(AutoSplineTest, TheLevelCheckRefusesSplinePartsOutsideTheUnitOrAChainToASplineItLacks) {
    datagen::LevelSpec spec;
    spec.cameraSplines.resize(1);
    datagen::CameraSplinePartsSpec parts = Line({0, 1});
    // The unit has one spline, so index 0 chains to itself and is valid, while the value 1 used
    // below is the first that the unit lacks.
    parts.keys[0].events = {CameraSplineEvent{1, 0u, 0.0f}};
    parts.lookAt.resize(1);
    parts.lookAt[0].events = {CameraSplineEvent{1, 0u, 1.0f}};
    parts.name = "checked";
    parts.hasTransform = true;
    spec.cameraSplineParts = {parts};
    // Each case damages one field of a correct section. The huge counts give byte sizes far beyond
    // 32 bits, so a product that wraps must not pass for a small one. The transform moved by 2
    // bytes is no longer aligned for floats and is refused with the same message. A null reason
    // marks a section that has to pass.
    struct Case {
        void (*spoil)(CameraSplineRecord&);
        const char* why;
    } cases[] = {
        {[](CameraSplineRecord&) {}, nullptr},
        {[](CameraSplineRecord& s) { s.keyCount = 0x10000000u; }, "camera spline keys outside the level"},
        {[](CameraSplineRecord& s) { s.lookAtCount = 0x01000000u; }, "camera spline look-at points outside the level"},
        {[](CameraSplineRecord& s) { const_cast<CameraSplinePositionKey*>(s.keys.Get())->eventCount = 0x100000u; },
         "camera spline events outside the level"},
        {[](CameraSplineRecord& s) { const_cast<CameraSplineEvent*>(s.keys.Get()->events.Get())->value = 1u; },
         "camera spline event chains to a spline the unit lacks"},
        {[](CameraSplineRecord& s) {
             // A look-at event of kind 1 is a blend, not a chain.
             const_cast<CameraSplineEvent*>(s.lookAt.Get()->events.Get())->value = Bits(40.0f);
         },
         nullptr},
        {[](CameraSplineRecord& s) { s.transform = qel::Ref32<const float>::FromOffset(s.transform.Offset() + 2); },
         "camera spline transform outside the level"},
    };
    for (const Case& c : cases) {
        // Laid out anew for each case, because spoiling writes into the section and must not carry
        // over to the next.
        LoadedSection section(datagen::BuildLevelSection(spec));
        auto* level = section.As<LevelRecord>();
        CameraSplineRecord& spline = *const_cast<CameraSplineRecord*>(level->cameraSplines.first.Get());
        c.spoil(spline);
        std::string why;
        EXPECT_EQ(LevelRecord_Check(level, section.Size(), &why), c.why == nullptr) << why;
        if (c.why != nullptr) EXPECT_EQ(why, c.why);
    }
}

TEST_F(AutoSplineTest, ARequestFliesTheDemoUnitsSplineAndItsMiddleKeySendsItsEvent) {
    datagen::LevelSpec spec;
    datagen::AddDemoCameraLists(spec);
    unit.Load(spec);
    ASSERT_EQ(Record(0).keyCount, 3u);
    EXPECT_FLOAT_EQ(Record(0).keys.Get()[2].time, 3.0f);
    // Request and entry come from the engine's allocator and stay allocated until all updates have
    // run.
    auto* request =
        static_cast<CameraRequest*>(qel::GetDefaultAllocator()->Alloc(sizeof(CameraRequest), qel::kMemTagMisc));
    auto* entry = static_cast<CameraRequestEntry*>(
        qel::GetDefaultAllocator()->Alloc(sizeof(CameraRequestEntry), qel::kMemTagMisc));
    *request = CameraRequest{};
    *entry = CameraRequestEntry{};
    entry->type = kCameraEntryAutoSpline;
    request->entries = entry;
    request->entryCount = 1;
    // The entry names no settings of its own, so this default of the player is what the camera
    // must report.
    hero.data->autoSplineCameraSettingsId = 77;
    const std::string traced = Traced([&] {
        manager->HandleCameraRequest(request);
        // 150 frames are 5 s, enough to fly the 3 s spline to its end and to show that "done" is
        // not repeated afterwards.
        for (int32_t i = 0; i < 150; ++i) manager->Update();
    });
    qel::GetDefaultAllocator()->Free(entry);
    qel::GetDefaultAllocator()->Free(request);
    ASSERT_NE(manager->GetCurrentCamera(), nullptr);
    EXPECT_EQ(manager->GetCurrentCamera()->GetMode(), kCameraModeAutoSpline);
    EXPECT_EQ(Spline().Spline(), Ref(0));
    EXPECT_EQ(Spline().GetSettingsId(), 77) << "the player's default auto-spline settings";
    EXPECT_EQ(Count(traced, "trace camspline event unit 9 index 0 value 1\n"), 1u) << traced;
    EXPECT_EQ(Count(traced, "done"), 1u) << "the three seconds are over" << traced;
    EXPECT_NEAR(Spline().GetEyePoint().x, 500.0f, 1e-2f);
    EXPECT_NEAR(Spline().GetFov(), 60.0f * kRad, 1e-5f);
}

TEST_F(AutoSplineTest, RequestsPlaceTheDemoUnitsAnchorAndFollowPathCameras) {
    datagen::LevelSpec spec;
    datagen::AddDemoCameraLists(spec);
    unit.Load(spec);
    // The demo's anchored settings, and a mode-15 copy as the follow default.
    constexpr uint32_t kAnchoredId = 0x0C21, kFollowId = 0x0C22;
    datagen::SectionLayout anchored = datagen::LayOutAnchoredCameraSettings(datagen::DemoAnchoredCameraSettings());
    ASSERT_TRUE(testsupport::LoadDtpItem(kAnchoredId, kCameraSettingsItemSubType, anchored.Data().data(),
                                         static_cast<uint32_t>(anchored.Data().size())));
    // Overwrites the mode at the start of the header after the first item is loaded, so the second
    // item has the same settings under the follow mode.
    anchored.Put(offsetof(AnchoredCameraSettings, header), static_cast<int32_t>(kCameraModeFollowSpline));
    ASSERT_TRUE(testsupport::LoadDtpItem(kFollowId, kCameraSettingsItemSubType, anchored.Data().data(),
                                         static_cast<uint32_t>(anchored.Data().size())));
    hero.data->anchoredCameraSettingsId = static_cast<int32_t>(kAnchoredId);
    hero.data->followSplineCameraSettingsId = static_cast<int32_t>(kFollowId);
    hero.Stand(0.0f, 0.0f, 0.0f);

    // One zeroed block holds all three parts: the request at 0, the mode word at 32 and the entry
    // at 40. A single Free at the end releases them together.
    auto* block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(64, qel::kMemTagMisc));
    std::memset(block, 0, 64);
    auto* request = reinterpret_cast<CameraRequest*>(block);
    auto* mode = reinterpret_cast<int32_t*>(block + 32);
    auto* entry = reinterpret_cast<CameraRequestEntry*>(block + 40);
    *mode = kCameraModeAnchored;
    // This request names its camera through a pointer to a mode; the second one below uses an
    // entry list instead, so both ways are covered.
    request->kind = 1;
    request->mode = mode;
    request->restore = 1;
    manager->HandleCameraRequest(request);
    for (int32_t i = 0; i < 40; ++i) manager->Update();
    ASSERT_NE(manager->GetCurrentCamera(), nullptr);
    EXPECT_EQ(manager->GetCurrentCamera()->GetMode(), kCameraModeAnchored);
    EXPECT_LT(game_camera_fixture::Distance(manager->Anchored().GetEyePoint(), Vector4(0, -1000, 400, 0)), 1e-2f);

    *request = CameraRequest{};
    // The entry's other members are still zero from the memset, so the type alone decides what is
    // asked for.
    entry->type = kCameraEntryFollowSpline;
    request->entries = entry;
    request->entryCount = 1;
    manager->HandleCameraRequest(request);
    for (int32_t i = 0; i < 40; ++i) manager->Update();
    EXPECT_EQ(manager->GetCurrentCamera()->GetMode(), kCameraModeFollowSpline);
    const ICamera* follow = manager->GetCamera(kCameraModeFollowSpline);
    EXPECT_NEAR(follow->GetEyePoint().x, 600.0f, 1e-2f) << "on the path beside the player";
    EXPECT_NEAR(follow->GetEyePoint().y, 0.0f, 1.0f);
    qel::GetDefaultAllocator()->Free(block);
}

}  // namespace
