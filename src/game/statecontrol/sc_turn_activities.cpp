// Agent 0's facing and turn states: turning on the spot, toward the move
// direction, around, and at a support item, by facing mode with a start
// heading, a target heading and a duration.
#include <cmath>

#include "core/math/quat.h"
#include "core/math/scalar.h"
#include "core/math/vector.h"
#include "game/player/move_stick_filter.h"
#include "game/player/player_heading.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "instance/record/instance.h"
#include "instance/markup/markup_item.h"

namespace {

constexpr float kPi = static_cast<float>(qel::kPi);
constexpr float kDegreesToRadians = kPi / 180.0f;
constexpr float kSettleSnap = 0.17453292f;   // 10 degrees
constexpr int32_t kPropertyKeepAnimation = 194;
constexpr int32_t kPropertyTurnOnSettle = 195;
constexpr int32_t kPropertyAttachHeading = 198;
constexpr int32_t kPropertyMoveOffset = 199;
constexpr int16_t kTypeComparison = 36;
constexpr int32_t kPropertyTurnTime = 197;
constexpr int32_t kPropertyTurnTimeOverride = 193;
constexpr float kMovingSpeed = 1.0f;   // a velocity this long (units a frame) is a move

// The yaw of the player's move direction laid flat, or none when it has no
// flat part.
bool MoveHeading(const Agent* agent, float& out) {
    // On false, out keeps the value it came in with, so both callers load the instance's own yaw
    // first and go on using it when there is no usable move direction.
    qel::Vector4 d;
    PLAYER_GetMoveDirection(d, agent);
    qel::Vector3 flat(d.x, d.y, 0.0f);
    if (!std::isfinite(flat.x) || !std::isfinite(flat.y) || qel::Vector3IsZero(flat)) return false;
    out = qel::Vector3ToYaw(flat);
    return true;
}

// Property 198's comparison code; false when it has none of that type.
bool AttachCode(const Agent* agent, int32_t& code) {
    const SCProperty* item = agent->GetPropertyValue(kPropertyAttachHeading);
    if (item == nullptr || item->type != kTypeComparison) return false;
    code = SCPROPERTY_GetInt(item);
    return true;
}

}  // namespace

// Property 197 is the state's turn speed and the 16-bit value at 656 the
// object's, both in 1/4096 turn per frame: the ground turn caps its speed by
// them and the stick modes take the object's as their rate. The facing
// turns go at the same pace, so a state's one value serves both.
float PLAYER_GetTurnDuration(Agent* agent) {
    // Three sources in rising priority: the object's value, then property 197, then property 193,
    // which counts only when above zero. With 40 on the object, 64 in 197 and 0 in 193 the result
    // is 64; with 90 in 193 it is 90. The callers here store this speed in m_turnDuration, so that
    // field holds a pace after them and not a length of time.
    float pace = agent->objectData != nullptr ? static_cast<float>(agent->objectData->maxMoveSpeed) : 0.0f;
    agent->ReadFloatProperty(kPropertyTurnTime, &pace);
    float override = 0.0f;
    if (agent->ReadFloatProperty(kPropertyTurnTimeOverride, &override) && override > 0.0f) pace = override;
    // A broken pace turns nothing rather than spinning the player.
    return std::isfinite(pace) && pace > 0.0f ? pace : 0.0f;
}

void PLAYER_StartTurn(Agent* agent, float heading, bool addBlendTime, bool addRemainingTime, bool useStickPoint) {
    PSCAF_BeginTurn(agent, heading, addBlendTime, addRemainingTime, useStickPoint);
}

void PLAYER_BeginTurn(Agent* agent, int32_t mode) {
    // This records where the turn starts and how fast it goes, but leaves m_turnTargetHeading
    // alone. The heading to turn to comes from elsewhere, such as the PLAYER_TurnTowards call in
    // the pivot's per-frame slot.
    Player* player = agent->player;
    if (player == nullptr) return;
    player->m_turnStartHeading = SC_InstanceHeading(agent);
    // A new mode takes its own pace; the pivot re-entering each frame keeps it.
    if (player->facingMode != mode) player->heading.turnRate = 0.0f;
    // The test above compares against the old facing mode, so this call has to stay below it;
    // setting the mode first would make the two equal and the turn rate would never be cleared.
    player->SetFacingMode(mode);
    player->m_turnDuration = PLAYER_GetTurnDuration(agent);
    agent->motion.turnWord = 0;
    player->m_turnInPlace = PSCAF_InTransition(agent) && !SCActivity_Bool(agent, kPropertyKeepAnimation, true);
}

// Both ranges include their ends, and the first wins where they overlap: with ranges 0 to 1 and
// 0.5 to 2, a value of 0.75 sets only 0x4 and 1.5 sets 0x8. Note the parameter order, with the
// first range's high bound before its low one. Bits are only added, so a caller that wants a fresh
// answer clears flags beforehand.
void PLAYER_ClassifyRange(uint32_t& flags, float value, float high1, float low1, float low2, float high2) {
    if (low1 <= value && value <= high1) {
        flags |= 0x4;
    } else if (low2 <= value && value <= high2) {
        flags |= 0x8;
    }
}

// The heading goes to the block and to the player's attach record, and the record's copy is what
// PSCAF_Support_Heading reads back for codes 54, 56 and 57. A yaw of 1.0 gives -2.14 before the
// wrap, the same direction as 4.14.
float PLAYER_HeadingBehind(Agent* agent, AttachHeading& block) {
    const float heading = qel::AngleWrapTwoPi(SC_InstanceHeading(agent) - kPi);
    block.target = heading;
    if (agent->player != nullptr) agent->player->m_attachRecord.heading = heading;
    return heading;
}

float PLAYER_HeadingLeft(Agent* agent, AttachHeading& block) {
    // A quarter turn off the current yaw, stored without wrapping, so a yaw of 0.5 gives -1.07.
    const float heading = SC_InstanceHeading(agent) - kPi / 2.0f;
    block.target = heading;
    if (agent->player != nullptr) agent->player->m_attachRecord.heading = heading;
    return heading;
}

// The heading is built from the block's base, not from the instance's yaw, and goes to the block
// alone; the player's attach record stays as it was. Modes 2, 3 and 4 add a half turn, add a
// quarter turn and take a quarter turn off: a base of 1.0 gives 2.57 in mode 3. Other modes, or no
// stick filter, give the base itself.
float AttachHeading::Choose(AttachHeading& block, Agent* agent) {
    const MoveStickFilter* stick = agent->player != nullptr ? agent->player->MoveInput() : nullptr;
    const int32_t mode = stick != nullptr ? stick->mode : 0;
    float heading = block.base;
    if (mode == 2) heading = qel::AngleWrapTwoPi(block.base + kPi);
    if (mode == 3) heading = qel::AngleWrapTwoPi(block.base + kPi / 2.0f);
    if (mode == 4) heading = qel::AngleWrapTwoPi(block.base - kPi / 2.0f);
    block.target = heading;
    return heading;
}

void AttachHeading::Settle(AttachHeading& block, Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // Only a gap under 10 degrees is closed outright: 0.10 radians left snaps onto the target,
    // while 0.20 leaves the yaw as it is.
    if (agent->owner != nullptr && std::fabs(block.target - agent->owner->rotation.z) < kSettleSnap)
        agent->owner->rotation.z = block.target;
    // The old side's offset must come off before the side flips and the new one goes on, or the
    // offsets would pile up in base. From side 1 with offset 0 and base 0.5, one call gives side 2
    // with base 3.64, and the next returns to side 1 with base 0.5.
    block.base -= player->m_attachSideOffset;
    if (player->m_attachSide == 1) {
        player->m_attachSide = 2;
        player->m_attachSideOffset = kPi;
    } else {
        player->m_attachSide = 1;
        player->m_attachSideOffset = 0.0f;
    }
    block.base += player->m_attachSideOffset;
}

void PSCAF_P_Turn_InPlace(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // The mode test makes this set-up run once. Without it each frame would move the start heading
    // to the current yaw and zero the turn rate. It waits until the transition is over, while the
    // turn toward the input heading below runs either way.
    if (!PSCAF_InTransition(agent) && SCActivity_Bool(agent, kPropertyTurnOnSettle, true) &&
        player->facingMode != kFacingInPlace) {
        player->m_turnStartHeading = SC_InstanceHeading(agent);
        player->SetFacingMode(kFacingInPlace);
        player->heading.turnRate = 0.0f;
        player->m_turnDuration = PLAYER_GetTurnDuration(agent);
    }
    PLAYER_TurnTowards(agent, SC_InputHeading(agent));
}

void PSCAF_A_Turn_AttachHeading(Agent* agent) {
    Player* player = agent->player;
    int32_t code = 0;
    // A missing support item or a property 198 of another type means no turn is started. The exit
    // slot tests the same things, so such a state does not flip the attach side either.
    if (player == nullptr || player->m_support == nullptr || !AttachCode(agent, code)) return;
    AttachHeading& block = agent->motion.attachHeading;
    float heading = 0.0f;
    // Codes 54, 56 and 57 reuse the heading kept in the attach record, 58 and 59 work one out from
    // the current yaw, and the rest go by the stick's mode. Each path also leaves its result in
    // block.target, which AttachHeading::Settle compares with the yaw on exit.
    switch (code) {
        case 54:
        case 56:
        case 57: heading = PSCAF_Support_Heading(agent, block, code); break;
        case 58: heading = PLAYER_HeadingLeft(agent, block); break;
        case 59: heading = PLAYER_HeadingBehind(agent, block); break;
        default: heading = AttachHeading::Choose(block, agent); break;
    }
    PLAYER_StartTurn(agent, heading, true, true, false);
}

void PSCAF_X_Turn_AttachHeading(Agent* agent) {
    Player* player = agent->player;
    int32_t code = 0;
    if (player == nullptr || player->m_support == nullptr || !AttachCode(agent, code)) return;
    // Code 54 leaves the yaw, the side and the base as they are, and 56 has its own settle; the
    // remaining codes, 57 to 59 among them, flip the attach side.
    if (code == 54) return;
    if (code == 56) {
        PSCAF_Support_Settle(agent);
        return;
    }
    AttachHeading::Settle(agent->motion.attachHeading, agent);
}

float PSCAF_Support_Heading(Agent* agent, AttachHeading& block, int32_t) {
    const float heading = agent->player != nullptr ? agent->player->m_attachRecord.heading : SC_InstanceHeading(agent);
    block.target = heading;
    return heading;
}

void PSCAF_Support_Settle(Agent*) {}

void PSCAF_A_Turn_ToMove(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    const bool t = PSCAF_InTransition(agent);
    const bool keep = SCActivity_Bool(agent, kPropertyKeepAnimation, true);
    // Here the turn gets no pace and no facing mode, just a half-turn target, so nothing below
    // this block may be relied on after a transition with property 194 false.
    if (!keep && t) {
        player->m_turnTargetHeading = kPi;
        player->SetFacingMode(0);
        return;
    }
    // Later sources replace earlier ones: the current yaw, then the move direction if there is
    // one, then the velocity once it reaches kMovingSpeed. The offset in degrees is added to
    // whichever won, so 90 adds 1.57 radians.
    float heading = SC_InstanceHeading(agent);
    MoveHeading(agent, heading);
    // A player already under way turns toward where it goes.
    const qel::Vector3 velocity = player->GetWorldVelocity();
    if (qel::Vector3Length(velocity) >= kMovingSpeed) heading = qel::Vector3ToYaw(velocity);
    heading += SCActivity_Float(agent, kPropertyMoveOffset, 0.0f) * kDegreesToRadians;
    player->m_turnStartHeading = SC_InstanceHeading(agent);
    player->m_turnTargetHeading = qel::AngleWrapPi(heading);
    player->SetFacingMode(kFacingTurnToMove);
    player->m_turnDuration = PLAYER_GetTurnDuration(agent);
    player->m_turnInPlace = t && !keep;
    player->heading.turnRate = 0.0f;
}

void PSCAF_P_Turn_ToMove(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    float heading = SC_InstanceHeading(agent);
    // The offset applies only with a move direction. Without one the heading stays the current
    // yaw, so a released stick does not keep adding the offset to the player's facing.
    if (MoveHeading(agent, heading)) heading += SCActivity_Float(agent, kPropertyMoveOffset, 0.0f) * kDegreesToRadians;
    player->m_turnTargetHeading = qel::AngleWrapPi(heading);
    // A zero pace counts as a turn not yet set going. It is fetched on the first frame whose
    // heading differs from the yaw, and again on later frames for as long as the fetched pace is
    // still zero.
    if (player->m_turnDuration == 0.0f && SC_InstanceHeading(agent) != heading) {
        player->m_turnDuration = PLAYER_GetTurnDuration(agent);
        player->SetFacingMode(kFacingTurnToMove);
    }
    PLAYER_TurnTowards(agent, heading);
}

void PSCAF_A_Turn_Pivot(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    if (player->m_pivot != 0) {
        PLAYER_BeginTurn(agent, kFacingPivot);
    } else {
        player->SetFacingMode(0);
    }
}

void PSCAF_P_Turn_Pivot(Agent* agent) {
    // Entering again each frame moves the start heading along with the yaw and picks up a change
    // of m_pivot at once. When m_pivot is zero the facing mode is dropped, yet the turn call below
    // still runs.
    PSCAF_A_Turn_Pivot(agent);
    PLAYER_TurnTowards(agent, qel::AngleWrapPi(SC_InstanceHeading(agent)));
}

void PSCAF_A_Turn_Around(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    // Unlike the other turns, this takes the object's turnAroundTime and not the pace from
    // PLAYER_GetTurnDuration. The target is opposite m_turnReference, not opposite the current
    // yaw, and the facing mode is left as it is.
    player->m_turnDuration = agent->objectData != nullptr ? agent->objectData->turnAroundTime : 0.0f;
    player->m_turnTargetHeading = qel::AngleWrapTwoPi(qel::Vector3ToYaw(player->m_turnReference) + kPi);
}

void PSCAF_A_Turn_Stop(Agent* agent) {
    if (agent->player != nullptr) agent->player->SetFacingMode(0);
    PSCAF_P_Turn_Stop(agent);
}

void PSCAF_P_Turn_Stop(Agent* agent) { PSCAF_P_Turn_StopStep(agent); }

void PSCAF_P_Turn_StopStep(Agent* agent) {
    // Making the current yaw the target leaves no angle to turn. Since this runs at the start and
    // on each frame, the target follows the yaw if something else rotates the player.
    if (agent->player != nullptr) agent->player->m_turnTargetHeading = qel::AngleWrapPi(SC_InstanceHeading(agent));
}

void PSCAF_A_Turn_Mode16(Agent* agent) { PLAYER_BeginTurn(agent, 16); }

void PSCAF_A_Turn_Mode17(Agent* agent) { PLAYER_BeginTurn(agent, 17); }
