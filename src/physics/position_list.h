// The physics world's side of the list of shiftable positions (the script
// `position` values, script/position_list.h): when the world origin shifts,
// every listed position takes the shift; clearing the world empties the head
// without visiting the values. Header-only. Game thread only.
#pragma once

#include "core/math/vector.h"
#include "script/position_list.h"

// The physics world's origin shift: every listed position moves by `shift`.
inline void PHYSICS_ShiftWorldOrigin(const qel::Vector3& shift) {
    for (PositionListEntry* p = PositionList::Head(); p; p = p->next.Get()) p->Shift(shift.x, shift.y, shift.z);
}

// Clearing the physics world forgets the list without visiting the values.
inline void PHYSICS_ClearPositionList() { PositionList::Head() = nullptr; }
