#include "camera/camera_view.h"

// No camera modes exist yet, so no camera views any instance.
qel::Matrix4 CAMERA_GetInstanceCurrentViewMatrix(const Instance*) { return qel::kMatrix4Identity; }
