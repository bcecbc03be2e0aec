// The light pass of a render: after the camera walk it decides which lights
// matter for the view, which cells and entities each of them lights and
// which entities throw its shadows, and leaves the answers on the entities
// (frame lights, frame shadow lights), the cells (pass lights), the
// traversal (lit cells) and the scene (the sun shadow light and its data).
// Directional lights walk from the visited cells towards their start cell;
// dynamic lights walk their cells from the start cell in every pass; static
// lights use the cells and records their linking left.
#include <new>

#include "render/backend/pc_light.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_terrain_callback.h"
#include "render/scene/view_traversal.h"
#include "render/scene/view_volume.h"

namespace qel {

namespace {

// RunLightPass completes the list of frame lights with the unbounded ones, picks the sun and then
// handles the lights one after another. ResetForPass has to run before a light's pass flags are
// read, and BuildViewVolume before casters are tested against the volume. The walks fill a shared
// caster list, and m_needed tells afterwards whether the light matters; if not, the drawables
// queued for it are taken back. The directional walk recurses between WalkTowardsDirectionalLight
// and WalkPortalsTowardsDirectionalLight, collecting a path of cells that is lit once the start
// cell is reached.
constexpr int32_t kReservedLightCasters = 200;
constexpr int32_t kReservedLightCells = 32;
constexpr int32_t kLightPassTag = 0x4C50;

// The same test as in SceneCell::AcceptsLight, so the walk of a pass avoids the cells that linking
// refuses to a directional light.
bool ShutsOutDirectional(const SceneCell* cell) {
    return cell->m_visibleCellSet != nullptr && cell->m_visibleCellSet->keepDirectionalLights != 0;
}

bool Lit(const SceneEntity* entity) { return (entity->m_drawFlags & kDrawFlagLightingMask) == kDrawFlagLit; }
bool Visible(const SceneEntity* entity) { return (entity->m_frameBits & kEntityFrameVisible) != 0; }

}  // namespace

// What the directional walk carries through its recursion.
struct DirectionalWalk {
    SceneLight* light = nullptr;
    FrameArray<SceneEntity*>* lightCasters = nullptr;
    FrameArray<SceneCell*>* lightCells = nullptr;
    // Cells entered and not yet lit, in order of entry. It is cut back when a branch fails and
    // emptied once its cells are lit.
    FrameArray<SceneCell*> path;
    // Set at the start cell and not cleared for the rest of the walk, so paths collected
    // afterwards are lit rather than cut back.
    bool reached = false;
};

void SceneLight::ResetForPass(int32_t pass) {
    m_lightPassStamp = pass;
    m_walkStamp[0] = m_walkStamp[1] = 0;
    m_frameMaskA = m_maskA & m_scene->m_lightMask;
    m_frameMaskB = m_maskB & m_scene->m_lightMask;
    // The masked bits must equal the wanted value exactly. With a view mask of 6 and a value of 2,
    // a frame mask of 3 passes (3 & 6 = 2) and 7 does not (7 & 6 = 6).
    m_active = IsEnabled() && (m_frameMaskA & m_scene->m_lightViewMask) == m_scene->m_lightViewValue ? 1 : 0;
    m_visible = 0;
    m_needed = 0;
    // Last pass's storage went with the frame heap.
    m_viewVolume.Forget();
    m_axisSet.Forget();
    m_localAxisSet.Forget();
    m_viewVolume.allocator = &m_scene->m_frameAllocator;
    m_axisSet.allocator = &m_scene->m_frameAllocator;
    m_localAxisSet.allocator = &m_scene->m_frameAllocator;
    const bool boxes = m_renderLight != nullptr && m_renderLight->UsesShadowBoxes();
    // Casters of such a light are taken without the view volume test, and RunLightPass builds no
    // volume for it.
    m_noShadowCulling = m_userFlag != 0 && m_castsShadows != 0 && m_kind != kSceneLightDirectional && !boxes ? 1 : 0;
    // Depends on m_noShadowCulling, so it is worked out second: a light with that flag throws no
    // shadow in this pass when its render light reports the shadow ready.
    m_passCastsShadows =
        m_castsShadows != 0 && !(m_noShadowCulling && m_renderLight != nullptr && m_renderLight->IsShadowReady()) ? 1
                                                                                                                   : 0;
}

void SceneLight::BuildViewVolume(const ViewVolume& view) {
    const Matrix4& m = m_matrix;
    const Vector3 position(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f);
    const Vector3 z(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    bool rebuild = true;
    Vector3 light;
    bool isPoint = true;
    if (m_kind == kSceneLightPoint) {
        light = position;
    } else if (m_kind == kSceneLightSpot) {
        // The apex of the spot's cone, behind its source disc.
        const float back = m_coneTangent > 0.0f ? m_sourceRadius / m_coneTangent : 0.0f;
        // A spot with source radius 2 and cone tangent 0.5 has its apex 2 / 0.5 = 4 units behind
        // the position along its z axis. A tangent of zero leaves the apex at the position instead
        // of dividing by it.
        light = Vector3DiffXYZ(position, Vector3ScaledXYZ(z, back));
    } else if (m_kind == kSceneLightDirectional) {
        // A directional light has no position to sweep from, so this is a long vector against its
        // direction, and isPoint tells the builder so.
        light = Vector3ScaledXYZ(z, -kDirectionalSweep);
        isPoint = false;
    } else {
        rebuild = false;
    }
    if (rebuild) {
        const RenderViewDesc& desc = m_scene->m_view;
        if (desc.clipPlaneEnabled) {
            const Vector3 plane(desc.clipPlane[0], desc.clipPlane[1], desc.clipPlane[2], -desc.clipPlane[3]);
            m_viewVolume.BuildClipped(view, plane, light, isPoint);
        } else {
            m_viewVolume.BuildFromFrustum(view, light, isPoint);
        }
    }
    m_axisSet.BuildAxisSet(m_viewVolume);
}

void SceneLight::LinkCellEntities(FrameArray<SceneEntity*>& frameEntities) {
    for (int32_t i = 0; i < m_cells.Count(); ++i) m_cells[i]->LinkLightToEntities(this, frameEntities);
}

bool Scene::AppendFrameLight(SceneEntity* entity, SceneLight* light) {
    // A full list and a failed allocation both return false, and the entity goes without this
    // light for the pass.
    if (entity->m_frameLights.count >= kMaxEntityLights) return false;
    return entity->m_frameLights.Append(m_frameAllocator, light, kLightPassTag);
}

bool Scene::AppendShadowLight(SceneEntity* entity, PCRenderLight* light) {
    if (light == nullptr || entity->m_frameShadowLights.count >= kMaxEntityLights) return false;
    // A light can bring the same entity twice, as RunLightPass offers a dynamic light's casters
    // and then its receivers, so a duplicate is refused here.
    for (int32_t i = 0; i < entity->m_frameShadowLights.count; ++i)
        if (entity->m_frameShadowLights[i] == light) return false;
    return entity->m_frameShadowLights.Append(m_frameAllocator, light, kLightPassTag);
}

void Scene::LinkLitEntity(SceneLight* light, SceneEntity* entity, bool lit, bool castsShadow, bool cellInsideVolume) {
    entity->m_frameBits |= kEntityFrameLightLinked;
    // The listed bit is set only when the append worked, so a later light can try again after a
    // failure.
    if ((entity->m_frameBits & kEntityFrameListed) == 0 && m_frameEntities.Append(m_frameAllocator, entity, kLightPassTag))
        entity->m_frameBits |= kEntityFrameListed;
    if (lit) AppendFrameLight(entity, light);
    // A cell inside the volume or an entity in view settles the question without the volume test.
    // An entity out of view can still throw a shadow into it, so its bounds are tried against the
    // volume.
    if (castsShadow &&
        (cellInsideVolume || Visible(entity) || CullingVolumeTouchesLightVolume(entity->m_bounds, light->m_viewVolume)))
        AppendShadowLight(entity, light->m_renderLight);
}

void Scene::LinkShadowCaster(SceneEntity* entity, SceneLight* light) {
    if (!light->m_passCastsShadows || (entity->m_drawFlags & kDrawFlagCastsShadows) == 0 ||
        (light->m_frameMaskB & entity->m_lightMask) == 0)
        return;
    // The flag is tested before the volume because RunLightPass builds no volume for a light with
    // m_noShadowCulling set.
    if (!Visible(entity) && !light->m_noShadowCulling &&
        !CullingVolumeTouchesLightVolume(entity->m_bounds, light->m_viewVolume))
        return;
    AppendShadowLight(entity, light->m_renderLight);
    if ((entity->m_frameBits & kEntityFrameListed) == 0 && m_frameEntities.Append(m_frameAllocator, entity, kLightPassTag))
        entity->m_frameBits |= kEntityFrameListed;
}

// Only unbounded lights are added to m_frameLights here, so bounded ones must already be listed
// when this runs.
void Scene::RunLightPass(ViewTraversal& traversal) {
    // 1. Room for the per-light lists (they grow when it fails).
    traversal.lightCasters.Reserve(m_frameAllocator, kReservedLightCasters, kLightPassTag);
    traversal.lightCells.Reserve(m_frameAllocator, kReservedLightCells, kLightPassTag);
    // 2. Unbounded lights take part wherever the view is.
    for (SceneLight* light : m_lights) {
        if (light->m_lightBounds.kind != kCullingVolumeUnbounded) continue;
        // The reset comes before m_active and m_visible are read, as both may be left from an
        // earlier pass. After it, m_visible shows that the light is already listed.
        if (light->m_lightPassStamp != m_renderPass) light->ResetForPass(m_renderPass);
        if (!light->m_active || light->m_visible) continue;
        if (m_frameLights.Append(m_frameAllocator, light, kLightPassTag)) light->m_visible = 1;
    }
    // 3. The sun: the first directional light placed in a cell.
    m_sunShadowLight = nullptr;
    // When no light matches, m_sunShadowLight stays null and the shadow data keeps its former
    // values.
    for (int32_t i = 0; i < m_frameLights.count; ++i) {
        SceneLight* light = m_frameLights[i];
        if (!light->IsEnabled() || light->m_startCell == nullptr || light->m_kind != kSceneLightDirectional) continue;
        m_sunShadowLight = light->m_renderLightObject;
        if (light->m_renderLight != nullptr) {
            for (Vector4& row : m_sunShadowData) row = Vector4();
            light->m_renderLight->SetupDirectionalShadow(m_sunShadowData);
        }
        break;
    }
    // 4. Each light in turn.
    for (int32_t i = 0; i < m_frameLights.count; ++i) {
        SceneLight* light = m_frameLights[i];
        if (!light->m_active || light->m_startCell == nullptr) continue;
        if (m_terrainCallback != nullptr && !m_terrainCallback->PrepareLight(light)) continue;
        // The caster list serves one light at a time, while lightCells is not cleared and gathers
        // cells over all the lights.
        traversal.lightCasters.Clear();
        const int32_t queuedBefore = m_frameDynamicDrawables.count;
        const bool directional = light->m_kind == kSceneLightDirectional;
        const bool dynamic = light->m_lightingMode == kEntityDynamicLighting;
        // Directional and dynamic lights get their volume before their walk, when m_needed may not
        // be settled yet. A static light is not walked here, so an unneeded one can be spared the
        // work.
        if (light->m_passCastsShadows && !light->m_noShadowCulling && (directional || dynamic || light->m_needed))
            light->BuildViewVolume(m_viewPlanes);

        bool reaches = true;
        if (directional) {
            WalkDirectionalLight(light, traversal.visitedCells.Data(), traversal.visitedCells.count,
                                 traversal.lightCasters, traversal.lightCells);
        } else if (dynamic) {
            light->m_startCell->VisitForLight(light, nullptr, traversal.lightCasters, traversal.lightCells, nullptr);
        } else if (!light->m_needed) {
            reaches = false;
        } else {
            light->LinkCellEntities(m_frameEntities);
            for (SceneCell* cell : light->m_cells) {
                cell->ResetPass();
                // An empty pass list means no earlier light has entered the cell, so the cell is
                // listed now. The test has to come before this light is appended.
                if (cell->m_passLights.count == 0) traversal.lightCells.Append(m_frameAllocator, cell, kLightPassTag);
                cell->m_passLights.Append(m_frameAllocator, light, kLightPassTag);
            }
        }
        if (reaches && light->m_needed) {
            // WalkDirectionalLight has already given out this light's frame and shadow lights.
            if (directional) continue;
            FrameArray<SceneEntity*>& casters = traversal.lightCasters;
            PCRenderLight* render = light->m_renderLight;
            if (render != nullptr && render->UsesShadowBoxes()) {
                for (int32_t k = 0; k < casters.count; ++k) {
                    // Fetches three entries ahead while staying inside the list: with 10 casters
                    // the last one fetched ahead is 9, at k = 6.
                    if (k + 3 < casters.count) __builtin_prefetch(casters[k + 3]);
                    const SceneEntity* e = casters[k];
                    // The bounds' rows are handed over as a box, so entities with another kind of
                    // bounds are passed over.
                    if (!Visible(e) || !Lit(e) || (light->m_frameMaskA & e->m_lightMask) == 0 ||
                        e->m_bounds.kind != kCullingVolumeOrientedBox)
                        continue;
                    render->AddShadowBox(e->m_bounds.rows[3], e->m_bounds.rows[0], e->m_bounds.rows[1],
                                         e->m_bounds.rows[2]);
                }
            }
            if (dynamic) {
                for (int32_t k = 0; k < casters.count; ++k) {
                    if (k + 3 < casters.count) __builtin_prefetch(casters[k + 3]);
                    SceneEntity* e = casters[k];
                    if (Visible(e) && Lit(e) && (light->m_frameMaskA & e->m_lightMask) != 0) AppendFrameLight(e, light);
                }
                // All casters are offered, seen or not, since an entity out of view can throw a
                // shadow into it. The loop above gave the light itself only to visible, lit ones.
                for (int32_t k = 0; k < casters.count; ++k) LinkShadowCaster(casters[k], light);
            }
            for (int32_t k = 0; k < light->m_receivers.Count(); ++k) {
                if (k + 3 < light->m_receivers.Count()) __builtin_prefetch(light->m_receivers[k + 3]);
                SceneEntity* e = light->m_receivers[k];
                // A receiver comes from linking and not from this pass's walk, so its frame data
                // may be old. BeginPass must run first, as LinkShadowCaster reads the frame bits
                // and appends to the frame lists.
                if (e->m_passStamp != static_cast<uint32_t>(m_renderPass)) e->BeginPass(m_renderPass);
                LinkShadowCaster(e, light);
            }
            continue;
        }
        // 4.7. The light does not reach the view: what its walk queued goes.
        for (int32_t k = queuedBefore; k < m_frameDynamicDrawables.count; ++k) m_frameDynamicDrawables[k]->queued = 0;
        m_frameDynamicDrawables.count = queuedBefore;
    }
}

void Scene::WalkDirectionalLight(SceneLight* light, SceneCell* const* visited, int32_t count,
                                 FrameArray<SceneEntity*>& lightCasters, FrameArray<SceneCell*>& lightCells) {
    // 1. The tree of what can shadow the view, seen along the light.
    const Matrix4& m = light->m_matrix;
    const Vector3 d(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    // The hull below takes exactly 6 planes and 8 corners, so a view of another shape ends the
    // walk before it can set m_needed.
    if (m_viewPlanes.planes.count != 6 || m_viewPlanes.corners.count != 8) return;
    void* at = m_frameHeap.Alloc(sizeof(OcclusionTree));
    if (at == nullptr) return;
    // This tree lives in the frame heap, so it is not released here, unlike the counted trees of
    // the linking walk.
    auto* tree = ::new (at) OcclusionTree(d, false, &m_frameAllocator);
    FrustumHull hull;
    for (int32_t i = 0; i < 6; ++i) hull.planes[i] = m_viewPlanes.planes[i];
    for (int32_t i = 0; i < 8; ++i) hull.corners[i] = m_viewPlanes.corners[i];
    tree->BuildCasterTree(hull, d, false);
    // 2-4. From every visited cell the light may come into.
    DirectionalWalk walk;
    walk.light = light;
    walk.lightCasters = &lightCasters;
    walk.lightCells = &lightCells;
    const bool isStatic = light->m_lightingMode != kEntityDynamicLighting;
    for (int32_t i = 0; i < count; ++i) {
        SceneCell* cell = visited[i];
        if (cell->m_mark != 0 || !cell->IsEnabled() || ShutsOutDirectional(cell)) continue;
        // A static light's cells were settled when it was linked, so a visited cell it does not
        // list is no place to begin from.
        if (isStatic) {
            bool listed = false;
            for (int32_t k = 0; k < light->m_cells.Count() && !listed; ++k) listed = light->m_cells[k] == cell;
            if (!listed) continue;
        }
        cell->WalkTowardsDirectionalLight(walk, tree, nullptr);
    }
    if (walk.reached) {
        for (int32_t i = 0; i < walk.path.count; ++i)
            walk.path[i]->VisitForDirectionalLight(light, tree, lightCasters, lightCells);
        walk.path.Clear();
    }
    // 6. What the light reached in view takes it; its casters throw its shadow.
    if (!light->m_needed) return;
    for (int32_t k = 0; k < lightCasters.count; ++k) {
        if (k + 3 < lightCasters.count) __builtin_prefetch(lightCasters[k + 3]);
        SceneEntity* e = lightCasters[k];
        if (Visible(e) && Lit(e)) AppendFrameLight(e, light);
    }
    for (int32_t k = 0; k < lightCasters.count; ++k) LinkShadowCaster(lightCasters[k], light);
}

// Walks against the light, from a visited cell towards the start cell. As in SceneCell::LinkLight,
// a null pending list makes this call an owner: it collects the cells joined by links, lights the
// path if the light was reached and only then tries the portals.
void SceneCell::WalkTowardsDirectionalLight(DirectionalWalk& walk, OcclusionTree* tree, CellPendingList* pending) {
    Scene& scene = *m_scene;
    SceneLight* light = walk.light;
    // 1. A bounded cell must be seen by the tree.
    if (m_bounded) {
        const CullingBox box = CullingBoxOf(m_centre, m_halfExtents);
        // Refused before anything is marked or put on the path, so there is nothing to undo. A
        // bounded cell is not entered without a tree or with an empty one; a cell without bounds
        // is not tested.
        if (tree == nullptr || tree->m_root == nullptr || !tree->RangeTest(box, false) ||
            OcclusionTree::ClassifyBox(tree->m_root, box).result == 0)
            return;
    }
    // 2. Mark, push, narrow.
    const bool markedHere = pending == nullptr;
    if (pending != nullptr) pending->Append(CellPendingEntry{this, nullptr});
    m_mark = 1;
    // Kept for cutting the path back. With 2 cells before and 5 after a branch that does not reach
    // the light, the count returns to 2, which keeps the cells that led here.
    const int32_t pathBefore = walk.path.count;
    walk.path.Append(scene.m_frameAllocator, this, kLightPassTag);
    ResetPass();
    bool raised = false;
    if (light->m_passCastsShadows) {
        OcclusionTree* given = tree;
        tree = BuildOccluderTree(tree, true, light);
        raised = m_cellData != nullptr && m_cellData->desc != nullptr && m_cellData->desc->occluderCount != 0 &&
                 m_cellData->occluders && (given != nullptr || tree != nullptr);
    }
    // 3. The start cell ends the route; other cells go on through their
    // incoming links.
    CellPendingList local(kMemTagContainer);
    CellPendingList* list = pending;
    if (this == light->m_startCell) {
        light->m_needed = 1;
        walk.reached = true;
    } else {
        if (pending == nullptr && !m_incomingLinks.IsEmpty()) {
            local.Append(CellPendingEntry{this, nullptr});
            list = &local;
        }
        // Incoming links are followed because the walk runs against the light. The m_mark test
        // stops it from circling.
        for (int32_t i = 0; i < m_incomingLinks.Count(); ++i) {
            SceneCell* cell = m_incomingLinks[i];
            if (cell->m_mark != 0 || !cell->IsEnabled() || ShutsOutDirectional(cell)) continue;
            if (light->m_cellMode == kLightCellModeOwnGroup && cell->m_group != m_group) continue;
            cell->WalkTowardsDirectionalLight(walk, tree, list);
        }
    }
    // 4. The owner of the pending list (or a cell without one) lights the
    // route when it reached the light, then goes on through portals.
    const bool owner = pending == nullptr;
    if (owner) {
        if (walk.reached) {
            // The path is lit before the portals are tried and then cleared, so an owner further
            // out does not light the same entries again.
            for (int32_t i = 0; i < walk.path.count; ++i)
                walk.path[i]->VisitForDirectionalLight(light, tree, *walk.lightCasters, *walk.lightCells);
            walk.path.Clear();
        }
        if (list == nullptr) {
            // A start cell that owns its walk comes here too: its portals are still tried, which
            // is how the second cell is reached when the light stands in an opening.
            WalkPortalsTowardsDirectionalLight(walk, tree);
            if (raised) LowerOccluderMarks();
            if (!walk.reached && walk.path.count > pathBefore) walk.path.count = pathBefore;
        } else {
            // The portals of all the linked cells are tried with the owner's tree, and the
            // occluders' use marks come down only after the last of them.
            for (int32_t i = 0; i < local.Count(); ++i) local[i].cell->WalkPortalsTowardsDirectionalLight(walk, tree);
            if (raised) LowerOccluderMarks();
            if (!walk.reached && walk.path.count > pathBefore) walk.path.count = pathBefore;
            // Starts at 1 because entry 0 is this cell, whose mark is cleared at the end. Cells
            // joined through links leave their marks to this loop, so no portal leads back into
            // the set meanwhile.
            for (int32_t i = 1; i < local.Count(); ++i) local[i].cell->m_mark = 0;
        }
    } else if (raised) {
        LowerOccluderMarks();
    }
    if (markedHere) m_mark = 0;
}

// Takes the portals that lead into this cell and crosses them from target back to owner, so the
// far side is portal->owner.
void SceneCell::WalkPortalsTowardsDirectionalLight(DirectionalWalk& walk, OcclusionTree* tree) {
    Scene& scene = *m_scene;
    SceneLight* light = walk.light;
    const Matrix4& m = light->m_matrix;
    const Vector3 d(m.m[2][0], m.m[2][1], m.m[2][2], 0.0f);
    for (int32_t i = 0; i < m_incomingPortals.Count(); ++i) {
        CellPortal* portal = m_incomingPortals[i];
        if (portal->examining || !portal->open || portal->target == nullptr || !portal->target->IsEnabled()) continue;
        SceneCell* far = portal->owner;
        if (far == nullptr || far->m_mark != 0 || !far->IsEnabled() || ShutsOutDirectional(far)) continue;
        if (light->m_cellMode == kLightCellModeOwnGroup && far->m_group != m_group) continue;
        const uint8_t previous = portal->examining;
        portal->examining = 1;
        const Vector3 n(portal->plane.x, portal->plane.y, portal->plane.z, 0.0f);
        // The light must travel against the normal to come from the far cell into this one. Normal
        // (0, 0, 1) with direction (0, 0, -1) gives -1 and may be crossed; direction (0, 0, 1)
        // gives 1 and is let through only from the start cell to the second cell.
        if (Vector3Dot(n, d) >= 0.0f) {
            if (this == light->m_startCell && far == light->m_secondCell) far->WalkTowardsDirectionalLight(walk, tree, nullptr);
        } else if (ClassifyBoxAgainstVolume(light->m_lightBounds, CullingBoxOf(portal->centre, portal->halfExtents)) !=
                   kBoxOutside) {
            if (light->m_passCastsShadows && tree != nullptr) {
                // No room for the narrowed tree: the portal is not crossed.
                if (void* at = scene.m_frameHeap.Alloc(sizeof(OcclusionTree))) {
                    auto* clipped = ::new (at) OcclusionTree(tree->m_allocator);
                    const CellPortal* one[1] = {portal};
                    if (clipped->ClipThroughPortals(*tree, one, 1, nullptr))
                        far->WalkTowardsDirectionalLight(walk, clipped, nullptr);
                }
            } else {
                // A light without shadows in this pass hands the tree on as it is, and the next
                // cell's bounds are still tested against it.
                far->WalkTowardsDirectionalLight(walk, tree, nullptr);
            }
        }
        portal->examining = previous;
    }
}

}  // namespace qel
