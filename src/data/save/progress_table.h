// A player's progress table: a view over the table inside a profile record
// (profile_record.h gives the layout; offsets here are from the table's start).
// The view owns nothing: it reads and writes the record's bytes in place. A
// view without a table (null) reads false / 0 and writes nothing. Every index
// is range-checked, so values read back from saved data never address bytes
// outside their field.
#pragma once
#include <cstdint>

#include "data/save/profile_record.h"

class PlayerProgressTable {
public:
    static constexpr uint32_t kLevelRecords = profile::kLevelProgress.offset - profile::kProgressTable;
    static constexpr int32_t kCarriedItems = 32;
    static constexpr int32_t kFlagBits = 128;
    static constexpr int32_t kItemBytes = 3;
    static constexpr int32_t kKindArtifact = 0;
    static constexpr int32_t kKindWeapon = 1;
    static constexpr int32_t kKindRelic = 2;
    static constexpr uint8_t kKindNone = 4;
    // Owned bits each kind's set holds.
    static constexpr int32_t OwnedLimit(int32_t kind) { return kind == kKindRelic ? 20 : kind == 0 || kind == 1 ? 40 : 0; }

    PlayerProgressTable() = default;
    explicit PlayerProgressTable(uint8_t* table) : m_table(table) {}
    // The table of a profile record (null for a null record).
    static PlayerProgressTable OfRecord(uint8_t* record) {
        return PlayerProgressTable(record != nullptr ? record + profile::kProgressTable : nullptr);
    }
    explicit operator bool() const { return m_table != nullptr; }
    uint8_t* Bytes() const { return m_table; }

    // Carried item n (0-31): {object id + 1, entry index + 1}.
    void SetCarriedItem(int32_t n, uint32_t objectId, int32_t entryIndex) {
        if (m_table == nullptr || n < 0 || n >= kCarriedItems) return;
        const uint32_t at = Offset(profile::kCarriedItems) + 8u * static_cast<uint32_t>(n);
        ProfileStoreU32(m_table, at, objectId + 1u);
        m_table[at + 4] = static_cast<uint8_t>(entryIndex + 1);
    }
    // False (outputs untouched) when either stored value is 0.
    bool GetCarriedItem(int32_t n, uint32_t* objectId, int32_t* entryIndex) const {
        if (m_table == nullptr || n < 0 || n >= kCarriedItems) return false;
        const uint32_t at = Offset(profile::kCarriedItems) + 8u * static_cast<uint32_t>(n);
        const uint32_t id = ProfileLoadU32(m_table, at);
        const uint8_t entry = m_table[at + 4];
        if (id == 0 || entry == 0) return false;
        if (objectId != nullptr) *objectId = id - 1u;
        if (entryIndex != nullptr) *entryIndex = entry - 1;
        return true;
    }

    // Owned bit `bit` of kind 0 (artifacts), 1 (weapons) or 2 (relics); bits
    // beyond the kind's set read false and are not set.
    bool TestOwned(int32_t kind, int32_t bit) const {
        const uint8_t* set = OwnedSet(kind, bit);
        return set != nullptr && (set[bit / 8] >> (bit % 8) & 1u) != 0;
    }
    void SetOwned(int32_t kind, int32_t bit) { SetItemBit(kind, bit, false); }
    // Sets the bit, or clears it with `clear`.
    void SetItemBit(int32_t kind, int32_t bit, bool clear) {
        uint8_t* set = OwnedSet(kind, bit);
        if (set == nullptr) return;
        const auto mask = static_cast<uint8_t>(1u << (bit % 8));
        set[bit / 8] = clear ? static_cast<uint8_t>(set[bit / 8] & ~mask) : static_cast<uint8_t>(set[bit / 8] | mask);
    }

    // Kind 0 empties both artifact slots, kind 2 the relic slot, others nothing.
    void ClearEquipped(int32_t kind) {
        for (int32_t slot = 0; slot < SlotCount(kind); ++slot) StoreSlot(kind, slot, 0, 0);
    }
    // Stores {id + 1, slot + 1} in slot 0-1 (kind 0) or 0 (kind 2).
    void SetEquipped(int32_t kind, int32_t id, int32_t slot) {
        if (slot >= 0 && slot < SlotCount(kind))
            StoreSlot(kind, slot, static_cast<uint32_t>(id + 1), static_cast<uint8_t>(slot + 1));
    }
    // False when the slot is out of range or its stored id or slot byte is 0.
    bool GetEquipped(int32_t kind, int32_t slot, int32_t* id, int32_t* storedSlot) const {
        if (m_table == nullptr || slot < 0 || slot >= SlotCount(kind)) return false;
        const uint32_t at = SlotOffset(kind, slot);
        const uint32_t storedId = ProfileLoadU32(m_table, at);
        const uint8_t storedByte = m_table[at + 4];
        if (storedId == 0 || storedByte == 0) return false;
        if (id != nullptr) *id = static_cast<int32_t>(storedId - 1u);
        if (storedSlot != nullptr) *storedSlot = storedByte - 1;
        return true;
    }

    // The item bytes: 0 the last acquired artifact, 1 weapon, 2 relic.
    void SetItemByte(int32_t index, uint8_t value) {
        if (m_table != nullptr && index >= 0 && index < kItemBytes) m_table[Offset(profile::kLastAcquired) + index] = value;
    }
    uint8_t GetItemByte(int32_t index) const {
        return m_table != nullptr && index >= 0 && index < kItemBytes ? m_table[Offset(profile::kLastAcquired) + index] : 0;
    }
    void SetLastAcquired(int32_t kind, uint8_t id) { SetItemByte(kind, id); }
    uint8_t GetLastAcquired(int32_t kind) const { return GetItemByte(kind); }
    void SetLastKind(uint8_t kind) {
        if (m_table != nullptr) m_table[Offset(profile::kLastKind)] = kind;
    }
    uint8_t GetLastKind() const { return m_table != nullptr ? m_table[Offset(profile::kLastKind)] : kKindNone; }

    void SetCurrentWeaponSlot(int32_t slot) {
        if (m_table != nullptr) ProfileStoreU32(m_table, Offset(profile::kCurrentWeaponSlot), static_cast<uint32_t>(slot));
    }
    int32_t GetCurrentWeaponSlot() const {
        return m_table != nullptr ? static_cast<int32_t>(ProfileLoadU32(m_table, Offset(profile::kCurrentWeaponSlot))) : 0;
    }

    // Flag bit n (0-127): outside that range false and no change, so a
    // negative index never reaches the bytes before the flags.
    bool TestFlag(int32_t n) const {
        return m_table != nullptr && n >= 0 && n < kFlagBits &&
               (m_table[Offset(profile::kTableFlagBits) + n / 8] >> (n % 8) & 1u) != 0;
    }
    void SetFlag(int32_t n, bool on = true) {
        if (m_table == nullptr || n < 0 || n >= kFlagBits) return;
        uint8_t& byte = m_table[Offset(profile::kTableFlagBits) + n / 8];
        const auto mask = static_cast<uint8_t>(1u << (n % 8));
        byte = on ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
    }

    // Level record n (0-39); null outside.
    uint8_t* LevelRecord(int32_t n) const {
        constexpr int32_t kEntries = 40;
        constexpr uint32_t kEntrySize = profile::kLevelProgress.size / kEntries;
        return m_table != nullptr && n >= 0 && n < kEntries ? m_table + kLevelRecords + kEntrySize * static_cast<uint32_t>(n)
                                                            : nullptr;
    }

private:
    static constexpr uint32_t Offset(ProfileField f) { return f.offset - profile::kProgressTable; }
    static constexpr int32_t SlotCount(int32_t kind) { return kind == kKindArtifact ? 2 : kind == kKindRelic ? 1 : 0; }
    static constexpr uint32_t SlotOffset(int32_t kind, int32_t slot) {
        return (kind == kKindArtifact ? Offset(profile::kArtifactSlots) : Offset(profile::kRelicSlot)) + 8u * static_cast<uint32_t>(slot);
    }
    void StoreSlot(int32_t kind, int32_t slot, uint32_t id, uint8_t slotByte) {
        if (m_table == nullptr) return;
        const uint32_t at = SlotOffset(kind, slot);
        ProfileStoreU32(m_table, at, id);
        m_table[at + 4] = slotByte;
    }
    uint8_t* OwnedSet(int32_t kind, int32_t bit) const {
        if (m_table == nullptr || bit < 0 || bit >= OwnedLimit(kind)) return nullptr;
        const ProfileField f = kind == kKindArtifact ? profile::kArtifactsOwned
                               : kind == kKindWeapon ? profile::kWeaponsOwned
                                                     : profile::kRelicsOwned;
        return m_table + Offset(f);
    }

    uint8_t* m_table = nullptr;
};
