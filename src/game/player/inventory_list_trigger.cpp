// The inventory's part of the player's event pre-handling.
#include "game/player/inventory.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance.h"

namespace {
constexpr int32_t kTriggeredList = 6;
constexpr int32_t kBlockingList = 7;
constexpr int32_t kMessageListItemTriggered = 412;
}  // namespace

// Messages the item of list 6 unless targeting reports contacts, list 7 is selected, or the item
// is absent or killed. Missing targeting counts as no contacts.
void Inventory::TriggerList6Item() {
    Player* player = INSTANCE_GetPlayer(owner);
    if (player == nullptr) return;
    if (player->m_targeting != nullptr && player->m_targeting->contactCount != 0) return;
    if (selectedList == kBlockingList) return;
    Instance* item = GetItemInstance(kTriggeredList);
    if (item == nullptr || (item->flags & kInstanceFlagKilled) != 0) return;
    // Cleared only once every check has passed, so a blocked trigger leaves it alone.
    player->matrixHanded = false;
    INSTANCE_PostMessage(item, kMessageListItemTriggered, 0);
}
