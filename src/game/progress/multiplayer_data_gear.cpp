// Multiplayer data rows 112-126: the items of the 18 gear slots, their
// levels and their use.
#include <strings.h>

#include "data/objects/object_tracker.h"
#include "game/gear/gear_data.h"
#include "game/player/item_record.h"
#include "game/progress/multiplayer_data_items.h"
#include "instance/record/instance.h"
#include "instance/birth/instance_kill.h"
#include "instance/messages/instance_message.h"
#include "instance/record/instance_pool.h"
#include "objects/family/family_queries.h"
#include "script/gc_handle.h"
#include "script/script_dispatcher.h"

namespace qel {

namespace mpdata {

// Here n names the entry, where most natives below pass -1 for the selected one. The last
// argument, false, asks for the entry's first instance, not its second.
int32_t GearEntryKind(const Player* player, int32_t list, int32_t n) {
    if (player == nullptr) return 0;
    const Instance* item = player->m_inventory->GetItemInstance(list, n, false);
    // A killed item can still be found in the list, so its flag is tested and it counts as no
    // item.
    if (item == nullptr || (item->flags & kInstanceFlagKilled) != 0) return 0;
    return ItemObjectWord(item, item_object::kKind, 0);
}

}  // namespace mpdata

namespace {

using mpdata::GearSlotArg;
using mpdata::PlayerArg;

constexpr int32_t kMessageDropItem = 343;
constexpr int32_t kMaxItemLevel = 255;   // the level is one byte

// Compares without regard to case. The item, its object and the name are checked in that order
// because strcasecmp needs two real strings; the caller makes sure that text is one.
bool NamedLike(const Instance* item, const char* text) {
    return item != nullptr && item->object != nullptr && item->object->name != nullptr &&
           strcasecmp(item->object->name, text) == 0;
}

void HasItemNamed(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    const char* text = ArgStr(argc, args, 1);
    bool found = false;
    // Looks only at the selected entry of each list, at both its first and second instance, and
    // stops at the first match. An item that is carried but not selected is not found.
    if (p != nullptr && text != nullptr)
        for (int32_t list = 0; list < kInventoryListCount && !found; ++list)
            found = NamedLike(p->m_inventory->GetItemInstance(list, -1, false), text) ||
                    NamedLike(p->m_inventory->GetItemInstance(list, -1, true), text);
    ResultB(result, found);
}

void HasGearItem(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    int32_t slot = 0;
    // A missing slot reference leaves the result unwritten, while a missing player writes false.
    // The other slot natives keep the same split.
    if (!GearSlotArg(argc, args, 1, &slot)) return;
    const Player* p = PlayerArg(argc, args);
    ResultB(result, p != nullptr && p->m_inventory->GetItemInstance(slot, -1, false) != nullptr);
}

void HasGear15Item(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    const Player* p = PlayerArg(argc, args);
    // The list is fixed at 15 and the script chooses the entry, so this can find an item that is
    // not the selected one.
    ResultB(result, p != nullptr && p->m_inventory->GetItemInstance(15, ArgI(argc, args, 1), false) != nullptr);
}

void GetGearEntryKind(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    int32_t slot = 0;
    if (!GearSlotArg(argc, args, 1, &slot)) return;
    ResultI(result, mpdata::GearEntryKind(PlayerArg(argc, args), slot, ArgI(argc, args, 2)));
}

void ClearGearSelection(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t slot = 0;
    if (!GearSlotArg(argc, args, 1, &slot)) return;
    Player* p = PlayerArg(argc, args);
    ItemEntry* entry = p != nullptr ? p->m_inventory->GetEntry(slot, -1) : nullptr;
    if (entry == nullptr) return;
    // Sent while the entry still names the item, since the next lines forget it. Only the first
    // instance gets the message; the second is just cleared from the entry.
    INSTANCE_PostMessage(entry->first.Get(), kMessageDropItem, 0);
    entry->first = InstanceHandle{};
    entry->second = InstanceHandle{};
}

void DestroyGearSelection(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t slot = 0;
    if (!GearSlotArg(argc, args, 1, &slot)) return;
    Player* p = PlayerArg(argc, args);
    ItemEntry* entry = p != nullptr ? p->m_inventory->GetEntry(slot, -1) : nullptr;
    if (entry == nullptr) return;
    // Both instances are removed before the handles are emptied, because the handles are the way
    // to reach them here.
    INSTANCE_RemoveIfAlive(entry->first.Get());
    INSTANCE_RemoveIfAlive(entry->second.Get());
    entry->first = InstanceHandle{};
    entry->second = InstanceHandle{};
    Inventory& inventory = *p->m_inventory;
    // What follows depends on the slot: 0 needs nothing more, 1 loses the weapon selection and
    // skips the counters, and the others refresh the HUD counters.
    if (slot == 0) return;
    if (slot == 1) {
        inventory.selectedWeapon = Inventory::kNone;
        return;
    }
    // The entry number of slot 6 is reset before the counters are refreshed, so the refresh does
    // not see the old one.
    if (slot == 6) inventory.gear6Entry = -1;
    inventory.UpdateHudCounters();
}

// The selected item of a gear slot with its record; false (and nothing
// written) when the reference is absent. Without a player, an item or a
// record, `item` / `record` are null.
struct SelectedItem {
    Instance* item = nullptr;
    ItemRecord* record = nullptr;
    int32_t maxLevel = 0;
};
bool SelectedItemArg(int32_t argc, const uint32_t* args, SelectedItem* out) {
    int32_t slot = 0;
    if (!GearSlotArg(argc, args, 1, &slot)) return false;
    const Player* p = PlayerArg(argc, args);
    // Still true, with the item and record null: the reference was good, so the getters answer 0
    // and the setters find no record and do nothing.
    if (p == nullptr) return true;
    out->item = p->m_inventory->GetItemInstance(slot, -1, false);
    out->record = ITEM_GetRecord(out->item);
    out->maxLevel = ItemObjectHalf(out->item, item_object::kMaxLevel, 0);
    return true;
}

// Levels stay within 0 .. the object's maximum, and within a byte.
void StoreLevel(SelectedItem& s, int32_t level) {
    // The record must not be null. With a maximum of 5, level 7 is stored as 5; with a maximum of
    // 300, the limit is 255 so that the cast below cannot wrap.
    const int32_t limit = s.maxLevel < kMaxItemLevel ? s.maxLevel : kMaxItemLevel;
    if (level > limit) level = limit;
    // Comes after the upper limit, so a negative maximum also ends at 0.
    if (level < 0) level = 0;
    s.record->level = static_cast<uint8_t>(level);
}

void RaiseItemLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    SelectedItem s;
    if (SelectedItemArg(argc, args, &s) && s.record != nullptr) {
        // Without this check a level already above the maximum would drop: with level 8 and a
        // maximum of 5, StoreLevel would write 5. As it is, the level stays 8.
        if (s.record->level < s.maxLevel) StoreLevel(s, s.record->level + 1);
    }
}

void LowerItemLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    SelectedItem s;
    // At level 0 this passes -1, which StoreLevel turns back into 0.
    if (SelectedItemArg(argc, args, &s) && s.record != nullptr) StoreLevel(s, s.record->level - 1);
}

void GetItemMaxLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    SelectedItem s;
    // Needs only the item, not its record, because the maximum belongs to the object.
    if (SelectedItemArg(argc, args, &s)) ResultI(result, s.item != nullptr ? s.maxLevel : 0);
}

void GetItemLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    SelectedItem s;
    if (SelectedItemArg(argc, args, &s)) ResultI(result, s.record != nullptr ? s.record->level : 0);
}

void SetItemLevel(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    SelectedItem s;
    // Only the low byte counts, and it is taken before the limits apply: 256 becomes 0, and -1
    // becomes 255, which then falls to the item's maximum.
    if (SelectedItemArg(argc, args, &s) && s.record != nullptr) StoreLevel(s, ArgI(argc, args, 2) & 0xFF);
}

void UseGearItem(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t slot = 0;
    if (!GearSlotArg(argc, args, 1, &slot)) return;
    Player* p = PlayerArg(argc, args);
    if (p == nullptr) return;
    // The use call takes no slot, so the list must be set before it.
    p->m_inventory->inUseList = slot;
    PLAYER_UseSelectedItem(p, false);
}

// The player record of a guided item (family 35); null for other items.
GearData* GuidedRecord(Instance* item) {
    // The family test must come before the cast, since the family data is taken to be a GearData
    // only for this family.
    if (item == nullptr || !OBJECT_HasFamily(item->objectData, kGuidedItemFamily)) return nullptr;
    return static_cast<GearData*>(INSTANCE_GetFamilyData(item));
}

void SetGearItemTarget(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    int32_t slot = 0;
    const auto* object = ArgRef<Ref32<ScriptObject>>(argc, args, 2);
    if (!GearSlotArg(argc, args, 1, &slot) || object == nullptr) return;
    Player* p = PlayerArg(argc, args);
    if (p == nullptr) return;
    // A null object, or one that is not an NsInstance, gives a null target, which is still stored
    // and so replaces the old one.
    auto* owner = dynamic_cast<NsInstance*>(object->Get());
    Instance* target = owner != nullptr ? owner->m_instance : nullptr;
    // Both instances of the entry get the target; those that are not guided items are skipped.
    for (bool second : {false, true})
        if (GearData* record = GuidedRecord(p->m_inventory->GetItemInstance(slot, -1, second))) record->target.Set(target);
}

void GetGearItemScript(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void> result) {
    int32_t slot = 0;
    if (!GearSlotArg(argc, args, 1, &slot)) return;
    Player* p = PlayerArg(argc, args);
    ScriptObject* script = nullptr;
    for (bool second : {false, true}) {
        const GearData* record = p != nullptr ? GuidedRecord(p->m_inventory->GetItemInstance(slot, -1, second)) : nullptr;
        if (record == nullptr) continue;
        if (const Instance* linked = record->linked.Get()) script = linked->scriptObject;
        // The first guided instance decides. If its linked instance is gone, the answer is null
        // and the second instance is not tried.
        break;
    }
    if (result.IsNull()) return;
    // Handed to script data: shaded so a running mark does not miss it.
    if (script != nullptr && GC_GetPhase() == kGCPhaseMarking) ShadeGCObject(script);
    // Null is stored as well, so the script's variable does not keep an earlier object.
    StoreReference(static_cast<Ref32<GCObject>*>(result.Get()), static_cast<GCObject*>(script));
}

void RefreshWeaponLevels(ScriptObject*, int32_t argc, const uint32_t* args, Ref32<void>) {
    if (Player* p = PlayerArg(argc, args)) p->m_inventory->RefreshSelectedWeaponLevels();
}

template <class F>
void Add(MultiPlayerDataRows& r, uint32_t row, F f) {
    r.emplace_back(row, RegisterNativeFunction(f));
}

}  // namespace

// The row number, not the order of these lines, ties a function to its script native.
void mpdata::MULTIPLAYERDATA_AddGearNatives(MultiPlayerDataRows& r) {
    Add(r, 112, HasItemNamed);
    Add(r, 113, HasGearItem);
    Add(r, 114, HasGear15Item);
    Add(r, 115, GetGearEntryKind);
    Add(r, 116, ClearGearSelection);
    Add(r, 117, DestroyGearSelection);
    Add(r, 118, RaiseItemLevel);
    Add(r, 119, LowerItemLevel);
    Add(r, 120, GetItemMaxLevel);
    Add(r, 121, GetItemLevel);
    Add(r, 122, SetItemLevel);
    Add(r, 123, UseGearItem);
    Add(r, 124, RefreshWeaponLevels);
    Add(r, 125, SetGearItemTarget);
    Add(r, 126, GetGearItemScript);
}

}  // namespace qel
