#include "camera/spline_cameras.h"

#include "data/stream/stream_unit.h"

const uint8_t* CAMERA_FindSplineRecord(int32_t unitId, int32_t index) {
    const StreamUnit* unit = unitId >= 0 ? STREAM_GetStreamUnitWithID(unitId) : nullptr;
    if (unit == nullptr || unit->level == nullptr || index < 0) return nullptr;
    const LevelList<CameraSplineRecord> splines = LevelRecord_CameraSplines(unit->level, unit->levelSize);
    if (static_cast<uint32_t>(index) >= splines.count || splines.first.IsNull()) return nullptr;
    return reinterpret_cast<const uint8_t*>(&splines.first.Get()[index]);
}

const uint8_t* AutoSplineCamera::CurrentSplineRecord() const {
    const auto unit = static_cast<int16_t>(m_spline & 0xFFFFu);
    const auto index = static_cast<int16_t>(m_spline >> 16);
    if (unit < 0 || index < 0) return nullptr;
    return CAMERA_FindSplineRecord(unit, index);
}
