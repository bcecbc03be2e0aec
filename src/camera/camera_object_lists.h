// The records of the target's object data that the player cameras index:
// the game camera's force sets, angle records and antics, and the combat and
// vehicle cameras' angle-controller definitions. The object data check has
// found every list inside its object, so a record is an index inside its
// count; an index outside gives none.
#pragma once
#include <algorithm>
#include <cstdint>

#include "camera/camera_angles.h"
#include "camera/camera_settings.h"
#include "game/player/player_object_data.h"

// Record `index` of one of the object data's camera lists, or null.
template <class T>
const T* CAMERA_ObjectListRecord(const PlayerCameraList<T>& list, int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= list.count || list.records.IsNull()) return nullptr;
    return &list.records.Get()[index];
}

// What a force set of the object data may read its forces over: the check
// has found its first eight inside the object.
inline CameraDataSpan CAMERA_ObjectForceSpan(const CameraForceSetRecord& record) {
    if (record.forces.IsNull()) return CameraDataSpan();
    const uint32_t used = std::min<uint32_t>(record.forceCount, kMaxForces);
    return CameraDataSpan(record.forces.Get(), used * static_cast<uint32_t>(sizeof(CameraForceRecord)));
}
