// The list in use as the player's states switch it: putting the item in use
// away, leaving a list and taking another.
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {

// Flag 4 is the one DrawShown sets under the name kTargetingItemDrawn, so a change to either
// constant must be made in both places. The message numbers below repeat those of the release code
// in the same way.
constexpr int32_t kTargetingSelecting = 3;
constexpr int32_t kTargetingHolding = 4;
constexpr int32_t kStowMessageTwoPartReleased = 327;
constexpr int32_t kStowMessageTwoPartGone = 47;
constexpr int32_t kStowMessageList7 = 68;
constexpr int32_t kStowMessageList7Player = 130;
constexpr int32_t kStowTwoPartKind = 3;
constexpr int32_t kStowList7 = 7;

bool InUseRange(int32_t list) { return list >= 0 && list < kInventoryListCount; }

PlayerTargeting* StowTargeting(const Instance* owner) {
    Player* player = INSTANCE_GetPlayer(owner);
    return player != nullptr ? player->m_targeting : nullptr;
}

}  // namespace

// Unlike Inventory_NotifyActiveRelease, this messages only the main item, and the two cases are
// not exclusive: a kind 3 item in list 7 gets 327, 47 and 68. Without an item the owner hears
// nothing either.
void Inventory::LeaveInUseList() {
    if (!InUseRange(inUseList)) return;
    Instance* item = GetItemInstance(inUseList);
    if (item == nullptr) return;
    const ItemRecord* record = ITEM_GetRecord(item);
    if (record != nullptr && record->kind == kStowTwoPartKind) {
        INSTANCE_PostMessage(item, kStowMessageTwoPartReleased, 0);
        INSTANCE_PostMessage(item, kStowMessageTwoPartGone, 0);
    }
    if (inUseList == kStowList7) {
        INSTANCE_PostMessage(item, kStowMessageList7, 0);
        INSTANCE_PostMessage(owner, kStowMessageList7Player, 0);
    }
}

void Inventory::StowInUseItem() {
    if (inUseList == -1) return;
    if (InUseRange(inUseList)) {
        Instance* item = GetItemInstance(inUseList);
        PlayerTargeting* targeting = StowTargeting(owner);
        // The holster request goes out only if the item is marked as drawn; the leave messages
        // below are sent either way.
        if (item != nullptr && targeting != nullptr && targeting->TestFlag(kTargetingHolding)) {
            const ItemRecord* record = ITEM_GetRecord(item);
            ITEM_PostAnimRequest(item, false, owner, record != nullptr ? record->holsterAnim : 0);
            targeting->SetFlag(kTargetingHolding, false);
        }
        // Needs the old inUseList, so it comes before the reset to -1.
        LeaveInUseList();
    }
    if (Player* player = INSTANCE_GetPlayer(owner)) player->countdownA = 0.0f;
    inUseList = -1;
}

// Sends nothing for the list it replaces; a caller that wants the leave messages runs
// StowInUseItem first. A list of -1 is refused, so this cannot clear the list in use.
void Inventory::SetInUseList(int32_t list) {
    if (!InUseRange(list)) return;
    if (PlayerTargeting* targeting = StowTargeting(owner)) targeting->SetFlag(kTargetingSelecting, false);
    inUseList = list;
    // An empty list leaves activeItem null while inUseList still names that list.
    activeItem.Set(GetItemInstance(list));
}
