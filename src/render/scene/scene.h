// The scene: the root of the visibility system. It owns the world's cell
// groups (two built-in ones first, then one per unit), every entity and light,
// a 1 MB frame heap that all per-view working storage comes from (reset at
// the start of every Render, PrepareView and CaptureModel, so nothing taken
// from it outlives the pass), and the state of the view being rendered. The
// render layer drives it once per view; game code creates entities and lights
// through it. In practice one scene exists, the world scene (world_scene.h),
// but every scene the factory makes is filed in the scene registry. Main
// thread only; nothing here is locked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/containers/dyn_array.h"
#include "core/containers/rc_object.h"
#include "core/math/vector.h"
#include "render/backend/frame_heap.h"
#include "render/scene/convex_volume.h"
#include "render/scene/culling_allocator.h"
#include "render/scene/occlusion_tree.h"
#include "render/scene/render_view_desc.h"
#include "render/scene/scene_registry.h"
#include "render/scene/view_volume.h"

namespace qel {

class CapturedModel;
class ILightResource;
class IRenderLight;
class ISceneLight;
class PCRenderLight;
class ISceneTerrainCallback;
class PCBaseRenderTarget;
class RenderDevice;
class Scene;
class SceneCell;
class SceneCellGroup;
class SceneEntity;
class SceneLight;
struct CellGroupData;
struct ScenePendingRequest;
struct CaptureRequest;
struct SceneLinkData;
struct SceneMultiCellItem;
struct ViewTraversal;

// The frame heap type the scene draws its per-pass storage from.
using SceneFrameHeap = FrameHeap;

class IScene {
public:
    // Deletes the scene (no reference count).
    virtual void Release() = 0;
    virtual int32_t Render(const RenderViewDesc& view, SceneCell* const* startCells, int32_t startCellCount) = 0;
    virtual int32_t PrepareView(const RenderViewDesc& view) = 0;
    // Null when nothing could be captured.
    virtual CapturedModel* CaptureModel(const CaptureRequest& request) = 0;
    // Builds a unit's group in place on its checked scene block (the block is
    // written to and must outlive the group), files the existing entities and
    // lights into it and resolves the portals waiting for it.
    virtual SceneCellGroup* AddCellGroup(CellGroupData* data) = 0;
    // Built-in groups included.
    virtual int32_t GetCellGroupCount() const = 0;
    // Null for an index outside 0 .. count - 1.
    virtual SceneCellGroup* GetCellGroup(int32_t index) const = 0;
    // Null when the allocation fails.
    virtual SceneEntity* CreateEntity() = 0;
    virtual ISceneLight* CreateLight(ILightResource* resource) = 0;
    virtual int32_t GetLightCount() const = 0;
    // Null for an index outside 0 .. count - 1 and for a null entry.
    virtual ISceneLight* GetLight(int32_t index) const = 0;
    virtual int32_t LinkCells(const SceneLinkData& link, bool enable) = 0;
    virtual bool AreLinked(const SceneLinkData& link) = 0;
    // Always null.
    virtual void* Query() = 0;
    // Not owned; returns what it stored.
    virtual ISceneTerrainCallback* SetTerrainCallback(ISceneTerrainCallback* callback) = 0;
    virtual ISceneTerrainCallback* GetTerrainCallback() const = 0;
    virtual uint32_t GetLightMask() const = 0;
    virtual void SetLightMask(uint32_t mask) = 0;
    // Light filter: a light takes part when (its frame mask A AND mask) equals value.
    virtual void SetViewMaskA(uint32_t mask) = 0;
    virtual void SetViewMaskB(uint32_t value) = 0;
    // Entity filter: an entity is drawn when (its view mask AND mask) equals value.
    virtual uint32_t SetViewMaskC(uint32_t mask) = 0;
    virtual void SetViewMaskD(uint32_t value) = 0;
    // The group the next render looks for its start cell in first.
    virtual SceneCellGroup* SetCurrentCellGroup(SceneCellGroup* group) = 0;
    // Every entity runs its unforced refresh.
    virtual void MarkAllEntitiesDirty() = 0;
    // Moves every entity (matrix and bounds, no refiling), then every group.
    virtual void ShiftEntities(const Vector4& offset) = 0;
    virtual SceneCell* FindCell(const Vector4& point) = 0;
    virtual void ResetAmbientProbes() = 0;
    virtual void StepAmbientProbeBlends(float step) = 0;
    // Returns the previous deferral flag and raises it.
    virtual bool BeginDeferredLightRelink() = 0;
    virtual void FlushStaticLightData(bool full) = 0;
    // Does nothing.
    virtual void Notify() = 0;
    // Activates the view's clip plane as the reflection plane until the end
    // of the next Render and begins the device's sub-scene; its answer.
    virtual bool SetReflectionPlane(const RenderViewDesc& view, PCBaseRenderTarget* target,
                                    PCBaseRenderTarget* colorSource, PCBaseRenderTarget* depthSource) = 0;
    // Holds one reference to the new object and drops the old one's; returns
    // the old object while it still lives, else null.
    virtual RCObject* SetAttachedObject(RCObject* object) = 0;
    virtual RCObject* GetAttachedObject() const = 0;
    virtual ~IScene() = default;
};

// An object a scene may hold in one of its worker holders; deleted with the scene.
class SceneWorker {
public:
    virtual ~SceneWorker() = default;
};
struct SceneWorkerHolder {
    Scene* scene = nullptr;
    SceneWorker* object = nullptr;
    uint32_t words[2] = {0, 0};
    int32_t count = 0;
};

// By-name portal requests waiting for the unit they name: one node per
// unit name, keyed by its own copy of the name.
struct ScenePendingLink {
    ScenePendingLink* next = nullptr;
    char* name = nullptr;       // freed with the node when owned
    bool ownsName = false;
    DynArray<ScenePendingRequest> requests;
};

class Scene final : public IScene {
public:
    static constexpr uint32_t kFrameHeapSize = 1048576;
    static constexpr int32_t kCullingVolumeCount = 16;
    static constexpr int32_t kOcclusionTreeCount = 16;
    static constexpr int32_t kMaxFiledBlocks = 80;
    // One entity's light list; lights past it are cut.
    static constexpr int32_t kMaxEntityLights = 128;

    // Frame-heap storage for culling arrays: counts round up to a multiple of
    // 16, nothing is freed one by one (Free does nothing).
    class THAlloc final : public CullingAllocator {
    public:
        explicit THAlloc(Scene* scene) : m_scene(scene) {}
        // No room (or a size past the heap's range): null, and the array
        // record holds no storage. A count of 0 or less asks for nothing.
        void* Allocate(CullingArrayRecord& array, size_t elementSize, int32_t count, int32_t tag) override;
        void Free(CullingArrayRecord&) override {}

    private:
        Scene* m_scene;
    };

    // A scene from the default allocator, filed in the registry under the
    // key. When the allocation fails, null is filed and returned.
    static Scene* Create(RenderDevice* device, const SceneKey& key);

    explicit Scene(RenderDevice* device);
    ~Scene() override;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void Release() override { delete this; }
    int32_t Render(const RenderViewDesc& view, SceneCell* const* startCells, int32_t startCellCount) override;
    int32_t PrepareView(const RenderViewDesc& view) override;
    CapturedModel* CaptureModel(const CaptureRequest& request) override;
    SceneCellGroup* AddCellGroup(CellGroupData* data) override;
    int32_t GetCellGroupCount() const override { return m_cellGroups.Count(); }
    SceneCellGroup* GetCellGroup(int32_t index) const override;
    SceneEntity* CreateEntity() override;
    ISceneLight* CreateLight(ILightResource* resource) override;
    int32_t GetLightCount() const override { return m_lights.Count(); }
    ISceneLight* GetLight(int32_t index) const override;
    int32_t LinkCells(const SceneLinkData& link, bool enable) override;
    bool AreLinked(const SceneLinkData& link) override;
    void* Query() override { return nullptr; }
    ISceneTerrainCallback* SetTerrainCallback(ISceneTerrainCallback* callback) override {
        m_terrainCallback = callback;
        return callback;
    }
    ISceneTerrainCallback* GetTerrainCallback() const override { return m_terrainCallback; }
    uint32_t GetLightMask() const override { return m_lightMask; }
    void SetLightMask(uint32_t mask) override { m_lightMask = mask; }
    void SetViewMaskA(uint32_t mask) override { m_lightViewMask = mask; }
    void SetViewMaskB(uint32_t value) override { m_lightViewValue = value; }
    uint32_t SetViewMaskC(uint32_t mask) override { return m_entityViewMask = mask; }
    void SetViewMaskD(uint32_t value) override { m_entityViewValue = value; }
    SceneCellGroup* SetCurrentCellGroup(SceneCellGroup* group) override { return m_currentCellGroup = group; }
    void MarkAllEntitiesDirty() override;
    void ShiftEntities(const Vector4& offset) override;
    SceneCell* FindCell(const Vector4& point) override;
    void ResetAmbientProbes() override;
    void StepAmbientProbeBlends(float step) override;
    bool BeginDeferredLightRelink() override;
    void FlushStaticLightData(bool full) override;
    void Notify() override {}
    bool SetReflectionPlane(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                            PCBaseRenderTarget* depthSource) override;
    RCObject* SetAttachedObject(RCObject* object) override;
    RCObject* GetAttachedObject() const override { return m_attachedObject; }
    SceneLight* CreateSceneLight(ILightResource* resource);

    // Files the entity into the blocks of the unit groups its bounds touch
    // (at most 80), else into its fallback block: the first block of cell 0
    // of its home group when that has no group BSP, of the global group when
    // it has no home group, none when its home group has a BSP. Blocks it
    // leaves lose it, blocks it joins gain it. True when it is in any block.
    bool FileEntity(SceneEntity* entity);
    // A light that walks freely and lights by the pass, with unbounded
    // bounds, takes its start cell and its cells in the new group.
    void LinkLightToGroup(SceneLight* light, SceneCellGroup* group);
    // The per-render occlusion tests: terrain entries of the visited cells
    // and of the cells only lights reached, the queued multi-cell items, and
    // the entities whose drawables turn down being seen.
    void UpdateTerrainVisibility(ViewTraversal& traversal);

    // The first step of every Render: the widened view volume, the clip
    // plane test, the per-render occlusion tree and the start cell. False
    // when the render draws nothing (clip plane, or no room for the tree).
    bool StartView(ViewTraversal& traversal);
    // The last step of Render: every entity the camera walk collected, with
    // its lights, split mask, reflection side and ambient probe, is drawn.
    void SubmitEntities();
    // Bit i: the entity's bounds overlap sun-shadow split rectangle i
    // strictly; 0 without a sun shadow light, 15 for bounds that are neither
    // a sphere nor an oriented box.
    uint32_t SunShadowSplitMask(const SceneEntity& entity) const;
    // The probe at the point: from the cell group's probe set when it has a
    // sound one, else the cell's probe blended with the probes behind its
    // portals within 1000. Outside every cell: zero, white, no offset, scale 1.
    bool ComputeAmbientProbe(const Vector4& point, float coefficients[9][4], Vector4& colour, float& offset,
                             float& scale);
    // The light pass of a render: which lights reach the view, what each
    // lights and which entities throw its shadows (the entities' frame
    // lights and frame shadow lights, the cells' pass lights, the lit
    // cells of the traversal, the sun shadow light and its data).
    void RunLightPass(ViewTraversal& traversal);
    // The entity joins the frame's entities once; lit, it takes the light;
    // throwing the light's shadow where the view can see it, the light's
    // render light.
    void LinkLitEntity(SceneLight* light, SceneEntity* entity, bool lit, bool castsShadow, bool cellInsideVolume);
    // The entity throws the light's shadow when it casts shadows the
    // light takes and it is seen or its bounds reach the light's view
    // volume (unless the light's shadows are not culled).
    void LinkShadowCaster(SceneEntity* entity, SceneLight* light);
    // A directional light's walk from the visited cells towards its start
    // cell; the cells of the routes that reach it are lit.
    void WalkDirectionalLight(SceneLight* light, SceneCell* const* visited, int32_t count,
                              FrameArray<SceneEntity*>& lightCasters, FrameArray<SceneCell*>& lightCells);
    // Light lists take at most kMaxEntityLights lights; a light already in
    // the shadow list is not added twice. False when it was not added.
    bool AppendFrameLight(SceneEntity* entity, SceneLight* light);
    bool AppendShadowLight(SceneEntity* entity, PCRenderLight* light);
    // How many Render calls and SubmitEntities draws happened since the scene was made.
    uint64_t RenderCount() const { return m_renderCount; }
    uint64_t EntitiesDrawn() const { return m_entitiesDrawn; }
    // The cells whose light tables hold at least one light.
    int32_t LitCellCount() const;

    // Takes an item out of one of the scene's arrays by moving the last one
    // into its place; the moved item's index field follows. Nothing when the
    // item is not at its recorded index.
    template <class T>
    static void RemoveFromArray(DynArray<T*>& array, T* item, int32_t T::*indexField) {
        const int32_t index = item->*indexField;
        if (index < 0 || index >= array.Count() || array[index] != item) return;
        T* last = array[array.Count() - 1];
        array[index] = last;
        last->*indexField = index;
        array.Resize(array.Count() - 1);
        item->*indexField = -1;
    }

    static void* operator new(size_t size);
    static void operator delete(void* block);
    static void* operator new(size_t, void* at) { return at; }

    RenderDevice* m_renderDevice;
    SceneFrameHeap m_frameHeap;
    THAlloc m_frameAllocator;
    SceneWorkerHolder m_workers[3];
    // [0] "Global Cellgroup", [1] "Exterior Cellgroup", then the units' groups.
    DynArray<SceneCellGroup*> m_cellGroups;
    ISceneTerrainCallback* m_terrainCallback = nullptr;
    SceneCellGroup* m_currentCellGroup = nullptr;
    SceneCell* m_lastStartCell = nullptr;
    DynArray<SceneEntity*> m_entities;
    DynArray<SceneLight*> m_lights;
    RenderViewDesc m_view;
    ViewVolume m_viewPlanes;
    uint32_t m_lightMask = 0xFFFFFFFFu;
    uint32_t m_lightViewMask = 0;
    uint32_t m_lightViewValue = 0;
    uint32_t m_entityViewMask = 0;
    uint32_t m_entityViewValue = 0;
    ScenePendingLink* m_pendingLinks = nullptr;
    bool m_deferLightRelink = false;
    SceneLight* m_pendingLights = nullptr;
    IRenderLight* m_sunShadowLight = nullptr;
    // Two projection vectors, then four split rectangles.
    Vector4 m_sunShadowData[6];
    bool m_rendering = false;
    FrameArray<SceneEntity*> m_frameEntities;
    FrameArray<SceneLight*> m_frameLights;
    FrameArray<SceneMultiCellItem*> m_frameDynamicDrawables;
    bool m_reflectionPlaneActive = false;
    Vector4 m_reflectionPlane{0.0f, 0.0f, -1.0f, 0.0f};
    int32_t m_renderPass = 1;
    uint64_t m_stamp = 0;
    ConvexVolume m_cullingVolumes[kCullingVolumeCount];
    OcclusionTree m_occlusionTrees[kOcclusionTreeCount];
    RCObject* m_attachedObject = nullptr;
    // The render layer's ambient tint (red, green, blue) and scene colour
    // table, which probe colours are scaled by; white without a table.
    Vector4 m_ambientTint{1.0f, 1.0f, 1.0f, 0.0f};
    const Vector4* m_sceneColours = nullptr;
    int32_t m_sceneColourCount = 0;
    uint64_t m_renderCount = 0;
    uint64_t m_entitiesDrawn = 0;

    // Start of every Render, PrepareView and CaptureModel.
    void BeginPass();

private:
    SceneCellGroup* CreateBuiltInGroup(const char* name, bool global);
};

}  // namespace qel
