#include "camera/spline_cameras.h"

const uint8_t* CAMERA_FindSplineRecord(int32_t, int32_t) { return nullptr; }

const uint8_t* AutoSplineCamera::CurrentSplineRecord() const {
    const auto unit = static_cast<int16_t>(m_spline & 0xFFFFu);
    const auto index = static_cast<int16_t>(m_spline >> 16);
    if (unit < 0 || index < 0) return nullptr;
    return CAMERA_FindSplineRecord(unit, index);
}
