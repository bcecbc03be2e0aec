/*
 * Reduces an item's flag word to a single kind bit, testing the bits in a fixed priority order.
 */
#include "instance/markup/markup_item.h"
#include "instance/record/player_tuning.h"

int32_t MarkupItem::GetAttachKind(const MarkupItem* item) {
    if (item == nullptr) return 0;
    const uint32_t f = item->flags;
    if ((f & 0xe000000u) != 0 && (MARKUP_IsVerticalEnough(item) || MARKUP_IsHorizontalEnough(item))) return 0x8000000;
    // Position in this list decides, not bit size: flags 0x20800000 give 0x800000.
    static constexpr uint32_t kOrder[] = {0x1000000u, 0x800000u, 0x20000000u, 0x400000u, 0x40000000u,
                                          0x80000u,   0x40000u,  0x20000u,    0x8000u,   0x4000u};
    for (uint32_t bit : kOrder)
        if ((f & bit) != 0) return static_cast<int32_t>(bit);
    return static_cast<int32_t>(f & 0x10000u);
}
