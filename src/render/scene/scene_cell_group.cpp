/*
 * Carries a cell group from construction to teardown and ties it into its scene. Build makes the
 * cells on the unit's data, puts the unit's outdoor terrain into the exterior cell and files the
 * pieces of its placed objects into cells of the listed units. A portal into another unit is
 * joined at once by ResolvePortal, or waits as a request on the scene's pending list until
 * ResolvePendingLinks answers it. The group must already be in the scene's list when Build runs,
 * because object filing walks that list. Teardown cuts the cross-group portals first, since that
 * step still reads the cells.
 */
#include "render/scene/scene_cell_group.h"

#include <cstring>
#include <new>

#include "core/memory/allocator.h"
#include "render/scene/scene.h"
#include "render/scene/scene_lists.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"

namespace qel {

namespace {

const char* const kBuiltInNames[2] = {"Global Cellgroup", "Exterior Cellgroup"};
// These are name-table entries, returned by SceneName and matched against portal targets; the
// names above are only what GetName returns.
const char* const kBuiltInSceneNames[2] = {"__global", "__external"};
const char kUnitGroupName[] = "CellGroup";

// The built-in data of group 0 and 1: one cell, no BSP, a fixed one-entry
// name table. Made on first use in the arena and shared by every scene.
struct BuiltInData {
    CellGroupData root;
    CellGroupHeader header;
    Ref32<char> names[1];
    // The longer built-in name, "__external", takes 11 bytes with its terminator, so a longer one
    // needs a larger array.
    char sceneName[12];
};

// The index must be 0 or 1. The block is cached in a static and never freed here, so its address
// stays fixed and can serve as the identity of a built-in group.
CellGroupData* BuiltInGroupData(int32_t index) {
    static BuiltInData* s_data[2] = {nullptr, nullptr};
    if (s_data[index] == nullptr) {
        void* at = GetDefaultAllocator()->Alloc(sizeof(BuiltInData), kMemTagMisc);
        if (at == nullptr) throw std::bad_alloc();
        // Value-initialised, so the fields not set below, such as the BSP and object counts, stay
        // zero and Build finds nothing more to read.
        auto* data = new (at) BuiltInData{};
        data->header.cellCount = 1;
        data->header.topLevelCount = 1;
        data->header.nameCount = 1;
        std::strcpy(data->sceneName, kBuiltInSceneNames[index]);
        data->names[0] = data->sceneName;
        data->root.header = &data->header;
        data->root.names = data->names;
        s_data[index] = data;
    }
    return &s_data[index]->root;
}

// Compares addresses, not contents. The first call also creates whichever of the two blocks does
// not exist yet, so it can allocate and throw.
bool IsBuiltInData(const CellGroupData* data) {
    return data == BuiltInGroupData(0) || data == BuiltInGroupData(1);
}

// The cell name of a by-name target "<unit>:<character><cell>": two characters
// past the first ':' (an empty name when the text ends before).
const char* TargetCellName(const char* target) {
    const char* colon = std::strchr(target, ':');
    if (colon == nullptr || colon[1] == '\0') return "";
    // For "unitA:-room3" this yields "room3". The result points into the target text, so that text
    // must outlive whoever keeps the pointer.
    return colon + 2;
}

// Copies only the part before the first ':', so "unitA:-room3" gives the key "unitA". The caller
// owns the copy.
char* CopyKey(const char* text) {
    size_t length = 0;
    while (text[length] != '\0' && text[length] != ':') ++length;
    auto* copy = static_cast<char*>(GetDefaultAllocator()->Alloc(length + 1, kMemTagMisc));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The node was built by placement new, so its destructor is called by hand. The name goes first,
// while the node's fields can still be read.
void FreeNode(ScenePendingLink* node) {
    if (node->ownsName) GetDefaultAllocator()->Free(node->name);
    node->~ScenePendingLink();
    GetDefaultAllocator()->Free(node);
}

// Keeps one node per unit name: a second request for "unitA" joins the first one's node.
// ResolvePendingLinks relies on this when it stops at the first match.
void QueueRequest(Scene* scene, const char* target, SceneCell* cell, uint32_t portalIndex) {
    ScenePendingLink* node = scene->m_pendingLinks;
    while (node != nullptr && CellNameCompare(node->name, target) != 0) node = node->next;
    if (node == nullptr) {
        void* at = GetDefaultAllocator()->Alloc(sizeof(ScenePendingLink), kMemTagMisc);
        if (at == nullptr) throw std::bad_alloc();
        node = new (at) ScenePendingLink;
        node->name = CopyKey(target);
        node->ownsName = true;
        node->next = scene->m_pendingLinks;
        scene->m_pendingLinks = node;
    }
    // The node owns its key, but the request borrows both the cell name and the cell.
    // DetachCrossGroupPortals drops such requests before the group that owns them goes away.
    node->requests.Append(ScenePendingRequest{TargetCellName(target), cell, portalIndex});
}

}  // namespace

// The exterior group is known here by its place, index 1. Null comes back while that group is not
// listed or has no cells yet, so callers must test the result.
SceneCell* SCENE_GetExteriorCell(const Scene* scene) {
    if (scene == nullptr || scene->m_cellGroups.Count() < 2) return nullptr;
    SceneCellGroup* exterior = scene->m_cellGroups[1];
    return exterior->m_cellList.IsEmpty() ? nullptr : exterior->m_cellList[0];
}

// Must throw on failure: an operator new that is not noexcept may not return null, since the
// constructor would then run on a null address.
void* SceneCellGroup::operator new(size_t size) {
    void* at = GetDefaultAllocator()->Alloc(size, kMemTagMisc);
    if (at == nullptr) throw std::bad_alloc();
    return at;
}
void SceneCellGroup::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

SceneCellGroup::SceneCellGroup(Scene* scene, int32_t builtInIndex)
    : m_cellList(kMemTagContainer),
      m_data(BuiltInGroupData(builtInIndex)),
      m_objectEntries(kMemTagContainer),
      m_name(kBuiltInNames[builtInIndex]) {
    m_scene = scene;
    m_group = this;
    // A placeholder sphere of radius 1 at the origin, replaced when Build makes the bounds
    // unbounded.
    m_bounds.rows[0] = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
    m_bounds.kind = kCullingVolumeSphere;
}

SceneCellGroup::SceneCellGroup(Scene* scene, CellGroupData* data)
    : m_cellList(kMemTagContainer), m_data(data), m_objectEntries(kMemTagContainer), m_name(kUnitGroupName) {
    m_scene = scene;
    m_group = this;
    m_bounds.rows[0] = Vector3(0.0f, 0.0f, 0.0f, 1.0f);
    m_bounds.kind = kCullingVolumeSphere;
}

bool SceneCellGroup::IsGlobal() const { return m_data == BuiltInGroupData(0); }
bool SceneCellGroup::IsExterior() const { return m_data == BuiltInGroupData(1); }

const char* SceneCellGroup::SceneName() const {
    if (m_data == nullptr || m_data->header->nameCount == 0) return "";
    return CellGroupData_Name(*m_data, 0);
}

// Null when there is no cell 0 or when that cell has no blocks.
SceneCellBlock* SceneCellGroup::FirstBlock() const {
    if (m_cellList.IsEmpty() || m_cellList[0]->m_blockCount == 0) return nullptr;
    return &m_cellList[0]->m_blocks[0];
}

// Runs once per group. Cells are created in record order, so a cell's list index is also its
// record index, which FindCellByName depends on.
void SceneCellGroup::Build() {
    m_bounds.kind = kCullingVolumeUnbounded;
    const CellGroupHeader& header = *m_data->header;
    // A group of no cells has a list the load check never looked at.
    Ref32<CellData>* records = header.cellCount == 0 || m_data->cells.IsNull() ? nullptr : m_data->cells.Get();
    m_cellList.Reserve(static_cast<int32_t>(header.cellCount));
    for (uint32_t i = 0; i < header.cellCount; ++i) {
        SceneCell* cell = new SceneCell(m_scene, this);
        m_cellList.Append(cell);
        if (records != nullptr) {
            CellDesc& desc = *records[i]->desc;
            // Set for all cells before the first BuildFromData call below, so no visible set still
            // lacks its cell when building starts.
            if (!desc.visibleSet.IsNull()) desc.visibleSet->cell = cell;
        }
    }
    // Borrows the list's storage. If the list grew later, this pointer could dangle and would have
    // to be set again.
    m_cells = m_cellList.Data();
    m_count = header.topLevelCount;
    m_bspCount = header.bspNodeCount;
    m_bsp = header.bspNodeCount != 0 ? m_data->bsp.Get() : nullptr;
    // A built-in group stops here with m_built still false. Its data is shared between scenes and
    // has no names or BSP to convert.
    if (IsBuiltInData(m_data)) return;
    m_built = true;
    CellBsp_Resolve(m_bsp, m_bspCount);
    CellGroupData_ResolveNames(*m_data);
    for (uint32_t i = 0; records != nullptr && i < header.cellCount; ++i) m_cellList[i]->BuildFromData(records[i].Get());

    if (!m_data->exteriorTerrain.IsNull()) {
        // The list is a count word followed directly by that many placements: a first word of 3
        // means placements[0] to placements[2].
        const uint32_t* list = m_data->exteriorTerrain.Get();
        const auto* placements = reinterpret_cast<const TerrainPlacement*>(list + 1);
        if (SceneCell* exterior = SCENE_GetExteriorCell(m_scene))
            for (uint32_t i = 0; i < list[0]; ++i) AddTerrainEntry(exterior, placements[i], this, nullptr);
    }
    // Comes after the BSP is resolved, because filing objects queries the BSP of the listed
    // groups, this one included.
    BuildObjects();
    ClearOccluderMarks();
}

// An occluder is added to a tree only by the visit that raises its mark from 0, so a mark left
// above 0 would keep it out of later walks. Cells without data, as in built-in groups, have none.
void SceneCellGroup::ClearOccluderMarks() {
    for (SceneCell* cell : m_cellList) {
        if (cell->m_cellData == nullptr) continue;
        const CellDesc& desc = *cell->m_cellData->desc;
        for (uint32_t i = 0; i < desc.occluderCount; ++i) cell->m_cellData->occluders.Get()[i]->useMark = 0;
    }
}

// Accepted are objects whose model (kind 1) has a render model of kind 2 or
// more with terrain pieces.
static const GroupObjectRenderModel* FileableModel(const GroupObjectData& record) {
    if (record.model.IsNull() || record.model->kind != 1 || record.model->model.IsNull()) return nullptr;
    const GroupObjectRenderModel* model = record.model->model.Get();
    if (model->kind < 2 || model->pieceCount == 0 || model->pieces.IsNull()) return nullptr;
    return model;
}

void SceneCellGroup::BuildObjects() {
    const uint32_t count = m_data->header->objectCount;
    GroupObjectData* records = m_data->objects.IsNull() ? nullptr : m_data->objects.Get();
    // All entries are created first and given their items in a second loop, which starts here so
    // that earlier entries are not processed twice.
    const int32_t first = m_objectEntries.Count();
    for (uint32_t i = 0; records != nullptr && i < count; ++i) {
        if (FileableModel(records[i]) == nullptr) continue;
        void* at = GetDefaultAllocator()->Alloc(sizeof(MultiCellObject), kMemTagMisc);
        if (at == nullptr) throw std::bad_alloc();
        auto* entry = new (at) MultiCellObject;
        entry->scene = m_scene;
        entry->record = &records[i];
        m_objectEntries.Append(entry);
    }
    for (int32_t e = first; e < m_objectEntries.Count(); ++e) {
        MultiCellObject* entry = m_objectEntries[e];
        // The record points back at its entry; the destructor clears this again because the record
        // belongs to the unit's data, not to the entry.
        entry->record->entry = Ref32<void>(entry);
        const GroupObjectRenderModel* model = FileableModel(*entry->record);
        Matrix4 matrix;
        std::memcpy(&matrix, entry->record->matrix, sizeof(Matrix4));
        for (uint32_t j = 0; j < model->pieceCount; ++j) {
            auto* item = new SceneMultiCellItem;
            item->entry = entry;
            InitTerrainEntry(item->terrain, model->pieces.Get()[j], this, &matrix);
            entry->items.Append(item);
            const CullingVolume box = TerrainEntryBox(item->terrain);
            SceneCell* found[kMultiCellMaxCellsPerGroup];
            // Starts at 2 to pass over the built-in groups at 0 and 1. Other units are asked too,
            // so an object can be filed into cells its own unit does not own.
            for (int32_t g = 2; g < m_scene->m_cellGroups.Count(); ++g) {
                SceneCellGroup* group = m_scene->m_cellGroups[g];
                if (!group->HasGroupBsp()) continue;
                uint32_t n = 0;
                group->GetCellsFromVolume(box, found, &n, kMultiCellMaxCellsPerGroup, 0);
                // The count may exceed what was written: if a box reached 70 cells, n could be 70
                // while only found[0] to found[63] hold cells. The second test keeps the loop
                // inside the array.
                for (uint32_t k = 0; k < n && k < kMultiCellMaxCellsPerGroup; ++k) AddItemToCell(item, found[k]);
            }
            // The loop above skips groups without a BSP, so a unit of that kind files its own
            // objects into its first cell here.
            if (!HasGroupBsp() && !m_cellList.IsEmpty()) AddItemToCell(item, m_cellList[0]);
        }
    }
}

// Links cell and item both ways; teardown needs item->cells to find the cells again. useCount
// grows by one per membership, so an object with one piece in three cells and another in one cell
// counts 4.
void SceneCellGroup::AddItemToCell(SceneMultiCellItem* item, SceneCell* cell) {
    cell->m_spanningObjects.Append(item);
    item->cells.Append(cell);
    ++item->entry->useCount;
    // Guarded by the empty mask list, so a piece filed into several cells does not repeat work
    // already done. It comes before the light tests, which take the same terrain entry.
    if (item->terrain.nodeMasks.IsEmpty()) BuildChunks(item->terrain);
    if (item->terrain.flags & kTerrainNoLights) return;
    for (SceneLight* light : cell->m_lights)
        if (light != nullptr) TestLight(cell, light, item->terrain, true);
}

uint32_t SceneCellGroup::GetCellsInSphere(SceneCell** out, uint32_t capacity, const Vector4* centre,
                                          float radius) const {
    CullingVolume sphere;
    sphere.kind = kCullingVolumeSphere;
    // A sphere volume packs its centre into x, y, z and its radius into w of row 0.
    sphere.rows[0] = Vector3(centre->x, centre->y, centre->z, radius);
    uint32_t count = 0;
    GetCellsFromVolume(sphere, out, &count, capacity, 1);
    return count;
}

// The delta is relative and adds up in m_offset: moves of 5 and then -2 along x leave an offset of
// 3.
void SceneCellGroup::Translate(const Vector4& delta) {
    m_offset.x += delta.x;
    m_offset.y += delta.y;
    m_offset.z += delta.z;
    for (SceneCell* cell : m_cellList) cell->Shift(delta, true);
    ClearOccluderMarks();
    if (!m_data->exteriorTerrain.IsNull()) {
        // This terrain lies in the exterior group's cell, not in m_cellList, so the loop above
        // does not move it.
        if (SceneCell* exterior = SCENE_GetExteriorCell(m_scene)) exterior->ShiftTerrainOfGroup(this, delta);
    }
    for (MultiCellObject* entry : m_objectEntries) {
        for (SceneMultiCellItem* item : entry->items) {
            // Row 3 holds the box position; the other rows stay as they are, because a translation
            // changes neither axes nor extents.
            item->terrain.box[3].x += delta.x;
            item->terrain.box[3].y += delta.y;
            item->terrain.box[3].z += delta.z;
        }
    }
}

void SceneCellGroup::SetUserData(RCObject* object) {
    // The new reference is taken before the old one is dropped, so setting the object already held
    // cannot destroy it in between.
    if (object != nullptr) object->AddRef();
    RCObject* old = m_userData;
    m_userData = object;
    if (old != nullptr) old->Release();
}

SceneCell* SceneCellGroup::FindCellByName(const char* text, uint16_t* second) const {
    uint32_t index = 0;
    uint16_t value = 0;
    if (second != nullptr) *second = 0;
    if (m_data == nullptr || IsBuiltInData(m_data) || !CellGroupData_FindCellName(*m_data, text, &index, &value))
        return nullptr;
    // The index comes from the name data, so it is checked against the cells that really exist;
    // before Build the list is empty and the result is null.
    if (index >= static_cast<uint32_t>(m_cellList.Count())) return nullptr;
    if (second != nullptr) *second = value;
    return m_cellList[static_cast<int32_t>(index)];
}

void SceneCellGroup::ResolvePortal(SceneCell* cell, uint32_t portalIndex, const char* target) {
    if (m_scene == nullptr) return;
    for (int32_t g = 0; g < m_scene->m_cellGroups.Count(); ++g) {
        SceneCellGroup* group = m_scene->m_cellGroups[g];
        if (CellNameCompare(group->SceneName(), target) != 0) continue;
        if (SceneCell* found = group->FindCellByName(TargetCellName(target))) {
            cell->m_portals[portalIndex].target = found;
            // The cell's lights may now reach through it.
            cell->ReevaluateLightsAtPortal(cell->m_portals[portalIndex]);
            return;
        }
        // Only the first group with a matching name is searched. If it lacks the cell, the request
        // is queued just as if the unit were absent.
        break;
    }
    QueueRequest(m_scene, target, cell, portalIndex);
}

// Requires a scene and this group's cells, so it belongs after Build. A request whose cell name is
// unknown here leaves its portal without a target and is dropped with the node.
void SceneCellGroup::ResolvePendingLinks() {
    const char* name = SceneName();
    // Walks the address of each link rather than the node, so unlinking the head needs no special
    // case.
    for (ScenePendingLink** at = &m_scene->m_pendingLinks; *at != nullptr; at = &(*at)->next) {
        ScenePendingLink* node = *at;
        if (CellNameCompare(node->name, name) != 0) continue;
        for (const ScenePendingRequest& request : node->requests) {
            CellPortal& portal = request.cell->m_portals[request.portalIndex];
            portal.target = FindCellByName(request.cellName);
            // The lights of the cell that waited may now reach through it.
            if (portal.target != nullptr) request.cell->ReevaluateLightsAtPortal(portal);
        }
        *at = node->next;
        FreeNode(node);
        return;
    }
}

void SceneCellGroup::DetachCrossGroupPortals() {
    if (m_scene == nullptr) return;
    // This group's own requests would outlive the names they point into.
    for (ScenePendingLink** at = &m_scene->m_pendingLinks; *at != nullptr;) {
        ScenePendingLink* node = *at;
        // Goes backwards because Erase moves later requests down; a forward loop would skip the
        // one after each erased request.
        for (int32_t i = node->requests.Count() - 1; i >= 0; --i)
            if (node->requests[i].cell->m_group == this) node->requests.Erase(node->requests.begin() + i);
        if (node->requests.IsEmpty()) {
            *at = node->next;
            FreeNode(node);
        } else {
            // Advances only past a kept node. After a removal, *at already names the next one.
            at = &node->next;
        }
    }
    // Portals of the other groups aimed at this one wait for it again.
    for (int32_t g = 0; g < m_scene->m_cellGroups.Count(); ++g) {
        SceneCellGroup* group = m_scene->m_cellGroups[g];
        // Release has already unlisted this group, but a direct delete has not, hence the test
        // against this.
        if (group == this || group->m_data == nullptr || IsBuiltInData(group->m_data)) continue;
        for (SceneCell* cell : group->m_cellList) {
            for (uint32_t i = 0; i < cell->m_portalCount; ++i) {
                CellPortal& portal = cell->m_portals[i];
                if (portal.target == nullptr || portal.target->m_group != this) continue;
                portal.target = nullptr;
                const int32_t target = cell->m_cellData->portals.Get()[i].target;
                // Only a negative target in the data stands for a name. The text comes from the
                // other group's own name table, which lives on after this group is gone.
                if (target < 0) QueueRequest(m_scene, CellGroupData_PortalTargetName(*group->m_data, target), cell, i);
            }
        }
    }
}

void SceneCellGroup::Release() {
    if (m_scene != nullptr) {
        DynArray<SceneCellGroup*>& groups = m_scene->m_cellGroups;
        for (int32_t i = 0; i < groups.Count(); ++i) {
            if (groups[i] != this) continue;
            // Erase keeps the order, so removing a unit leaves the built-in groups at indices 0
            // and 1, where other code looks for them.
            groups.Erase(groups.begin() + i);
            break;
        }
    }
    delete this;
}

// The order matters: portals and requests are cut while the cells exist, cells go before the names
// and BSP are reverted, and items leave their cells before they are deleted.
SceneCellGroup::~SceneCellGroup() {
    DetachCrossGroupPortals();
    if (m_scene != nullptr) {
        // Entities and the scene hold plain pointers to the group, so these are cleared to keep
        // them from dangling.
        for (SceneEntity* entity : m_scene->m_entities)
            if (entity->m_homeCellGroup == this) entity->m_homeCellGroup = nullptr;
        if (m_scene->m_currentCellGroup == this) m_scene->m_currentCellGroup = nullptr;
    }
    // A true result means the static light flush further down is left out here.
    const bool deferred = m_scene != nullptr && m_scene->BeginDeferredLightRelink();
    while (!m_cellList.IsEmpty()) {
        // Deleted from the back, and each cell stays in the list until its destructor has
        // returned.
        delete m_cellList[m_cellList.Count() - 1];
        m_cellList.Resize(m_cellList.Count() - 1);
    }
    m_cells = nullptr;
    m_count = 0;
    // Reverts the in-place conversion done by Build. Without m_built, a group deleted before Build
    // would revert data that was never converted.
    if (m_data != nullptr && !IsBuiltInData(m_data) && m_built) {
        CellBsp_Unresolve(m_bsp, m_bspCount);
        CellGroupData_UnresolveNames(*m_data);
    }
    m_bsp = nullptr;
    m_bspCount = 0;
    if (m_data != nullptr && !m_data->exteriorTerrain.IsNull()) {
        const uint32_t* list = m_data->exteriorTerrain.Get();
        const auto* placements = reinterpret_cast<const TerrainPlacement*>(list + 1);
        if (SceneCell* exterior = SCENE_GetExteriorCell(m_scene))
            for (uint32_t i = 0; i < list[0]; ++i)
                RemoveTerrainEntry(exterior, static_cast<IRenderTerrain*>(placements[i].terrain.Get()));
    }
    // Cells of other units can hold these items and outlive the group, so each item is taken out
    // of its remaining cells first.
    for (MultiCellObject* entry : m_objectEntries) {
        for (SceneMultiCellItem* item : entry->items) {
            while (!item->cells.IsEmpty()) {
                SceneCell* cell = item->cells[item->cells.Count() - 1];
                // The count is unsigned; the test keeps it from wrapping below zero.
                if (entry->useCount != 0) --entry->useCount;
                item->cells.Resize(item->cells.Count() - 1);
                RemoveSwap(cell->m_spanningObjects, item);
            }
        }
    }
    if (m_scene != nullptr && !deferred) m_scene->FlushStaticLightData(false);
    for (MultiCellObject* entry : m_objectEntries) {
        entry->record->entry = nullptr;
        for (SceneMultiCellItem* item : entry->items) delete item;
        // Mirrors BuildObjects: entries came from the allocator with placement new, items from
        // plain new, so each is freed its own way.
        entry->~MultiCellObject();
        GetDefaultAllocator()->Free(entry);
    }
    m_objectEntries = DynArray<MultiCellObject*>();
    if (m_userData != nullptr) m_userData->Release();
    m_userData = nullptr;
    m_cellList = DynArray<SceneCell*>();
}

}  // namespace qel
