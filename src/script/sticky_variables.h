// The registry of sticky script variables: values the scripts want kept across
// checkpoints, levels and saved games. Three lists, each a fixed number of
// entries {variable id, slot, current byte} and a block of value bytes the
// scripts address by slot. The save code copies them into and out of the save
// buffer's sticky region; the script layer decides what ids and slots mean.
// Main thread only.
#pragma once
#include <cstdint>

struct StickyEntry {
    int32_t id = 0;
    int16_t slot = 0;
    uint8_t current = 0;
};

struct StickyList {
    int32_t capacity = 0;   // entries it can hold
    int32_t count = 0;
    StickyEntry* entries = nullptr;
    uint8_t* values = nullptr;
    int32_t valueSize = 0;  // bytes of the value block
};

class StickyVariables {
public:
    // The lists in the order the save region keeps them first: 512 entries
    // with 2048 value bytes, 4096 entries with a 4096-byte value buffer, and
    // 128 entries with 512 value bytes.
    static constexpr int32_t kListCount = 3;

    StickyVariables();
    StickyVariables(const StickyVariables&) = delete;
    StickyVariables& operator=(const StickyVariables&) = delete;

    // Empties every list and clears its values.
    void Reset();
    StickyList& List(int32_t index) { return m_lists[index]; }
    const StickyList& List(int32_t index) const { return m_lists[index]; }
    // Appends an entry; false when the list is full.
    bool Add(int32_t list, int32_t id, int16_t slot, uint8_t current);

private:
    StickyEntry m_entries0[512];
    StickyEntry m_entries1[4096];
    StickyEntry m_entries2[128];
    uint8_t m_values0[2048] = {};
    uint8_t m_values1[4096] = {};
    uint8_t m_values2[512] = {};
    StickyList m_lists[kListCount];
};

// The registry made at game-data start-up; created on first use.
StickyVariables& GetStickyVariables();
