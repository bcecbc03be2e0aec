// The inventory's copy into the player's progress table and the shared
// progress fields, and its rebuild from them when a level starts from saved
// progress.
#include "game/player/inventory.h"

#include "core/debug/debug_channels.h"
#include "data/objects/player_banks.h"
#include "data/objects/stream_objects.h"
#include "game/player/player_manager.h"
#include "game/player/player_progress.h"
#include "instance/record/instance.h"

namespace {
// Ids 0 to 49 of each owned set pass through the table. This has to stay at 64 or less, because
// the rebuild writes weapon bits into weaponsOwned[0] alone and shifts by the bit number itself.
constexpr int32_t kOwnedBitsCopied = 50;
constexpr uint32_t kLargestObjectId = 0xFFFF;

bool SkippedList(int32_t list) { return list == 2 || list == 4 || list == 16; }

// Gives 0 for an entry whose instance is gone or has no object. Saving skips a 0, and the rebuild
// compares it only with ids of 1 or more, so it cannot match.
int32_t LiveObjectId(const ItemEntry& entry) {
    const Instance* item = entry.first.Get();
    return item != nullptr && item->object != nullptr ? item->object->objectId : 0;
}

// A bit past the last word counts as not owned instead of being read beyond the array; the bit
// must not be negative. With two words, bit 70 is bit 6 of words[1].
bool OwnedBit(const uint64_t* words, int32_t wordCount, int32_t bit) {
    return bit < wordCount * 64 && (words[bit / 64] >> (bit % 64) & 1u) != 0;
}
}  // namespace

// InitFromSavegame reads back what is stored here and depends on the same row, slot and kind
// meanings, so the two change together. Without an owning player or a level table nothing is
// written.
void Inventory::WriteToProgress() const {
    const Player* player = OwnerPlayer();
    if (player == nullptr) return;
    const int32_t index = PlayerManager::IndexOf(player);
    // Two numbers for one player: index picks the level table and decides who is first, resolved
    // picks where the counters go.
    const int32_t resolved = PLAYER_GetResolvedIndex(player);
    PlayerProgressTable table = PlayerProgressData::GetLevelTable(index);
    if (!table) return;

    int32_t n = 0;
    for (int32_t list = 0; list < kInventoryListCount && n < PlayerProgressTable::kCarriedItems; ++list) {
        if (SkippedList(list)) continue;
        const qel::DynArray<ItemEntry>& entries = lists[list].entries;
        // List 1's first entry is the weapon the character always has.
        for (int32_t k = list == kWeaponList ? 1 : 0; k < static_cast<int32_t>(entries.Count()); ++k) {
            const int32_t objectId = LiveObjectId(entries[k]);
            if (objectId == 0) continue;
            // Rows are packed by n while k stays the position in the list. If entries 1 and 3 of
            // the weapon list are live and 2 is gone, rows 0 and 1 hold positions 1 and 3.
            table.SetCarriedItem(n, static_cast<uint32_t>(objectId), k);
            if (++n == PlayerProgressTable::kCarriedItems) break;
        }
    }
    for (int32_t j = 0; j < kCounters; ++j)
        PlayerProgressData::SetCounter(resolved, j, static_cast<uint16_t>(counterValue[j] & 0xFFFF));
    table.SetCurrentWeaponSlot(lists[kWeaponList].current);
    for (int32_t b = 0; b < kOwnedBitsCopied; ++b) {
        if (OwnedBit(&artifactsOwned, 1, b)) table.SetOwned(PlayerProgressTable::kKindArtifact, b);
        if (OwnedBit(weaponsOwned, 2, b)) table.SetOwned(PlayerProgressTable::kKindWeapon, b);
        if (OwnedBit(&relicsOwned, 1, b)) table.SetOwned(PlayerProgressTable::kKindRelic, b);
    }
    // The shared unlocks are the first player's to keep.
    if (index == 0) {
        // SetSharedUnlock is called for set bits alone, so without clearing first an unlock no
        // longer held would stay stored.
        PlayerProgressData::ClearSharedUnlocks();
        for (int32_t k = 0; k < PlayerProgressData::kSharedUnlockBits; ++k)
            if ((sharedUnlocks >> k & 1u) != 0) PlayerProgressData::SetSharedUnlock(k);
    }
    table.ClearEquipped(PlayerProgressTable::kKindArtifact);
    for (int32_t j = 0; j < 2; ++j) table.SetEquipped(PlayerProgressTable::kKindArtifact, artifactSlots[j].id, j);
    table.ClearEquipped(PlayerProgressTable::kKindRelic);
    table.SetEquipped(PlayerProgressTable::kKindRelic, relicSlot.id, 0);
    table.SetLastAcquired(PlayerProgressTable::kKindArtifact, lastArtifact);
    table.SetLastAcquired(PlayerProgressTable::kKindRelic, lastRelic);
    table.SetLastAcquired(PlayerProgressTable::kKindWeapon, lastWeapon);
    // A value above the last real kind is written as kKindNone, which InitFromSavegame turns back
    // into kNone.
    table.SetLastKind(lastKind <= kAcquiredRelic ? lastKind : PlayerProgressTable::kKindNone);
}

// Items are given first, because the weapon refresh and the final slot check both look at the
// filled weapon list. A carried or equipped row that fails its check is logged and skipped, and
// the rest still load.
void Inventory::InitFromSavegame() {
    Player* player = OwnerPlayer();
    if (player == nullptr) return;
    const int32_t index = PlayerManager::IndexOf(player);
    const int32_t resolved = PLAYER_GetResolvedIndex(player);
    const PlayerProgressTable table = PlayerProgressData::GetLevelTable(index);
    if (!table) return;

    for (int32_t n = 0; n < PlayerProgressTable::kCarriedItems; ++n) {
        uint32_t objectId = 0;
        int32_t entry = 0;
        if (!table.GetCarriedItem(n, &objectId, &entry)) continue;
        if (objectId == 0 || objectId > kLargestObjectId || entry >= PlayerProgressTable::kCarriedItems) {
            QEL_DPRINTF(g_dcInventory, "Inventory: saved item %d (object %u, entry %d) is outside the table, not given\n", n,
                        objectId, entry);
            continue;
        }
        const int32_t id = static_cast<int32_t>(objectId);
        const qel::DynArray<ItemEntry>& weapons = lists[kWeaponList].entries;
        // The weapon already in entry 0 is not given a second time when a saved row names the same
        // object.
        if (weapons.Count() != 0 && LiveObjectId(weapons[0]) == id) continue;
        if (IsNotCarriedItem(id)) continue;
        AddItemByObjectId(id, true, true, entry);
    }

    const ItemEntry* current = GetEntry(kWeaponList);
    Instance* weapon = current != nullptr ? current->first.Get() : nullptr;
    Instance* companion = current != nullptr ? current->second.Get() : nullptr;
    for (int32_t k = 0; k < kCounters; ++k) {
        counterMax[k] = player->GetPoolUnits(k);
        const int32_t stored = PlayerProgressData::GetScoreSlotPoolCount(resolved, k);
        const int32_t most = counterMax[k] > 0 ? counterMax[k] : 0;
        // The stored count is held to the pool's size, and a negative pool counts as 0: 80 stored
        // against a pool of 50 gives 50.
        counterValue[k] = stored < most ? stored : most;
        // Counter k must hold its restored value before the weapon and its companion are refreshed
        // for it.
        if (weapon != nullptr) RefreshWeaponLevelValue(weapon, k);
        if (companion != nullptr) RefreshWeaponLevelValue(companion, k);
    }
    ApplyList9Option();
    weaponList = kWeaponList;
    lists[kWeaponList].current = lists[kWeaponList].requested = table.GetCurrentWeaponSlot();
    state = kStateRestored;

    for (int32_t b = 0; b < kOwnedBitsCopied; ++b) {
        // Owned bits are only added, so what the inventory already owns stays. The shared unlocks
        // below are set or cleared to match the stored fields, and for any player, not just the
        // first.
        if (table.TestOwned(PlayerProgressTable::kKindArtifact, b)) artifactsOwned |= uint64_t{1} << b;
        if (table.TestOwned(PlayerProgressTable::kKindWeapon, b)) weaponsOwned[0] |= uint64_t{1} << b;
        if (table.TestOwned(PlayerProgressTable::kKindRelic, b)) relicsOwned |= uint64_t{1} << b;
    }
    for (int32_t k = 0; k < PlayerProgressData::kSharedUnlockBits; ++k) {
        const uint32_t bit = 1u << k;
        sharedUnlocks = PlayerProgressData::TestSharedUnlock(k) ? sharedUnlocks | bit : sharedUnlocks & ~bit;
    }

    for (int32_t j = 0; j < 2; ++j) {
        int32_t id = -1, slot = -1;
        if (!table.GetEquipped(PlayerProgressTable::kKindArtifact, j, &id, &slot)) continue;
        // An id the artifact bank does not know, or a slot other than 0 and 1, must not reach
        // EquipArtifact.
        if (PlayerBank_Artifact(id) == nullptr || slot < 0 || slot > 1) {
            QEL_DPRINTF(g_dcInventory, "Inventory: saved artifact %d (slot %d) is outside the table, not equipped\n", id, slot);
            continue;
        }
        EquipArtifact(id, slot);
    }
    int32_t relic = -1, relicSlotIndex = -1;
    if (table.GetEquipped(PlayerProgressTable::kKindRelic, 0, &relic, &relicSlotIndex)) {
        if (PlayerBank_Relic(relic) == nullptr || relicSlotIndex != 0)
            QEL_DPRINTF(g_dcInventory, "Inventory: saved relic %d (slot %d) is outside the table, not equipped\n", relic,
                        relicSlotIndex);
        else
            EquipRelic(relic, relicSlotIndex);
    }

    lastArtifact = table.GetLastAcquired(PlayerProgressTable::kKindArtifact);
    lastRelic = table.GetLastAcquired(PlayerProgressTable::kKindRelic);
    lastWeapon = table.GetLastAcquired(PlayerProgressTable::kKindWeapon);
    const uint8_t kind = table.GetLastKind();
    if (kind <= kAcquiredRelic) {
        lastKind = kind;
    } else {
        if (kind != PlayerProgressTable::kKindNone)
            QEL_DPRINTF(g_dcInventory, "Inventory: saved kind byte %u is not a kind, read as none\n", kind);
        lastKind = kNone;
    }

    // The stored slot is outside data too: one outside the list or without a
    // live weapon falls back to the first slot.
    ItemList& weaponSlots = lists[kWeaponList];
    // An empty list ends at slot 0 too, and requested is reset with current so the two agree.
    const int32_t slot = weaponSlots.current;
    if (slot < 0 || slot >= static_cast<int32_t>(weaponSlots.entries.Count()) || weaponSlots.entries[slot].first.Get() == nullptr)
        weaponSlots.current = weaponSlots.requested = 0;
}
