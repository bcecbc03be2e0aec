// The player's inventory as the shared services read it. Least form: lists of
// entries, each a pair of display instances, with the current list, each list's
// selected entry and which lists were last hidden; the player code adds the
// items and counters. Main thread only.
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
inline constexpr int32_t kInventoryListCount = 10;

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

    // The instance of the item in a gear slot (6: held gear, 7: the item that
    // selects the camera-held mode); null when empty, gone or out of range.
    static constexpr int32_t kGearSlotCount = 8;
    Instance* GetItemInstance(int32_t slot) const {
        return (slot >= 0 && slot < kGearSlotCount) ? gear[slot].Get() : nullptr;
    }

    int32_t currentList = -1;
    InventoryList lists[kInventoryListCount];
    qel::InstanceHandle gear[kGearSlotCount];

    // --- Artifacts and what was acquired last --------------------------------
    // Owned artifacts: bit id of the 64-bit words (ids 0-255).
    static constexpr int32_t kOwnedBitCount = 256;
    uint64_t artifactBits[kOwnedBitCount / 64] = {};
    // The artifacts equipped in the two artifact slots (-1: none).
    int32_t equippedArtifact[2] = {-1, -1};
    // The artifact and relic identifiers and the weapon key's low byte acquired
    // last, and which of the three came last (kind 0 artifact, 1 weapon, 2
    // relic); 255 = none. Kept in the saved progress.
    struct LastAcquired {
        uint8_t artifact = 255;
        uint8_t relic = 255;
        uint8_t weapon = 255;
        uint8_t kind = 255;
    } lastAcquired;
    // Owns artifact `id` and records it as acquired last; ids outside 0-255
    // are ignored.
    void AddArtifact(int32_t id);
    bool HasArtifactBit(int32_t id) const {
        return id >= 0 && id < kOwnedBitCount && (artifactBits[id / 64] >> (id % 64) & 1u) != 0;
    }
    // Equips artifact `id` (negative: none) in slot 0 or 1; other slots are
    // ignored.
    void EquipArtifact(int32_t slot, int32_t id);

private:
    uint32_t m_hiddenLists = 0;
};

// A value that counts only while the selected entry of its owner player's
// current list has a live instance.
struct InventoryValueRecord {
    Instance* instance = nullptr;
    float value = 0.0f;
};
// The record's value, or 0.0 when there is no current list, the selected index
// is outside the list, or the selected entry's first instance is gone.
float InventoryValueWhileSelected(const InventoryValueRecord* record);
