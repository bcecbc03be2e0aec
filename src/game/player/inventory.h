// The player's inventory: the items a player carries as instances of item
// objects, filed into 18 numbered lists (list 1 holds the weapon slots), the
// sets of weapons, artifacts and relics the player owns, the two artifact
// slots and the relic slot, and 57 pool counters with their maxima. Every
// Player owns one. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "instance/record/instance_handle.h"

class Player;
class PlayerProgressData;
struct ObjectTrackerEntry;
struct PlayerTreasureEntry;
struct ItemRecord;
struct ItemUseData;

// One carried item: the item instance and, for a weapon whose data asks for
// one, its companion (a second instance of the same object). An entry whose
// item no longer resolves counts as empty.
struct ItemEntry {
    qel::InstanceHandle first;    // the item
    qel::InstanceHandle second;   // the companion, or null
};

struct ItemList {
    qel::DynArray<ItemEntry> entries;
    int32_t current = 0;     // the entry the list points at
    int32_t requested = 0;   // the entry SelectItem last asked for
    int32_t nextSlot = -1;   // the last slot handed to a weapon given without one
};

// Instance flag 0x200 hides an inventory display instance.
inline constexpr uint32_t kInventoryHidden = 0x200;
inline constexpr int32_t kInventoryListCount = 18;

// A default-gear record of the player's object data: three lists of u16 item
// object ids (default items, items never restored from the progress table,
// extra items). Defined with the player object data.
struct PlayerDefaultGear;

class Inventory {
public:
    explicit Inventory(Instance* owner = nullptr);

    static constexpr int32_t kWeaponList = 1;
    static constexpr int32_t kNoRecordList = 15;
    static constexpr int32_t kCounters = 57;
    static constexpr int32_t kWeaponBits = 128;
    static constexpr int32_t kTreasureBits = 64;
    static constexpr uint8_t kNone = 255;
    static constexpr uint8_t kAcquiredArtifact = 0;
    static constexpr uint8_t kAcquiredWeapon = 1;
    static constexpr uint8_t kAcquiredRelic = 2;
    static constexpr int32_t kStateNew = 0;
    static constexpr int32_t kStateGearGiven = 1;
    static constexpr int32_t kStateRestored = 2;

    Instance* owner = nullptr;
    int32_t state = kStateNew;
    ItemList lists[kInventoryListCount];
    uint64_t weaponsOwned[2] = {};   // bit i: weapon i of the weapon table
    uint64_t artifactsOwned = 0;
    uint64_t relicsOwned = 0;
    uint32_t sharedUnlocks = 0;      // bits 0-19, kept in the shared progress record
    struct TreasureSlot {
        int32_t id = -1;             // -1: empty
        const PlayerTreasureEntry* record = nullptr;
    };
    TreasureSlot artifactSlots[2];
    TreasureSlot relicSlot;
    // The list whose current item is in use in the player's hands; -1 none.
    int32_t inUseList = -1;
    // The list holding the weapon slots: -1 until gear is given or restored.
    int32_t weaponList = -1;
    // The list the HUD shows and cycles; -1 none.
    int32_t selectedList = -1;
    // The two pickup-notice words a weapon's pickup geometries raise; the
    // weapon clears them when it gives its geometries back.
    uint32_t pickupNotice[2] = {0, 0};
    int32_t counterMax[kCounters] = {};
    int32_t counterValue[kCounters] = {};
    uint8_t lastArtifact = 0;
    uint8_t lastRelic = 0;
    uint8_t lastWeapon = 0;
    uint8_t lastKind = kNone;
    // Non-zero: selecting a weapon slot does not show it in the hand.
    uint8_t noEquipOnSelect = 0;

    // ---- Giving and taking items ----
    // Files an item instance when the inventory accepts it (families 50, 0,
    // 39, 35 and 38 by their rules); slot -1 appends, slot s replaces entry s
    // (the old item and its companion leave; `releaseOld` cancels the old
    // object's load). A slot past the end appends. False when refused.
    bool GiveItem(Instance* item, bool releaseOld = false, int32_t slot = -1);
    // Loads the object and what it depends on (waiting on the game thread),
    // births the item at the owner and gives it; a weapon without a slot takes
    // the weapon list's next one and becomes owned. False when the object is
    // missing, its load fails or the game loop stops first.
    bool AddItemByObjectId(int32_t objectId, bool notify, bool releaseOld, int32_t slot);
    // True when list `list` holds a live item of object `objectId`.
    bool HasItemWithObjectId(int32_t list, int32_t objectId) const;
    // Removes the first entry whose live item has that object (the entries
    // behind it move up).
    void RemoveItemByObjectId(int32_t list, int32_t objectId);
    // Takes both item instances of entry `slot` of the list out of play and
    // empties the entry (the entry stays, so later slots keep their index).
    void RemoveSlot(int32_t list, int32_t slot);
    // RemoveSlot on the weapon list; true when the slot held a live weapon.
    bool RemoveWeapon(int32_t slot);
    // Membership in default-gear list 1 / list 2 of the current record.
    bool IsDefaultItem(int32_t objectId) const;
    bool IsNotCarriedItem(int32_t objectId) const;
    // The character's default gear (the co-op record with more than one
    // player, else the single-player record); state becomes 1.
    void GiveDefaultGear();
    // The record GiveDefaultGear uses now; null when the object data has none.
    const PlayerDefaultGear* CurrentDefaultGear() const;

    // ---- Owned weapons, artifacts and relics ----
    // Each marks the item owned; ids outside their table are ignored. A
    // weapon of the default or never-carried list is owned but never
    // recorded as the last acquired item.
    void AddWeapon(int32_t weaponObjectId);
    void AddWeaponByIndex(int32_t index);
    void AddArtifact(int32_t id);
    void AddRelic(int32_t id);
    // Swaps the artifact in slot 0 or 1 (a negative id empties it) and its
    // ammunition modifiers; an artifact not owned changes nothing.
    void EquipArtifact(int32_t id, int32_t slot);
    // The same for the relic slot (only slot 0), then the relic power check.
    void EquipRelic(int32_t id, int32_t slot = 0);
    // Tells the partner what the owner's local player holds, in this order:
    // the owned artifacts, weapons and relics among items 0-49, each weapon
    // slot from 1 on (an empty one as a removal), the current weapon slot,
    // both artifact slots, the relic slot and pool counter 0. Nothing outside
    // an online session or without a local controller on the owner.
    void SendEquipData() const;
    static constexpr int32_t kResentItems = 50;
    bool HasArtifact(int32_t id) const { return id >= 0 && id < kTreasureBits && (artifactsOwned >> id & 1u) != 0; }
    bool HasRelic(int32_t id) const { return id >= 0 && id < kTreasureBits && (relicsOwned >> id & 1u) != 0; }
    bool HasWeaponIndex(int32_t index) const {
        return index >= 0 && index < kWeaponBits && (weaponsOwned[index / 64] >> (index % 64) & 1u) != 0;
    }
    // Whether the weapon-table entry whose object id is `weaponObjectId` is owned.
    bool HasWeapon(int32_t weaponObjectId) const;
    // Owned artifacts / relics with an id below `limit` (the bank's count).
    int32_t CountArtifacts(int32_t limit) const { return CountBits(&artifactsOwned, 1, limit); }
    int32_t CountRelics(int32_t limit) const { return CountBits(&relicsOwned, 1, limit); }
    int32_t CountWeapons() const { return CountBits(weaponsOwned, 2, kWeaponBits); }
    // The whole collection is owned: every artifact of the artifact bank from
    // its fourth entry on (the first three do not count), every relic
    // and every weapon of the weapon bank. False while the banks hold nothing
    // to collect.
    bool OwnsWholeCollection() const;

    // ---- Entries and selection ----
    // Entry n of a list; n < 0 names the list's current entry. Null for a
    // list outside 0-17 or an entry outside the list.
    ItemEntry* GetEntry(int32_t list, int32_t n = -1);
    const ItemEntry* GetEntry(int32_t list, int32_t n = -1) const;
    // The item (or companion) of that entry; null when empty, gone or out of range.
    Instance* GetItemInstance(int32_t list, int32_t n = -1, bool second = false) const;
    // The first item (or, with `second`, companion) of the list whose object
    // data is `objectData`; null for no data, a list outside 0-17 or no match.
    Instance* FindItemByObjectData(int32_t list, const void* objectData, bool second = false) const;
    // The entry at the weapon list's current index; null while weaponList is
    // -1 or the index lies outside the list.
    qel::InstanceHandle* GetCurrentWeapon();
    // Records the request for entry `entry` of list `list`, refreshes the
    // weapon level value and, with `equip`, shows the weapon in the hand.
    // -1 for list -1 or a list outside 0-17, else the list.
    int32_t SelectItem(int32_t list, int32_t entry, bool equip);
    // Makes `item` the first instance of the list's current entry, adding an
    // entry (and pointing at it) when the list has no current one.
    void SetSelectedItem(int32_t list, Instance* item);
    // With list 1 in use: hides every instance of list 1, then, unless the
    // player's flags carry 0x208, shows both instances of entry i. Returns the
    // second instance, or null (also for an entry index outside the list).
    static Instance* ShowSelectedEntry(Player* player, int32_t i);
    // Hides every item and companion of the list (flag 0x200); with
    // `onlyFlagged`, items whose item record's hide byte is 0 are skipped.
    void SetListInstancesFlag200(int32_t list, bool onlyFlagged);
    // The player's event pre-handling: while nothing touches the player (no
    // targeting contacts) and the selected list is not 7, the live item of
    // list 6's current entry gets message 412, the player's handed-matrix
    // hold cleared first.
    void TriggerList6Item();
    void ClearListInstancesFlag200(int32_t list);
    // Bit n set: list n was last hidden as a whole.
    uint32_t HiddenLists() const { return m_hiddenLists; }
    // List `list` (255: the in-use list) has a current item that answers 0
    // to instance query 55 (it is not a weapon); false without one.
    bool SlotHasNonWeapon(int32_t list) const;
    // List `list` (-1: the in-use list) holds a current item whose record's
    // kind is 3.
    bool SelectedItemIsType3(int32_t list) const;
    // List `list` (255: the in-use list) holds a current item that answers
    // query 55.
    bool SelectedItemHasRecord(int32_t list) const;
    // Makes `list` the held list when its current item has a record (true);
    // else the held list becomes none and the result is 255.
    int32_t SetHeldList(int32_t list);
    int32_t heldList = -1;
    uint8_t heldListByte = kNone;
    Instance* GetHeldItem() const;
    // The held item's near and far range from its query-55 record; 0 and 0
    // without. Either output may be null.
    void GetHeldItemRange(float* nearRange, float* farRange) const;

    // ---- Counters and the HUD ----
    // The amount a weapon offers from the counter of its upgrade row: with
    // k the row's counter index (-1: any) the weapon's native object takes
    // the cap, or min(counterValue[k], cap). The row's counter index; -1
    // without a row.
    int32_t RefreshWeaponLevelValue(Instance* weapon, int32_t counter);
    // Every counter's maximum from the player's pool units, then the level
    // value of list 1's current weapon and companion for each counter.
    void RefreshSelectedWeaponLevels();
    // Writes the HUD's game options 62-64 (and 68 the first time list 3
    // holds something) and the owner's display bits 4-7.
    void UpdateHudCounters();
    // counterValue[i] += delta held within [0, counterMax[i]], then the recount.
    void AddCounterClamped(int32_t counter, int32_t delta);
    // counterMax[0] += delta (not below 0) and the pool moves with it.
    void AddPoolCapacity(int32_t delta);
    // Counters 1-56 from counter 0 by the unit-size table.
    void RecountPoolUnits();
    // The pool's fraction (counter 0's value / maximum; 0 without a maximum).
    float PoolFraction() const;

    // ---- State-control and script steps ----
    // The slot asked for next (the active gear slot is inUseList) and the
    // item the in-use list holds in the hand.
    int32_t requestedSlot = -1;
    qel::InstanceHandle activeItem;
    // The value the equipped items key their animation lists by; the
    // player's state control replays its object animations when it changes.
    int32_t equipmentKey = 0;
    // The option byte the player's states set.
    uint8_t optionByte = 0;
    // The weapon key list 1's selection holds; kNone for none.
    uint8_t selectedWeapon = kNone;
    // List 1's mode word: 1 tells the current weapon (message 345) when
    // another is chosen.
    int32_t weaponListMode = 0;
    // Draws the current item of list `list` (0-17; -1 and any other list
    // return 0 and change nothing): the item in use is holstered first when
    // the player holds a linked instance or it is a weapon; the item (and a
    // dual weapon's companion while nothing is linked) hears its draw
    // request, targeting flag 5 is cleared and flag 4 set. Mode 120 swaps a
    // dual weapon's companion out and the item in, mode 119 the item out and
    // the companion in; both set flag 5 again. 1 when an item was drawn.
    int32_t DrawItem(int32_t list, int32_t mode);
    // The last request DrawItem was given (list, mode) and their count.
    int32_t lastDraw[2] = {-1, -1};
    int32_t draws = 0;
    // The list's current entry one back, from the first (or none) to the
    // last; an empty list (or one outside 0-17) keeps its index.
    void StepBack(int32_t list);
    // Chooses the weapon of list 1's entry `entry` for the player (the
    // current weapon hears message 345 while list 1's mode word is 1) and,
    // when the player's instance has a local controller, tells the partner.
    static void SetCurrentWeaponFromSlot(Player* player, int32_t entry);
    // The same choice without telling the partner (the partner's own choice).
    void SelectWeaponSlot(int32_t entry);
    // The item-name list: item instances in menu order and the selected one.
    qel::DynArray<qel::InstanceHandle> itemNames;
    int32_t itemNameSelected = -1;
    // Item n of the list (n < 0: the selected one); null without one.
    Instance* GetItemNameInstance(int32_t n) const;
    // Whether an item can be used now: true unless the counter its object
    // names (0-56) is empty.
    bool CanUseItem(const Instance* item) const;
    // The reload step of an item: its counter is filled to its maximum.
    void ReloadItem(const Instance* item);
    // The entry index gear slot 6 keeps for the HUD (-1: none).
    int32_t gear6Entry = -1;
    // The pool drain: while both the period (frame units) and the amount are
    // set, each period takes the amount from counter 0 (not below 0), tells
    // the partner the new value through the owner's local controller, and
    // recounts the pool units.
    float drainPeriod = 0.0f;
    int32_t drainAmount = 0;
    float drainTimer = 0.0f;
    void UpdateAmmoDrain(float frameTime, Instance* owner);
    // Copies the carried items (lists other than 2, 4 and 16; list 1's entry 0
    // is the character's own weapon and is skipped; at most 32), the current
    // weapon slot, the owned bits (only ever set), the equipped slots and the
    // last acquired ids into the owner's progress table, and the pool
    // counters (and, for player 0, the shared unlocks) into the shared
    // fields. Nothing without an owner player or a table.
    void WriteToProgress() const;
    // Rebuilds the inventory from them (state 2). The table is outside data:
    // an object id above 0xFFFF, an entry index past the carried items, an
    // equipped id past its table or a kind byte other than 0-2 or 4 is
    // skipped with a diagnostic on "Inventory"; counters are held to their
    // maxima.
    void InitFromSavegame();
    // The restore, run by the player's message handler.
    void InitFromSavegameForward();

    // ---- Gear in the hands ----
    // The character index the items' animation lists are keyed by.
    int32_t characterIndex = 0;
    // The list the upper body draws its secondary gear from; -1 none.
    int32_t secondaryList = -1;
    // With an item in use and targeting flag 4 set: the holster request of
    // the in-use item (its companion's for a dual weapon). 1 when one was
    // sent, else 0.
    int32_t HolsterInUse();
    // Puts the item in use away (its holster request); least form.
    void PutAwayCurrent() { HolsterInUse(); }
    // The held item is used (`flag`: the message's data was set), and its use
    // repeated; least forms until item use is built: they count the requests.
    void UseHeldItem(bool flag) {
        ++heldItemUses;
        lastHeldUseFlag = flag;
    }
    void RepeatHeldItemUse() { ++heldItemRepeats; }
    int32_t heldItemUses = 0;
    int32_t heldItemRepeats = 0;
    bool lastHeldUseFlag = false;
    // Lets go of the gear in use: holster requests while it is drawn, the
    // two-part item's release (327, 47) or slot 7's (68, and 130 to the
    // player), the held item cleared and inUseList -1. Nothing while -1.
    void ReleaseActiveGear();
    // The item of the in-use list's current entry; null while inUseList is
    // -1 or the entry is empty or gone.
    Instance* GetActiveGearItem() const;
    // Set to 1 when a combat state put the gear away: the next state may draw
    // it again.
    int32_t pendingDraw = 0;
    // The player's 20 flag bits the menu scripts set and test (bits 20-31
    // stay clear).
    uint32_t flagBits = 0;

private:
    // DrawItem's requests for a live item of `list`.
    void DrawShown(int32_t list, Instance* item, Instance* companion, const ItemRecord* record,
                   const ItemUseData* weapon, bool linked, Player* player);
    static int32_t CountBits(const uint64_t* words, int32_t wordCount, int32_t limit);
    Player* OwnerPlayer() const;
    void ApplyTreasure(const PlayerTreasureEntry* record, int32_t sign);
    void MarkWeaponIndex(int32_t index, int32_t weaponObjectId);
    // Hides list 9 unless game option 160 shows it.
    void ApplyList9Option();

    uint32_t m_hiddenLists = 0;

public:
    // ---- The list in use as the state control switches it ----
    // With a list in use: its current item is told it is put away (its
    // holster request while targeting flag 4 is set, which clears the flag;
    // 327 and 47 for a kind-3 item; 68 to the item and 130 to the player for
    // list 7), the player's countdown A is 0 and no list is in use.
    void StowInUseItem();
    // Clears targeting flag 3 and makes `list` (0-17; others are ignored) the
    // list in use, its current item the item in use.
    void SetInUseList(int32_t list);
    // The put-away messages of StowInUseItem for the in-use list's current
    // item, without the holster request; the list stays in use.
    void LeaveInUseList();
};

// The messages ReleaseActiveGear sends when it lets go of the gear in use,
// without letting go: a two-part item (kind 3) and its second instance get
// 327 and 47; else, for list 7, the item and its second instance get 68 and
// the player 130. The list stays in use; nothing without one.
void Inventory_NotifyActiveRelease(Inventory* inventory);

// Sets (or clears) the hidden flag 0x200 on the handle's instance when it lives.
void INVENTORY_SetHidden(const qel::InstanceHandle& handle, bool hidden);

// Loads object `id`'s dependencies depth first (each object at most once),
// waiting on the game thread until each is resident. False when one is
// missing, fails to load or the game loop stops first.
bool STREAM_PreloadObjectTree(const ObjectTrackerEntry* object);
// The level the weapon's ammunition requirement names, refreshed from its
// holder's inventory (when the holder is a player).
void WEAPON_RefreshLevelFromAmmo(Instance* weapon, Instance* holder);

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
