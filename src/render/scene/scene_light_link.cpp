// Linking scene lights to the cells they reach: the start cell and the walk
// from it through links and open portals (narrowing an occlusion tree per
// portal when the light casts shadows), the light table entry each reached
// cell keeps, the grid blocks it covers and the entities it lights.
#include <algorithm>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene_lists.h"
#include "render/scene/scene.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_dynamic_portal.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"
#include "render/scene/scene_terrain_entry.h"

namespace qel {

namespace {

// Relink drives the linking: it rebuilds the bounds, takes a new stamp, picks a start cell and
// then either walks from it or, for a light with dynamic lighting, lists the light in the cells
// its volume query found. The walk recurses from LinkLight through LinkLightThroughPortals and
// LinkLightThroughPortal back to LinkLight, and records entries and trees only. LinkLightBlocks
// must run after it, turning them into block masks and entity links. A light's index in a cell's
// table is also its bit in the block masks, so entries keep their place while linked. Unlink and
// RemoveLight undo both sides.
constexpr uint32_t kMaxLightVolumeCells = 80;

bool IsBuiltIn(const SceneCellGroup* group) { return group != nullptr && (group->IsGlobal() || group->IsExterior()); }

// A group's cell 0, where lights and entities outside every cell stay.
SceneCell* DefaultCell(const SceneCellGroup* group) {
    // Null for a missing group as well as for one without cells, so callers must cope with null.
    return group != nullptr && group->GetCellCount() != 0 ? group->GetCell(0) : nullptr;
}

// Gives back the references LinkLight took. On an entry that still has its light an empty list
// means unrestricted, so calling this on a live entry widens what the light reaches there rather
// than closing it.
void ReleaseTrees(CellLightEntry& entry) {
    for (OcclusionTree* tree : entry.trees)
        if (tree != nullptr) tree->Release();
    entry.trees.Clear();
}

// The light joins the entity's static lights once per link stamp.
void LinkEntity(SceneLight* light, SceneEntity* entity) {
    // The stamp is written before the duplicate test, so an entity that already lists the light is
    // also skipped by LinkedUnderStamp in the next block that holds it.
    entity->m_lightLinkStamp[0] = light->m_linkStamp[0];
    entity->m_lightLinkStamp[1] = light->m_linkStamp[1];
    entity->m_lightLinkMarked = 1;
    if (Contains(entity->m_staticLights, light)) return;
    entity->m_staticLights.Append(light);
    // Both lists change together: Unlink goes through m_receivers to find the entities whose
    // m_staticLights name this light.
    light->m_receivers.Append(entity);
}

bool LinkedUnderStamp(const SceneLight* light, const SceneEntity* entity) {
    return entity->m_lightLinkMarked && entity->m_lightLinkStamp[0] == light->m_linkStamp[0] &&
           entity->m_lightLinkStamp[1] == light->m_linkStamp[1];
}

// Lit entities, and sun-shadow receivers of a shadow-casting light.
bool Qualifies(const SceneLight* light, const SceneEntity* entity) {
    // Refused before the flags are looked at, so no flag brings an entity with dynamic lighting in
    // through LinkLightBlocks.
    if (entity->m_lightingMode == kEntityDynamicLighting) return false;
    return (entity->m_drawFlags & kDrawFlagLightingMask) == kDrawFlagLit ||
           ((entity->m_drawFlags & kDrawFlagSunShadowSplits) != 0 && light->m_castsShadows);
}

// Whether the entity's bounds meet the light's, worked out once per stamp.
bool MeetsLight(const SceneLight* light, SceneEntity* entity) {
    // The answer is kept on the entity because one light can meet it in several blocks and cells.
    // Both stamp halves and the light form the key; a relink takes a new stamp, so bounds that
    // moved are tested afresh.
    if (entity->m_overlapStamp[0] != light->m_linkStamp[0] || entity->m_overlapStamp[1] != light->m_linkStamp[1] ||
        entity->m_overlapLight != light) {
        entity->m_overlapStamp[0] = light->m_linkStamp[0];
        entity->m_overlapStamp[1] = light->m_linkStamp[1];
        entity->m_overlapLight = light;
        entity->m_overlapsLight = CullingVolumesOverlap(entity->m_bounds, light->m_lightBounds) ? 1 : 0;
    }
    return entity->m_overlapsLight != 0;
}

}  // namespace

// --- The light's side ---

int32_t SceneLight::FindLightCells() {
    SceneCell* found[kMaxLightVolumeCells];
    uint32_t count = 0;
    // An unbounded light has no volume to query with, and only dynamic lighting is listed by
    // volume. Other lights just get their start and second cell here and return 0, leaving the
    // cells to the walk in Relink.
    const bool bounded = m_lightBounds.kind != kCullingVolumeUnbounded;
    const bool byVolume = m_lightingMode == kEntityDynamicLighting && bounded;
    const Vector4 position(m_matrix.m[3][0], m_matrix.m[3][1], m_matrix.m[3][2], 0.0f);
    SceneCell* start = nullptr;
    SceneCell* second = nullptr;
    auto query = [&](const SceneCellGroup* group) {
        // The query gets the running count so that hits from several groups follow each other in
        // one array. The result is cut to the array size in case the total comes back larger.
        uint32_t total = count;
        group->GetCellsFromVolume(m_lightBounds, found, &total, kMaxLightVolumeCells, 0);
        count = std::min(total, kMaxLightVolumeCells);
    };
    if (m_cellMode == kLightCellModeOwnGroup) {
        SceneCellGroup* group = m_homeCellGroup;
        if (group != nullptr && group->m_data != nullptr) {
            start = group->FindCell(position);
            if (byVolume) query(group);
        }
    } else {
        for (int32_t g = 2; g < m_scene->m_cellGroups.Count(); ++g) {
            SceneCellGroup* group = m_scene->m_cellGroups[g];
            if (group->m_data == nullptr || !CullingVolumesOverlap(m_lightBounds, group->m_bounds)) continue;
            if (SceneCell* cell = group->FindCell(position)) {
                // The first group holding the position supplies the start cell, but the home
                // group's cell takes that place and pushes the earlier one to second. With groups
                // 2, 3 and 4 all holding the light and group 3 its home, group 2 sets start, group
                // 3 moves that cell to second and becomes start, and group 4 changes nothing.
                if (start == nullptr) {
                    start = cell;
                } else if (group == m_homeCellGroup) {
                    second = start;
                    start = cell;
                } else if (second == nullptr) {
                    second = cell;
                }
            }
            if (byVolume && m_cellMode != kLightCellModeStartCell) query(group);
        }
    }
    // A light held to its start cell skips the volume query and lists that one cell, or none when
    // no start cell was found.
    if (m_cellMode == kLightCellModeStartCell && byVolume && start != nullptr) {
        found[0] = start;
        count = 1;
    }
    m_startCell = start;
    m_secondCell = second;
    for (uint32_t i = 0; i < count; ++i) {
        if (found[i]->m_frameStamp != m_scene->m_renderPass) found[i]->ResetPass();
        found[i]->AddLight(this);
    }
    return static_cast<int32_t>(count);
}

void SceneLight::Unlink() {
    for (SceneEntity* entity : m_receivers) RemoveSwap(entity->m_staticLights, static_cast<SceneLight*>(this));
    m_receivers.Clear();
    while (!m_cells.IsEmpty()) {
        SceneCell* cell = m_cells[m_cells.Count() - 1];
        // The entry is popped before RemoveLight, which also edits m_cells, so the loop shrinks on
        // every turn whatever RemoveLight finds there.
        m_cells.Resize(m_cells.Count() - 1);
        cell->RemoveLight(this);
    }
}

void SceneLight::Relink(bool full) {
    if (!m_enabled) return;
    // While relinking is deferred, the bounds, the stamp and the old links stay as they are.
    if (m_scene->m_deferLightRelink) {
        QueueRelink();
        return;
    }
    // 1. Bounds and stamp.
    BuildBounds();
    // One 64-bit scene counter, kept as a low and a high half, tells this linking from earlier
    // ones, so entities stamped before are tested again. A counter of 0x100000002 gives the halves
    // 2 and 1.
    const uint64_t stamp = ++m_scene->m_stamp;
    m_linkStamp[0] = static_cast<uint32_t>(stamp);
    m_linkStamp[1] = static_cast<uint32_t>(stamp >> 32);
    m_secondCell = nullptr;
    const bool homeBuiltIn = IsBuiltIn(m_homeCellGroup);
    // A light with dynamic lighting is listed through AddLight instead of the walk. Its old links
    // are kept only when the relink is not full and the home group is built in.
    const bool byPass = m_lightingMode == kEntityDynamicLighting;
    // 2. Unlink.
    if (full || !byPass || !homeBuiltIn) Unlink();
    // 3. The start cell.
    SceneCell* start = nullptr;
    int32_t found = 0;
    // A full relink in start-cell mode takes the fixed cell without a search. In the next branch
    // the search still runs, because it lists the found cells and sets m_secondCell, and a fixed
    // cell then replaces only the start.
    if (full && m_fixedCell != nullptr && m_cellMode == kLightCellModeStartCell) {
        start = m_fixedCell;
        m_startCell = start;
    } else if (!homeBuiltIn) {
        found = FindLightCells();
        start = m_startCell;
        // With neither a containing cell nor a fixed one, cell 0 of the home group stands in,
        // unless that group has a group BSP: then there is no start cell and no walk. Without a
        // home group, cell 0 of the scene's first group is used.
        if (start == nullptr && m_fixedCell == nullptr) {
            if (m_homeCellGroup != nullptr)
                start = m_homeCellGroup->HasGroupBsp() ? nullptr : DefaultCell(m_homeCellGroup);
            else if (!m_scene->m_cellGroups.IsEmpty())
                start = DefaultCell(m_scene->m_cellGroups[0]);
        }
        if (m_fixedCell != nullptr) start = m_fixedCell;
        m_startCell = start;
    } else {
        start = m_fixedCell != nullptr ? m_fixedCell : DefaultCell(m_homeCellGroup);
        m_startCell = start;
    }
    // 4. The walk.
    if (!byPass && start != nullptr) {
        // The whole walk finishes before any block is linked. A cell can be entered more than
        // once, which adds a tree or lifts the restriction, and LinkLightBlocks needs the final
        // set to decide which entities are reached.
        start->LinkLight(this, nullptr, nullptr);
        for (int32_t i = 0; i < m_cells.Count(); ++i) m_cells[i]->LinkLightBlocks(this);
        return;
    }
    // 5. A light of the pass that found no cell stays in its start cell.
    if (found == 0 && start != nullptr && !Contains(m_cells, start)) {
        if (start->m_frameStamp != m_scene->m_renderPass) start->ResetPass();
        start->AddLight(this);
    }
}

// --- The cell's side ---

int32_t SceneCell::FindLightEntry(const SceneLight* light) const {
    for (int32_t i = 0; i < m_lightTable.Count(); ++i)
        if (m_lightTable[i].light == light) return i;
    return -1;
}

// Takes back one round of use marks on this cell's occluders. A mark already at zero is left
// alone, so it cannot drop below that.
void SceneCell::LowerOccluderMarks() {
    if (m_cellData == nullptr || m_cellData->desc == nullptr || !m_cellData->occluders) return;
    Ref32<OccluderData>* list = m_cellData->occluders.Get();
    for (uint32_t i = 0; i < m_cellData->desc->occluderCount; ++i)
        if (OccluderData* o = list[i].Get(); o != nullptr && o->useMark != 0) --o->useMark;
}

// Called on the cell the walk leaves, with the cell it would enter as argument. The m_visiting
// test is what ends cycles through links and portals. A nonzero keepDirectionalLights turns
// directional lights away, and a light in own-group mode cannot step into another group.
bool SceneCell::AcceptsLight(const SceneLight* light, const SceneCell* cell) const {
    if (cell->m_visiting || !cell->m_enabled) return false;
    if (light->m_kind == kSceneLightDirectional && cell->m_visibleCellSet != nullptr &&
        cell->m_visibleCellSet->keepDirectionalLights != 0)
        return false;
    if (light->m_cellMode == kLightCellModeOwnGroup) return cell->m_group == m_group;
    return true;
}

// Enters the light into this cell and carries it on. A null tree means the light comes in
// unrestricted; a null visited list makes this call the owner of a set of linked cells. Cells
// reached through links join the owner's list and leave their portals to it, so the set is
// complete before a portal is crossed.
void SceneCell::LinkLight(SceneLight* light, OcclusionTree* tree, DynArray<SceneCell*>* visited) {
    if (visited != nullptr) visited->Append(this);
    m_visiting = 1;

    // The tree the walk goes on with: the given one (or the light's root
    // tree) with this cell's occluders. A tree that cannot be made leaves
    // the walk unrestricted for this step, as a light without shadows.
    OcclusionTree* work = tree;
    OcclusionTree* root = nullptr;
    const bool shadows = light->m_castsShadows != 0;
    // Whether the occluders' use marks went up here and must come down.
    bool raised = false;
    if (shadows) {
        if (work == nullptr) {
            // Needed only when the light arrives without a tree. The variable root holds the one
            // reference this call owns; the tree passed in belongs to the caller and is not
            // released here.
            root = light->CreateRootTree(false);
            if (root != nullptr) root->AddRef();
            work = root;
        }
        if (work != nullptr) {
            raised = true;
            OcclusionTree* narrowed = BuildOccluderTree(work, false, light);
            // The comparison tells a new tree from the given one handed back. The new one is
            // referenced before the old root is dropped.
            if (narrowed != work) {
                narrowed->AddRef();
                if (root != nullptr) root->Release();
                root = narrowed;
                work = narrowed;
            }
        }
    }
    // All three ways out call this. A cell on another call's list keeps m_visiting set, since the
    // owner clears it once the portals are done.
    auto finish = [&]() {
        if (raised) LowerOccluderMarks();
        if (root != nullptr) root->Release();
        if (visited == nullptr) m_visiting = 0;
    };

    const int32_t index = FindLightEntry(light);
    if (index >= 0) {
        CellLightEntry& entry = m_lightTable[index];
        if (entry.trees.IsEmpty()) {
            // Already reached unrestricted: nothing more gets through.
            finish();
            return;
        }
        // Several trees on one entry are alternatives. Entering without a tree lifts the
        // restriction, so the earlier ones are dropped. What is stored is the tree the light came
        // in with, not the one narrowed by this cell's own occluders.
        if (tree != nullptr) {
            tree->AddRef();
            entry.trees.Append(tree);
        } else {
            ReleaseTrees(entry);
        }
    } else {
        // An emptied slot is reused before the table grows. Removal does not close the gap,
        // because moving entry 5 to place 2 would leave blocks marked with bit 5 for a light now
        // looked up at bit 2.
        int32_t free = -1;
        for (int32_t i = 0; i < m_lightTable.Count() && free < 0; ++i)
            if (m_lightTable[i].light == nullptr) free = i;
        if (free < 0 && m_lightTable.Count() >= kCellMaxLightEntries) {
            // The block masks have 64 bits: a 65th light is not linked here.
            QEL_DPRINTF(g_dcRender, "Cell %s holds %d lights: light %p not linked to it\n", m_name,
                        kCellMaxLightEntries, static_cast<const void*>(light));
            finish();
            return;
        }
        if (free < 0) {
            m_lightTable.Append(CellLightEntry{});
            free = m_lightTable.Count() - 1;
        }
        CellLightEntry& entry = m_lightTable[free];
        entry.light = light;
        entry.word = 0;
        m_lights.Append(light);
        light->m_cells.Append(this);
        for (TerrainEntry* terrain : m_terrainEntries)
            if ((terrain->flags & kTerrainNoLights) == 0) TestLight(this, light, *terrain, true);
        if (tree != nullptr) {
            tree->AddRef();
            entry.trees.Append(tree);
        }
    }

    // The light goes no further from a disabled cell or in start-cell mode. Cell 0 of the scene's
    // first group takes lights but passes them on only when it is the start cell.
    const bool walks = m_enabled && light->m_cellMode != kLightCellModeStartCell &&
                       (this == light->m_startCell || m_scene->m_cellGroups.IsEmpty() ||
                        this != DefaultCell(m_scene->m_cellGroups[0]));
    if (walks) {
        const bool hasLinks = !m_linkedCells.IsEmpty() || !m_visibleCells.IsEmpty();
        DynArray<SceneCell*> local(kMemTagContainer);
        DynArray<SceneCell*>* list = visited;
        if (list == nullptr && hasLinks) {
            local.Append(this);
            list = &local;
        }
        auto visit = [&](SceneCell* cell) {
            if (cell != nullptr && AcceptsLight(light, cell)) cell->LinkLight(light, work, list);
        };
        // Copies: a relink may not change these lists, but the walk must not
        // depend on that.
        for (int32_t i = 0; i < m_linkedCells.Count(); ++i) visit(m_linkedCells[i]);
        for (int32_t i = 0; i < m_visibleCells.Count(); ++i) visit(m_visibleCells[i]);
        if (visited == nullptr) {
            if (list == nullptr) {
                LinkLightThroughPortals(light, work);
            } else {
                // The list holds this cell and those that joined through links. They stay marked
                // while all their portals are tried, so AcceptsLight keeps the light from coming
                // back into the set.
                for (int32_t i = 0; i < local.Count(); ++i) local[i]->LinkLightThroughPortals(light, work);
                for (SceneCell* cell : local) cell->m_visiting = 0;
            }
        }
    }
    finish();
}

// A shadow-casting light that arrives without a tree gets a root tree here, since
// LinkLightThroughPortal needs one to narrow. If that cannot be made, the portals are crossed
// unrestricted.
void SceneCell::LinkLightThroughPortals(SceneLight* light, OcclusionTree* tree) {
    OcclusionTree* root = nullptr;
    if (light->m_castsShadows && tree == nullptr) {
        root = light->CreateRootTree(false);
        if (root != nullptr) root->AddRef();
        tree = root;
    }
    for (uint32_t i = 0; i < m_portalCount; ++i) LinkLightThroughPortal(&m_portals[i], light, tree);
    for (int32_t i = 0; i < m_dynamicPortals.Count(); ++i)
        LinkLightThroughPortal(&m_dynamicPortals[i]->m_record, light, tree);
    if (root != nullptr) root->Release();
}

void SceneCell::LinkLightThroughPortal(CellPortal* portal, SceneLight* light, OcclusionTree* tree) {
    SceneCell* target = portal->target;
    if (portal->examining || !portal->open || target == nullptr || !target->m_enabled) return;
    const uint8_t previous = portal->examining;
    portal->examining = 1;
    if (AcceptsLight(light, target)) {
        const Matrix4& m = light->m_matrix;
        const Vector4& n = portal->plane;
        // Facing means the light can shine through from this side. For the normal (1, 0, 0) and w
        // = 5, a light at x = 8 gives 8 - 5 = 3 and faces the portal, while one at x = 4 gives -1
        // and does not. A directional light is judged by its direction alone, so w plays no part.
        const bool facing = light->m_kind == kSceneLightDirectional
                                ? n.x * m.m[2][0] + n.y * m.m[2][1] + n.z * m.m[2][2] < 0.0f
                                : n.x * m.m[3][0] + n.y * m.m[3][1] + n.z * m.m[3][2] - n.w > 0.0f;
        if (!facing) {
            // The light stands in the opening: it lights its second cell.
            if (this == light->m_startCell && target == light->m_secondCell) target->LinkLight(light, tree, nullptr);
        } else if (ClassifyBoxAgainstVolume(light->m_lightBounds, CullingBoxOf(portal->centre, portal->halfExtents)) != 0) {
            OcclusionTree* clipped = nullptr;
            if (light->m_castsShadows && tree != nullptr) {
                if (void* at = GetDefaultAllocator()->Alloc(sizeof(OcclusionTree), kMemTagMisc))
                    clipped = ::new (at) OcclusionTree(tree->m_allocator);
            }
            if (clipped != nullptr) {
                clipped->AddRef();
                const CellPortal* one[1] = {portal};
                // When nothing is left of the tree through the opening, the target is not entered.
                // The reference taken above spans the call; a cell that keeps the tree takes its
                // own in LinkLight.
                if (clipped->ClipThroughPortals(*tree, one, 1, nullptr)) target->LinkLight(light, clipped, nullptr);
                clipped->Release();
            } else if (!target->m_visiting) {
                // No shadows, or no room for a narrowed tree: unrestricted.
                target->LinkLight(light, nullptr, nullptr);
            }
        }
    }
    portal->examining = previous;
}

void SceneCell::LinkLightBlocks(SceneLight* light) {
    const int32_t index = FindLightEntry(light);
    if (index < 0) return;
    CellLightEntry& entry = m_lightTable[index];
    // LinkLight caps the table, which keeps this shift within the 64-bit mask. Index 3 gives the
    // mask 8.
    const uint64_t bit = uint64_t{1} << index;
    entry.fullBlocks.Clear();
    entry.partialBlocks.Clear();
    if (m_bounded) {
        for (uint32_t i = 0; i < m_blockCount; ++i) {
            SceneCellBlock* block = &m_blocks[i];
            const int32_t side = ClassifyBoxAgainstVolume(light->m_lightBounds, CullingBoxOf(block->m_centre, block->m_halfExtents));
            if (side == kBoxInside) {
                block->m_fullLightMask |= bit;
                entry.fullBlocks.Append(block);
            } else if (side == kBoxPartlyInside) {
                block->m_partialLightMask |= bit;
                entry.partialBlocks.Append(block);
            }
        }
    } else if (m_blockCount != 0) {
        // The blocks of a cell without bounds are not classified: the first one counts as partly
        // inside, so its entities are tested one by one.
        m_blocks[0].m_partialLightMask |= bit;
        entry.partialBlocks.Append(&m_blocks[0]);
    }
    // In a block wholly inside the light, qualifying is enough; neither the bounds test nor the
    // trees are consulted.
    for (SceneCellBlock* block : entry.fullBlocks)
        for (SceneEntity* entity : block->m_entities)
            if (!LinkedUnderStamp(light, entity) && Qualifies(light, entity)) LinkEntity(light, entity);
    for (SceneCellBlock* block : entry.partialBlocks) {
        for (SceneEntity* entity : block->m_entities) {
            if (LinkedUnderStamp(light, entity) || !Qualifies(light, entity) || !MeetsLight(light, entity)) continue;
            // The trees come last, after the cheaper tests. No trees means unrestricted; otherwise
            // one intersecting tree is enough and the loop stops there.
            bool through = entry.trees.IsEmpty();
            for (int32_t t = 0; !through && t < entry.trees.Count(); ++t)
                through = entry.trees[t]->Intersects(entity->m_bounds, false);
            if (through) LinkEntity(light, entity);
        }
    }
}

// Gives one entity the lights already linked to this cell without relinking them, by reading the
// masks LinkLightBlocks left on the block. A full bit links at once, while a partial bit still
// needs the bounds to overlap.
void SceneCell::LinkStaticLights(SceneEntity* entity, SceneCellBlock* block) {
    for (int32_t i = 0; i < m_lightTable.Count() && i < kCellMaxLightEntries; ++i) {
        SceneLight* light = m_lightTable[i].light;
        if (light == nullptr || Contains(entity->m_staticLights, light)) continue;
        const uint64_t bit = uint64_t{1} << i;
        const bool link = (block->m_fullLightMask & bit) != 0 ||
                          ((block->m_partialLightMask & bit) != 0 &&
                           CullingVolumesOverlap(entity->m_bounds, light->m_lightBounds));
        if (!link) continue;
        entity->m_staticLights.Append(light);
        light->m_receivers.Append(entity);
    }
}

void SceneCell::RemoveLight(SceneLight* light) {
    RemoveSwap(m_lights, light);
    RemoveSwap(light->m_cells, static_cast<SceneCell*>(this));
    const int32_t index = FindLightEntry(light);
    if (index < 0) return;
    for (TerrainEntry* terrain : m_terrainEntries) {
        DynArray<SceneLight*>& lights = terrain->lights;
        for (int32_t i = 0; i < lights.Count(); ++i) {
            if (lights[i] != light) continue;
            // The last light takes the place, and its node bit with it.
            const int32_t last = lights.Count() - 1;
            // Terrain lists close up, unlike the light table, so the moved light's bit must follow
            // it. Removing place 1 of 4 gives gone = 2 and moved = 8: a node mask of 9 (places 0
            // and 3) becomes 1 once both are cleared and 3 once place 1 is set again.
            const uint64_t gone = uint64_t{1} << i;
            const uint64_t moved = uint64_t{1} << last;
            for (uint64_t& mask : terrain->nodeMasks) {
                const bool had = (mask & moved) != 0;
                mask &= ~(gone | moved);
                if (had && i != last) mask |= gone;
            }
            lights[i] = lights[last];
            lights.Resize(last);
            break;
        }
    }
    CellLightEntry& entry = m_lightTable[index];
    const uint64_t bit = uint64_t{1} << index;
    // The entry's block lists are the record of which masks carry the bit, so they are emptied
    // only after the bits are gone. A bit left behind would pass to the next light that takes this
    // slot.
    for (SceneCellBlock* block : entry.fullBlocks) block->m_fullLightMask &= ~bit;
    for (SceneCellBlock* block : entry.partialBlocks) block->m_partialLightMask &= ~bit;
    entry.fullBlocks.Clear();
    entry.partialBlocks.Clear();
    entry.light = nullptr;
    ReleaseTrees(entry);
}

// Wipes the cell's side only; the lights' m_cells and the entities' m_staticLights are not changed
// here. Because the table is emptied, indices start again from 0, so the masks of all blocks have
// to be zeroed with it.
void SceneCell::ClearStaticLightData() {
    // Cells without cell data too: the exterior cell carries the units'
    // exterior terrain, whose light lists would otherwise keep lights that
    // no longer list the cell (and may be gone).
    for (TerrainEntry* terrain : m_terrainEntries) {
        if (terrain->flags & kTerrainNoLights) continue;
        terrain->lights.Clear();
        for (uint64_t& mask : terrain->nodeMasks) mask = 0;
    }
    for (uint32_t i = 0; i < m_blockCount; ++i) {
        m_blocks[i].m_fullLightMask = 0;
        m_blocks[i].m_partialLightMask = 0;
    }
    m_lights.Clear();
    for (CellLightEntry& entry : m_lightTable) {
        entry.light = nullptr;
        ReleaseTrees(entry);
        entry.fullBlocks.Clear();
        entry.partialBlocks.Clear();
    }
    m_lightTable.Clear();
}

void SceneCell::GatherLightsAtPortal(const CellPortal& portal, DynArray<SceneLight*>& out) const {
    if (!m_enabled) return;
    const CullingBox box = CullingBoxOf(portal.centre, portal.halfExtents);
    for (const CellLightEntry& entry : m_lightTable) {
        SceneLight* light = entry.light;
        if (light == nullptr || ClassifyBoxAgainstVolume(light->m_lightBounds, box) == 0) continue;
        // An unrestricted light stays once its bounds meet the portal. A restricted one needs a
        // tree that reaches the portal box, and the root is checked first because ClassifyBox
        // starts from it.
        bool keep = !light->m_castsShadows || entry.trees.IsEmpty();
        for (int32_t t = 0; !keep && t < entry.trees.Count(); ++t) {
            const OcclusionTree* tree = entry.trees[t];
            keep = tree->m_root != nullptr && tree->RangeTest(box, true) &&
                   OcclusionTree::ClassifyBox(tree->m_root, box).result != 0;
        }
        if (keep) out.Append(light);
    }
}

void SceneCell::RelinkGatheredLights(const DynArray<SceneLight*>& lights) {
    for (SceneLight* light : lights) {
        // Relink returns early for a disabled light before it looks at the defer flag; here a
        // deferred light is queued without that test.
        if (m_scene->m_deferLightRelink)
            light->QueueRelink();
        else
            light->Relink(false);
    }
}

void SceneCell::ReevaluateLightsAtPortal(const CellPortal& portal) {
    // Relinking changes this cell's table: act on the list gathered first.
    DynArray<SceneLight*> lights(kMemTagContainer);
    GatherLightsAtPortal(portal, lights);
    RelinkGatheredLights(lights);
}

}  // namespace qel
