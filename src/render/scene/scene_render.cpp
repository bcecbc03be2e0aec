// One view of the scene: the view start, the camera walk from the start
// cells, the occlusion tests, the drawing of the visible cells and of the
// multi-cell items they queued, and the submission of the visible entities
// with the lights the light pass gave them. PrepareView is the variant without cells or lights.
#include <algorithm>
#include <cmath>
#include <new>

#include "render/backend/pc_light.h"
#include "render/backend/render_device.h"
#include "render/scene/drawable.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_terrain_entry.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/view_traversal.h"

namespace qel {

namespace {

// The view is built a little wider than the picture.
constexpr float kViewWidening = 1.05f;
constexpr int32_t kReservedVisitedCells = 100;
constexpr int32_t kReservedFrameEntities = 2000;
constexpr int32_t kReservedFrameLights = 64;
constexpr int32_t kReservedDynamicDrawables = 128;
constexpr int32_t kFrameListTag = 0x5246;

// Whether the entity's bounds reach beyond the plane (n, w): beyond is n.x > w.
// Only kinds with a rule answer; the caller decides the others.
bool BoundsBeyond(const CullingVolume& bounds, const Vector3& plane) {
    // All the comparisons are strict and ask for the whole shape, so bounds that merely touch the
    // plane are not beyond it. With w = 8, a sphere of radius 2 whose centre projects to 10 gives
    // 8 + 2 < 10, which is false; with its centre at 11 it is beyond.
    const float w = plane.w;
    switch (bounds.kind) {
        case kCullingVolumeSphere:
            return w + bounds.rows[0].w < Vector3Dot(plane, bounds.rows[0]);
        case kCullingVolumeCone: {
            const auto [origin, axis, farRadius, length, nearRadius] = CullingConeOf(bounds);
            (void)nearRadius;
            return w < Vector3Dot(plane, origin) && w + farRadius < Vector3Dot(plane, origin + axis * length);
        }
        case kCullingVolumeCapsule: {
            const auto [start, axis, radius, length] = CullingCapsuleOf(bounds);
            // Two end spheres beyond the plane put the whole capsule beyond it, because everything
            // between them lies in their convex hull.
            return w + radius < Vector3Dot(plane, start) && w + radius < Vector3Dot(plane, start + axis * length);
        }
        case kCullingVolumeOrientedBox:
            return w < OrientedBoxInterval(bounds, plane).minimum;
        default:
            return false;
    }
}

// The interval of the bounds along v: spheres and oriented boxes only.
bool BoundsInterval(const CullingVolume& bounds, const Vector3& v, float& low, float& high) {
    if (bounds.kind == kCullingVolumeSphere) {
        const float c = Vector3Dot(bounds.rows[0], v);
        low = c - bounds.rows[0].w;
        high = c + bounds.rows[0].w;
        return true;
    }
    if (bounds.kind == kCullingVolumeOrientedBox) {
        const float c = Vector3Dot(bounds.rows[3], v);
        // Rows 0 to 2 are half axes with their lengths in them, so the sum of their absolute
        // projections is the box's half width along v. Half axes (2,0,0), (0,1,0) and (0,0,1) with
        // v = (0.6,0.8,0) give 1.2 + 0.8 + 0 = 2; a centre projecting to 5 then gives 3 to 7.
        const float e = std::fabs(Vector3Dot(bounds.rows[0], v)) + std::fabs(Vector3Dot(bounds.rows[1], v)) +
                        std::fabs(Vector3Dot(bounds.rows[2], v));
        low = c - e;
        high = c + e;
        return true;
    }
    // low and high stay unwritten for the other kinds, so a caller must look at the result before
    // it reads them.
    return false;
}

}  // namespace

// Sets up the planes, the occlusion tree and the start cell that the cell walk needs. False, from
// a clip plane that rejects the view or from a full frame heap, makes Render draw nothing, though
// its cleanup still runs. The planes and the tree are both built after the widening, so they agree
// on the field of view.
bool Scene::StartView(ViewTraversal& traversal) {
    // The factor goes into m_view, which Render copies afresh from its argument for each view, so
    // it does not build up: 1.0 becomes 1.05 every time.
    m_view.fieldOfView *= kViewWidening;
    m_viewPlanes.Build(m_view);
    if (m_view.clipPlaneEnabled) {
        const Vector3 plane(m_view.clipPlane[0], m_view.clipPlane[1], m_view.clipPlane[2], -m_view.clipPlane[3]);
        if (!ClipPlaneKeepsView(plane, m_viewPlanes)) return false;
    }
    void* at = m_frameHeap.Alloc(sizeof(OcclusionTree));
    if (at == nullptr) return false;
    // The tree lives on the frame heap and goes with it; it is never deleted.
    auto* tree = ::new (at) OcclusionTree(&m_frameAllocator);
    tree->BuildFromView(m_view);
    traversal.tree = tree;

    const Matrix4& camera = m_view.camera;
    traversal.eye = Vector4(camera.m[3][0], camera.m[3][1], camera.m[3][2], 0.0f);
    traversal.currentGroup = m_currentCellGroup;
    SceneCell* root = m_cellGroups.Count() != 0 ? m_cellGroups[0]->GetCell(0) : nullptr;

    // Start cells from the caller win outright: the search below is skipped and m_lastStartCell
    // keeps its value.
    if (traversal.startCount != 0 && traversal.startCells != nullptr) {
        traversal.startCell = traversal.startCells[0];
        return true;
    }
    SceneCell* start = nullptr;
    if (SceneCellGroup* current = traversal.currentGroup) {
        start = current->HasGroupBsp() ? current->FindCell(traversal.eye) : current->GetCell(0);
    } else {
        const Vector3 eye(traversal.eye.x, traversal.eye.y, traversal.eye.z, 0.0f);
        // With no current group, the first group that has a BSP, holds the eye in its bounds and
        // yields a cell decides. A group whose FindCell gives null lets the search go on to the
        // next.
        for (int32_t i = 0; i < m_cellGroups.Count() && start == nullptr; ++i) {
            SceneCellGroup* group = m_cellGroups[i];
            if (group->HasGroupBsp() && CullingVolumeContainsPoint(group->m_bounds, eye))
                start = group->FindCell(traversal.eye);
        }
    }
    // When the search finds nothing, the view starts from the remembered cell, and failing that
    // from cell 0 of the first group. With no groups and nothing remembered the result is null,
    // which Render's visit passes over.
    if (start != nullptr) {
        m_lastStartCell = start;
    } else {
        start = m_lastStartCell;
        traversal.fallbackUsed = true;
        if (start == nullptr) start = root;
    }
    traversal.startCell = start;
    return true;
}

// The result is 0 whether or not anything was drawn. The order of the steps matters: the cells are
// visited and their portals walked first, since this fills the lists the later steps use, and the
// draws come last because they read what the light pass and the terrain visibility left in the
// entities and terrain entries.
int32_t Scene::Render(const RenderViewDesc& view, SceneCell* const* startCells, int32_t startCellCount) {
    ++m_renderCount;
    m_rendering = true;
    BeginPass();
    ViewTraversal traversal;
    traversal.startCells = startCells;
    traversal.startCount = startCells != nullptr ? std::max(startCellCount, 0) : 0;
    m_view = view;

    if (StartView(traversal)) {
        // Reservations that fail leave the lists to grow one by one (or not at all).
        traversal.visitedCells.Reserve(m_frameAllocator, kReservedVisitedCells, kFrameListTag);
        m_frameEntities.Reserve(m_frameAllocator, kReservedFrameEntities, kFrameListTag);
        m_frameLights.Reserve(m_frameAllocator, kReservedFrameLights, kFrameListTag);
        m_frameDynamicDrawables.Reserve(m_frameAllocator, kReservedDynamicDrawables, kFrameListTag);

        // The start cells in order, then the root cell unless it is among
        // them; read straight from the caller's array, so nothing has to be
        // stored and no start cell can be lost to a full frame heap.
        SceneCell* root = m_cellGroups.Count() != 0 ? m_cellGroups[0]->GetCell(0) : nullptr;
        // Without a caller's array, the one cell chosen by StartView is treated as an array of
        // one, so a single loop serves both cases.
        SceneCell* const* starts = traversal.startCount > 0 ? traversal.startCells : &traversal.startCell;
        const int32_t startCount = traversal.startCount > 0 ? traversal.startCount : 1;
        CellWalkLists walk;
        walk.eye = traversal.eye;
        walk.frameEntities = &m_frameEntities;
        walk.frameLights = &m_frameLights;
        walk.visitedCells = &traversal.visitedCells;
        CellPendingList pending(kMemTagContainer);
        bool rootListed = false;
        auto visit = [&](SceneCell* cell) {
            // The mark keeps a cell that is listed twice among the starts from being visited
            // twice.
            if (cell == nullptr || cell->m_mark != 0 || !cell->IsEnabled()) return;
            cell->VisitForView(walk, traversal.tree, &pending);
        };
        for (int32_t i = 0; i < startCount; ++i) {
            rootListed = rootListed || starts[i] == root;
            visit(starts[i]);
        }
        if (!rootListed) visit(root);
        for (int32_t i = 0; i < pending.Count(); ++i) pending[i].cell->WalkPortals(walk, pending[i].tree);
        // The marks stay until the last portal walk is done and must be cleared then: visit passes
        // over marked cells, so a mark left behind would keep its cell from serving as a start
        // cell in the next view.
        for (int32_t i = 0; i < pending.Count(); ++i) pending[i].cell->m_mark = 0;

        RunLightPass(traversal);
        UpdateTerrainVisibility(traversal);

        for (int32_t i = 0; i < traversal.visitedCells.count; ++i)
            traversal.visitedCells[i]->Draw(m_renderDevice, &m_viewPlanes, m_terrainCallback, false);
        for (int32_t i = 0; i < traversal.lightCells.count; ++i) {
            SceneCell* cell = traversal.lightCells[i];
            // A cell stamped with the current pass was reached by the view itself and is left to
            // the loop above, so it is not drawn a second time for its lights.
            if (cell->m_visitStamp != m_renderPass) cell->Draw(m_renderDevice, &m_viewPlanes, m_terrainCallback, true);
        }
        // An item lying in several cells is drawn once, with all its trees together, and takes its
        // ambient probe from the first of its cells.
        for (int32_t i = 0; i < m_frameDynamicDrawables.count; ++i) {
            SceneMultiCellItem* item = m_frameDynamicDrawables[i];
            if (item->cells.Count() != 0) item->cells[0]->SubmitAmbientProbe(m_renderDevice);
            item->terrain.Draw(*this, nullptr, &m_viewPlanes, item->trees.Data(), item->trees.count,
                               item->frameLights.Data(), item->frameLights.count, false);
        }
        SubmitEntities();
    }

    // This part also runs after a failed StartView. The lists drop their storage because it
    // belongs to the frame allocator, and the sun light and the reflection plane hold for one
    // view, so they have to be set again for the next.
    m_sunShadowLight = nullptr;
    m_frameEntities.Forget();
    m_frameLights.Forget();
    m_frameDynamicDrawables.Forget();
    m_viewPlanes.Clear();
    m_rendering = false;
    m_reflectionPlaneActive = false;
    return 0;
}

int32_t Scene::PrepareView(const RenderViewDesc& view) {
    BeginPass();
    m_view = view;
    // Unlike Render, this takes the field of view as given, without widening, and tests the
    // entities against the planes alone.
    m_viewPlanes.Build(m_view);
    for (int32_t i = 0; i < m_entities.Count(); ++i) {
        SceneEntity* entity = m_entities[i];
        if (!entity->IsCandidateIn(m_renderPass) || !m_viewPlanes.Touches(entity->m_bounds)) continue;
        if (m_renderDevice != nullptr) m_renderDevice->SetLightLists(true, nullptr, 0, nullptr, 0, 0xFFFFFFFFu, false);
        entity->m_drawable->Draw(entity->m_matrix, 1);
    }
    m_viewPlanes.Clear();
    return 0;
}

// Bit i is set when the bounds overlap split i. Without a sun light the mask is 0; bounds of a
// kind that BoundsInterval cannot measure get 15, all four splits, so that no shadow is lost.
uint32_t Scene::SunShadowSplitMask(const SceneEntity& entity) const {
    if (m_sunShadowLight == nullptr) return 0;
    float minA, maxA, minB, maxB;
    if (!BoundsInterval(entity.m_bounds, Vector3(m_sunShadowData[0]), minA, maxA) ||
        !BoundsInterval(entity.m_bounds, Vector3(m_sunShadowData[1]), minB, maxB))
        return 15;
    uint32_t mask = 0;
    for (int32_t i = 0; i < 4; ++i) {
        const Vector4& rect = m_sunShadowData[2 + i];
        // The rectangle holds {min a, max a, min b, max b}. Bounds from 3 to 7 along a overlap a
        // split from 0 to 4, as 7 > 0 and 3 < 4, but not one from 7 to 20, because touching does
        // not count.
        if (maxA > rect.x && minA < rect.y && maxB > rect.z && minB < rect.w) mask |= 1u << i;
    }
    return mask;
}

void Scene::SubmitEntities() {
    PCRenderLight* lights[kMaxEntityLights];
    PCRenderLight* shadows[kMaxEntityLights];
    // Negating the plane turns the question round: BoundsBeyond then tells whether the bounds lie
    // wholly where n.x < w, and such entities are not kept. For the plane y = 2, a sphere of
    // radius 1 at y = 0 gives -2 + 1 < 0 and is dropped; at y = 1.5 it gives -1 < -1.5, which is
    // false, and is kept.
    const Vector3 reflection(-m_reflectionPlane.x, -m_reflectionPlane.y, -m_reflectionPlane.z, -m_reflectionPlane.w);
    for (int32_t i = 0; i < m_frameEntities.count; ++i) {
        if (i + 3 < m_frameEntities.count) __builtin_prefetch(m_frameEntities[i + 3]);
        SceneEntity& entity = *m_frameEntities[i];
        IDrawable* drawable = entity.m_drawable;
        if (drawable == nullptr) continue;
        __builtin_prefetch(drawable);
        // An entity without this bit is still drawn. It gets no lights and no ambient probe, but
        // its shadow lights are listed all the same.
        const bool visible = (entity.m_frameBits & kEntityFrameVisible) != 0;
        const uint32_t drawFlags = entity.m_drawFlags;

        bool keeps = false;
        if (m_reflectionPlaneActive && (entity.m_flags & kEntityFlagReflectionSide) != 0) {
            const uint32_t kind = entity.m_bounds.kind;
            if (kind == kCullingVolumeEmpty)
                keeps = true;
            else if (kind == kCullingVolumeSphere || kind == kCullingVolumeCone || kind == kCullingVolumeCapsule ||
                     kind == kCullingVolumeOrientedBox)
                keeps = !BoundsBeyond(entity.m_bounds, reflection);
        }

        // The light list: lights past its room are cut, never written past it.
        int32_t count = 0;
        int32_t shadowCount = 0;
        const bool lit = (drawFlags & kDrawFlagLightingMask) == kDrawFlagLit && visible;
        if (lit) {
            auto add = [&](PCRenderLight* light) {
                if (light != nullptr && count < kMaxEntityLights) lights[count++] = light;
            };
            // The lights found for this frame go in before the static ones, so when the list is
            // full it is static lights that are cut.
            for (int32_t k = 0; k < entity.m_frameLights.count; ++k) add(entity.m_frameLights[k]->m_renderLight);
            for (SceneLight* light : entity.m_staticLights)
                if (light->m_kind != kSceneLightDirectional && light->m_visible &&
                    light->m_lightPassStamp == m_renderPass && (light->m_frameMaskA & entity.m_lightMask) != 0)
                    add(light->m_renderLight);
        }
        for (int32_t k = 0; k < entity.m_frameShadowLights.count && shadowCount < kMaxEntityLights; ++k)
            shadows[shadowCount++] = entity.m_frameShadowLights[k];
        const uint32_t split = (drawFlags & kDrawFlagSunShadowSplits) != 0 ? SunShadowSplitMask(entity) : 0;
        if (m_renderDevice != nullptr)
            m_renderDevice->SetLightLists(visible, lights, count, shadows, shadowCount, split, keeps);

        if (visible && (drawFlags & kDrawFlagAmbientProbe) != 0) {
            Vector4 point;
            if ((drawFlags & kDrawFlagLightingPoint) == 0 || !drawable->GetLightingPoint(point)) {
                const CullingVolume& b = entity.m_bounds;
                // Spheres give their four floats, boxes their centre; other
                // kinds have no point of their own, and their first row
                // (origin or start) stands for their centre.
                const Vector3& row = b.kind == kCullingVolumeOrientedBox ? b.rows[3] : b.rows[0];
                point = Vector4(row.x, row.y, row.z, b.kind == kCullingVolumeSphere ? row.w : 0.0f);
            }
            const float(*probe)[4] = entity.UpdateAmbientProbe(point, (drawFlags & kDrawFlagKeepProbe) != 0);
            if (probe != nullptr && m_renderDevice != nullptr) m_renderDevice->SetAmbientProbe(probe);
        }
        // The light lists and the probe are device state, so they have to be set before this call.
        drawable->Draw(entity.m_matrix, 1);
        ++m_entitiesDrawn;
    }
}

}  // namespace qel
