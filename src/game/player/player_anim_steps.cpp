/*
 * Passes the records behind an entry's count to the step function one by one. The installed
 * routine is an untyped wrapper that drops the returned count.
 */
#include "game/player/player_anim_steps.h"

#include "anim/anim_target.h"

void ApplyAnimStepRecord(AnimProcessor*, const AnimStepRecord&) {}

int32_t PLAYER_ApplyAnimStepEntry(AnimProcessor* processor, const AnimStepEntry* entry) {
    if (processor == nullptr || entry == nullptr || entry->count <= 0) return 0;
    // Records begin 4 bytes into the entry, so record 1 is at byte 32.
    const AnimStepRecord* records = AnimStepRecords(entry);
    for (int32_t i = 0; i < entry->count; ++i) ApplyAnimStepRecord(processor, records[i]);
    return entry->count;
}

void ApplyAnimStepRecords(AnimProcessor* processor, const void* entry) {
    PLAYER_ApplyAnimStepEntry(processor, static_cast<const AnimStepEntry*>(entry));
}

void PLAYER_InstallAnimTargetRoutine() { ANIM_SetTargetEntryRoutine(&ApplyAnimStepRecords); }
