/*
 * Keeps the three sticky lists in fixed arrays inside one heap object: the constructor points each
 * list at its own storage, Add fills entries from the front, and Reset empties them again.
 */
#include "script/sticky_variables.h"

#include <cstring>

StickyVariables::StickyVariables() {
    m_lists[0] = {512, 0, m_entries0, m_values0, static_cast<int32_t>(sizeof m_values0)};
    m_lists[1] = {4096, 0, m_entries1, m_values1, static_cast<int32_t>(sizeof m_values1)};
    m_lists[2] = {128, 0, m_entries2, m_values2, static_cast<int32_t>(sizeof m_values2)};
}

void StickyVariables::Reset() {
    for (StickyList& list : m_lists) {
        list.count = 0;
        for (int32_t i = 0; i < list.capacity; ++i) list.entries[i] = StickyEntry{};
        std::memset(list.values, 0, static_cast<size_t>(list.valueSize));
    }
}

bool StickyVariables::Add(int32_t list, int32_t id, int16_t slot, uint8_t current) {
    if (list < 0 || list >= kListCount) return false;
    StickyList& l = m_lists[list];
    // List 2 holds 128 entries, so the 129th Add returns false and changes nothing.
    if (l.count >= l.capacity) return false;
    l.entries[l.count++] = StickyEntry{id, slot, current};
    return true;
}

StickyVariables& GetStickyVariables() {
    static StickyVariables* s_registry = new StickyVariables();
    return *s_registry;
}
