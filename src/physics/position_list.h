// The world's list of shiftable positions: every live script `position` value
// is linked here, newest first, through a Ref32 link word in the value itself.
// When the world origin shifts, the physics world adds the shift to every
// listed position; clearing the world empties the head without visiting the
// values. Header-only, so that the script values can link themselves in
// without the script library depending on the physics library. Game thread only.
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "core/memory/ref32.h"

struct PositionListEntry {
    float x, y, z;
    qel::Ref32<PositionListEntry> next;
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

// The physics world's origin shift: every listed position moves by `shift`.
inline void PHYSICS_ShiftWorldOrigin(const qel::Vector3& shift) {
    for (PositionListEntry* p = PositionList::Head(); p; p = p->next.Get()) {
        p->x += shift.x;
        p->y += shift.y;
        p->z += shift.z;
    }
}

// Clearing the physics world forgets the list without visiting the values.
inline void PHYSICS_ClearPositionList() { PositionList::Head() = nullptr; }
