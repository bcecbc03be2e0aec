// Playback rates and small timer slots of the player's first agent, and the
// one-line readers they share.
#include "game/statecontrol/sc_rate_slot_activities.h"

#include <cmath>
#include <cstring>

#include "anim/anim_component.h"
#include "anim/animation_data.h"
#include "core/math/matrix.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/traversal/markup_lookahead.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_ammo.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"
#include "game/player/player_accessors.h"

namespace {

// Sets the animation processor's playback rate from water depth, property speeds or ammo, and
// keeps the small timers, targets and offsets used alongside. The activity functions gather inputs
// from the agent, its player and the tuning, pass them to pure helpers such as Swim_AnimRate and
// Anim_RateForSpeed, and write the result through Anim_SetRate. Tuning may be absent, so its
// readers carry fallbacks. Anim_TargetTime keeps its running time in the agent's motion record, so
// a call with reset has to come before the calls that count it down.
constexpr int32_t kPropertySwimSlowRate = 146;
constexpr int32_t kPropertySwimFastRate = 147;
constexpr int32_t kPropertyAngleSpeed = 349;
constexpr int32_t kPropertyDistanceSpeed = 350;
constexpr int32_t kRateAmmoType = 6;
constexpr int32_t kScalingAmmoType = 5;
// Up to this a swim rate is a rate; above it, it is a speed to match.
constexpr float kSwimRateLimit = 2.0f;
constexpr float kLeastRate = 0.1f;
// The distance rate's cap when the player has no slot tuning.
constexpr float kDefaultRateMaximum = 2.0f;
// 30 Hz frames per millisecond tick.
constexpr float kFramesPerTick = 0.03f;
// A processor frame in its own time units.
constexpr float kProcessorFrame = 100.0f;
constexpr float kTargetUnitScale = 1.0f;
// A player moving across the ground faster than this (units a frame time)
// is on the move, as the jump rules count it.
constexpr float kMovingSpeed = 1.0f;
// Gameplay frames a second, for the moving window after a landing.
constexpr float kFramesPerSecond = 30.0f;

// Null when the agent has no object data, so callers test the result before reading a field.
const PlayerSlotActivityTuning* RateTuning(const Agent* agent) {
    return agent->objectData != nullptr ? agent->objectData->slotActivityTuning.Get() : nullptr;
}

// A float property of the state when it holds a number other than 0.
bool NonZero(const Agent* agent, int32_t id, float& out) {
    float v = 0.0f;
    if (!agent->ReadFloatProperty(id, &v) || v == 0.0f || !std::isfinite(v)) return false;
    // Written only on success: a failed read leaves the caller's value alone, which lets
    // PSCAF_P_Anim_RateFromDistance try two properties on one variable.
    out = v;
    return true;
}

}  // namespace

// The deeper the instance, the more stick it takes to leave the slow rate. With limits 1 and 2,
// depth 1.5 gives f = 0.5; stick 0.9 leaves k = 0.4, and slow 0.8 with fast 1.6 gives 1.12,
// returned as a rate. A blend of 3 is above the limit, so with a natural speed of 1.5 it becomes
// rate 2.
float Swim_AnimRate(float depth, float low, float high, float stick, float slow, float fast, float natural) {
    // No band between the limits: deep all the way, never 0 / 0.
    const float f = high > low ? (depth - low) / (high - low) : 1.0f;
    // f itself is not clamped: below the band it is negative and raises k, above the band it
    // exceeds 1 and a full stick still gives the slow value.
    const float k = std::isfinite(f) ? qel::FloatClamp(stick - f, 0.0f, 1.0f) : 0.0f;
    const float c = slow + k * (fast - slow);
    if (c <= kSwimRateLimit) return c;
    // A speed to match needs an animation that moves: without one the rate
    // stays at the speed-free 1 rather than going infinite.
    const float rate = natural != 0.0f ? c / natural : 1.0f;
    return std::isfinite(rate) ? rate : 1.0f;
}

float Anim_RateForSpeed(float speed, float natural, float maximum) {
    if (speed == 0.0f || !(natural != 0.0f) || !std::isfinite(natural)) return 1.0f;
    const float rate = speed / natural;
    if (!std::isfinite(rate)) return 1.0f;
    // Raising the maximum to the least rate keeps the clamp's bounds in order when the tuned
    // maximum is smaller.
    return qel::FloatClamp(rate, kLeastRate, std::fmax(maximum, kLeastRate));
}

void PSCAF_P_Swim_AnimRate(Agent* agent) {
    Player* player = agent->player;
    AnimProcessor* processor = agent->Processor();
    if (player == nullptr || processor == nullptr) return;
    Instance* volume = player->waterVolume;
    if (volume == nullptr || agent->owner == nullptr) {
        // Out of the water the rate goes back to normal, so the last swim rate does not linger.
        Anim_SetRate(processor, 1.0f);
        return;
    }
    // How deep the instance is under the moving surface: the wave height
    // less the instance's offset from the still surface.
    const float surfaceOffset = agent->owner->position.z - player->waterSurface;
    // With the still surface at 10, the instance at 7 and a wave of 0.5, the offset is -3 and the
    // depth 3.5.
    const float depth = WaterVolumeGetWaveHeight(volume, agent->owner->position) - surfaceOffset;
    const PlayerSlotActivityTuning* t = RateTuning(agent);
    const MoveStickFilter* stick = player->MoveInput();
    // Without tuning both limits are 0, which Swim_AnimRate treats as deep: a stick of up to 1
    // gives the slow rate.
    const float rate = Swim_AnimRate(depth, t != nullptr ? t->swimDepthLow : 0.0f, t != nullptr ? t->swimDepthHigh : 0.0f,
                                     stick != nullptr ? stick->magnitude : 0.0f,
                                     SCActivity_Float(agent, kPropertySwimSlowRate, 0.0f),
                                     SCActivity_Float(agent, kPropertySwimFastRate, 0.0f),
                                     processor->GetCurrentAnimSpeed());
    Anim_SetRate(processor, rate);
}

void PSCAF_P_Anim_RateFromDistance(Agent* agent) {
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    float speed = 0.0f;
    // The distance property wins; the angle property is read only when the first is missing, 0 or
    // not finite. With neither, speed stays 0 and the rate is 1.
    if (!NonZero(agent, kPropertyDistanceSpeed, speed)) NonZero(agent, kPropertyAngleSpeed, speed);
    const PlayerSlotActivityTuning* t = RateTuning(agent);
    const float maximum = t != nullptr ? t->rateMaximum : kDefaultRateMaximum;
    Anim_SetRate(processor, Anim_RateForSpeed(speed, processor->GetCurrentAnimSpeed(), maximum));
}

void PSCAF_Anim_RateFromAmmo(Agent* agent) {
    const Player* player = agent->player;
    AnimProcessor* processor = agent->Processor();
    if (player == nullptr || processor == nullptr) return;
    const PlayerAmmo& ammo = player->m_ammo;
    const float a = ammo.GetTotalAmmo(kScalingAmmoType) > 0
                        ? static_cast<float>(ammo.GetEntryValue(kRateAmmoType)) * ammo.GetEntryFloat(kRateAmmoType)
                        : Ammo_TypeValue(ammo, kRateAmmoType);
    // The ammo value is an addition to normal speed: an entry value of 4 times 0.05 gives 0.2,
    // hence rate 1.2.
    Anim_SetRate(processor, 1.0f + a);
}

void PSCAF_X_Timer_Store(Agent* agent) {
    // Stored in whole 30 Hz frames, the fraction dropped: 2050 ms is 61.5 frames and stores 61.
    agent->motion.storedTime = static_cast<uint32_t>(static_cast<float>(gGT.gameTimeMs) * kFramesPerTick);
}

void Anim_SetRate(AnimProcessor* processor, float rate) {
    if (processor != nullptr) processor->SetPlaybackRate(rate);
}

float Ammo_TypeValue(const PlayerAmmo& ammo, int32_t type) { return ammo.GetRate(type); }

float Value_ReadFloat(const TuningData* value, bool floatOnly) {
    if (value == nullptr) return 0.0f;
    switch (value->kind) {
        case 3:
        case 4: {
            float f;
            // For these kinds the word holds a float's bits, so they are copied; a cast would
            // convert the integer instead.
            std::memcpy(&f, &value->value, sizeof f);
            return f;
        }
        case 1:
        case 2:
            return floatOnly ? 0.0f : static_cast<float>(static_cast<int32_t>(value->value));
        case 5:
            return floatOnly ? 0.0f : ((value->value & 0xFF) != 0 ? 1.0f : 0.0f);
        default:
            return 0.0f;
    }
}

float Stick_Fraction(const qel::Vector3& a, const qel::Vector3& b, float lo, float bias, float hi) {
    if (!(hi > lo)) return 0.0f;
    const float d = std::hypot(b.x - a.x, b.y - a.y);
    // Only the width of lo..hi counts here; the zero point is bias. Distance 5 with bias 1 and
    // range 0 to 8 gives 0.5, and a distance under bias gives a negative fraction.
    const float f = (d - bias) / (hi - lo);
    return std::isfinite(f) ? qel::FloatClamp(f, -1.0f, 1.0f) : 0.0f;
}

float Anim_TargetTime(Agent* agent, bool reset) {
    AgentMotion& m = agent->motion;
    const qel::Vector3 target(m.target[0], m.target[1], m.target[2]);
    float time = 0.0f;
    if (reset) {
        const PlayerSlotActivityTuning* t = RateTuning(agent);
        const float speed = (t != nullptr ? t->targetSpeed : 0.0f) * kTargetUnitScale;
        const float distance = agent->owner != nullptr ? qel::Vector3Distance(target, agent->owner->position) : 0.0f;
        // A speed of 0 reaches the target at once, never in infinite time.
        time = speed != 0.0f ? distance / speed : 0.0f;
        if (!std::isfinite(time)) time = 0.0f;
    } else {
        // Continues from the time the last call stored, and runs below 0 once the target is due.
        time = m.targetTime - gGT.frameTime;
    }
    m.targetTime = time;
    if (AnimProcessor* processor = agent->Processor()) {
        const float now = processor->GetCurrentAnimTime();
        // The target time stays at least one processor frame ahead of now: a time of 2 adds 200,
        // while 0.25 would add 25 and is raised to 100.
        processor->SetTranslationTarget(target, now + std::fmax(time * kProcessorFrame, kProcessorFrame));
    }
    return time;
}

void Anim_TargetTimeReset(Agent* agent) { Anim_TargetTime(agent, false); }

void Timer_Countdown(ActivityCountdown& timer, const Player* player) {
    const PlayerObjectData* data = PLAYER_StateData(player);
    const PlayerSlotActivityTuning* t = data != nullptr ? data->slotActivityTuning.Get() : nullptr;
    const float maximum = t != nullptr && std::isfinite(t->countdownMaximum) ? std::fmax(t->countdownMaximum, 0.0f) : 0.0f;
    const float left = timer.countdown - gGT.frameTime;
    // The maximum also cuts a timer set too high: 12 less a frame time of 1 becomes 10 under a
    // maximum of 10. Without tuning the maximum is 0 and the timer ends at once.
    timer.countdown = std::isfinite(left) ? qel::FloatClamp(left, 0.0f, maximum) : 0.0f;
}

void Player_AccumulateMoving(Player* player, float timeLimit, float amount) {
    const Instance* instance = player != nullptr ? player->m_instance : nullptr;
    if (instance == nullptr) return;
    const float moved = std::hypot(instance->position.x - instance->prevPosition.x,
                                   instance->position.y - instance->prevPosition.y);
    if (!(moved > gGT.frameTime * kMovingSpeed)) return;
    // Unsigned subtraction keeps the frame count right across a counter wrap. A limit of 0.5
    // allows 15 frames: 14 passes, 15 does not.
    const uint32_t since = static_cast<uint32_t>(gGT.gameplayFrameCounter) - player->m_landingStamp[0];
    if (!(static_cast<float>(since) < timeLimit * kFramesPerSecond)) return;
    if (player->m_landingStamp[1] == 0 && std::isfinite(amount)) player->m_movingTotal += amount;
    // Latches after the first qualifying move, so the amount is added once until this stamp is 0
    // again.
    player->m_landingStamp[1] = 1;
}

bool AnimPose_WorldOffset(qel::Vector3& out, const AnimProcessor* processor, const Instance* instance, float time) {
    out = qel::Vector3();
    const AnimationData* data = processor != nullptr ? processor->GetCurrentAnimData() : nullptr;
    if (data == nullptr) return false;
    qel::Vector3 local = SampleRootTranslation(data, time);
    // Mirroring flips the sideways axis in the animation's own space, so it must come before the
    // turn into the world.
    if (Processor_IsMirrored(processor)) local.x = -local.x;
    local.w = 0.0f;
    if (instance == nullptr) {
        out = local;
        return true;
    }
    qel::Matrix4TransformVector(out, PLAYER_GetWorldMatrix(instance), local);
    out.w = 0.0f;
    return true;
}

bool Water_StoredFrameClamp(Agent* agent, qel::Vector3& point, qel::Quat& rotation) {
    const Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr || player->waterVolume == nullptr) return false;
    const PlayerSlotActivityTuning* t = RateTuning(agent);
    const qel::Vector4& stored = player->attachState.storedPoint;
    qel::Vector3 p(stored.x, stored.y, stored.z);
    if (t != nullptr) p = p + qel::Vector3(t->waterFrameOffset[0], t->waterFrameOffset[1], t->waterFrameOffset[2]);
    const float surface = player->waterSurface + WaterVolumeGetWaveHeight(player->waterVolume, p);
    // The point is only ever lowered: with the surface at 10.5, a height of 12 becomes 10.5 and 9
    // stays. The wave is sampled after the offset is added, so it belongs to the final ground
    // position.
    if (std::isfinite(surface) && p.z > surface) p.z = surface;
    point = p;
    rotation = player->attachState.storedRotation;
    return true;
}

float Object_DataValue840(const PlayerObjectData* data) {
    return data != nullptr && std::isfinite(data->slotValue840) ? data->slotValue840 : 0.0f;
}
