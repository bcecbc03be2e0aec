// The scene's terrain walk in its least form: no visibility test yet, so every
// node of a terrain is visible and touched by every light of the table.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"

namespace qel {

class IRenderTerrain;
class PCRenderLight;

// Draws `terrain` into the current scene with one input per node: visible,
// the light masks naming every light of `lights` (at most 128), the shadow
// masks naming those of them that cast shadows, every light view allowed.
void SCENE_DrawTerrain(IRenderTerrain* terrain, PCRenderLight* const* lights, int32_t lightCount,
                       const Matrix4* world);

}  // namespace qel
