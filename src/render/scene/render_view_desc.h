// The description of one view: where on the target it goes, the projection,
// the camera, the clear and a clip plane. The render layer fills one per view;
// the render device's scenes and the scene keep a copy, and the scene builds
// its view volume from it. The defaults are those of a fresh record.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

namespace qel {

struct RenderViewDesc {
    float viewport[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // left, top, width, height: fractions of the target
    float depthRange[2] = {0.0f, 1.0f};            // device depth range; the scene only copies it
    float nearPlane = 1.0f;
    float farPlane = 100.0f;
    // Vertical, radians. The device draws 0 or less orthographic; the view
    // volume is parallel at exactly 0 only.
    float fieldOfView = 0.0f;
    float aspect = 1.0f;       // width / height
    float parallelWidth = 1.0f;  // full width and height of a parallel view
    float parallelHeight = 1.0f;
    Matrix4 camera;          // the view matrix: rows right, up, forward, position
    Matrix4 previousCamera;  // the camera of the view begun before; the scene only copies it
    int32_t clearMode = 3;   // 1 colour, 2 depth and stencil, 3 all, else nothing
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // red, green, blue, alpha
    uint32_t stencilClear = 0;
    uint8_t firstFlag = 0;
    uint8_t clipPlaneEnabled = 0;
    // Set on the copy with which the render layer begins a view's device
    // scene, clear on reflection views: the device then also draws the
    // alpha-channel list, and its colour clear keeps alpha 0.
    uint8_t alphaPass = 0;
    // n.x + d = 0 in world space; the view volume's n.x = w form is (n, -d).
    float clipPlane[4] = {0.0f, 0.0f, 1.0f, 0.0f};

    void Init() { *this = RenderViewDesc{}; }
    void CopyFrom(const RenderViewDesc& other) { *this = other; }
    bool IsOrthographic() const { return !(fieldOfView > 0.0f); }
};

}  // namespace qel
