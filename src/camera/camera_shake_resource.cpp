/*
 * Ends shakes whose data-table item is built or removed, resolving the id to the data pointer that
 * running slots hold.
 */
#include "camera/camera_shake_resource.h"

#include "camera/camera_shakes.h"
#include "data/res/dtp_data_section.h"

void CameraShakeResourceTypeHandler::EntryLoaded(int32_t id) {
    if (id > 0) CAMERA_FreeShakeSlots(DTP_GetLoadedData(static_cast<uint32_t>(id)));
}

void CameraShakeResourceTypeHandler::EntryGoingAway(int32_t id) {
    // Needs the data still to be found: a null pointer frees nothing.
    if (id > 0) CAMERA_FreeShakeSlots(DTP_GetLoadedData(static_cast<uint32_t>(id)));
}

void RegisterCameraShakeResourceType(CameraShakeResourceTypeHandler* handler) {
    RegisterResourceTypeHandler(kCameraShakeResourceType, handler);
}
