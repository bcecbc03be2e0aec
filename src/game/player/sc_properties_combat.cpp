// The player's property functions on its targeting flags and combat
// options, the foot-lock id check and the float of property 319.
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/player/sc_properties.h"
#include "game/player/state_control.h"

namespace {

// Turns property items into the player's targeting flags and one stored float. The flag setters
// test the agent, the item and, where it matters, the item's type, then go through
// SetTargetingFlag, which does nothing when the agent has no player or the player has no targeting
// record. The type tests decide between leaving a flag alone and clearing it, so they differ from
// function to function.
constexpr int16_t kTypeMarkerKeep = 43;

PlayerTargeting* Targeting(Agent* agent) { return agent->player != nullptr ? agent->player->m_targeting : nullptr; }

// Only the low byte of a type 2 item counts: value 0x101 is true, 0x100 is false. An item of
// another type reads as false.
bool BoolOf(const SCProperty* item) { return item->type == 2 && (item->value & 0xFF) != 0; }

void SetTargetingFlag(Agent* agent, int32_t flag, bool on) {
    if (PlayerTargeting* t = Targeting(agent)) t->SetFlag(flag, on);
}

}  // namespace

void PSCPF_Nothing13(Agent*, const SCProperty*) {}

void PSCPF_FootLockSystem(Agent*, const SCProperty* item) {
    if (item != nullptr && item->id != 73) SCProp_Say("--- PSCPF_FootLockSystem unhandled property (%d) ---\n", item->id);
}

void PSCPF_TargetingOption16(Agent* agent, const SCProperty* item) {
    // The type test comes before BoolOf because BoolOf gives false for other types, which would
    // clear flag 16 instead of keeping it.
    if (agent != nullptr && item != nullptr && item->type == 2) SetTargetingFlag(agent, 16, BoolOf(item));
}

void PSCPF_TargetingOption15(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == kTypeMarkerKeep || item->type == kSCPropertyTypeInherit)
        return;
    SetTargetingFlag(agent, 15, SCPROPERTY_GetBool(item));
}

void PSCPF_ClearTargetingOption37(Agent* agent, const SCProperty* item) {
    if (agent != nullptr && item != nullptr) SetTargetingFlag(agent, 37, false);
}

void PSCPF_TargetingOption3(Agent* agent, const SCProperty* item) {
    if (agent != nullptr && item != nullptr) SetTargetingFlag(agent, 3, SCPROPERTY_GetBool(item));
}

void PSCPF_PlayerFloat319(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    float f = -1.0f;
    // Other types, a bool included, store -1.0 and so replace an earlier value.
    if (item->type == 12 || item->type == 13 || item->type == 17 || item->type == 18) f = SCPROPERTY_GetFloat(item);
    agent->player->stateFloat319 = f;
}

void PSCPF_SetCombatOptions(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == kTypeMarkerKeep) return;
    if (item->type == kSCPropertyTypeInherit) {
        if (agent->linkParent == nullptr) return;
        // The parent's item replaces the agent's own for the rest of the function, its id
        // included. The link is followed one step only. Without a parent, or without a value
        // there, the flags stay as they are.
        item = agent->linkParent->GetPropertyValue(item->id);
        if (item == nullptr) return;
    }
    // An item that is not type 2, a parent's marker included, gives false here and clears the flag
    // of its option.
    const bool v = BoolOf(item);
    switch (item->id) {
        case 242: SetTargetingFlag(agent, 19, v); break;
        case 244: SetTargetingFlag(agent, 18, v); break;
        case 262: SetTargetingFlag(agent, 13, v); break;
        case 269: SetTargetingFlag(agent, 20, v); break;
        case 275: SetTargetingFlag(agent, 23, v); break;
        case 277: SetTargetingFlag(agent, 25, v); break;
        case 279: SetTargetingFlag(agent, 26, v); break;
        // Options whose records (player bytes and words, the inventory's
        // option byte, the targeting mode words) the player does not keep
        // yet: their values stay readable through the link array.
        case 243: case 245: case 248: case 249: case 254: case 271: case 272: case 276:
        case 278: case 280: break;
        default: SCProp_Say("PSCPF_SetCombatOptions does not recognize option %d.\n", item->id); break;
    }
}
