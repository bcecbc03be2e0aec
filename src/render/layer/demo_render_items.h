// Ids of the demo data the render layer draws until levels bring their own:
// the demo data builder writes its files with these ids and names.
#pragma once
#include <cstdint>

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

// Where the demo's shadow falls: the demo square's centre stands at this
// depth along the view; the start unit's spot stands this high above the
// camera, aimed at it, and the caster halfway between them.
inline constexpr float kSquareDepth = 50.0f;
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
