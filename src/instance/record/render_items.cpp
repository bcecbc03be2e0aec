/*
 * Keeps a packed, ordered array of pointers to render items that others own. Slots below s_count
 * are non-null, and the search relies on that, so an item must be removed before it is destroyed.
 */
#include "instance/record/render_items.h"

namespace {
InstanceRenderItem* s_items[kMaxInstanceRenderItems] = {};
int32_t s_count = 0;
}  // namespace

bool INSTANCE_AddRenderItem(InstanceRenderItem* item) {
    if (item == nullptr) return false;
    // Looked up before the capacity test, so adding a listed item again succeeds even when the
    // list is full.
    for (int32_t i = 0; i < s_count; ++i)
        if (s_items[i] == item) return true;
    if (s_count == kMaxInstanceRenderItems) return false;
    s_items[s_count++] = item;
    return true;
}

void INSTANCE_RemoveRenderItem(InstanceRenderItem* item) {
    for (int32_t i = 0; i < s_count; ++i) {
        if (s_items[i] != item) continue;
        // Shifting keeps the registration order: removing A from A, B, C leaves B, C and an
        // emptied third slot.
        for (int32_t k = i + 1; k < s_count; ++k) s_items[k - 1] = s_items[k];
        s_items[--s_count] = nullptr;
        return;
    }
}

void INSTANCE_ClearRenderItems() {
    for (int32_t i = 0; i < s_count; ++i) s_items[i] = nullptr;
    s_count = 0;
}

InstanceRenderItem* INSTANCE_FindRenderItem(uint32_t flags) {
    for (int32_t i = 0; i < s_count; ++i) {
        const InstanceRenderItemDef* def = s_items[i]->definition;
        // Flags of 0 match the first item that has a definition.
        if (def != nullptr && (def->flags & flags) == flags) return s_items[i];
    }
    return nullptr;
}
