// Activities both agents share: the choice of the state's animation from an
// object (activity 20) and the watch on the equipment key.
#include "game/player/player_manager.h"
#include "game/player/state_control.h"
#include "instance/instance_message.h"

namespace {

constexpr int32_t kPropertyAnimationSource = 14;
constexpr int32_t kMessageEquipmentKeyChanged = 158;

}  // namespace

void PSCAF_SelectObjectAnimation(Agent* agent) {
    const SCProperty* record = agent->GetPropertyValue(kPropertyAnimationSource);
    if (record == nullptr) return;
    PendingAnimation& slot = agent->pendingAnimations[0];
    switch (record->type) {
        // The animation of a carried object (34), a gear item (21), the
        // engaged object (19) or the linked object (45) comes from that
        // object's keyed animation list; none of those sources keeps such a
        // list here yet, so nothing is chosen and the slot stays as it was.
        case 34:
        case 21:
        case 19:
        case 45:
            break;
        case 50: {
            const int32_t n = static_cast<int16_t>(record->value & 0xFFFF);
            if (PendingAnimation* chosen = agent->GetPendingAnimationSlot(n)) chosen->pending = true;
            break;
        }
        case 2:
            // A false value names no animation and leaves the slot alone.
            if (SCPROPERTY_GetBool(record)) slot.pending = true;
            break;
        default:
            slot.pending = false;
            slot.value = 0;
            break;
    }
}

void PSCAF_WatchEquipmentKey(Agent* agent) {
    const Player* player = agent->player;
    if (player == nullptr) return;
    const int32_t key = player->inventory.equipmentKey;
    if (key == agent->motion.equipmentKey) return;
    agent->motion.equipmentKey = key;
    if (player->instance != nullptr) INSTANCE_PostMessage(player->instance, kMessageEquipmentKeyChanged, 0);
}
