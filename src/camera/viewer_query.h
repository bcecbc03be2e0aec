// Queries against the camera that views an instance.
#pragma once

#include "core/math/vector.h"

struct Instance;

namespace qel {

// The point in the view space of the camera that views the instance.
void TransformPointByViewerCamera(Vector3& out, const Instance* instance, const Vector3& p);

}  // namespace qel
