// The inventory's selection: the requested entry of a list, the weapon shown
// in the hand, the held list and what scripts read of it.
#include <memory>

#include "game/player/inventory.h"
#include "game/player/inventory_packets.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "instance/record/instance.h"
#include "instance/messages/instance_message.h"
#include "net/network_manager.h"
#include "net/packets.h"

namespace {
constexpr int32_t kMessageWeaponDeselected = 345;
// SelectedItemHasRecord takes 255 to mean the list in use, while SelectedItemIsType3 takes -1 for
// it.
constexpr int32_t kInUseList = 255;

bool ValidList(int32_t list) { return list >= 0 && list < kInventoryListCount; }
}  // namespace

// Returns -1 only for a bad list. A refused entry, or one without an instance, still returns the
// list number, so the result does not tell whether the selection changed. An entry out of range
// stays in requested while current keeps its old value.
int32_t Inventory::SelectItem(int32_t list, int32_t entry, bool equip) {
    if (!ValidList(list)) return -1;
    ItemList& l = lists[list];
    l.requested = entry;
    if (entry < 0 || entry >= l.entries.Count()) return list;
    // The state control's choice of the current entry from the request is
    // not built: a valid request is taken at once.
    l.current = entry;
    const ItemEntry& chosen = l.entries[entry];
    Instance* item = chosen.first.Get();
    if (item == nullptr) return list;
    if (const ItemUseData* data = ITEM_GetUseData(item))
        if (data->upgrades.rows != nullptr && data->upgrades.rowCount > 0)
            RefreshWeaponLevelValue(item, AmmoRequirementTable::Select(item, &data->upgrades));
    if (!equip || noEquipOnSelect != 0 || weaponList != kWeaponList) return list;
    // This runs even when the player is hidden or out; only the unhiding of the chosen pair is
    // held back then.
    SetListInstancesFlag200(kWeaponList, false);
    const Player* player = OwnerPlayer();
    if (player != nullptr && (player->m_flags & Player::kFlagsHiddenOrOut) != 0) return list;
    INVENTORY_SetHidden(chosen.first, false);
    INVENTORY_SetHidden(chosen.second, false);
    return list;
}

// The choice is made locally first and then broadcast, and only for a player that has a local
// network id.
void Inventory::SetCurrentWeaponFromSlot(Player* player, int32_t entry) {
    if (player == nullptr || player->m_inventory == nullptr) return;
    player->m_inventory->SelectWeaponSlot(entry);
    uint16_t networkId = 0;
    if (!PLAYER_GetLocalNetworkId(player, &networkId)) return;
    if (NetworkManagerPC* net = GetNetworkManager())
        net->BroadcastPacket(SetCurWeaponFromSlotPacket(networkId, entry));
}

void Inventory::SelectWeaponSlot(int32_t entry) {
    // The message has to be posted before SelectItem moves current, or it would go to the newly
    // chosen weapon.
    if (weaponListMode == 1)
        if (Instance* current = GetItemInstance(kWeaponList)) INSTANCE_PostMessage(current, kMessageWeaponDeselected, 0);
    SelectItem(kWeaponList, entry, true);
}

bool Inventory::SelectedItemIsType3(int32_t list) const {
    const int32_t l = list == -1 ? inUseList : list;
    const ItemRecord* record = ITEM_GetRecord(GetItemInstance(l));
    return ValidList(l) && record != nullptr && record->kind == 3;
}

bool Inventory::SelectedItemHasRecord(int32_t list) const {
    const int32_t l = list == kInUseList ? inUseList : list;
    if (!ValidList(l)) return false;
    // The test is for use data (query 55), not for an ItemRecord.
    return ITEM_GetUseData(GetItemInstance(l)) != nullptr;
}

// heldList and heldListByte change together. A list that is out of range, or whose item has no use
// data, also clears the list held before, and the result is then kNone instead of 1.
int32_t Inventory::SetHeldList(int32_t list) {
    const int32_t l = list >= -1 && list < kInventoryListCount ? list : -1;
    if (l >= 0 && SelectedItemHasRecord(l)) {
        heldList = l;
        heldListByte = static_cast<uint8_t>(l);
        return 1;
    }
    heldList = -1;
    heldListByte = kNone;
    return kNone;
}

Instance* Inventory::GetHeldItem() const { return ValidList(heldList) ? GetItemInstance(heldList) : nullptr; }

// Either pointer may be null. With nothing held, both ranges come out as 0.
void Inventory::GetHeldItemRange(float* nearRange, float* farRange) const {
    const ItemUseData* data = ITEM_GetUseData(GetHeldItem());
    if (nearRange != nullptr) *nearRange = data != nullptr ? data->nearRange : 0.0f;
    if (farRange != nullptr) *farRange = data != nullptr ? data->farRange : 0.0f;
}

void WEAPON_RefreshLevelFromAmmo(Instance* weapon, Instance* holder) {
    ItemUseData* data = ITEM_GetUseData(weapon);
    if (data == nullptr || data->upgrades.rows == nullptr || data->upgrades.rowCount <= 0) return;
    // A result of -1 means no upgrade row was chosen, and the weapon's value is then left as it
    // was.
    const int32_t level = AmmoRequirementTable::Select(weapon, &data->upgrades);
    Player* player = INSTANCE_GetPlayer(holder);
    if (level != -1 && player != nullptr && player->m_inventory != nullptr)
        player->m_inventory->RefreshWeaponLevelValue(weapon, level);
}

