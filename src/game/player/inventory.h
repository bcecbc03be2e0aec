// The player's inventory as the shared services read it. Least form: 18 item
// lists (the gear slots) of entries, each a pair of item instances, with the
// current list, each list's selected entry and which lists were last hidden;
// the owned artifacts, relics and weapons with the last-acquired record; the
// item-name list. The player code adds the items and counters. Main thread
// only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "instance/instance_handle.h"

class Player;
class PlayerProgressData;

struct InventoryEntry {
    qel::InstanceHandle first;
    qel::InstanceHandle second;
};

struct InventoryList {
    qel::DynArray<InventoryEntry> entries;
    int32_t selected = -1;
};

// Instance flag 0x200 hides an inventory display instance.
inline constexpr uint32_t kInventoryHidden = 0x200;
inline constexpr int32_t kInventoryListCount = 18;

class Inventory {
public:
    // Sets (or clears) the hidden flag 0x200 on both live instances of every
    // entry of inventory list `list` (lists 0-31 are remembered in HiddenLists;
    // others do nothing).
    void SetListInstancesFlag200(int32_t list, int32_t option);
    void ClearListInstancesFlag200(int32_t list);
    // Bit n set: list n's instances carry the flag.
    uint32_t HiddenLists() const { return m_hiddenLists; }

    // With list 1 current: hides every instance of list 1, then, unless the
    // player's flags carry 0x208, shows both instances of entry i. Returns the
    // second instance, or null (also for an entry index outside the list).
    static Instance* ShowSelectedEntry(Player* player, int32_t i);
    // Writes the inventory's state into the player's progress data.
    void WriteToProgress(PlayerProgressData& progress) const;

    // Entry n of a list (gear slot); n < 0 names the selected entry. Null for a
    // list outside 0-17 or an entry outside the list.
    InventoryEntry* GetEntry(int32_t list, int32_t n = -1);
    const InventoryEntry* GetEntry(int32_t list, int32_t n = -1) const;
    // The first (or second) item instance of that entry (6: held gear, 7: the
    // item that selects the camera-held mode); null when empty, gone or out of
    // range.
    Instance* GetItemInstance(int32_t list, int32_t n = -1, bool second = false) const;
    // Makes `item` the first instance of the list's selected entry, adding an
    // entry (and selecting it) when the list has none selected.
    void SetSelectedItem(int32_t list, Instance* item);

    // The list whose selected item is in use in the player's hands; -1 none.
    int32_t currentList = -1;
    InventoryList lists[kInventoryListCount];
    // The active gear slot (0-17, -1 none), the slot asked for next and the
    // item the active slot holds in the hand.
    int32_t activeSlot = -1;
    int32_t requestedSlot = -1;
    qel::InstanceHandle activeItem;
    // List `list` (255: the in-use list) has a selected item that answers 0
    // to instance query 55 (it is not a weapon); false without one.
    bool SlotHasNonWeapon(int32_t list) const;

    // The value the equipped items key their animation lists by; the
    // player's state control replays its object animations when it changes.
    int32_t equipmentKey = 0;

    // ---- Owned treasures and weapons ----
    // Artifacts and relics by identifier, weapons by key; ids outside the sets
    // are never owned.
    static constexpr int32_t kOwnedBits = 256;
    static constexpr uint8_t kNone = 255;
    static constexpr uint8_t kAcquiredArtifact = 0;
    static constexpr uint8_t kAcquiredWeapon = 1;
    static constexpr uint8_t kAcquiredRelic = 2;
    // Each sets the owned bit and records the acquisition in the last-acquired
    // record; an id outside 0-255 does nothing.
    void AddArtifact(int32_t id);
    void AddRelic(int32_t id);
    void AddWeapon(int32_t key);
    void EquipArtifact(int32_t slot, int32_t id);
    void EquipRelic(int32_t id);
    bool HasArtifact(int32_t id) const { return TestBit(artifactBits, id); }
    bool HasRelic(int32_t id) const { return TestBit(relicBits, id); }
    bool HasWeapon(int32_t key) const { return TestBit(weaponBits, key); }
    // Owned artifacts / relics with an id below `limit` (the bank's count).
    int32_t CountArtifacts(int32_t limit) const { return CountBits(artifactBits, limit); }
    int32_t CountRelics(int32_t limit) const { return CountBits(relicBits, limit); }
    int32_t CountWeapons() const { return CountBits(weaponBits, kOwnedBits); }
    // The whole collection is owned: every artifact of the artifact bank from
    // its fourth entry on (the first three do not count), every relic
    // and every weapon of the weapon bank. False while the banks hold nothing
    // to collect.
    bool OwnsWholeCollection() const;

    uint64_t artifactBits[kOwnedBits / 64] = {};
    uint64_t relicBits[kOwnedBits / 64] = {};
    uint64_t weaponBits[kOwnedBits / 64] = {};
    int32_t equippedArtifacts[2] = {-1, -1};
    int32_t equippedRelic = -1;
    // The last-acquired record (kept in the saved progress): ids, the weapon
    // key's low byte and which of the three came last; kNone for none.
    uint8_t lastArtifact = kNone;
    uint8_t lastRelic = kNone;
    uint8_t lastWeapon = kNone;
    uint8_t lastKind = kNone;
    // The weapon key that list 1's selection holds; kNone for none.
    uint8_t selectedWeapon = kNone;
    // The option byte and the flag byte the player's states set.
    uint8_t optionByte = 0;
    uint8_t flagByte = 0;

    // ---- Item requests, names and counters ----
    // An item the player code is asked to add once its object has loaded.
    struct ItemRequest {
        int32_t objectId = 0;
        int32_t slot = -1;   // -1: the next free slot
        bool flagA = false;
        bool flagB = false;
    };
    // Queues the item of an object (loaded by the player code, which then
    // places it); false for an object id outside 1-0x7FFF.
    bool AddItemByObjectId(int32_t objectId, bool flagA, bool flagB, int32_t slot);
    qel::DynArray<ItemRequest> itemRequests;
    // Whether an entry of list `list` holds an instance of object `objectId`,
    // and taking that entry's instances off the list (they stay in play).
    bool HasItemWithObjectId(int32_t list, int32_t objectId) const;
    void RemoveItemByObjectId(int32_t list, int32_t objectId);
    // Gives an item instance to the inventory: its object is queued as an
    // item (AddItemByObjectId); false for an instance without an object.
    bool GiveItem(const Instance* item);
    // Draws the item of list `list` (the animation's draw and holster frames
    // name `how`). Least form until items are drawn: the request is kept.
    void DrawItem(int32_t list, int32_t how) {
        lastDraw[0] = list;
        lastDraw[1] = how;
        ++draws;
    }
    int32_t lastDraw[2] = {-1, -1};
    int32_t draws = 0;
    // Takes both item instances of entry `slot` of the list out of play and
    // empties the entry (the entry stays, so later slots keep their index).
    void RemoveSlot(int32_t list, int32_t slot);

    // The item-name list: item instances in menu order and the selected one.
    qel::DynArray<qel::InstanceHandle> itemNames;
    int32_t itemNameSelected = -1;
    // Item n of the list (n < 0: the selected one); null without one.
    Instance* GetItemNameInstance(int32_t n) const;

    // The 57 counters, each a maximum and a current value.
    struct Counter {
        int32_t maximum = 0;
        int32_t current = 0;
    };
    static constexpr int32_t kCounters = 57;
    Counter counters[kCounters];
    // Whether an item can be used now: true unless the counter its object
    // names (0-56) is empty.
    bool CanUseItem(const Instance* item) const;
    // The reload step of an item: its counter is filled to its maximum.
    void ReloadItem(const Instance* item);

    // The entry index gear slot 6 keeps for the HUD (-1: none).
    int32_t gear6Entry = -1;
    // Refreshes the HUD's item counters; counts the calls until the HUD reads them.
    void UpdateHudCounters() { ++hudCounterUpdates; }
    int32_t hudCounterUpdates = 0;
    // Brings the selected weapon items' levels up to date; counts the calls
    // until the weapon code reads them.
    void RefreshSelectedWeaponLevels(int32_t option) {
        (void)option;
        ++weaponLevelRefreshes;
    }
    int32_t weaponLevelRefreshes = 0;

    // ---- Selection and the pool (the player rows of the scripts) ----
    // List 1's mode word: 1 tells the current weapon (message 345) when
    // another is chosen.
    int32_t weaponListMode = 0;
    // Makes entry `entry` of list `list` the selected one; an entry outside
    // the list or a list outside 0-17 changes nothing.
    void SelectItem(int32_t list, int32_t entry, bool equip);
    // The list's selected entry one back, from the first (or none) to the
    // last; an empty list (or one outside 0-17) keeps its index.
    void StepBack(int32_t list);
    // Chooses the weapon of list 1's entry `entry` for the player (the
    // current weapon hears message 345 while list 1's mode word is 1) and,
    // when the player's instance has a local controller, tells the partner.
    static void SetCurrentWeaponFromSlot(Player* player, int32_t entry);
    // Adds `delta` to counter `counter`'s current value, held within 0 and
    // its maximum; a counter outside 0-56 changes nothing.
    void AddCounterClamped(int32_t counter, int32_t delta);
    // The pool is counter 0: its fraction (current / maximum, 0 without a
    // maximum) and the recount of its units, counted until the HUD reads them.
    float PoolFraction() const;
    void RecountPoolUnits() { ++poolRecounts; }
    int32_t poolRecounts = 0;
    // The pool drain: while both the period (frame units) and the amount are
    // set, each period takes the amount from counter 0 (not below 0), tells
    // the partner the new value through the owner's local controller, and
    // recounts the pool units.
    float drainPeriod = 0.0f;
    int32_t drainAmount = 0;
    float drainTimer = 0.0f;
    void UpdateAmmoDrain(float frameTime, Instance* owner);

private:
    static bool TestBit(const uint64_t* bits, int32_t id) {
        return id >= 0 && id < kOwnedBits && (bits[id / 64] >> (id % 64) & 1u) != 0;
    }
    static int32_t CountBits(const uint64_t* bits, int32_t limit);

    uint32_t m_hiddenLists = 0;
};

// The current item table: each row the object ids of the items a new game
// gives every player (the item code sets it for the current mode; empty until
// then). The rows are not copied: they must outlive their use.
struct ItemTableRow {
    const int32_t* objectIds = nullptr;
    int32_t count = 0;
};
void INVENTORY_SetCurrentItemTable(const ItemTableRow* rows, int32_t count);
// Gives the player every row's items, in row order (queued as item requests
// for their objects); a null player gets nothing.
void INVENTORY_GrantItemTable(Player* player);

// A value that counts only while the selected entry of its owner player's
// current list has a live instance.
struct InventoryValueRecord {
    Instance* instance = nullptr;
    float value = 0.0f;
};
// The record's value, or 0.0 when there is no current list, the selected index
// is outside the list, or the selected entry's first instance is gone.
float InventoryValueWhileSelected(const InventoryValueRecord* record);
