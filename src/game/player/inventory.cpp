#include "game/player/inventory.h"

#include "game/player/player_manager.h"
#include "instance/instance.h"

namespace {

constexpr int32_t kSelectableList = 1;
constexpr uint32_t kPlayerKeepsInventoryHidden = 0x208;

const InventoryEntry* EntryAt(const InventoryList& list, int32_t i) {
    return i >= 0 && i < list.entries.Count() ? &list.entries[i] : nullptr;
}

void SetHidden(const qel::InstanceHandle& handle, bool hidden) {
    if (Instance* instance = handle.Get()) {
        if (hidden)
            instance->flags |= kInventoryHidden;
        else
            instance->flags &= ~kInventoryHidden;
    }
}

bool RemembersList(int32_t list) { return list >= 0 && list < 32; }

}  // namespace

void Inventory::SetListInstancesFlag200(int32_t list, int32_t /*option*/) {
    if (RemembersList(list)) m_hiddenLists |= 1u << list;
    if (list < 0 || list >= kInventoryListCount) return;
    for (const InventoryEntry& entry : lists[list].entries) {
        SetHidden(entry.first, true);
        SetHidden(entry.second, true);
    }
}

void Inventory::ClearListInstancesFlag200(int32_t list) {
    if (RemembersList(list)) m_hiddenLists &= ~(1u << list);
    if (list < 0 || list >= kInventoryListCount) return;
    for (const InventoryEntry& entry : lists[list].entries) {
        SetHidden(entry.first, false);
        SetHidden(entry.second, false);
    }
}

Instance* Inventory::ShowSelectedEntry(Player* player, int32_t i) {
    if (player == nullptr) return nullptr;
    Inventory& inventory = player->inventory;
    if (inventory.currentList != kSelectableList) return nullptr;
    inventory.SetListInstancesFlag200(kSelectableList, 0);
    if ((player->flags & kPlayerKeepsInventoryHidden) != 0) return nullptr;
    const InventoryEntry* entry = EntryAt(inventory.lists[kSelectableList], i);
    if (entry == nullptr) return nullptr;
    SetHidden(entry->first, false);
    SetHidden(entry->second, false);
    return entry->second.Get();
}

float InventoryValueWhileSelected(const InventoryValueRecord* record) {
    if (record == nullptr || record->instance == nullptr || record->instance->player == nullptr) return 0.0f;
    const Inventory& inventory = record->instance->player->inventory;
    if (inventory.currentList < 0 || inventory.currentList >= kInventoryListCount) return 0.0f;
    const InventoryList& list = inventory.lists[inventory.currentList];
    const InventoryEntry* entry = EntryAt(list, list.selected);
    if (entry == nullptr || entry->first.Get() == nullptr) return 0.0f;
    return record->value;
}

void Inventory::AddArtifact(int32_t id) {
    if (id < 0 || id >= kOwnedBitCount) return;
    artifactBits[id / 64] |= uint64_t{1} << (id % 64);
    lastAcquired.artifact = static_cast<uint8_t>(id);
    lastAcquired.kind = 0;
}

void Inventory::EquipArtifact(int32_t slot, int32_t id) {
    if (slot < 0 || slot > 1) return;
    equippedArtifact[slot] = id < 0 ? -1 : id;
}
