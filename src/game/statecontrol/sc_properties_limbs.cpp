// The player's property functions on its limb-lock controllers: triggers,
// letting go, the hand-lock release, and which controllers are set up and
// cached in the four slots.
#include "anim/limb_lock_controller.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_data.h"
#include "game/statecontrol/sc_body_activities.h"
#include "game/statecontrol/sc_properties.h"
#include "game/player/state_control.h"

namespace {

// Turns property items into calls on the player's limb-lock controllers. Trigger and release
// functions do not search the controller array: they act on the four cached pointers in
// m_limbLockSlots, which CacheSlots fills by looking up codes 48, 49, 64 and 65. Functions that
// activate, deactivate or redefine controllers therefore refresh that cache as their last step.
// The setup and shutdown properties also record in the agent's limbBytes which of them was
// applied, and PSCAF_X_LimbLock_Restore reads those bytes to decide which properties to apply
// again.
constexpr int16_t kTypeBool = 2;
constexpr int32_t kSlotCodes[4] = {48, 49, 64, 65};
// A list record names each controller at most a few times; more entries
// than this are not read.
constexpr int32_t kLimbLockListMax = 64;

// Only the low byte carries the bool. An item of another type is neither true nor false, so
// callers that stop on false carry on with it.
bool IsFalseBool(const SCProperty* item) { return item->type == kTypeBool && (item->value & 0xFF) == 0; }
bool IsTrueBool(const SCProperty* item) { return item->type == kTypeBool && (item->value & 0xFF) != 0; }

// Checks agent and item together, so a caller that gets a player back may read both without
// further tests.
Player* PlayerOf(Agent* agent, const SCProperty* item) {
    return (agent != nullptr && item != nullptr) ? agent->player : nullptr;
}

void CacheSlots(Player* player, bool activeOnly) {
    // A code without a match stores null, so a slot does not keep a pointer from an earlier fill.
    for (int s = 0; s < 4; ++s) player->m_limbLockSlots[s] = player->FindLimbLock(kSlotCodes[s], activeOnly);
}

void ActivateEntry(Player* player, int32_t index) {
    // The index comes straight from item data. A value of 0xFFFFFFFF arrives here as -1 and is
    // refused, as is an index at or past the count.
    if (index < 0 || index >= player->m_limbLockCount || player->m_limbLocks == nullptr) return;
    if (qel::GenericLimbLockController* c = player->m_limbLocks[index]) c->Activate();
}

// The one entry or each entry of the list `item` names turned on; a bool
// names none.
void ActivateNamed(Player* player, const SCProperty* item) {
    if (item->type == kSCPropertyTypeLimbLockEntry) {
        ActivateEntry(player, static_cast<int32_t>(item->value));
    } else if (item->type != kTypeBool) {
        const auto* list = qel::Ref32<const SCLimbLockList>::FromOffset(item->value).Get();
        const int32_t count = list != nullptr ? list->count : 0;
        for (int32_t k = 0; k < count && k < kLimbLockListMax; ++k) ActivateEntry(player, list->entries[k]);
    }
}

// Only an explicit false bool suppresses the trigger. The cache may hold inactive controllers
// after PSCPF_LimbLockSetup, hence the IsActive test before the trigger is passed on.
void TriggerSlot(Agent* agent, const SCProperty* item, int slot, uint16_t trigger) {
    Player* player = PlayerOf(agent, item);
    if (player == nullptr || IsFalseBool(item)) return;
    qel::GenericLimbLockController* c = player->m_limbLockSlots[slot];
    if (c != nullptr && c->IsActive()) c->HandleTrigger(trigger, 0);
}

// Unlike TriggerSlot, this releases whatever the slot holds, active or not.
void ReleaseSlot(Agent* agent, const SCProperty* item, int slot) {
    Player* player = PlayerOf(agent, item);
    if (player == nullptr || IsFalseBool(item)) return;
    if (qel::GenericLimbLockController* c = player->m_limbLockSlots[slot]) c->Release();
}

}  // namespace

// Returns the first match in array order, so when two controllers share a code the lower index
// wins. Either id of the definition counts: code 64 finds a controller whose lockId or releaseId
// is 64.
qel::GenericLimbLockController* Player::FindLimbLock(int32_t code, bool activeOnly) const {
    for (int32_t i = 0; m_limbLocks != nullptr && i < m_limbLockCount; ++i) {
        qel::GenericLimbLockController* c = m_limbLocks[i];
        if (c == nullptr || (activeOnly && !c->IsActive())) continue;
        const LimbLockDefinition* d = c->GetDefinition();
        if (d != nullptr && (d->lockId == code || d->releaseId == code)) return c;
    }
    return nullptr;
}

void PlayerSC_DeactivateLimbLock(qel::GenericLimbLockController* controller) {
    if (controller != nullptr && controller->IsActive()) controller->Deactivate();
}

void PSCPF_FootLockTrigger(Agent* agent, const SCProperty* item) { TriggerSlot(agent, item, 0, 55); }

void PSCPF_LimbTrigger56(Agent* agent, const SCProperty* item) { TriggerSlot(agent, item, 1, 56); }

void PSCPF_LimbLockProperty74(Agent* agent, const SCProperty* item) { ReleaseSlot(agent, item, 2); }

void PSCPF_LimbLockProperty75(Agent* agent, const SCProperty* item) { ReleaseSlot(agent, item, 3); }

// Works in reverse of the other functions: a false bool releases, and any other item for id 76
// leaves the locks alone. Only slots 2 and 3 (codes 64 and 65) are visited, and only those that
// are locked.
void PSCPF_HandLockSystem(Agent* agent, const SCProperty* item) {
    Player* player = PlayerOf(agent, item);
    if (player == nullptr) return;
    if (item->id != 76) {
        SCProp_Say("--- PSCPF_HandLockSystem unhandled property (%d) ---\n", item->id);
        return;
    }
    if (!IsFalseBool(item)) return;
    for (int s = 2; s < 4; ++s) {
        qel::GenericLimbLockController* c = player->m_limbLockSlots[s];
        if (c == nullptr || !c->IsLocked()) continue;
        c->Release();
        c->Update();
    }
}

void PSCPF_LimbLockSetup(Agent* agent, const SCProperty* item) {
    Player* player = PlayerOf(agent, item);
    if (player == nullptr) return;
    if (IsTrueBool(item) && player->m_limbLocks != nullptr && player->m_limbLockCount > 0) {
        agent->motion.limbBytes[0] = 1;
        agent->motion.limbBytes[1] = 0;
        agent->motion.limbBytes[2] = 0;
        // Definitions are matched to controllers by index, so m_limbLockDefinitions must hold at
        // least m_limbLockCount entries. Without that array each controller is given its own
        // current definition again.
        for (int32_t i = 0; i < player->m_limbLockCount; ++i)
            if (qel::GenericLimbLockController* c = player->m_limbLocks[i]; c != nullptr)
                c->SetDefinition(player->m_limbLockDefinitions != nullptr ? &player->m_limbLockDefinitions[i].lock
                                                                           : c->GetDefinition());
    }
    // Must follow the loop, because FindLimbLock matches on the definitions just set. It also runs
    // for a false item, and takes inactive controllers as well.
    CacheSlots(player, false);
}

// Serves ids 78 and 79. A true 79 turns every controller off; otherwise an entry or list item
// turns on what it names, and a remaining bool only refreshes the cache.
void PSCPF_FootLockSystem78(Agent* agent, const SCProperty* item) {
    Player* player = PlayerOf(agent, item);
    if (player == nullptr) return;
    if (item->id == 79 && IsTrueBool(item)) {
        agent->motion.limbBytes[0] = 0;
        agent->motion.limbBytes[1] = 1;
        agent->motion.limbBytes[2] = 0;
        for (int32_t i = 0; player->m_limbLocks != nullptr && i < player->m_limbLockCount; ++i)
            PlayerSC_DeactivateLimbLock(player->m_limbLocks[i]);
    } else if (item->type == kSCPropertyTypeLimbLockEntry) {
        ActivateEntry(player, static_cast<int32_t>(item->value));
    } else if (item->type != kTypeBool) {
        // A bool names no entries; neither does a list without a record.
        const auto* list = qel::Ref32<const SCLimbLockList>::FromOffset(item->value).Get();
        const int32_t count = list != nullptr ? list->count : 0;
        for (int32_t k = 0; k < count && k < kLimbLockListMax; ++k) ActivateEntry(player, list->entries[k]);
    }
    // Only active controllers are cached, so slots of controllers that are off become null and
    // later triggers on them do nothing.
    CacheSlots(player, true);
}

void PSCAF_X_LimbLock_Restore(Agent* agent) {
    if (agent == nullptr || agent->player == nullptr) return;
    // Property 79 always; the foot, 78 and 80 only while their flag says
    // the state had them in force.
    const struct {
        int32_t id;
        bool apply;
    } settings[] = {
        {79, true},
        {77, agent->motion.limbBytes[0] != 0},
        {78, agent->motion.limbBytes[1] != 0},
        {80, agent->motion.limbBytes[2] != 0},
    };
    // The flags were copied into the table before any function runs. With limbBytes at {1, 0, 0},
    // a true 79 writes {0, 1, 0} first, yet 77 is still applied and 78 is not.
    for (const auto& s : settings) {
        if (!s.apply) continue;
        const SCProperty* item = agent->GetPropertyValue(s.id);
        if (item == nullptr) continue;
        // Property 80 has no property function of its own: it names the
        // controllers to turn on, as on entry.
        if (s.id == 80) {
            ActivateNamed(agent->player, item);
            CacheSlots(agent->player, true);
        } else if (SCPropertyFunction function = agent->links[s.id].property) {
            // Goes through the agent's link array, so whichever function is installed for the id
            // runs; an id without one is skipped.
            function(agent, item);
        }
    }
}

// Everything is turned off before property 80's controllers are turned on, so only the named ones
// are requested. Without property 80 in force none are turned on again, and the cache is refreshed
// either way.
void PSCAF_E_LimbLock_Select(Agent* agent) {
    Player* player = agent != nullptr ? agent->player : nullptr;
    if (player == nullptr) return;
    for (int32_t i = 0; player->m_limbLocks != nullptr && i < player->m_limbLockCount; ++i)
        PlayerSC_DeactivateLimbLock(player->m_limbLocks[i]);
    if (const SCProperty* item = agent->GetPropertyValue(80)) ActivateNamed(player, item);
    CacheSlots(player, true);
}
