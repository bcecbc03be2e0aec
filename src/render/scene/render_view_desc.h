// The description of one view: where on the target it goes, the projection,
// the camera, the clear and a clip plane. The render layer fills one per view;
// the render device's scenes keep a copy.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

namespace qel {

struct RenderViewDesc {
    float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // left, top, width, height: fractions of the target
    float depthRange[2] = {0.0f, 1.0f};            // device depth range
    float nearPlane = 1.0f;
    float farPlane = 100.0f;
    float fieldOfView = 0.0f;  // vertical, radians; 0 or less: orthographic
    float aspect = 1.0f;       // width / height
    float parallelWidth = 1.0f;
    float parallelHeight = 1.0f;
    Matrix4 camera;          // rows right, up, forward, position
    Matrix4 previousCamera;  // the camera of the view begun before
    int32_t clearMode = 3;   // 1 colour, 2 depth and stencil, 3 all, else nothing
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // red, green, blue, alpha
    uint32_t stencilClear = 0;
    uint8_t firstFlag = 0;
    uint8_t clipPlaneEnabled = 0;
    uint8_t alphaPass = 0;  // draws the alpha-channel list; the colour clear keeps alpha 0
    float clipPlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};  // n.x + d = 0, world space

    void Init() { *this = RenderViewDesc{}; }
    void CopyFrom(const RenderViewDesc& other) { *this = other; }
    bool IsOrthographic() const { return !(fieldOfView > 0.0f); }
};

}  // namespace qel
