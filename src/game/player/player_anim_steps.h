// The entry routine of random anim targets: an entry is a count followed by
// that many 28-byte animation-step records, applied to a processor in order.
#pragma once
#include <cstdint>

class AnimProcessor;

// One animation step; its fields are read by the step itself.
struct AnimStepRecord {
    uint8_t bytes[28];
};
static_assert(sizeof(AnimStepRecord) == 28);

// The head of an entry; the records follow it directly.
struct AnimStepEntry {
    int32_t count;
};
static_assert(sizeof(AnimStepEntry) == 4);

inline const AnimStepRecord* AnimStepRecords(const AnimStepEntry* entry) {
    return reinterpret_cast<const AnimStepRecord*>(entry + 1);
}

// Applies one record to the processor. Steps do nothing yet.
void ApplyAnimStepRecord(AnimProcessor* processor, const AnimStepRecord& record);

// Applies every record of the entry in order; returns how many were applied
// (0 for a null processor or entry, or a count of 0 or less).
int32_t PLAYER_ApplyAnimStepEntry(AnimProcessor* processor, const AnimStepEntry* entry);

// The routine random anim targets call with one of their entries.
void ApplyAnimStepRecords(AnimProcessor* processor, const void* entry);

// Makes ApplyAnimStepRecords the anim targets' entry routine (at game
// initialisation, with the player class handlers).
void PLAYER_InstallAnimTargetRoutine();
