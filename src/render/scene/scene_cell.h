// A cell of the scene: one region of space (a room, a corridor, a stretch of
// outdoors, or a part of one of these) built in place on its records in the
// unit's scene block. It knows its bounds, its sub-cells and their BSP, the
// grid of boxes entities are filed into, the portals through which views
// and lights see into neighbouring cells, the cells it is linked with or sees
// without a portal, the terrain placed in it, the multi-cell objects that
// span it and the lights that reach it. Built once when its group is built;
// after that it is enabled or disabled, given terrain, named, and moved with
// its group. Cells are allocated from the default allocator: the scene block
// refers to them. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/containers/rc_object.h"
#include "core/math/vector.h"
#include "render/scene/cell_group_data.h"
#include "render/scene/culling_allocator.h"
#include "render/scene/scene_cell_block.h"
#include "render/scene/scene_cell_container.h"
#include "render/scene/scene_terrain_entry.h"

namespace qel {

class CommonRenderModelInstance;
class RenderDevice;
class ISceneTerrainCallback;
class SceneCell;
class SceneCellGroup;
struct ViewVolume;
class SceneEntity;
class SceneLight;
struct CellData;
class OcclusionTree;
struct CellSlotTable;
struct SceneLinkData;
struct SceneMultiCellItem;
struct TerrainPlacement;
struct VisibleCellSet;
struct DirectionalWalk;

// A cell's (or a group's) ambient light probe: nine (red, green, blue)
// spherical-harmonic coefficients.
struct CellAmbientProbe {
    float rgb[9][3];
};

// What one camera visit hands down the walk; unchanged through the recursion.
struct CellWalkLists {
    Vector4 eye;
    FrameArray<SceneEntity*>* frameEntities = nullptr;
    FrameArray<SceneLight*>* frameLights = nullptr;
    FrameArray<SceneCell*>* visitedCells = nullptr;
};

// Cells whose portals wait until every linked and visible cell sharing their
// tree has been visited.
struct CellPendingEntry {
    SceneCell* cell;
    OcclusionTree* tree;
};
using CellPendingList = DynArray<CellPendingEntry>;

// The most grid blocks the camera walk gathers of one cell per list.
inline constexpr uint32_t kCellMaxGatheredBlocks = 256;

// A static portal of a cell.
struct CellPortal {
    CellVector* vertices = nullptr;   // into the unit data
    uint32_t vertexCount = 0;
    SceneCell* owner = nullptr;
    SceneCell* target = nullptr;   // null while unresolved
    Vector4 plane;
    Vector4 centre;
    Vector4 halfExtents;
    SceneLinkData* link = nullptr;
    uint8_t open = 1;
    uint8_t examining = 0;
};

// One light's record in a cell's light table. The entry's index is the
// light's bit in the block masks, so a table serves at most 64 lights; a free
// entry (null light) is reused in place.
inline constexpr int32_t kCellMaxLightEntries = 64;
struct CellLightEntry {
    SceneLight* light = nullptr;
    // The trees through which the light reached the cell (one reference
    // each); empty when it reached the cell unrestricted.
    DynArray<OcclusionTree*> trees;
    uint32_t word = 0;
    DynArray<SceneCellBlock*> partialBlocks;
    DynArray<SceneCellBlock*> fullBlocks;
};

class SceneDynamicPortal;

class ISceneCell {
public:
    virtual SceneCellGroup* GetCellGroup() const = 0;
    virtual SceneCellGroup* GetGroup() const = 0;
    virtual uint32_t GetSubCellCount() const = 0;
    // Unchecked.
    virtual SceneCell* GetSubCell(uint32_t i) const = 0;
    virtual SceneCell* GetParent() const = 0;
    // The slot-table reference inside the cell's description; null without data.
    virtual Ref32<CellSlotTable>* GetSlotTable() const = 0;
    // A count-prefixed list of placements, kept (not copied) until cleared.
    virtual void SetRuntimeTerrain(const uint32_t* list) = 0;
    virtual void ClearRuntimeTerrain() = 0;
    virtual VisibleCellSet* GetVisibleCellSet() const = 0;
    virtual void AddTerrain(const TerrainPlacement& placement, const Matrix4* matrix) = 0;
    virtual void RemoveTerrain(const IRenderTerrain* terrain) = 0;
    // Static portals + linked cells + dynamic portals + visible cells.
    virtual uint32_t GetNeighbourCount() const = 0;
    // Static portal targets, dynamic portal targets, linked cells, visible
    // cells, in that order; a target may be null.
    virtual SceneCell* GetNeighbour(uint32_t i) const = 0;
    // A portal of this cell into the target (null: closed until it gets
    // one). Null, with a diagnostic, for fewer than three points or a first
    // triangle without area.
    virtual SceneDynamicPortal* AddDynamicPortal(SceneCell* target, const Vector4* points, uint32_t count) = 0;
    virtual uint32_t GetDynamicPortalCount() const = 0;
    // Unchecked.
    virtual SceneDynamicPortal* GetDynamicPortal(uint32_t i) const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    // Holds one reference to the new object, drops one from the old.
    virtual void SetUserData(RCObject* object) = 0;
    virtual RCObject* GetUserData() const = 0;
    // Keeps the pointer, not a copy.
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() const = 0;
    virtual ~ISceneCell() = default;
};

class SceneCell final : public ISceneCell, public SceneCellContainer {
public:
    // One default block (centre 0, half extents (1, 1, 1, 0)), unbounded.
    SceneCell(Scene* scene, SceneCellGroup* group);
    ~SceneCell() override;
    SceneCell(const SceneCell&) = delete;
    SceneCell& operator=(const SceneCell&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    SceneCellGroup* GetCellGroup() const override { return m_group; }
    SceneCellGroup* GetGroup() const override { return m_group; }
    uint32_t GetSubCellCount() const override { return m_count; }
    SceneCell* GetSubCell(uint32_t i) const override { return m_cells[i]; }
    SceneCell* GetParent() const override { return m_parent; }
    Ref32<CellSlotTable>* GetSlotTable() const override;
    void SetRuntimeTerrain(const uint32_t* list) override;
    void ClearRuntimeTerrain() override;
    VisibleCellSet* GetVisibleCellSet() const override { return m_visibleCellSet; }
    void AddTerrain(const TerrainPlacement& placement, const Matrix4* matrix) override;
    void RemoveTerrain(const IRenderTerrain* terrain) override { RemoveTerrainEntry(this, terrain); }
    uint32_t GetNeighbourCount() const override;
    SceneCell* GetNeighbour(uint32_t i) const override;
    SceneDynamicPortal* AddDynamicPortal(SceneCell* target, const Vector4* points, uint32_t count) override;
    uint32_t GetDynamicPortalCount() const override { return static_cast<uint32_t>(m_dynamicPortals.Count()); }
    SceneDynamicPortal* GetDynamicPortal(uint32_t i) const override {
        return m_dynamicPortals[static_cast<int32_t>(i)];
    }
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override { return m_enabled != 0; }
    void SetUserData(RCObject* object) override;
    RCObject* GetUserData() const override { return m_userData; }
    void SetName(const char* name) override { m_name = name; }
    const char* GetName() const override { return m_name; }
    virtual void ShiftTerrainOfGroup(const SceneCellGroup* group, const Vector4& offset) {
        qel::ShiftTerrainOfGroup(this, group, offset);
    }

    // Builds the cell on its record once every cell of the group exists.
    void BuildFromData(CellData* data);
    // This cell sees `other` without a portal.
    void AddVisibleCell(SceneCell* other);
    // Moves the cell with its group; the group clears the occluder marks after.
    void Shift(const Vector4& offset, bool withDynamicPortals);
    // Clears the per-pass state when the scene's pass has moved on.
    void ResetPass();
    // The camera's visit of this cell with the view's tree as narrowed so
    // far; with a pending list the cell's portals are left to its owner.
    void VisitForView(const CellWalkLists& walk, OcclusionTree* tree, CellPendingList* pending);
    // Walks the open portals the eye is in front of, one clip per run of
    // portals with the same target.
    void WalkPortals(const CellWalkLists& walk, OcclusionTree* tree);
    // The tree with the cell's occluders inserted, nearest first, in a copy
    // (frame heap or general heap); the given tree when the cell has none.
    // Occluders an enclosing visit holds are skipped; their use marks stay
    // raised until the visit ends.
    OcclusionTree* BuildOccluderTree(OcclusionTree* tree, bool onFrameHeap, SceneLight* light);
    // The cell's grid blocks the volume and the tree leave fully or partly
    // visible, at most kCellMaxGatheredBlocks in each list.
    void GatherVisibleBlocks(const CullingVolume& volume, const OcclusionTree* tree, SceneCellBlock** fully,
                             uint32_t* fullCount, SceneCellBlock** partly, uint32_t* partCount);
    // Draws the cell's static content into the current device scene.
    void Draw(RenderDevice* device, const ViewVolume* volume, ISceneTerrainCallback* callback, bool lightOnly);
    // Hands the cell's (or its group's) ambient probe to the device.
    void SubmitAmbientProbe(RenderDevice* device) const;
    // The cell's probe, else its group's (the group's user word), else null.
    const CellAmbientProbe* AmbientProbe() const;
    // Inserts the cell's occluders into the tree, nearest to its viewpoint
    // first; the cell's occluders are no longer pending afterwards.
    void ApplyOccluders(OcclusionTree* tree);
    // The cell is linked both ways with the exterior cell.
    bool LinksExterior() const;
    // The unit data's linked cells count, in the cell's own array.
    bool IsLinkedTo(const SceneCell* other) const;
    // Adds or removes a linked cell; true when the list changed.
    bool UpdateLink(SceneCell* other, bool enable);
    // Re-evaluates every light of the cell's light table: queued while the
    // scene defers light work, else relinked at once.
    void RelinkLights();
    // Lists the light in the cell and the cell in the light, without a
    // light-table entry (lights that light by the pass).
    void AddLight(SceneLight* light);
    // Links the entity to the cell's static lights that reach the block:
    // wholly, or partly where the bounds meet the light's.
    void LinkStaticLights(SceneEntity* entity, SceneCellBlock* block);

    // --- The light pass's walks (scene_light_walk.cpp) ---
    // The light joins the cell's pass lights once (and the cell the pass's
    // lit cells when it is the first).
    void RegisterPassLight(SceneLight* light, FrameArray<SceneCell*>& lightCells);
    // A local light's visit: the cell's entities and multi-cell items the
    // light reaches through the tree, whether it reaches the view here,
    // then on through links and portals. With a pending list the portals
    // are left to the list's owner.
    void VisitForLight(SceneLight* light, OcclusionTree* tree, FrameArray<SceneEntity*>& lightCasters,
                       FrameArray<SceneCell*>& lightCells, CellPendingList* pending);
    void WalkPortalsForLight(SceneLight* light, OcclusionTree* tree, FrameArray<SceneEntity*>& lightCasters,
                             FrameArray<SceneCell*>& lightCells);
    // One cell seen by a directional light through its tree: no marks, no
    // links, no portals.
    void VisitForDirectionalLight(SceneLight* light, OcclusionTree* tree, FrameArray<SceneEntity*>& lightCasters,
                                  FrameArray<SceneCell*>& lightCells);
    // A static light's entities of the cell: those of its light record's
    // blocks in lighting mode 2 (Scene::LinkLitEntity).
    void LinkLightToEntities(SceneLight* light, FrameArray<SceneEntity*>& frameEntities);
    // The walk from a visited cell towards a directional light's start
    // cell, through incoming links and portals (scene_light_pass.cpp).
    void WalkTowardsDirectionalLight(DirectionalWalk& walk, OcclusionTree* tree, CellPendingList* pending);
    void WalkPortalsTowardsDirectionalLight(DirectionalWalk& walk, OcclusionTree* tree);

    // --- Light linking (scene_light_link.cpp) ---
    // Links the light to this cell (a tree: the light got here through it;
    // none: unrestricted) and walks on through links and portals. With a
    // visited list the caller walks the portals of every cell in it.
    void LinkLight(SceneLight* light, OcclusionTree* tree, DynArray<SceneCell*>* visited);
    void LinkLightThroughPortals(SceneLight* light, OcclusionTree* tree);
    void LinkLightThroughPortal(CellPortal* portal, SceneLight* light, OcclusionTree* tree);
    // Whether the walk of the light, standing in this cell, may enter `cell`.
    bool AcceptsLight(const SceneLight* light, const SceneCell* cell) const;
    // Fills the light's entry's block lists and masks and links the entities
    // of those blocks.
    void LinkLightBlocks(SceneLight* light);
    // Undoes everything the light's links left in this cell.
    void RemoveLight(SceneLight* light);
    // Forgets every static light link of the cell.
    void ClearStaticLightData();
    // The lights whose bounds reach the portal's box and, when they cast
    // shadows, whose trees let it through are queued or relinked.
    void ReevaluateLightsAtPortal(const CellPortal& portal);
    // The two halves of it: which lights, then their relinks.
    void GatherLightsAtPortal(const CellPortal& portal, DynArray<SceneLight*>& out) const;
    void RelinkGatheredLights(const DynArray<SceneLight*>& lights);
    // The light's entry index, or -1.
    int32_t FindLightEntry(const SceneLight* light) const;
    // Lowers the use marks a light or camera visit raised on the occluders.
    void LowerOccluderMarks();

    SceneCell* m_parent = nullptr;
    SceneCellBlock* m_blocks = nullptr;
    uint32_t m_blockCount = 0;
    Vector4 m_centre{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 m_halfExtents{1.0f, 1.0f, 1.0f, 0.0f};
    uint8_t m_bounded = 0;
    CellPortal* m_portals = nullptr;
    uint32_t m_portalCount = 0;
    // Filled from the unit data, which is only read: links made at run time
    // go here too.
    DynArray<SceneCell*> m_linkedCells;
    DynArray<SceneCell*> m_visibleCells;
    DynArray<CellPortal*> m_incomingPortals;
    DynArray<SceneCell*> m_incomingLinks;
    uint8_t m_enabled = 1;
    CellData* m_cellData = nullptr;
    VisibleCellSet* m_visibleCellSet = nullptr;
    const uint32_t* m_runtimeTerrain = nullptr;
    DynArray<TerrainEntry*> m_terrainEntries;
    DynArray<SceneMultiCellItem*> m_spanningObjects;
    RCObject* m_userData = nullptr;
    const char* m_name = "Cell";
    int32_t m_frameStamp = 0;
    int32_t m_visitStamp = 0;
    // The lights whose reach includes the cell; each lists the cell too.
    DynArray<SceneLight*> m_lights;
    DynArray<CellLightEntry> m_lightTable;
    DynArray<SceneDynamicPortal*> m_dynamicPortals;
    // Set while a light walk is inside the cell.
    uint8_t m_visiting = 0;
    uint8_t m_mark = 0;
    // The occlusion tree of the cell's first camera visit in this pass, and
    // whether its occluders still have to go into it (a later visit).
    OcclusionTree* m_frameTree = nullptr;
    uint8_t m_occludersApplied = 0;
    // Per pass: the view volumes of the camera visits and the lights that
    // reach the visible part of the cell (frame heap).
    FrameArray<ViewVolume*> m_frameQueries;
    FrameArray<SceneLight*> m_passLights;
    SceneLight* m_frameLight = nullptr;
    // The cell's own ambient probe; none until cell data carries one.
    const CellAmbientProbe* m_ambientProbe = nullptr;
    // The cell's own render-model instance; none until cells make one.
    CommonRenderModelInstance* m_modelInstance = nullptr;

private:
    void AllocateBlocks(uint32_t count);
    void FreeBlocks();
    void UnbindFromData();
    void ReleasePortals();
};

}  // namespace qel
