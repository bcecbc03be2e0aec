#include "data/stream/stream_unit.h"

namespace {
StreamUnit s_streamUnits[kStreamUnitSlotCount];
}

StreamUnit* STREAM_GetUnitSlot(int32_t index) {
    return (index >= 0 && index < kStreamUnitSlotCount) ? &s_streamUnits[index] : nullptr;
}

StreamUnit* STREAM_GetStreamUnitWithID(int32_t id) {
    for (StreamUnit& unit : s_streamUnits) {
        if (unit.loadState == kStreamUnitLoaded && unit.unitId == id) return &unit;
    }
    return nullptr;
}

void* STREAM_GetLevelWithID(int32_t id) {
    StreamUnit* unit = STREAM_GetStreamUnitWithID(id);
    return unit ? unit->level : nullptr;
}

float STREAM_SampleUnitHeightField(const void*, const qel::Vector3&) { return kNoHeightField; }
