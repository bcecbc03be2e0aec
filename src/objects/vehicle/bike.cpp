// The bike's ride model. Float operations keep their written order and the
// constants stay single precision: the torque curve and the blends change
// under reassociation.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "data/objects/object_definition.h"
#include "data/objects/object_tracker.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "objects/family/object_anim.h"
#include "objects/vehicle/vehicle.h"
#include "objects/vehicle/vehicle_constants.h"
#include "objects/vehicle/vehicle_family.h"
#include "physics/body.h"
#include "physics/geometry.h"
#include "physics/joint.h"
#include "physics/multibody_system.h"
#include "physics/physics_math.h"

using qel::Quat;
using qel::Vector3;

namespace {

constexpr float kDegreesToRadians = 0.0174532923847f;
constexpr float kUnitScale = 87.1111145f;   // 0.311111122 x 280.0 in f32
constexpr float kSideScale = 0.311111122f;
constexpr float kSpinUnit = 286.478882f;    // 1800 / 2 pi in f32
constexpr float kAirDensity = 5.64413263e-08f;
constexpr float kNoSteering = 0.0001f;
constexpr float kStuntSteer = 0.5f;
constexpr float kTwoPi = 6.28318548f;
// The greatest finite float: the lean motor gets in effect no force limit during donuts, stunts
// and wobbles.
constexpr float kMaxMotorForce = 3.40282347e+38f;
constexpr float kAnchorRadius = 5.0f;
constexpr int32_t kGearSlots = 6;
constexpr int32_t kIdlePoses = 5;

const Vector3 kWorldZ(0.0f, 0.0f, 1.0f, 0.0f);

Vector3 Scaled(const Vector3& v, float s) { return qel::Vector3ScaledXYZ(v, s); }

// a / b, or 0 where b is 0: a tuning left at 0 gives no ratio, never NaN.
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

const char* OwnerName(const Instance* owner) {
    return owner != nullptr && owner->object != nullptr && owner->object->name != nullptr ? owner->object->name
                                                                                          : "(unnamed)";
}

void Raise(Instance* owner, int32_t event, int32_t value) {
    if (owner != nullptr) INSTANCE_TriggerAnimEvent(owner, event, value, 0, nullptr);
}

void PlayAnim(Instance* owner, uint8_t VehicleObjectRecord::*which, bool once) {
    const VehicleObjectRecord* record = owner != nullptr ? VEHICLE_GetRecord(owner) : nullptr;
    if (record == nullptr) return;
    if (once) INSTANCE_PlayObjectAnimOnce(owner, record->*which);
    else INSTANCE_PlayObjectAnim(owner, record->*which);
}

// The quadratic through (x0, y0), (x1, y1), (x2, y2) at x, Lagrange form;
// 0 when two points share a rate.
float TorqueCurve(float x, float x0, float x1, float x2, float y0, float y1, float y2) {
    // The factor of each value is 1 at its own point and 0 at the other two, so the curve meets
    // the three given values. With (1000, 40), (5000, 100) and (9000, 70), x = 3000 gives 15 + 75
    // - 8.75 = 81.25.
    const float d0 = (x0 - x1) * (x0 - x2);
    const float d1 = (x1 - x0) * (x1 - x2);
    const float d2 = (x2 - x0) * (x2 - x1);
    if (d0 == 0.0f || d1 == 0.0f || d2 == 0.0f) return 0.0f;
    return y0 * ((x - x1) * (x - x2)) / d0 + y1 * ((x - x0) * (x - x2)) / d1 + y2 * ((x - x0) * (x - x1)) / d2;
}

// The stunt ramp: up over `rise`, held for `hold`, down over `fall`.
float StuntRamp(float t, float rise, float hold, float fall) {
    // With rise 2, hold 3 and fall 4 the ramp is 0.5 at t = 1, 1 at t = 4, 0.5 again at t = 7 and
    // 0 from t = 9 on.
    float ramp = Clamp01(Ratio(t, rise));
    if (t > rise + hold) ramp = std::max(1.0f - Ratio(t - rise - hold, fall), 0.0f);
    return ramp;
}

// The tuning's words that hold floats: the integer, flag and unread words
// keep the blend start's values.
bool IsFloatWord(size_t offset) {
    struct Range {
        size_t from, to;
    };
    // These byte offsets follow the layout of VehicleTuning. Apart from gearCount they are plain
    // numbers, so a field moved or added in that struct can require a change here, or BlendTuning
    // would mix integers as floats.
    static constexpr Range kNotFloat[] = {
        {8, 12},    {76, 84},   {offsetof(VehicleTuning, gearCount), offsetof(VehicleTuning, gearCount) + 4},
        {172, 176}, {272, 276}, {328, 332},
        {360, 380}, {388, 400}, {404, 408},
        {444, 448}, {456, 460}, {508, 524},
    };
    for (const Range& r : kNotFloat)
        if (offset >= r.from && offset < r.to) return false;
    return true;
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// Words that are skipped keep what out already holds, so the caller must first fill out with a
// copy of the start. The copies go through memcpy because the structs are walked by byte offset
// and not by field.
void BlendFloats(void* out, const void* start, const void* target, size_t bytes, float t, bool tuning) {
    for (size_t at = 0; at + 4 <= bytes; at += 4) {
        if (tuning && !IsFloatWord(at)) continue;
        float a, b;
        std::memcpy(&a, static_cast<const uint8_t*>(start) + at, 4);
        std::memcpy(&b, static_cast<const uint8_t*>(target) + at, 4);
        const float v = Lerp(a, b, t);
        std::memcpy(static_cast<uint8_t*>(out) + at, &v, 4);
    }
}

}  // namespace

Bike::Bike(Instance* owner_, MultibodySystemImpl* world_, const VehicleTuning* tuning_, Body* body_, const Vector3& up_,
           const Vector3& forward_)
    : Vehicle(owner_, world_, tuning_, body_, up_, forward_), activeTuning(tuning_) {
    // The engine starts at idle: Step reads engineRate for chargeStart before its first DriveForce
    // call has worked out a rate.
    if (tuning_ != nullptr) engineRate = tuning_->idleRate;
    // The record names no shift mode: every bike shifts by itself.
    shiftMode = 0;
}

Bike::~Bike() {
    // Both joints carry this bike as user data for their destroy callbacks, so they must go while
    // the bike still exists; a later destroy would write through a dead pointer.
    VehicleDestroyJoint(world, leanJoint);
    RemoveAnchor();
}

void Bike::Mount(Instance* rider_) {
    Vehicle::Mount(rider_);
    flags &= ~kVehicleAirborne;
    fallHeight = 0.0f;
}

void Bike::Dismount() {
    Vehicle::Dismount();
    flags &= ~kVehicleAirborne;
    fallHeight = 0.0f;
}

void Bike::ReleaseJoints() {
    VehicleDestroyJoint(world, leanJoint);
    Vehicle::ReleaseJoints();
}

bool Bike::CanStunt() const {
    const VehicleTuning* t = ActiveTuning();
    return t != nullptr && t->flatnessLimit < flatness && contactCount == 2;
}

void Bike::AddFallHeight(const float* record) {
    if ((flags & kVehicleAirborne) && record != nullptr) fallHeight += record[2];
}

// ---- frictions ------------------------------------------------------------------------

namespace {
// value + (target - value) x timer / blend: the target at once for a blend time of 0.
float FrictionBlend(float value, float target, float timer, float blend) {
    if (blend <= 0.0f) return target;
    // A value of 1.0 with target 0.4, timer 0.5 and blend 2 gives 0.85; a timer equal to blend
    // gives the target.
    return value + (target - value) * timer / blend;
}
}  // namespace

// Blends toward the stunt or donut friction while one of those flags is set; the stunt flag wins
// if both are. The first element of a target is the longitudinal value, the second the lateral
// one.
float Bike::GetLongitudinalFriction(const WheelDescriptor* d) const {
    if (d == nullptr) return 0.0f;
    const VehicleTuning* t = ActiveTuning();
    const bool front = (d->flags & kWheelSteered) != 0;
    if (t != nullptr && (flags & (kBikeStuntForce | kBikeAnchorPhase))) {
        const bool stunt = (flags & kBikeStuntForce) != 0;
        const float blend = stunt ? t->stuntBlendTime : t->donutBlendTime;
        // Despite const, the front wheel's call advances the shared blend timer, so this must run
        // once per step for that wheel: a second call would double the blend speed. The cap at
        // blend keeps FrictionBlend from passing its target.
        if (front) stuntTimer = std::min(stuntTimer + frameTime, blend);
        const float* target = stunt ? (front ? t->stuntFront : t->stuntRear) : (front ? t->donutFront : t->donutRear);
        return FrictionBlend(d->longitudinal, target[0], stuntTimer, blend);
    }
    return d->longitudinal;
}

float Bike::GetLateralFriction(const WheelDescriptor* d) const {
    if (d == nullptr) return 0.0f;
    const VehicleTuning* t = ActiveTuning();
    const bool front = (d->flags & kWheelSteered) != 0;
    if (t != nullptr && (flags & (kBikeStuntForce | kBikeAnchorPhase))) {
        const bool stunt = (flags & kBikeStuntForce) != 0;
        const float blend = stunt ? t->stuntBlendTime : t->donutBlendTime;
        const float* target = stunt ? (front ? t->stuntFront : t->stuntRear) : (front ? t->donutFront : t->donutRear);
        return FrictionBlend(d->lateral, target[1], stuntTimer, blend);
    }
    return d->lateral;
}

// ---- the mode machine -----------------------------------------------------------------

void Bike::UpdateMode(bool T, bool R, bool B, bool S) {
    // Step passes in throttle, reverse, brake and off-centre steering as T, R, B and S. One call
    // takes at most one transition: the cases pick m from the old mode, and mode is written once
    // at the end, so OnModeChange hears of the final choice alone. The measuring comes first
    // because the speeds are copied below.
    MeasureSpeed();
    const VehicleTuning* t = ActiveTuning();
    if (t == nullptr) return;
    const float s = groundSpeed;
    const float as = std::fabs(s);
    const float at = std::fabs(travelSpeed);
    const float vmin = t->minSpeed;
    const bool air = (flags & kVehicleAirborne) != 0;
    const bool steep = (flags & kVehicleSteep) != 0;
    const bool button = R || B;
    const bool stuntEnd = (flags & kBikeStuntEnd) != 0;
    // Driving and charging use this window for stunts; coasting and braking test the lower limit
    // alone, on groundSpeed.
    const bool stuntTravel = t->stuntSpeed < at && at < t->stuntUpperSpeed;
    auto bySpeed = [vmin](float v) { return std::fabs(v) < vmin ? kVehicleModeStopped : kBikeModeCoasting; };
    const int32_t old = mode;
    int32_t m = old;
    bool toDonut = false;

    switch (old) {
    case kBikeModeReversing:
        // Speed is signed here: with minSpeed 10, throttle on the ground at -40 brakes first,
        // while at -5 it goes straight to driving. Reverse held alone stays in this mode until the
        // speed rises above 10.
        if (!air && B && !T) m = kVehicleModeBraking;
        else if (!air && button) m = T ? kBikeModeCharging : (s > vmin ? kVehicleModeBraking : old);
        else if (!air && T) m = s > -vmin ? kBikeModeDriving : kVehicleModeBraking;
        else m = bySpeed(as);
        break;
    case kVehicleModeStopped: {
        bool rest = false;
        if (!steep && !button) {
            if (T && !air) m = kBikeModeDriving;
            else rest = true;
        } else if (!steep && T && S) {
            if (!air) {
                m = kVehicleModeDonut;
                // A mass left from an earlier donut is set to the full value; a mass of zero stays
                // and grows in DonutStep.
                if (anchorMass > 0.0f) anchorMass = t->donutMaximum;
            }
        } else if (button) {
            if (!T) rest = true;
            else if (!air) m = kBikeModeCharging;
        } else if (T && !air) {
            m = kBikeModeDriving;
        }
        if (rest) {
            if (R && !B) {
                // A timer of -1 means that no hold has begun. From there, a frameTime of 0.04 and
                // a hold time of 0.1 give 0.04, 0.08, 0.12, so reversing starts on the third step
                // and not at the first touch.
                reverseTimer = reverseTimer == -1.0f ? frameTime : reverseTimer + frameTime;
                if (reverseTimer > t->reverseHoldTime) {
                    m = kBikeModeReversing;
                    reverseTimer = -1.0f;
                }
            } else if (as > vmin) {
                m = kBikeModeCoasting;
            } else if (S) {
                m = kBikeModeStandTurn;
            }
        }
        break;
    }
    case kBikeModeCoasting:
        if (air) {
            if (as < vmin) m = kVehicleModeStopped;
        } else if (button && S && as > t->stuntSpeed) m = kVehicleModeStunt;
        else if (button && T) m = kBikeModeCharging;
        else if (B) m = kVehicleModeBraking;
        else if (!button && T) m = s > vmin ? kBikeModeDriving : kVehicleModeBraking;
        else if (!T && R) m = s < vmin ? kBikeModeReversing : kVehicleModeBraking;
        else if (as < vmin) m = kVehicleModeStopped;
        break;
    case kVehicleModeBraking:
        if (button) {
            if (S && as > t->stuntSpeed && !air) m = kVehicleModeStunt;
            else if (T && !air) m = kBikeModeCharging;
            else if (as < vmin) m = kVehicleModeStopped;
        } else if (!T || air) {
            m = bySpeed(as);
        } else if (s > -vmin) {
            m = kBikeModeDriving;
        }
        break;
    case kBikeModeDriving: {
        auto throttleTest = [&] {
            if (!T) m = bySpeed(as);
            else if (s < -vmin) m = kVehicleModeBraking;
        };
        // The donut is tested before the stunt. On ground that is not steep, throttle, a button
        // and steering therefore ask for a donut at whatever speed, while a button and steering
        // without throttle give a stunt inside the speed window.
        if (air) m = bySpeed(as);
        else if (!steep && !button) throttleTest();
        else if (!steep && T && S) toDonut = true;
        else if (button && S) m = stuntTravel ? kVehicleModeStunt : old;
        else if (button && T) m = kBikeModeCharging;
        else if (button) m = kVehicleModeBraking;
        else throttleTest();
        break;
    }
    case kBikeModeCharging:
        if (button && S && stuntTravel) m = kVehicleModeStunt;
        else if (!steep && button && T && S && !air) toDonut = true;
        else if (!T) m = kBikeModeReleased;
        break;
    case kBikeModeReleased:
        m = (!T || air) ? kVehicleModeStopped : kBikeModeCharging;
        break;
    case kBikeModeStandTurn:
        if (B && !air) m = kVehicleModeBraking;
        else if (T && !air) m = kBikeModeDriving;
        else if (R) m = kBikeModeReversing;
        else if (!S) m = bySpeed(as);
        break;
    case kVehicleModeDonut:
        if (stuntEnd) m = bySpeed(as);
        else if (!button || steep) m = kBikeModeDriving;
        else if (!S || !T) m = kVehicleModeStopped;
        break;
    case kVehicleModeStunt:
        // A stunt is judged by travelSpeed rather than groundSpeed. When that falls below both
        // donutSpeed and stuntSpeed with throttle, a button and steering held, the stunt turns
        // into a donut.
        if (stuntEnd) m = bySpeed(at);
        else if (!S) m = !button ? bySpeed(at) : kVehicleModeStopped;
        else if (!button) m = bySpeed(at);
        else if (at < t->donutSpeed && at < t->stuntSpeed && T) toDonut = true;
        else if (at < vmin) m = kVehicleModeStopped;
        break;
    default:
        break;
    }
    if (toDonut) {
        m = kVehicleModeDonut;
        anchorMass = t->donutMaximum;
    }
    // Modes the tuning does not permit keep the old one.
    if (m != old && m == kBikeModeCharging && !(t->flagByte & kTuningAllowsCharge)) m = old;
    if (m != old && m == kBikeModeStandTurn && !(t->flagByte & kTuningAllowsStandTurn)) m = old;
    // The -1 tells Step to give no drive while coasting after reversing; a mode other than these
    // two sets the fade back to 0.
    if (old == kBikeModeReversing && m == kBikeModeCoasting) coastFade = -1.0f;
    if (m != old) {
        mode = m;
        OnModeChange(m);
    }
}

// ---- engine and gearbox ------------------------------------------------------------------

namespace {
// The gear count's top index, 0..5 whatever the record holds.
int32_t TopGear(const VehicleTuning* t) { return std::min(std::max(t->gearCount - 1, 0), kGearSlots - 1); }
}  // namespace

// Scales wheel spin to engine rate so that, with equal wheel radii and shares adding up to 1, top
// speed in the top gear gives maxRate. With maxRate 9000 and ratios of 3 in first and 1 in top
// gear, a bike in first reaches 9000 at a third of its top speed; beyond that DriveForce cuts the
// force.
float Bike::FinalDriveFactor() const {
    const VehicleTuning* t = ActiveTuning();
    if (t == nullptr) return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i)
        if (descriptors[i] != nullptr) sum += descriptors[i]->driveShare * wheels[i].radius;
    const float speedUnit = GetVehicleDerivedConstants().inverseSpeedScale;
    float b, c;
    if (mode == kBikeModeReversing) {
        b = t->reverseTopSpeed * speedUnit;
        c = t->reverseRatio;
    } else {
        b = t->topSpeed * speedUnit;
        c = t->gearRatios[TopGear(t)];
    }
    // No wheel shares the drive, or no ratio: no drive this step.
    if (sum == 0.0f || c == 0.0f) return 0.0f;
    const float denominator = (kSpinUnit * b / sum) * c;
    return denominator != 0.0f ? t->maxRate / denominator : 0.0f;
}

float Bike::DriveForce(const Vector3&, uint32_t clutch) {
    const VehicleTuning* t = ActiveTuning();
    if (mode == kVehicleModeFree || t == nullptr || body == nullptr) return 0.0f;
    flags &= ~kBikeGearChanged;
    if ((t->gearCount < 1 || t->gearCount > kGearSlots) && !gearCountReported) {
        gearCountReported = true;
        QEL_DPRINTF(g_dcInstance, "Object %s: vehicle gear count %d is outside 1..6\n", OwnerName(owner), t->gearCount);
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i) {
        const VehicleWheelRecord& wheel = wheels[i];
        const WheelDescriptor* d = descriptors[i];
        if (d == nullptr) continue;
        // Speed is taken relative to the ground body at the same point, so a bike standing on a
        // moving platform has no wheel spin.
        Vector3 v = body->GetPointVelocity(wheel.attachPoint);
        if (wheel.groundBody != nullptr) v = v - wheel.groundBody->GetPointVelocity(wheel.attachPoint);
        v.w = 0.0f;
        const Vector3 wheelForward = physics_math::Rotate(wheel.hubOrientation, forward);
        const float vw = qel::Vector3Dot(wheelForward, v);
        const float spin = Ratio(vw, wheel.radius);
        sum += spin * d->driveShare * kSpinUnit;
    }
    const bool reversing = mode == kBikeModeReversing;
    const int32_t gearIndex = reversing ? 0 : std::min(std::max(gear, 0), kGearSlots - 1);
    const float ratio = t->gearRatios[gearIndex];
    const float factor = FinalDriveFactor();
    const float rate = std::fabs(sum) * factor * ratio;
    // Tested before the clamp on the next line, because a clamped engineRate can no longer show an
    // overrun. The force is later set to 0 on an overrun, so the engine does not push past the
    // gear's limit.
    const bool over = rate > t->maxRate;
    engineRate = std::min(std::max(rate, t->idleRate), t->maxRate);
    const bool charging = (flags & kVehicleLaunchCharging) != 0;
    const bool running = (flags & kVehicleLaunchRunning) != 0;
    if (charging) {
        // With a start rate of 3000, a top rate of 8000 and half the charge time the rate is 5500;
        // a chargeStart of 6000 would hold it at 6000. launchRate keeps the last value for use
        // after the release.
        engineRate = std::max(chargeStart, std::min(t->launchStartRate + (t->launchTopRate - t->launchStartRate) *
                                                                            Ratio(chargeTimer, t->chargeTime),
                                                    t->launchTopRate));
        launchRate = engineRate;
    } else if (running) {
        engineRate = launchRate;
    }
    // The gained charge still scales the torque during the launch, since chargeTimer is kept on
    // release: half a charge with launchTorque 1.6 gives k = 0.8.
    float k = 1.0f;
    if (charging || running) k = t->launchTorque * Clamp01(Ratio(chargeTimer, t->chargeTime));
    const float torque = k * TorqueCurve(engineRate, t->idleRate, t->middleRate, t->maxRate, t->torques[0],
                                         t->torques[1], t->torques[2]);
    float force = reversing ? t->reverseTorque * kUnitScale : torque * kUnitScale;
    // Multiplying by factor and ratio turns engine torque into force through the same gearing that
    // turned wheel spin into rate, so a gear with a larger ratio pushes harder at the same torque.
    force = force * factor * ratio;
    if (reversing) force = -force;
    if (over) force = 0.0f;

    if (reversing) {
        gear = 0;
        return force;
    }
    // The shift follows the force calculation, so a new gear acts from the next call on, and one
    // call moves one gear at most.
    const int32_t before = gear;
    const bool clutchByte = (clutch & 0xFFu) != 0;
    if (engineRate < t->downShiftRate && gear > 0) {
        if (shiftMode >= 0 && shiftMode <= 2) {
            // The flag remembers a down shift made outside braking; in shiftMode 2 it permits the
            // next up shift without the clutch.
            if (mode != kVehicleModeBraking) flags |= kBikeShiftedDown;
            gear -= 1;
        }
    } else if (engineRate > t->upShiftRate && gear < t->gearCount - 1 && gear < kGearSlots - 1) {
        const bool allowed = shiftMode == 0 || (shiftMode == 1 && clutchByte) ||
                             (shiftMode == 2 && (clutchByte || (flags & kBikeShiftedDown)));
        if (allowed) {
            flags &= ~kBikeShiftedDown;
            gear += 1;
        }
    }
    if (gear != before) {
        flags |= kBikeGearChanged;
        if (before == 0 && gear == 1) Raise(owner, kBikeEventGear0To1, 0);
        else if (before == 1 && gear == 2) Raise(owner, kBikeEventGear1To2, 0);
        else if (before == 1 && gear == 0) Raise(owner, kBikeEventGear1To0, 0);
        else if (before == 2 && gear == 1) Raise(owner, kBikeEventGear2To1, 0);
    }
    return force;
}

void Bike::AirForce() {
    if (body == nullptr || tuning == nullptr) return;
    Vector3 v = body->GetLinearVelocity();
    v.w = 0.0f;
    const float speed = qel::Vector3Length(v);
    // One factor of speed is in f and the other comes from speed or from v below, so lift and drag
    // both grow with the square of speed: twice as fast gives four times the force. Lift acts
    // along the world's z axis, drag along the motion.
    const float f = kAirDensity * 0.5f * sizeTerm * speed;
    const Vector3 force = Scaled(kWorldZ, f * speed * tuning->airLift) - Scaled(v, f * tuning->airDrag);
    body->AddForce(force);
}

// ---- material blend ----------------------------------------------------------------------

void Bike::ApplyMaterialEntry(const VehicleTuning* entry, float blendTime, const WheelDescriptor* const* overrides) {
    if (entry == nullptr || activeTuning == nullptr) return;
    const bool running = (flags & kBikeBlending) != 0;
    // The blend start is kept by pointer, as are entry and the overrides. They are read in later
    // steps, and entry and the overrides stay in use after the blend, so they must outlive this
    // call.
    blendStartTuning = activeTuning;
    // activeTuning moves to a private copy, so the blend writes there and not into the tuning
    // record the bike came with.
    if (!running) workingTuning = *activeTuning;
    activeTuning = &workingTuning;
    materialBlendElapsed = 0.0f;
    materialBlendTime = blendTime;
    materialEntry = entry;
    for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i) {
        blendStart[i] = descriptors[i];
        if (!running && descriptors[i] != nullptr && descriptors[i] != &ownDescriptors[i])
            ownDescriptors[i] = *descriptors[i];
        blendTarget[i] = overrides != nullptr ? overrides[i] : nullptr;
        // A wheel moves to its own descriptor copy when it has both a start and a target; without
        // a target it keeps its current descriptor.
        if (blendTarget[i] != nullptr && blendStart[i] != nullptr) descriptors[i] = &ownDescriptors[i];
    }
    flags |= kBikeBlending;
}

void Bike::BlendTuning(float time) {
    if (materialEntry == nullptr || blendStartTuning == nullptr) {
        flags &= ~kBikeBlending;
        return;
    }
    // A blend time of 0 takes the entry at once.
    const bool done = !(materialBlendTime > 0.0f);
    if (!done) {
        // The fraction is taken before the time is added. With a blend time of 10 and steps of 4
        // it is 0, 0.4 and 0.8; after the third step the elapsed 12 passes 10 and the entry itself
        // takes over in that same call.
        const float t = materialBlendElapsed / materialBlendTime;
        VehicleTuning blended = *blendStartTuning;
        BlendFloats(&blended, blendStartTuning, materialEntry, sizeof(VehicleTuning), t, true);
        workingTuning = blended;
        for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i) {
            if (blendStart[i] == nullptr || blendTarget[i] == nullptr) continue;
            WheelDescriptor d = *blendStart[i];
            BlendFloats(&d, blendStart[i], blendTarget[i], offsetof(WheelDescriptor, flags), t, false);
            ownDescriptors[i] = d;
        }
        materialBlendElapsed += time;
    }
    if (done || materialBlendElapsed > materialBlendTime) {
        flags &= ~kBikeBlending;
        materialBlendElapsed = 0.0f;
        activeTuning = materialEntry;
        for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i)
            if (blendTarget[i] != nullptr) descriptors[i] = blendTarget[i];
    }
}

// ---- wobble -------------------------------------------------------------------------------

void Bike::StartWobble(bool running, float heading, float strength) {
    // The side is chosen by the sign of heading when no wobble runs; a call during one leaves the
    // swing's direction alone. The trigger set below makes WobbleStep load the amplitude and the
    // number of swings.
    if (!(flags & kBikeWobbleRunning)) flags = heading > 0.0f ? (flags | kBikeWobbleSide) : (flags & ~kBikeWobbleSide);
    flags = running ? (flags | kBikeWobbleRunning) : (flags & ~kBikeWobbleRunning);
    flags |= kBikeWobbleTrigger;
    wobbleStrength = strength;
}

namespace {
// A lean motor about the body's forward axis between the world and the body.
// A body destroyed before its bike takes these joints: the bike forgets them.
void LeanJointDestroyed(void* data, Joint*) { static_cast<Bike*>(data)->leanJoint = nullptr; }
// Clears the pointer when the joint is destroyed from elsewhere, so RemoveAnchor does not destroy
// it a second time.
void AnchorJointDestroyed(void* data, Joint*) { static_cast<Bike*>(data)->anchorJoint = nullptr; }

Joint* MakeLeanJoint(MultibodySystemImpl* world, Body* body, const Vector3& forward, Bike* user) {
    Joint* j = world != nullptr ? world->CreateJoint() : nullptr;
    if (j == nullptr) return nullptr;
    j->InitAngularMotor(nullptr, body, forward);
    j->SetUserData(user);
    j->SetDestroyCallback(&LeanJointDestroyed);
    j->EnableMotor(0, true);
    return j;
}

// The motor speed closes a tenth of the gap over the given time: target 0.3, current 0.1 and time
// 2 give 0.2 x 0.1 / 2 = 0.01.
void DriveLean(Joint* j, float force, float target, float current, float time) {
    if (j == nullptr) return;
    j->SetMotorMaxForce(0, force);
    // A step of no time leaves the joint still.
    j->SetMotorVelocity(0, time != 0.0f ? (target - current) * 0.1f / time : 0.0f);
}
}  // namespace

void Bike::Step(float time, float steer, uint32_t, float throttle, uint8_t reverse, uint8_t brake, uint32_t clutch) {
    const VehicleTuning* t = ActiveTuning();
    if (body == nullptr || t == nullptr || tuning == nullptr) return;
    // dt is a thirtieth of time. The launch, charge, fade and idle timers count in dt, while a
    // material blend counts in time itself.
    const float dt = time / 30.0f;
    frameTime = dt;
    // 1. Inputs and the body's axes in the world.
    bool throttleOn = throttle != 0.0f;
    const Quat q = body->GetOrientation();
    const Vector3 fw = physics_math::Rotate(q, forward);
    const Vector3 uw = physics_math::Rotate(q, up);
    const Vector3 sw = physics_math::Rotate(q, side);
    driveSum = Vector3();
    // 2. A strong wobble takes the steering.
    if ((flags & kBikeWobbleRunning) && wobbleStrength > t->wobbleCutOff) steer = 0.0f;
    // 3. Brake lock and the rear-brake hold.
    bool rev = reverse != 0;
    bool brk = brake != 0;
    // A locked brake overrides the rider until the bike has stopped; in stopped mode the inputs
    // pass again.
    if ((flags & kBikeBrakeLock) && mode != kVehicleModeStopped) {
        throttleOn = false;
        steer = 0.0f;
        rev = false;
        brk = true;
    }
    flags = brk ? (flags | kBikeBrakeHeld) : (flags & ~kBikeBrakeHeld);
    flags &= ~kVehicleBrakeHold;
    if (!(flags & kBikeAnchorPhase) && ((brk && (t->flagByte & kTuningBrakeHold)) || (rev && mode == kBikeModeCharging)))
        flags |= kVehicleBrakeHold;
    // 4. Launch: charge with throttle and a button, release the button to go.
    if (flags & kVehicleLaunchCharging) {
        // Throttle with a button goes on charging. Letting the button go launches and keeps
        // chargeTimer and launchRate, which set the launch's torque and engine rate; letting the
        // throttle go discards the charge.
        if ((rev || brk) && throttleOn) {
        } else if (throttleOn) {
            launchTimer = 0.0f;
            mode = kBikeModeDriving;
            flags &= ~kVehicleLaunchCharging;
            flags |= kVehicleLaunchRunning;
        } else {
            launchTimer = 0.0f;
            chargeTimer = 0.0f;
            mode = kVehicleModeStopped;
            flags &= ~kVehicleLaunchCharging;
        }
    } else if (flags & kVehicleLaunchRunning) {
        if (launchTimer >= t->launchDuration) flags &= ~kVehicleLaunchRunning;
    } else if (throttleOn && (rev || brk)) {
        chargeTimer = 0.0f;
        launchRate = 0.0f;
        // engineRate still holds the last step's value here, so a charge begun at high revs does
        // not drop back to launchStartRate.
        chargeStart = std::max(t->launchStartRate, engineRate);
        flags |= kVehicleLaunchCharging;
    }
    // 5-6.
    UpdateMode(throttleOn, rev, brk, std::fabs(steer) >= kNoSteering);
    AirForce();
    // 7. Drive, faded out while coasting.
    float drive = DriveForce(fw, clutch);
    if (mode == kBikeModeCoasting) {
        // After reversing the fade is -1 and coasting gives no drive. Otherwise, with a fade time
        // of 2 and a coastFade of 0.5, three quarters of the drive remain; once the fade time is
        // reached it is 0.
        if (coastFade == -1.0f) {
            drive = 0.0f;
        } else {
            coastFade = std::min(coastFade + dt, t->coastFadeTime);
            drive *= 1.0f - Ratio(coastFade, t->coastFadeTime);
        }
    } else if (mode != kBikeModeReversing) {
        drive *= throttle;
        coastFade = 0.0f;
    }
    // 8. Steering limits and rates by speed.
    const float s = groundSpeed;
    // With a top speed of 100 and a fraction of 0.6 the low values hold below 60; at 80 f is 0.5
    // and the limit and rate lie halfway to the high ones. If the fraction is 1 or more, f is 0
    // from there on, which also avoids a division by zero.
    const float a = t->highSpeedFraction * t->topSpeed;
    float rate;
    if (s < a) {
        maxSteer = tuning->lowSteerLimit;
        rate = t->lowSteerRate;
    } else {
        const float f = a >= t->topSpeed ? 0.0f : Clamp01((s - a) / (t->topSpeed - a));
        maxSteer = f * t->highSteerLimit + (1.0f - f) * t->lowSteerLimit;
        rate = f * t->highSteerRate + (1.0f - f) * t->lowSteerRate;
    }
    maxSteer = maxSteer * kDegreesToRadians;
    const float goal = steer * maxSteer;
    // A rate of 90 with a time of 1 turns 3 degrees, held in radians; min and max on the next line
    // stop the angle at the goal.
    const float turn = time * rate / 30.0f * kDegreesToRadians;
    steerAngle = goal > steerAngle ? std::min(steerAngle + turn, goal) : std::max(steerAngle - turn, goal);
    // As speed changes maxSteer can shrink below the current angle; the clamp pulls the angle in
    // at once, and steerRatio stays within -1 to 1.
    steerAngle = std::min(std::max(steerAngle, -std::fabs(maxSteer)), std::fabs(maxSteer));
    const float steerRatio = Ratio(steerAngle, maxSteer);
    // 9. Launch timers.
    if (flags & kVehicleLaunchRunning) launchTimer = std::min(launchTimer + dt, t->launchDuration);
    if (flags & kVehicleLaunchCharging) chargeTimer = std::min(chargeTimer + dt, t->chargeTime);
    else if (mode == kBikeModeReleased) chargeTimer = std::max(chargeTimer - dt, 0.0f);
    // 10.
    const int32_t n = UpdateWheels(time, q, uw, sw, fw, throttle, drive);
    // 11. In the air, or on ground too steep to carry the bike.
    if (n == 0) {
        const float r = Ratio(steerRatio * groundSpeed, t->topSpeed);
        body->AddTorque(Scaled(uw, r * kUnitScale * t->airYaw));
        body->AddForce(Scaled(sw, -r * kSideScale * t->airSide));
    } else if (flags & kVehicleSteep) {
        const float u = Clamp01(Ratio(groundSpeed, t->topSpeed) + t->steepOffset);
        const float r = Ratio(steerRatio * groundSpeed, t->topSpeed);
        body->AddTorque(Scaled(uw, r * u * kUnitScale * t->steepYaw));
        body->AddForce(Scaled(sw, -(r * u) * kSideScale * t->steepSide));
        if (std::fabs(steer) >= kNoSteering) {
            // A slow bike on steep ground is turned directly through its orientation: the factor
            // is largest near standstill and falls to zero as speed nears a, sooner with a
            // positive steepOffset.
            const float angle = Clamp01(t->steepTurn) * steer * 0.2f * (1.0f - Clamp01(Ratio(s, a) + t->steepOffset)) * time;
            Quat spin;
            qel::QuatFromAxisAngle(spin, physics_math::Normalized(uw), angle);
            body->SetOrientation(qel::QuatProduct(spin, q));
        }
    }
    // 12. Take-off and landings.
    const int32_t c = prevContactCount;
    if (mode != kVehicleModeFree) {
        const VehicleObjectRecord* record = owner != nullptr ? VEHICLE_GetRecord(owner) : nullptr;
        const float weight = record != nullptr ? record->impactWeight : 0.0f;
        const float z = body->GetPosition().z;
        Player* player = VEHICLE_RiderPlayer(rider);
        if (c == 0 && !(flags & kVehicleAirborne)) {
            flags |= kVehicleAirborne;
            // A drop is measured from the take-off height, not from the top of the jump: leaving
            // the ground at 400 and touching down at 250 is a drop of 150, however high the bike
            // rose between.
            fallStartZ = z;
            if (player != nullptr) player->m_fallStartZ = z;
            PlayAnim(owner, &VehicleObjectRecord::jumpAnim, false);
        } else if (c == 1 && (flags & kVehicleAirborne)) {
            if (fallStartZ - z >= t->oneWheelFall) {
                AddImpact(weight, 0.0f);
                AddImpact(weight, 180.0f);
                if (player != nullptr) player->landingByte = 0;
            }
            fallStartZ = 0.0f;
        } else if (c == 2 && (flags & kVehicleAirborne)) {
            flags &= ~kVehicleAirborne;
            if (fallStartZ - z >= t->twoWheelFall) {
                AddImpact(weight, 0.0f);
                AddImpact(weight, 180.0f);
            }
            if (player != nullptr) player->landingByte = 0;
            fallStartZ = 0.0f;
            PlayAnim(owner, &VehicleObjectRecord::landingAnim, true);
        }
    }
    prevContactCount = c;
    contactCount = n;
    if (mode == kBikeModeReversing) engineRate = t->reverseRate;
    // 13. The lean controller: a joint of one step.
    VehicleDestroyJoint(world, leanJoint);
    currentLean = 0.0f;
    // Released joints: the bike rides no more.
    if (mode == kVehicleModeReleased) return;
    {
        Vector3 mean;
        int32_t touching = 0;
        for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i)
            if (wheels[i].inContact) {
                mean = mean + wheels[i].contactNormal;
                ++touching;
            }
        if (touching > 0) mean = Scaled(mean, 1.0f / static_cast<float>(touching));
        const float L = t->leanSpeedScale == 0.0f ? 1.0f
                                                  : Clamp01(Ratio(std::fabs(groundSpeed), t->topSpeed * t->leanSpeedScale));
        Vector3 reference = kWorldZ;
        // Following the ground normals needs both contacts and enough steering. At L = 0.25 the
        // reference is a quarter of the mean normal and three quarters of world up, so at low
        // speed the world's up outweighs the slope.
        if (n == 2 && std::fabs(steerRatio) >= t->leanSteerRatio) reference = Scaled(mean, L) + Scaled(kWorldZ, 1.0f - L);
        reference.w = 0.0f;
        Vector3 lateral = physics_math::Cross(fw, reference);
        // A forward axis along the reference gives no sideways direction; the lean motor is then
        // left out here and currentLean stays 0.
        if (qel::Vector3CanNormalize(lateral)) {
            qel::Vector3Normalize(lateral);
            const Vector3 across = physics_math::Normalized(physics_math::Cross(reference, lateral));
            currentLean = std::atan2(qel::Vector3Dot(lateral, uw), qel::Vector3Dot(across, uw));
            // With steerRatio 0.5, L = 1 and a maxLean of 40 the target is -20 degrees in radians;
            // with no wheel down it is 0.
            const float target = n > 0 ? -steerRatio * L * (t->maxLean * kDegreesToRadians) : 0.0f;
            leanJoint = MakeLeanJoint(world, body, forward, this);
            DriveLean(leanJoint, t->leanForce * kUnitScale, target, currentLean, time);
        }
    }
    // 14. Donut and stunt, else the wobble.
    if (mode != kVehicleModeFree) {
        // DonutStep goes first because it can put mode back to stopped, which StuntStep then sees.
        // Each clears its own flag outside its own mode, so the test below follows the current
        // mode.
        DonutStep(steer);
        StuntStep(steer);
    }
    if (flags & (kBikeStuntForce | kBikeAnchorPhase)) {
        flags &= ~kBikeWobbleRunning;
        if (leanJoint == nullptr) leanJoint = MakeLeanJoint(world, body, forward, this);
        const float lean = (flags & kBikeAnchorPhase) ? t->donutLean : t->stuntLean;
        const float target = (stuntSide == 2 ? 1.0f : -1.0f) * lean * kDegreesToRadians;
        DriveLean(leanJoint, kMaxMotorForce, target, currentLean, dt);
    } else {
        WobbleStep();
    }
    // 15. Launch charging spins the rear wheel up.
    if (flags & kVehicleLaunchCharging) {
        const float ratio = Clamp01(Ratio(chargeTimer, t->launchSpinUp));
        // Dividing by kSpinUnit brings the tuning's spin to radians: a launchChargeSpin of 1800 at
        // full ratio gives about 6.283, one turn.
        launchSpin = t->launchChargeSpin / kSpinUnit * ratio;
        Raise(owner, kBikeEventLaunchCharge, 0);
    }
    // 16. Wheel phase and the model's parameters.
    if (t->wheelCircumference != 0.0f) {
        // The phase is a fraction of one turn: 0.9 plus 0.25 wraps to 0.15. A result that is not
        // finite is dropped, or it would stay in the phase for good.
        const float phase = std::fmod(launchSpin * time / t->wheelCircumference + wheelPhase, 1.0f);
        if (std::isfinite(phase)) wheelPhase = phase;
    }
    modelParameters[0] = qel::Vector4(wheelPhase, 0.0f, 0.0f, 0.0f);
    modelParameters[1] = qel::Vector4(impacts[0], impacts[1], impacts[2], impacts[3]);
    // The model's shaders turn the wheels by the phase and show the knocks.
    INSTANCE_SetModelParam(owner, 0, modelParameters[0]);
    INSTANCE_SetModelParam(owner, 1, modelParameters[1]);
    // 17.
    lastPosition = body->GetPosition();
    // 18. Idle poses while stopped.
    if (mode == kVehicleModeStopped) {
        if (idlePose == -1) {
            // Pose -1 means not yet idle. After the first delay pose 0 begins; when the second
            // delay runs out a random pose is chosen, and the timer starts again. A step that ends
            // before that delay writes pose 0, so a random pose is a brief signal and not a
            // lasting state.
            idleTimers[0] = std::min(idleTimers[0] + dt, t->idleDelays[0]);
            if (idleTimers[0] >= t->idleDelays[0]) idlePose = 0;
        } else {
            idleTimers[1] += dt;
            if (idleTimers[1] >= t->idleDelays[1]) {
                idleTimers[1] = 0.0f;
                idlePose = qel::Rand() % kIdlePoses;
            } else {
                idlePose = 0;
            }
        }
    } else {
        idlePose = -1;
        idleTimers[0] = idleTimers[1] = 0.0f;
    }
    // 19.
    if (flags & kBikeBlending) BlendTuning(time);
    // 20.
    if (!throttleOn) driveMagnitude = 0.0f;
    else if (drive > 0.0f) driveMagnitude = qel::Vector3Length(physics_math::Flat(driveSum));
}

// ---- donut, stunt and wobble --------------------------------------------------------------

void Bike::RemoveAnchor() {
    // The joint goes first because it ties the bike's body to the anchor body, and the geometry
    // goes before the body that holds it. Without a world the last two pointers are just cleared.
    VehicleDestroyJoint(world, anchorJoint);
    if (world != nullptr) {
        if (anchorGeometry != nullptr) world->DestroyGeometry(anchorGeometry);
        if (anchorBody != nullptr) world->DestroyBody(anchorBody);
    }
    anchorGeometry = nullptr;
    anchorBody = nullptr;
}

void Bike::CreateAnchor(const Vector3& point) {
    if (world == nullptr || body == nullptr) return;
    Geometry* g = world->CreateGeometry();
    Body* b = world->CreateBody();
    if (g == nullptr || b == nullptr) {
        if (g != nullptr) world->DestroyGeometry(g);
        if (b != nullptr) world->DestroyBody(b);
        return;
    }
    g->InitSphere(kAnchorRadius, Vector3());
    g->SetFriction(1.0f);
    g->SetContactCoefficient(0.0f);
    g->SetFlags(0);
    MassProperties mass;
    mass.InitSphere(anchorMass, kAnchorRadius);
    b->SetMassProperties(mass);
    b->AddGeometry(g);
    b->SetLinearDamping(0.0f);
    b->SetAngularDamping(0.0f);
    b->SetName("Donut Anchor Body");
    b->SetOrientation(Quat());
    b->SetPosition(point);
    anchorGeometry = g;
    anchorBody = b;
    // No joint free: the anchor turns loose this step.
    if (Joint* j = world->CreateJoint()) {
        j->InitBall(body, b, point);
        j->SetUserData(this);
        j->SetDestroyCallback(&AnchorJointDestroyed);
        anchorJoint = j;
    }
}

void Bike::DonutStep(float steer) {
    const VehicleTuning* t = ActiveTuning();
    if (mode != kVehicleModeDonut) {
        if (flags & kBikeAnchorPhase) {
            RemoveAnchor();
            flags &= ~(kBikeAnchorPhase | kBikeDonut);
        }
        return;
    }
    if (t == nullptr || (flags & kVehicleSteep)) return;
    if (!(flags & kBikeAnchorPhase)) {
        // At middleRate or above, the friction blend and the wheel forces start at full strength;
        // below it they build up from zero. This choice is repeated until the speed is at or below
        // donutSpeed and the anchor phase begins.
        const bool revved = engineRate >= t->middleRate;
        stuntTimer = revved ? t->donutBlendTime : 0.0f;
        donutFrontRamp = revved ? t->donutFrontMax : 0.0f;
        donutRearRamp = revved ? t->donutRearMax : 0.0f;
        if (roundedSpeed <= t->donutSpeed) {
            flags |= kBikeAnchorPhase;
            PlayAnim(owner, &VehicleObjectRecord::donutAnim, false);
        }
    }
    flags |= kBikeDonut;
    // The side is held once chosen: steering across to the other side, or back within 0.5, ends
    // the donut instead of turning it round.
    if (steer > kStuntSteer && stuntSide != 2) {
        stuntSide = 1;
    } else if (steer < -kStuntSteer && stuntSide != 1) {
        stuntSide = 2;
    } else {
        RemoveAnchor();
        flags &= ~(kBikeAnchorPhase | kBikeDonut);
        mode = kVehicleModeStopped;
        stuntSide = 0;
        return;
    }
    if (flags & kBikeAnchorPhase) {
        donutFrontRamp = std::min(donutFrontRamp + frameTime, t->donutFrontMax);
        donutRearRamp = std::min(donutRearRamp + frameTime, t->donutRearMax);
        anchorLocal = Vector3(stuntSide == 2 ? t->anchorOffset[0] : -t->anchorOffset[0], t->anchorOffset[1],
                              t->anchorOffset[2], 0.0f);
        anchorMass = std::min(anchorMass + t->anchorSpinUp, t->donutMaximum);
        Vector3 point = body->LocalToWorldPoint(anchorLocal);
        point.w = 0.0f;
        // An existing anchor is kept for the whole phase: it takes the new mass and is moved to
        // the body's current offset point, so a second one is not created beside it.
        if (anchorBody != nullptr) {
            MassProperties mass;
            mass.InitSphere(anchorMass, kAnchorRadius);
            anchorBody->SetMassProperties(mass);
            anchorBody->SetPosition(point);
        } else {
            CreateAnchor(point);
        }
    }
    const float sign = stuntSide == 2 ? -1.0f : 1.0f;
    for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i) {
        VehicleWheelRecord& wheel = wheels[i];
        const WheelDescriptor* d = descriptors[i];
        if (d == nullptr) continue;
        float magnitude;
        if (d->flags & kWheelSteered) {
            magnitude = Ratio(donutFrontRamp, t->donutFrontMax) * t->donutFrontForce;
        } else {
            // The unsteered wheel gets donutRearForce in full when its ramp reaches donutRearMax;
            // a maximum of 0 gives no force, through Ratio. It is also spun by launchSpin, with
            // its angle kept within one turn.
            magnitude = Ratio(donutRearRamp, t->donutRearMax) * t->donutRearForce;
            const float spin = std::fmod(wheel.spinAngle + launchSpin * frameTime, kTwoPi);
            if (std::isfinite(spin)) wheel.spinAngle = spin;
        }
        const Vector3 wheelSide = physics_math::Rotate(wheel.hubOrientation, side);
        Vector3 hub = body->LocalToWorldPoint(wheel.hubOffset);
        hub.w = 0.0f;
        body->AddForceAtPoint(Scaled(wheelSide, magnitude * sign), hub);
    }
}

void Bike::StuntStep(float steer) {
    const VehicleTuning* t = ActiveTuning();
    if (mode != kVehicleModeStunt) {
        flags &= ~kBikeStuntForce;
        return;
    }
    if (t == nullptr) return;
    // Zero means no clear side: a stunt already running keeps its side and its force, but
    // stuntTimer2 stands still until the steering is past 0.5 again.
    const int32_t sideNow = steer > kStuntSteer ? 1 : steer < -kStuntSteer ? 2 : 0;
    if (sideNow != 0) {
        stuntSide = sideNow;
        if (flags & kBikeStuntForce) {
            stuntTimer2 += frameTime;
        } else {
            stuntTimer = 0.0f;
            stuntTimer2 = 0.0f;
            PlayAnim(owner, &VehicleObjectRecord::stuntAnim, false);
        }
        flags |= kBikeStuntForce;
    }
    if (!(flags & kBikeStuntForce)) return;
    const float sign = stuntSide == 2 ? -1.0f : 1.0f;
    for (int32_t i = 0; i < wheelCount && i < kVehicleWheelSlots; ++i) {
        const VehicleWheelRecord& wheel = wheels[i];
        const WheelDescriptor* d = descriptors[i];
        if (d == nullptr) continue;
        const Vector3 wheelForward = physics_math::Rotate(wheel.hubOrientation, forward);
        const Vector3 wheelSide = physics_math::Rotate(wheel.hubOrientation, side);
        Vector3 force;
        if (d->flags & kWheelTurnsPositive) {
            const float ramp = StuntRamp(stuntTimer2, t->stuntRise[0], t->stuntHold[0], t->stuntFall[0]);
            force = Scaled(Scaled(wheelForward, t->stuntRearForward) + Scaled(kWorldZ, t->stuntRearUp), ramp);
        } else {
            const float ramp = StuntRamp(stuntTimer2, t->stuntRise[1], t->stuntHold[1], t->stuntFall[1]);
            force = Scaled(Scaled(wheelSide, t->stuntFrontSide * sign) + Scaled(wheelForward, t->stuntFrontForward) +
                               Scaled(kWorldZ, t->stuntFrontUp),
                           ramp);
            // Added after the ramp, so this lift acts at full strength through the whole stunt
            // while the other forces rise and fall.
            force.z += t->stuntFrontLift;
        }
        Vector3 hub = body->LocalToWorldPoint(wheel.hubOffset);
        hub.w = 0.0f;
        body->AddForceAtPoint(force, hub);
    }
}

void Bike::WobbleStep() {
    const VehicleTuning* t = ActiveTuning();
    if (t == nullptr) return;
    if (flags & kBikeWobbleTrigger) {
        // The trigger is spent whether or not the bike is fast enough; if it is too slow the old
        // count stays, and a count of 0 ends the wobble below.
        if (std::fabs(roundedSpeed) >= t->wobbleSpeed) {
            wobbleSwings = t->wobbleSwings;
            wobbleAmplitude = t->wobbleAmplitude;
            wobbleFactor = t->wobbleDivisor > 0.0f ? wobbleStrength / t->wobbleDivisor : 1.0f;
        }
        flags &= ~kBikeWobbleTrigger;
    }
    // Four swings with a period of 0.5 last about 2, counted in frameTime: the end of a period
    // flips the side and takes one off, and the step after the count reaches 0 stops the wobble.
    if (!(wobbleSwings > 0.0f)) flags &= ~kBikeWobbleRunning;
    if (!(flags & kBikeWobbleRunning)) return;
    wobbleTimer += frameTime;
    if (wobbleTimer >= t->wobblePeriod) {
        wobbleTimer = 0.0f;
        flags ^= kBikeWobbleSide;
        wobbleSwings -= 1.0f;
    }
    // Step may have left no lean joint, or one driven to the ordinary lean target; the wobble
    // reuses an existing joint and overrides its motor.
    if (leanJoint == nullptr) leanJoint = MakeLeanJoint(world, body, forward, this);
    const float target =
        contactCount > 0 ? ((flags & kBikeWobbleSide) ? 1.0f : -1.0f) * wobbleFactor * (wobbleAmplitude * kDegreesToRadians)
                         : 0.0f;
    DriveLean(leanJoint, kMaxMotorForce, target, currentLean, frameTime);
}
