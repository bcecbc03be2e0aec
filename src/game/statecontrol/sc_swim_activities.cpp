// Swimming: the swimmer held at the wave surface or sinking, its physics
// proxy oriented to its bones or to the slope, and its breath under water.
#include <cmath>

#include "core/debug/debug_channels.h"
#include "core/math/euler.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/options/game_options.h"
#include "core/tracker/game_tracker.h"
#include "game/combat/damage.h"
#include "game/combat/health_component.h"
#include "game/gear/gear_data.h"
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_message.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/statecontrol/sc_water_breath.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/record/instance_pool.h"
#include "objects/small/gear_item.h"
#include "objects/vehicle/vehicle_data.h"
#include "objects/water/water_volume.h"
#include "physics/physics_proxy.h"
#include "sound/sound_owner.h"

// Moves a swimmer vertically towards a target height, turns its physics proxy, and runs the breath
// counter and the damage that water deals. The swim and breath entry points take an agent, read
// tuning from its object data and properties that can override or supplement it, and write to the
// player or its instance. Breath is one float on the player: reset fills it, update drains or
// refills it, and the surfacing routines lift it back to zero and choose a sound. Below zero the
// same float counts down to the next drowning damage. The breath routines end by refreshing the
// meter, except where a missing player or missing object data makes them return early.
float g_swimSinkDepth = 0.0f;

namespace {

constexpr int32_t kPropertySwimSpeed = 305;
constexpr int32_t kPropertySwimDepth = 309;
constexpr int32_t kPropertyProxyOrient = 311;
constexpr int32_t kPropertyBreathHeld = 223;
constexpr int32_t kPropertyBreathDrain = 232;
constexpr int32_t kOrientToBone = 82;
constexpr int32_t kOrientToSlope = 85;
constexpr int16_t kPropertyTypeBoolValue = 2;
constexpr int32_t kBreathingItemList = 10;
constexpr uint32_t kBreathingItemActive = 0x4000;
constexpr float kSinkStepScale = 3.1605f;
constexpr float kDegrees = 57.2958f;
constexpr float kRadiansPerDegree = 3.14159265f / 180.0f;

// Property 309 as a depth below the surface: -|value| when it holds a value
// that is not a bool.
bool SwimDepthOffset(const Agent* agent, float* out) {
    const SCProperty* p = agent->GetPropertyValue(kPropertySwimDepth);
    // Returning before the write leaves the caller's value in place, which is why both callers
    // start their offset at 0.
    if (p == nullptr || p->type == kPropertyTypeBoolValue) return false;
    *out = -std::fabs(SCPROPERTY_GetFloat(p));
    return true;
}

// Both callers take the absolute value, so the sign of the property or the fallback does not
// matter. The surface follower uses it as its rising speed, the sink routine as its falling speed.
float SwimSpeed(const Agent* agent) {
    const float fallback = agent->objectData != nullptr ? agent->objectData->swim.sinkSpeed : 0.0f;
    return SCActivity_Float(agent, kPropertySwimSpeed, fallback);
}

// The fraction is cut off, so the breath limit is always a whole number. Without object data it is
// 0, and a reset then leaves the player with no breath.
int32_t BreathMaximum(const Agent* agent) {
    return agent->objectData != nullptr ? static_cast<int32_t>(agent->objectData->body.breathMaximum) : 0;
}

// The sound starts on the instance's sound component, following the
// instance; the temporary handle is let go (the component keeps its own).
void PlayBreathSound(Instance* instance, int32_t soundId) {
    if (instance == nullptr || instance->sound == nullptr) return;
    SoundHandle handle;
    SOUND_NewSoundOwner(handle, soundId);
    instance->sound->SetItemValue(handle, 0);
}

// The breathing item in slot 10 is in use.
bool BreathingItemActive(const Player* player) {
    if (player->m_inventory == nullptr) return false;
    const GearData* gear = GEAR_Get(player->m_inventory->GetItemInstance(kBreathingItemList));
    return gear != nullptr && (gear->useFlags & kBreathingItemActive) != 0;
}

// Property 232 of the body agent, else of the upper one, else 1.
float BreathDrainRate(const Agent* agent) {
    // The agent's player must not be null here; Breath_Update checks it first. The loop stops at
    // the first agent that has the property, so agent 0 wins over agent 1. Without a state control
    // only the calling agent is asked.
    float rate = 1.0f;
    const PlayerStateControl* control = agent->player->m_stateControl;
    for (int32_t i = 0; i < 2; ++i) {
        const Agent* a = control != nullptr ? control->GetAgent(i) : (i == 0 ? agent : nullptr);
        if (a != nullptr && a->ReadFloatProperty(kPropertyBreathDrain, &rate)) break;
    }
    return rate;
}

}  // namespace

// ---- Swimming ----

void PSCAF_Swim_FollowSurface(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr || agent->objectData == nullptr) return;
    if (player->waterVolume == nullptr || (player->m_flags & Player::kFlagDeadWaiting) != 0) return;
    const WaterVolumeData* water = WATER_GetVolumeData(player->waterVolume);
    if (water == nullptr) return;
    const float wave = WaterVolumeGetWaveHeight(player->waterVolume, instance->position);
    float offset = 0.0f;
    SwimDepthOffset(agent, &offset);
    const PlayerSwimData& swim = agent->objectData->swim;
    const bool waves = (water->flags & kWaterFlagWaves) != 0;
    const float depth = static_cast<float>(waves ? swim.swimDepthWaves : swim.swimDepthCalm);
    // The lower of the two offsets wins, so property 309 can push the swimmer deeper than the
    // tuned depth but never hold it higher. With the surface at 500, a property of 40 (offset
    // -40), a tuned depth of -60 and a wave of 5, the target is 445.
    offset = std::fmin(offset, depth);
    const float surface = water->surfaceZ;
    const float height = instance->position.z;
    const float target = surface + offset + wave;
    if (surface == kPlayerNoWaterSurface || target == height) return;
    const float diff = target - height;
    const float frame = gGT.frameTime;
    float step = 0.0f;
    if (diff >= 0.0f) {
        // Rising is capped at the speed times the frame time and never overshoots: with 10 left to
        // go and 3 allowed this frame, the step is 3; with 2 left, it is 2.
        step = std::fmin(diff, std::fabs(SwimSpeed(agent)) * frame);
    } else if (frame > 0.0f) {
        // The downward limit divides by the frame time: a paused frame (0)
        // moves nothing rather than an infinite step.
        step = std::fmax(diff, swim.sinkStepFactor * kSinkStepScale / frame);
    }
    // A step that is infinite or not a number is dropped, because once written into the position
    // it would spoil every later height computed from it.
    if (std::isfinite(step)) instance->position.z = height + step;
}

// Only ever moves the swimmer down or leaves it where it is. Unlike the surface follower it takes
// the surface height stored on the player, not the one in the volume's data.
void PSCAF_Swim_Sink(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr || player->waterVolume == nullptr) return;
    const float height = instance->position.z;
    float offset = 0.0f;
    // Without a usable property 309 the target is relative to the present height, so it moves down
    // along with the swimmer on each call. At the initial depth of 0 the target equals the height
    // and nothing moves.
    float target = height - g_swimSinkDepth;
    if (SwimDepthOffset(agent, &offset))
        target = player->waterSurface + offset + WaterVolumeGetWaveHeight(player->waterVolume, instance->position);
    if (target == height || player->waterSurface == kPlayerNoWaterSurface) return;
    const float speed = -std::fabs(SwimSpeed(agent)) * gGT.frameTime;
    const float diff = target - height;
    // Both values are zero or negative here, and the one nearer zero is taken. From height 100
    // with a frame limit of -3, a target of 90 gives a step of -3 and a target of 99 a step of -1.
    const float step = diff > 0.0f ? 0.0f : (speed < diff ? diff : speed);
    if (std::isfinite(step)) instance->position.z = height + step;
}

// Property 311 chooses the alignment by its integer value. A missing property or any other value
// leaves the proxy as it is.
void PSCAF_Swim_OrientProxy(Agent* agent) {
    const SCProperty* kind = agent->GetPropertyValue(kPropertyProxyOrient);
    if (kind == nullptr) return;
    switch (SCPROPERTY_GetInt(kind)) {
    case kOrientToBone: PhysicsProxy_AlignToBone(agent); break;
    case kOrientToSlope: PhysicsProxy_AlignToSlope(agent); break;
    default: break;
    }
}

void PhysicsProxy_AlignToBone(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr || agent->objectData == nullptr) return;
    const PhysicsProxyPreset* preset = agent->objectData->proxyPreset.Get();
    // Bone index 2 is read below, so the skeleton needs at least three bones.
    if (preset == nullptr || instance->boneMatrices == nullptr || INSTANCE_GetBoneCount(instance) < 3) return;
    // The preset belongs to the object data, so the angles are changed in a local copy and the
    // tuning itself stays as loaded.
    PhysicsProxyPreset copy = *preset;
    qel::Matrix4 inverse, relative;
    // Cancelling the first bone's transform leaves the third bone's rotation relative to it,
    // independent of where the instance stands or faces. The rigid inverse holds only for matrices
    // without scale.
    qel::Matrix4InvertRigid(inverse, instance->boneMatrices[0]);
    qel::Matrix4Multiply(relative, inverse, instance->boneMatrices[2]);
    qel::Vector3 angles;
    qel::EulerFromMatrix4XYZ(angles, relative);
    // Preset angles are kept in degrees, while the matrix conversion yields radians; the slope
    // alignment converts the other way.
    copy.angles[0] = angles.x * kDegrees;
    copy.angles[1] = angles.y * kDegrees;
    copy.angles[2] = angles.z * kDegrees;
    player->ApplyPhysicsProxyPreset(&copy, false);
}

void PhysicsProxy_AlignToSlope(Agent* agent) {
    Instance* instance = agent->owner;
    if (agent->player == nullptr || instance == nullptr || instance->physicsProxy == nullptr) return;
    const SCProperty* p = agent->GetPropertyValue(kSCPropertyProxyPreset);
    // The value is used below as a reference to a preset, so a bool or a zero must not get that
    // far.
    if (p == nullptr || p->type == kPropertyTypeBoolValue || p->value == 0) return;
    const PhysicsProxyPreset* preset = qel::Ref32<const PhysicsProxyPreset>::FromOffset(p->value).Get();
    if (preset == nullptr) return;
    qel::Vector4 normal;
    Player_GetSupportNormal(normal, agent);
    // A normal longer than 1 upward is straight up, not a NaN tilt.
    const float tilt = normal.z > 0.0f ? std::acos(std::fmin(normal.z, 1.0f)) : 0.0f;
    // The tilt is only the steepness, not the direction of the slope, and is added to the preset's
    // x angle. A normal with z 0.5 gives 60 degrees, so a preset angle of 150 makes 210, which
    // wraps to -150.
    const float x = qel::AngleWrapPi(preset->angles[0] * kRadiansPerDegree + tilt);
    qel::Quat q;
    qel::QuatFromEuler(q, qel::Vector3(x, preset->angles[1] * kRadiansPerDegree, preset->angles[2] * kRadiansPerDegree));
    qel::QuatNormalize(q);
    instance->physicsProxy->SetTargetOrientation(q);
}

// ---- Breath ----

void PLAYER_ShowBreath(Agent* agent) {
    const Player* player = agent->player;
    const int32_t maximum = BreathMaximum(agent);
    // A breath maximum of 0 shows an empty meter rather than dividing by 0.
    const float percent = player != nullptr && maximum > 0 ? player->m_breath * 100.0f / static_cast<float>(maximum) : 0.0f;
    SetGameOption(kGameOptionBreathMeter, percent, true);
}

void Breath_Reset(Agent* agent) {
    if (agent->player == nullptr) return;
    agent->player->m_breath = static_cast<float>(BreathMaximum(agent));
    PLAYER_ShowBreath(agent);
}

// Does not refill: breath that is merely low keeps its value and only a sound is played. Breath
// exactly at the maximum gets neither a sound nor a change, and while property 223 is true the
// value is just clamped.
void Breath_Resume(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    const float maximum = static_cast<float>(BreathMaximum(agent));
    float& breath = player->m_breath;
    if (SCActivity_Bool(agent, kPropertyBreathHeld, false)) {
        breath = std::fmin(std::fmax(breath, 0.0f), maximum);
    } else if (breath < maximum) {
        const PlayerSwimData* swim = agent->objectData != nullptr ? &agent->objectData->swim : nullptr;
        if (breath < 0.0f) {
            breath = 0.0f;
            if (swim != nullptr) PlayBreathSound(agent->owner, swim->drownedSurfaceSound);
        } else if (swim != nullptr) {
            PlayBreathSound(agent->owner, swim->heldSurfaceSound);
        }
    } else if (breath > maximum) {
        breath = maximum;
    }
    PLAYER_ShowBreath(agent);
}

void Breath_Update(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || agent->objectData == nullptr) return;
    const PlayerSwimData& swim = agent->objectData->swim;
    const float maximum = static_cast<float>(BreathMaximum(agent));
    const float frame = gGT.frameTime;
    float& breath = player->m_breath;
    if (BreathingItemActive(player) || !SCActivity_Bool(agent, kPropertyBreathHeld, false)) {
        // A refill time of 0 refills at once rather than dividing by 0.
        if (breath < maximum && swim.breathRefillTime > 0)
            breath += maximum * frame / static_cast<float>(swim.breathRefillTime);
        else
            breath = maximum;
    } else {
        breath -= frame * BreathDrainRate(agent);
        const float interval = static_cast<float>(swim.drownDamageInterval);
        // Breath below zero serves as the damage timer. With an interval of 2, a breath of -2.1
        // becomes -0.1 and damage is dealt once, so the excess counts towards the next interval.
        if (breath <= -interval) {
            breath += interval;
            Instance* instance = agent->owner;
            qel::HealthComponent* health = instance != nullptr ? instance->health : nullptr;
            // The percent of the maximum in whole points, toward zero: in
            // floats 20 % of 100 would come out as 19.
            const int32_t amount =
                health != nullptr
                    ? static_cast<int32_t>(static_cast<int64_t>(swim.drownDamagePercent) * health->m_maximum / 100)
                    : 0;
            // The amount is 0 without a health component, so this test also keeps the call off a
            // null pointer. A small share can round down to nothing: 1 percent of 50 deals no
            // damage, though the timer has already been wound back.
            if (amount > 0) {
                qel::DamageInfo damage;
                damage.amount = amount;
                damage.damageType = kDamageTypeDrowning;
                health->TakeDamage(damage, nullptr);
            }
        }
    }
    PLAYER_ShowBreath(agent);
}

void PLAYER_UpdateBreath(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // Must be read before the breath is raised to zero, since it decides below which of the two
    // surfacing sounds plays.
    const bool drowned = player->m_breath < 0.0f;
    if (drowned) player->m_breath = 0.0f;
    Instance* instance = agent->owner;
    const bool riding = player->engagedObject != nullptr && INSTANCE_HasFamily(player->engagedObject, kFamilyVehicle);
    // A player without a health component counts as alive.
    const bool alive = instance != nullptr && (instance->health == nullptr || instance->health->m_health > 0);
    // Riders and dead players get no sound, but their breath is still corrected and the meter
    // still refreshed.
    if (!riding && alive && agent->objectData != nullptr) {
        const PlayerSwimData& swim = agent->objectData->swim;
        PlayBreathSound(instance, drowned ? swim.drownedSurfaceSound : swim.heldSurfaceSound);
    }
    PLAYER_ShowBreath(agent);
}

void PSCAF_Breath_Surface(Agent* agent) { PLAYER_UpdateBreath(agent); }
void PSCAF_A_Breath_Enter(Agent* agent) { Breath_Reset(agent); }
void PSCAF_B_Breath_Shared(Agent* agent) { Breath_Resume(agent); }
void PSCAF_P_Breath_Step(Agent* agent) { Breath_Update(agent); }

// ---- Hazardous water ----

void PLAYER_WaterHazardDamage(Instance* playerInstance) {
    Player* player = INSTANCE_GetPlayer(playerInstance);
    if (player == nullptr || player->waterVolume == nullptr || playerInstance->health == nullptr) return;
    Instance* water = player->waterVolume;
    (void)WaterVolumeGetWaveHeight(water, playerInstance->position);
    const auto amount = static_cast<int32_t>(static_cast<intptr_t>(WaterVolumeQuery(water, kWaterQueryDamage)));
    // The amount is dealt in full on each call and is not scaled by the frame time, so the total
    // harm depends on how often this runs.
    if (amount < 1) return;
    qel::DamageInfo damage;
    damage.amount = amount;
    damage.damageType = kDamageTypeHazardWater;
    damage.source = water;
    playerInstance->health->TakeDamage(damage, nullptr);
}

void PSCAF_Water_Damage(Agent* agent) { PLAYER_WaterHazardDamage(agent->owner); }
