/*
 * Holds a scene's cell groups, entities and lights, and keeps the links between them. Entities are
 * filed into the cell blocks their bounds touch, and lights into cells, either when a group is
 * added or when an entity is filed again. Groups 0 and 1 are the built-in global and exterior
 * groups, so searches by position start at index 2. BeginPass starts a render pass by resetting
 * the frame heap, which ends the life of anything allocated from it. Light relinking can be put
 * off with BeginDeferredLightRelink and is then carried out by FlushStaticLightData.
 */
#include "render/scene/scene.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <functional>

#include "core/debug/debug_channels.h"
#include "core/memory/allocator.h"
#include "render/backend/render_device.h"
#include "render/scene/scene_cell_block.h"
#include "render/scene/scene_cell.h"
#include "render/scene/scene_cell_group.h"
#include "render/scene/scene_entity.h"
#include "render/scene/scene_light.h"

namespace qel {

namespace {

// The occlusion trees' storage.
DefaultCullingAllocator s_occlusionTreeAllocator;

// The culling volumes' storage, made when the first scene is.
DefaultCullingAllocator& CullingVolumeAllocator() {
    static DefaultCullingAllocator allocator;
    return allocator;
}

constexpr int32_t kReservedCellGroups = 32;
constexpr int32_t kReservedLights = 64;
constexpr int32_t kReservedEntities = 8192;
constexpr int32_t kReservedCullingEntries = 64;
// Has to be a power of two, because Allocate rounds with a bit mask built from it.
constexpr int32_t kFrameArrayGranule = 16;

}  // namespace

// Serves arrays from the scene's frame heap, so their storage lasts only until the next BeginPass.
// The record is emptied before anything can fail, so a null result leaves it with no data and no
// capacity.
void* Scene::THAlloc::Allocate(CullingArrayRecord& array, size_t elementSize, int32_t count, int32_t) {
    array = CullingArrayRecord{};
    if (count <= 0) return nullptr;
    // Rounded in 64 bits: a count near the int32 limit must not wrap into a small one.
    const int64_t capacity = (int64_t{count} + (kFrameArrayGranule - 1)) & ~int64_t{kFrameArrayGranule - 1};
    if (capacity > INT32_MAX) return nullptr;
    // Guards the byte size computed below, which could wrap where size_t has 32 bits.
    if (elementSize != 0 && static_cast<uint64_t>(capacity) > SIZE_MAX / elementSize) return nullptr;
    void* data = m_scene->m_frameHeap.Alloc(elementSize * static_cast<size_t>(capacity));
    if (data == nullptr) return nullptr;
    array.data = data;
    array.capacity = static_cast<int32_t>(capacity);
    return data;
}

void* Scene::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void Scene::operator delete(void* block) { GetDefaultAllocator()->Free(block); }

// The scene is filed under its key only after the constructor has run, so a lookup finds it with
// both built-in groups in place. The memory comes from the same allocator that operator delete
// gives it back to.
Scene* Scene::Create(RenderDevice* device, const SceneKey& key) {
    void* at = GetDefaultAllocator()->Alloc(sizeof(Scene), kMemTagMisc);
    Scene* scene = at != nullptr ? new (at) Scene(device) : nullptr;
    SceneRegistry::File(key, scene);
    return scene;
}

Scene::Scene(RenderDevice* device)
    : m_renderDevice(device),
      m_frameHeap(kFrameHeapSize, false, &g_dcSceneLayer, "qelScene"),
      m_frameAllocator(this),
      m_cellGroups(kMemTagContainer),
      m_entities(kMemTagContainer),
      m_lights(kMemTagContainer),
      m_viewPlanes(&m_frameAllocator) {
    for (SceneWorkerHolder& holder : m_workers) holder.scene = this;
    // The volumes and trees need their allocators before use; the volumes already reserve entries
    // a few lines below.
    for (ConvexVolume& volume : m_cullingVolumes) volume.allocator = &CullingVolumeAllocator();
    for (OcclusionTree& tree : m_occlusionTrees) tree.m_allocator = &s_occlusionTreeAllocator;
    m_cellGroups.Reserve(kReservedCellGroups);
    for (ConvexVolume& volume : m_cullingVolumes) volume.Reserve(kReservedCullingEntries);
    m_lights.Reserve(kReservedLights);
    m_entities.Reserve(kReservedEntities);
    // The order matters: the global group has to be at index 0, where FileEntity looks for its
    // fallback block, and the exterior group at 1, since position searches skip exactly these two.
    CreateBuiltInGroup("Global Cellgroup", true);
    CreateBuiltInGroup("Exterior Cellgroup", false);
}

// A built-in group: one cell and no data of a unit.
SceneCellGroup* Scene::CreateBuiltInGroup(const char* name, bool global) {
    auto* group = new SceneCellGroup(this, global ? 0 : 1);
    group->SetName(name);
    m_cellGroups.Append(group);
    group->Build();
    return group;
}

// Takes the scene apart while the things it depends on still exist: entities go before the groups
// whose blocks they are filed in, and the view planes' arrays are released while the frame heap is
// still alive, since members are destroyed only after this body.
Scene::~Scene() {
    m_viewPlanes.Clear();
    // Each entity takes itself out of the array.
    while (m_entities.Count() != 0) delete m_entities[0];
    while (m_cellGroups.Count() != 0) {
        // Groups go from the last to the first, and a group's slot is removed only after its
        // destructor has run, so the built-in groups are the last to go.
        delete m_cellGroups[m_cellGroups.Count() - 1];
        m_cellGroups.Resize(m_cellGroups.Count() - 1);
    }
    SceneRegistry::Remove(this);
    // Gives back the reference that SetAttachedObject took.
    if (m_attachedObject != nullptr) m_attachedObject->Release();
    m_attachedObject = nullptr;
    for (int32_t i = kOcclusionTreeCount - 1; i >= 0; --i) m_occlusionTrees[i].Destroy();
    for (int32_t i = kCullingVolumeCount - 1; i >= 0; --i) m_cullingVolumes[i].Release();
    while (m_pendingLinks != nullptr) {
        ScenePendingLink* node = m_pendingLinks;
        // The next pointer is read before the node is freed. A name is freed only if the node owns
        // it.
        m_pendingLinks = node->next;
        if (node->ownsName) GetDefaultAllocator()->Free(node->name);
        node->~ScenePendingLink();
        GetDefaultAllocator()->Free(node);
    }
    m_viewPlanes.planes.Release(m_frameAllocator);
    m_viewPlanes.corners.Release(m_frameAllocator);
    m_lights = DynArray<SceneLight*>();
    m_entities = DynArray<SceneEntity*>();
    m_cellGroups = DynArray<SceneCellGroup*>();
    for (int32_t i = 2; i >= 0; --i) {
        delete m_workers[i].object;
        m_workers[i].object = nullptr;
        m_workers[i].count = 0;
    }
}

// Has to run before the pass allocates any frame memory. The new pass number makes cell stamps
// from earlier passes out of date, which LinkLightToGroup uses to tell which cells need a reset.
void Scene::BeginPass() {
    m_frameHeap.Reset();
    ++m_renderPass;
    // The view volume's storage went with the reset; it grows anew.
    m_viewPlanes.planes.Forget();
    m_viewPlanes.corners.Forget();
}

// Creates a group from its data, resolves the links that were waiting for it, then brings entities
// and lights already in the scene into it. Null data gives a null group.
SceneCellGroup* Scene::AddCellGroup(CellGroupData* data) {
    if (data == nullptr) return nullptr;
    auto* group = new SceneCellGroup(this, data);
    m_cellGroups.Append(group);
    group->Build();
    group->ResolvePendingLinks();

    // Entities already in the scene join the new group's blocks.
    const bool hasBsp = group->HasGroupBsp();
    for (int32_t i = 0; hasBsp && i < m_entities.Count(); ++i) {
        SceneEntity* entity = m_entities[i];
        if (!entity->IsEnabled() || entity->GetDrawable() == nullptr) continue;
        const SceneCellGroup* home = entity->m_homeCellGroup;
        // Entities at home in a built-in group are passed over here and keep the blocks they have.
        if (home != nullptr && (home->IsGlobal() || home->IsExterior())) continue;
        // A cheap test of the whole bounds that spares most walks through the group's tree.
        if (!CullingVolumesOverlap(entity->m_bounds, group->m_bounds)) continue;
        SceneCellBlock* found[kMaxFiledBlocks];
        uint32_t count = 0;
        group->GetBlocksFromVolume(entity->m_bounds, found, &count, kMaxFiledBlocks, 0);
        // Capped to the size of found, so the loop below cannot read past it.
        count = std::min<uint32_t>(count, kMaxFiledBlocks);
        for (uint32_t k = 0; k < count; ++k) {
            // The link is kept on both sides, block to entity and entity to block. The group is
            // new, so none of its blocks can be in the entity's list already.
            found[k]->AddEntity(entity);
            entity->m_blocks.Append(found[k]);
        }
        // FileEntity merges this list with a new one and needs it in address order. std::less is
        // used because the plain < operator gives no guaranteed order for unrelated pointers.
        std::sort(entity->m_blocks.begin(), entity->m_blocks.end(), std::less<SceneCellBlock*>());
    }
    for (int32_t i = 0; i < m_lights.Count(); ++i)
        if (m_lights[i]->IsEnabled()) LinkLightToGroup(m_lights[i], group);
    return group;
}

// Files a light into a newly added group: first it picks the light's start and second cells, then
// it swaps the light's cell list for the cells its bounds reach in this group. Lights that fail
// the tests below are left as they were.
void Scene::LinkLightToGroup(SceneLight* light, SceneCellGroup* group) {
    if (light->m_cellMode != 0 || light->m_lightingMode != kEntityDynamicLighting || !group->HasGroupBsp() ||
        light->m_lightBounds.kind != kCullingVolumeUnbounded ||
        !CullingVolumesOverlap(light->m_lightBounds, group->m_bounds))
        return;
    const Matrix4& m = light->m_matrix;
    // The first cell found becomes the start cell. A later one from the home group takes over as
    // start and moves the old start to second place if that is free: start A from another group,
    // then B from the home group, ends as start B, second A. A cell from any other group only
    // fills an empty second place.
    if (SceneCell* cell = group->FindCell(Vector4(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f))) {
        if (light->m_startCell == nullptr) {
            light->m_startCell = cell;
        } else if (light->m_homeCellGroup == group) {
            if (light->m_secondCell == nullptr) light->m_secondCell = light->m_startCell;
            light->m_startCell = cell;
        } else if (light->m_secondCell == nullptr) {
            light->m_secondCell = cell;
        }
    }
    SceneCell* found[kMaxFiledBlocks];
    uint32_t count = 0;
    group->GetCellsFromVolume(light->m_lightBounds, found, &count, kMaxFiledBlocks, 0);
    count = std::min<uint32_t>(count, kMaxFiledBlocks);
    // The new cells replace the light's cells.
    while (!light->m_cells.IsEmpty()) {
        SceneCell* old = light->m_cells[light->m_cells.Count() - 1];
        light->m_cells.Resize(light->m_cells.Count() - 1);
        for (int32_t i = 0; i < old->m_lights.Count(); ++i) {
            if (old->m_lights[i] != light) continue;
            // The last light fills the gap, so removal is quick but the order of a cell's lights
            // is not kept. The break has to follow at once, as the array has just become shorter.
            old->m_lights[i] = old->m_lights[old->m_lights.Count() - 1];
            old->m_lights.Resize(old->m_lights.Count() - 1);
            break;
        }
    }
    for (uint32_t k = 0; k < count; ++k) {
        // A cell not yet touched in this pass is reset first, so the light is not added on top of
        // what an earlier pass left there.
        if (found[k]->m_frameStamp != m_renderPass) found[k]->ResetPass();
        found[k]->AddLight(light);
    }
}

SceneCellGroup* Scene::GetCellGroup(int32_t index) const {
    if (index < 0 || index >= m_cellGroups.Count()) return nullptr;
    return m_cellGroups[index];
}

SceneEntity* Scene::CreateEntity() {
    void* at = GetDefaultAllocator()->Alloc(sizeof(SceneEntity), kMemTagMisc);
    if (at == nullptr) return nullptr;
    return new (at) SceneEntity(this, 0);
}

SceneLight* Scene::CreateSceneLight(ILightResource* resource) {
    void* at = GetDefaultAllocator()->Alloc(sizeof(SceneLight), kMemTagMisc);
    if (at == nullptr) return nullptr;
    return new (at) SceneLight(this, resource);
}

ISceneLight* Scene::CreateLight(ILightResource* resource) {
    SceneLight* light = CreateSceneLight(resource);
    return light != nullptr ? static_cast<ISceneLight*>(light) : nullptr;
}

ISceneLight* Scene::GetLight(int32_t index) const {
    if (index < 0 || index >= m_lights.Count() || m_lights[index] == nullptr) return nullptr;
    return static_cast<ISceneLight*>(m_lights[index]);
}

// Opens or closes a link in both directions and returns 0 on each path. A cell link needs both
// cells and does nothing otherwise, while a portal pair is handled side by side, so one missing
// portal does not stop the other.
int32_t Scene::LinkCells(const SceneLinkData& link, bool enable) {
    if (link.kind == kSceneLinkCells) {
        auto* a = static_cast<SceneCell*>(link.sides[0].Get());
        auto* b = static_cast<SceneCell*>(link.sides[1].Get());
        if (a == nullptr || b == nullptr) return 0;
        // Lights are relinked only for a cell whose UpdateLink returns true.
        if (a->UpdateLink(b, enable)) a->RelinkLights();
        if (b->UpdateLink(a, enable)) b->RelinkLights();
        return 0;
    }
    // A portal pair: open or close both sides.
    auto* a = static_cast<CellPortal*>(link.sides[0].Get());
    auto* b = static_cast<CellPortal*>(link.sides[1].Get());
    // Both flags are set before either owner relinks its lights, so neither relink sees a pair
    // that is half open.
    if (a != nullptr) a->open = enable ? 1 : 0;
    if (b != nullptr) b->open = enable ? 1 : 0;
    if (a != nullptr && a->owner != nullptr) a->owner->RelinkLights();
    if (b != nullptr && b->owner != nullptr) b->owner->RelinkLights();
    return 0;
}

// One direction is enough: two cells count as linked if either names the other, and a portal pair
// if either side is open.
bool Scene::AreLinked(const SceneLinkData& link) {
    if (link.kind == kSceneLinkCells) {
        auto* a = static_cast<SceneCell*>(link.sides[0].Get());
        auto* b = static_cast<SceneCell*>(link.sides[1].Get());
        if (a == nullptr || b == nullptr) return false;
        return a->IsLinkedTo(b) || b->IsLinkedTo(a);
    }
    auto* a = static_cast<CellPortal*>(link.sides[0].Get());
    auto* b = static_cast<CellPortal*>(link.sides[1].Get());
    return (a != nullptr && a->open) || (b != nullptr && b->open);
}

void Scene::MarkAllEntitiesDirty() {
    for (int32_t i = 0; i < m_entities.Count(); ++i) m_entities[i]->Refresh(false);
}

// Entities take only x, y and z of the offset, while the groups receive the whole vector.
void Scene::ShiftEntities(const Vector4& offset) {
    const Vector3 delta(offset.x, offset.y, offset.z);
    for (int32_t i = 0; i < m_entities.Count(); ++i) m_entities[i]->Translate(delta);
    for (int32_t i = 0; i < m_cellGroups.Count(); ++i) m_cellGroups[i]->Translate(offset);
}

// Returns the first cell found, in the order the groups were added. Bounds that contain the point
// do not promise a cell there, so the search goes on with the next group if FindCell gives null.
SceneCell* Scene::FindCell(const Vector4& point) {
    const Vector3 p(point.x, point.y, point.z);
    for (int32_t i = 2; i < m_cellGroups.Count(); ++i) {
        SceneCellGroup* group = m_cellGroups[i];
        if (!CullingVolumeContainsPoint(group->m_bounds, p)) continue;
        if (SceneCell* cell = group->FindCell(point)) return cell;
    }
    return nullptr;
}

// Counts cells, not lights: the break after the first filled entry makes a cell with three lights
// count once.
int32_t Scene::LitCellCount() const {
    int32_t count = 0;
    for (const SceneCellGroup* group : m_cellGroups) {
        for (const SceneCell* cell : group->m_cellList) {
            for (const CellLightEntry& entry : cell->m_lightTable) {
                if (entry.light == nullptr) continue;
                ++count;
                break;
            }
        }
    }
    return count;
}

// Returns the state from before, so a nested caller can tell that relinking was already put off.
// FlushStaticLightData is what switches it off again.
bool Scene::BeginDeferredLightRelink() {
    const bool previous = m_deferLightRelink;
    m_deferLightRelink = true;
    return previous;
}

// Works in two ways. If relinking was put off and full is false, only the queued lights are
// relinked; in any other case, even with full false, all static light data is rebuilt.
void Scene::FlushStaticLightData(bool full) {
    // Takes the queue apart: every light leaves it, relinked or not.
    auto takeQueue = [this](bool relink) {
        while (m_pendingLights != nullptr) {
            SceneLight* light = m_pendingLights;
            // The light is unhooked and its pending flag cleared before Relink runs, so Relink
            // meets it as a light outside the queue.
            m_pendingLights = light->m_nextPending;
            light->m_nextPending = nullptr;
            light->m_pending = 0;
            if (relink) light->Relink(true);
        }
    };
    if (!full && m_deferLightRelink) {
        // Only the queued lights, each once.
        m_deferLightRelink = false;
        takeQueue(true);
        return;
    }
    // Everything static is thrown away and rebuilt.
    for (int32_t i = 0; i < m_entities.Count(); ++i) m_entities[i]->m_staticLights.Clear();
    for (int32_t i = 0; i < m_lights.Count(); ++i) {
        SceneLight* light = m_lights[i];
        // The cells are told before the light's list is cleared, since that list is the way to
        // reach them.
        for (SceneCell* cell : light->m_cells) cell->ClearStaticLightData();
        light->m_cells.Clear();
        light->m_receivers.Clear();
    }
    // Entities are refreshed before the lights relink, so the lights meet up-to-date entities.
    for (int32_t i = 0; i < m_entities.Count(); ++i) m_entities[i]->Refresh(true);
    // The queue goes unrelinked: every light relinks below. Relinking all of
    // them, not only those with a home group, keeps the others lit too.
    m_deferLightRelink = false;
    takeQueue(false);
    for (int32_t i = 0; i < m_lights.Count(); ++i) m_lights[i]->Relink(true);
}

// Stores the plane and then starts a sub-scene for the view. The plane is recorded even if there
// is no device or the sub-scene fails to begin, so false does not mean that nothing changed.
bool Scene::SetReflectionPlane(const RenderViewDesc& view, PCBaseRenderTarget* target,
                               PCBaseRenderTarget* colorSource, PCBaseRenderTarget* depthSource) {
    m_reflectionPlaneActive = true;
    // The view gives the plane as n.x + d = 0 and this field wants n.x = w, hence the changed
    // sign: the plane z = 5 arrives as (0, 0, 1, -5) and is stored as (0, 0, 1, 5).
    m_reflectionPlane = Vector4(view.clipPlane[0], view.clipPlane[1], view.clipPlane[2], -view.clipPlane[3]);
    return m_renderDevice != nullptr && m_renderDevice->BeginSubScene(view, target, colorSource, depthSource);
}

// The new object is referenced before the old one is released, so attaching the same object again
// cannot destroy it. The previous object is returned only if someone else still holds it, and the
// caller gets no reference of its own with it.
RCObject* Scene::SetAttachedObject(RCObject* object) {
    if (object != nullptr) object->AddRef();
    RCObject* previous = m_attachedObject;
    m_attachedObject = object;
    if (previous == nullptr) return nullptr;
    // Read before Release, because the object may be gone afterwards.
    const bool survives = previous->GetRefCount() > 1;
    previous->Release();
    return survives ? previous : nullptr;
}

// Brings an entity's blocks in line with its present bounds and returns whether it ended up in
// any. Blocks that stay the same are not left and joined again.
bool Scene::FileEntity(SceneEntity* entity) {
    SceneCellBlock* found[kMaxFiledBlocks];
    uint32_t count = 0;
    // The count runs on from group to group, so the groups share one array and the search stops
    // once it is full.
    for (int32_t i = 2; i < m_cellGroups.Count() && count < kMaxFiledBlocks; ++i) {
        SceneCellGroup* group = m_cellGroups[i];
        if (!group->HasGroupBsp() || !CullingVolumesOverlap(entity->m_bounds, group->m_bounds)) continue;
        group->GetBlocksFromVolume(entity->m_bounds, found, &count, kMaxFiledBlocks, 0);
        count = std::min<uint32_t>(count, kMaxFiledBlocks);
    }
    // With no block found, an entity without a home goes to the global group's first block, and
    // one whose home has no BSP to that home's first block. If the home has a BSP there is no
    // fallback: the entity leaves its old blocks and the result is false.
    if (count == 0) {
        SceneCellGroup* home = entity->m_homeCellGroup;
        SceneCellBlock* fallback = nullptr;
        if (home == nullptr)
            fallback = m_cellGroups.Count() != 0 ? m_cellGroups[0]->FirstBlock() : nullptr;
        else if (!home->HasGroupBsp())
            fallback = home->FirstBlock();
        if (fallback != nullptr) found[count++] = fallback;
    }
    std::sort(found, found + count, std::less<SceneCellBlock*>());

    // Both lists are sorted: one pass finds the blocks left, joined and kept.
    const std::less<SceneCellBlock*> before;
    // This is a reference to the entity's own list, so the list must not change during the merge;
    // it is rewritten only afterwards.
    const DynArray<SceneCellBlock*>& old = entity->m_blocks;
    int32_t i = 0;
    uint32_t j = 0;
    while (i < old.Count() || j < count) {
        // With blocks A, B, C in address order, an old list of A, C and a new one of B, C removes
        // the entity from A, adds it to B and keeps C.
        if (j == count || (i < old.Count() && before(old[i], found[j]))) {
            old[i++]->RemoveEntity(entity);
        } else if (i == old.Count() || before(found[j], old[i])) {
            found[j++]->AddEntity(entity);
        } else {
            // A kept block gets no AddEntity call, so static lights are linked here for the entity
            // at its new bounds. Entities with dynamic lighting are left out.
            if (entity->m_lightingMode != kEntityDynamicLighting && found[j]->m_owner != nullptr)
                found[j]->m_owner->LinkStaticLights(entity, found[j]);
            ++i;
            ++j;
        }
    }
    // The new list is stored in sorted order, which the next call relies on.
    entity->m_blocks.Clear();
    for (uint32_t k = 0; k < count; ++k) entity->m_blocks.Append(found[k]);
    return count != 0;
}

}  // namespace qel
