/*
 * Looks up animation-set values through one installed index table, which is borrowed and not
 * copied, so it must outlive the lookups.
 */
#include "anim/anim_tables.h"

namespace {

const uint16_t* s_remap = nullptr;
int32_t s_remapCount = 0;
constexpr uint16_t kRemapNone = 0xFFFF;

}  // namespace

void ANIM_SetValueRemapTable(const uint16_t* table, int32_t count) {
    s_remap = table;
    // A null table gets count 0, so the range check alone keeps lookups off it.
    s_remapCount = table != nullptr && count > 0 ? count : 0;
}

int32_t AnimSet_GetRemappedValue(const AnimSetValues* record, int32_t index) {
    if (index < 0 || index >= s_remapCount) return 0;
    const uint16_t at = s_remap[index];
    if (at == kRemapNone || record == nullptr || record->values == nullptr || at >= record->count) return 0;
    return record->values[at];
}
