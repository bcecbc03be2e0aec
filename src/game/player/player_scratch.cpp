/*
 * Hands out move records from one fixed global array, reads fields out of raw table entries by
 * index, and starts timed values from the game clock. The ring's cursor is shared by all callers,
 * so a record is overwritten after 32 further allocations, whoever makes them.
 */
#include "game/player/player_scratch.h"

#include <cstring>

#include "core/tracker/game_tracker.h"

namespace {

ScratchMoveRecord s_ring[kScratchRingRecords];
int32_t s_next = 0;

// The sign test comes first because a negative index cast to unsigned would become a huge one.
bool Inside(const PerIndexTable& table, int32_t i) {
    return table.entries != nullptr && i >= 0 && static_cast<uint32_t>(i) < table.count;
}

// Copied bytewise, since a byte table promises no alignment for an int32_t read.
int32_t LoadWord(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

ScratchMoveRecord* ScratchRing_AllocMoveRecord(Instance* instance, float value, const qel::Vector3& vector,
                                               uint32_t word) {
    if (s_next < 0 || s_next >= kScratchRingRecords) s_next = 0;
    ScratchMoveRecord* record = &s_ring[s_next++];
    record->instance = instance;
    record->value = value;
    record->vector = vector;
    record->word = word;
    return record;
}

void PerIndexRecord_GetTriple(const PerIndexTable& table, int32_t* a, int32_t* b, uint8_t* c, int32_t i) {
    const uint8_t* entry = Inside(table, i) ? table.entries + static_cast<size_t>(i) * kPerIndexEntrySize : nullptr;
    if (a != nullptr) *a = entry != nullptr ? LoadWord(entry) : 0;
    if (b != nullptr) *b = entry != nullptr ? LoadWord(entry + 4) : 0;
    if (c != nullptr) *c = entry != nullptr ? entry[8] : 0;
}

int32_t PerIndexRecord_GetWord(const PerIndexTable& table, int32_t i) {
    return Inside(table, i) ? LoadWord(table.entries + static_cast<size_t>(i) * kPerIndexEntrySize) : 0;
}

void TimedValue_Start(TimedValue& record, float ownerDefault, float ownerRate) {
    // A negative length matches neither branch and keeps the value it had.
    if (record.length == 0.0f) record.value = ownerDefault;
    else if (record.length > 0.0f) record.value += ownerRate;
    // A counter of 1000 gives a start of 30.
    record.startTime = static_cast<float>(static_cast<uint32_t>(gGT.gameTimeMs)) * 0.03f;
}
