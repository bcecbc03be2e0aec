/*
 * Works out how a camera angle changes each frame under three influences: a pull whose strength
 * depends on movement and stick, an allowed range, and a timed move to a set angle. Each keeps an
 * old and a new state and blends between them over kCameraBlendTime, folding a blend still under
 * way into the old state when new data arrives. Data angles and rates are converted from degrees
 * to radians on loading. The Step methods return a change for the caller to add, whereas the
 * limit's Apply methods return the angle itself. Updating the timers is separate from stepping, so
 * the caller has to do both.
 */
#include "camera/camera_angles.h"

#include <cmath>

#include "camera/camera_component_host.h"
#include "camera/camera_view.h"
#include "core/math/scalar.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_manager.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }
float Magnitude(const qel::Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

CameraForceInputs CameraForceInputs::Of(Player* player, float azimuth, float dt, float distanceMean) {
    CameraForceInputs in;
    in.movement = CAMERA_GetComponentHost().GetMovementVector(player);
    const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
    in.cameraAxisX = qel::Vector4(camera.m[0][0], camera.m[0][1], camera.m[0][2], 0.0f);
    // Without a player or move input the stick counts as centred, so a stick-driven force reads
    // its curve at 0.
    const MoveStickFilter* stick = player != nullptr ? player->MoveInput() : nullptr;
    in.stick = stick != nullptr ? stick->magnitude : 0.0f;
    in.azimuth = azimuth;
    in.dt = dt;
    in.distanceMean = distanceMean;
    return in;
}

// Gives one factor of the product in Weight. It is capped at 1, so a force can only weaken the
// pull, and an unknown kind gives 0, which stops the pull of its whole set.
float CameraForceValue(const CameraForceRecord& force, const CameraForceInputs& in) {
    const qel::Vector4& m = in.movement;
    float value = 0.0f;
    switch (force.kind) {
        case 1:
            value = std::fabs(m.x * in.cameraAxisX.x + m.y * in.cameraAxisX.y + m.z * in.cameraAxisX.z) * force.Factor();
            break;
        case 2:
            value = Magnitude(m) * force.Factor();
            break;
        case 3:
            // The curve runs over the azimuth's distance from a quarter turn, scaled to 0 to 1:
            // azimuth pi/2 reads its start, -pi/2 its end.
            value = EvaluateByteCurve(force.data, kByteCurveSize,
                                      std::fabs(qel::AngleWrapPi(kHalfPi - in.azimuth)) / 3.1415927f);
            break;
        case 4:
            value = EvaluateByteCurve(force.data, kByteCurveSize, in.stick < 1.0f ? in.stick : 1.0f);
            break;
        case 5:
            value = force.Factor() * in.dt;
            break;
        case 6:
            value = std::fabs(m.z) * force.Factor();
            break;
        case 7:
            value = force.Factor() * in.distanceMean;
            break;
        default:
            break;
    }
    return value < 1.0f ? value : 1.0f;
}

// ---- CameraAngleController ----

void CameraAngleController::TakeIncoming() {
    // Freezes the running cross-fade into current: the numbers stop at their blended values, while
    // the forces and mode, which cannot be blended, switch to incoming's. Callers then replace
    // incoming and restart the fade, so the wanted angle and strength do not jump.
    const float f = CameraBlendFactor(crossFade);
    for (int32_t i = 0; i < kMaxForces; ++i) current.forces[i] = incoming.forces[i];
    current.count = incoming.count;
    current.mode = incoming.mode;
    current.baseAngle = Lerp(current.baseAngle, incoming.baseAngle, f);
    current.modulatedAngle = Lerp(current.modulatedAngle, incoming.modulatedAngle, f);
    current.strength = Lerp(current.strength, incoming.strength, f);
    current.signFactor = incoming.signFactor;
}

void CameraAngleController::Load(const CameraForceSetRecord* record, const CameraDataSpan& span) {
    if (record == nullptr) {
        Reset();
        return;
    }
    TakeIncoming();
    incoming = CameraForceSet{};
    // The count comes from data: it is cut to the array's size, and the forces are copied only if
    // the span holds them all. Otherwise the count stays as the empty set has it.
    const uint32_t count = record->forceCount < static_cast<uint32_t>(kMaxForces) ? record->forceCount : kMaxForces;
    if (span.Holds(record->forces.Offset(), count, sizeof(CameraForceRecord), 4)) {
        incoming.count = static_cast<int32_t>(count);
        for (uint32_t i = 0; i < count; ++i) incoming.forces[i] = record->forces.Get()[i];
    }
    incoming.mode = record->mode;
    incoming.baseAngle = incoming.modulatedAngle = CameraDataAngle(record->angle);
    incoming.strength = record->strength * kCameraDegrees;
    // A sign of 0 means not yet chosen; Modulate turns it into 1 if there is no movement to decide
    // it.
    incoming.signFactor = 0.0f;
    crossFade = 0.0f;
}

void CameraAngleController::Reset() {
    TakeIncoming();
    incoming = CameraForceSet{};
    crossFade = 0.0f;
}

void CameraAngleController::Snap(Player* player) {
    crossFade = kCameraBlendTime;
    // Filling the whole history with the present speed keeps older samples out of the mean that
    // force kind 7 uses.
    distanceHistory.Fill(Magnitude(CAMERA_TargetVelocity(player, target)));
}

// Picks the side of the quarter turn the set's angle lies on from a signed motion: sideways to the
// camera (1), vertical (2) or progress along the ride since the last update (3).
void CameraAngleController::Modulate(CameraForceSet& set, Player* player, float ride) const {
    if (set.mode < 1 || set.mode > 3) return;
    float h = 0.0f;
    if (set.mode == 3) {
        h = ride - lastRide;
    } else {
        const qel::Vector4 v = CAMERA_TargetVelocity(player, target);
        if (set.mode == 1) {
            const qel::Matrix4 camera = CAMERA_GetPlayerCameraTransform(player);
            h = v.x * camera.m[0][0] + v.y * camera.m[0][1] + v.z * camera.m[0][2];
        } else {
            h = v.z;
        }
    }
    // Near standstill the last sign is kept, so the angle does not flip back and forth on tiny
    // movements.
    if (std::fabs(h) < 0.001f) {
        if (std::fabs(set.signFactor) < 0.001f) set.signFactor = 1.0f;
    } else {
        set.signFactor = CameraSign(h);
    }
    // Mirrors the base angle about a quarter turn: with sign -1, a base of 60 degrees becomes 120.
    set.modulatedAngle = kHalfPi + (set.baseAngle - kHalfPi) * set.signFactor;
}

void CameraAngleController::Update(Player* player, float dt) {
    if (crossFade < kCameraBlendTime) {
        crossFade += dt;
        if (crossFade >= kCameraBlendTime) Snap(player);
    }
    MarkupItem* markup = CAMERA_GetComponentHost().GetCameraMarkup(player);
    const float ride = markup != nullptr ? PLAYER_GetAttachmentParameter(player, markup) : -1.0f;
    Modulate(current, player, ride);
    Modulate(incoming, player, ride);
    distanceHistory.Push(Magnitude(CAMERA_TargetVelocity(player, target)));
    // Stored only after both Modulate calls, which need the previous value to measure progress.
    lastRide = ride;
}

float CameraAngleController::TargetAngle(const CameraForceSet& set) const {
    if (set.mode == 0) return set.baseAngle;
    return rideByte != 0 ? set.modulatedAngle : kHalfPi;
}

// Multiplies the forces together, so a single zero cancels the pull, and a set without forces
// weighs 1 and pulls at full strength.
float CameraAngleController::Weight(const CameraForceSet& set, Player* player, float azimuth, float dt) const {
    if (target == nullptr) return 0.0f;
    const CameraForceInputs in = CameraForceInputs::Of(player, azimuth, dt, distanceHistory.Mean());
    float weight = 1.0f;
    for (int32_t i = 0; i < set.count && i < kMaxForces; ++i) weight *= CameraForceValue(set.forces[i], in);
    return weight;
}

float CameraAngleController::Step(Player* player, float angle, float azimuth, float, float dt) {
    const float f = CameraBlendFactor(crossFade);
    const float wanted = Lerp(TargetAngle(current), TargetAngle(incoming), f);
    const float strength = Lerp(current.strength, incoming.strength, f);
    // Through a cross-fade the two weights blend as the angle and the
    // strength do, so nothing jumps when it ends.
    const float in = Weight(incoming, player, azimuth, dt);
    const float weight = f >= 1.0f ? in : in * f + Weight(current, player, azimuth, dt) * (1.0f - f);
    // Turns the shorter way round and stops at the wanted angle. With 0.5 to go, dt 0.02, strength
    // 2 and weight 0.5, the change is 0.02.
    const float e = qel::AngleWrapPi(wanted - angle);
    return CameraSign(e) * std::fmin(std::fabs(e), dt * strength * weight);
}

float CameraAngleController::CurrentAngle() const {
    return Lerp(TargetAngle(current), TargetAngle(incoming), CameraBlendFactor(crossFade));
}

// Looks at incoming alone, so the answer changes as soon as a set is loaded, before the cross-fade
// has run.
bool CameraAngleController::IsEngaged() const { return std::fabs(incoming.strength) >= 0.001f; }

// ---- CameraAngleLimit ----

namespace {
// Differences are wrapped to within half a turn, so widths of a full turn never limit anything.
constexpr CameraAngleRange kConstructedRange{0.0f, kTwoPi, kTwoPi, 3.1415927f};
constexpr CameraAngleRange kFreeRange{kHalfPi, kTwoPi, kTwoPi, 100000.0f};
}  // namespace

CameraAngleLimit::CameraAngleLimit() : previous(kConstructedRange), target(kConstructedRange), current(kConstructedRange) {}

void CameraAngleLimit::Set(const CameraAngleLimitRecord* record) {
    if (record == nullptr) {
        Reset();
        return;
    }
    // Starts from the range in force now, even in mid-blend, so a new limit closes in gradually.
    previous = current;
    target.centre = CameraDataAngle(record->centre);
    target.halfWidth = record->halfWidth * kCameraDegrees;
    // Without a soft zone the soft edge equals the hard one, which leaves Apply nothing to pull
    // back.
    target.softWidth = record->soft != 0 ? record->softWidth * kCameraDegrees : target.halfWidth;
    target.pullBack = record->soft != 0 ? record->pullBack * kCameraDegrees : 100000.0f;
    timer = 0.0f;
}

void CameraAngleLimit::Reset() {
    previous = current;
    // Current is set too, so the limit is lifted at once instead of blending out.
    target = current = kFreeRange;
    timer = kCameraBlendTime;
}

void CameraAngleLimit::Update(float dt) {
    const float t = timer + dt;
    if (t < kCameraBlendTime) {
        // The factor 4 brings f to 1 at t = 0.25 and so belongs to kCameraBlendTime; change them
        // together.
        const float f = t * 4.0f;
        current.centre = Lerp(previous.centre, target.centre, f);
        current.halfWidth = Lerp(previous.halfWidth, target.halfWidth, f);
        current.softWidth = Lerp(previous.softWidth, target.softWidth, f);
        current.pullBack = Lerp(previous.pullBack, target.pullBack, f);
        timer = t;
    } else {
        current = target;
        timer = kCameraBlendTime;
    }
}

void CameraAngleLimit::Snap() {
    current = target;
    timer = kCameraBlendTime;
}

// Measures from the centre the short way, so the result may be a full turn away from the input:
// centre 3.0 and angle -3.0 give about 3.28, the same direction.
float CameraAngleLimit::ApplyHard(float angle) const {
    const float e = qel::AngleWrapPi(angle - current.centre);
    return current.centre + CameraSign(e) * std::fmin(std::fabs(e), current.halfWidth);
}

float CameraAngleLimit::Apply(float angle, float dt) const {
    float y = ApplyHard(angle);
    const float e = qel::AngleWrapPi(y - current.centre);
    const float m = std::fabs(e);
    // Beyond the soft edge the angle slides back at the pull-back rate, never past that edge. With
    // centre 0, half width 1, soft width 0.5, rate 2 and dt 0.1, an angle of 1.5 is first cut to
    // 1.0, then eased to 0.8.
    if (m > current.softWidth) y -= CameraSign(e) * std::fmin(m - current.softWidth, current.pullBack * dt);
    return y;
}

// ---- CameraAngleTarget ----

void CameraAngleTarget::MoveCurrent() {
    // Folds the blend so far into the current values. Callers must then zero the timer, or the
    // same fraction would count twice.
    const float f = CameraBlendFactor(timer);
    currentAngle = Lerp(currentAngle, targetAngle, f);
    currentSpeed = Lerp(currentSpeed, targetSpeed, f);
    currentHold = Lerp(currentHold, targetHold, f);
}

void CameraAngleTarget::Start(const CameraAngleRecord* record) {
    if (record == nullptr) {
        Stop();
        return;
    }
    MoveCurrent();
    targetAngle = CameraDataAngle(record->angle);
    targetSpeed = record->speed * kCameraDegrees;
    targetHold = record->hold;
    timer = 0.0f;
    elapsed = 0.0f;
}

void CameraAngleTarget::Stop() {
    MoveCurrent();
    // A target speed of 0 makes IsActive false at once, while the speed Step uses still fades from
    // its present value.
    targetAngle = targetSpeed = targetHold = 0.0f;
    timer = 0.0f;
    elapsed = 0.0f;
}

void CameraAngleTarget::UpdateTimer(float dt) {
    timer += dt;
    if (timer > kCameraBlendTime) timer = kCameraBlendTime;
}

bool CameraAngleTarget::IsActive() const { return std::fabs(targetSpeed) >= 0.001f; }

float CameraAngleTarget::Step(float angle, float dt) {
    float c = targetAngle;
    // Clamps the goal, not the angle, so a goal outside the range counts as reached at its edge.
    if (clampOn != 0) c = c < clampLow ? clampLow : (c > clampHigh ? clampHigh : c);
    const float f = CameraBlendFactor(timer);
    const float speed = Lerp(currentSpeed, targetSpeed, f);
    const float hold = Lerp(currentHold, targetHold, f);
    const float e = qel::AngleWrapPi(c - angle);
    const float change = CameraSign(e) * std::fmin(std::fabs(e), dt * speed);
    // Ends once this step lands within a degree of the goal and the hold time has passed. The hold
    // runs from Start, not from arrival, and advances only when Step is called. The change was
    // worked out before Stop clears the targets, so the last step is still returned.
    if (std::fabs(e - change) < kCameraDegrees && elapsed > hold) {
        Stop();
        EndBlend();
    }
    elapsed += dt;
    return change;
}
