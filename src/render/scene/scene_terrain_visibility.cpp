// The per-render occlusion pass: which terrain entries and multi-cell items
// are drawn in this view, with the per-frame record each one draws from, and
// which entities stay in the frame's list.
#include <algorithm>
#include <new>

#include "render/scene/cell_group_data.h"
#include "render/scene/drawable.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/scene_terrain_entry.h"
#include "render/scene/view_traversal.h"

namespace qel {

namespace {

constexpr int32_t kOccluderListTag = 0x4F4C;

// Main: the entry may be seen in this view. Passive: only lights reach it.
enum class TerrainTestMode { Main, Passive };

bool SeenThroughCellTree(SceneCell* cell, const CullingVolume& box, bool skipClipPlane) {
    OcclusionTree* tree = cell->m_frameTree;
    // Without a tree (the frame heap was full when the walk needed one)
    // nothing can rule the entry out.
    if (tree == nullptr) return true;
    if (cell->m_occludersApplied) cell->ApplyOccluders(tree);
    if (!tree->IntersectsBox(box, skipClipPlane)) return false;
    FrustumPolytope polytope;
    tree->BuildFrustumPolytope(polytope);
    return OcclusionTree::PolytopeOverlapsBox(box, polytope) != 0;
}

void TestTerrainEntry(Scene& scene, TerrainEntry& entry, SceneCell* cell, TerrainTestMode mode) {
    entry.drawInfo = nullptr;
    ISceneTerrainCallback* callback = scene.m_terrainCallback;
    if (callback == nullptr) return;
    SceneTerrainQuery query;
    query.cell = cell;
    query.terrain = entry.terrain;
    query.flags = entry.flags;
    query.descriptor = static_cast<const SceneTerrainDescriptor*>(entry.descriptor);
    // The terrain resource carries no position of its own: the record starts
    // at offset zero and whatever the callback sets is where it is drawn.
    TerrainDrawInfo record;
    record.word = entry.word;
    record.viewMask = 0xFFFFFFFFu;
    record.flags = 0x3;
    record.visible = 0;
    if (!callback->PrepareTerrainEntry(query, record)) return;
    if (mode == TerrainTestMode::Main) {
        if (cell == nullptr) {
            record.visible = 1;
        } else {
            CullingVolume box = TerrainEntryBox(entry);
            box.rows[3] = box.rows[3] + Vector3(record.position[0], record.position[1], record.position[2]);
            record.visible = SeenThroughCellTree(cell, box, (record.flags & 0x4) != 0) ? 1 : 0;
        }
        if (record.visible && !callback->AcceptTerrainEntry(query)) record.visible = 0;
    }
    void* copy = scene.m_frameHeap.Alloc(sizeof(TerrainDrawInfo));
    if (copy != nullptr) entry.drawInfo = new (copy) TerrainDrawInfo(record);
}

}  // namespace

void SceneCell::ApplyOccluders(OcclusionTree* tree) {
    m_occludersApplied = 0;
    if (tree == nullptr || m_cellData == nullptr || m_cellData->desc == nullptr) return;
    const uint32_t count = m_cellData->desc->occluderCount;
    if (count == 0 || !m_cellData->occluders) return;
    Ref32<OccluderData>* list = m_cellData->occluders.Get();
    // Nearest first, so that farther occluders are cut by the solid space of
    // nearer ones. Without room to sort they go in as listed.
    FrameArray<OccluderData*> sorted;
    const bool canSort = m_scene != nullptr && sorted.Reserve(m_scene->m_frameAllocator, static_cast<int32_t>(count),
                                                              kOccluderListTag);
    for (uint32_t i = 0; i < count; ++i) {
        OccluderData* o = list[i].Get();
        if (o == nullptr) continue;
        const Vector3 centre(o->centre[0], o->centre[1], o->centre[2]);
        o->sortKey = Vector3LengthSquared(centre - tree->m_eye);
        if (canSort)
            sorted[sorted.count++] = o;
        else
            tree->AddOccluder(*o);
    }
    if (!canSort) return;
    std::stable_sort(sorted.Data(), sorted.Data() + sorted.count,
                     [](const OccluderData* a, const OccluderData* b) { return a->sortKey < b->sortKey; });
    for (int32_t i = 0; i < sorted.count; ++i) tree->AddOccluder(*sorted[i]);
}

void Scene::UpdateTerrainVisibility(ViewTraversal& traversal) {
    for (int32_t i = 0; i < traversal.visitedCells.count; ++i) {
        SceneCell* cell = traversal.visitedCells[i];
        for (int32_t k = 0; k < cell->m_terrainEntries.Count(); ++k)
            TestTerrainEntry(*this, *cell->m_terrainEntries[k], cell, TerrainTestMode::Main);
    }
    for (int32_t i = 0; i < traversal.lightCells.count; ++i) {
        SceneCell* cell = traversal.lightCells[i];
        if (cell->m_visitStamp == m_renderPass) continue;  // the camera walk saw it: tested above
        for (int32_t k = 0; k < cell->m_terrainEntries.Count(); ++k)
            TestTerrainEntry(*this, *cell->m_terrainEntries[k], cell, TerrainTestMode::Passive);
    }
    for (int32_t i = 0; i < m_frameDynamicDrawables.count; ++i)
        TestTerrainEntry(*this, m_frameDynamicDrawables[i]->terrain, nullptr, TerrainTestMode::Main);
    int32_t i = 0;
    while (i < m_frameEntities.count) {
        if (i + 3 < m_frameEntities.count) __builtin_prefetch(m_frameEntities[i + 3]);
        SceneEntity* entity = m_frameEntities[i];
        IDrawable* drawable = entity->m_drawable;
        if ((entity->m_flags & 1u) != 0 && drawable != nullptr && !drawable->OnVisible()) {
            m_frameEntities[i] = m_frameEntities[m_frameEntities.count - 1];
            --m_frameEntities.count;
            continue;
        }
        ++i;
    }
}

}  // namespace qel
