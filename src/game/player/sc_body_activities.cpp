// Small activity slots of the player's first agent: the switch onto the jump
// target, the turn's move value, the upright body, the stored attach frame,
// the balance record's start, mirror check and reset.
#include "game/player/sc_body_activities.h"

#include <cmath>

#include "anim/anim_component.h"
#include "core/math/euler.h"
#include "core/math/quat.h"
#include "core/math/vector.h"
#include "game/player/beam_balance.h"
#include "game/player/markup_attach_entry.h"
#include "game/player/player_manager.h"
#include "game/player/sc_activity_reads.h"
#include "game/player/sc_combat_targeting.h"
#include "game/player/sc_in_air.h"
#include "game/player/state_control.h"
#include "instance/instance.h"

namespace {

constexpr int32_t kPropertyTurnValue = 52;
constexpr int32_t kPropertyKeepTilt = 62;
// A processor frame in its own time units, and a bound on the steps a far
// point can count.
constexpr float kFrameTime = 100.0f;
constexpr int32_t kMostRopeSteps = 1 << 20;
// The turn value is given in the world's own units.
constexpr float kUnitScale = 1.0f;

// The player's property read on the first agent, else on the second.
bool PlayerFloat(const Player* player, int32_t id, float& out) {
    // The second agent is asked only when the first lacks the property. When neither has it, out
    // is left alone, so the caller's starting value acts as the default.
    bool found = false;
    float value = player->GetSCPropertyFloat(id, 0, &found);
    if (!found) value = player->GetSCPropertyFloat(id, 1, &found);
    if (found) out = value;
    return found;
}
// Same lookup order as PlayerFloat, but a missing property returns 0 and can't be told from a
// stored 0.
int32_t PlayerInt(const Player* player, int32_t id) {
    bool found = false;
    int32_t value = player->GetSCPropertyInt(id, 0, &found);
    if (!found) value = player->GetSCPropertyInt(id, 1, &found);
    return found ? value : 0;
}

}  // namespace

void PSCAF_E_Markup_SwitchToJumpTarget(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr || player->m_jumpTarget.item == nullptr || player->m_support == nullptr) return;
    // The blend runs while the player is still on the old item. Detaching has to come before
    // attaching, or it would let go of the new item.
    PSCAF_E_Jump_DistanceBlend(agent);
    Markup_Detach(player);
    PLAYER_AttachToJumpTarget(player, qel::Vector3(), 0.0f);
}

void PSCAF_X_Move_SetTurnValue(Agent* agent) {
    Player* player = agent->player;
    if (player == nullptr) return;
    float value = 0.0f;
    PlayerFloat(player, kPropertyTurnValue, value);
    agent->motion.moveSpeed = value * kUnitScale;
    player->m_turnInPlace = 0;
}

void PSCAF_A_Body_KeepYaw(Agent* agent) {
    Instance* instance = agent->owner;
    // Reset ahead of the guards, so the count restarts on entry even when the rotation is left
    // alone; PSCAF_P_Body_BlendToYaw then begins at n = 1.
    agent->motion.yawBlendFrames = 0;
    if (agent->player == nullptr || instance == nullptr) return;
    if (PlayerInt(agent->player, kPropertyKeepTilt) > 0) return;
    instance->rotation = qel::Vector3(0.0f, 0.0f, instance->rotation.z);
}

void PSCAF_P_Body_BlendToYaw(Agent* agent) {
    Instance* instance = agent->owner;
    if (agent->player == nullptr || instance == nullptr) return;
    if (PlayerInt(agent->player, kPropertyKeepTilt) <= 0) return;
    // The first frame eases all the way (1/1), never by 1/0.
    int32_t& n = agent->motion.yawBlendFrames;
    if (n < 1) n = 0;
    ++n;
    qel::Quat current, upright, blended;
    qel::QuatFromEuler(current, instance->rotation);
    // The goal takes the instance's current yaw, so the blend removes tilt without steering the
    // heading.
    qel::QuatFromEuler(upright, qel::Vector3(0.0f, 0.0f, instance->rotation.z));
    // The share shrinks as n grows: the first frame removes the whole tilt, the second half of
    // what it finds, the third a third. A tilt of 30 degrees met on the third frame is left at 20.
    qel::QuatSlerp(blended, current, upright, 1.0f / static_cast<float>(n));
    qel::Vector3 angles;
    qel::EulerFromQuat(angles, blended);
    instance->rotation = qel::Vector3(angles.x, angles.y, angles.z);
}

void PSCAF_A_Markup_ApplyStoredFrame(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr) return;
    PlayerApproachAlign record;
    record.rotation = player->attachState.storedRotation;
    const qel::Vector4& p = player->attachState.storedPoint;
    record.position = qel::Vector3(p.x, p.y, p.z);
    PLAYER_PlayApproachAlign(record, agent);
}

// A distance of 350 with a step of 100 gives n = 3: the stored count is 3 and the move takes 300
// time units. At 250, n and the count are both 2. At 80, n is 0, the count is still 2 and the move
// lasts as long as the animation.
void Rope_SetStepAnim(const qel::Vector3& point, float step, Agent* agent) {
    Player* player = agent->player;
    const Instance* instance = agent->owner;
    if (player == nullptr || instance == nullptr) return;
    const float distance = qel::Vector3Length(qel::Vector3DiffXYZ(point, instance->position));
    const float steps = step > 0.0f ? std::floor(distance / step) : 0.0f;
    // The test comes before the cast because converting a float too large for int32_t is
    // undefined. An infinite or NaN quotient, as from a very small step or a bad position, ends at
    // the bound.
    const int32_t n = std::isfinite(steps) && steps < kMostRopeSteps ? static_cast<int32_t>(steps) : kMostRopeSteps;
    // Stored before the processor is looked up, so the count is right even when there is nothing
    // to animate.
    player->m_ropeStepCount = n >= 3 ? n : 2;
    AnimProcessor* processor = agent->Processor();
    if (processor == nullptr) return;
    if (n > 0)
        processor->SetTranslationTarget(point, static_cast<float>(n) * kFrameTime);
    else
        processor->SetTranslationTargetOverAnim(point);
}

void Balance_Reset(BeamBalanceState& state) { state = BeamBalanceState{}; }

void BalanceSway_CheckMirror(BeamBalanceState& s, Agent* agent) {
    AnimProcessor* processor = agent != nullptr ? SCActivity_OwnerProcessor(agent, 0) : nullptr;
    if (processor == nullptr) return;
    const uint8_t mirrored = (processor->flags & kAnimProcessorUseMarkerB) != 0 ? 1 : 0;
    // Acts on the change only. A lean of 0.4 becomes -0.4 once; further calls with the same mirror
    // flag return here, where they would otherwise flip it back each frame.
    if (mirrored == s.mirrored) return;
    s.mirrored = mirrored;
    s.leanParam = -s.leanParam;
    s.driftRate = -s.driftRate;
    s.outputLean = -s.outputLean;
    // The blend type decides which parameters the graph reads from the record: type 7 the lean,
    // type 23 the lean and the slope, whose sign does not change with the mirror. Types 0 and 5
    // leave the processor's parameters alone, and other types have them zeroed.
    switch (processor->blendType) {
    case 7:
        processor->blendParams[0] = s.leanParam;
        break;
    case 23:
        processor->blendParams[0] = s.leanParam;
        processor->blendParams[1] = s.slopeParam;
        break;
    case 0:
    case 5:
        break;
    default:
        s.leanParam = s.driftRate = s.slopeParam = 0.0f;
        processor->blendParams[0] = processor->blendParams[1] = 0.0f;
        break;
    }
}

void PSCAF_A_Balance_Start(Agent* agent) {
    // The reset has to come first, since it also clears the mirror flag set below. Without that
    // flag, a processor that starts mirrored would look like a change on the first update and have
    // its lean negated.
    Balance_Reset(agent->beamBalance);
    // The mirror the processor starts with is the one seen last.
    if (AnimProcessor* processor = SCActivity_OwnerProcessor(agent, 0))
        agent->beamBalance.mirrored = (processor->flags & kAnimProcessorUseMarkerB) != 0 ? 1 : 0;
    BeamBalance::Begin(agent->beamBalance, agent);
}

void PSCAF_B_Balance_Update(Agent* agent) { BalanceSway_CheckMirror(agent->beamBalance, agent); }

void PSCAF_A_Balance_Reset(Agent* agent) { Balance_Reset(agent->beamBalance); }
