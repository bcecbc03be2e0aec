// Small shared records of the player code: the ring of scratch move records,
// and the per-index table reads.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct Instance;

// One move record of the scratch ring: who, a value, a vector and a word.
struct ScratchMoveRecord {
    Instance* instance = nullptr;
    float value = 0.0f;
    qel::Vector3 vector;
    uint32_t word = 0;
};
inline constexpr int32_t kScratchRingRecords = 32;
// The next record of the global ring (back to the first after the last),
// filled; valid until the ring comes round again.
ScratchMoveRecord* ScratchRing_AllocMoveRecord(Instance* instance, float value, const qel::Vector3& vector,
                                               uint32_t word);

// A table of 544-byte entries read by index: two words (bytes 0 and 4) and a
// byte (8), or the first word. An index outside the count (or no table)
// reads 0 for each.
inline constexpr uint32_t kPerIndexEntrySize = 544;
struct PerIndexTable {
    const uint8_t* entries = nullptr;
    uint32_t count = 0;
};
void PerIndexRecord_GetTriple(const PerIndexTable& table, int32_t* a, int32_t* b, uint8_t* c, int32_t i);
int32_t PerIndexRecord_GetWord(const PerIndexTable& table, int32_t i);

// A value that runs for a length of time from its start.
struct TimedValue {
    float length = 0.0f;
    float value = 0.0f;
    float startTime = 0.0f;
};
// Starts it: a zero length takes `ownerDefault` (the owner player's data) as
// its value, a positive one adds `ownerRate` (the owner's rate term) to it;
// the start is the game's tick counter (gGT.gameTimeMs, unsigned) x 0.03.
void TimedValue_Start(TimedValue& record, float ownerDefault, float ownerRate);
