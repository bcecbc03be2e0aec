// The player's property functions that act on something beside the player's
// own fields: the processor's mirror, the stick's stored heading, the script
// units, the camera's commands, a game option and the game-wide float.
#include <cmath>

#include "anim/anim_component.h"
#include "anim/anim_track.h"
#include "camera/camera_manager.h"
#include "core/math/scalar.h"
#include "core/options/game_options.h"
#include "data/stream/script_unit_manager.h"
#include "game/combat/health_component.h"
#include "game/player/player_manager.h"
#include "game/statecontrol/sc_condition_services.h"
#include "game/statecontrol/sc_properties.h"
#include "game/player/state_control.h"
#include "game/statecontrol/sc_activities.h"
#include "game/statecontrol/sc_generic_conditions.h"
#include "instance/record/instance.h"

namespace {

// Each PSCPF_ function takes an agent and one property item, returns early when a pointer it needs
// is null or the item's type does not fit, and otherwise turns the item into one action.
// agent->motion carries what has to survive between calls: a mirror change waiting to be applied
// and the last script unit value seen. Both mirror paths end in the three-argument
// PlayerSC_SetProcessorMirror, which also shifts the animation's phase.
constexpr int16_t kTypeMarkerKeep = 43;
constexpr int16_t kTypeCameraCommand = 6;
constexpr int16_t kTypeScriptUnit = 33;
constexpr int32_t kOptionHealth = 44;
constexpr int32_t kCameraModeNoCommands = 5;
constexpr uint32_t kStateFlagNoCameraCommands = 0x10;
constexpr float kBaseBlendFrames = 3.0f;

// Type 2 is the boolean type and only the low byte of its value counts, so 0x100 reads as false.
bool IsTrueBool(const SCProperty* item) { return item->type == 2 && (item->value & 0xFF) != 0; }

}  // namespace

float g_scGlobalFloatA = 0.0f;

// The test for an unchanged mirror is what makes repeated calls harmless: without it each call
// would push the cycle on by another quarter.
void PlayerSC_SetProcessorMirror(AnimProcessor* processor, bool mirrored, bool wasMirrored) {
    if (processor == nullptr || mirrored == wasMirrored) return;
    processor->SetMirrored(mirrored);
    processor->flags = AnimFlags_UpdateMirror(processor->flags);
    // With root motion active the mirror still flips, but the track times stay where they are.
    if (AnimProcessor_IsRootMotionActive(processor)) return;
    // A mirrored cycle is a quarter further on, so the other foot leads.
    const float duration = processor->GetCurrentAnimDuration();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // durations, which std::fmod below could not wrap usefully.
    if (!(duration > 0.0f)) return;
    for (int32_t i = 0; i < processor->TrackCount(); ++i) {
        AnimTrack* track = processor->GetTrack(i);
        // With a duration of 1.2 and a time of 1.0 the sum is 1.3, which wraps to 0.1. Every track
        // is wrapped by the current animation's duration, not by a length of its own.
        track->SetTime(std::fmod(duration * 0.25f + track->time, duration));
    }
}

void PlayerSC_SetProcessorMirror(AnimProcessor* processor, bool mirrored) {
    if (processor == nullptr) return;
    PlayerSC_SetProcessorMirror(processor, mirrored, (processor->flags & kAnimProcessorUseMarkerB) != 0);
}

// A false item leaves the request pending for a later call. Once applied, the request is cleared
// even if the agent has no processor, since the mirror call ignores null.
void PSCPF_ResyncMirror(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || !IsTrueBool(item) || agent->motion.pendingMirror == 0) return;
    PlayerSC_SetProcessorMirror(agent->Processor(), agent->motion.pendingMirrorValue != 0);
    agent->motion.pendingMirror = 0;
}

void PSCPF_StoreStickHeading(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || !IsTrueBool(item)) return;
    Player* player = agent->player;
    if (player == nullptr || player->m_stateControl == nullptr) return;
    MoveStickFilter& stick = player->m_stateControl->moveStick;
    stick.heldHeading[0] = qel::AngleWrapTwoPi(stick.AngleA());
    // The stick's magnitude is taken along with its heading, so both come from the same reading.
    agent->motion.moveSpeed = stick.magnitude;
}

void PSCPF_ScriptUnit(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type != kTypeScriptUnit) return;
    const int32_t value = static_cast<int32_t>(item->value);
    // Notifies on a change only: the values 7, 7, -1, 7 notify twice, because the negative value
    // is remembered and re-arms the 7.
    if (value >= 0 && value != agent->motion.lastScriptUnitEvent) VQScriptUnitManager::NotifyUnitsOfObject(value);
    agent->motion.lastScriptUnitEvent = value;
}

void PSCPF_CameraCommand(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || item->type != kTypeCameraCommand) return;
    // The flag on any one player blocks the command, not just the flag on this agent's player.
    for (int32_t i = 0; i < PlayerManager::GetPlayerCount(); ++i) {
        const Player* p = PlayerManager::GetPlayer(i);
        if (p != nullptr && (p->stateFlags & kStateFlagNoCameraCommands) != 0) return;
    }
    CameraManager* cameras = agent->player->m_cameraManager;
    if (cameras == nullptr) return;
    if (cameras->GetCurrentCamera()->GetMode() == kCameraModeNoCommands) return;
    cameras->RequestMode(static_cast<int32_t>(item->value));
}

void PSCPF_HealthOption(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == kTypeMarkerKeep || item->type == kSCPropertyTypeInherit)
        return;
    // Apart from the two types refused above, the type is not checked: any item with a non-zero
    // low byte copies the health into the option.
    if ((item->value & 0xFF) == 0 || agent->owner == nullptr || agent->owner->health == nullptr) return;
    SetGameOption(kOptionHealth, static_cast<float>(agent->owner->health->m_health), true);
}

void PSCPF_GlobalFloatA(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == 2) return;
    const float f = SCPROPERTY_GetFloat(item);
    // Zero is accepted; a negative value or NaN fails the comparison and leaves the earlier float
    // in force.
    if (f >= 0.0f) g_scGlobalFloatA = f;
}

void PSCPF_GlobalFloatB(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == 2) return;
    const float f = SCPROPERTY_GetFloat(item);
    if (f >= 0.0f) SetGlobalFloat(f);
}

void PSCPF_SetPlayerRate(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    // A boolean item, true or false, means going back to the object's default rate, or 0 without
    // object data. Other types set the rate with no clamping here.
    if (item->type == 2)
        agent->player->stateRate = agent->objectData != nullptr ? agent->objectData->stateRateDefault : 0.0f;
    else
        agent->player->stateRate = SCPROPERTY_GetFloat(item);
}

void PSCPF_BaseAnimationOnFalse(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    // Acts on an explicit false only; a true or non-boolean item starts no blend.
    if (item->type == 2 && (item->value & 0xFF) == 0) agent->player->BlendToBaseAnimation(kBaseBlendFrames);
}
