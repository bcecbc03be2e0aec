// The move-direction tests: which sector (forward, back, left, right) an
// angle relative to the facing falls in, with hysteresis toward the sector of
// the previous evaluation, and the conditions that measure the angle from the
// owner's velocity.
#include <cmath>
#include <cstdio>

#include "anim/anim_component.h"
#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {

constexpr float kDegreesToRadians = 0.0174532924f;
constexpr int32_t kPropertyMirrorDirections = 9;
constexpr int32_t kPropertyForwardLeft = 134;   // 134-137 the sector bounds (degrees)
constexpr int32_t kPropertyLeftBack = 135;
constexpr int32_t kPropertyBackRight = 136;
constexpr int32_t kPropertyRightForward = 137;
constexpr int32_t kPropertyHysteresis = 140;
constexpr int32_t kPropertyWeaponBounds = 141;
constexpr int32_t kQueryDirectionBounds = 54;
constexpr int32_t kWeaponList = 1;

float PropertyOr(const Agent* agent, int32_t id, float otherwise) {
    const SCProperty* p = agent->GetPropertyValue(id);
    return p != nullptr ? SCPROPERTY_GetFloat(p) : otherwise;
}

// A mirrored processor plays the other side: with property 9 set, angles
// change sign.
float MirrorAngle(Agent* agent, float angle) {
    const AnimProcessor* processor = agent->Processor();
    if (processor != nullptr && (processor->flags & kAnimProcessorUseMarkerB) != 0 &&
        SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertyMirrorDirections)))
        return -angle;
    return angle;
}

// With property 141 the bounds come from the current weapon's answer to
// query 54 (five floats, degrees). An answer that is not finite is ignored:
// the property bounds stand.
void WeaponBounds(const Agent* agent, float bounds[5]) {
    Instance* weapon = agent->player != nullptr ? (agent->player->m_inventory != nullptr ? agent->player->m_inventory->GetItemInstance(kWeaponList) : nullptr) : nullptr;
    if (weapon == nullptr) return;
    const auto* answer = reinterpret_cast<const float*>(INSTANCE_Query(weapon, kQueryDirectionBounds));
    if (answer == nullptr) return;
    for (int32_t i = 0; i < 5; ++i)
        if (!std::isfinite(answer[i])) return;
    for (int32_t i = 0; i < 5; ++i) bounds[i] = answer[i];
}

int32_t LastSector(const Agent* agent) { return agent->motion.sectorFlags == 0 ? 1 : agent->motion.sectorFlags; }

// The heading of the owner's velocity relative to its facing, both about the
// vertical axis, wrapped into (-pi, pi].
float VelocityAngle(const Agent* agent) {
    const Instance* owner = agent->owner;
    if (owner == nullptr) return 0.0f;
    const qel::Vector3 v(owner->motion[kInstanceMotionVelocity], owner->motion[kInstanceMotionVelocity + 1], 0.0f);
    const float yaw = qel::AngleWrapPi(qel::Vector3ToYaw(v));
    const float facing = qel::AngleWrapPi(owner->rotation.z);
    return qel::AngleWrapPi(yaw - facing);
}

}  // namespace

void SCCond_Unhandled(const char* name, int32_t comparison) {
    char text[160];
    std::snprintf(text, sizeof text, "--- %s unhandled condition (%d) ---\n", name, comparison);
    QEL_DPRINTF(g_dcSCCondition, "%s", text);
}

int32_t PSCCF_MoveDirSectorOf(Agent* agent, float angle) {
    // Bounds in degrees: forward-left m, left-back h, back-right g,
    // right-forward l, hysteresis o.
    float bounds[5] = {PropertyOr(agent, kPropertyForwardLeft, 0.0f), PropertyOr(agent, kPropertyLeftBack, 180.0f),
                       PropertyOr(agent, kPropertyBackRight, 180.0f), PropertyOr(agent, kPropertyRightForward, 0.0f),
                       PropertyOr(agent, kPropertyHysteresis, 0.0f)};
    if (SCPROPERTY_GetBool(agent->GetPropertyValue(kPropertyWeaponBounds))) WeaponBounds(agent, bounds);
    float m = qel::AngleWrapPi(bounds[0] * kDegreesToRadians);
    float h = qel::AngleWrapPi(bounds[1] * kDegreesToRadians);
    float g = qel::AngleWrapPi(bounds[2] * kDegreesToRadians);
    float l = qel::AngleWrapPi(bounds[3] * kDegreesToRadians);
    const float u = bounds[4] * kDegreesToRadians;
    const int32_t last = LastSector(agent);
    if (last & 2) {
        h -= u;
        g += u;
    }
    if (last & 1) {
        m += u;
        l -= u;
    }
    angle = MirrorAngle(agent, angle);
    // The side found last keeps the margin on both of its edges, the right
    // side as the left one (its forward edge moves up, toward forward).
    const float w = m - ((last & 4) ? u : 0.0f);
    const float a = l + ((last & 8) ? u : 0.0f);
    int32_t sector = 2;
    if (a <= angle && angle <= w)
        sector = 1;
    else if (w <= angle && angle <= h + ((last & 4) ? u : 0.0f))
        sector = 4;
    else if (g - ((last & 8) ? u : 0.0f) <= angle && angle <= a)
        sector = 8;
    agent->motion.sectorFlags = sector;
    return sector;
}

bool PSCCF_MoveDirTest(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle) {
    if (!SCCond_Cached(agent, scratch)) SCCond_Store(agent, scratch, PSCCF_MoveDirSectorOf(agent, angle));
    const int32_t sector = scratch->value;
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    switch (c) {
        case 26: case 30: case 34: case 39: case 41: case 45: r = sector == 1; break;
        case 27: case 31: case 35: case 38: case 42: case 46: r = sector == 2; break;
        case 28: case 32: case 36: case 43: case 47: r = sector == 4; break;
        case 29: case 33: case 37: case 44: case 48: r = sector == 8; break;
        // 40: whether the stick points into the sector just found.
        case 40: r = PSCCF_MoveDirByZone(agent, sector == 1 ? 26 : sector == 2 ? 27 : sector == 4 ? 28 : 29); break;
        default: SCCond_Unhandled("PSCCF_MoveDir", c); return false;
    }
    return r != SCCond_IsNegated(item);
}

bool PSCCF_MoveDirLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item, float angle) {
    if (!SCCond_Cached(agent, scratch)) {
        const float g = PropertyOr(agent, kPropertyHysteresis, 0.0f) * 0.0174533f;
        const int32_t last = LastSector(agent);
        // The ranges are as wide as they are written (180, not pi): for a
        // wrapped angle that is the whole half circle.
        float leftLow = 0.0f, leftHigh = 180.0f, rightLow = -180.0f, rightHigh = 0.0f;
        if (last & 4) {
            leftLow = -g;
            leftHigh = 180.0f + g;
        }
        if (last & 8) {
            rightLow = -180.0f - g;
            rightHigh = g;
        }
        angle = MirrorAngle(agent, angle);
        int32_t sector = 0;
        if (leftLow <= angle && angle <= leftHigh)
            sector = 4;
        else if (rightLow <= angle && angle <= rightHigh)
            sector = 8;
        SCCond_Store(agent, scratch, sector);
        agent->motion.sectorFlags = sector;
    }
    const int32_t c = SCCond_GetComparison(item);
    bool r = false;
    if (c == 28)
        r = scratch->value == 4;
    else if (c == 29)
        r = scratch->value == 8;
    else {
        SCCond_Unhandled("PSCCF_MoveDirLeftOrRight", c);
        return false;
    }
    return r != SCCond_IsNegated(item);
}

bool SCCondFunction_VelocityMoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MoveDirTest(agent, scratch, item, VelocityAngle(agent));
}

bool SCCondFunction_VelocityMoveDirLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MoveDirLeftOrRight(agent, scratch, item, VelocityAngle(agent));
}

bool PSCCF_MoveDirSpherical(Agent* agent, ConditionScratch* scratch, const SCCondition* item, const qel::Vector3& direction) {
    if (!SCCond_Cached(agent, scratch)) {
        // Limits in degrees: forward-left, side-back, other side-back,
        // forward-right, lower and upper pitch.
        static constexpr float kDefaults[6] = {45.0f, 135.0f, -135.0f, -45.0f, 45.0f, -45.0f};
        float limit[6];
        for (int32_t i = 0; i < 6; ++i)
            limit[i] = qel::AngleWrapPi(PropertyOr(agent, kPropertyForwardLeft + i, kDefaults[i]) * kDegreesToRadians);
        qel::Vector3 d = direction;
        if (MirrorAngle(agent, 1.0f) < 0.0f) d.x = -d.x;
        const float yaw = qel::AngleWrapPi(qel::Vector3ToYaw(d));
        const float pitch = qel::AngleWrapPi(qel::Vector3PitchAngle(d));
        int32_t value = 2;
        if (limit[3] <= yaw && yaw <= limit[0])
            value = 1;
        else if (limit[0] <= yaw && yaw <= limit[1])
            value = 4;
        else if (limit[2] <= yaw && yaw <= limit[3])
            value = 8;
        if (pitch <= limit[4])
            value |= 16;
        else if (pitch >= limit[5])
            value |= 32;
        SCCond_Store(agent, scratch, value);
    }
    const int32_t zone = scratch->value & 0xF;
    const int32_t c = SCCond_GetComparison(item);
    if (c < 26 || c > 39) {
        SCCond_Unhandled("PSCCF_MoveDirSpherical", c);
        return false;
    }
    bool r = false;
    switch (c) {
        case 27: case 31: case 35: r = zone == 2; break;
        case 28: case 32: case 36: r = zone == 4; break;
        case 29: case 33: case 37: r = zone == 8; break;
        case 38: r = (scratch->value & 32) != 0; break;
        case 39: r = (scratch->value & 16) != 0; break;
        default: r = zone == 1; break;
    }
    return r != SCCond_IsNegated(item);
}

bool SCCond_DirectionCase(Agent*, ConditionScratch* scratch, const SCCondition* item) {
    const int32_t code = scratch != nullptr ? scratch->value : 0;
    const int32_t c = SCCond_GetComparison(item);
    if (c < 49 || c > 53) return false;
    const bool r = c == 53 ? code == 0 : code == c - 48;
    return r != SCCond_IsNegated(item);
}
