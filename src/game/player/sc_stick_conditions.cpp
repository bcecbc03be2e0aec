// The player's conditions on the movement stick: its magnitude against the
// speed zones and its direction against the facing, the aim point or the
// movement, through the sector and left/right tests.
#include <cmath>
#include <cstdio>

#include "core/debug/debug_channels.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/instance.h"

namespace {

constexpr float kAimStickMagnitude = 0.2f;
const MoveStickFilter kNoStick{};

// The player's filter; a still, unbound one for an agent without a player.
const MoveStickFilter& Stick(const Agent* agent) {
    const Player* player = agent->player;
    return player != nullptr && player->m_stateControl != nullptr ? player->m_stateControl->moveStick : kNoStick;
}

float Facing(const Agent* agent) { return agent->owner != nullptr ? agent->owner->rotation.z : 0.0f; }

// The heading from the owner to the player's aim point.
float AimPointHeading(const Agent* agent) {
    if (agent->owner == nullptr || agent->player == nullptr) return 0.0f;
    return qel::Vector3YawFromTo(agent->owner->position, agent->player->aimPoint);
}

// The owner's movement direction (its velocity, flat), else its facing.
float MovementHeading(const Agent* agent) {
    const Instance* owner = agent->owner;
    if (owner == nullptr) return 0.0f;
    const qel::Vector3 v(owner->motion[kInstanceMotionVelocity], owner->motion[kInstanceMotionVelocity + 1], 0.0f);
    return v.x != 0.0f || v.y != 0.0f ? qel::Vector3ToYaw(v) : Facing(agent);
}

}  // namespace

bool PSCCF_MoveSpeed(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCTest_MoveSpeed(agent, scratch, item, Stick(agent).magnitude);
}

bool PSCCF_MoveSpeedLinked(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    if (agent->linkParent == nullptr) return false;
    return SCCTest_MoveSpeed(agent->linkParent, scratch, item, Stick(agent).magnitude);
}

bool PSCCF_MoveSpeedPlayer(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return SCCTest_MoveSpeed(agent, scratch, item, agent->motion.moveSpeed);
}

bool PSCCF_MoveDir(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const MoveStickFilter& stick = Stick(agent);
    const float h = qel::AngleWrapTwoPi(stick.wantedHeading);
    const int32_t c = SCCond_GetComparison(item);
    float angle = 0.0f;
    if (c >= 30 && c <= 33)
        angle = (stick.magnitude > kAimStickMagnitude ? h : 0.0f) - AimPointHeading(agent);
    else if (c >= 34 && c <= 37)
        angle = h - MovementHeading(agent);
    else if (c == 40)
        angle = stick.AngleA();
    else if (c >= 45 && c <= 48)
        angle = stick.AngleC();
    else if ((c >= 26 && c <= 29) || c == 38 || c == 39 || (c >= 41 && c <= 44))
        // 41-44 read the stick's heading relative to the player, which is B.
        angle = stick.AngleB();
    else {
        char text[96];
        std::snprintf(text, sizeof text, "--- PSCCF_MoveDir unhandled condition (%d) ---\n", c);
        QEL_DPRINTF(g_dcSCCondition, "%s", text);
    }
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(angle));
}

bool PSCCF_StickLeftOrRight(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MoveDirLeftOrRight(agent, scratch, item, Stick(agent).AngleB());
}

// The held heading minus the facing, wrapped like every other angle (unwrapped,
// 170 degrees against -170 would land outside every sector).
bool PSCCF_HeldHeadingVsFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(Stick(agent).heldHeading[0] - Facing(agent)));
}

// The stick's angle relative to the player in degrees: 78 at least the
// operand, 79 at most, 80 equal.
bool PSCCF_StickAngleDegrees(Agent* agent, ConditionScratch*, const SCCondition* item) {
    constexpr float kRadiansToDegrees = 57.29578f;
    const int32_t mode = item->id == 78 ? 1 : item->id == 79 ? 2 : 0;
    return SCCond_CompareFloat(agent, item, Stick(agent).AngleB() * kRadiansToDegrees, mode);
}

// 59: the stick's heading against the heading to the aim point; 67: the
// heading to the aim point against the facing.
bool PSCCF_MoveDirToAimPoint(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    const float h = qel::AngleWrapTwoPi(Stick(agent).wantedHeading);
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(h - AimPointHeading(agent)));
}

bool PSCCF_AimPointVsFacing(Agent* agent, ConditionScratch* scratch, const SCCondition* item) {
    return PSCCF_MoveDirTest(agent, scratch, item, qel::AngleWrapPi(AimPointHeading(agent) - Facing(agent)));
}
