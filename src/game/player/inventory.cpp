/*
 * Keeps what a player carries: lists of entries, each a pair of instance handles, together with
 * owned bits for weapons, artifacts and relics and a pool from which the other counters are worked
 * out. GiveItem is the way in: it tests the item by family, files it in the list its record names
 * and tells it by message who holds it. A handle can come back null, so an entry may exist and
 * still be empty. Equipped treasures add modifiers to the owner's ammo state, and those must be
 * taken off again with the same record.
 */
#include "game/player/inventory.h"

#include "core/containers/scratch.h"
#include "core/options/game_options.h"
#include "data/objects/player_banks.h"
#include "game/combat/health_component.h"
#include "game/player/item_record.h"
#include "game/player/player_manager.h"
#include "game/player/player_object_check.h"
#include "game/player/player_progress.h"
#include "data/objects/stream_objects.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_birth.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_process.h"
#include "objects/family/object_state.h"

namespace {

constexpr int32_t kInitialWeaponSlots = 4;
constexpr int32_t kListCapacity = 10;
// Either of the two bits is enough to keep the weapons hidden in ShowSelectedEntry.
constexpr uint32_t kPlayerKeepsInventoryHidden = 0x208;

constexpr int32_t kFamilyWeapon = 0;
constexpr int32_t kFamilyGear = 35;
constexpr int32_t kFamilyHealth = 38;
constexpr int32_t kFamilyTreasure = 39;
constexpr int32_t kFamilyCarryable = 50;

constexpr int32_t kQueryCollectable = 86;
constexpr int32_t kQueryHealthAmount = 87;
constexpr int32_t kQueryPickupAmount = 88;

constexpr int32_t kMessageFiledCounted = 47;
constexpr int32_t kMessageFiled = 49;
constexpr int32_t kMessageOwnerAmount = 380;
constexpr int32_t kMessageOwner = 509;
constexpr int32_t kHealthPickupAmount = 7;

constexpr int32_t kHiddenList = 9;
constexpr int32_t kOptionShowList9 = 160;
constexpr int32_t kCountedList = 3;
constexpr int32_t kSecondCountedList = 5;
constexpr int32_t kOptionSelectedCount = 62;
constexpr int32_t kOptionList5Count = 63;
constexpr int32_t kOptionList3Count = 64;
constexpr int32_t kOptionFirstList3Item = 68;
constexpr int32_t kCountShownWhenUnlimited = 999;

// Takes any index, including a list's current one when that names nothing, and gives null instead
// of reading outside the entries.
const ItemEntry* EntryAt(const ItemList& list, int32_t i) {
    return i >= 0 && i < list.entries.Count() ? &list.entries[i] : nullptr;
}

bool ValidList(int32_t list) { return list >= 0 && list < kInventoryListCount; }

// Message 380 tells a filed item who holds it and its amount: the holder as
// the record's instance, the amount in its value word (the segment a gear
// item hangs on; a weapon's amount is negated). The record lives in the
// scratch ring, so a receiver reads it during the post only.
void PostOwnerAmount(Instance* item, Instance* owner, int32_t amount) {
    qel::ScratchMessageData* record = qel::ScratchRing_AllocMessageData(0.0f, 0.0f, 0, owner, amount);
    INSTANCE_PostMessage(item, kMessageOwnerAmount, reinterpret_cast<uintptr_t>(record));
}

// A filed item's object state goes to mode 8 (its record's fourth word, the
// one no family gives a meaning of its own); an item without one is left.
constexpr uint32_t kItemFiledMode = 8;
void SetFiledMode(Instance* item) {
    if (ObjState* state = OBJSTATE_Get(item)) state->spare = kItemFiledMode;
}

qel::InstanceHandle Handle(Instance* instance) {
    qel::InstanceHandle handle;
    handle.Set(instance);
    return handle;
}

int32_t ObjectIdOf(const Instance* instance) {
    return instance != nullptr && instance->object != nullptr ? instance->object->objectId : 0;
}

// An item's count for the HUD: the int16 count of its native object, 999 for
// an unlimited (negative) one, 0 without an item.
int32_t HudCount(Instance* item) {
    const ItemRecord* record = ITEM_GetRecord(item);
    if (record == nullptr) return 0;
    return record->count < 0 ? kCountShownWhenUnlimited : record->count;
}

// Ids of 0 or less never match, so an item without an object is never taken for gear. The list
// number is not checked here; callers pass a fixed one.
bool ListHolds(const PlayerDefaultGear* gear, int32_t list, int32_t objectId) {
    if (gear == nullptr || objectId <= 0) return false;
    const uint16_t* ids = gear->ids[list].Get();
    for (uint32_t i = 0; ids != nullptr && i < gear->counts[list]; ++i)
        if (ids[i] == objectId) return true;
    return false;
}

// The position in the bank is also the weapon's bit number in weaponsOwned, so reordering the bank
// would change which weapons the set bits stand for.
int32_t WeaponIndexOf(int32_t weaponObjectId) {
    const PlayerBankView weapons = PlayerBank_Get(kPlayerBankWeapons);
    for (uint32_t i = 0; i < weapons.count; ++i)
        if (static_cast<const PlayerWeaponEntry*>(weapons.Entry(static_cast<int32_t>(i)))->key == weaponObjectId)
            return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

void INVENTORY_SetHidden(const qel::InstanceHandle& handle, bool hidden) {
    if (Instance* instance = handle.Get()) {
        if (hidden)
            instance->flags |= kInventoryHidden;
        else
            instance->flags &= ~kInventoryHidden;
    }
}

Inventory::Inventory(Instance* ownerInstance) : owner(ownerInstance) {
    for (ItemList& list : lists) list.entries.Reserve(kListCapacity);
    // Four empty weapon entries exist from the start, so slots 0 to 3 can be filled in place by
    // GiveItem, which appends for a slot past the end.
    for (int32_t i = 0; i < kInitialWeaponSlots; ++i) lists[kWeaponList].entries.Append(ItemEntry{});
}

Player* Inventory::OwnerPlayer() const { return INSTANCE_GetPlayer(owner); }

// ---- Entries ----

ItemEntry* Inventory::GetEntry(int32_t list, int32_t n) {
    return const_cast<ItemEntry*>(static_cast<const Inventory*>(this)->GetEntry(list, n));
}

// A negative n asks for the list's current entry. The pointer leads into the list itself, so don't
// keep it across adding or removing items: a removal shifts other entries into its place.
const ItemEntry* Inventory::GetEntry(int32_t list, int32_t n) const {
    if (!ValidList(list)) return nullptr;
    const ItemList& l = lists[list];
    return EntryAt(l, n < 0 ? l.current : n);
}

Instance* Inventory::GetItemInstance(int32_t list, int32_t n, bool second) const {
    const ItemEntry* entry = GetEntry(list, n);
    if (entry == nullptr) return nullptr;
    return second ? entry->second.Get() : entry->first.Get();
}

// Compares object data by address, not by content, and returns the first match in list order.
Instance* Inventory::FindItemByObjectData(int32_t list, const void* objectData, bool second) const {
    // Instances without data would all match a null search.
    if (objectData == nullptr || !ValidList(list)) return nullptr;
    for (const ItemEntry& e : lists[list].entries) {
        Instance* item = second ? e.second.Get() : e.first.Get();
        if (item != nullptr && item->objectData == objectData) return item;
    }
    return nullptr;
}

// Returns the handle in the entry, not the instance. A non-null result can still be an empty slot,
// so callers must resolve it.
qel::InstanceHandle* Inventory::GetCurrentWeapon() {
    if (!ValidList(weaponList)) return nullptr;
    ItemEntry* entry = GetEntry(weaponList, -1);
    return entry != nullptr ? &entry->first : nullptr;
}

void Inventory::SetSelectedItem(int32_t list, Instance* item) {
    if (!ValidList(list)) return;
    ItemList& l = lists[list];
    // Without a valid current entry, a new one is appended and made current, so the write below
    // has a place to go even in an empty list.
    if (EntryAt(l, l.current) == nullptr) {
        l.entries.Append(ItemEntry{});
        l.current = l.entries.Count() - 1;
    }
    l.entries[l.current].first.Set(item);
}

void Inventory::SetListInstancesFlag200(int32_t list, bool onlyFlagged) {
    if (!ValidList(list)) return;
    m_hiddenLists |= 1u << list;
    for (const ItemEntry& entry : lists[list].entries) {
        if (onlyFlagged) {
            const ItemRecord* record = ITEM_GetRecord(entry.first.Get());
            // With onlyFlagged, an item whose record opts out keeps its visibility, and so does
            // its companion. An entry without a record is still hidden.
            if (record != nullptr && record->hideWithList == 0) continue;
        }
        INVENTORY_SetHidden(entry.first, true);
        INVENTORY_SetHidden(entry.second, true);
    }
}

void Inventory::ClearListInstancesFlag200(int32_t list) {
    if (!ValidList(list)) return;
    // Shows every entry again, including those that were hidden singly or by an onlyFlagged call.
    m_hiddenLists &= ~(1u << list);
    for (const ItemEntry& entry : lists[list].entries) {
        INVENTORY_SetHidden(entry.first, false);
        INVENTORY_SetHidden(entry.second, false);
    }
}

Instance* Inventory::ShowSelectedEntry(Player* player, int32_t i) {
    if (player == nullptr || player->m_inventory == nullptr) return nullptr;
    Inventory& inventory = *player->m_inventory;
    if (inventory.inUseList != kWeaponList) return nullptr;
    // Everything is hidden first and one entry shown afterwards, so at most one weapon entry is
    // visible on return. The list's bit in m_hiddenLists stays set even though that entry is
    // shown.
    inventory.SetListInstancesFlag200(kWeaponList, false);
    if ((player->m_flags & kPlayerKeepsInventoryHidden) != 0) return nullptr;
    const ItemEntry* entry = EntryAt(inventory.lists[kWeaponList], i);
    if (entry == nullptr) return nullptr;
    INVENTORY_SetHidden(entry->first, false);
    INVENTORY_SetHidden(entry->second, false);
    // Returns the companion, so null does not mean failure: the entry may have been shown and
    // simply have no companion.
    return entry->second.Get();
}

// ---- Giving items ----

bool Inventory::GiveItem(Instance* item, bool releaseOld, int32_t slot) {
    // The result tells whether the item was accepted, not whether it sits in a list: a health
    // pickup returns true but is never filed.
    if (item == nullptr) return false;
    Player* player = OwnerPlayer();
    const int32_t family = INSTANCE_GetFamilyId(item);
    ItemRecord* record = ITEM_GetRecord(item);

    // The acceptance test.
    bool accepted = false;
    // The always-accept byte lets a carryable skip the collectable query. A carryable without it
    // is refused even when that query succeeds, because no branch below takes its family.
    if (family == kFamilyCarryable && ItemObjectBytes(item, item_object::kAlwaysAccept, 1) != nullptr &&
        *ItemObjectBytes(item, item_object::kAlwaysAccept, 1) != 0) {
        accepted = true;
    } else if (INSTANCE_Query(item, kQueryCollectable) == 0) {
        return false;
    } else if (family == kFamilyWeapon || family == kFamilyTreasure) {
        accepted = true;
    } else if (family == kFamilyGear) {
        // Gear is judged by the current item of the list it would go to. With a limit of 5 in the
        // new item's data, a held count of 4 accepts it and 5 refuses it; an unlimited (negative)
        // count passes any limit of 0 or more.
        if (record != nullptr && ValidList(record->list)) {
            Instance* current = GetItemInstance(record->list);
            const ItemRecord* held = ITEM_GetRecord(current);
            accepted = current == nullptr || held == nullptr ||
                       held->count < ItemObjectHalf(item, item_object::kCountLimit, 0);
        }
    } else if (family == kFamilyHealth) {
        const qel::HealthComponent* health = owner != nullptr ? owner->health : nullptr;
        // Health gained but not yet applied counts too, so several pickups taken together cannot
        // each pass on the same missing health. At 80 of 100 with 20 pending, the next one is
        // refused.
        const int64_t pending = player != nullptr ? player->pendingHealthGain : 0;
        accepted = health != nullptr && health->m_health + pending < health->m_maximum;
    }
    if (!accepted) return false;

    if (record == nullptr) {
        if (family == kFamilyHealth) {
            if (player != nullptr) {
                // The gain is only added to the pending totals here; the health component itself
                // is not changed.
                player->pendingHealthGain += static_cast<int32_t>(INSTANCE_Query(item, kQueryHealthAmount));
                player->pendingPickupTotal += static_cast<uint32_t>(INSTANCE_Query(item, kQueryPickupAmount));
            }
            PostOwnerAmount(item, owner, kHealthPickupAmount);
        } else {
            lists[kNoRecordList].entries.Append(ItemEntry{Handle(item), {}});
        }
        return true;
    }
    const int32_t list = record->list;
    if (!ValidList(list)) return true;   // a record that names no list is taken, not filed

    INSTANCE_PostMessage(item, list == kCountedList ? kMessageFiledCounted : kMessageFiled, 0);
    // The owner link is the instance's own; its attachment record names the
    // instance it belongs to and must keep naming the item, or attaching it
    // would hang the owner on its holder instead.
    item->owner = owner;
    // Use data marks the item as a weapon. Anything else is appended, whatever slot was asked for,
    // and only weapons can replace an entry or get a companion.
    const ItemUseData* weapon = ITEM_GetUseData(item);
    if (weapon == nullptr) {
        lists[list].entries.Append(ItemEntry{Handle(item), {}});
        PostOwnerAmount(item, owner, record->amount);
        SetFiledMode(item);
        if (list == selectedList)
            SelectItem(list, lists[list].current, false);
        else
            UpdateHudCounters();
        return true;
    }

    PostOwnerAmount(item, owner, -static_cast<int32_t>(record->amount));
    SetFiledMode(item);
    Instance* companion = nullptr;
    if ((weapon->flags & ItemUseData::kFlagCompanion) != 0 && owner != nullptr && item->object != nullptr) {
        // The companion is a second instance of the same object, born as a child of the owner and
        // hidden at once. If the birth fails, the weapon is filed without one.
        companion = INSTANCE_BirthChildObject(owner, item->object, 0, true, 0, 0);
        if (companion != nullptr) {
            INSTANCE_PostMessage(companion, kMessageOwner, reinterpret_cast<uintptr_t>(owner));
            companion->flags |= kInventoryHidden;
            if (record->companionAmount != 0)
                PostOwnerAmount(companion, owner, -static_cast<int32_t>(record->companionAmount));
            SetFiledMode(companion);
            INSTANCE_PostMessage(companion, kMessageFiled, 0);
        }
    }
    ItemEntry entry{Handle(item), Handle(companion)};
    ItemList& l = lists[list];
    // A slot past the end appends: a slot number from a packet or a save
    // never writes outside the list.
    if (slot < 0 || slot >= l.entries.Count()) {
        l.entries.Append(entry);
        return true;
    }
    ItemEntry& old = l.entries[slot];
    Instance* oldItem = old.first.Get();
    // The object is read before the removals below, since the old instance may not be usable after
    // them.
    const ObjectTrackerEntry* oldObject = oldItem != nullptr ? oldItem->object : nullptr;
    INSTANCE_RemoveIfAlive(old.second.Get());
    // Giving an item again to the slot it already fills must not remove the item itself.
    if (oldItem != nullptr && oldItem != item) INSTANCE_RemoveIfAlive(oldItem);
    // The old object's load is given up only on request, and never when the new item uses the same
    // object, which would still need it.
    if (releaseOld && oldObject != nullptr && oldObject != item->object && ObjectTracker_FindInUse(oldObject->objectId) >= 0)
        STREAM_CancelObjectLoad(const_cast<ObjectTrackerEntry*>(oldObject));
    old = entry;
    return true;
}

bool Inventory::HasItemWithObjectId(int32_t list, int32_t objectId) const {
    // ObjectIdOf gives 0 for an empty entry, so a search for 0 would match every empty slot.
    if (!ValidList(list) || objectId == 0) return false;
    for (const ItemEntry& entry : lists[list].entries)
        if (ObjectIdOf(entry.first.Get()) == objectId) return true;
    return false;
}

void Inventory::RemoveItemByObjectId(int32_t list, int32_t objectId) {
    if (!ValidList(list) || objectId == 0) return;
    qel::DynArray<ItemEntry>& entries = lists[list].entries;
    for (int32_t i = 0; i < entries.Count(); ++i) {
        if (ObjectIdOf(entries[i].first.Get()) != objectId) continue;
        // Closes the gap, so later entries drop by one index: removing B from A, B, C leaves A, C.
        // Only the first match goes, and its instance is not killed here.
        for (int32_t j = i + 1; j < entries.Count(); ++j) entries[j - 1] = entries[j];
        entries.Resize(entries.Count() - 1);
        return;
    }
}

void Inventory::RemoveSlot(int32_t list, int32_t slot) {
    if (slot < 0) return;   // a negative slot would name the current entry
    ItemEntry* entry = GetEntry(list, slot);
    if (entry == nullptr) return;
    INSTANCE_RemoveIfAlive(entry->first.Get());
    INSTANCE_RemoveIfAlive(entry->second.Get());
    // The entry stays in the list as an empty slot, so the slots after it keep their numbers,
    // unlike in RemoveItemByObjectId.
    entry->first = qel::InstanceHandle{};
    entry->second = qel::InstanceHandle{};
}

bool Inventory::RemoveWeapon(int32_t slot) {
    // Read before the removal, which empties the slot and would make the answer false every time.
    const bool held = slot >= 0 && GetItemInstance(kWeaponList, slot) != nullptr;
    RemoveSlot(kWeaponList, slot);
    return held;
}

// ---- Default gear ----

const PlayerDefaultGear* Inventory::CurrentDefaultGear() const {
    const PlayerObjectData* data = PLAYER_GetObjectData(owner);
    if (data == nullptr) return nullptr;
    // The player count is read on each call, so the gear lists, and what IsDefaultItem answers,
    // can change when a second player joins.
    const bool coop = PlayerManager::GetPlayerCount() > 1;
    const qel::Ref32<PlayerDefaultGear>& record = coop ? data->gear.coopGear : data->gear.singleGear;
    return record.IsNull() ? nullptr : record.Get();
}

bool Inventory::IsDefaultItem(int32_t objectId) const { return ListHolds(CurrentDefaultGear(), 0, objectId); }
bool Inventory::IsNotCarriedItem(int32_t objectId) const { return ListHolds(CurrentDefaultGear(), 1, objectId); }

void Inventory::GiveDefaultGear() {
    Player* player = OwnerPlayer();
    if (const PlayerDefaultGear* gear = CurrentDefaultGear()) {
        const uint16_t* defaults = gear->ids[0].Get();
        uint32_t count = defaults != nullptr ? gear->counts[0] : 0;
        // The substitute takes the place of the last default item: defaults 10, 11, 12 with
        // substitute 40 give 10, 11, 40. With no defaults there is nothing to replace and it is
        // not given.
        const bool substitute = player != nullptr && player->substituteGear != 0 && count > 0;
        if (substitute) --count;
        for (uint32_t i = 0; i < count; ++i) AddItemByObjectId(defaults[i], true, false, -1);
        if (substitute) AddItemByObjectId(player->substituteItem, true, false, -1);
        const uint16_t* extras = gear->ids[2].Get();
        for (uint32_t i = 0; extras != nullptr && i < gear->counts[2]; ++i) AddItemByObjectId(extras[i], true, false, -1);
    }
    // Must follow the giving, because hiding a list touches only the entries it holds at that
    // moment.
    ApplyList9Option();
    RefreshSelectedWeaponLevels();
    weaponList = kWeaponList;
    if (player != nullptr) player->RefreshHeldItemVisibility();
    state = kStateGearGiven;
}

void Inventory::ApplyList9Option() {
    if (GetGameOption(kOptionShowList9) == 0.0f)
        SetListInstancesFlag200(kHiddenList, false);
    else
        ClearListInstancesFlag200(kHiddenList);
}

// ---- Owned weapons, artifacts and relics ----

int32_t Inventory::CountBits(const uint64_t* words, int32_t wordCount, int32_t limit) {
    // Keeps the loop inside the words: a limit of 100 over one word checks 64 bits.
    if (limit > wordCount * 64) limit = wordCount * 64;
    int32_t count = 0;
    for (int32_t id = 0; id < limit; ++id) count += (words[id / 64] >> (id % 64) & 1u) != 0 ? 1 : 0;
    return count;
}

void Inventory::MarkWeaponIndex(int32_t index, int32_t weaponObjectId) {
    if (index < 0 || index >= kWeaponBits) return;
    // Index 70 is bit 6 of word 1.
    weaponsOwned[index / 64] |= uint64_t{1} << (index % 64);
    const PlayerDefaultGear* gear = CurrentDefaultGear();
    // Default and not-carried weapons become owned but are not reported as the latest acquisition.
    if (ListHolds(gear, 0, weaponObjectId) || ListHolds(gear, 1, weaponObjectId)) return;
    lastWeapon = static_cast<uint8_t>(weaponObjectId & 0xFF);
    lastKind = kAcquiredWeapon;
}

// An id the weapon bank does not know becomes index -1, which MarkWeaponIndex ignores.
void Inventory::AddWeapon(int32_t weaponObjectId) { MarkWeaponIndex(WeaponIndexOf(weaponObjectId), weaponObjectId); }

void Inventory::AddWeaponByIndex(int32_t index) {
    const PlayerWeaponEntry* entry = PlayerBank_WeaponAt(index);
    if (entry != nullptr) MarkWeaponIndex(index, entry->key);
}

bool Inventory::HasWeapon(int32_t weaponObjectId) const { return HasWeaponIndex(WeaponIndexOf(weaponObjectId)); }

void Inventory::AddArtifact(int32_t id) {
    // The range is checked before the shift, since shifting a 64-bit value by 64 or more is
    // undefined.
    if (id < 0 || id >= kTreasureBits || PlayerBank_Artifact(id) == nullptr) return;
    artifactsOwned |= uint64_t{1} << id;
    lastArtifact = static_cast<uint8_t>(id);
    lastKind = kAcquiredArtifact;
}

void Inventory::AddRelic(int32_t id) {
    if (id < 0 || id >= kTreasureBits || PlayerBank_Relic(id) == nullptr) return;
    relicsOwned |= uint64_t{1} << id;
    lastRelic = static_cast<uint8_t>(id);
    lastKind = kAcquiredRelic;
}

bool Inventory::OwnsWholeCollection() const {
    // Artifacts 0 to 2 are not needed for the whole collection.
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
        if (!HasWeaponIndex(i)) return false;
    // With all banks empty nothing was compared, and that must not count as a complete collection.
    return checked > 0;
}

// Each add must be matched by one remove with the same record. That is why the slots keep the
// record pointer beside the id.
void Inventory::ApplyTreasure(const PlayerTreasureEntry* record, int32_t sign) {
    Player* player = OwnerPlayer();
    if (player == nullptr || record == nullptr) return;
    if (sign > 0)
        player->m_ammo.AddGearModifiers(record->Modifiers());
    else
        player->m_ammo.RemoveGearModifiers(record->Modifiers());
}

void Inventory::EquipArtifact(int32_t id, int32_t slot) {
    if (slot != 0 && slot != 1) return;
    TreasureSlot& s = artifactSlots[slot];
    if (id < 0) {
        if (s.id < 0) return;
        ApplyTreasure(s.record, -1);
        s = TreasureSlot{};
        return;
    }
    const PlayerTreasureEntry* record = PlayerBank_Artifact(id);
    // An unknown or unowned artifact is refused before anything changes, so the slot keeps what it
    // had.
    if (record == nullptr || !HasArtifact(id)) return;
    // The old modifiers come off before the new ones go on, so equipping the same artifact twice
    // does not stack them.
    if (s.id >= 0) ApplyTreasure(s.record, -1);
    ApplyTreasure(record, +1);
    s = TreasureSlot{id, record};
}

void Inventory::EquipRelic(int32_t id, int32_t slot) {
    if (slot != 0) return;
    if (id < 0) {
        if (relicSlot.id >= 0) {
            ApplyTreasure(relicSlot.record, -1);
            relicSlot = TreasureSlot{};
        }
    } else {
        const PlayerTreasureEntry* record = PlayerBank_Relic(id);
        if (record == nullptr || !HasRelic(id)) return;
        if (relicSlot.id >= 0) ApplyTreasure(relicSlot.record, -1);
        ApplyTreasure(record, +1);
        relicSlot = TreasureSlot{id, record};
    }
    // Reached after emptying the slot as well as after filling it, but not when the relic was
    // refused.
    if (Player* player = OwnerPlayer()) player->m_score.TryActivateRelicPower(*player);
}

// ---- Counters ----

int32_t Inventory::RefreshWeaponLevelValue(Instance* weapon, int32_t counter) {
    ItemUseData* data = ITEM_GetUseData(weapon);
    if (data == nullptr || data->upgrades.rows == nullptr || data->upgrades.rowCount <= 0) return -1;
    const int32_t row = AmmoRequirementTable::Select(weapon, &data->upgrades);
    // Only a weapon whose selected row is this counter is updated, so calling this for each
    // counter in turn writes just the one that applies. Weapons with the fixed-level flag keep
    // their value.
    if (row == counter && (data->flags & ItemUseData::kFlagFixedLevel) == 0) {
        if (ItemRecord* record = ITEM_GetRecord(weapon)) {
            if (counter == -1)
                record->available = data->cap;
            else if (counter >= 0 && counter < kCounters)
                record->available = counterValue[counter] < data->cap ? counterValue[counter] : data->cap;
        }
    }
    return row;
}

void Inventory::RefreshSelectedWeaponLevels() {
    const ItemEntry* entry = GetEntry(kWeaponList, -1);
    if (entry == nullptr) return;
    Instance* first = entry->first.Get();
    // Without a weapon in the current entry the maxima are not refreshed either and keep their
    // earlier values.
    if (first == nullptr) return;
    Player* player = OwnerPlayer();
    for (int32_t k = 0; k < kCounters; ++k) {
        // The cast through uint16_t keeps the maximum between 0 and 65535.
        const int32_t units = player != nullptr ? static_cast<int32_t>(static_cast<uint16_t>(player->GetPoolUnits(k))) : 0;
        counterMax[k] = units;
        RefreshWeaponLevelValue(first, k);
        if (Instance* second = entry->second.Get()) RefreshWeaponLevelValue(second, k);
    }
}

void Inventory::AddCounterClamped(int32_t counter, int32_t delta) {
    if (counter < 0 || counter >= kCounters) return;
    // Added in 64 bits so a large delta cannot overflow before the clamp. For the pool at 90 of
    // 100, +25 gives 100 and -200 gives 0.
    const int64_t value = static_cast<int64_t>(counterValue[counter]) + delta;
    const int64_t top = counterMax[counter] > 0 ? counterMax[counter] : 0;
    counterValue[counter] = static_cast<int32_t>(value < 0 ? 0 : (value > top ? top : value));
    RecountPoolUnits();
}

void Inventory::AddPoolCapacity(int32_t delta) {
    // A cut deeper than the pool leaves a maximum of 0, never a negative one
    // that would turn the clamp's range inside out.
    const int64_t maximum = static_cast<int64_t>(counterMax[0]) + delta;
    counterMax[0] = static_cast<int32_t>(maximum < 0 ? 0 : (maximum > INT32_MAX ? INT32_MAX : maximum));
    // The contents move by the same delta as the maximum: 80 of 100 with +20 becomes 100 of 120,
    // while 40 of 100 with -60 becomes 0 of 40.
    const int64_t value = static_cast<int64_t>(counterValue[0]) + delta;
    counterValue[0] = static_cast<int32_t>(value < 0 ? 0 : (value > counterMax[0] ? counterMax[0] : value));
    RecountPoolUnits();
    RecountPoolUnits();
}

void Inventory::RecountPoolUnits() {
    const PlayerObjectData* data = PLAYER_GetObjectData(owner);
    const PlayerPoolUnitRow* rows = data != nullptr ? data->movement.poolUnits.Get() : nullptr;
    const uint32_t count = rows != nullptr ? data->movement.poolUnitCount : 0;
    // Counter 0 is the pool itself, so the loop starts at 1. The others are whole units the pool
    // can pay for: a pool of 100 with unit size 30 gives 3. The first row of a kind wins, and a
    // kind without a row or with a size of 0 or less gives 0.
    for (int32_t i = 1; i < kCounters; ++i) {
        int32_t size = 0;
        for (uint32_t r = 0; r < count; ++r) {
            if (rows[r].unitKind != i) continue;
            size = rows[r].unitSize;
            break;
        }
        counterValue[i] = size > 0 ? counterValue[0] / size : 0;
    }
}

void Inventory::UpdateHudCounters() {
    // Cleared first, so lists 0 and 1, or an invalid selection, show 0 and not the count of the
    // list selected before.
    SetGameOption(kOptionSelectedCount, 0.0f, true);
    if (selectedList >= 2 && selectedList < kInventoryListCount)
        SetGameOption(kOptionSelectedCount, static_cast<float>(HudCount(GetItemInstance(selectedList))), true);
    SetGameOption(kOptionList5Count, static_cast<float>(HudCount(GetItemInstance(kSecondCountedList))), true);

    constexpr uint32_t kUnitBits = 0xF0;
    Instance* counted = GetItemInstance(kCountedList);
    if (counted == nullptr) {
        SetGameOption(kOptionList3Count, 0.0f, true);
        // With no counted item all four unit parts are hidden, the same as for a count of 0.
        if (owner != nullptr) owner->hiddenParts |= kUnitBits;
        return;
    }
    const int32_t count = HudCount(counted);
    SetGameOption(kOptionList3Count, static_cast<float>(count), true);
    if (count > 0) {
        // The flag is asked for only when there is something to show, so an empty count does not
        // use it up.
        if (PlayerProgressData::TakeHudOnceFlag()) SetGameOption(kOptionFirstList3Item, 1.0f, true);
    }
    if (owner == nullptr) return;
    // Bits 4-7 stand for the four units: the ones the count lacks are set.
    owner->hiddenParts &= ~kUnitBits;
    // For a count of 1 the shifted mask is 0xE0, hiding bits 5 to 7 and leaving bit 4 shown. The
    // test also keeps a large count, such as the 999 for unlimited, out of the shift.
    if (count < 4) owner->hiddenParts |= (kUnitBits << count) & kUnitBits;
}

float Inventory::PoolFraction() const {
    // An empty pool or a maximum not yet set gives 0, which also keeps the division from a zero
    // divisor.
    if (counterMax[0] <= 0 || counterValue[0] <= 0) return 0.0f;
    return static_cast<float>(counterValue[0]) / static_cast<float>(counterMax[0]);
}

// ---- Item-table grants ----

namespace {
// Points at the caller's rows without copying them, so they must stay alive until another table is
// set.
const ItemTableRow* s_itemTable = nullptr;
int32_t s_itemTableRows = 0;
}  // namespace

void INVENTORY_SetCurrentItemTable(const ItemTableRow* rows, int32_t count) {
    s_itemTable = rows;
    // A null table always has 0 rows, so the grant loop needs no null check of its own.
    s_itemTableRows = rows != nullptr && count > 0 ? count : 0;
}

void INVENTORY_GrantItemTable(Player* player) {
    if (player == nullptr || player->m_inventory == nullptr) return;
    for (int32_t row = 0; row < s_itemTableRows; ++row) {
        const ItemTableRow& r = s_itemTable[row];
        for (int32_t i = 0; r.objectIds != nullptr && i < r.count; ++i)
            player->m_inventory->AddItemByObjectId(r.objectIds[i], false, false, -1);
    }
}

// ---- Item use ----

Instance* Inventory::GetItemNameInstance(int32_t n) const {
    // A negative n means the selected name. The selection is range-checked like any other index,
    // so having none selected gives null.
    const int32_t i = n < 0 ? itemNameSelected : n;
    if (i < 0 || i >= itemNames.Count()) return nullptr;
    return itemNames[i].Get();
}

namespace {
int32_t CounterOf(const Instance* item) {
    // A missing word and a counter number out of range both become -1, so the callers can index
    // the counter arrays without a further check.
    const int32_t c = ItemObjectWord(item, item_object::kCounter, -1);
    return c >= 0 && c < Inventory::kCounters ? c : -1;
}
}  // namespace

bool Inventory::CanUseItem(const Instance* item) const {
    const int32_t c = CounterOf(item);
    // An item that names no counter can always be used.
    return c < 0 || counterValue[c] > 0;
}

void Inventory::ReloadItem(const Instance* item) {
    const int32_t c = CounterOf(item);
    // Only ever raises the counter; a value already at or above its maximum is left alone.
    if (c >= 0 && counterValue[c] < counterMax[c]) counterValue[c] = counterMax[c];
}

float InventoryValueWhileSelected(const InventoryValueRecord* record) {
    const Player* player = record != nullptr ? INSTANCE_GetPlayer(record->instance) : nullptr;
    if (player == nullptr || player->m_inventory == nullptr) return 0.0f;
    const Inventory& inventory = *player->m_inventory;
    if (!ValidList(inventory.inUseList)) return 0.0f;
    const ItemList& list = inventory.lists[inventory.inUseList];
    // Any item in the current entry of the list in use is enough; the record does not say which
    // item it expects.
    const ItemEntry* entry = EntryAt(list, list.current);
    if (entry == nullptr || entry->first.Get() == nullptr) return 0.0f;
    return record->value;
}
