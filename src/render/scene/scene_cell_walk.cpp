// The camera walk: each visited cell narrows the view's occlusion tree by its
// occluders, collects what it holds that the tree still sees (entities,
// lights, multi-cell items), then hands the tree on to its linked and visible
// cells and, clipped by the portal polygons, to the cells behind its portals.
// Also the drawing of one visited cell's static content.
#include <algorithm>
#include <new>

#include "render/backend/pc_light.h"
#include "render/backend/render_device.h"
#include "render/backend/render_model_instance.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_terrain_entry.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/view_volume.h"

namespace qel {

namespace {

constexpr int32_t kWalkListTag = 0x574B;
// The eye must be in front of a portal's plane by more than this.
constexpr float kPortalFrontMargin = 0.0001f;
// Portals of one run gathered before it is clipped; a longer run is clipped
// in parts.
constexpr int32_t kMaxRunPortals = 64;

// A copy of the tree on the frame heap; null when the heap is full.
OcclusionTree* CopyOnFrameHeap(Scene& scene, const OcclusionTree& tree) {
    void* at = scene.m_frameHeap.Alloc(sizeof(OcclusionTree));
    return at != nullptr ? ::new (at) OcclusionTree(tree) : nullptr;
}

CullingBox BlockBox(const SceneCellBlock& block) {
    return CullingBox{Vector3(block.m_centre.x, block.m_centre.y, block.m_centre.z, block.m_centre.w),
                      Vector3(block.m_halfExtents.x, block.m_halfExtents.y, block.m_halfExtents.z, 0.0f)};
}

void Push(SceneCellBlock** list, uint32_t* count, SceneCellBlock* block) {
    if (*count < kCellMaxGatheredBlocks) list[(*count)++] = block;
}

}  // namespace

void SceneCell::ResetPass() {
    if (m_scene == nullptr) return;
    if (m_frameStamp != m_scene->m_renderPass) {
        m_frameTree = nullptr;
        m_occludersApplied = 0;
        m_frameQueries.Forget();
        m_passLights.Forget();
        m_frameLight = nullptr;
    }
    m_frameStamp = m_scene->m_renderPass;
}

OcclusionTree* SceneCell::BuildOccluderTree(OcclusionTree* tree, bool onFrameHeap, SceneLight* light) {
    if (m_cellData == nullptr || m_cellData->desc == nullptr || m_scene == nullptr) return tree;
    const uint32_t count = m_cellData->desc->occluderCount;
    if (count == 0 || !m_cellData->occluders) return tree;
    // Without a tree to copy, a light's pass walk starts the light's own
    // root tree on the frame heap; otherwise there is nothing to narrow.
    if (tree == nullptr && !(onFrameHeap && light != nullptr)) return nullptr;
    OcclusionTree* work = nullptr;
    if (tree == nullptr) {
        work = light->CreateRootTree(true);
    } else if (onFrameHeap) {
        work = CopyOnFrameHeap(*m_scene, *tree);
    } else {
        work = new OcclusionTree(*tree);
    }
    // No copy: the visit goes on with the tree it was given (hiding nothing),
    // and the occluders' marks are raised all the same so the visit's end
    // lowers them evenly.
    Ref32<OccluderData>* list = m_cellData->occluders.Get();
    FrameArray<OccluderData*> range;
    const bool canSort = work != nullptr &&
                         range.Reserve(m_scene->m_frameAllocator, static_cast<int32_t>(count), kWalkListTag);
    for (uint32_t i = 0; i < count; ++i) {
        OccluderData* o = list[i].Get();
        if (o == nullptr) continue;
        // Already raised: an enclosing visit holds it.
        if (o->useMark++ != 0 || work == nullptr) continue;
        const Vector3 centre(o->centre[0], o->centre[1], o->centre[2]);
        o->sortKey = Vector3LengthSquared(centre - work->m_eye);
        if (canSort)
            range[range.count++] = o;
        else
            work->AddOccluder(*o);
    }
    if (work == nullptr) return tree;
    // Exchange sort by distance; each pass covers only the span between the
    // previous pass's first and last exchange.
    int32_t low = 0, high = range.count - 1;
    while (low < high) {
        int32_t first = -1, last = -1;
        for (int32_t i = low; i < high; ++i) {
            if (!(range[i]->sortKey > range[i + 1]->sortKey)) continue;
            std::swap(range[i], range[i + 1]);
            if (first < 0) first = i;
            last = i;
        }
        if (first < 0) break;
        low = std::max(first - 1, 0);
        high = last;
    }
    for (int32_t i = 0; i < range.count; ++i) work->AddOccluder(*range[i]);
    return work;
}

void SceneCell::GatherVisibleBlocks(const CullingVolume& volume, const OcclusionTree* tree, SceneCellBlock** fully,
                                    uint32_t* fullCount, SceneCellBlock** partly, uint32_t* partCount) {
    *fullCount = 0;
    *partCount = 0;
    const bool unbounded = volume.kind == kCullingVolumeUnbounded;
    if (unbounded && tree == nullptr) {
        for (uint32_t i = 0; i < m_blockCount; ++i) Push(fully, fullCount, &m_blocks[i]);
        return;
    }
    if (!m_bounded) {
        if (m_blockCount != 0) Push(partly, partCount, &m_blocks[0]);
        return;
    }
    for (uint32_t i = 0; i < m_blockCount; ++i) {
        SceneCellBlock* block = &m_blocks[i];
        const CullingBox box = BlockBox(*block);
        int32_t inVolume = 2;
        if (!unbounded) {
            inVolume = ClassifyBoxAgainstVolume(volume, box);
            if (inVolume == 0) continue;
        }
        int32_t seen = 2;
        if (tree != nullptr) {
            if (tree->m_root == nullptr || !tree->RangeTest(box, false)) continue;
            seen = OcclusionTree::ClassifyBox(tree->m_root, box).result;
            if (seen == 0) continue;
        }
        if (inVolume == 2 && seen == 2)
            Push(fully, fullCount, block);
        else
            Push(partly, partCount, block);
    }
}

void SceneCell::VisitForView(const CellWalkLists& walk, OcclusionTree* tree, CellPendingList* pending) {
    Scene& scene = *m_scene;
    const int32_t pass = scene.m_renderPass;
    const uint64_t stamp = ++scene.m_stamp;
    const uint32_t s0 = static_cast<uint32_t>(stamp), s1 = static_cast<uint32_t>(stamp >> 32);

    if (m_visitStamp != pass) {
        walk.visitedCells->Append(scene.m_frameAllocator, this, kWalkListTag);
        m_visitStamp = pass;
    }
    ResetPass();
    tree = BuildOccluderTree(tree, true, nullptr);
    const bool hasOccluders = m_cellData != nullptr && m_cellData->desc != nullptr &&
                              m_cellData->desc->occluderCount != 0 && m_cellData->occluders;
    if (m_frameTree != nullptr) {
        if (hasOccluders) m_occludersApplied = 1;
    } else {
        m_frameTree = tree;
    }
    bool markedHere = false;
    if (pending != nullptr) {
        pending->Append(CellPendingEntry{this, tree});
    } else {
        markedHere = true;
    }
    m_mark = 1;

    // The part of the view the tree still covers, kept for the light records.
    if (tree != nullptr) {
        if (void* at = scene.m_frameHeap.Alloc(sizeof(ViewVolume))) {
            auto* volume = new (at) ViewVolume(&scene.m_frameAllocator);
            if (volume->BuildFromTree(*tree)) m_frameQueries.Append(scene.m_frameAllocator, volume, kWalkListTag);
        }
    }

    // Lights of the cell that the tree sees take part in the frame.
    for (SceneLight* light : m_lights) {
        if (light->m_lightPassStamp != pass) light->ResetForPass(pass);
        if (!light->m_active || light->m_visible) continue;
        light->m_walkStamp[0] = s0;
        light->m_walkStamp[1] = s1;
        light->m_visible = tree == nullptr || tree->Intersects(light->m_lightBounds, false) ? 1 : 0;
        if (light->m_visible) walk.frameLights->Append(scene.m_frameAllocator, light, kWalkListTag);
    }

    // Light records of the cell: a light whose record reaches what this
    // visit sees takes part and matters to the view.
    const ViewVolume* seen = m_frameQueries.count != 0 ? m_frameQueries[m_frameQueries.count - 1] : nullptr;
    for (const CellLightEntry& entry : m_lightTable) {
        SceneLight* light = entry.light;
        if (light == nullptr) continue;
        if (light->m_lightPassStamp != pass) light->ResetForPass(pass);
        if (!light->m_active || light->m_needed) continue;
        if (!light->m_visible) {
            if (light->m_walkStamp[0] == s0 && light->m_walkStamp[1] == s1) continue;
            light->m_walkStamp[0] = s0;
            light->m_walkStamp[1] = s1;
            if (tree != nullptr && !tree->Intersects(light->m_lightBounds, false)) continue;
            if (!walk.frameLights->Append(scene.m_frameAllocator, light, kWalkListTag)) continue;
            light->m_visible = 1;
        }
        bool needed = entry.trees.IsEmpty() || this == light->m_startCell;
        for (int32_t t = 0; !needed && seen != nullptr && t < entry.trees.Count(); ++t) {
            const OcclusionTree* through = entry.trees[t];
            needed = through->m_root != nullptr &&
                     through->IntersectsPointSet(OcclusionPointSet{seen->corners.Data(), seen->corners.count}, false);
        }
        if (needed) light->m_needed = 1;
    }

    // Entities of the blocks the tree sees.
    SceneCellBlock* fully[kCellMaxGatheredBlocks];
    SceneCellBlock* partly[kCellMaxGatheredBlocks];
    uint32_t fullCount = 0, partCount = 0;
    CullingVolume everything;
    everything.kind = kCullingVolumeUnbounded;
    GatherVisibleBlocks(everything, tree, fully, &fullCount, partly, &partCount);
    auto collect = [&](SceneCellBlock* const* blocks, uint32_t blockCount, bool test) {
        for (uint32_t b = 0; b < blockCount; ++b) {
            for (SceneEntity* entity : blocks[b]->m_entities) {
                if (!entity->IsCandidateIn(pass)) continue;
                if (entity->m_visitStamp[0] == s0 && entity->m_visitStamp[1] == s1) continue;
                entity->m_visitStamp[0] = s0;
                entity->m_visitStamp[1] = s1;
                if ((entity->m_frameBits & (kEntityFrameVisible | kEntityFrameListed)) != 0) continue;
                if (test && tree != nullptr && !tree->Intersects(entity->m_bounds, false)) {
                    entity->m_frameBits &= static_cast<uint8_t>(~kEntityFrameVisible);
                    continue;
                }
                // Listed only when the list could take it, so a later visit may try again.
                if (walk.frameEntities->Append(scene.m_frameAllocator, entity, kWalkListTag))
                    entity->m_frameBits |= kEntityFrameVisible | kEntityFrameListed;
            }
        }
    };
    collect(fully, fullCount, false);
    collect(partly, partCount, true);

    // Multi-cell items: one tree copy per visit that sees them, queued once.
    for (SceneMultiCellItem* item : m_spanningObjects) {
        if (item->handled) continue;
        item->handled = 1;
        item->ResetForPass(pass);
        if (tree == nullptr || tree->m_root == nullptr || !tree->IntersectsBox(TerrainEntryBox(item->terrain), false))
            continue;
        item->visible = 1;
        // A copy the frame heap cannot hold is not listed.
        if (OcclusionTree* copy = CopyOnFrameHeap(scene, *tree))
            item->trees.Append(scene.m_frameAllocator, copy, kWalkListTag);
        if (!item->queued) {
            item->queued = 1;
            scene.m_frameDynamicDrawables.Append(scene.m_frameAllocator, item, kWalkListTag);
        }
    }

    // Links and portals; the exterior cell's are never followed.
    if (m_enabled && this != SCENE_GetExteriorCell(&scene)) {
        const bool hasNeighbours = !m_linkedCells.IsEmpty() || !m_visibleCells.IsEmpty();
        auto visitNeighbours = [&](CellPendingList* list) {
            for (SceneCell* cell : m_linkedCells)
                if (cell->m_mark == 0 && cell->IsEnabled()) cell->VisitForView(walk, tree, list);
            for (SceneCell* cell : m_visibleCells)
                if (cell->m_mark == 0 && cell->IsEnabled()) cell->VisitForView(walk, tree, list);
        };
        if (pending != nullptr) {
            visitNeighbours(pending);
        } else if (!hasNeighbours) {
            WalkPortals(walk, tree);
        } else {
            CellPendingList local(kMemTagContainer);
            local.Append(CellPendingEntry{this, tree});
            visitNeighbours(&local);
            for (const CellPendingEntry& entry : local) entry.cell->WalkPortals(walk, entry.tree);
            for (const CellPendingEntry& entry : local) entry.cell->m_mark = 0;
        }
    }

    for (SceneMultiCellItem* item : m_spanningObjects) item->handled = 0;
    if (hasOccluders) {
        Ref32<OccluderData>* list = m_cellData->occluders.Get();
        for (uint32_t i = 0; i < m_cellData->desc->occluderCount; ++i)
            if (OccluderData* o = list[i].Get(); o != nullptr && o->useMark != 0) --o->useMark;
    }
    if (markedHere) m_mark = 0;
}

void SceneCell::WalkPortals(const CellWalkLists& walk, OcclusionTree* tree) {
    Scene& scene = *m_scene;
    CellPortal* run[kMaxRunPortals];
    uint8_t previousMarks[kMaxRunPortals];
    int32_t runCount = 0;
    SceneCell* runTarget = nullptr;

    auto flush = [&]() {
        if (runCount == 0) return;
        SceneCell* target = runTarget;
        target->ResetPass();
        void* at = scene.m_frameHeap.Alloc(sizeof(OcclusionTree));
        if (at == nullptr || tree == nullptr) {
            // No room for the clipped tree: the target is seen with the
            // current one, which hides nothing the portals would show.
            target->VisitForView(walk, tree, nullptr);
        } else {
            // Its nodes come from the frame heap too: it is never deleted.
            auto* clipped = ::new (at) OcclusionTree(&scene.m_frameAllocator);
            if (clipped->ClipThroughPortals(*tree, run, static_cast<uint32_t>(runCount), target->m_frameTree))
                target->VisitForView(walk, clipped, nullptr);
        }
        for (int32_t i = 0; i < runCount; ++i) run[i]->examining = previousMarks[i];
        runCount = 0;
    };

    const Vector3 eye(walk.eye.x, walk.eye.y, walk.eye.z, 0.0f);
    for (uint32_t i = 0; i < m_portalCount; ++i) {
        CellPortal* portal = &m_portals[i];
        SceneCell* target = portal->target;
        if (portal->examining || !portal->open || target == nullptr || !target->IsEnabled() || target->m_mark != 0)
            continue;
        const Vector3 normal(portal->plane.x, portal->plane.y, portal->plane.z, 0.0f);
        if (!(Vector3Dot(normal, eye) - portal->plane.w > kPortalFrontMargin)) continue;
        if (target != runTarget || runCount == kMaxRunPortals) flush();
        runTarget = target;
        previousMarks[runCount] = portal->examining;
        portal->examining = 1;
        run[runCount++] = portal;
    }
    flush();
}

const CellAmbientProbe* SceneCell::AmbientProbe() const {
    if (m_ambientProbe != nullptr) return m_ambientProbe;
    if (m_group == nullptr || m_group->GetUserWord() == 0) return nullptr;
    return Ref32<CellAmbientProbe>::FromOffset(m_group->GetUserWord()).Get();
}

void SceneCell::SubmitAmbientProbe(RenderDevice* device) const {
    const CellAmbientProbe* probe = AmbientProbe();
    if (probe == nullptr || device == nullptr) return;
    float coefficients[9][4];
    for (int i = 0; i < 9; ++i) {
        for (int c = 0; c < 3; ++c) coefficients[i][c] = probe->rgb[i][c];
        coefficients[i][3] = 0.0f;
    }
    device->SetAmbientProbe(coefficients);
}

void SceneCell::Draw(RenderDevice* device, const ViewVolume* volume, ISceneTerrainCallback*, bool lightOnly) {
    Scene& scene = *m_scene;
    const int32_t pass = scene.m_renderPass;
    if (lightOnly) {
        for (SceneMultiCellItem* item : m_spanningObjects) {
            item->ResetForPass(pass);
            // Lit by a light gathered for it this pass, or by its terrain's own.
            if (item->queued || (item->frameLights.count == 0 && item->terrain.lights.IsEmpty())) continue;
            item->queued = 1;
            scene.m_frameDynamicDrawables.Append(scene.m_frameAllocator, item, kWalkListTag);
        }
    }
    if (m_terrainEntries.IsEmpty()) return;
    if (!lightOnly && m_occludersApplied && m_frameTree != nullptr) ApplyOccluders(m_frameTree);

    const bool drawModel = m_modelInstance != nullptr && m_linkedCells.IsEmpty() && m_dynamicPortals.IsEmpty() &&
                           m_visibleCells.IsEmpty();
    // The shadow lights the cell's own model is drawn with: the pass lights
    // (filled by the light pass) that cast shadows in this pass and are not
    // held to a cell of their own.
    PCRenderLight* modelShadows[Scene::kMaxEntityLights];
    int32_t modelShadowCount = 0;
    if (drawModel && scene.m_lightMask != 0) {
        for (int32_t i = 0; i < m_passLights.count && modelShadowCount < Scene::kMaxEntityLights; ++i) {
            SceneLight* light = m_passLights[i];
            if (light->m_passCastsShadows != 0 && light->m_fixedCell == nullptr && light->m_renderLight != nullptr)
                modelShadows[modelShadowCount++] = light->m_renderLight;
        }
    }
    if (drawModel) {
        if (device != nullptr)
            device->SetLightLists(true, nullptr, 0, modelShadows, modelShadowCount, 0xFFFFFFFFu, false);
        Matrix4 place;
        const Vector4* offset = m_group != nullptr ? m_group->GetOffset() : nullptr;
        if (offset != nullptr) {
            place.m[3][0] = offset->x;
            place.m[3][1] = offset->y;
            place.m[3][2] = offset->z;
        }
        m_modelInstance->DrawWithMatrices(place.m[0]);
    }
    if (!lightOnly) SubmitAmbientProbe(device);

    // Each entry works out its own visible nodes and per-node light masks.
    OcclusionTree* const trees[1] = {m_frameTree};
    const int32_t treeCount = m_frameTree != nullptr ? 1 : 0;
    for (TerrainEntry* entry : m_terrainEntries)
        entry->Draw(scene, this, volume, trees, treeCount, m_passLights.Data(), m_passLights.count, lightOnly);
}

bool SceneEntity::BeginPass(int32_t pass) {
    const bool candidate = m_enabled != 0 && m_drawable != nullptr &&
                           (m_viewMask & m_scene->m_entityViewMask) == m_scene->m_entityViewValue;
    m_frameBits = static_cast<uint8_t>((m_frameBits & ~(kEntityFrameCandidate | kEntityFrameVisible |
                                                         kEntityFrameTouchesLastLight | kEntityFrameLightLinked |
                                                         kEntityFrameListed)) |
                                       (candidate ? kEntityFrameCandidate : 0));
    m_visitStamp[0] = m_visitStamp[1] = 0;
    m_visitWords[0] = m_visitWords[1] = 0;
    m_lastLight = nullptr;
    m_passStamp = static_cast<uint32_t>(pass);
    m_frameLights.Forget();
    m_frameShadowLights.Forget();
    return candidate;
}

}  // namespace qel
