// The light pass's cell walks: a local light walks from its start cell
// through links and portals (its occlusion tree clipped at portals when it
// casts shadows); a directional light visits the cells its walk found one at
// a time. Each visit gathers the entities the light reaches, records the
// light on the cell and on the multi-cell items it reaches, and finds out
// whether the light matters to the view. Every decision is cached per light
// (last light, the light-walk stamp, frame bits 0x04 and 0x08), so an entity
// seen through many blocks and cells is taken once per light and pass.
#include <new>

#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_dynamic_portal.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/view_volume.h"

namespace qel {

namespace {

constexpr int32_t kLightWalkTag = 0x4C57;

bool HasOccluders(const SceneCell& cell) {
    return cell.m_cellData != nullptr && cell.m_cellData->desc != nullptr && cell.m_cellData->desc->occluderCount != 0 &&
           cell.m_cellData->occluders;
}

// Whether a walk of the light standing in `from` may go on into `cell`.
bool MayEnter(const SceneLight* light, const SceneCell* from, const SceneCell* cell) {
    if (cell == nullptr || cell->m_mark != 0 || !cell->IsEnabled()) return false;
    if (light->m_kind == kSceneLightDirectional && cell->m_visibleCellSet != nullptr &&
        cell->m_visibleCellSet->keepDirectionalLights != 0)
        return false;
    return light->m_cellMode != kLightCellModeOwnGroup || cell->m_group == from->m_group;
}

// Whether the light's reach meets the entity's bounds; two spheres (the
// common case) are measured here.
bool ReachesEntity(const SceneLight* light, const SceneEntity* entity) {
    const CullingVolume& a = light->m_lightBounds;
    const CullingVolume& b = entity->m_bounds;
    if (a.kind == kCullingVolumeSphere && b.kind == kCullingVolumeSphere) {
        const Vector3 d = Vector3DiffXYZ(a.rows[0], b.rows[0]);
        const float r = a.rows[0].w + b.rows[0].w;
        return Vector3LengthSquared(d) < r * r;
    }
    return CullingVolumesOverlap(a, b);
}

// Whether an entity of a partly covered block still waits for the light: a
// new light first forgets what the entity held for the last one (its taken
// bit included) and measures whether its reach meets the entity.
bool WaitsForLight(SceneEntity* entity, SceneLight* light) {
    if (entity->m_lastLight != light) {
        entity->m_lastLight = light;
        entity->m_frameBits &= static_cast<uint8_t>(~(kEntityFrameTouchesLastLight | kEntityFrameLightLinked));
        if (ReachesEntity(light, entity)) entity->m_frameBits |= kEntityFrameTouchesLastLight;
    }
    return (entity->m_frameBits & kEntityFrameTouchesLastLight) != 0 &&
           (entity->m_frameBits & kEntityFrameLightLinked) == 0;
}

// The entities of gathered blocks the light reaches go into lightCasters
// once per light: of fully covered blocks at once, of partly covered ones
// when the entity's bounds meet the light's and the tree sees them.
template <bool Full>
void TakeFromBlocks(Scene& scene, SceneLight* light, const OcclusionTree* tree, SceneCellBlock* const* blocks,
                    uint32_t count, FrameArray<SceneEntity*>& lightCasters) {
    const int32_t pass = scene.m_renderPass;
    const uint64_t stamp = scene.m_stamp;
    const uint32_t s0 = static_cast<uint32_t>(stamp), s1 = static_cast<uint32_t>(stamp >> 32);
    for (uint32_t b = 0; b < count; ++b) {
        const DynArray<SceneEntity*>& list = blocks[b]->m_entities;
        for (int32_t i = 0; i < list.Count(); ++i) {
            if (i + 3 < list.Count()) __builtin_prefetch(list[i + 3]);
            SceneEntity* entity = list[i];
            // Taken for this light already (the stamp would only guard this visit).
            if (entity->m_lastLight == light && (entity->m_frameBits & kEntityFrameLightLinked) != 0) continue;
            if (!entity->AcceptForLight(pass, s0, s1, light)) continue;
            if constexpr (Full) {
                if (!lightCasters.Append(scene.m_frameAllocator, entity, kLightWalkTag)) continue;
                entity->m_frameBits |= kEntityFrameTouchesLastLight | kEntityFrameLightLinked;
                entity->m_lastLight = light;
            } else {
                if (!WaitsForLight(entity, light)) continue;
                if (tree != nullptr && !tree->Intersects(entity->m_bounds, false)) continue;
                if (lightCasters.Append(scene.m_frameAllocator, entity, kLightWalkTag))
                    entity->m_frameBits |= kEntityFrameLightLinked;
            }
        }
    }
}

void TakeEntities(Scene& scene, SceneLight* light, const OcclusionTree* tree, SceneCellBlock* const* fully,
                  uint32_t fullCount, SceneCellBlock* const* partly, uint32_t partCount,
                  FrameArray<SceneEntity*>& lightCasters) {
    TakeFromBlocks<true>(scene, light, tree, fully, fullCount, lightCasters);
    TakeFromBlocks<false>(scene, light, tree, partly, partCount, lightCasters);
}

// The cell's multi-cell items the light reaches take it and are queued.
void TakeItems(Scene& scene, SceneCell& cell, SceneLight* light, const OcclusionTree* tree) {
    for (SceneMultiCellItem* item : cell.m_spanningObjects) {
        item->ResetForPass(scene.m_renderPass);
        if (item->lastLight != light) {
            item->lastLight = light;
            item->touchesLight = CullingVolumesOverlap(light->m_lightBounds, TerrainEntryBox(item->terrain)) ? 1 : 0;
            item->litByLast = 0;
        }
        if (!item->touchesLight || item->litByLast) continue;
        if (tree != nullptr && (tree->m_root == nullptr || !tree->IntersectsBox(TerrainEntryBox(item->terrain), false)))
            continue;
        if (!item->frameLights.Append(scene.m_frameAllocator, light, kLightWalkTag)) continue;
        item->litByLast = 1;
        if (!item->queued && scene.m_frameDynamicDrawables.Append(scene.m_frameAllocator, item, kLightWalkTag))
            item->queued = 1;
    }
}

// One visit's take: a new walk stamp, the blocks the light's reach and the
// tree leave covered, their entities, then the cell's multi-cell items.
void TakeContent(Scene& scene, SceneCell& cell, SceneLight* light, const OcclusionTree* tree,
                 FrameArray<SceneEntity*>& lightCasters) {
    ++scene.m_stamp;
    SceneCellBlock* fully[kCellMaxGatheredBlocks];
    SceneCellBlock* partly[kCellMaxGatheredBlocks];
    uint32_t fullCount = 0, partCount = 0;
    cell.GatherVisibleBlocks(light->m_lightBounds, tree, fully, &fullCount, partly, &partCount);
    TakeEntities(scene, light, tree, fully, fullCount, partly, partCount, lightCasters);
    TakeItems(scene, cell, light, tree);
}

// Whether the tree sees the points of one of the cell's camera views.
bool SeesAView(const SceneCell& cell, const SceneLight* light, const OcclusionTree* tree, bool testVolume) {
    for (int32_t i = 0; i < cell.m_frameQueries.count; ++i) {
        const ViewVolume* view = cell.m_frameQueries[i];
        if (testVolume && !view->Touches(light->m_lightBounds)) continue;
        if (tree == nullptr) return true;
        if (tree->m_root == nullptr) continue;
        const OcclusionPointSet points{view->corners.Data(), view->corners.count};
        if (tree->IntersectsPointSet(points, false)) return true;
    }
    return false;
}

}  // namespace

void SceneCell::RegisterPassLight(SceneLight* light, FrameArray<SceneCell*>& lightCells) {
    ResetPass();
    if (m_frameLight == light) return;
    m_frameLight = light;
    if (m_passLights.count == 0) lightCells.Append(m_scene->m_frameAllocator, this, kLightWalkTag);
    m_passLights.Append(m_scene->m_frameAllocator, light, kLightWalkTag);
}

void SceneCell::VisitForLight(SceneLight* light, OcclusionTree* tree, FrameArray<SceneEntity*>& lightCasters,
                              FrameArray<SceneCell*>& lightCells, CellPendingList* pending) {
    Scene& scene = *m_scene;
    // 1. Mark.
    const bool markedHere = pending == nullptr;
    if (pending != nullptr) pending->Append(CellPendingEntry{this, nullptr});
    m_mark = 1;
    // 2. The cell's pass state and the light.
    ResetPass();
    RegisterPassLight(light, lightCells);
    // 3. The cell's occluders narrow a shadow-casting light's tree.
    bool raised = false;
    if (light->m_passCastsShadows) {
        OcclusionTree* given = tree;
        tree = BuildOccluderTree(tree, true, light);
        raised = HasOccluders(*this) && (given != nullptr || tree != nullptr);
    }
    // 4-8. The entities and multi-cell items the light reaches.
    TakeContent(scene, *this, light, tree, lightCasters);
    // 9. Whether the light reaches what the camera saw of the cell.
    if (!light->m_needed && SeesAView(*this, light, tree, true)) light->m_needed = 1;
    // 10. Links and portals.
    const bool walks = m_enabled && light->m_cellMode != kLightCellModeStartCell &&
                       (this == light->m_startCell || this != SCENE_GetExteriorCell(&scene));
    if (walks) {
        auto visitNeighbours = [&](CellPendingList* list) {
            for (int32_t i = 0; i < m_linkedCells.Count(); ++i)
                if (MayEnter(light, this, m_linkedCells[i]))
                    m_linkedCells[i]->VisitForLight(light, tree, lightCasters, lightCells, list);
            for (int32_t i = 0; i < m_visibleCells.Count(); ++i)
                if (MayEnter(light, this, m_visibleCells[i]))
                    m_visibleCells[i]->VisitForLight(light, tree, lightCasters, lightCells, list);
        };
        const bool hasNeighbours = !m_linkedCells.IsEmpty() || !m_visibleCells.IsEmpty();
        if (pending != nullptr) {
            visitNeighbours(pending);
        } else if (!hasNeighbours) {
            WalkPortalsForLight(light, tree, lightCasters, lightCells);
        } else {
            CellPendingList local(kMemTagContainer);
            local.Append(CellPendingEntry{this, nullptr});
            visitNeighbours(&local);
            for (int32_t i = 0; i < local.Count(); ++i)
                local[i].cell->WalkPortalsForLight(light, tree, lightCasters, lightCells);
            for (int32_t i = 1; i < local.Count(); ++i) local[i].cell->m_mark = 0;
        }
    }
    // 11. Occluder marks and the cell's own mark.
    if (raised) LowerOccluderMarks();
    if (markedHere) m_mark = 0;
}

void SceneCell::WalkPortalsForLight(SceneLight* light, OcclusionTree* tree, FrameArray<SceneEntity*>& lightCasters,
                                    FrameArray<SceneCell*>& lightCells) {
    Scene& scene = *m_scene;
    const bool shadows = light->m_passCastsShadows != 0;
    // A shadow-casting light without a tree starts its root tree when the
    // first portal is to be clipped (a cell whose portals all fail their
    // tests makes none). A tree the frame heap cannot hold leaves the walk
    // unrestricted.
    bool rootTried = tree != nullptr;
    auto clipSource = [&]() {
        if (!rootTried) {
            rootTried = true;
            tree = light->CreateRootTree(true);
        }
        return tree;
    };
    const Matrix4& m = light->m_matrix;
    const bool directional = light->m_kind == kSceneLightDirectional;
    auto examine = [&](CellPortal* portal) {
        SceneCell* target = portal->target;
        if (portal->examining || !portal->open || target == nullptr || !target->IsEnabled()) return;
        const uint8_t previous = portal->examining;
        portal->examining = 1;
        if (MayEnter(light, this, target)) {
            const Vector4& n = portal->plane;
            const bool facing = directional ? n.x * m.m[2][0] + n.y * m.m[2][1] + n.z * m.m[2][2] < 0.0f
                                            : n.x * m.m[3][0] + n.y * m.m[3][1] + n.z * m.m[3][2] - n.w > 0.0f;
            if (!facing) {
                // The light stands in the opening: it reaches its second cell.
                if (this == light->m_startCell && target == light->m_secondCell)
                    target->VisitForLight(light, shadows ? clipSource() : tree, lightCasters, lightCells, nullptr);
            } else if (ClassifyBoxAgainstVolume(light->m_lightBounds, CullingBoxOf(portal->centre, portal->halfExtents)) !=
                       kBoxOutside) {
                if (shadows && clipSource() != nullptr) {
                    void* at = scene.m_frameHeap.Alloc(sizeof(OcclusionTree));
                    if (at == nullptr) {
                        // No room to narrow: the target is lit through the
                        // tree as it is, which hides nothing the portal shows.
                        target->VisitForLight(light, tree, lightCasters, lightCells, nullptr);
                    } else {
                        auto* clipped = ::new (at) OcclusionTree(tree->m_allocator);
                        const CellPortal* one[1] = {portal};
                        if (clipped->ClipThroughPortals(*tree, one, 1, nullptr))
                            target->VisitForLight(light, clipped, lightCasters, lightCells, nullptr);
                    }
                } else {
                    target->VisitForLight(light, tree, lightCasters, lightCells, nullptr);
                }
            }
        }
        portal->examining = previous;
    };
    // Closed portals and portals being examined are passed over here.
    for (uint32_t i = 0; i < m_portalCount; ++i)
        if (m_portals[i].open && !m_portals[i].examining) examine(&m_portals[i]);
    for (int32_t i = 0; i < m_dynamicPortals.Count(); ++i) examine(&m_dynamicPortals[i]->m_record);
}

void SceneCell::VisitForDirectionalLight(SceneLight* light, OcclusionTree* tree,
                                         FrameArray<SceneEntity*>& lightCasters, FrameArray<SceneCell*>& lightCells) {
    Scene& scene = *m_scene;
    RegisterPassLight(light, lightCells);
    if (tree == nullptr) return;
    if (!light->m_needed && tree->m_root != nullptr && SeesAView(*this, light, tree, false)) light->m_needed = 1;
    TakeContent(scene, *this, light, tree, lightCasters);
}

void SceneCell::LinkLightToEntities(SceneLight* light, FrameArray<SceneEntity*>& frameEntities) {
    (void)frameEntities;
    Scene& scene = *m_scene;
    const int32_t pass = scene.m_renderPass;
    bool insideVolume = false;
    if (m_bounded && light->m_passCastsShadows) {
        const int32_t side = CellBoxAgainstLightVolume(light->m_viewVolume, CullingBoxOf(m_centre, m_halfExtents));
        if (side == kBoxOutside) return;
        insideVolume = side == kBoxInside;
    }
    const int32_t index = FindLightEntry(light);
    if (index < 0) return;
    const CellLightEntry& entry = m_lightTable[index];
    auto consider = [&](SceneEntity* entity, bool full) {
        if (entity->m_lightingMode != kEntityDynamicLighting || !entity->IsCandidateIn(pass)) return;
        const bool lit = (entity->m_drawFlags & kDrawFlagLightingMask) == kDrawFlagLit &&
                         (entity->m_frameBits & kEntityFrameVisible) != 0 &&
                         (light->m_frameMaskA & entity->m_lightMask) != 0;
        const bool casts = (entity->m_drawFlags & kDrawFlagCastsShadows) != 0 && light->m_passCastsShadows &&
                           (light->m_frameMaskB & entity->m_lightMask) != 0;
        if (!lit && !casts) return;
        if (full) {
            if (entity->m_lastLight == light && (entity->m_frameBits & kEntityFrameLightLinked) != 0) return;
            entity->m_frameBits |= kEntityFrameTouchesLastLight;
            entity->m_lastLight = light;
        } else {
            if (!WaitsForLight(entity, light)) return;
            bool through = entry.trees.IsEmpty();
            for (int32_t t = 0; !through && t < entry.trees.Count(); ++t)
                through = entry.trees[t]->Intersects(entity->m_bounds, false);
            if (!through) return;
        }
        scene.LinkLitEntity(light, entity, lit, casts, insideVolume);
    };
    for (SceneCellBlock* block : entry.fullBlocks)
        for (SceneEntity* entity : block->m_entities) consider(entity, true);
    for (SceneCellBlock* block : entry.partialBlocks)
        for (SceneEntity* entity : block->m_entities) consider(entity, false);
}

}  // namespace qel
