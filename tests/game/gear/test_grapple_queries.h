#pragma once

#include <cstdint>

#include "game/gear/grapple_rope.h"
#include "game/player/item_record.h"
#include "instance/record/instance.h"

// What the grapple queries find for a test player hanging on a rope: query
// 382 of the player names the item, queries 383 and 389 of the item its rope
// record and the instance its hook holds, query 51 the item's record (null:
// none). Tests set the pointers and
// install the two answerers as the player's and the item's query handlers.
struct GrappleTestAnswers {
    Instance* item = nullptr;
    GrappleRope* rope = nullptr;
    Instance* hooked = nullptr;
    ItemRecord* record = nullptr;
};
inline GrappleTestAnswers g_grappleAnswers;

inline uintptr_t GrappleTestPlayerQuery(Instance*, int32_t id) {
    return id == 382 ? reinterpret_cast<uintptr_t>(g_grappleAnswers.item) : 0;
}
inline uintptr_t GrappleTestItemQuery(Instance*, int32_t id) {
    if (id == 383) return reinterpret_cast<uintptr_t>(g_grappleAnswers.rope);
    if (id == 389) return reinterpret_cast<uintptr_t>(g_grappleAnswers.hooked);
    if (id == kItemQueryRecord) return reinterpret_cast<uintptr_t>(g_grappleAnswers.record);
    return 0;
}
