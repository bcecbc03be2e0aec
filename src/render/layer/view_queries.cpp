#include "render/layer/view_queries.h"

#include <cmath>

namespace {
RenderViewState s_view;
}

RenderViewState& GetRenderViewState() { return s_view; }

qel::Matrix4 GetInstanceViewMatrix(const Instance*) { return s_view.view; }

float GetInstanceViewProjectionScale(const Instance*) {
    if (!(s_view.projection != 0.0f) || !std::isfinite(s_view.projection)) return 0.0f;
    return 192.0f / s_view.projection;
}

float GetAspectCorrection() {
    if (!(s_view.displayAspect > 0.0f) || !std::isfinite(s_view.displayAspect)) return 1.0f;
    return (4.0f / 3.0f) / s_view.displayAspect;
}

bool IsViewUnderWater(const Instance*) { return s_view.cameraUnderWater; }

ViewScreenPoint ProjectWorldPointToScreen(const Instance* viewer, const qel::Vector3& world) {
    qel::Vector3 local;
    qel::Matrix4TransformPoint(local, GetInstanceViewMatrix(viewer), world);
    ViewScreenPoint point;
    point.depth = local.z;
    if (local.z > 0.0f) {
        // The inverse of the screen-to-view step the weather code uses: the
        // focal scale over depth, x widened by the aspect correction.
        const float k = GetInstanceViewProjectionScale(viewer) / local.z;
        point.x = local.x * k * GetAspectCorrection();
        point.y = local.y * k;
    } else {
        point.x = local.x;
        point.y = local.y;
    }
    return point;
}

int32_t GetPlayerCameraStateCode(int32_t) { return -1; }
