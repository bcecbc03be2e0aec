// Four records of 16 slots each, shared by the input code with the engine
// core, streaming, the UI screens and the sound layer. Before main every slot
// is empty (words and flags 0) with index -1, and each record's trailing word
// is 0 (constant-initialised). Main thread only.
#pragma once
#include <cstdint>

struct SharedSlotEntry {
    uint32_t words[2] = {};
    uint8_t flags[2] = {};
    int32_t index = -1;
};

struct SharedSlotRecord {
    static constexpr int32_t kSlotCount = 16;
    SharedSlotEntry slots[kSlotCount];
    uint32_t word = 0;
};

constexpr int32_t kSharedSlotRecordCount = 4;
// The record of an index; null outside 0..3.
SharedSlotRecord* INPUT_GetSharedSlotRecord(int32_t index);
