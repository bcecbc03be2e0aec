// The camera components' small pieces and orbit-angle components: byte and
// word curves, the ten-sample mean, the angle limit's soft range and blend,
// the one-shot angle target and the force-driven angle controller.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "camera/camera_angles.h"
#include "camera/camera_curves.h"
#include "core/memory/allocator.h"
#include "instance/record/instance.h"

namespace {

// Checks the numeric pieces that steer a camera's orbit angle, from curve lookup up to the
// controller that combines them. Records hold degrees, which become radians on loading, with data
// angle 0 meaning pi/2. A new record does not act at once: Set, Start or Load begins a
// quarter-second blend, Update or Step carries it on, and Snap or EndBlend finishes it so that a
// test can see the settled values. Step returns a change in angle, which the caller adds to its
// own angle. Force records only scale the controller's turning speed, with weights from 0 to 1.
constexpr float kPi = 3.1415927f;
constexpr float kDeg = 0.0174533f;

// The 64 samples span x from 0 to 1, so x is scaled by 63 to find a sample position: 1/126 gives
// 0.5. The interpolated value is cut to a whole number before it is divided by the full scale.
TEST(ByteCurves, InterpolateTruncateAndNeverLeaveTheCurve) {
    ByteCurve curve{};
    curve.values[1] = 255;
    // Bytes 0 and 255 at x = 1/126 (half way between them) give 127.5, cut to 127.
    EXPECT_FLOAT_EQ(EvaluateByteCurve(curve, 1.0f / 126.0f), 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(EvaluateByteCurve(curve, 0.0f), 0.0f);
    // x = 1 lands exactly on sample 63, which has no right-hand neighbour; the lookup must not
    // read a sample 64.
    curve.values[63] = 200;
    struct Case {
        const char* what;
        float x;
        float expected;
    } cases[] = {
        {"the last byte", 1.0f, 200.0f / 255.0f},
        {"above 1 clamps", 7.0f, 200.0f / 255.0f},
        {"below 0 clamps", -3.0f, 0.0f},
        {"not a number reads as 0", std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {"infinity clamps", std::numeric_limits<float>::infinity(), 200.0f / 255.0f},
    };
    // NaN passes through an ordinary clamp unpredictably and converting it to an integer is
    // undefined, so it needs its own answer of 0.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(EvaluateByteCurve(curve, c.x), c.expected) << c.what;

    std::vector<uint16_t> words(64, 0);
    words[63] = 65535;
    EXPECT_FLOAT_EQ(EvaluateWordCurve(words.data(), 64, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(EvaluateWordCurve(words.data(), 64, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(EvaluateWordCurve(words.data(), 64, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // Position 62.5 lies between words 0 and 65535: 32767.5 is cut to 32767, as with bytes.
    EXPECT_FLOAT_EQ(EvaluateWordCurve(words.data(), 64, 62.5f / 63.0f), 32767.0f / 65535.0f);
}

TEST(ByteCurves, DataAnglesTenSampleMeanAndCrossFade) {
    EXPECT_FLOAT_EQ(CameraDataAngle(0.0f), 90.0f * kDeg);
    EXPECT_FLOAT_EQ(CameraDataAngle(-90.0f), 0.0f);
    // The factor is time over 0.25 s, capped at 1: 0.125 gives 0.5, while 0.3 would give 1.2 and
    // is held.
    EXPECT_FLOAT_EQ(CameraBlendFactor(0.125f), 0.5f);
    EXPECT_FLOAT_EQ(CameraBlendFactor(0.3f), 1.0f);

    TenSampleAverage average;
    // An empty window has a mean of 0, so no division by a zero count may happen.
    EXPECT_FLOAT_EQ(average.Mean(), 0.0f);
    for (int32_t k = 1; k <= 12; ++k) average.Push(static_cast<float>(k));
    // The last ten: 3 .. 12.
    EXPECT_FLOAT_EQ(average.Mean(), 7.5f);
    // The window is full with a sum of 75; this push drops the oldest value, 3, leaving 73 / 10 =
    // 7.3.
    average.Push(1.0f);
    EXPECT_FLOAT_EQ(average.Mean(), (75.0f - 3.0f + 1.0f) / 10.0f);
    average.Clear();
    EXPECT_FLOAT_EQ(average.Mean(), 0.0f);
}

TEST(AngleLimit, ASoftRecordHoldsHardEdgesAndPullsBackToTheSoftOnes) {
    CameraAngleLimit limit;
    // In order: centre 0 (pi/2 once loaded), hard half width 45, soft half width 30, pull-back 90
    // degrees a second, and the soft flag.
    const CameraAngleLimitRecord record{0.0f, 45.0f, 30.0f, 90.0f, 1, {}};
    limit.Set(&record);
    // Without Snap, current would still hold the values the blend starts from, and the edges below
    // would be wrong.
    limit.Snap();
    EXPECT_NEAR(limit.current.centre, kPi / 2, 1e-5f);
    const float centre = limit.current.centre;
    // Hard edge at +-45 degrees.
    EXPECT_NEAR(limit.ApplyHard(centre + 60.0f * kDeg), centre + 45.0f * kDeg, 1e-5f);
    EXPECT_NEAR(limit.ApplyHard(centre - 60.0f * kDeg), centre - 45.0f * kDeg, 1e-5f);
    EXPECT_NEAR(limit.ApplyHard(centre + 10.0f * kDeg), centre + 10.0f * kDeg, 1e-5f);
    // Beyond the soft edge, back at 90 degrees a second: 0.1 s takes 9 degrees...
    EXPECT_NEAR(limit.Apply(centre + 40.0f * kDeg, 0.1f), centre + 31.0f * kDeg, 1e-4f);
    // The pull-back works toward the centre from either side, so on the low side it raises the
    // angle.
    EXPECT_NEAR(limit.Apply(centre - 40.0f * kDeg, 0.1f), centre - 31.0f * kDeg, 1e-4f);
    // ... but never past the soft edge.
    EXPECT_NEAR(limit.Apply(centre + 40.0f * kDeg, 1.0f), centre + 30.0f * kDeg, 1e-4f);
    // Without the soft flag the soft width is the half width: no pull-back.
    const CameraAngleLimitRecord hard{0.0f, 45.0f, 30.0f, 90.0f, 0, {}};
    limit.Set(&hard);
    limit.Snap();
    EXPECT_FLOAT_EQ(limit.current.softWidth, limit.current.halfWidth);
    // With the flag off the record's 90 is not used; the pull-back equals the one Reset gives.
    EXPECT_FLOAT_EQ(limit.current.pullBack, 100000.0f);
    EXPECT_NEAR(limit.Apply(centre + 40.0f * kDeg, 1.0f), centre + 40.0f * kDeg, 1e-4f);
}

TEST(AngleLimit, SetBlendsToItsValuesInExactlyAQuarterSecondAndResetFrees) {
    CameraAngleLimit limit;
    limit.Reset();
    EXPECT_FLOAT_EQ(limit.current.centre, kPi / 2);
    // A half width of a full turn leaves the angle free.
    EXPECT_FLOAT_EQ(limit.current.halfWidth, 2 * kPi);
    EXPECT_FLOAT_EQ(limit.current.pullBack, 100000.0f);
    const CameraAngleLimitRecord record{90.0f, 10.0f, 10.0f, 0.0f, 1, {}};
    limit.Set(&record);
    // These steps are sums of powers of two, so 0.125 + 0.0625 + 0.0625 reaches 0.25 without
    // rounding and the blend's end can be tested exactly. The centre runs from pi/2 to pi, so half
    // way is 3/4 pi.
    limit.Update(0.125f);
    EXPECT_NEAR(limit.current.centre, kPi / 2 + (kPi / 2) * 0.5f, 1e-5f) << "half way";
    limit.Update(0.0625f);
    EXPECT_LT(limit.current.centre, kPi - 1e-3f) << "0.1875 s: not there yet";
    limit.Update(0.0625f);
    EXPECT_NEAR(limit.current.centre, kPi, 1e-5f) << "0.25 s: there";
    EXPECT_NEAR(limit.current.halfWidth, 10.0f * kDeg, 1e-6f);
    // No Update follows, so a null record has to skip the blend.
    limit.Set(nullptr);
    EXPECT_FLOAT_EQ(limit.current.halfWidth, 2 * kPi) << "a null record frees the angle at once";
}

TEST(AngleTarget, TurnsAtItsSpeedAndStopsWithinADegreeOnceItsHoldHasPassed) {
    CameraAngleTarget target;
    EXPECT_FALSE(target.IsActive());
    const CameraAngleRecord record{0.0f, 90.0f, 0.5f};   // to pi/2 at 90 degrees a second, held 0.5 s
    target.Start(&record);
    // Ending the blend first lets the very next Step turn at full speed: 90 / 30 = 3 degrees.
    target.EndBlend();
    ASSERT_TRUE(target.IsActive());
    float angle = 0.0f;
    float time = 0.0f;
    const float dt = 1.0f / 30.0f;
    angle += target.Step(angle, dt);
    EXPECT_NEAR(angle, 3.0f * kDeg, 1e-5f) << "90 degrees a second for a thirtieth";
    // The 5 s cap keeps a target that never finishes from hanging the test.
    while (target.IsActive() && time < 5.0f) {
        angle += target.Step(angle, dt);
        time += dt;
    }
    EXPECT_FALSE(target.IsActive());
    EXPECT_NEAR(angle, kPi / 2, kDeg);
    EXPECT_GT(time, 0.5f) << "it holds at least its hold time";
    EXPECT_LT(time, 1.1f) << "and ends soon after it arrived (1 s of turning)";
    EXPECT_FLOAT_EQ(target.timer, kCameraBlendTime);
    // A clamp holds the goal inside it.
    target.Start(&record);
    target.EndBlend();
    // The goal of about 1.571 falls to the upper bound, 0.5. From 0.45 only 0.05 is left, less
    // than one full step of 0.052, so this also shows that the last step does not overshoot.
    target.clampOn = 1;
    target.clampLow = 0.0f;
    target.clampHigh = 0.5f;
    angle = 0.45f;
    for (int32_t k = 0; k < 60; ++k) angle += target.Step(angle, dt);
    EXPECT_NEAR(angle, 0.5f, 1e-5f);
    target.Start(nullptr);
    EXPECT_FALSE(target.IsActive());
}

// A force record of `kind` with a factor.
CameraForceRecord Factor(int32_t kind, float factor) {
    CameraForceRecord force{};
    force.kind = kind;
    // The factor takes the first four bytes of the same data that kinds 3 and 4 read as a 64-byte
    // curve; memcpy avoids any alignment or aliasing trouble.
    std::memcpy(force.data, &factor, sizeof factor);
    return force;
}

// Force records in the engine arena, behind a set record that names them.
struct ForceData {
    explicit ForceData(const std::vector<CameraForceRecord>& forces, float angle = 0.0f, float strength = 90.0f) {
        // One block holds the set record with its forces directly behind it, so a single span can
        // cover both.
        const size_t bytes = sizeof(CameraForceSetRecord) + forces.size() * sizeof(CameraForceRecord);
        block = static_cast<uint8_t*>(qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc));
        // Clearing the block leaves fields not set here, such as mode, at 0 until a test changes
        // them.
        std::memset(block, 0, bytes);
        size = static_cast<uint32_t>(bytes);
        record = reinterpret_cast<CameraForceSetRecord*>(block);
        record->angle = angle;
        record->strength = strength;
        record->forceCount = static_cast<uint32_t>(forces.size());
        auto* first = reinterpret_cast<CameraForceRecord*>(block + sizeof(CameraForceSetRecord));
        for (size_t i = 0; i < forces.size(); ++i) first[i] = forces[i];
        record->forces = qel::Ref32<const CameraForceRecord>(first);
    }
    // The block belongs to this object, so the record and any span of it are valid only while it
    // lives.
    ~ForceData() { qel::GetDefaultAllocator()->Free(block); }
    CameraDataSpan Span() const { return CameraDataSpan(block, size); }
    uint8_t* block = nullptr;
    uint32_t size = 0;
    CameraForceSetRecord* record = nullptr;
};

TEST(AngleController, EachForceKindWeighsByItsInputAndNoneAboveOne) {
    CameraForceInputs in;
    // Against the axis (0,1,0) the lateral part is 4, the length is sqrt(9 + 16 + 4), and the
    // vertical part counts by size, so -2 x 0.25 weighs 0.5.
    in.movement = qel::Vector4(3, 4, -2, 0);
    in.cameraAxisX = qel::Vector4(0, 1, 0, 0);
    // Azimuth 0 is pi/2 away from the default pi/2, and over pi that is 0.5, the same curve
    // position as the stick.
    in.azimuth = 0.0f;
    in.stick = 0.5f;
    in.dt = 0.1f;
    in.distanceMean = 6.0f;
    CameraForceRecord rising{};
    rising.kind = 3;
    // At 0.5 the curve is read half way between samples 31 and 32, 124 and 128, giving 126 / 255.
    // The largest byte is 252, so nothing wraps.
    for (int32_t i = 0; i < 64; ++i) rising.data[i] = static_cast<uint8_t>(i * 4);
    CameraForceRecord stick = rising;
    stick.kind = 4;
    struct Case {
        const char* what;
        CameraForceRecord force;
        float expected;
    } cases[] = {
        {"1: lateral movement", Factor(1, 0.1f), 0.4f},
        {"2: movement", Factor(2, 0.1f), std::sqrt(29.0f) * 0.1f},
        {"3: azimuth off the default over pi", rising, static_cast<float>(static_cast<int32_t>(31.5f * 4.0f)) / 255.0f},
        {"4: stick", stick, static_cast<float>(static_cast<int32_t>(31.5f * 4.0f)) / 255.0f},
        {"5: time", Factor(5, 2.0f), 0.2f},
        {"6: vertical movement", Factor(6, 0.25f), 0.5f},
        {"7: distance history", Factor(7, 0.1f), 0.6f},
        {"held to 1", Factor(7, 1.0f), 1.0f},
        {"an unknown kind", Factor(9, 1.0f), 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(CameraForceValue(c.force, in), c.expected, 1e-5f) << c.what;
}

TEST(AngleController, TurnsTowardItsSetAtItsStrengthWeighedByItsForces) {
    Instance target;
    CameraAngleController controller;
    controller.target = &target;
    // Kind 5 weighs by factor x dt: 15 x (1/30) = 0.5.
    ForceData data({Factor(5, 15.0f)}, 0.0f, 90.0f);
    controller.Load(data.record, data.Span());
    controller.Snap(nullptr);
    EXPECT_TRUE(controller.IsEngaged());
    EXPECT_NEAR(controller.CurrentAngle(), kPi / 2, 1e-5f);
    const float dt = 1.0f / 30.0f;
    // The turn is speed x time x weight: 90 degrees x 1/30 x 0.5 = 1.5 degrees.
    const float change = controller.Step(nullptr, 0.0f, 0.0f, 0.0f, dt);
    EXPECT_NEAR(change, 90.0f * kDeg * dt * 0.5f, 1e-6f);
    // Without a target the weight is 0: nothing turns.
    controller.target = nullptr;
    EXPECT_FLOAT_EQ(controller.Step(nullptr, 0.0f, 0.0f, 0.0f, dt), 0.0f);
    controller.target = &target;
    // A null record is a reset: nothing engaged once the cross-fade ends.
    controller.Load(nullptr, data.Span());
    EXPECT_FALSE(controller.IsEngaged());
}

TEST(AngleController, CrossFadesItsWeightLinearlySoNothingJumpsAtTheEnd) {
    Instance target;
    CameraAngleController controller;
    controller.target = &target;
    ForceData weak({Factor(5, 3.0f)}, 0.0f, 90.0f);     // weight 0.1 at 1/30 s
    ForceData strong({Factor(5, 30.0f)}, 0.0f, 90.0f);  // weight 1.0
    controller.Load(weak.record, weak.Span());
    // Snap makes the weak set the settled one, so the next Load fades from weight 0.1 rather than
    // from nothing.
    controller.Snap(nullptr);
    controller.Load(strong.record, strong.Span());
    const float dt = 1.0f / 30.0f;
    const float full = 90.0f * kDeg * dt;
    // Step reads the fade without advancing it; only Update moves it on, so this first step still
    // has the old weight.
    float last = controller.Step(nullptr, 0.0f, 0.0f, 0.0f, dt);
    EXPECT_NEAR(last, full * 0.1f, 1e-6f) << "the old weight at the start";
    // Each Update covers dt x 4 = 0.133 of the fade, so the weight rises by at most 0.9 x 0.133 =
    // 0.12. Eight of them make 0.267 s, just past the quarter second.
    for (int32_t k = 0; k < 8; ++k) {
        controller.Update(nullptr, dt);
        const float now = controller.Step(nullptr, 0.0f, 0.0f, 0.0f, dt);
        EXPECT_GE(now, last - 1e-7f);
        EXPECT_LE(now - last, full * 0.9f * (dt * 4.0f) + 1e-6f) << "no step larger than the blend moves";
        last = now;
    }
    EXPECT_NEAR(last, full, 1e-6f) << "the new weight once the cross-fade is done";
}

TEST(AngleController, ASetOfMoreThanEightForcesUsesTheFirstEightAndForcesOutsideTheDataNone) {
    std::vector<CameraForceRecord> forces(10, Factor(5, 30.0f));
    // The first eight each weigh 30 x 1/30 = 1, so a turn above zero proves that these two were
    // left out.
    forces[8] = forces[9] = Factor(5, 0.0f);   // would stop every turn if counted
    ForceData data(forces);
    CameraAngleController controller;
    Instance target;
    controller.target = &target;
    controller.Load(data.record, data.Span());
    EXPECT_EQ(controller.incoming.count, kMaxForces);
    controller.Snap(nullptr);
    EXPECT_GT(controller.Step(nullptr, 0.0f, 0.0f, 0.0f, 1.0f / 30.0f), 0.0f);
    // Forces beyond the item the record came from are not read.
    ForceData outside({Factor(5, 30.0f)});
    // The forces do exist in memory, but the span ends after the set record; the span, not the
    // pointer, decides what may be read.
    controller.Load(outside.record, CameraDataSpan(outside.block, sizeof(CameraForceSetRecord)));
    EXPECT_EQ(controller.incoming.count, 0);
}

TEST(AngleController, ModulatedSetsAimByTheSideTheTargetMovesTo) {
    Instance target;
    CameraAngleController controller;
    controller.target = &target;
    ForceData data({}, 45.0f, 90.0f);   // base angle 135 degrees
    // A modulated set treats its data angle as an offset from level, pi/2, and takes the sign from
    // the motion: 45 degrees gives 135 going up and 45 going down.
    data.record->mode = 2;               // vertical motion
    controller.Load(data.record, data.Span());
    controller.Snap(nullptr);
    target.prevPosition = qel::Vector3(0, 0, 0);
    target.position = qel::Vector3(0, 0, -5);   // moving down: sign -1
    controller.Update(nullptr, 1.0f / 30.0f);
    EXPECT_NEAR(controller.CurrentAngle(), kPi / 2 - kPi / 4, 1e-5f);
    target.position = qel::Vector3(0, 0, 5);
    // The side is sampled in Update from position against prevPosition, so moving the target needs
    // another Update before the angle is read.
    controller.Update(nullptr, 1.0f / 30.0f);
    EXPECT_NEAR(controller.CurrentAngle(), kPi / 2 + kPi / 4, 1e-5f);
    // The ride byte takes effect without an Update, since CurrentAngle is read straight after it
    // changes.
    controller.rideByte = 0;
    EXPECT_NEAR(controller.CurrentAngle(), kPi / 2, 1e-5f) << "without the ride byte a modulated set aims level";
}

}  // namespace
