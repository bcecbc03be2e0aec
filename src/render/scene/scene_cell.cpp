/*
 * Ties a scene cell to the data of its group and keeps both consistent while the cell lives.
 * BuildFromData points the cell into that data, writes some pointers back into it, and registers
 * portals, links and terrain with the neighbouring cells. Shift then moves cell and data together,
 * in place. UnbindFromData takes back the pointers and the neighbours' references, and the
 * destructor runs it after clearing what other cells hold on this one. Lights are relinked
 * whenever the set of reachable cells changes, and the lights to relink are gathered first because
 * relinking rewrites the light tables.
 */
#include "render/scene/scene_cell.h"

#include <cstring>
#include <new>

#include "core/math/matrix.h"
#include "core/memory/allocator.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/scene.h"
#include "render/scene/scene_lists.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_dynamic_portal.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"

namespace qel {

namespace {

// Doubles as the mark of an unnamed cell: BuildFromData takes the name from the data only while
// the cell still has this one, so a name given earlier stays.
const char kDefaultCellName[] = "Cell";

// Moves x, y and z only; the fourth component keeps its value.
void AddTo(float v[4], const Vector4& offset) {
    v[0] += offset.x;
    v[1] += offset.y;
    v[2] += offset.z;
}

float Dot3(const Vector4& a, const float n[4]) { return a.x * n[0] + a.y * n[1] + a.z * n[2]; }

}  // namespace

// Throws instead of returning null, so code that creates a cell needs no null check. The memory
// must go back to the same allocator, which the matching operator delete sees to.
void* SceneCell::operator new(size_t size) {
    void* at = GetDefaultAllocator()->Alloc(size, kMemTagMisc);
    if (at == nullptr) throw std::bad_alloc();
    return at;
}
void SceneCell::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

// Scene and group are kept as plain pointers without a reference. One block exists from the start,
// and BuildFromData reuses it when the grid has a single box.
SceneCell::SceneCell(Scene* scene, SceneCellGroup* group)
    : m_linkedCells(kMemTagContainer),
      m_visibleCells(kMemTagContainer),
      m_incomingPortals(kMemTagContainer),
      m_incomingLinks(kMemTagContainer),
      m_terrainEntries(kMemTagContainer),
      m_spanningObjects(kMemTagContainer),
      m_name(kDefaultCellName),
      m_lights(kMemTagContainer) {
    m_scene = scene;
    m_group = group;
    m_ownerCell = this;
    AllocateBlocks(1);
}

// Overwrites m_blocks without freeing it, so it may run only when the cell has no blocks: in the
// constructor or right after FreeBlocks. The unit boxes at the origin are placeholders until
// BuildFromData sets the grid boxes of a bounded cell; an unbounded cell keeps them.
void SceneCell::AllocateBlocks(uint32_t count) {
    m_blocks = new SceneCellBlock[count];
    m_blockCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        m_blocks[i].m_owner = this;
        m_blocks[i].m_centre = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
        m_blocks[i].m_halfExtents = Vector4(1.0f, 1.0f, 1.0f, 0.0f);
    }
}

// Entities filed in the blocks forget them; then the blocks go.
void SceneCell::FreeBlocks() {
    for (uint32_t i = 0; i < m_blockCount; ++i) {
        SceneCellBlock& block = m_blocks[i];
        for (SceneEntity* entity : block.m_entities) entity->DropBlock(&block);
        block.m_entities.Clear();
        block.m_slots.Clear();
        block.m_splitIndex = 0;
    }
    delete[] m_blocks;
    m_blocks = nullptr;
    m_blockCount = 0;
}

// Null while no data is bound. Otherwise the address of the reference inside the data, which may
// itself be null.
Ref32<CellSlotTable>* SceneCell::GetSlotTable() const {
    return m_cellData != nullptr ? &m_cellData->desc->slotTable : nullptr;
}

// Sub-cells, portal targets and linked cells are looked up by index in the group's cell list, so
// the cells they name must already be in that list. The data is written to as well as read: BSP
// nodes, slot table, portal links and cell links all receive values that UnbindFromData or
// ReleasePortals later takes out.
void SceneCell::BuildFromData(CellData* data) {
    CellDesc& desc = *data->desc;
    SceneCellGroup* group = m_group;
    m_cellData = data;
    if (!desc.visibleSet.IsNull()) m_visibleCellSet = desc.visibleSet.Get();
    if (m_name == kDefaultCellName && !desc.name.IsNull()) m_name = desc.name.Get();
    // Points straight into the group's list, so the sub-cells are a contiguous run: firstSubCell 4
    // with subCellCount 3 means cells 4, 5 and 6. The pointer goes stale if the list's storage
    // moves.
    m_cells = desc.subCellCount != 0 ? group->m_cellList.Data() + desc.firstSubCell : nullptr;
    m_count = desc.subCellCount;
    CellBsp_Resolve(data->bsp.Get(), desc.bspNodeCount);
    m_bspCount = desc.bspNodeCount;
    m_bsp = desc.bspNodeCount != 0 ? data->bsp.Get() : nullptr;
    for (uint32_t i = 0; i < m_count; ++i) m_cells[i]->m_parent = this;
    if (!desc.slotTable.IsNull()) {
        CellSlotTable& table = *desc.slotTable;
        Ref32<SceneCell>* slots = table.slots.Get();
        for (uint32_t i = 0; slots != nullptr && i < table.slotCount; ++i) {
            // The cell takes the first empty slot and stops: a table of {A, null, null} becomes
            // {A, this, null}. In a full table nothing is written.
            if (!slots[i].IsNull()) continue;
            slots[i] = this;
            break;
        }
    }

    // Bounds and grid.
    m_centre = Vector4(desc.centre[0], desc.centre[1], desc.centre[2], desc.centre[3]);
    m_halfExtents = Vector4(desc.halfExtents[0], desc.halfExtents[1], desc.halfExtents[2], desc.halfExtents[3]);
    m_bounded = CellDesc_IsBounded(desc) ? 1 : 0;
    if (m_bounded) {
        const uint32_t count = CellDesc_GridBoxCount(desc);
        // A one-box grid keeps the block from the constructor. Any other count replaces the
        // blocks, and FreeBlocks first makes filed entities forget the old ones.
        if (count != 1) {
            FreeBlocks();
            AllocateBlocks(count);
        }
        for (uint32_t j = 0; j < m_blockCount; ++j) {
            float centre[4], half[4];
            CellDesc_GridBox(desc, j, centre, half);
            m_blocks[j].m_centre = Vector4(centre[0], centre[1], centre[2], centre[3]);
            m_blocks[j].m_halfExtents = Vector4(half[0], half[1], half[2], half[3]);
            m_blocks[j].m_owner = this;
        }
    }

    // Static portals.
    if (desc.portalCount != 0) {
        // Raw storage with each portal constructed in place. ReleasePortals hands it back with
        // Free and runs no destructors, so CellPortal must not come to own anything that needs
        // one.
        void* at = GetDefaultAllocator()->Alloc(sizeof(CellPortal) * desc.portalCount, kMemTagMisc);
        if (at == nullptr) throw std::bad_alloc();
        m_portals = static_cast<CellPortal*>(at);
        m_portalCount = desc.portalCount;
        for (uint32_t i = 0; i < m_portalCount; ++i) new (&m_portals[i]) CellPortal;
    }
    for (uint32_t i = 0; i < m_portalCount; ++i) {
        const PortalData& p = data->portals.Get()[i];
        CellPortal& portal = m_portals[i];
        // The vertices are not copied. The portal points into the data, so Shift moves the data's
        // own vertices.
        portal.vertices = data->portalVertices.Get() + p.firstVertex;
        portal.vertexCount = p.vertexCount;
        portal.owner = this;
        portal.plane = Vector4(p.plane[0], p.plane[1], p.plane[2], p.plane[3]);
        // Centre and half size per axis from the box: a minimum of 2 and a maximum of 6 give
        // centre 4 and half extent 2.
        for (int k = 0; k < 3; ++k) {
            (&portal.centre.x)[k] = (p.boxMin[k] + p.boxMax[k]) * 0.5f;
            (&portal.halfExtents.x)[k] = p.boxMax[k] - (&portal.centre.x)[k];
        }
        portal.open = 1;
        portal.link = p.link.Get();
        // The two portals that share a link record meet here: the first one built takes side 0,
        // the second finds it filled and takes side 1.
        if (portal.link != nullptr) {
            if (portal.link->sides[0].IsNull()) portal.link->sides[0] = Ref32<void>(&portal);
            else portal.link->sides[1] = Ref32<void>(&portal);
        }
        // Zero or above is an index into this group's cell list, and the target learns of the
        // portal at once. A negative value stands for a target name instead, and the group is
        // asked to resolve the portal by that name.
        if (p.target >= 0) {
            portal.target = group->m_cellList[p.target];
            portal.target->m_incomingPortals.Append(&portal);
        } else {
            group->ResolvePortal(this, i, CellGroupData_PortalTargetName(*group->m_data, p.target));
        }
    }

    // Linked cells: the data's indices are only read.
    for (uint32_t i = 0; i < desc.linkedCount; ++i) {
        SceneCell* other = group->m_cellList[data->linkedCells.Get()[i]];
        m_linkedCells.Append(other);
        SceneLinkData* link = data->links.IsNull() ? nullptr : data->links.Get()[i].Get();
        // Only the first cell built of a linked pair fills the record, with itself on side 0. The
        // other finds side 0 taken and leaves it, and UnbindFromData relies on this when it clears
        // both sides through side 0.
        if (link != nullptr && link->sides[0].IsNull()) {
            link->sides[0] = Ref32<void>(this);
            link->sides[1] = Ref32<void>(other);
        }
        other->m_incomingLinks.Append(this);
    }

    // The exterior cell and the cells seen without a portal.
    if (LinksExterior()) {
        // Seen both ways: the exterior cell lists this one too, and UnbindFromData has to undo
        // both directions.
        if (SceneCell* exterior = SCENE_GetExteriorCell(m_scene)) {
            AddVisibleCell(exterior);
            exterior->AddVisibleCell(this);
        }
    }
    if (m_visibleCellSet != nullptr) {
        for (uint32_t i = 0; i < m_visibleCellSet->count; ++i) {
            const VisibleCellSet* seen = m_visibleCellSet->sets.Get()[i].Get();
            // A set whose cell is null at this moment adds nothing, and this function does not
            // come back to it later.
            if (seen != nullptr && !seen->cell.IsNull()) AddVisibleCell(seen->cell.Get());
        }
    }

    // Terrain. The cell's own render model has no model instance yet.
    const CellExtraTerrain* extra = desc.extraTerrain.IsNull() ? nullptr : desc.extraTerrain.Get();
    // Room for both terrain lists is made in one step. The count is only an upper bound, as
    // placements without terrain are skipped below.
    m_terrainEntries.Reserve(m_terrainEntries.Count() + static_cast<int32_t>(desc.terrainCount) +
                             static_cast<int32_t>(extra != nullptr ? extra->count : 0));
    for (uint32_t i = 0; i < desc.terrainCount; ++i) {
        const TerrainPlacement& placement = data->terrain.Get()[i];
        if (!placement.terrain.IsNull()) AddTerrainEntry(this, placement, group, nullptr);
    }
    if (extra != nullptr && extra->count != 0) {
        // The extra placements share one matrix, and the default-constructed Matrix4 serves when
        // the data has none. The ordinary placements above pass no matrix at all.
        Matrix4 matrix;
        if (!desc.extraMatrix.IsNull()) std::memcpy(&matrix, desc.extraMatrix.Get(), sizeof(Matrix4));
        for (uint32_t i = 0; i < extra->count; ++i) {
            const TerrainPlacement& placement = extra->placements.Get()[i];
            if (!placement.terrain.IsNull()) AddTerrainEntry(this, placement, group, &matrix);
        }
    }
    // Moves nothing (the group is not translated yet) but takes up the occluders.
    Shift(group->m_offset, false);
}

// Answers false once m_cellData is null, so UnbindFromData must ask before it drops the data.
bool SceneCell::LinksExterior() const {
    if (m_cellData == nullptr) return false;
    return (m_visibleCellSet != nullptr && m_visibleCellSet->linkExterior != 0) ||
           (m_cellData->desc->flags & kCellLinkExterior) != 0;
}

// Records a one-way view from this cell to the other, without a check for duplicates. The links
// are stored even when the early return skips the lights. Otherwise the lights in this cell's
// table are relinked, since they may now reach further.
void SceneCell::AddVisibleCell(SceneCell* other) {
    other->m_incomingLinks.Append(this);
    m_visibleCells.Append(other);
    if (other->m_mark || !other->m_enabled || m_scene == nullptr) return;
    DynArray<SceneLight*> lights(kMemTagContainer);
    for (const CellLightEntry& entry : m_lightTable) {
        SceneLight* light = entry.light;
        if (light == nullptr) continue;
        // Lights the new view cannot affect are left alone: directional ones when the other cell's
        // set has keepDirectionalLights, and own-group ones when the other cell belongs to a
        // different group.
        if (light->m_kind == kSceneLightDirectional && other->m_visibleCellSet != nullptr &&
            other->m_visibleCellSet->keepDirectionalLights != 0)
            continue;
        if (light->m_cellMode == kLightCellModeOwnGroup && other->m_group != m_group) continue;
        lights.Append(light);
    }
    for (SceneLight* light : lights) {
        // While the scene defers relinking the lights are only queued; otherwise each is relinked
        // before this returns.
        if (m_scene->m_deferLightRelink)
            light->QueueRelink();
        else
            light->Relink(false);
    }
}

void SceneCell::RelinkLights() {
    // Gathered first: relinking rewrites the table.
    DynArray<SceneLight*> lights(kMemTagContainer);
    for (const CellLightEntry& entry : m_lightTable)
        if (entry.light != nullptr) lights.Append(entry.light);
    RelinkGatheredLights(lights);
}

// Registers both directions, each only once, so a repeated call changes nothing. The destructor
// needs m_lights to tell each light to forget the cell.
void SceneCell::AddLight(SceneLight* light) {
    if (!Contains(m_lights, light)) m_lights.Append(light);
    if (!Contains(light->m_cells, this)) light->m_cells.Append(this);
}

// The new state is stored before the relinks so that they run against it. Disabling relinks just
// the lights already in this cell's table. Enabling must also look at the cells that open onto
// this one, because a light not yet reaching in appears only in their tables.
void SceneCell::SetEnabled(bool enabled) {
    const uint8_t value = enabled ? 1 : 0;
    if (value == m_enabled) return;
    m_enabled = value;
    // Gathered first (a light may come more than once), relinked after: the
    // relinks change the tables being read. The list grows as it must.
    DynArray<SceneLight*> lights(kMemTagContainer);
    auto gather = [&lights](const SceneCell* cell) {
        for (const CellLightEntry& entry : cell->m_lightTable)
            if (entry.light != nullptr) lights.Append(entry.light);
    };
    gather(this);
    if (enabled && m_scene != nullptr) {
        // Every cell that opens onto this one re-evaluates its lights too.
        for (int32_t g = 0; g < m_scene->m_cellGroups.Count(); ++g) {
            SceneCellGroup* group = m_scene->m_cellGroups[g];
            for (SceneCell* cell : group->m_cellList) {
                // Linked and visible cells count unconditionally, while a portal, static or
                // dynamic, counts only when it is open and leads here.
                bool opens = Contains(cell->m_linkedCells, this) || Contains(cell->m_visibleCells, this);
                for (uint32_t i = 0; !opens && i < cell->m_portalCount; ++i)
                    opens = cell->m_portals[i].open && cell->m_portals[i].target == this;
                for (int32_t i = 0; !opens && i < cell->m_dynamicPortals.Count(); ++i)
                    opens = cell->m_dynamicPortals[i]->m_record.open && cell->m_dynamicPortals[i]->m_record.target == this;
                if (opens) gather(cell);
            }
        }
    }
    for (SceneLight* light : lights) light->Relink(false);
}

void SceneCell::SetUserData(RCObject* object) {
    // The new reference is taken before the old one is dropped. Setting the same object again with
    // a count of 1 goes to 2 and back to 1; the other order would pass through 0 and destroy it.
    if (object != nullptr) object->AddRef();
    RCObject* old = m_userData;
    m_userData = object;
    if (old != nullptr) old->Release();
}

uint32_t SceneCell::GetNeighbourCount() const {
    return m_portalCount + static_cast<uint32_t>(m_linkedCells.Count() + m_visibleCells.Count());
}

// One index runs over portals, then linked cells, then visible cells. With 2 portals and 3 linked
// cells, index 4 is the third linked cell and index 5 the first visible one. The index must be
// below GetNeighbourCount. The result can be null, because a destroyed cell leaves null portal
// targets and links behind.
SceneCell* SceneCell::GetNeighbour(uint32_t i) const {
    if (i < m_portalCount) return m_portals[i].target;
    i -= m_portalCount;
    if (i < static_cast<uint32_t>(m_linkedCells.Count())) return m_linkedCells[static_cast<int32_t>(i)];
    i -= static_cast<uint32_t>(m_linkedCells.Count());
    return m_visibleCells[static_cast<int32_t>(i)];
}

// The first word is the number of placements, which follow directly after it. The list is kept by
// pointer and read again by ClearRuntimeTerrain, so it must stay valid and unchanged until then.
// Entries from an earlier list are not removed here; clear that list first.
void SceneCell::SetRuntimeTerrain(const uint32_t* list) {
    m_runtimeTerrain = list;
    if (list == nullptr) return;
    const auto* placements = reinterpret_cast<const TerrainPlacement*>(list + 1);
    m_terrainEntries.Reserve(m_terrainEntries.Count() + static_cast<int32_t>(list[0]));
    for (uint32_t i = 0; i < list[0]; ++i) AddTerrainEntry(this, placements[i], m_group, nullptr);
}

void SceneCell::ClearRuntimeTerrain() {
    if (m_runtimeTerrain == nullptr) return;
    const auto* placements = reinterpret_cast<const TerrainPlacement*>(m_runtimeTerrain + 1);
    for (uint32_t i = 0; i < m_runtimeTerrain[0]; ++i)
        RemoveTerrainEntry(this, static_cast<IRenderTerrain*>(placements[i].terrain.Get()));
    m_runtimeTerrain = nullptr;
}

void SceneCell::AddTerrain(const TerrainPlacement& placement, const Matrix4* matrix) {
    AddTerrainEntry(this, placement, m_group, matrix);
}

bool SceneCell::IsLinkedTo(const SceneCell* other) const {
    for (SceneCell* cell : m_linkedCells)
        if (cell == other) return true;
    return false;
}

// Returns true only if the list changed, so adding an existing link or removing an absent one
// gives false. Removal moves the last link into the gap, which changes the order and thus the
// indices GetNeighbour uses.
bool SceneCell::UpdateLink(SceneCell* other, bool enable) {
    for (int32_t i = 0; i < m_linkedCells.Count(); ++i) {
        if (m_linkedCells[i] != other) continue;
        if (enable) return false;
        m_linkedCells[i] = m_linkedCells[m_linkedCells.Count() - 1];
        m_linkedCells.Resize(m_linkedCells.Count() - 1);
        return true;
    }
    if (!enable) return false;
    m_linkedCells.Append(other);
    return true;
}

// Moves by a relative offset, so calls add up. Blocks move even when the cell is unbounded, though
// its own centre then stays put. Portal vertices and occluders are changed inside the bound data.
void SceneCell::Shift(const Vector4& offset, bool withDynamicPortals) {
    if (m_bounded) {
        m_centre.x += offset.x;
        m_centre.y += offset.y;
        m_centre.z += offset.z;
    }
    for (uint32_t i = 0; i < m_blockCount; ++i) {
        m_blocks[i].m_centre.x += offset.x;
        m_blocks[i].m_centre.y += offset.y;
        m_blocks[i].m_centre.z += offset.z;
    }
    auto shiftPortal = [&](CellPortal& portal) {
        for (uint32_t v = 0; v < portal.vertexCount; ++v) AddTo(portal.vertices[v].v, offset);
        // The plane holds the points whose dot product with the normal equals w, so w grows by the
        // offset's dot product with the normal. For normal (1, 0, 0) and w 5, a shift of 3 along x
        // gives 8. Occluder faces below follow the same rule.
        portal.plane.w += offset.x * portal.plane.x + offset.y * portal.plane.y + offset.z * portal.plane.z;
        portal.centre.x += offset.x;
        portal.centre.y += offset.y;
        portal.centre.z += offset.z;
    };
    for (uint32_t i = 0; i < m_portalCount; ++i) shiftPortal(m_portals[i]);
    if (withDynamicPortals)
        for (SceneDynamicPortal* portal : m_dynamicPortals) shiftPortal(portal->m_record);
    qel::ShiftTerrainOfGroup(this, m_group, offset);
    // The trees through which lights reach the cell move with it.
    const Vector3 delta(offset.x, offset.y, offset.z, 0.0f);
    for (CellLightEntry& entry : m_lightTable) {
        for (OcclusionTree* tree : entry.trees) {
            // The extra reference keeps the tree alive for the whole of its shift.
            tree->AddRef();
            tree->Shift(delta);
            tree->Release();
        }
    }
    if (m_cellData == nullptr) return;
    const CellDesc& desc = *m_cellData->desc;
    for (uint32_t i = 0; i < desc.occluderCount; ++i) {
        OccluderData& o = *m_cellData->occluders.Get()[i];
        // The mark makes an occluder listed by several cells move once, not once per cell. It is
        // set here and not cleared here, so a marked occluder stays where it is until the mark is
        // zero again.
        if (o.useMark != 0) continue;
        o.useMark = 1;
        for (int k = 0; k < 3; ++k) o.centre[k] += (&offset.x)[k];
        CellVector* faces = o.faces.Get();
        for (uint32_t f = 0; f < o.faceCount; ++f) faces[f].v[3] += Dot3(offset, faces[f].v);
        CellVector* vertices = o.vertices.Get();
        for (uint32_t v = 0; v < OccluderVertexCount(o); ++v) AddTo(vertices[v].v, offset);
    }
}

// Follows each portal's target to remove the back reference, so a target must be alive or null.
// The destructor keeps to this by nulling the targets that lead to a dying cell of the group.
void SceneCell::ReleasePortals() {
    for (uint32_t i = 0; i < m_portalCount; ++i) {
        CellPortal& portal = m_portals[i];
        if (SceneLinkData* link = portal.link) {
            const Ref32<void> self(&portal);
            if (link->sides[0] == self) {
                // Side 1 moves down so that a lone portal sits on side 0: {A, B} without A becomes
                // {B, null}. BuildFromData looks only at side 0 to find a free place.
                link->sides[0] = link->sides[1];
                link->sides[1] = nullptr;
            } else if (link->sides[1] == self) {
                link->sides[1] = nullptr;
            }
        }
        if (portal.target != nullptr) RemoveSwap(portal.target->m_incomingPortals, &portal);
    }
    // Frees the portal records alone; their vertices belong to the data.
    if (m_portals != nullptr) GetDefaultAllocator()->Free(m_portals);
    m_portals = nullptr;
    m_portalCount = 0;
}

void SceneCell::UnbindFromData() {
    // The words the build wrote into the data go back, so the unit's data can
    // be checked and built again.
    if (m_cellData != nullptr) {
        CellDesc& desc = *m_cellData->desc;
        // Has to run while m_bsp and m_bspCount still describe the nodes; both are reset further
        // down.
        CellBsp_Unresolve(m_bsp, m_bspCount);
        if (!desc.slotTable.IsNull()) {
            CellSlotTable& table = *desc.slotTable;
            Ref32<SceneCell>* slots = table.slots.Get();
            for (uint32_t i = 0; slots != nullptr && i < table.slotCount; ++i)
                if (slots[i].Get() == this) slots[i] = nullptr;
        }
        if (m_visibleCellSet != nullptr && m_visibleCellSet->cell.Get() == this) m_visibleCellSet->cell = nullptr;
        for (uint32_t i = 0; !m_cellData->links.IsNull() && i < desc.linkedCount; ++i) {
            SceneLinkData* link = m_cellData->links.Get()[i].Get();
            if (link != nullptr && link->sides[0].Get() == this) link->sides[0] = link->sides[1] = nullptr;
        }
    }
    m_cells = nullptr;
    m_count = 0;
    m_bsp = nullptr;
    m_bspCount = 0;
    if (LinksExterior()) {
        if (SceneCell* exterior = SCENE_GetExteriorCell(m_scene)) {
            // Undoes the two AddVisibleCell calls of the build, each of which had appended to two
            // lists.
            RemoveSwap(exterior->m_visibleCells, this);
            RemoveSwap(exterior->m_incomingLinks, this);
            RemoveSwap(m_visibleCells, exterior);
            RemoveSwap(m_incomingLinks, exterior);
        }
    }
    if (m_cellData != nullptr) {
        const CellDesc& desc = *m_cellData->desc;
        // Takes out the data's ordinary placements by their terrain. Entries still listed
        // afterwards, such as those with the extra matrix, are owned by the cell and deleted
        // directly.
        for (uint32_t i = 0; i < desc.terrainCount; ++i)
            RemoveTerrainEntry(this, static_cast<IRenderTerrain*>(m_cellData->terrain.Get()[i].terrain.Get()));
    }
    for (TerrainEntry* entry : m_terrainEntries) delete entry;
    m_terrainEntries.Clear();
    ReleasePortals();
    // A linked cell may be null here, as the destructor of a cell in the group nulls the links to
    // it.
    for (SceneCell* linked : m_linkedCells)
        if (linked != nullptr) RemoveSwap(linked->m_incomingLinks, this);
    m_cellData = nullptr;
    m_visibleCellSet = nullptr;
    m_parent = nullptr;
    // Unlike FreeBlocks this only empties the blocks and keeps them allocated, so the cell can be
    // built again.
    for (uint32_t i = 0; i < m_blockCount; ++i) {
        SceneCellBlock& block = m_blocks[i];
        for (SceneEntity* entity : block.m_entities) entity->DropBlock(&block);
        block.m_entities.Clear();
        block.m_slots.Clear();
        block.m_splitIndex = 0;
    }
}

// Everything that points at the cell is cut before its own storage goes. Group and scene must
// still exist, since their cell lists are walked. The loop over dynamic portals needs each Release
// to take the portal off the list, or it would not end.
SceneCell::~SceneCell() {
    for (uint32_t i = 0; i < m_blockCount; ++i) {
        SceneCellBlock& block = m_blocks[i];
        for (SceneEntity* entity : block.m_entities) entity->DropBlock(&block);
        block.m_entities.Clear();
        block.m_slots.Clear();
        block.m_splitIndex = 0;
    }
    for (SceneLight* light : m_lights)
        if (light != nullptr) light->ForgetCell(this);
    m_lights.Clear();
    while (!m_dynamicPortals.IsEmpty()) m_dynamicPortals[m_dynamicPortals.Count() - 1]->Release();
    while (!m_spanningObjects.IsEmpty()) {
        SceneMultiCellItem* item = m_spanningObjects[m_spanningObjects.Count() - 1];
        // The object's use count falls by one for this cell and is held at zero, as an unsigned
        // count would otherwise wrap. The item itself is not deleted, only separated from the
        // cell.
        if (item->entry != nullptr && item->entry->useCount != 0) --item->entry->useCount;
        RemoveSwap(item->cells, this);
        m_spanningObjects.Resize(m_spanningObjects.Count() - 1);
    }
    // Dynamic portals of every cell that lead here.
    for (int32_t g = 0; m_scene != nullptr && g < m_scene->m_cellGroups.Count(); ++g)
        for (SceneCell* cell : m_scene->m_cellGroups[g]->m_cellList)
            for (int32_t i = 0; cell != nullptr && cell != this && i < cell->m_dynamicPortals.Count(); ++i)
                if (cell->m_dynamicPortals[i]->m_record.target == this) cell->m_dynamicPortals[i]->SetTargetCell(nullptr);
    // Portals and links of the cells of this group that lead here.
    if (m_group != nullptr) {
        for (SceneCell* cell : m_group->m_cellList) {
            if (cell == nullptr || cell == this) continue;
            for (uint32_t i = 0; i < cell->m_portalCount; ++i)
                if (cell->m_portals[i].target == this) cell->m_portals[i].target = nullptr;
            // The link is nulled in place instead of removed, so the list keeps its length and
            // order while it is walked.
            for (SceneCell*& linked : cell->m_linkedCells)
                if (linked == this) linked = nullptr;
        }
    }
    UnbindFromData();
    FreeBlocks();
    // The scene remembers a start cell between uses; forgetting it here prevents a dangling
    // pointer.
    if (m_scene != nullptr && m_scene->m_lastStartCell == this) m_scene->m_lastStartCell = nullptr;
    for (CellLightEntry& entry : m_lightTable) {
        // The table holds a reference on each tree, which must be given back before the table is
        // replaced by an empty one.
        for (OcclusionTree* tree : entry.trees) tree->Release();
        entry.trees.Clear();
    }
    m_lightTable = DynArray<CellLightEntry>();
    if (m_userData != nullptr) m_userData->Release();
    m_userData = nullptr;
}

}  // namespace qel
