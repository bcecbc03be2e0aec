// The player's speed on foot (agent 0's activity 66): a target speed from the
// stick's strength and the state's output speeds, the playback rate that
// matches the feet to it, the extra speed above the animation's own with
// limited acceleration, the move vector along the facing or the aim, the
// water's current and wave lift, and the velocity change handed to movement
// request 2.
#include <cmath>

#include "anim/anim_component.h"
#include "core/math/matrix.h"
#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "core/tracker/game_tracker.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_accessors.h"
#include "game/player/player_manager.h"
#include "game/player/player_movement.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_properties_generic.h"
#include "instance/record/instance.h"
#include "objects/water/water_volume.h"
#include "instance/record/instance_motion.h"

namespace {

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr int32_t kPropertyAcceleration = 142;
constexpr int32_t kPropertyDeceleration = 143;
constexpr int32_t kPropertySpeedMode = 152;
constexpr int32_t kPropertyFixedSpeed = 169;
constexpr int32_t kPropertyAlongAim = 174;
constexpr int32_t kPropertyIgnoreAnimSpeed = 8;
constexpr int32_t kPropertyPush = 175;
constexpr int32_t kPropertyRamp = 180;
constexpr int32_t kPropertyAnimRate = 43;
// The wave lift fades out over this depth below the surface.
constexpr float kWaveLiftDepth = 4000.0f;
constexpr int32_t kFootSpeedRequest = 2;
constexpr int32_t kPropertySlopeLower = 91;
constexpr int32_t kPropertySlopeUpper = 92;
constexpr int32_t kPropertySlopeMiddle = 127;
constexpr int32_t kPropertyStickBreak = 153;
constexpr int32_t kPropertySidePush = 359;
constexpr float kDefaultSidePush = 30.0f;
constexpr float kRadiansToDegrees = 180.0f / kPi;
constexpr float kSideBlendFull = 0.7f;
constexpr float kSideBlendStep = 0.1f;   // per frame
constexpr float kSlopeBlendFull = 50.0f;   // degrees

// A float property of either of the player's agents, this agent's first.
bool EitherAgentFloat(const Agent* agent, int32_t id, float* out) {
    if (agent->ReadFloatProperty(id, out)) return true;
    const Player* player = agent->player;
    if (player == nullptr || player->m_stateControl == nullptr) return false;
    for (int32_t slot = 0; slot < kPlayerMaxAgents; ++slot) {
        const Agent* other = player->m_stateControl->GetAgent(slot);
        if (other != nullptr && other != agent && other->ReadFloatProperty(id, out)) return true;
    }
    return false;
}

// One step of `current` toward `target`, at most limit (a zero limit lets the
// whole difference through; a negative limit is a rate down).
float StepToward(float current, float target, float up, float down) {
    const float difference = target - current;
    if (difference > 0.0f) return current + (up != 0.0f ? std::fmin(difference, up) : difference);
    if (difference < 0.0f) return current + (down != 0.0f ? std::fmax(difference, down) : difference);
    return current;
}

bool IsZero(const qel::Vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Where x lies from a to b; a band of no width is a step at a.
float BandFraction(float x, float a, float b) {
    const float width = b - a;
    return width != 0.0f ? (x - a) / width : (x > a ? 1.0f : 0.0f);
}

float Clamp(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

}  // namespace

float SpeedFromStick(float a, float b, float c, float d, bool useFixed, float f, float g) {
    const float h = std::fmax(c - a, 0.0f);
    float t = d;
    if (!useFixed) {
        // A band of no width (break points missing) is a step at a.
        const float width = b - a;
        t = width != 0.0f ? h / width : (h > 0.0f ? 1.0f : 0.0f);
    }
    return f + (g - f) * t;
}

bool SCPROPERTY_IsFloatLike(const SCProperty* item) {
    return item != nullptr && (item->type == 12 || item->type == 13 || item->type == 42);
}

bool IsAnimRateProperty(const SCProperty* item) {
    return item != nullptr && (SCPROPERTY_IsFloatLike(item) || item->type == 17);
}

float AnimRateFromProperty(Agent* agent, const SCProperty* item) {
    const AnimProcessor* processor = agent->Processor();
    const float duration = processor != nullptr ? processor->GetCurrentAnimDuration() : 0.0f;
    // SCPROPERTY_GetRate keeps the value at 0.001 or more.
    return duration * 0.01f / SCPROPERTY_GetRate(item);
}

void Move_RampAdjust(Instance* instance, Agent* agent) {
    float ramp = 0.0f;
    if (instance == nullptr || !EitherAgentFloat(agent, kPropertyRamp, &ramp)) return;
    const float v = std::fabs(agent->motion.moveSpeed);
    if (v < 1e-6f) return;
    agent->motion.moveSpeed *= ramp;
    const float dt = gGT.frameTime;
    // A paused frame has no time to accelerate in.
    if (!(dt > 0.0f)) return;
    qel::Vector3 b;
    qel::Vector3FromHeading(b, instance->rotation.z);
    const qel::Vector3 velocity = INSTANCE_GetStoredVelocity(instance);
    const float u = qel::Vector3Dot(velocity, b);
    if (!(v > u)) return;
    const float k = std::fmin((v - u) / dt, v / dt);
    const qel::Vector3 a = INSTANCE_GetAcceleration(instance);
    INSTANCE_SetAcceleration(instance, qel::Vector3(a.x + b.x * k, a.y + b.y * k, a.z + b.z * k));
}

float WaterWaveLift(const WaterVolumeData* data, const qel::Vector3& point) {
    // One travelling wave of the volume's height and length; still water
    // (no rate, height or length) lifts nothing.
    if (data == nullptr || data->waveRate == 0.0f || data->waveHeight == 0.0f || data->waveLength == 0.0f) return 0.0f;
    const float seconds = static_cast<float>(gGT.gameTimeMs) * 0.001f;
    const float phase = (point.x + point.y) * (2.0f * kPi / data->waveLength) + data->waveRate * seconds;
    return data->waveHeight * (std::sin(phase) - 1.0f);
}

void OrientMatrixUpright(qel::Quat& out, const qel::Matrix4& matrix) {
    qel::Matrix4 m = matrix;
    const qel::Vector3 r0(m.m[0][0], m.m[0][1], m.m[0][2]);
    const qel::Vector3 r1(m.m[1][0], m.m[1][1], m.m[1][2]);
    const qel::Vector3 r2(m.m[2][0], m.m[2][1], m.m[2][2]);
    qel::Vector3 c;
    qel::Vector3Cross(c, r0, r1);
    if (qel::Vector3Dot(c, r2) < 0.0f)
        for (int32_t i = 0; i < 3; ++i) m.m[0][i] = -m.m[0][i];
    qel::QuatFromMatrix4(out, m);
}

void PSCAF_P_Move_Speed(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const float dt = gGT.frameTime;
    float p[159] = {};
    for (int32_t id = 142; id <= 158; ++id) p[id] = SCActivity_Float(agent, id, 0.0f);
    if (p[kPropertyDeceleration] > 0.0f) p[kPropertyDeceleration] = -p[kPropertyDeceleration];
    const MoveStickFilter* stick = player->MoveInput();
    const float s = stick != nullptr ? stick->magnitude : 0.0f;
    const bool fixed = SCActivity_Bool(agent, kPropertyFixedSpeed, false);
    // 1-2: the target speed by the speed mode.
    float d = 0.0f;
    switch (SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertySpeedMode))) {
        case 22: d = SpeedFromStick(p[153] - p[156], p[157] + p[154], s, 0.0f, fixed, p[144], p[145]); break;
        case 23: d = SpeedFromStick(p[154] - p[157], p[158] + p[155], s, 0.0f, fixed, p[146], p[147]); break;
        case 24: d = SpeedFromStick(p[155] - p[158], 1.0f, s, 0.0f, fixed, p[148], p[149]); break;
        case 25: d = SpeedFromStick(p[155] - p[158], 1.0f, s, 0.0f, fixed, p[150], p[151]); break;
        default: break;
    }
    if (Player_SlowMoveCondition(player) && agent->objectData != nullptr) d *= agent->objectData->slowMoveFactor;
    // 3-4: the animation's own speed and the rate that matches the feet.
    AnimProcessor* processor = agent->Processor();
    const float natural = processor != nullptr ? processor->GetCurrentAnimSpeed() : 0.0f;
    float r = 1.0f;
    if (d == 0.0f) d = natural;
    if (d <= kFootRateMultiplierLimit) {
        r = d;
        d *= natural;
    } else if (natural > 0.0f) {
        r = FootRate_Limit(d / natural);
    }
    const SCProperty* rateItem = agent->GetPropertyValue(kPropertyAnimRate);
    if (IsAnimRateProperty(rateItem)) r = AnimRateFromProperty(agent, rateItem);
    if (processor != nullptr) processor->SetPlaybackRate(r);
    // 5: the extra speed toward its target.
    const float own = SCActivity_Bool(agent, kPropertyIgnoreAnimSpeed, false) ? 0.0f : r * natural;
    player->targetExtraSpeed = d - own;
    player->extraSpeed = StepToward(player->extraSpeed, player->targetExtraSpeed, dt * p[kPropertyAcceleration],
                                    dt * p[kPropertyDeceleration]);
    // 6: the move vector.
    qel::Vector3 move(0.0f, 0.0f, 0.0f);
    if (SCActivity_Bool(agent, kPropertyAlongAim, false)) {
        if (s != 0.0f) {
            qel::Vector3 dir;
            qel::Vector3FromHeading(dir, GetFacingHeadingWrapped(stick));
            dir.z = -std::sin(player->GetAimAxisY() * kPi * 0.5f);
            qel::Vector3Normalize(dir);
            player->moveVector = qel::Vector4(dir.x, dir.y, dir.z, 0.0f);
            move = qel::Vector3(dir.x * player->extraSpeed, dir.y * player->extraSpeed, dir.z * player->extraSpeed);
        }
    } else {
        const qel::Vector3 dir = player->ToWorldAxes(
            qel::Vector3(0.0f, -std::cos(player->moveHeading), -std::sin(player->moveHeading)));
        player->moveVector = qel::Vector4(dir.x, dir.y, dir.z, 0.0f);
        move = qel::Vector3(dir.x * player->extraSpeed, dir.y * player->extraSpeed, dir.z * player->extraSpeed);
    }
    // 7-8: the push and the ramp.
    float push = 0.0f;
    if (EitherAgentFloat(agent, kPropertyPush, &push) && push != 0.0f) {
        const qel::Vector4& v = agent->motion.pushVector;
        move = qel::Vector3(move.x + push * v.x, move.y + push * v.y, move.z + push * v.z);
    }
    Move_RampAdjust(instance, agent);
    // 9: the water's current and the lift of its waves.
    if (player->waterVolume != nullptr) {
        Instance* volume = MARKUP_FindWaterVolume(instance->position);
        const qel::Vector3 current = WaterVolumeGetCurrent(volume, instance->position);
        if (!IsZero(current)) move = qel::Vector3(move.x + current.x, move.y + current.y, move.z + current.z);
        if (const WaterVolumeData* data = WATER_GetVolumeData(player->waterVolume)) {
            const float surface = WATER_QuerySurfaceHeight(volume);
            const float depth = surface + WaterVolumeGetWaveHeight(volume, instance->position) - instance->position.z;
            const float lift = std::fmin(std::fmax(1.0f - depth / kWaveLiftDepth, 0.0f), 1.0f);
            move.z += WaterWaveLift(data, instance->position) * dt * lift;
        }
    }
    // 10: the change the movement step is asked for. The request is read in
    // the reference bone's axes (kind 2), so the world move and a world-space
    // velocity are turned into the player's own axes first: filed as they
    // are, the yaw was applied twice and a turned player ran off sideways.
    const qel::Vector3 stored = INSTANCE_GetStoredVelocity(instance);
    const qel::Vector3 velocity = player->velocitySpaceLocal != 0 ? stored : player->RotateToLocal(stored);
    const qel::Vector3 wanted = player->RotateToLocal(move);
    const qel::Vector3 delta(wanted.x - velocity.x, wanted.y - velocity.y, wanted.z - velocity.z);
    Player::MoveRequest& request = player->moveRequests[kFootSpeedRequest];
    if (IsZero(delta)) {
        request = Player::MoveRequest{qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 0, 1.0f};
    } else {
        const float w = agent->objectData != nullptr ? agent->objectData->steeringWeight : 0.0f;
        request = Player::MoveRequest{qel::Vector4(delta.x * w, delta.y * w, delta.z * w, 0.0f), 2, w};
    }
}

void Move_SlopeSpeed(Agent* agent) {
    Player* player = agent->player;
    Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const float dt = gGT.frameTime;
    const PlayerObjectData* data = agent->objectData;
    // 1: the bands and the factors.
    const float lower = SCActivity_Float(agent, kPropertySlopeLower, data != nullptr ? data->slopeLowerLimit : 0.0f);
    const float upper = SCActivity_Float(agent, kPropertySlopeUpper, data != nullptr ? data->slopeUpperLimit : 0.0f);
    const float middle = SCActivity_Float(agent, kPropertySlopeMiddle, (lower + upper) * 0.5f);
    const float sidePushScale = SCActivity_Float(agent, kPropertySidePush, kDefaultSidePush);
    const bool slopeFactors = player->slopeMode == 1 && data != nullptr;
    const float speedFactor = slopeFactors ? data->slopeSpeedFactor : 1.0f;
    const float rateFactor = slopeFactors ? data->slopeRateFactor : 1.0f;
    float up = SCActivity_Float(agent, kPropertyAcceleration, 0.0f);
    float down = SCActivity_Float(agent, kPropertyDeceleration, 0.0f);
    if (down > 0.0f) down = -down;
    // 2: the band by the angle of the move direction against the vertical.
    qel::Vector4 direction;
    PLAYER_GetMoveDirection(direction, agent);
    const qel::Vector3 o(direction.x, direction.y, direction.z);
    const float length = qel::Vector3Length(o);
    const float slope = length > 0.0f ? std::acos(Clamp(o.z / length, -1.0f, 1.0f)) * kRadiansToDegrees : 90.0f;
    int32_t mode = 24;
    float t = BandFraction(slope, middle, upper);
    if (slope < 1.0f) {
        mode = 22;
        t = 1.0f;
    } else if (slope < middle) {
        mode = 23;
        t = BandFraction(slope, lower, middle);
    }
    // 3: the stick past its break point turns the band and pushes sideways.
    const MoveStickFilter* stick = player->MoveInput();
    const float h = stick != nullptr ? stick->magnitude : 0.0f;
    const float stickAngle = stick != nullptr ? stick->AngleB() : 0.0f;
    const float b = SCActivity_Float(agent, kPropertyStickBreak, 0.0f);
    float side = 0.0f;
    qel::Vector3 sidePush(0.0f, 0.0f, 0.0f);
    if (h > b) {
        const float k = Clamp(BandFraction(h, b, 1.0f), 0.0f, 1.0f);
        const int32_t speedMode = SCPROPERTY_GetInt(agent->GetPropertyValue(kPropertySpeedMode));
        if (speedMode == 25) {
            mode = 25;
            t = std::cos(stickAngle) * k;
        } else if (speedMode == 22) {
            mode = 22;
            t = std::cos(stickAngle) * k + 1.0f;
        }
        side = std::sin(stickAngle) * k;
        qel::Vector3 across;
        qel::Vector3FromHeading(across, instance->rotation.z + kPi * 0.5f);
        const float scale = side * sidePushScale;
        sidePush = qel::Vector3(across.x * scale, across.y * scale, across.z * scale);
    }
    // 4: the blends follow the side push and the slope.
    if (AnimProcessor* processor = agent->Processor()) {
        float wanted = Clamp(side / kSideBlendFull, -1.0f, 1.0f);
        if (!processor->IsMirrored()) wanted = -wanted;
        const float previous = processor->blendParams[0];
        processor->blendParams[0] = Clamp(wanted, previous - kSideBlendStep, previous + kSideBlendStep);
        processor->blendParams[1] = Clamp(slope / kSlopeBlendFull, 0.0f, 1.0f);
        processor->SetPlaybackRate(1.0f);
    }
    // 5: the target speed of the band.
    float target = 0.0f;
    if (mode >= 22 && mode <= 25) {
        const int32_t low = 144 + (mode - 22) * 2;
        const float lo = SCActivity_Float(agent, low, 0.0f);
        const float hi = SCActivity_Float(agent, low + 1, 0.0f);
        target = (lo + Clamp(t, 0.0f, 1.0f) * (hi - lo)) * speedFactor;
    }
    // 6-7: the speed along the move direction steps toward the target.
    const qel::Vector3 world = INSTANCE_GetStoredVelocity(instance);
    const qel::Vector3 carried = player->GetSupportVelocity(nullptr, nullptr);
    const qel::Vector3 v(world.x - carried.x, world.y - carried.y, world.z - carried.z);
    const float along = qel::Vector3Dot(v, o);
    const float c = std::fabs(along) * length;
    const float speed = StepToward(c, target, rateFactor * up * dt, rateFactor * down * dt);
    const float step = speed - c;
    const qel::Vector3 change(speed * o.x + sidePush.x - v.x, speed * o.y + sidePush.y - v.y,
                              speed * o.z + sidePush.z - v.z);
    // 8: as an acceleration no longer than the step; a paused frame has no
    // time to accelerate in.
    Player::MoveRequest& request = player->moveRequests[kFootSpeedRequest];
    if (IsZero(change) || !(dt > 0.0f)) {
        request = Player::MoveRequest{qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 0, 1.0f};
        return;
    }
    qel::Vector3 a(change.x / dt, change.y / dt, change.z / dt);
    const float size = qel::Vector3Length(a);
    const float most = std::fabs(step);
    if (size > most) {
        const float scale = size > 0.0f ? most / size : 0.0f;
        a = qel::Vector3(a.x * scale, a.y * scale, a.z * scale);
    }
    request = Player::MoveRequest{qel::Vector4(a.x, a.y, a.z, 0.0f), 2, 1.0f};
    player->moveRequests[0] = Player::MoveRequest{qel::Vector4(0.0f, 0.0f, 0.0f, 0.0f), 0, 1.0f};
}
