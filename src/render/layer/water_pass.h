// The screen effects added after the scene drew a view: the water look
// (under-water tint while the camera is in or just above a water volume),
// the one-pixel sample pass, and the level's screen overlay quad. All draw
// textured quads through DrawScreenQuad. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "render/layer/basic_render_mesh.h"

struct Instance;
class Player;
struct StreamUnit;

namespace qel {

class IRenderTarget;
class PCBaseTexture;
class PCMaterial;
struct NGAPrimitiveParams;
struct RenderViewDesc;

// The device's sort depth of a screen quad is its depth offset plus this.
inline constexpr float kScreenQuadSortDepth = -300000.0f;
inline constexpr uint32_t kViewSpaceQuadFlags = 0x20640;        // a strip, no culling, on top, no depth pass
inline constexpr uint32_t kScreenSpaceQuadFlags = 0x10020640;   // the same without a matrix

// The four strip vertices of a screen quad and its world matrix; returns the
// primitive flags. View space: at z = near + 0.01 + depthOffset, 10% larger
// than the frustum there, placed by the view's camera. Screen space: (0, 0)
// to (1, 1) at depth 0.01 + depthOffset, identity. Texture coordinates run
// 0..1 across the quad.
uint32_t BuildScreenQuad(BasicRenderMesh::DrawVertex out[4], Matrix4& world, const RenderViewDesc& view,
                         float depthOffset, bool viewSpace);
// Draws one screen quad with the material and parameter block in the
// device's current scene; nothing without a scene (or a material).
void DrawScreenQuad(PCMaterial* material, const NGAPrimitiveParams* params, float depthOffset, bool viewSpace);

// The level's screen overlay, reset at level start.
struct LevelScreenOverlay {
    uint32_t materialId = 0;  // render resource id, looked up when drawn (0 = none)
    float intensity = 0.0f;
    float position[2] = {};
    uint32_t colour = 0;      // ARGB
    uint8_t flags = 0;        // bit 0: the second value is used
    float values[8] = {};
};
LevelScreenOverlay& RENDER_GetLevelOverlay();
void RENDER_ResetLevelOverlay();
// The level start: the overlay from the screen-overlay block of the unit the
// level starts in (none without a unit, level or block).
void RENDER_ResetLevelOverlay(const StreamUnit* unit);
// Drawn when its material is loaded and |intensity| >= 0.000001; returns whether.
bool DrawLevelOverlay();

// The water look's per-view state.
struct WaterViewState {
    bool nearWater = false;        // set per view; cleared when a unit loads
    float nearSurfaceFactor = 1.0f;
    float depthFraction = 1.0f;
};
WaterViewState& WATER_GetViewState();
// Above the water: a camera in a volume with a surface, more than 0 and less
// than 600 units above it, looking steeply down (tilt above 2 radians) is
// near the surface; `factor` = 1 - height / 600 then.
bool WATER_NearSurface(float heightAboveWater, float tilt, bool volumeHasSurface, float* factor);
// The per-view water pass for the first player: the ray meshes' free list,
// the rays the scene saw in this view (under_water_ray.h), the near-water state of this view, the under-water look of the current
// unit's static surfaces, and, while the camera is not near the water, the
// distortion of the surfaces seen from above (water_surfaces.h).
void DrawWaterSurfaces(const Player* player);

// The one-pixel sample pass and what it hands on (the texture rendered the
// frame before, so the pass never waits for the device).
struct SamplePassState {
    IRenderTarget* targets[2] = {};
    int32_t current = 0;              // this frame's target
    PCBaseTexture* handedTexture = nullptr;
    float handedStrength = 0.0f;
    uint64_t passes = 0;              // samples rendered since start
};
const SamplePassState& RENDER_GetSamplePassState();
// With the sample item held: the two 1 x 1 targets made when missing, this
// frame's rendered with the current unit environment's sample material,
// last frame's handed to the colour post effect with strength 2.5, the
// targets swapped. Without it: both released, null and 0 handed on.
void DrawSamplePass(const Instance* instance);
// The device went: the sample targets went with it.
void RENDER_ForgetSampleTargets();

}  // namespace qel
