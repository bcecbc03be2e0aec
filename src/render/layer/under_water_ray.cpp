/*
 * Turns occupancy grids into ray meshes, hooks drawables to scene entities and draws the rays a
 * view has seen. One static RaySystem holds the key cache, the shared mesh, the delayed free list
 * and the live drawables. A ray with its own mesh borrows or builds it, works out its bounds and
 * registers its entity; a shared-mesh ray works out its bounds and builds the common mesh if that
 * is still to be done. Draw just sets a mark, which RAY_DrawVisibleRays later consumes. Meshes let
 * go of are deleted by RAY_StepFreeList, which needs to see changing frame numbers to make
 * progress.
 */
#include "render/layer/under_water_ray.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "data/stream/level_record.h"
#include "data/stream/stream_unit.h"
#include "render/backend/pc_primitive.h"
#include "render/layer/instance_drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"

namespace qel {

namespace {

// One slot of the mesh cache. Key -1 marks it free, which is why -1 can't be used as a real grid
// key; uses counts the rays that hold the mesh.
struct CacheEntry {
    int32_t key = -1;
    BasicRenderMesh* mesh = nullptr;
    int32_t uses = 0;
};

struct RaySystem {
    CacheEntry cache[kRayMeshCacheEntries];
    std::vector<BasicRenderMesh*> freeList;
    int32_t countdown = -1;
    // Starts at the largest value so that a first step with frame 0 is not taken for a repeat.
    uint64_t lastStepFrame = ~uint64_t{0};
    bool sharedBuilt = false;
    BasicRenderMesh sharedMesh;
    BasicRenderMesh gridMeshes[2];
    uint64_t meshesBuilt = 0;
    std::vector<UnderWaterRayDrawable*> live;   // every ray drawable, for the ray pass
    uint64_t raysDrawn = 0;
};

// Never destroyed: rays freed while the program exits still reach it.
RaySystem& System() {
    static RaySystem* system = new RaySystem;
    return *system;
}

// The two grid meshes: one width, two heights.
constexpr float kGridWidth = 2.0f;
constexpr float kGridHeights[2] = {2.0f, 1.0f};
constexpr int32_t kGridCells = 20;

// A column adds 9 vertices and 12 triangles; the shared mesh 2 points a
// grid point and 8 triangles a solid cell.
constexpr int32_t kColumnVertices = 9;
// Four walls of two triangles each plus a fan of four around the top's centre point; the column
// has no bottom face.
constexpr int32_t kColumnTriangles = 12;
constexpr int32_t kSharedCellTriangles = 8;
constexpr uint32_t kRandomMask = 0x7FFFFF;
constexpr float kRandomScale = 8388607.0f;
constexpr int32_t kFreeFrames = 3;

// A random height from 0 to 1 inclusive: the masked value is at most 8388607, which is also the
// divisor, and a float holds every integer up to that exactly.
float NextHeight() { return static_cast<float>(GlobalRandomGenerator().Next() & kRandomMask) / kRandomScale; }

// The grid's side and entries; the load checked that N entries lie inside.
int32_t GridSide(const LevelUnderWaterRay* ray, const uint8_t** entries) {
    *entries = nullptr;
    // A null ray, a null grid or a side of 0 or less gives 0 with null entries. The builders'
    // loops then run zero times, so the null pointer is never read.
    const uint8_t* grid = ray != nullptr ? ray->grid.Get() : nullptr;
    if (grid == nullptr) return 0;
    int32_t n = 0;
    std::memcpy(&n, grid, sizeof n);
    if (n <= 0) return 0;
    *entries = grid + kRayGridEntries;
    return n;
}

// Only the first byte of an entry decides. The index is 64 bits wide so that row * side + column
// cannot overflow for a large side.
bool Solid(const uint8_t* entries, int64_t index) { return entries[index * kRayGridEntrySize] != 0; }

// The cached entry holding `mesh` under `key` lets go of one use; true when
// the mesh must be freed: its last use went, or no entry holds it any more
// (a level-start reset forgot it while the ray lived).
bool ReleaseCachedMeshOf(int32_t key, const BasicRenderMesh* mesh) {
    if (key == -1) return true;
    for (CacheEntry& entry : System().cache) {
        // The mesh has to match as well as the key. After a level reset a new ray may have cached
        // another mesh under the same key, and an older ray must not take a use off that entry.
        if (entry.key != key || entry.mesh != mesh) continue;
        if (--entry.uses > 0) return false;
        entry = CacheEntry{};
        return true;
    }
    return true;
}

}  // namespace

UnderWaterRayDrawable::UnderWaterRayDrawable(LevelUnderWaterRay* ray, UnderWaterRayState* state)
    : m_ray(ray), m_state(state) {
    System().live.push_back(this);
    if (state != nullptr) state->drawable = this;
    if (ray != nullptr) {
        // Set before the mesh is built, because BuildRayMesh looks the cache up under this key.
        m_key = ray->gridKey;
        m_rayLength = ray->rayLength;
    }
    m_sharedMesh = ray != nullptr && (ray->flags & kUnderWaterRaySharedMesh) != 0;
    if (m_sharedMesh) {
        // The shared mesh belongs to the ray system, so the destructor leaves it alone. This
        // branch makes no scene entity.
        m_meshPointer = &System().sharedMesh;
        BuildSharedRayMesh();
    } else {
        BuildRayMesh();
    }
    m_registered = 1;
}

UnderWaterRayDrawable::~UnderWaterRayDrawable() {
    // A ray that found no cache slot passes -1 and so gives up its private mesh at once, even if
    // its grid key is valid. The mesh is queued instead of deleted, as submitted frames may still
    // read it.
    if (!m_sharedMesh && m_meshPointer != nullptr &&
        ReleaseCachedMeshOf(m_cached != 0 ? m_key : -1, m_meshPointer))
        RAY_QueueMeshFree(m_meshPointer);
    m_meshPointer = nullptr;
    std::vector<UnderWaterRayDrawable*>& live = System().live;
    // Without this the ray pass would go on to read a deleted drawable.
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

UnderWaterRayDrawable* RAY_CreateDrawable(LevelUnderWaterRay* ray, UnderWaterRayState* state) {
    return new UnderWaterRayDrawable(ray, state);
}

void UnderWaterRayDrawable::Release(UnderWaterRayDrawable* drawable, int32_t free) {
    if (drawable == nullptr) return;
    UnderWaterRayState* state = drawable->m_state;
    // A live entity still holds the drawable (its release clears the state's
    // entity): it lets go first, so it cannot release the drawable again.
    if (state != nullptr && state->entity != nullptr) {
        SceneEntity* entity = state->entity;
        state->entity = nullptr;
        entity->SetDrawable(nullptr);
        entity->Release();
    }
    // With free at 0 the drawable lives on: it stays in the live list and the state keeps pointing
    // to it, but its entity is gone.
    if (free == 0) return;
    if (state != nullptr) state->drawable = nullptr;
    delete drawable;
}

// The path taken when the entity lets go first. Both pointers in the state are cleared before the
// delete, so the state must still exist here, and the caller must not touch the drawable
// afterwards.
void UnderWaterRayDrawable::Release() {
    if (m_state != nullptr) {
        m_state->drawable = nullptr;
        m_state->entity = nullptr;
    }
    delete this;
}

bool UnderWaterRayDrawable::GetBoundingBox(Vector4& minimum, Vector4& maximum) {
    minimum = m_boundsMin;
    maximum = m_boundsMax;
    return true;
}

void UnderWaterRayDrawable::Draw(const Matrix4&, int32_t) {
    if (m_state != nullptr) m_state->visible = 1;
}

void UnderWaterRayDrawable::BuildRayMesh() {
    BasicRenderMesh* mesh = nullptr;
    const int32_t result = RAY_AcquireCachedMesh(m_key, &mesh);
    // No cache slot was to be had (key -1 or a full cache), so the ray gets a mesh of its own.
    if (mesh == nullptr) mesh = new BasicRenderMesh;
    // Relies on the order of the enum: found (0) and new (1) both mean that a cache entry holds
    // the mesh, none (2) does not.
    m_cached = result < kRayCacheNone ? 1 : 0;
    m_meshPointer = mesh;
    const uint8_t* entries = nullptr;
    const int32_t n = GridSide(m_ray, &entries);
    m_gridSize = n;
    // A found mesh was filled by the first ray with this key and is used as it is. Rays that share
    // a key are therefore drawn with the first one's columns and random heights, whatever their
    // own grid holds.
    if (result != kRayCacheFound) {
        mesh->Release();
        mesh->Reserve(40000, 50000, true);
        // The width of a cell when the grid spans -1 to +1. With n = 4 it is 0.5, and column 3
        // runs from x = 0.5 to 1.0. An empty grid divides by 1 instead of 0.
        const float d = 2.0f / static_cast<float>(n > 0 ? n : 1);
        const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        const float down[4] = {0.0f, 0.0f, -1.0f, 0.0f};
        int64_t skipped = 0;
        for (int64_t row = 0; row < n; ++row) {
            for (int64_t column = 0; column < n; ++column) {
                if (!Solid(entries, row * n + column)) continue;
                const int32_t v = mesh->GetVertexCount();
                // The scratch holds only so many columns (and indices are 16
                // bits): past it the columns built so far are what is drawn.
                if (v + kColumnVertices > mesh->GetVertexCapacity() ||
                    mesh->GetTriangleCount() + kColumnTriangles > mesh->GetTriangleCapacity()) {
                    ++skipped;
                    // Goes on instead of leaving the loop, so that the message below reports the
                    // full number of cells left out.
                    continue;
                }
                const float x = -1.0f + static_cast<float>(column) * d;
                const float y = -1.0f + static_cast<float>(row) * d;
                // In mesh units; MeshMatrix later stretches it to the height of the volume. One
                // value serves the whole column, so its top is flat.
                const float h = NextHeight();
                const float corners[4][2] = {{x, y}, {x + d, y}, {x + d, y + d}, {x, y + d}};
                for (const auto& c : corners) {
                    const float p[4] = {c[0], c[1], 0.0f, 0.0f};
                    mesh->AddVertex(p, up, 0.0f, 0.0f);
                }
                for (const auto& c : corners) {
                    const float p[4] = {c[0], c[1], h, 0.0f};
                    mesh->AddVertex(p, down, 0.0f, 0.0f);
                }
                const float top[4] = {x + d * 0.5f, y + d * 0.5f, h, 0.0f};
                mesh->AddVertex(top, down, 0.0f, 0.0f);
                // Corners 0 to 3 are the base, 4 to 7 the ring above them and 8 the centre of the
                // top. The first eight triangles are the walls, the last four the fan.
                static constexpr uint16_t kTriangles[kColumnTriangles][3] = {
                    {3, 7, 0}, {7, 4, 0}, {2, 6, 3}, {6, 7, 3}, {6, 2, 1}, {5, 6, 1},
                    {5, 1, 0}, {4, 5, 0}, {4, 7, 8}, {4, 8, 5}, {5, 8, 6}, {6, 8, 7}};
                const auto base = static_cast<uint16_t>(v);
                for (const auto& t : kTriangles)
                    mesh->AddTriangle(static_cast<uint16_t>(base + t[0]), static_cast<uint16_t>(base + t[1]),
                                      static_cast<uint16_t>(base + t[2]));
            }
        }
        if (skipped > 0)
            QEL_DPRINTF(g_dcRender, "UnderWaterRay: grid of %d: %lld solid cells past the mesh's room left out\n", n,
                        static_cast<long long>(skipped));
        mesh->Upload();
        ++System().meshesBuilt;
    }
    // Must come before the registration, which hands the entity the m_transform computed here.
    ComputeBounds();
    RegisterEntity();
}

void UnderWaterRayDrawable::BuildSharedRayMesh() {
    const uint8_t* entries = nullptr;
    const int32_t n = GridSide(m_ray, &entries);
    m_gridSize = n;
    // Done ahead of the early return: every shared-mesh ray needs its own bounds, though only the
    // first one after a reset builds the mesh, from its own grid.
    ComputeBounds();
    RaySystem& system = System();
    if (system.sharedBuilt) return;
    system.sharedBuilt = true;
    BasicRenderMesh& mesh = system.sharedMesh;
    mesh.Release();
    mesh.Reserve(2 * n * n, 20000, true);
    // Both layers of grid points must fit the scratch: a grid too large keeps
    // its first rows (each layer `rows` x N points), the walls of cells
    // whose points were not made are left out.
    const int64_t rowRoom = n > 0 ? mesh.GetVertexCapacity() / (int64_t{2} * n) : 0;
    // Two layers of n points are needed per row. A capacity of 30000 with n = 200 gives 30000 /
    // 400 = 75 rows, and the remaining 125 are dropped.
    const int64_t rows = std::min<int64_t>(n, rowRoom);
    if (rows < n)
        QEL_DPRINTF(g_dcRender, "UnderWaterRay: shared grid of %d: %lld rows past the mesh's room left out\n", n,
                    static_cast<long long>(n - rows));
    // The number of points in one layer, and so the distance from a point at z = 1 to the one
    // below it at z = 0.
    const int64_t layer = rows * n;
    const float step = 2.0f / static_cast<float>(n > 0 ? n : 1);
    const float down[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    for (const float z : {1.0f, 0.0f}) {
        for (int64_t i = 0; i < rows; ++i) {
            for (int64_t j = 0; j < n; ++j) {
                const float p[4] = {-1.0f + static_cast<float>(j) * step, -1.0f + static_cast<float>(i) * step, z,
                                    0.0f};
                // The random value is passed beside the position and not put into z, so the stored
                // points stay exactly at 1 or 0.
                mesh.AddVertex(p, down, NextHeight(), 0.0f);
            }
        }
    }
    // A cell needs the points of the next row and column, so the last row and column start none: 4
    // x 4 points make at most 3 x 3 cells.
    for (int64_t i = 0; i + 1 < rows; ++i) {
        for (int64_t j = 0; j + 1 < n; ++j) {
            if (!Solid(entries, i * n + j)) continue;
            // Leaves only the inner loop. Later rows meet the same test at their first solid cell
            // and stop there too.
            if (mesh.GetTriangleCount() + kSharedCellTriangles > mesh.GetTriangleCapacity()) break;
            // c and e are neighbours in the upper layer; g and h are the lower points one row
            // further on. With n = 4, four rows and cell (1, 2): c = 6, e = 7, g = 4 + 16 + 6 = 26
            // and h = 27.
            const int64_t c = i * n + j, e = c + 1, g = n + layer + c, h = g + 1;
            const int64_t triangles[kSharedCellTriangles][3] = {
                {n + c, e + n, h}, {n + c, h, g},         {c, n + c, g},     {c, g, layer + c},
                {c, layer + c, e + layer}, {c, e + layer, e}, {e, h, e + n}, {e, e + layer, h}};
            for (const auto& t : triangles)
                mesh.AddTriangle(static_cast<uint16_t>(t[0]), static_cast<uint16_t>(t[1]), static_cast<uint16_t>(t[2]));
        }
    }
    mesh.Upload();
    ++system.meshesBuilt;
}

void UnderWaterRayDrawable::ComputeBounds() {
    // Starts inside out, so that the first corner replaces both ends.
    m_boundsMin = Vector4(FLT_MAX, FLT_MAX, FLT_MAX, 1.0f);
    m_boundsMax = Vector4(-FLT_MAX, -FLT_MAX, -FLT_MAX, 1.0f);
    Matrix4 transform = kMatrix4Identity;
    float s = 0.0f, height = 0.0f;
    if (m_ray != nullptr) {
        std::memcpy(&transform, m_ray->transform, sizeof transform);
        // Half of the largest of the four sizes serves both directions, so the footprint is
        // square: 2, 4, 2 and 3 give s = 2. For the height, a factor of 0.5 with an offset of 20
        // gives 520. MeshMatrix repeats both formulas, and they must be changed together.
        s = 0.5f * std::max(std::max(m_ray->halfSize[0], m_ray->halfSize[1]),
                            std::max(m_ray->halfSize[2], m_ray->halfSize[3]));
        height = 1000.0f * m_ray->heightFactor + m_ray->baseOffset;
    }
    const float* a = transform.m[0];
    const float* b = transform.m[1];
    const float* up = transform.m[2];
    for (const float raise : {0.0f, height}) {
        for (const float sa : {-s, s}) {
            for (const float sb : {-s, s}) {
                float corner[3];
                // Just the three axis rows are combined. The translation row is left out, so the
                // box is relative to the base of the volume.
                for (int k = 0; k < 3; ++k) corner[k] = sa * a[k] + sb * b[k] + raise * up[k];
                m_boundsMin = Vector4(std::min(m_boundsMin.x, corner[0]), std::min(m_boundsMin.y, corner[1]),
                                      std::min(m_boundsMin.z, corner[2]), 1.0f);
                m_boundsMax = Vector4(std::max(m_boundsMax.x, corner[0]), std::max(m_boundsMax.y, corner[1]),
                                      std::max(m_boundsMax.z, corner[2]), 1.0f);
            }
        }
    }
    m_halfHeight = Vector4(0.5f * height * up[0], 0.5f * height * up[1], 0.5f * height * up[2], 0.0f);
    // The entity is placed at the middle of the volume, half the height along the up row, whereas
    // MeshMatrix stays at the base.
    m_transform = transform;
    for (int k = 0; k < 3; ++k) m_transform.m[3][k] += (&m_halfHeight.x)[k];
}

Matrix4 UnderWaterRayDrawable::MeshMatrix() const {
    Matrix4 matrix = kMatrix4Identity;
    if (m_ray == nullptr) return matrix;
    std::memcpy(&matrix, m_ray->transform, sizeof matrix);
    const float s = 0.5f * std::max(std::max(m_ray->halfSize[0], m_ray->halfSize[1]),
                                    std::max(m_ray->halfSize[2], m_ray->halfSize[3]));
    const float height = 1000.0f * m_ray->heightFactor + m_ray->baseOffset;
    const float scale[3] = {s, s, height};
    // Scaling whole rows stretches the mesh along its own axes. Row 3, the translation, is not
    // touched.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) matrix.m[r][k] *= scale[r];
    return matrix;
}

void UnderWaterRayDrawable::RegisterEntity() {
    Scene* scene = SCENE_GetWorldScene();
    if (scene == nullptr || m_state == nullptr) return;
    // An entity already in the state is used again, and the lighting mode is set only on a new
    // one.
    if (m_state->entity == nullptr) {
        m_state->entity = scene->CreateEntity();
        if (m_state->entity == nullptr) return;
        m_state->entity->SetLightingMode(0);
    }
    SceneEntity* entity = m_state->entity;
    entity->SetDrawable(this);
    if (m_state->unit != nullptr && m_state->unit->cellGroup != nullptr)
        entity->SetHomeCellGroup(m_state->unit->cellGroup);
    entity->SetMatrix(m_transform);
    entity->SetEnabled(true);
}

int32_t RAY_AcquireCachedMesh(int32_t key, BasicRenderMesh** mesh) {
    *mesh = nullptr;
    if (key == -1) return kRayCacheNone;
    CacheEntry* freeEntry = nullptr;
    for (CacheEntry& entry : System().cache) {
        if (entry.key == key) {
            ++entry.uses;
            *mesh = entry.mesh;
            return kRayCacheFound;
        }
        // The search goes on past a free slot, since the key may sit in a later one; stopping here
        // could cache one key twice.
        if (entry.key == -1) freeEntry = &entry;
    }
    if (freeEntry == nullptr) return kRayCacheNone;
    freeEntry->key = key;
    freeEntry->uses = 1;
    freeEntry->mesh = new BasicRenderMesh;
    *mesh = freeEntry->mesh;
    // The caller has to fill the new mesh, because the next ray with this key is told it was found
    // and builds nothing.
    return kRayCacheNew;
}

// Matches on the key alone, unlike ReleaseCachedMeshOf, and answers false for a key that no entry
// holds.
bool RAY_ReleaseCachedMesh(int32_t key) {
    if (key == -1) return true;
    for (CacheEntry& entry : System().cache) {
        if (entry.key != key) continue;
        if (--entry.uses > 0) return false;
        entry = CacheEntry{};
        return true;
    }
    return false;
}

int32_t RAY_CachedMeshUses(int32_t key) {
    if (key == -1) return 0;
    for (const CacheEntry& entry : System().cache)
        if (entry.key == key) return entry.uses;
    return 0;
}

void RAY_QueueMeshFree(BasicRenderMesh* mesh) {
    if (mesh == nullptr) return;
    RaySystem& system = System();
    system.freeList.push_back(mesh);
    // One countdown serves the whole list, so queuing another mesh also makes the earlier ones
    // wait the full three frames again.
    system.countdown = kFreeFrames;
}

void RAY_StepFreeList(uint64_t frame) {
    RaySystem& system = System();
    // Several views may step in one frame; only the first call with a given number counts.
    if (frame == system.lastStepFrame) return;
    system.lastStepFrame = frame;
    // Idle at 0 or below. From 3, the first two steps leave 2 and 1, and the third reaches 0 and
    // goes on to delete the meshes.
    if (system.countdown <= 0 || --system.countdown > 0) return;
    for (BasicRenderMesh* mesh : system.freeList) delete mesh;
    system.freeList.clear();
    system.countdown = -1;
}

int32_t RAY_FreeListCount() { return static_cast<int32_t>(System().freeList.size()); }
int32_t RAY_FreeCountdown() { return System().countdown; }

void RAY_RebuildGridMeshes() {
    for (int32_t i = 0; i < 2; ++i) {
        BasicRenderMesh& mesh = System().gridMeshes[i];
        mesh.Release();
        mesh.Reserve(0, 0, true);
        // If the grid cannot be built, nothing is uploaded and the mesh stays released.
        if (BuildGridMesh(mesh, kGridWidth, kGridHeights[i], kGridCells, kGridCells)) mesh.Upload();
    }
}

// Index 1 is the lower grid; any other value gives the first, so no index reads outside the array.
BasicRenderMesh& RAY_GetGridMesh(int32_t index) { return System().gridMeshes[index == 1 ? 1 : 0]; }

void RAY_ResetForLevel() {
    RaySystem& system = System();
    // The level's frames are over: nothing submitted still reads these.
    for (BasicRenderMesh* mesh : system.freeList) delete mesh;
    system.freeList.clear();
    system.countdown = -1;
    RAY_RebuildGridMeshes();
    // Only the mark is cleared. The old shared mesh keeps its contents until the next shared-mesh
    // ray is created.
    system.sharedBuilt = false;
    for (CacheEntry& entry : system.cache) entry = CacheEntry{};
}

BasicRenderMesh& RAY_GetSharedMesh() { return System().sharedMesh; }

uint64_t RAY_MeshesBuilt() { return System().meshesBuilt; }

int32_t RAY_DrawVisibleRays() {
    int32_t drawn = 0;
    for (UnderWaterRayDrawable* ray : System().live) {
        UnderWaterRayState* state = ray->m_state;
        if (state == nullptr || state->visible == 0) continue;
        // Seen in this view only: the next view's scene marks it again.
        state->visible = 0;
        BasicRenderMesh* mesh = ray->GetMesh();
        PCMaterial* material = ray->m_ray != nullptr ? FindRenderMaterial(ray->m_ray->materialId) : nullptr;
        // The mark is already gone here, so a skipped ray is not tried again until the scene marks
        // it. A mesh without triangles still counts if it has batches.
        if (mesh == nullptr || material == nullptr || (mesh->GetTriangleCount() == 0 && mesh->GetBatchCount() == 0))
            continue;
        NGAPrimitiveParams params{};
        params.materialParams[0][0] = ray->m_fade[0];
        params.materialParams[0][1] = ray->m_fade[1];
        params.materialParams[0][2] = ray->m_rayLength;
        params.materialParams[0][3] = static_cast<float>(ray->m_gridSize);
        mesh->Draw(ray->MeshMatrix(), material, &params);
        ++drawn;
    }
    System().raysDrawn += static_cast<uint64_t>(drawn);
    return drawn;
}

uint64_t RAY_RaysDrawn() { return System().raysDrawn; }

}  // namespace qel
