// A cell group: the scene's view of one loaded unit (or one of the scene's two
// built-in groups). It owns the unit's cells, built in place on the unit's
// scene block, knows the unit's scene name and offset, resolves portals into
// other units by name (requests wait on the scene's pending links until the
// named unit arrives) and files the terrain pieces of the unit's placed
// objects into the cells they overlap. Main thread only.
#pragma once
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/containers/rc_object.h"
#include "core/math/vector.h"
#include "render/scene/cell_group_data.h"
#include "render/scene/culling_allocator.h"
#include "render/scene/culling_volume.h"
#include "render/scene/scene_cell_container.h"
#include "render/scene/scene_terrain_entry.h"

namespace qel {

class CapturedModel;
class ISceneTerrainCallback;
class OcclusionTree;
class RenderDevice;
class Scene;
class SceneCell;
class SceneLight;
struct MultiCellObject;
struct ViewVolume;

// Most cells of one group a multi-cell object item is filed into.
inline constexpr uint32_t kMultiCellMaxCellsPerGroup = 64;

// One terrain piece of a placed object, filed into every cell it overlaps.
struct SceneMultiCellItem {
    TerrainEntry terrain;
    MultiCellObject* entry = nullptr;
    DynArray<SceneCell*> cells;
    int32_t passStamp = 0;
    // Per-pass state of the camera walk.
    uint8_t handled = 0;  // within one cell visit
    uint8_t queued = 0;   // in the scene's frameDynamicDrawables
    uint8_t visible = 0;
    // One copy of the visiting tree per visit that sees the item (frame heap).
    FrameArray<OcclusionTree*> trees;
    // Per-pass state of the light walks: the last light that looked at the
    // item, whether its box meets that light's reach and whether it took
    // the light, and the lights that reach it (frame heap).
    SceneLight* lastLight = nullptr;
    uint8_t touchesLight = 0;
    uint8_t litByLast = 0;
    FrameArray<SceneLight*> frameLights;

    void ResetForPass(int32_t pass) {
        if (passStamp == pass) return;
        passStamp = pass;
        queued = 0;
        visible = 0;
        trees.Forget();
        lastLight = nullptr;
        touchesLight = 0;
        litByLast = 0;
        frameLights.Forget();
    }
};

// One accepted placed object of a unit.
struct MultiCellObject {
    uint32_t useCount = 0;   // cell memberships of its items
    Scene* scene = nullptr;
    GroupObjectData* record = nullptr;
    DynArray<SceneMultiCellItem*> items;

    // Captures into the model the geometry of the nodes of its items'
    // terrains that the view volume reaches (items without a terrain, that
    // the callback turns down or whose view mask fails the scene's entity
    // filter capture nothing).
    void Capture(RenderDevice* device, CapturedModel* model, const ViewVolume& volume,
                 ISceneTerrainCallback* callback);
};

class ISceneCellGroup {
public:
    // Leaves the scene's group list (order kept) and deletes the group.
    virtual void Release() = 0;
    virtual Scene* GetScene() const = 0;
    virtual uint32_t GetCellCount() const = 0;
    virtual uint32_t GetTopLevelCellCount() const = 0;
    // Unchecked.
    virtual SceneCell* GetCell(uint32_t i) const = 0;
    virtual SceneCell* FindCell(const Vector4& point) const = 0;
    // How many cells the sphere reaches (may pass capacity); at most capacity written.
    virtual uint32_t GetCellsInSphere(SceneCell** out, uint32_t capacity, const Vector4* centre, float radius) const = 0;
    virtual void Translate(const Vector4& delta) = 0;
    virtual const Vector4* GetOffset() const = 0;
    // Compare the data, not the name.
    virtual bool IsGlobal() const = 0;
    virtual bool IsExterior() const = 0;
    virtual void SetUserWord(uint32_t word) = 0;
    virtual uint32_t GetUserWord() const = 0;
    // Holds one reference to the new object, drops one from the old.
    virtual void SetUserData(RCObject* object) = 0;
    virtual RCObject* GetUserData() const = 0;
    // Keeps the pointer, not a copy.
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() const = 0;
    // The data's word at 0x1C; 0 without data.
    virtual uint32_t GetDataWord() const = 0;
    virtual ~ISceneCellGroup() = default;
};

class SceneCellGroup final : public ISceneCellGroup, public SceneCellContainer {
public:
    // A built-in group (index 0 "Global Cellgroup", 1 "Exterior Cellgroup").
    SceneCellGroup(Scene* scene, int32_t builtInIndex);
    // A unit's group on its scene block, named "CellGroup" until named.
    SceneCellGroup(Scene* scene, CellGroupData* data);
    ~SceneCellGroup() override;
    SceneCellGroup(const SceneCellGroup&) = delete;
    SceneCellGroup& operator=(const SceneCellGroup&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* block);

    void Release() override;
    Scene* GetScene() const override { return m_scene; }
    uint32_t GetCellCount() const override { return static_cast<uint32_t>(m_cellList.Count()); }
    uint32_t GetTopLevelCellCount() const override { return m_data->header->topLevelCount; }
    SceneCell* GetCell(uint32_t i) const override { return m_cellList[static_cast<int32_t>(i)]; }
    SceneCell* FindCell(const Vector4& point) const override { return SceneCellContainer::FindCell(point); }
    uint32_t GetCellsInSphere(SceneCell** out, uint32_t capacity, const Vector4* centre, float radius) const override;
    void Translate(const Vector4& delta) override;
    const Vector4* GetOffset() const override { return &m_offset; }
    bool IsGlobal() const override;
    bool IsExterior() const override;
    void SetUserWord(uint32_t word) override { m_userWord = word; }
    uint32_t GetUserWord() const override { return m_userWord; }
    void SetUserData(RCObject* object) override;
    RCObject* GetUserData() const override { return m_userData; }
    void SetName(const char* name) override { m_name = name; }
    const char* GetName() const override { return m_name; }
    uint32_t GetDataWord() const override { return m_data != nullptr ? m_data->dataWord : 0; }

    // Creates the cells and builds them on the data (the scene has already
    // listed the group).
    void Build();
    // The cell of that name (':' ends either string), with the second value
    // stored behind the name; {null, 0} when there is none.
    SceneCell* FindCellByName(const char* text, uint16_t* second = nullptr) const;
    // The unit's scene name (name-table entry 0).
    const char* SceneName() const;
    bool HasGroupBsp() const { return m_data != nullptr && m_data->header->bspNodeCount != 0; }
    // Block 0 of cell 0, or null.
    SceneCellBlock* FirstBlock() const;
    // Clears the occluder use marks of every cell.
    void ClearOccluderMarks();

    // Resolves a by-name portal target of one of this group's cells at once,
    // or queues the request on the scene's pending links.
    void ResolvePortal(SceneCell* cell, uint32_t portalIndex, const char* target);
    // Hands the scene's pending requests naming this group their cells.
    void ResolvePendingLinks();

    CullingVolume m_bounds;
    DynArray<SceneCell*> m_cellList;
    CellGroupData* m_data = nullptr;
    RCObject* m_userData = nullptr;
    DynArray<MultiCellObject*> m_objectEntries;
    Vector4 m_offset{0.0f, 0.0f, 0.0f, 0.0f};
    const char* m_name = "CellGroup";
    uint32_t m_userWord = 0;

private:
    // The data's names and BSP were converted in place.
    bool m_built = false;
    void BuildObjects();
    void AddItemToCell(SceneMultiCellItem* item, SceneCell* cell);
    // Portals of other groups aimed at this group's cells lose their targets
    // and wait again; this group's own requests leave the pending list.
    void DetachCrossGroupPortals();
};

// A request of a by-name portal waiting for its unit.
struct ScenePendingRequest {
    const char* cellName = nullptr;   // two characters past the first ':'
    SceneCell* cell = nullptr;
    uint32_t portalIndex = 0;
};

// The cell of built-in group 1 that every unit may link its cells to.
SceneCell* SCENE_GetExteriorCell(const Scene* scene);

}  // namespace qel
