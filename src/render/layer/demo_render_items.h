// Ids of the demo data the render layer draws until levels bring their own:
// the demo data builder writes its files with these ids and names.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/math/matrix.h"

namespace demo_render {

// Data items of the "shaderlib" bank.
inline constexpr uint32_t kOmniLightItem = 0x0701;
inline constexpr uint32_t kSpotLightItem = 0x0702;
inline constexpr uint32_t kEnvironmentItem = 0x0703;

// The demo model's file (beside the banks): its texture and model, and a
// quarter-size copy of the model drawn with a shadow-casting material.
inline constexpr const char* kModelFile = "demo_model.res";
inline constexpr uint32_t kModelTexture = 0x0710;
inline constexpr uint32_t kModel = 0x0711;
inline constexpr uint32_t kCasterModel = 0x0725;

// Where the demo's pictures are taken from: the demo game camera once it has
// settled 900 behind and above the hero standing at its start (the distance
// its settings' mode entry gives it on foot), looking at the point 150 above
// the hero's root. The demo's pieces (the square and its
// cells, the lights, the terrain, the caster) are laid out in the axes the
// graphics device sees from this camera (x right, y up on the screen, z
// forward, the eye at the origin) and placed in the world through
// DemoViewDeviceFrame, so each stands where the picture shows it.
inline constexpr float kViewPosition[3] = {0.0f, 678.3178f, 346.3613f};
inline constexpr float kViewTarget[3] = {0.0f, -200.0f, 150.0f};
// That camera's matrix: rows right, down, forward (toward the target, world
// up giving the roll) and position.
inline qel::Matrix4 DemoViewFrame() {
    float f[3] = {kViewTarget[0] - kViewPosition[0], kViewTarget[1] - kViewPosition[1],
                  kViewTarget[2] - kViewPosition[2]};
    const float fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f) v /= fl;
    // side = up x forward, up = forward x side, down = -up, right = down x forward.
    float side[3] = {-f[1], f[0], 0.0f};
    const float sl = std::sqrt(side[0] * side[0] + side[1] * side[1]);
    side[0] /= sl;
    side[1] /= sl;
    const float up[3] = {f[1] * side[2] - f[2] * side[1], f[2] * side[0] - f[0] * side[2],
                         f[0] * side[1] - f[1] * side[0]};
    const float down[3] = {-up[0], -up[1], -up[2]};
    const float right[3] = {down[1] * f[2] - down[2] * f[1], down[2] * f[0] - down[0] * f[2],
                            down[0] * f[1] - down[1] * f[0]};
    qel::Matrix4 m = qel::kMatrix4Identity;
    for (int k = 0; k < 3; ++k) {
        m.m[0][k] = right[k];
        m.m[1][k] = down[k];
        m.m[2][k] = f[k];
        m.m[3][k] = kViewPosition[k];
    }
    return m;
}

// The same camera as the graphics device takes it: rows right, up,
// forward and position (the game camera's down row turned round, as the
// views hand every game camera to the device).
inline qel::Matrix4 DemoViewDeviceFrame() {
    qel::Matrix4 m = DemoViewFrame();
    for (int k = 0; k < 3; ++k) m.m[1][k] = -m.m[1][k];
    return m;
}

// Where the demo's shadow falls: the demo square's centre stands at this
// depth along the view and this far right of its axis (so the hero, in the
// middle of the picture, stands clear of it), with its portal and corridor;
// the start unit's spot stands this high above the camera, aimed at it, and
// the caster halfway between them (in the picture straight above the
// square's centre).
inline constexpr float kSquareDepth = 50.0f;
inline constexpr float kSquareAcross = 15.0f;
inline constexpr float kSquareHeight = 20.0f;

// The demo terrain's resources (the start unit's file carries them; its
// cell "main" places the terrain).
inline constexpr uint32_t kTerrain = 0x0720;
inline constexpr uint32_t kTerrainTexture = 0x0721;
inline constexpr uint32_t kTerrainMaterial = 0x0722;
inline constexpr uint32_t kTerrainVertexLibrary = 0x0723;

// Shader libraries and materials of the "shaderlib" bank: the lit pixel
// library of the demo material, and the demo material as a shadow caster.
inline constexpr uint32_t kLitPixelLibrary = 0x0724;
inline constexpr uint32_t kCasterMaterial = 0x0726;

// The start unit's water terrain: a strip left of the demo terrain's, whose
// material marks a water reflection plane and is never drawn itself.
inline constexpr uint32_t kWaterTerrain = 0x0727;

}  // namespace demo_render
