// Under-water rays: the columns a grid gives, the mesh cache shared by rays
// of one key, the free list that holds released meshes for three frames, the
// shared mesh built once a level, the bounds, the scene entity, and grids too
// large for the mesh's room.
#include "render/layer/under_water_ray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "data/stream/level_record.h"
#include "datagen/level_writer.h"
#include "render/scene/scene.h"
#include "render/scene/scene_entity.h"
#include "render/scene/world_scene.h"
#include "data/objects/loaded_section.h"
#include "render/backend/formats/material_format.h"
#include "render/backend/material_section.h"
#include "render/backend/null_system_fixture.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_material.h"
#include "render/backend/pc_render_device.h"
#include "render/layer/instance_drawable.h"
#include "render/layer/render_layer.h"
#include "render/scene/render_view_desc.h"

namespace {

using qel::UnderWaterRayDrawable;
using qel::UnderWaterRayState;

class UnderWaterRays : public testing::Test {
protected:
    void SetUp() override { qel::RAY_ResetForLevel(); }
    void TearDown() override {
        for (UnderWaterRayDrawable* d : drawables) UnderWaterRayDrawable::Release(d, 1);
        for (uint64_t f = 1000; f < 1004; ++f) qel::RAY_StepFreeList(f);
        for (void* p : blocks) qel::GetDefaultAllocator()->Free(p);
    }

    // A ray record in the arena with a grid of side n (solid: the solid cells'
    // indices) under `key`.
    LevelUnderWaterRay* Ray(int32_t key, int32_t n, const std::vector<int32_t>& solid, bool shared = false) {
        auto* ray = static_cast<LevelUnderWaterRay*>(Zeroed(sizeof(LevelUnderWaterRay)));
        for (int k = 0; k < 4; ++k) ray->transform[k * 5] = 1.0f;
        ray->gridKey = key;
        ray->flags = shared ? kUnderWaterRaySharedMesh : 0;
        auto* grid = static_cast<uint8_t*>(Zeroed(static_cast<size_t>(RayGridBytes(n))));
        std::memcpy(grid, &n, sizeof n);
        for (int32_t c : solid) grid[kRayGridEntries + static_cast<size_t>(c) * kRayGridEntrySize] = 1;
        ray->grid = qel::Ref32<uint8_t>(grid);
        return ray;
    }
    UnderWaterRayDrawable* Make(LevelUnderWaterRay* ray, UnderWaterRayState* state = nullptr) {
        drawables.push_back(qel::RAY_CreateDrawable(ray, state));
        return drawables.back();
    }
    // The game lets go of a ray made here.
    void Drop(UnderWaterRayDrawable* d) {
        std::erase(drawables, d);
        UnderWaterRayDrawable::Release(d, 1);
    }
    void* Zeroed(size_t bytes) {
        void* p = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        std::memset(p, 0, bytes);
        blocks.push_back(p);
        return p;
    }
    static int32_t BatchVertices(const BasicRenderMesh& mesh) {
        int32_t n = 0;
        for (int32_t i = 0; i < mesh.GetBatchCount(); ++i) n += mesh.GetBatch(i).vertexCount;
        return n;
    }

    std::vector<UnderWaterRayDrawable*> drawables;
    std::vector<void*> blocks;
};

// One solid cell of a 2 x 2 grid (row 1, column 0): its column stands on
// the cell's corners, rises to a height in 0..1 and is drawn as 12 triangles.
TEST_F(UnderWaterRays, ASolidCellBecomesOneColumnOfNineVerticesAndTwelveTriangles) {
    const uint64_t built = qel::RAY_MeshesBuilt();
    UnderWaterRayDrawable* d = Make(Ray(3, 2, {2}));
    BasicRenderMesh* mesh = d->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(qel::RAY_MeshesBuilt(), built + 1);
    EXPECT_EQ(d->m_gridSize, 2);
    ASSERT_EQ(mesh->GetVertexCount(), 9);
    ASSERT_EQ(mesh->GetTriangleCount(), 12);
    EXPECT_EQ(BatchVertices(*mesh), 36) << "uploaded, de-indexed";
    const BasicRenderMesh::Vertex* v = mesh->GetVertexArray();
    const float base[4][2] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].position[0], base[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].position[1], base[i][1]) << i;
        EXPECT_EQ(v[i].position[2], 0.0f);
        EXPECT_EQ(v[i].attribute[1], 1.0f) << "base corners carry (0, 1, 0)";
        EXPECT_FLOAT_EQ(v[i + 4].position[0], base[i][0]);
        EXPECT_EQ(v[i + 4].position[2], v[8].position[2]) << "one height a column";
        EXPECT_EQ(v[i + 4].attribute[2], -1.0f);
    }
    EXPECT_GE(v[8].position[2], 0.0f);
    EXPECT_LE(v[8].position[2], 1.0f);
    EXPECT_FLOAT_EQ(v[8].position[0], -0.5f);
    EXPECT_FLOAT_EQ(v[8].position[1], 0.5f);
    const BasicRenderMesh::Triangle& cap = mesh->GetTriangles()[11];
    EXPECT_EQ(cap.index[0], 6);
    EXPECT_EQ(cap.index[1], 8);
    EXPECT_EQ(cap.index[2], 7);
}

// Two rays of one key share the cached mesh; the first to go keeps it, the
// second queues it, and it is freed three frames later (once a frame however
// many views step it).
TEST_F(UnderWaterRays, RaysOfOneKeyShareAMeshFreedThreeFramesAfterTheLastGoes) {
    const uint64_t built = qel::RAY_MeshesBuilt();
    UnderWaterRayDrawable* a = Make(Ray(5, 2, {0, 3}));
    UnderWaterRayDrawable* b = Make(Ray(5, 2, {0, 3}));
    EXPECT_EQ(a->GetMesh(), b->GetMesh());
    EXPECT_TRUE(a->IsCached() && b->IsCached());
    EXPECT_EQ(qel::RAY_CachedMeshUses(5), 2);
    EXPECT_EQ(qel::RAY_MeshesBuilt(), built + 1) << "built once";
    Drop(a);
    EXPECT_EQ(qel::RAY_CachedMeshUses(5), 1);
    EXPECT_EQ(qel::RAY_FreeListCount(), 0);
    Drop(b);
    EXPECT_EQ(qel::RAY_CachedMeshUses(5), 0);
    EXPECT_EQ(qel::RAY_FreeListCount(), 1);
    EXPECT_EQ(qel::RAY_FreeCountdown(), 3);
    qel::RAY_StepFreeList(1);
    qel::RAY_StepFreeList(1);  // a second view of frame 1
    qel::RAY_StepFreeList(2);
    EXPECT_EQ(qel::RAY_FreeListCount(), 1) << "still held after two frames";
    qel::RAY_StepFreeList(3);
    EXPECT_EQ(qel::RAY_FreeListCount(), 0);
    EXPECT_EQ(qel::RAY_FreeCountdown(), -1);
}

// The cache has eight entries: a ninth key gets a mesh of its own, which
// also goes through the free list. Key -1 is never cached.
TEST_F(UnderWaterRays, TheNinthKeyAndKeyMinusOneGetUncachedMeshes) {
    for (int32_t key = 0; key < 8; ++key) EXPECT_TRUE(Make(Ray(key, 1, {0}))->IsCached()) << key;
    UnderWaterRayDrawable* ninth = Make(Ray(8, 1, {0}));
    UnderWaterRayDrawable* unkeyed = Make(Ray(-1, 1, {0}));
    for (UnderWaterRayDrawable* d : {ninth, unkeyed}) {
        EXPECT_FALSE(d->IsCached());
        EXPECT_EQ(d->GetMesh()->GetTriangleCount(), 12);
    }
    EXPECT_EQ(qel::RAY_CachedMeshUses(8), 0);
    Drop(ninth);
    Drop(unkeyed);
    EXPECT_EQ(qel::RAY_FreeListCount(), 2);

    BasicRenderMesh* mesh = nullptr;
    EXPECT_EQ(qel::RAY_AcquireCachedMesh(9, &mesh), qel::kRayCacheNone);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(qel::RAY_AcquireCachedMesh(3, &mesh), qel::kRayCacheFound);
    EXPECT_EQ(qel::RAY_CachedMeshUses(3), 2);
    EXPECT_FALSE(qel::RAY_ReleaseCachedMesh(3));
    EXPECT_FALSE(qel::RAY_ReleaseCachedMesh(42)) << "no entry: nothing to free";
    EXPECT_TRUE(qel::RAY_ReleaseCachedMesh(-1));
}

// A grid without a solid cell (or without a grid) gives an empty mesh and
// still a box: 0.5 x the largest half-size across, 1000 x height factor +
// base offset up the vertical axis, the entity raised by half of it.
TEST_F(UnderWaterRays, AnEmptyGridGivesAnEmptyMeshAndValidBounds) {
    LevelUnderWaterRay* ray = Ray(2, 3, {});
    ray->halfSize[0] = 40.0f;
    ray->halfSize[2] = 100.0f;
    ray->heightFactor = 0.25f;
    ray->baseOffset = 50.0f;
    ray->transform[12] = 10.0f;
    LevelUnderWaterRay* gridless = Ray(4, 0, {});
    gridless->grid = nullptr;
    for (LevelUnderWaterRay* r : {ray, gridless}) {
        UnderWaterRayDrawable* d = Make(r);
        EXPECT_EQ(d->GetMesh()->GetTriangleCount(), 0);
        EXPECT_EQ(d->GetMesh()->GetBatchCount(), 0);
        qel::Vector4 lo, hi;
        ASSERT_TRUE(d->GetBoundingBox(lo, hi));
        for (float f : {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}) EXPECT_TRUE(std::isfinite(f));
        EXPECT_LE(lo.x, hi.x);
        EXPECT_LE(lo.z, hi.z);
    }
    qel::Vector4 lo, hi;
    drawables[0]->GetBoundingBox(lo, hi);
    EXPECT_FLOAT_EQ(lo.x, -50.0f);
    EXPECT_FLOAT_EQ(hi.y, 50.0f);
    EXPECT_FLOAT_EQ(lo.z, 0.0f);
    EXPECT_FLOAT_EQ(hi.z, 300.0f);
    EXPECT_FLOAT_EQ(drawables[0]->m_halfHeight.z, 150.0f);
    EXPECT_FLOAT_EQ(drawables[0]->m_transform.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(drawables[0]->m_transform.m[3][2], 150.0f);
}

// Grids larger than the scratch holds stop where the next column (own mesh)
// or the next row of points (shared mesh) would not fit: what was built is
// drawn, and no triangle names a vertex that was not made.
TEST_F(UnderWaterRays, AnOversizedGridStopsAtTheMeshsRoom) {
    struct Case {
        const char* name;
        int32_t n;
        bool shared;
        int32_t vertices;
    };
    const Case cases[] = {
        {"own mesh, 40 x 40 solid", 40, false, 9 * (BasicRenderMesh::kScratchVertexCapacity / 9)},
        {"shared mesh, 80 x 80 solid", 80, true, 2 * 80 * (BasicRenderMesh::kScratchVertexCapacity / 160)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qel::RAY_ResetForLevel();
        std::vector<int32_t> all(static_cast<size_t>(c.n * c.n));
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
        UnderWaterRayDrawable* d = Make(Ray(-1, c.n, all, c.shared));
        EXPECT_EQ(d->UsesSharedMesh(), c.shared);
        const BasicRenderMesh& mesh = *d->GetMesh();
        EXPECT_EQ(mesh.GetVertexCount(), c.vertices);
        EXPECT_LE(mesh.GetTriangleCount(), BasicRenderMesh::kScratchTriangleCapacity);
        EXPECT_GT(mesh.GetTriangleCount(), 0);
        const BasicRenderMesh::Triangle* t = mesh.GetTriangles();
        bool inside = true;
        for (int32_t i = 0; i < mesh.GetTriangleCount(); ++i)
            for (uint16_t index : t[i].index) inside = inside && index < mesh.GetVertexCount();
        EXPECT_TRUE(inside);
        EXPECT_EQ(BatchVertices(mesh), 3 * mesh.GetTriangleCount());
    }
}

// The shared mesh is built by the first shared ray of a level from its grid;
// later ones borrow it, and a new level builds it again.
TEST_F(UnderWaterRays, SharedMeshRaysReuseTheFirstRaysMeshUntilTheNextLevel) {
    const uint64_t built = qel::RAY_MeshesBuilt();
    UnderWaterRayDrawable* first = Make(Ray(1, 3, {0}, true));
    const int32_t triangles = first->GetMesh()->GetTriangleCount();
    EXPECT_EQ(triangles, 8) << "four walls of the one solid cell";
    EXPECT_EQ(first->GetMesh()->GetVertexCount(), 18) << "two layers of 3 x 3 points";
    UnderWaterRayDrawable* second = Make(Ray(2, 3, {0, 1, 3, 4}, true));
    EXPECT_EQ(second->GetMesh(), &qel::RAY_GetSharedMesh());
    EXPECT_EQ(second->GetMesh()->GetTriangleCount(), triangles) << "the first ray's grid";
    EXPECT_EQ(qel::RAY_MeshesBuilt(), built + 1);
    Drop(first);
    EXPECT_EQ(qel::RAY_FreeListCount(), 0) << "the shared mesh is never freed";
    qel::RAY_ResetForLevel();
    Make(Ray(2, 3, {0, 1, 3, 4}, true));
    EXPECT_EQ(qel::RAY_GetSharedMesh().GetTriangleCount(), 32);
    EXPECT_EQ(qel::RAY_MeshesBuilt(), built + 2);
}

// A ray that reset for a new level forgot while it lived still frees its
// mesh when it goes, and does not touch the entry its key has now.
TEST_F(UnderWaterRays, ARayOutlivingALevelResetFreesItsOwnMeshOnly) {
    UnderWaterRayDrawable* old = Make(Ray(6, 1, {0}));
    qel::RAY_ResetForLevel();
    UnderWaterRayDrawable* fresh = Make(Ray(6, 1, {0}));
    EXPECT_NE(old->GetMesh(), fresh->GetMesh());
    Drop(old);
    EXPECT_EQ(qel::RAY_FreeListCount(), 1);
    EXPECT_EQ(qel::RAY_CachedMeshUses(6), 1);
}

// With a world scene a ray with its own mesh gets an entity at its raised
// matrix; the scene seeing it marks the state. The game letting go takes the
// entity away; a scene destroyed first clears the state's drawable and entity.
TEST_F(UnderWaterRays, ARaysEntityGoesWithItWhicheverSideLetsGoFirst) {
    ASSERT_TRUE(SCENE_InitWorldScene({}));
    qel::Scene& scene = *SCENE_GetWorldScene();
    const int32_t before = scene.m_entities.Count();
    UnderWaterRayState state;
    LevelUnderWaterRay* ray = Ray(1, 2, {0});
    ray->heightFactor = 0.1f;
    UnderWaterRayDrawable* d = qel::RAY_CreateDrawable(ray, &state);
    EXPECT_EQ(state.drawable, d);
    ASSERT_NE(state.entity, nullptr);
    EXPECT_EQ(scene.m_entities.Count(), before + 1);
    EXPECT_FLOAT_EQ(state.entity->GetMatrix()->m[3][2], 50.0f);
    EXPECT_EQ(state.entity->GetDrawable(), d);
    d->Draw(qel::kMatrix4Identity, 0);
    EXPECT_EQ(state.visible, 1);
    UnderWaterRayDrawable::Release(d, 1);
    EXPECT_EQ(state.drawable, nullptr);
    EXPECT_EQ(state.entity, nullptr);
    EXPECT_EQ(scene.m_entities.Count(), before);

    UnderWaterRayState shared;
    UnderWaterRayDrawable* s = qel::RAY_CreateDrawable(Ray(1, 2, {0}, true), &shared);
    EXPECT_EQ(shared.entity, nullptr) << "shared-mesh rays make no entity";
    UnderWaterRayDrawable::Release(s, 1);

    qel::RAY_CreateDrawable(Ray(1, 2, {0}), &state);
    ASSERT_NE(state.entity, nullptr);
    DestroyScene();
    EXPECT_EQ(state.drawable, nullptr);
    EXPECT_EQ(state.entity, nullptr);
    EXPECT_EQ(qel::RAY_FreeListCount(), 2) << "both own meshes wait on the free list";
}

// The level start rebuilds the two flat 20 x 20 grid meshes: one width, two
// heights; a grid that does not fit its mesh is refused whole.
TEST_F(UnderWaterRays, TheLevelStartRebuildsTwoFlatGridMeshes) {
    for (int32_t i = 0; i < 2; ++i) {
        const BasicRenderMesh& mesh = qel::RAY_GetGridMesh(i);
        EXPECT_EQ(mesh.GetBatchCount() > 0, true) << i;
        EXPECT_EQ(BatchVertices(mesh), 3 * 2 * 20 * 20) << i;
    }
    const auto& a = qel::RAY_GetGridMesh(0).GetBatch(0).block[0];
    const auto& b = qel::RAY_GetGridMesh(1).GetBatch(0).block[0];
    EXPECT_FLOAT_EQ(a.x, b.x) << "one width";
    EXPECT_NE(a.y, b.y) << "two heights";
    EXPECT_EQ(a.z, 0.0f);

    BasicRenderMesh small;
    small.Reserve(10, 10, false);
    EXPECT_FALSE(BuildGridMesh(small, 1.0f, 1.0f, 4, 4));
    EXPECT_EQ(small.GetVertexCount(), 0);
    small.Reserve(9, 8, false);
    ASSERT_TRUE(BuildGridMesh(small, 2.0f, 4.0f, 2, 2));
    EXPECT_FLOAT_EQ(small.GetVertexArray()[0].position[1], -2.0f);
    EXPECT_FLOAT_EQ(small.GetVertexArray()[8].position[0], 1.0f);
    EXPECT_FLOAT_EQ(small.GetVertexArray()[8].u, 1.0f);
    EXPECT_FALSE(BuildGridMesh(small, NAN, 1.0f, 2, 2));
    EXPECT_FALSE(BuildGridMesh(small, 1.0f, 1.0f, 0, 2));
}

// The load refuses a grid whose entries would lie past the level data, or
// whose side is negative; a grid that fits is accepted.
TEST(UnderWaterRayGrid, GridsWhoseEntriesLiePastTheLevelAreRefused) {
    datagen::LevelSpec spec;
    datagen::LevelSpec::UnderWaterRay ray;
    ray.gridSize = 4;
    ray.solid = {1, 0, 0, 1};
    spec.underWaterRays = {ray};
    std::string why;
    LoadedSection good(datagen::BuildLevelSection(spec));
    ASSERT_TRUE(LevelRecord_Check(good.As<LevelRecord>(), good.Size(), &why)) << why;
    const LevelUnderWaterRay& record =
        *reinterpret_cast<const LevelUnderWaterRay*>(good.As<LevelRecord>()->markerBlock->underWaterRays.Get());
    ASSERT_FALSE(record.grid.IsNull());
    EXPECT_EQ(record.grid.Get()[kRayGridEntries + 3 * kRayGridEntrySize], 1);

    struct Case {
        int32_t n;
        const char* why;
    };
    const Case cases[] = {
        {5000, "under-water ray grid entries outside the level"},
        {0x7FFFFFFF, "under-water ray grid entries outside the level"},
        {-1, "under-water ray grid size negative"},
    };
    for (const Case& c : cases) {
        LoadedSection bad(datagen::BuildLevelSection(spec));
        auto* level = bad.As<LevelRecord>();
        auto* rays = reinterpret_cast<LevelUnderWaterRay*>(level->markerBlock->underWaterRays.Get());
        std::memcpy(rays->grid.Get(), &c.n, sizeof c.n);
        EXPECT_FALSE(LevelRecord_Check(level, bad.Size(), &why)) << c.n;
        EXPECT_EQ(why, c.why) << c.n;
    }
}

}  // namespace

namespace {

// The ray pass on the null device: rays are drawn in the view the scene saw
// them in, with their record's material, stretched over their volume.
class UnderWaterRayPass : public testing_gfx::NullSystemTest {
protected:
    void SetUp() override {
        Use({qel::gfx::DefaultNullAdapter()});
        ASSERT_NE(Acquire(), nullptr);
        ASSERT_TRUE(manager->Init(nullptr, testing_gfx::ValidSettings(*manager)));
        ASSERT_TRUE(qelRenderLayer::GetInstance()->Init(nullptr));
        device = qel::GetPCRenderDevice();
        view.fieldOfView = 1.0f;
        qel::RAY_ResetForLevel();
        bool skip = false;
        handle = section.StartResource(kMaterial, 0, sizeof(qel::MaterialRecord), &skip);
        qel::MaterialRecord record{};
        record.id = kMaterial;
        section.HandleResourceData(handle, &record, sizeof record, 0);
        ResSectionRecord end{};
        end.id = kMaterial;
        section.HandleResourceEnd(handle, end);
        ASSERT_NE(qel::FindRenderMaterial(kMaterial), nullptr);
    }
    void TearDown() override {
        for (UnderWaterRayDrawable* d : drawables) UnderWaterRayDrawable::Release(d, 1);
        for (uint64_t f = 2000; f < 2004; ++f) qel::RAY_StepFreeList(f);
        for (void* p : blocks) qel::GetDefaultAllocator()->Free(p);
        section.ReleaseResource(handle);
        ShutdownRenderDevice();
        NullSystemTest::TearDown();
    }
    // A ray with one solid cell of a 2 x 2 grid, drawn with `material`.
    UnderWaterRayDrawable* Make(uint32_t material, UnderWaterRayState* state, int32_t key) {
        auto* ray = static_cast<LevelUnderWaterRay*>(Zeroed(sizeof(LevelUnderWaterRay)));
        for (int k = 0; k < 4; ++k) ray->transform[k * 5] = 1.0f;
        ray->gridKey = key;
        ray->materialId = material;
        const int32_t n = 2;
        auto* grid = static_cast<uint8_t*>(Zeroed(static_cast<size_t>(RayGridBytes(n))));
        std::memcpy(grid, &n, sizeof n);
        grid[kRayGridEntries] = 1;
        ray->grid = qel::Ref32<uint8_t>(grid);
        drawables.push_back(qel::RAY_CreateDrawable(ray, state));
        return drawables.back();
    }
    void* Zeroed(size_t bytes) {
        void* p = qel::GetDefaultAllocator()->Alloc(bytes, qel::kMemTagMisc);
        std::memset(p, 0, bytes);
        blocks.push_back(p);
        return p;
    }
    template <typename F>
    void InView(F body) {
        device->BeginFrame(0.0f);
        device->BeginScene(view, nullptr, nullptr, nullptr);
        body();
        device->EndScene();
        device->EndFrame();
    }

    static constexpr uint32_t kMaterial = 0x52A70001u;
    MaterialSection section;
    int32_t handle = 0;
    qel::PCRenderDevice* device = nullptr;
    qel::RenderViewDesc view;
    std::vector<UnderWaterRayDrawable*> drawables;
    std::vector<void*> blocks;
    // The game's side of each ray, outliving the drawables until the tear-down.
    UnderWaterRayState seen, plain, unseen, state;
};

TEST_F(UnderWaterRayPass, OnlyRaysSeenInThisViewAndWithAMaterialAreDrawn) {
    Make(kMaterial, &seen, 1)->Draw(qel::kMatrix4Identity, 0);
    Make(0, &plain, 2)->Draw(qel::kMatrix4Identity, 0);
    Make(kMaterial, &unseen, 3);
    const uint64_t before = qel::RAY_RaysDrawn();
    InView([&] { EXPECT_EQ(qel::RAY_DrawVisibleRays(), 1); });
    EXPECT_EQ(qel::RAY_RaysDrawn(), before + 1);
    EXPECT_EQ(seen.visible, 0) << "seen for one view only";
    EXPECT_EQ(plain.visible, 0) << "a ray without a material is passed over, not kept";
    InView([&] { EXPECT_EQ(qel::RAY_DrawVisibleRays(), 0) << "the next view's scene has not seen it"; });

    // A ray released after the scene saw it is not drawn.
    seen.drawable->Draw(qel::kMatrix4Identity, 0);
    UnderWaterRayDrawable* gone = seen.drawable;
    std::erase(drawables, gone);
    UnderWaterRayDrawable::Release(gone, 1);
    InView([&] { EXPECT_EQ(qel::RAY_DrawVisibleRays(), 0); });
}

// The mesh's unit grid (-1..+1 across, 0..1 up) is stretched over the
// volume: s = half the largest half-size across, H = 1000 x height factor +
// base offset up, standing on the base (not the entity's middle).
TEST_F(UnderWaterRayPass, TheMeshIsStretchedOverTheRayVolumeFromItsBase) {
    UnderWaterRayDrawable* d = Make(kMaterial, &state, 4);
    d->m_ray->halfSize[2] = 8.0f;
    d->m_ray->heightFactor = 0.1f;
    d->m_ray->baseOffset = 20.0f;
    d->m_ray->transform[12] = 10.0f;
    d->m_ray->transform[13] = 20.0f;
    d->m_ray->transform[14] = 30.0f;
    const qel::Matrix4 m = d->MeshMatrix();
    const float scale[3] = {4.0f, 4.0f, 120.0f};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m.m[r][k], r == k ? scale[r] : 0.0f) << r << k;
    EXPECT_EQ(m.m[3][0], 10.0f);
    EXPECT_EQ(m.m[3][1], 20.0f);
    EXPECT_EQ(m.m[3][2], 30.0f);
}

}  // namespace
