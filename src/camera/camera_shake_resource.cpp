#include "camera/camera_shake_resource.h"

void RegisterCameraShakeResourceType(CameraShakeResourceTypeHandler* handler) {
    RegisterResourceTypeHandler(kCameraShakeResourceType, handler);
}
