// Two global tables the player's targeting clears when it is made: the
// target records (weak references to what it tracked) and the direction
// quads (four records of three directions each, a quarter turn apart).
#pragma once
#include <cstdint>

namespace qel {
struct WeakRefSlot;
}

struct TargetRecord {
    qel::WeakRefSlot* slot = nullptr;   // a counted hold, or null
    uint8_t bytes[8] = {};
    float vector[4] = {};
    int32_t word = 0;
    float values[2] = {};
};
inline constexpr int32_t kTargetRecords = 5;
TargetRecord* TargetRecordTable();
// Each record's hold is dropped (its slot freed at count 0); the slot
// pointer, the vector and the word become 0 and the two floats 0.0.
void TargetRecordTable_Reset();

struct DirectionQuad {
    int32_t word = 0;
    float directions[3][2] = {};
};
struct DirectionQuadTableRecord {
    int32_t first = 0;
    int32_t state[21] = {};
    DirectionQuad quads[4];
    int32_t last = 0;
};
DirectionQuadTableRecord& DirectionQuadTable();
// With a = i x pi/2 and b = pi/4, in single precision: the word 0 and the
// directions (-sin(a + b), -cos(a + b)), (-sin a, -cos a), (-sin(a - b),
// -cos(a - b)).
void DirectionQuad_Init(DirectionQuad* record, int32_t i);
// Every quad from its index; the state words, the last and the first word 0.
void DirectionQuadTable_Reset();
