// The player's property functions on its targeting flags and combat
// options, the foot-lock id check and the float of property 319.
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "game/statecontrol/sc_properties.h"
#include "game/player/state_control.h"

namespace {

// Most of these functions reach the player's targeting object through Targeting and drop the write
// when there is none. Targeting state is changed in two ways: by flag number through
// SetTargetingFlag, or by bit mask in primaryCharge.flags through SetStateBit.
// PSCPF_SetCombatOptions serves a whole group of ids and picks the target from the item's id,
// while the others handle one setting apiece. They differ in how they treat an item of an
// unexpected type: some ignore it, others read it as false or write a fallback.
constexpr int16_t kTypeMarkerKeep = 43;

// Dereferences the agent unchecked, so callers test it for null first.
PlayerTargeting* Targeting(Agent* agent) { return agent->player != nullptr ? agent->player->m_targeting : nullptr; }

// A non-boolean item reads as false instead of being refused, so in PSCPF_SetCombatOptions it
// clears a flag rather than leaving it alone.
bool BoolOf(const SCProperty* item) { return item->type == 2 && (item->value & 0xFF) != 0; }

constexpr int16_t kTypeModeValue = 15;
constexpr int32_t kPropertyFlag800 = 252;

// Takes a mask such as 0x800, not a flag number such as the 16 given to SetTargetingFlag; the two
// are not interchangeable.
void SetStateBit(PlayerTargeting* t, uint32_t bit, bool on) {
    if (on)
        t->primaryCharge.flags |= bit;
    else
        t->primaryCharge.flags &= ~bit;
}

void SetTargetingFlag(Agent* agent, int32_t flag, bool on) {
    if (PlayerTargeting* t = Targeting(agent)) t->SetFlag(flag, on);
}

}  // namespace

void PSCPF_Nothing13(Agent*, const SCProperty*) {}

// Id 73 passes silently and any other id is only reported. The agent is not used, so it may be
// null.
void PSCPF_FootLockSystem(Agent*, const SCProperty* item) {
    if (item != nullptr && item->id != 73) SCProp_Say("--- PSCPF_FootLockSystem unhandled property (%d) ---\n", item->id);
}

void PSCPF_TargetingOption16(Agent* agent, const SCProperty* item) {
    // An item that is not boolean leaves flag 16 as it was.
    if (agent != nullptr && item != nullptr && item->type == 2) SetTargetingFlag(agent, 16, BoolOf(item));
}

void PSCPF_TargetingOption15(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == kTypeMarkerKeep || item->type == kSCPropertyTypeInherit)
        return;
    SetTargetingFlag(agent, 15, SCPROPERTY_GetBool(item));
}

void PSCPF_ClearTargetingOption37(Agent* agent, const SCProperty* item) {
    // The item's value is not read: even a true item clears the flag.
    if (agent != nullptr && item != nullptr) SetTargetingFlag(agent, 37, false);
}

void PSCPF_TargetingOption3(Agent* agent, const SCProperty* item) {
    if (agent != nullptr && item != nullptr) SetTargetingFlag(agent, 3, SCPROPERTY_GetBool(item));
}

void PSCPF_PlayerFloat319(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr) return;
    // An item of any type outside the four below stores -1, overwriting the float set earlier.
    float f = -1.0f;
    if (item->type == 12 || item->type == 13 || item->type == 17 || item->type == 18) f = SCPROPERTY_GetFloat(item);
    agent->player->stateFloat319 = f;
}

void PSCPF_SetCombatOptions(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || item->type == kTypeMarkerKeep) return;
    if (item->type == kSCPropertyTypeInherit) {
        if (agent->linkParent == nullptr) return;
        // An inherit item carries no value of its own, so the link parent's item for the same id
        // takes its place. Without a parent or such an item, nothing changes.
        item = agent->linkParent->GetPropertyValue(item->id);
        if (item == nullptr) return;
    }
    const bool v = BoolOf(item);
    Player* player = agent->player;
    PlayerTargeting* targeting = Targeting(agent);
    const PlayerObjectData* data = agent->objectData;
    switch (item->id) {
        case 242: SetTargetingFlag(agent, 19, v); break;
        case 244:
            // A non-zero noTargetingFlag18 freezes the flag in both directions; missing object
            // data counts as permission.
            if (data == nullptr || data->noTargetingFlag18 == 0) SetTargetingFlag(agent, 18, v);
            break;
        case 245:
            // Stored inverted: true writes 0 and false writes 1, unlike option 249 below.
            if (player != nullptr) player->combatByte245 = v ? 0 : 1;
            break;
        case 248:
            // Takes the low byte of the raw value whatever the type, so 0x102 stores 2.
            if (player != nullptr && player->m_inventory != nullptr)
                player->m_inventory->optionByte = static_cast<uint8_t>(item->value);
            break;
        case 249:
            if (player != nullptr) player->combatByte249 = v ? 1 : 0;
            break;
        case 262: SetTargetingFlag(agent, 13, v); break;
        case 269: SetTargetingFlag(agent, 20, v); break;
        case 271:
            // Any type other than 15 selects the fallback, 2 here and 3 for modeWordB.
            if (targeting != nullptr) targeting->modeWordA = item->type == kTypeModeValue ? static_cast<int32_t>(item->value) : 2;
            break;
        case 272:
            if (targeting != nullptr) targeting->modeWordB = item->type == kTypeModeValue ? static_cast<int32_t>(item->value) : 3;
            break;
        case 275: SetTargetingFlag(agent, 23, v); break;
        case 276:
            if (player == nullptr) break;
            // Resets the word only when the option goes from true to false: true, false, false
            // resets it once. combatLast276 must therefore be read here before the next line
            // overwrites it.
            if (!v && player->combatLast276 != 0 && data != nullptr) player->combatWord276 = data->combatWordDefault;
            player->combatLast276 = v ? 1 : 0;
            break;
        case 277: SetTargetingFlag(agent, 25, v); break;
        case 279: SetTargetingFlag(agent, 26, v); break;
        // These ids are listed so that they do nothing without reaching the message in the default
        // case.
        case 243: case 254: case 278: case 280: break;
        default: SCProp_Say("PSCPF_SetCombatOptions does not recognize option %d.\n", item->id); break;
    }
}

void PSCPF_TargetingWord(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    if (PlayerTargeting* t = Targeting(agent)) t->optionWord = static_cast<int32_t>(item->value);
}

void PSCPF_TargetingValue(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    if (PlayerTargeting* t = Targeting(agent)) t->valueWord = item->value;
}

void PSCPF_TargetingFlag800(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    PlayerTargeting* t = Targeting(agent);
    // A non-null result also proves that agent->player is set, which the lookup below relies on,
    // so this test has to stay ahead of it.
    if (t == nullptr) return;
    // Either agent's value in force (the upper body's first), else this item.
    const SCProperty* value = agent->player->GetSCProperty(kPropertyFlag800, 2);
    SetStateBit(t, 0x800, SCPROPERTY_GetBool(value != nullptr ? value : item));
}

void PSCPF_TargetingFlag1000(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    // Here the passed item alone decides, with no lookup of a value in force as for 0x800.
    if (PlayerTargeting* t = Targeting(agent)) SetStateBit(t, 0x1000, SCPROPERTY_GetBool(item));
}

void PSCPF_InventoryByte(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr || agent->player == nullptr || agent->player->m_inventory == nullptr) return;
    // A boolean's low byte is stored as it is, not reduced to 0 or 1; every other type writes 0.
    agent->player->m_inventory->noEquipOnSelect = item->type == 2 ? static_cast<uint8_t>(item->value) : 0;
}

void PSCPF_TargetingLimits(Agent* agent, const SCProperty* item) {
    if (agent == nullptr || item == nullptr) return;
    PlayerTargeting* t = Targeting(agent);
    if (t == nullptr) return;
    // One item sets both limits, so they are equal after this call.
    t->limits[0] = t->limits[1] = static_cast<int32_t>(item->value);
}
