// The render device over the graphics layer. Frame N is drawn by a job on
// the device's submission chain while the game thread builds frame N+1 in the
// other frame heap; EndFrame waits for the previous job before it hands over.
//
// Threads: everything here is game-thread only except what the submission
// job reads, which EndFrame copies into the job's fields before it queues
// the job and which the game thread leaves alone until the next wait.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/jobs/job_chain.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/builtin_shader_tables.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_texture.h"
#include "render/backend/post_effect_set.h"
#include "core/memory/heap_allocator.h"
#include "platform/window/window_system.h"
#include "core/debug/debug_channels.h"
#include "render/backend/frame_heap.h"
#include "render/backend/pc_buffer_pools.h"
#include "render/backend/pc_stream_decl.h"
#include "render/backend/vertex_layout.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/render_device.h"
#include "render/scene/draw_list.h"

namespace qel {

class CapturedModel;
class PCDeviceManager;
class PCBaseRenderTarget;
class PCMaterial;
class PCPixelShader;
class PCRenderImage;
class PCRenderModel;
class PCRenderModelInstance;
class PCRenderTerrain;
class PCWaterSurface;
struct WaterDisturbanceRecord;
class PCScene;
class IRenderTarget;

// Render target flags.
enum RenderTargetFlags : uint32_t {
    kRenderTargetColor = 0x1,
    kRenderTargetDepth = 0x2,       // a depth texture
    kRenderTargetPersistent = 0x8,  // textures held from construction
    kRenderTargetPercent = 0x10,    // width and height are percent of the render context
    kRenderTargetTransient = 0x20,  // made in the frame heap; never persistent
};

// One vertex of the shared screen quad (a 3D primitive's vertex).
using QuadVertex = PrimitiveVertex;

// State saved and restored around nested scenes and copied into each scene.
struct SceneStateBlock {
    float sceneFloats[4] = {};  // SetSceneFloats, then a zero word
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float fogColor[3] = {};
    uint32_t fogEnabled = 0;
    uint32_t constantWords[7] = {};
    float constants[16][4] = {};
};

// One entry of the shader warm-up queue: a pixel shader of a registered table.
struct ShaderWarmUpEntry {
    PCPixelShader* const* table;
    int32_t index;
};

// One device for the whole run (GetRenderDevice); Startup makes its parts
// once the device manager exists and Shutdown releases them.
class PCRenderDevice final : public RenderDevice {
public:
    static constexpr uint32_t kFrameHeapSize = 5242880;
    static constexpr size_t kInternalHeapSize = 524288;
    static constexpr int32_t kSceneStackDepth = 16;
    static constexpr int32_t kLineBatch = 2000;
    static constexpr int32_t kQuadCount = 1000;
    static constexpr int32_t kQuadIndexCount = 12000;
    static constexpr float kDefaultNearPlane = 16.0f;
    static constexpr float kDefaultFarPlane = 1600000.0f;

    PCRenderDevice();
    ~PCRenderDevice() override;

    // Makes the device-side parts (frame memory, submission chain, built-in
    // textures, buffer texture pool, the default render context on `window`);
    // false when there is no device manager. Shutdown waits for the job and
    // releases them.
    bool Startup(void* window, uint32_t width, uint32_t height, bool effectsAllowed);
    void Shutdown();
    bool IsStarted() const { return m_started; }

    // RenderDevice.
    void Release() override;
    bool IsReady() const override;
    bool BeginFrame(float frameTime) override;
    // A frame without a time step; gives back the targets of the frames
    // before when no job still draws with them.
    void BeginFrame() {
        if (!JobPending()) {
            ReleaseFrameTargets();
            ReleaseJobFrameTargets();
        }
        BeginFrame(0.0f);
    }
    void EndFrame() override;
    bool IsInFrame() const override { return m_inFrame; }
    uint32_t GetFrameNumber() const override { return m_frameCounter; }
    uint32_t GetTotalTime() const override { return m_totalTime; }
    // A scene that cannot be held (a 17th nested one, or one the frame heap
    // has no room for) is refused like a full frame heap: false, the scene
    // that would have been suspended stays current, and the matching
    // EndScene does nothing.
    bool BeginScene(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                    PCBaseRenderTarget* depthSource) override;
    // The current scene's target (null for the back buffer) and the surfaces
    // it draws into: the target's, else those of the context in use; null
    // without a scene.
    PCBaseRenderTarget* GetSceneRenderTarget() const;
    PCColorSurface* GetSceneColorSurface() const;
    PCDepthSurface* GetSceneDepthSurface() const;
    const RenderViewDesc* GetViewParams() const override;
    void EndScene() override;
    bool BeginSubScene(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                       PCBaseRenderTarget* depthSource) override;
    bool IsInScene() const override { return m_inScene; }
    void ProjectPoint(float point[4]) const override;
    void DrawLines(const Matrix4& matrix, const LinePoint* points, int32_t lineCount, uint32_t flags) override;
    void SetSceneFloats(float a, float b, float c) override;
    void SetIrradiance(const float coefficients[9][4]) override;
    void SetLightLists(bool colorPass, PCRenderLight* const* lights, int32_t count, PCRenderLight* const* shadowLights,
                       int32_t shadowCount, uint32_t shadowViewMask, bool subScene) override;
    void SetGlobalDevice() override;
    void SetFogParams(float start, float end, float red, float green, float blue, bool enabled) override;
    void SetDistanceOverride(float a, float b, float c) override;
    void SetConstants(int32_t first, int32_t count, const float* data) override;
    void SetConstantWord(int32_t index, uint32_t value) override;
    void* AllocResourceData(size_t size, uint32_t alignment, MemTag tag) override;
    void FreeResourceData(void* block) override;
    void* AllocFrame(size_t size) override;
    void* AllocFrameMemory(size_t bytes) override;
    size_t FrameMemoryFree() const override { return m_currentHeap ? m_currentHeap->FreeInBlock() : 0; }
    // `alignment` is a power of two. Inline: drawables take one per group.
    void* AllocFrame(size_t size, size_t alignment) {
        return m_currentHeap ? m_currentHeap->Alloc(size, alignment) : nullptr;
    }
    // Fatal ("PS3RenderDevice: Internal heap is out of memory!") when the internal heap is full.
    void* AllocInternal(size_t size) override;
    void FreeInternal(void* block) override;
    uint8_t* CaptureBackBuffer(uint32_t& width, uint32_t& height) override;
    // A new captured model projecting through `projection`, owned (and
    // released) by the caller; null outside a scene or when out of memory.
    CapturedModel* CaptureModel(const Matrix4& projection) override;
    void FlushFrames() override;
    PCRenderContext* GetDefaultContext() const override { return m_defaultContext.get(); }
    PCRenderContext* DefaultContext() const { return m_defaultContext.get(); }
    PCRenderContext* ContextInUse() const { return GetCurrentContext(); }
    PCRenderContext* CreateRenderContext(void* window, uint32_t width, uint32_t height, uint32_t flags);
    PCRenderContext* GetCurrentContext() const override;
    PCRenderContext* GetOverrideContext() const override { return m_overrideContext; }
    void SetOverrideContext(PCRenderContext* context) override;
    void ProjectLightsToSH(const SHLight* lights, int32_t count, const float ambient[4], float out[9][4]) override;
    void Resize(uint32_t width, uint32_t height) override;
    // Adds an environment record x weight into the post effects (when the set
    // exists) and then into the current scene. A negative or non-finite
    // weight adds nothing.
    void SubmitLight(const EnvironmentRecord& record, float weight);
    // The post-effect set while the graphics device is usable, else null.
    PostEffectSet* PostEffects() const { return m_postEffects.get(); }

    // Render targets. Transient targets (flag 0x20) live in the frame heap
    // (null when it is full) and lose flag 0x8.
    IRenderTarget* CreateRenderTarget(uint32_t width, uint32_t height, uint32_t flags);
    // A target bound by the submission job joins the list the job gives back
    // when it has drawn; one bound on the game thread joins this frame's.
    void AddFrameTarget(PCBaseRenderTarget* target);
    void RegisterTarget(PCBaseRenderTarget* target) { m_registeredTargets.push_back(target); }
    void UnregisterTarget(PCBaseRenderTarget* target);
    void ForgetFrameTarget(PCBaseRenderTarget* target);
    // Gives back the textures of the targets bound this frame and empties the list.
    void ReleaseFrameTargets();
    size_t FrameTargetCount() const { return m_frameTargets.size(); }
    size_t RegisteredTargetCount() const { return m_registeredTargets.size(); }

    // Buffer textures. The pool is prepared for a back-buffer size: free
    // A8R8G8B8 textures of the full size (two with depth of field) and, with
    // full-screen effects, four of half the size; with reflections, the
    // half-size shared depth surface. Nothing happens when the size and the
    // settings it depends on are unchanged.
    BufferTexturePool& BufferTextures() { return m_pool; }
    void RebuildBufferTexturePool(uint32_t width, uint32_t height, bool effectsAllowed);
    void ReleaseBufferTexturePool();

    // Render images (user-interface pictures).
    PCRenderImage* CreateRenderImage();
    // The resource section's factories: an empty texture to stream into,
    // terrain and render models with a data block of `size` bytes.
    PCTexture* CreateTexture();
    PCRenderTerrain* CreateTerrain(uint32_t size);
    PCRenderModel* CreateRenderModel(uint32_t size);
    PCRenderModelInstance* CreateModelInstance(PCRenderModel* model);
    // Instances whose active state lives in frame memory; walked at each
    // frame start (see PCRenderModelInstance::RefreshFrameCopy). Linking puts
    // the instance at the head and answers the previous head.
    PCRenderModelInstance* LinkCapturedModel(PCRenderModelInstance* instance);
    void RemoveFrameCopy(PCRenderModelInstance* instance);
    // Set: model instances draw nothing.
    bool skipModels = false;
    // A 3D primitive of layout A vertices, drawn in the current scene with
    // the primitive shader the flags pick; nothing outside a drawn frame,
    // without a scene, while models are skipped, or when frame memory is
    // exhausted. The drawable, or null.
    PCPrimitive* DrawPrimitive(const Matrix4& world, const PCTexture* texture, const PrimitiveVertex* vertices,
                               int32_t primitiveCount, uint32_t flags, float depth);
    // A primitive of `format` vertices drawn through `material`.
    PCNGAPrimitive* DrawNGAPrimitive(const Matrix4& world, const void* vertices, const VertexLayout* format,
                                     int32_t primitiveCount, uint32_t flags, PCMaterial* material,
                                     const NGAPrimitiveParams* params, float depth, float depthScale);
    QuadVertex* QuadVertices() { return m_quad; }
    // The pixel shader behind 3D primitives and lines (texture x colour).
    PCPixelShader* PrimitivePixelShader() const;

    // Water surfaces with ripples (see PCWaterSurface); null when out of memory.
    PCWaterSurface* CreateWaterSurface(const float size[4], float damping, float speed, float disturbanceScale);
    // A frame-heap record of disturbances, pushed at the head of this frame's
    // list; the frame's submission job simulates each record in list order.
    void QueueWaterRecord(WaterDisturbanceRecord* record);
    WaterDisturbanceRecord* WaterRecords() const { return m_waterRecords; }

    // Lights: a resource around a light record, and a placed light made from one.
    PCLightResource* CreateLightResource(const LightDataRecord& record);
    PCRenderLight* CreateRenderLight(ILightResource* resource) override;

    // Geometry: the static pool, the per-frame pools of the frame being
    // built (two sets, switched at BeginFrame), the declaration list.
    PCStaticPool* StaticPool() const { return m_staticPool.get(); }
    PCVertexBufferMemPool* VertexPool() const { return m_vertexPools[m_poolIndex].get(); }
    PCIndexPool* IndexPool() const { return m_indexPools[m_poolIndex].get(); }
    PCStreamDeclCache* StreamDecls() const { return m_streamDecls.get(); }
    VertexLayout* GetBuiltinLayout(BuiltinVertexLayout which) const { return m_layouts[which]; }
    // Declarations of layouts A and B, made at start.
    PCStreamDecl* GetBuiltinStreamDecl(BuiltinVertexLayout which) const {
        return which <= kLayoutB ? m_builtinDecls[which] : nullptr;
    }

    // Built-in 1x1 textures.
    enum BuiltinTexture { kWhite = 0, kTransparentBlack = 1, kFlatNormal = 2, kCubeMap = 3, kBuiltinCount = 4 };
    PCTexture* GetBuiltinTexture(BuiltinTexture which) const { return m_builtin[which].get(); }

    // Deferred release: an object queued during frame N is deleted at frame
    // N+2's EndFrame, when no job can still read it.
    void DeferRelease(PCExternalResource* resource);
    PCExternalResource** ExternalResourceList() { return &m_externalResources; }

    // Shader warm-up: one queued shader is drawn per submitted frame while enabled.
    void QueueShaderWarmUp(PCPixelShader* const* table, int32_t index);
    bool WarmUpQueueEmpty() const;
    size_t WarmUpQueueSize() const;
    void SetWarmUpEnabled(bool enabled) { m_warmUpEnabled.store(enabled); }
    bool WarmUpEnabled() const { return m_warmUpEnabled.load(); }
    void ClearShaderWarmUp();

    // Shader tables. Tables register here while the DontDeferShaderCreation
    // setting is on; PrecreateShaders walks them. The render device's own
    // built-in tables (modulate, primitive, warm-up and solid-colour vertex
    // tables; depth, shadow, far and solid-colour pixel tables) are made at
    // Startup.
    // A shader library that will receive `dataSize` bytes, and an empty
    // material; null when out of memory. Both join this device's resource list.
    PCShaderLib* CreateShaderLib(uint32_t dataSize, uint32_t resourceId);
    PCMaterial* CreateMaterial();
    void RegisterShaderTable(PCShaderTable* table);
    void UnregisterShaderTable(PCShaderTable* table);
    size_t RegisteredShaderTableCount(bool pixel) const { return pixel ? m_pixelTables.size() : m_vertexTables.size(); }
    // Null for the post effects' tables, which their owner builds.
    const PCShaderTable* GetBuiltinShaderTable(BuiltinShaderTable which) const {
        return which < kBuiltinShaderTableCount ? m_builtinTables[which].get() : nullptr;
    }
    // The shadow variant (bits 1-2 of a pixel variant index) that levels draw
    // with when shadows are on.
    static constexpr uint32_t kShadowVariant = 2;
    // Loads the level's usage list (null: none) into the usage table, drops
    // every registered table's device shaders and queues for warm-up the pixel
    // variants of the current shadow variant whose family the table lists.
    void PrecreateShaders(const uint8_t* usage, size_t size);
    // Ends the device's frame capture (a level change): the feedback picture of
    // the level left is not drawn again.
    void EndCapture();
    // Raised by the loading screen while the device loads what it shows; the
    // level completion waits until it is clear.
    void SetLoading(bool on) { m_loading = on; }
    bool IsLoading() const { return m_loading; }
    // Binds the solid-colour vertex table's `vertexVariant` and pixel variant
    // 0, with `color` as errorColor (c5): the fallback for geometry without a
    // usable material.
    void BindSolidColorShaders(uint32_t vertexVariant, const float color[4]);

    // What scenes and drawables read.
    FrameHeap* CurrentFrameHeap() const { return m_currentHeap; }
    SceneStateBlock& StateBlock() { return m_state; }
    bool DistanceOverride() const { return m_distanceOverride; }
    const float* OverrideDistances() const { return m_overrideDistances; }
    PCScene* CurrentScene() const { return m_currentScene; }
    PCScene* MainScene() const { return m_mainScene; }
    PCScene* JobMainScene() const { return m_jobMainScene; }
    PCScene* DrawScene() const { return m_drawScene; }
    void SetDrawScene(PCScene* scene) { m_drawScene = scene; }
    const float (*EnvironmentConstants() const)[4] { return m_environmentInUse; }
    PCLightManager& LightManager() { return m_lightManager; }
    const uint16_t* QuadIndices() const { return m_quadIndices.get(); }
    // The quad indices in the static pool, for drawing quads from the per-frame pools.
    PCStaticIndexBuffer* QuadIndexBuffer() const { return m_quadIndexBuffer.get(); }
    bool FrameDropped() const { return m_frameDropped; }
    bool FlatView() const { return m_flatView; }
    bool ColorPass() const { return m_colorPass; }
    bool SubSceneLights() const { return m_subSceneLights; }
    int32_t SceneStackDepth() const { return m_sceneDepth; }
    int32_t SceneCount() const { return m_sceneCount; }
    bool JobPending() const { return m_jobPending.load(std::memory_order_acquire); }
    // Waits until no frame submission is in flight or the deadline passes;
    // true when none is in flight. Called off the submission's own thread.
    bool WaitForJob(std::chrono::steady_clock::time_point deadline) const;
    // How many threads wait in WaitForJob now.
    int32_t JobWaiters() const { return m_jobWaiters.load(std::memory_order_acquire); }
    uint32_t FrameTimeMs() const { return m_totalTime; }
    float FrameTime() const { return m_frameTime; }
    // The time constant of a total time: (seconds in a 1000-second cycle, frame time, 0, 0).
    static void TimeConstant(uint32_t totalTimeMs, float frameTime, float out[4]);
    // The frame's ended scenes (null before the first BeginFrame).
    DrawList* EndedScenes() const { return m_endedScenes; }
    // The scene that last drew into `target` this frame, or null.
    PCScene* TargetOwner(const PCBaseRenderTarget* target) const;

    // The shell's words: present and frame modes; raised while presenting.
    int32_t presentMode = 0;
    int32_t frameMode = 0;
    std::atomic<uint8_t> inPresent{0};
    // The scene passes begun and the primitives drawn since the last clear;
    // a front-end frame clears both once it has presented.
    int32_t pendingPass = 0;
    uint32_t frameDrawCount = 0;

private:
    class DeviceHooks;
    void CreateBuiltinTextures();
    void ReleaseJobFrameTargets();
    static void SubmissionEntry(JobRecord* record);
    void Submit();
    void DrawSubmittedFrame(PCDeviceManager* dm, PCRenderContext* context);
    void RotateDeferredRelease();
    void FlushLineBatch();
    PCScene* NewScene(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                      PCBaseRenderTarget* depthSource);
    void CloseScene(PCScene* scene);
    void FileScene(PCScene* scene);
    void RebuildSizeDependentTargets();

    // Line batch.
    std::unique_ptr<float[]> m_lineVertices;  // kLineBatch x 2 x (x, y, z, colour bits)
    int32_t m_lineCount = 0;
    uint32_t m_lineFlags = 0xFFFFFFFFu;

    bool m_inScene = false;
    bool m_inFrame = false;
    bool m_submitting = false;
    bool m_frameDropped = false;
    std::atomic<bool> m_jobPending{false};
    // The end of a submission, for the threads that wait for it.
    mutable std::mutex m_jobDoneMutex;
    mutable std::condition_variable m_jobDone;
    mutable std::atomic<int32_t> m_jobWaiters{0};
    float m_frameTime = 0.0f;
    uint32_t m_totalTime = 0;

    PCScene* m_currentScene = nullptr;
    PCScene* m_jobScene = nullptr;
    PCScene* m_lastEndedScene = nullptr;
    PCScene* m_mainScene = nullptr;
    PCScene* m_jobMainScene = nullptr;
    PCScene* m_drawScene = nullptr;
    int32_t m_sceneCount = 0;
    bool m_flatView = true;
    PCScene* m_sceneStack[kSceneStackDepth] = {};
    int32_t m_sceneDepth = 0;
    // One entry per BeginScene still open: whether it was refused.
    std::vector<bool> m_openRefused;
    DrawList* m_endedScenes = nullptr;
    DrawList* m_jobEndedScenes = nullptr;
    uint32_t m_jobFrameNumber = 0;
    uint32_t m_jobTotalTime = 0;
    WaterDisturbanceRecord* m_waterRecords = nullptr;
    WaterDisturbanceRecord* m_jobWaterRecords = nullptr;
    void SimulateWater();
    float m_jobFrameTime = 0.0f;
    uint32_t m_frameCounter = 0;

    // Render targets drawn into this frame and the scene that drew them.
    struct TargetOwnerEntry {
        const PCBaseRenderTarget* target;
        PCScene* scene;
    };
    std::vector<TargetOwnerEntry> m_targetOwners;

    bool m_distanceOverride = false;
    float m_overrideDistances[3] = {};

    SceneStateBlock m_state;
    float m_environment[7][4] = {};
    const float (*m_environmentInUse)[4] = m_environment;

    PCRenderContext* m_overrideContext = nullptr;
    std::unique_ptr<PCRenderContext> m_defaultContext;

    FrameHeap m_heapA{kFrameHeapSize, false, &g_dcRender, "RenderDevice"};
    FrameHeap m_heapB{kFrameHeapSize, false, &g_dcRender, "RenderDevice"};
    FrameHeap* m_currentHeap = &m_heapA;

    PCExternalResource* m_destroying = nullptr;
    PCExternalResource* m_waiting = nullptr;
    PCExternalResource* m_collecting = nullptr;
    PCExternalResource* m_collectingTail = nullptr;

    alignas(16) uint8_t m_internalMemory[kInternalHeapSize];
    std::unique_ptr<ThreadSafeMemHeapAllocator> m_internalHeap;

    PCExternalResource* m_externalResources = nullptr;
    bool m_fullScreenEffectsAllowed = false;
    std::unique_ptr<uint16_t[]> m_quadIndices;
    std::unique_ptr<PCStaticIndexBuffer> m_quadIndexBuffer;  // reads m_quadIndices
    PCLightManager m_lightManager{this};
    bool m_colorPass = false;
    bool m_subSceneLights = false;

    std::vector<PCShaderTable*> m_vertexTables;
    std::vector<PCShaderTable*> m_pixelTables;
    std::unique_ptr<PCShaderTable> m_builtinTables[kBuiltinShaderTableCount];
    void CreateBuiltinShaderTables();
    void ReleaseBuiltinShaderTables();

    mutable std::mutex m_warmUpLock;
    std::vector<ShaderWarmUpEntry> m_warmUpQueue;
    std::atomic<bool> m_warmUpEnabled{true};

    uint32_t m_requestedWidth = 1;
    uint32_t m_requestedHeight = 1;
    WindowHandle m_window = nullptr;
    // Made at Startup, so that it is threaded when the job workers run.
    std::unique_ptr<JobChain> m_submission;

    bool m_started = false;
    std::vector<PCBaseRenderTarget*> m_frameTargets;
    std::vector<PCBaseRenderTarget*> m_jobFrameTargets;  // given back by the job after drawing
    std::atomic<std::thread::id> m_submitThread{};        // the thread running Submit, while it runs
    std::vector<PCBaseRenderTarget*> m_registeredTargets;
    BufferTexturePool m_pool;
    std::unique_ptr<PostEffectSet> m_postEffects;
    bool m_jobCapture = false;  // the feedback capture handed to the job
    bool m_loading = false;
    void CreatePostEffects(uint32_t width, uint32_t height);
    void DestroyPostEffects();
    struct PoolShape {
        uint32_t width = 0, height = 0;
        bool antiAliasing = false, effects = false, reflection = false, depthOfField = false;
        bool built = false;
    } m_poolShape;
    std::unique_ptr<PCTexture> m_builtin[kBuiltinCount];
    std::unique_ptr<DeviceHooks> m_hooks;
    PCRenderModelInstance* m_frameCopies = nullptr;
    void WalkFrameCopies(bool flushAll = false);
    std::unique_ptr<PCStaticPool> m_staticPool;
    std::unique_ptr<PCVertexBufferMemPool> m_vertexPools[2];
    std::unique_ptr<PCIndexPool> m_indexPools[2];
    uint32_t m_poolIndex = 0;
    std::unique_ptr<PCStreamDeclCache> m_streamDecls;
    VertexLayout* m_layouts[4] = {};
    PCStreamDecl* m_builtinDecls[2] = {};
    QuadVertex m_quad[4] = {};
};

// The one render device, started or not.
PCRenderDevice& GetRenderDevice();

// Starts the device (null without a device manager, or when the manager has
// no device and cannot make one), takes a manager reference and publishes it
// as the global device.
PCRenderDevice* CreateRenderDevice(WindowHandle window, uint32_t width, uint32_t height, bool fullScreenEffectsAllowed);
// The global device as the backend's own type, or null when not started.
PCRenderDevice* GetPCRenderDevice();
// The fatal path's release of the device manager: the frame submission in
// flight may still draw with the device and present into the window, so the
// reference is given back only once it is done. False, with nothing
// released, when it is still running after `bound` (it waits for what the
// failing thread holds): the device then stays to the end of the process.
bool ReleaseDeviceManagerAfterSubmission(std::chrono::milliseconds bound);

// The default irradiance coefficients every device starts with.
extern const float kDefaultIrradiance[9][4];

}  // namespace qel
