/*
 * Fetches the instance's current view matrix anew on each call and transforms the point with it,
 * keeping nothing between calls.
 */
#include "camera/viewer_query.h"

#include "camera/camera_view.h"
#include "core/math/matrix.h"

namespace qel {

void TransformPointByViewerCamera(Vector3& out, const Instance* instance, const Vector3& p) {
    const Matrix4 view = CAMERA_GetInstanceCurrentViewMatrix(instance);
    Matrix4TransformPoint(out, view, p);
}

}  // namespace qel
