// Under-water light rays: one column of light per solid cell of a unit's
// occupancy grid, drawn through a scene entity. A ray record (level data)
// gives the grid, the volume's frame and size and whether the ray uses the
// one shared mesh; rays of the same grid key share a cached mesh. Meshes the
// last ray let go of wait three frames on a free list, so a frame already
// submitted never reads a freed mesh. Main thread only.
#pragma once
#include <cstdint>

#include "core/math/matrix.h"
#include "render/layer/basic_render_mesh.h"
#include "render/scene/drawable.h"

struct LevelUnderWaterRay;
struct StreamUnit;

namespace qel {

class SceneEntity;
class UnderWaterRayDrawable;

// What a ray shares with the ray pass. The game's ray item extends it.
struct UnderWaterRayState {
    UnderWaterRayDrawable* drawable = nullptr;  // cleared when the drawable goes
    StreamUnit* unit = nullptr;                 // the unit whose cell group holds the entity
    SceneEntity* entity = nullptr;              // cleared when the entity lets go of the drawable
    uint8_t visible = 0;                        // the scene drew the ray this frame
};

class UnderWaterRayDrawable final : public IDrawable {
public:
    // Builds or borrows the ray's mesh; rays with their own mesh also get
    // their scene entity (when there is a world scene).
    UnderWaterRayDrawable(LevelUnderWaterRay* ray, UnderWaterRayState* state);
    ~UnderWaterRayDrawable() override;
    UnderWaterRayDrawable(const UnderWaterRayDrawable&) = delete;
    UnderWaterRayDrawable& operator=(const UnderWaterRayDrawable&) = delete;

    // The game lets go of a ray: its scene entity goes, and with `free` set
    // the drawable too. Null does nothing.
    static void Release(UnderWaterRayDrawable* drawable, int32_t free);

    // The entity lets go of the drawable.
    void Release() override;
    bool GetBoundingSphere(Vector4&, float&) override { return false; }
    bool GetBoundingBox(Vector4& minimum, Vector4& maximum) override;
    uint32_t GetDrawFlags() override { return 0; }
    uint32_t GetLightMask() override { return 4; }
    uint32_t GetViewMask() override { return 0xFFFFFFFFu; }
    // Marks the ray seen; the ray pass draws it.
    void Draw(const Matrix4& world, int32_t flag) override;

    // The matrix the mesh is drawn with: the mesh's unit grid (-1..+1 across,
    // 0..1 up) stretched over the ray volume, standing on its base.
    Matrix4 MeshMatrix() const;

    BasicRenderMesh* GetMesh() const { return m_meshPointer; }
    bool IsCached() const { return m_cached != 0; }
    bool UsesSharedMesh() const { return m_sharedMesh; }

    LevelUnderWaterRay* m_ray;
    BasicRenderMesh m_mesh;                  // kept empty: the mesh used lives in the cache or the ray system
    BasicRenderMesh* m_meshPointer = nullptr;
    int32_t m_gridSize = 0;
    float m_rayLength = 0.0f;
    Vector4 m_boundsMin;
    Vector4 m_boundsMax;
    Vector4 m_halfHeight;                    // from the volume's base to its middle
    UnderWaterRayState* m_state;
    int32_t m_zero[2] = {};
    uint8_t m_registered = 0;
    uint8_t m_cached = 0;
    float m_fade[2] = {1.0f, 1.0f};
    Matrix4 m_transform = kMatrix4Identity;  // the entity's matrix: where the ray is drawn

private:
    void BuildRayMesh();
    void BuildSharedRayMesh();
    void ComputeBounds();
    void RegisterEntity();

    bool m_sharedMesh = false;
    int32_t m_key = -1;   // the grid key the mesh was taken under
};

// The effect object of a ray (its particles and sound). The game places it
// again when the ray's unit moves, and stops and releases it when the unit goes.
class UnderWaterRayEffect {
public:
    virtual ~UnderWaterRayEffect() = default;
    virtual void SetPlacement(const Matrix4& placement) = 0;
    virtual void Stop(int32_t mode) = 0;
    // The effect is gone after this call.
    virtual void Release() = 0;
};

// The script type's way to make a ray's drawable.
UnderWaterRayDrawable* RAY_CreateDrawable(LevelUnderWaterRay* ray, UnderWaterRayState* state);

// The mesh cache: 8 entries of {key, mesh, use count}.
inline constexpr int32_t kRayMeshCacheEntries = 8;
enum RayCacheResult : int32_t { kRayCacheFound = 0, kRayCacheNew = 1, kRayCacheNone = 2 };
// Found: use count + 1. New: a free entry takes the key and a new empty mesh.
// None: key -1 or no free entry; `mesh` is left null.
int32_t RAY_AcquireCachedMesh(int32_t key, BasicRenderMesh** mesh);
// True when the caller must free the mesh (key -1, or the last user let go).
bool RAY_ReleaseCachedMesh(int32_t key);
// The use count of a key's entry, 0 when none holds it.
int32_t RAY_CachedMeshUses(int32_t key);

// The free list: meshes queued by released rays and the frame countdown
// (-1 idle). Each frame the ray pass steps it once; at 0 the meshes go.
void RAY_QueueMeshFree(BasicRenderMesh* mesh);
void RAY_StepFreeList(uint64_t frame);
int32_t RAY_FreeListCount();
int32_t RAY_FreeCountdown();

// The two flat 20 x 20 grid meshes, rebuilt at level start.
void RAY_RebuildGridMeshes();
BasicRenderMesh& RAY_GetGridMesh(int32_t index);
// The level-start reset: free list emptied (its meshes freed), countdown -1,
// grid meshes rebuilt, shared mesh to be built again, cache emptied.
void RAY_ResetForLevel();
// The one mesh shared-mesh rays draw with.
BasicRenderMesh& RAY_GetSharedMesh();

// Ray meshes built since start (own, cached and the shared one).
uint64_t RAY_MeshesBuilt();

// The ray pass of a view: every live ray the scene drew in this view is
// drawn with its mesh and its record's material in the device's current
// scene (parameter 0: the two fades, the ray length, the grid side) and its
// seen byte cleared. A ray without a material, mesh or triangles is not
// drawn. Returns the rays drawn.
int32_t RAY_DrawVisibleRays();
// Rays drawn since start.
uint64_t RAY_RaysDrawn();

}  // namespace qel
