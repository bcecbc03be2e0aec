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
