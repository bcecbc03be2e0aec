// The table of resident stream units. This is the least form the engine core
// needs of it: the slots with their id, load state and name, and the lookup of a
// loaded unit by id. Loading, dumping and the rest of the slot belong to the
// streaming code.
#pragma once
#include <cstdint>

#include "core/math/vector.h"

constexpr int32_t kStreamUnitSlotCount = 32;

// Load states of a slot.
constexpr uint8_t kStreamUnitFree = 0;
constexpr uint8_t kStreamUnitLoading = 1;
constexpr uint8_t kStreamUnitLoaded = 2;
constexpr uint8_t kStreamUnitFreeing = 4;

struct StreamUnit {
    int32_t unitId = -1;
    uint8_t loadState = kStreamUnitFree;
    uint8_t overlayHold = 0;
    uint16_t flags = 0;
    void* level = nullptr;
    // Unit name without path or extension.
    char name[120] = {};
};

// Slot index (0 .. 31) of the fixed table; null outside it.
StreamUnit* STREAM_GetUnitSlot(int32_t index);
// The loaded slot with this unit id (visited in slot order), or null.
StreamUnit* STREAM_GetStreamUnitWithID(int32_t id);

// The level record of the loaded slot with this unit id, or null.
void* STREAM_GetLevelWithID(int32_t id);

// No height-field value at a point.
constexpr float kNoHeightField = -8000000.0f;
// The terrain height under a point: the level's own height field first, then
// the other loaded units' (the larger of the two when both cover it). Least
// form: levels carry no height fields yet, so it is always kNoHeightField.
float STREAM_SampleUnitHeightField(const void* level, const qel::Vector3& point);
