// The water surfaces of the loaded units and the two looks they give a view:
// the under-water look while the camera is in (or just above) a surface's
// water, and the blurred distortion of surfaces seen from above. Each drawn
// into small targets of its own and composited with screen quads. Main
// thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "core/math/matrix.h"
#include "core/math/vector.h"

class BasicRenderMesh;
class Player;
struct Instance;
struct LevelWaterSurface;
struct StreamUnit;

namespace qel {

class IRenderTarget;

// What a surface keeps between views.
struct WaterSurfaceRenderer {
    const LevelWaterSurface* definition = nullptr;
    BasicRenderMesh* mesh = nullptr;   // its own arrays; freed through the deferred-release list
    uint32_t instanceId = 0;           // the instance a moving surface takes its place from
    Instance* volume = nullptr;        // its water volume (per view for one that follows the player)
    float fade = 0.0f;
    Vector3 boxMin;                    // offsets around its position
    Vector3 boxMax;
    bool visible = false;              // seen from above wherever the camera is
    Matrix4 placement;                 // where its mesh was last drawn from above
    bool placed = false;
};

struct WaterSurfaceListEntry {
    const LevelWaterSurface* definition = nullptr;
    WaterSurfaceRenderer* renderer = nullptr;
    StreamUnit* unit = nullptr;
};

// One entry for each water-surface definition of the unit's level data
// (none for a record that ends before its list); returns how many.
int32_t WATER_AddUnitSurfaces(StreamUnit* unit);
// The unit's entries go, their meshes through the deferred-release list;
// returns how many.
int32_t WATER_ReleaseUnitSurfaces(const StreamUnit* unit);
const std::vector<WaterSurfaceListEntry>& WATER_SurfaceList();
// The entries the last distortion pass drew (emptied and refilled by each
// pass; one of the render layer's per-frame arrays).
std::vector<const WaterSurfaceListEntry*>& WATER_ShownSurfaces();
// Every entry goes (level change, tests).
void WATER_ClearSurfaceList();

// The unit offset of the entry being drawn, set by the passes before they use it.
void WATER_SetCurrentUnitOffset(const StreamUnit* unit);
// The definition's position plus the current unit offset; a surface that
// is not static stands at its instance's position instead, while it has one.
Vector3 WaterSurfacePosition(const WaterSurfaceRenderer& surface);
// Whether the player's camera lies inside the surface's box (its position
// plus the minimum and maximum offsets).
bool WaterSurfaceCameraInBox(const WaterSurfaceRenderer& surface, const Player* player);

// The surface mesh's block of ten 4-float vectors, in this order: 0 colour
// (r, g, b, a), 1 shader values 0-3, 2 shader values 4-7, 3 camera position
// (w 1), 4 surface position (w the top), 5 (depth fraction, near-surface
// factor, fade, bottom), 6 box minimum, 7 box maximum, 8 the unit offset,
// 9 (near fade, far fade, 0, 0). The primitive carries the first eight; the
// last two are the target scene's constants 14 and 15.
inline constexpr int32_t kWaterSurfaceParameterVectors = 10;
inline constexpr int32_t kWaterSurfaceSceneConstants = 14;
struct WaterSurfaceParameters {
    float v[kWaterSurfaceParameterVectors][4];
};
void BuildWaterSurfaceParameters(WaterSurfaceParameters& out, const WaterSurfaceRenderer& surface,
                                 const Vector3& camera, float depthFraction, float nearSurfaceFactor);

// Depth fraction of a camera height between a surface's bottom and top,
// 0..1; a surface whose top is not above its bottom gives 1 at or above
// the top and 0 below it.
float WaterDepthFraction(float cameraHeight, float bottom, float top);

// The under-water look of one static surface of the current unit, while the
// near-water flag is set; returns whether the tint was drawn.
bool WaterSurface_DrawUnderWaterView(WaterSurfaceRenderer& surface, const WaterSurfaceListEntry& entry,
                                     const Instance* instance);
// The surfaces seen from above, blurred and composited; returns how many
// were drawn (no blur and no composite without one).
int32_t DrawWaterDistortion(const Instance* instance);

// What the passes did since start (tests and traces read these).
struct WaterPassCounts {
    uint64_t underWaterViews = 0;   // tints drawn
    uint64_t surfaceMeshes = 0;     // surface meshes drawn into a target
    uint64_t distortions = 0;       // distortion passes with a surface drawn
    uint64_t blurs = 0;             // blur passes (two quads each)
    uint64_t composites = 0;        // composite quads
};
const WaterPassCounts& WATER_GetPassCounts();
// The 50 x 50 target and the two 25 x 25 ones (null until first use).
IRenderTarget* WATER_Target(int32_t index);
// The device went: the targets went with it.
void WATER_ForgetTargets();
// The nearest surface's two values, kept for the next view.
const float* WATER_KeptValues();

}  // namespace qel
