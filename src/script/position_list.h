// The world's list of shiftable positions: every live script `position` value
// is linked here, newest first, through a Ref32 link word in the value itself.
// The physics world shifts and clears it (physics/position_list.h).
// Header-only. Game thread only.
#pragma once
#include <cstdint>

#include "core/memory/ref32.h"

struct PositionListEntry {
    float x, y, z;
    qel::Ref32<PositionListEntry> next;

    // Moves the coordinates by (dx, dy, dz); the link is untouched.
    void Shift(float dx, float dy, float dz) {
        x += dx;
        y += dy;
        z += dz;
    }
};
static_assert(sizeof(PositionListEntry) == 16);

namespace PositionList {

inline PositionListEntry*& Head() {
    static PositionListEntry* head = nullptr;
    return head;
}

inline void Link(PositionListEntry* entry) {
    entry->next = Head();
    Head() = entry;
}

// A value not in the list is ignored.
inline void Unlink(PositionListEntry* entry) {
    if (Head() == entry) {
        Head() = entry->next.Get();
        entry->next = nullptr;
        return;
    }
    for (PositionListEntry* p = Head(); p; p = p->next.Get()) {
        if (p->next.Get() == entry) {
            p->next = entry->next.Get();
            entry->next = nullptr;
            return;
        }
    }
}

inline uint32_t Count() {
    uint32_t n = 0;
    for (PositionListEntry* p = Head(); p; p = p->next.Get()) ++n;
    return n;
}

}  // namespace PositionList
