#include "game/player/inventory.h"

#include "data/objects/object_tracker.h"
#include "data/objects/player_banks.h"

#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "instance/instance.h"
#include "instance/instance_kill.h"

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
    Inventory& inventory = *player->m_inventory;
    if (inventory.currentList != kSelectableList) return nullptr;
    inventory.SetListInstancesFlag200(kSelectableList, 0);
    if ((player->m_flags & kPlayerKeepsInventoryHidden) != 0) return nullptr;
    const InventoryEntry* entry = EntryAt(inventory.lists[kSelectableList], i);
    if (entry == nullptr) return nullptr;
    SetHidden(entry->first, false);
    SetHidden(entry->second, false);
    return entry->second.Get();
}

float InventoryValueWhileSelected(const InventoryValueRecord* record) {
    const Player* player = record != nullptr ? INSTANCE_GetPlayer(record->instance) : nullptr;
    if (player == nullptr || player->m_inventory == nullptr) return 0.0f;
    const Inventory& inventory = *player->m_inventory;
    if (inventory.currentList < 0 || inventory.currentList >= kInventoryListCount) return 0.0f;
    const InventoryList& list = inventory.lists[inventory.currentList];
    const InventoryEntry* entry = EntryAt(list, list.selected);
    if (entry == nullptr || entry->first.Get() == nullptr) return 0.0f;
    return record->value;
}

InventoryEntry* Inventory::GetEntry(int32_t list, int32_t n) {
    return const_cast<InventoryEntry*>(static_cast<const Inventory*>(this)->GetEntry(list, n));
}

const InventoryEntry* Inventory::GetEntry(int32_t list, int32_t n) const {
    if (list < 0 || list >= kInventoryListCount) return nullptr;
    const InventoryList& l = lists[list];
    return EntryAt(l, n < 0 ? l.selected : n);
}

Instance* Inventory::GetItemInstance(int32_t list, int32_t n, bool second) const {
    const InventoryEntry* entry = GetEntry(list, n);
    if (entry == nullptr) return nullptr;
    return second ? entry->second.Get() : entry->first.Get();
}

void Inventory::SetSelectedItem(int32_t list, Instance* item) {
    if (list < 0 || list >= kInventoryListCount) return;
    InventoryList& l = lists[list];
    if (EntryAt(l, l.selected) == nullptr) {
        l.entries.Append(InventoryEntry{});
        l.selected = l.entries.Count() - 1;
    }
    l.entries[l.selected].first.Set(item);
}

int32_t Inventory::CountBits(const uint64_t* bits, int32_t limit) {
    if (limit > kOwnedBits) limit = kOwnedBits;
    int32_t count = 0;
    for (int32_t id = 0; id < limit; ++id) count += (bits[id / 64] >> (id % 64) & 1u) != 0 ? 1 : 0;
    return count;
}

namespace {
bool OwnedId(int32_t id) { return id >= 0 && id < Inventory::kOwnedBits; }
void SetBit(uint64_t* bits, int32_t id) { bits[id / 64] |= uint64_t{1} << (id % 64); }
}  // namespace

void Inventory::AddArtifact(int32_t id) {
    if (!OwnedId(id)) return;
    SetBit(artifactBits, id);
    lastArtifact = static_cast<uint8_t>(id);
    lastKind = kAcquiredArtifact;
}

void Inventory::AddRelic(int32_t id) {
    if (!OwnedId(id)) return;
    SetBit(relicBits, id);
    lastRelic = static_cast<uint8_t>(id);
    lastKind = kAcquiredRelic;
}

void Inventory::AddWeapon(int32_t key) {
    if (!OwnedId(key)) return;
    SetBit(weaponBits, key);
    lastWeapon = static_cast<uint8_t>(key & 0xFF);
    lastKind = kAcquiredWeapon;
}

bool Inventory::OwnsWholeCollection() const {
    constexpr int32_t kFirstCollectedArtifact = 3;
    int32_t checked = 0;
    const PlayerBankView artifacts = PlayerBank_Get(kPlayerBankArtifacts);
    for (int32_t id = kFirstCollectedArtifact; id < static_cast<int32_t>(artifacts.count); ++id, ++checked)
        if (!HasArtifact(id)) return false;
    const PlayerBankView relics = PlayerBank_Get(kPlayerBankRelics);
    for (int32_t id = 0; id < static_cast<int32_t>(relics.count); ++id, ++checked)
        if (!HasRelic(id)) return false;
    const PlayerBankView weapons = PlayerBank_Get(kPlayerBankWeapons);
    for (int32_t i = 0; i < static_cast<int32_t>(weapons.count); ++i, ++checked)
        if (!HasWeapon(static_cast<const PlayerWeaponEntry*>(weapons.Entry(i))->key)) return false;
    return checked > 0;
}

void Inventory::EquipArtifact(int32_t slot, int32_t id) {
    if (slot == 0 || slot == 1) equippedArtifacts[slot] = id;
}

void Inventory::EquipRelic(int32_t id) { equippedRelic = id; }

namespace {
const ItemTableRow* s_itemTable = nullptr;
int32_t s_itemTableRows = 0;
}  // namespace

void INVENTORY_SetCurrentItemTable(const ItemTableRow* rows, int32_t count) {
    s_itemTable = rows;
    s_itemTableRows = rows != nullptr && count > 0 ? count : 0;
}

void INVENTORY_GrantItemTable(Player* player) {
    if (player == nullptr) return;
    for (int32_t row = 0; row < s_itemTableRows; ++row) {
        const ItemTableRow& r = s_itemTable[row];
        for (int32_t i = 0; r.objectIds != nullptr && i < r.count; ++i)
            player->m_inventory->AddItemByObjectId(r.objectIds[i], false, false, -1);
    }
}

bool Inventory::AddItemByObjectId(int32_t objectId, bool flagA, bool flagB, int32_t slot) {
    if (objectId < 1 || objectId > 0x7FFF) return false;
    ItemRequest request;
    request.objectId = objectId;
    request.slot = slot;
    request.flagA = flagA;
    request.flagB = flagB;
    itemRequests.Append(request);
    return true;
}

namespace {

int32_t ObjectIdOf(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr ? instance->object->objectId : 0;
}

}  // namespace

bool Inventory::HasItemWithObjectId(int32_t list, int32_t objectId) const {
    if (list < 0 || list >= kInventoryListCount || objectId == 0) return false;
    for (const InventoryEntry& entry : lists[list].entries)
        if (ObjectIdOf(entry.first.Get()) == objectId) return true;
    return false;
}

void Inventory::RemoveItemByObjectId(int32_t list, int32_t objectId) {
    if (list < 0 || list >= kInventoryListCount || objectId == 0) return;
    for (InventoryEntry& entry : lists[list].entries) {
        if (ObjectIdOf(entry.first.Get()) != objectId) continue;
        entry.first = qel::InstanceHandle{};
        entry.second = qel::InstanceHandle{};
        return;
    }
}

bool Inventory::GiveItem(const Instance* item) {
    const int32_t id = ObjectIdOf(item);
    return id != 0 && AddItemByObjectId(id, false, false, -1);
}

void Inventory::RemoveSlot(int32_t list, int32_t slot) {
    if (slot < 0) return;   // a negative slot would name the selection
    InventoryEntry* entry = GetEntry(list, slot);
    if (entry == nullptr) return;
    INSTANCE_RemoveIfAlive(entry->first.Get());
    INSTANCE_RemoveIfAlive(entry->second.Get());
    entry->first = qel::InstanceHandle{};
    entry->second = qel::InstanceHandle{};
}

Instance* Inventory::GetItemNameInstance(int32_t n) const {
    const int32_t i = n < 0 ? itemNameSelected : n;
    if (i < 0 || i >= itemNames.Count()) return nullptr;
    return itemNames[i].Get();
}

namespace {
int32_t CounterOf(const Instance* item) {
    const int32_t c = ItemObjectWord(item, item_object::kCounter, -1);
    return c >= 0 && c < Inventory::kCounters ? c : -1;
}
}  // namespace

bool Inventory::CanUseItem(const Instance* item) const {
    const int32_t c = CounterOf(item);
    return c < 0 || counters[c].current > 0;
}

void Inventory::ReloadItem(const Instance* item) {
    const int32_t c = CounterOf(item);
    if (c >= 0 && counters[c].current < counters[c].maximum) counters[c].current = counters[c].maximum;
}
