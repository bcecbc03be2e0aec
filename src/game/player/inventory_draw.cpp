// The inventory's gear in the hands: drawing a list's item (the items play
// their own draw and holster animations, asked for with message 388),
// holstering the item in use and letting go of it.
#include "game/player/inventory.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_targeting.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"

namespace {

// DrawItem compares its mode with these two; any other mode just draws the list's item.
constexpr int32_t kDrawModeCompanionOut = 120;
constexpr int32_t kDrawModeItemOut = 119;
constexpr int32_t kTargetingItemDrawn = 4;
constexpr int32_t kTargetingDrawSwapped = 5;
constexpr int32_t kTargetingWeaponDrawn = 17;
constexpr int32_t kMessageTwoPartShown = 49;
constexpr int32_t kMessageTwoPartDrawn = 132;
constexpr int32_t kMessageTwoPartReleased = 327;
constexpr int32_t kMessageTwoPartGone = 47;
constexpr int32_t kMessageSlot7Released = 68;
constexpr int32_t kMessageSlot7ReleasedPlayer = 130;
constexpr int32_t kTwoPartKind = 3;
constexpr int32_t kReleaseMessageSlot = 7;

bool InGearRange(int32_t list) { return list >= 0 && list < kInventoryListCount; }

bool IsDual(const ItemUseData* weapon) { return weapon != nullptr && (weapon->flags & ItemUseData::kFlagCompanion) != 0; }

// Null for a missing player as well as for missing targeting, so SetDrawFlag then does nothing and
// DrawFlag reads every flag as clear.
PlayerTargeting* DrawTargeting(Player* player) { return player != nullptr ? player->m_targeting : nullptr; }

void SetDrawFlag(Player* player, int32_t flag, bool on) {
    if (PlayerTargeting* t = DrawTargeting(player)) t->SetFlag(flag, on);
}

bool DrawFlag(Player* player, int32_t flag) {
    const PlayerTargeting* t = DrawTargeting(player);
    return t != nullptr && t->TestFlag(flag);
}

bool HoldsLinked(const Player* player) { return player != nullptr && player->m_linkedInstance.Get() != nullptr; }

// The member pointer lets one null check serve all four animations. Without a record the request
// is still posted, with animation 0.
uint8_t Anim(const ItemRecord* record, uint8_t ItemRecord::*field) { return record != nullptr ? record->*field : 0; }

}  // namespace

// Called by DrawItem once it has found an item, so `item` is not null here. The marker ranges, the
// companion and the ready message need use data; an item without it still gets its draw request
// and the drawn flag.
void Inventory::DrawShown(int32_t list, Instance* item, Instance* companion, const ItemRecord* record,
                          const ItemUseData* weapon, bool linked, Player* player) {
    if (SelectedItemIsType3(list)) {
        INSTANCE_PostMessage(item, kMessageTwoPartShown, 0);
        INSTANCE_PostMessage(item, kMessageTwoPartDrawn, 0);
    }
    ITEM_PostAnimRequest(item, true, owner, Anim(record, &ItemRecord::drawAnim));
    if (weapon != nullptr) {
        // With a linked instance held, the companion stays away and only the main item is drawn.
        if (IsDual(weapon) && !linked && companion != nullptr)
            ITEM_PostAnimRequest(companion, true, owner, Anim(record, &ItemRecord::companionDrawAnim));
        if (PlayerTargeting* t = DrawTargeting(player)) {
            t->primaryMarker.range = weapon->farRange;
            t->secondaryMarker.range = weapon->farRange;
        }
        SetDrawFlag(player, kTargetingWeaponDrawn, true);
        // The message value is the item's pointer, cast to an integer.
        if (CanUseItem(item)) INSTANCE_PostMessage(owner, kItemMessageReady, reinterpret_cast<uintptr_t>(item));
    }
    // HolsterInUse and ReleaseActiveGear test this flag before they holster the item, so it is set
    // for items without use data too.
    SetDrawFlag(player, kTargetingItemDrawn, true);
}

// Holsters what is in use, draws the list's item, then lets the mode rearrange a dual item. It
// does not write inUseList; SetInUseList does that.
int32_t Inventory::DrawItem(int32_t list, int32_t mode) {
    // Recorded ahead of the range check, so refused calls also show up in lastDraw and draws.
    lastDraw[0] = list;
    lastDraw[1] = mode;
    ++draws;
    // -1 is "nothing to draw"; any other list outside the array is refused
    // before it can index it.
    if (!InGearRange(list)) return 0;
    Player* player = INSTANCE_GetPlayer(owner);
    Instance* item = GetItemInstance(list, -1, false);
    Instance* companion = GetItemInstance(list, -1, true);
    // Read once before the holstering, so the holster test and the companion tests below all work
    // from the same answer.
    const bool linked = HoldsLinked(player);
    // This has to come before DrawShown: when `list` is already in use, the holster request must
    // not follow the new draw request.
    if (inUseList != -1 && (linked || ITEM_GetUseData(GetItemInstance(inUseList)) != nullptr)) HolsterInUse();
    SetDrawFlag(player, kTargetingDrawSwapped, false);
    const ItemRecord* record = ITEM_GetRecord(item);
    const ItemUseData* weapon = ITEM_GetUseData(item);
    if (item != nullptr) DrawShown(list, item, companion, record, weapon, linked, player);
    // The modes add to what DrawShown has already asked for. For an unlinked dual item, mode 120
    // ends with the companion holstered and the item drawn, while mode 119 ends with the item
    // holstered and the companion drawn.
    if (mode == kDrawModeCompanionOut) {
        if (IsDual(weapon) && !linked && companion != nullptr) {
            ITEM_PostAnimRequest(companion, false, owner, Anim(record, &ItemRecord::companionHolsterAnim));
            ITEM_PostAnimRequest(item, true, owner, Anim(record, &ItemRecord::drawAnim));
        }
        // Set for items that are not dual too: the flag follows the mode, not whether a swap was
        // posted.
        SetDrawFlag(player, kTargetingDrawSwapped, true);
    } else if (mode == kDrawModeItemOut) {
        if (IsDual(weapon)) {
            ITEM_PostAnimRequest(item, false, owner, Anim(record, &ItemRecord::holsterAnim));
            ITEM_PostAnimRequest(companion, true, owner, Anim(record, &ItemRecord::companionDrawAnim));
        }
        SetDrawFlag(player, kTargetingDrawSwapped, true);
    }
    return item != nullptr ? 1 : 0;
}

// Only posts the holster request: the drawn flag, activeItem and inUseList keep their values,
// unlike in ReleaseActiveGear. Returns 1 when a request was posted, and 0 when nothing is drawn or
// the item has no use data.
int32_t Inventory::HolsterInUse() {
    if (!InGearRange(inUseList)) return 0;
    Player* player = INSTANCE_GetPlayer(owner);
    if (!DrawFlag(player, kTargetingItemDrawn)) return 0;
    Instance* item = GetItemInstance(inUseList, -1, false);
    const ItemRecord* record = ITEM_GetRecord(item);
    const ItemUseData* weapon = ITEM_GetUseData(item);
    if (weapon == nullptr) return 0;
    // For a dual item only the companion is asked to holster, and without a companion instance
    // nothing is posted.
    if (IsDual(weapon)) {
        Instance* companion = GetItemInstance(inUseList, -1, true);
        if (companion == nullptr) return 0;
        ITEM_PostAnimRequest(companion, false, owner, Anim(record, &ItemRecord::companionHolsterAnim));
        return 1;
    }
    ITEM_PostAnimRequest(item, false, owner, Anim(record, &ItemRecord::holsterAnim));
    return 1;
}

Instance* Inventory::GetActiveGearItem() const { return InGearRange(inUseList) ? GetItemInstance(inUseList) : nullptr; }

// The full release: holsters the item and its companion, clears both drawn flags and activeItem,
// sends the release messages and ends with no list in use.
void Inventory::ReleaseActiveGear() {
    if (inUseList == -1) return;
    // An index outside the array is reset without any message, since it names no item to release.
    if (!InGearRange(inUseList)) {
        inUseList = -1;
        return;
    }
    Player* player = INSTANCE_GetPlayer(owner);
    Instance* item = GetItemInstance(inUseList, -1, false);
    Instance* second = GetItemInstance(inUseList, -1, true);
    const ItemRecord* record = ITEM_GetRecord(item);
    if (item != nullptr) {
        if (DrawFlag(player, kTargetingItemDrawn))
            ITEM_PostAnimRequest(item, false, owner, Anim(record, &ItemRecord::holsterAnim));
        if (const ItemUseData* weapon = ITEM_GetUseData(item)) {
            if (second != nullptr && IsDual(weapon))
                ITEM_PostAnimRequest(second, false, owner, Anim(record, &ItemRecord::companionHolsterAnim));
            SetDrawFlag(player, kTargetingWeaponDrawn, false);
        }
        SetDrawFlag(player, kTargetingItemDrawn, false);
        activeItem.Set(nullptr);
    }
    // Must run while inUseList still names the old list, because the function reads it from the
    // inventory.
    Inventory_NotifyActiveRelease(this);
    inUseList = -1;
}

// Sends messages only and changes no inventory state. An item of kind 3 returns early, so even in
// list 7 it gets 327 and 47 but not 68, and the owner gets no 130.
void Inventory_NotifyActiveRelease(Inventory* inventory) {
    if (inventory == nullptr || !InGearRange(inventory->inUseList)) return;
    Instance* item = inventory->GetItemInstance(inventory->inUseList, -1, false);
    Instance* second = inventory->GetItemInstance(inventory->inUseList, -1, true);
    const ItemRecord* record = ITEM_GetRecord(item);
    if (record != nullptr && record->kind == kTwoPartKind) {
        for (Instance* part : {item, second}) {
            INSTANCE_PostMessage(part, kMessageTwoPartReleased, 0);
            INSTANCE_PostMessage(part, kMessageTwoPartGone, 0);
        }
        return;
    }
    if (inventory->inUseList == kReleaseMessageSlot) {
        INSTANCE_PostMessage(item, kMessageSlot7Released, 0);
        INSTANCE_PostMessage(second, kMessageSlot7Released, 0);
        INSTANCE_PostMessage(inventory->owner, kMessageSlot7ReleasedPlayer, 0);
    }
}
