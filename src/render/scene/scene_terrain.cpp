/*
 * Draws a whole terrain in one call, giving each node the same input. One input is built with a
 * mask bit for each non-null light, then copied once per node. Bit i follows the light's table
 * index, so a null entry leaves a gap instead of shifting later lights.
 */
#include "render/scene/scene_terrain.h"

#include <algorithm>
#include <vector>

#include "render/backend/pc_light.h"
#include "render/backend/pc_render_terrain.h"

namespace qel {

void SCENE_DrawTerrain(IRenderTerrain* terrain, PCRenderLight* const* lights, int32_t lightCount,
                       const Matrix4* world) {
    if (!terrain) return;
    const uint32_t nodes = terrain->GetNodeCount();
    if (nodes == 0) return;
    const int32_t count = std::clamp(lightCount, 0, static_cast<int32_t>(PCRenderTerrain::kMaxLights));
    TerrainNodeInput all{};
    all.visible = 1;
    all.shadowKeyMask = 0xF;
    for (int32_t i = 0; i < count; ++i) {
        if (!lights || !lights[i]) continue;
        all.lightMask[i >> 6] |= uint64_t{1} << (i & 63);
        if (lights[i]->CastsShadows()) all.shadowMask[i >> 6] |= uint64_t{1} << (i & 63);
    }
    const std::vector<TerrainNodeInput> inputs(nodes, all);
    terrain->Draw(lights, count, world, inputs.data(), false);
}

}  // namespace qel
