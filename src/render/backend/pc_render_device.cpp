/*
 * Runs the backend's frame loop: between BeginFrame and EndFrame the game thread records scenes,
 * primitives and lines, and EndFrame hands them to a submission job that draws and presents while
 * the next frame is recorded. EndFrame first waits for the previous job, then copies the frame's
 * pointers into the m_job fields that Submit reads. Frame heaps and vertex and index pools come in
 * pairs swapped by BeginFrame, so a job's input outlives its drawing. Resources released during a
 * frame pass through three lists before they are deleted. Startup must come before all this, and
 * Shutdown waits for the job before taking anything apart.
 */
#include "render/backend/pc_render_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

#include "core/debug/debug_channels.h"
#include "core/fatal/fatal_error.h"
#include "core/math/random.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_captured_model.h"
#include "render/backend/pc_primitive.h"
#include "render/backend/formats/texture_format.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_image.h"
#include "render/backend/pc_render_model.h"
#include "render/backend/pc_render_model_instance.h"
#include "render/backend/pc_render_terrain.h"
#include "render/backend/pc_water_surface.h"
#include "render/backend/pc_render_target.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_shader.h"
#include "render/backend/pc_state_manager.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {
RenderDevice* g_renderDevice = nullptr;
RenderDevice* g_secondDevice = nullptr;

// The vertex layout of a batched line end: position, colour.
constexpr uint32_t kLineVertexFloats = 4;

gfx::IGfxDevice* UsableDevice(PCDeviceManager* dm) {
    if (!dm || dm->State() != PCDeviceManager::kStateRunning) return nullptr;
    return dm->Device();
}
}  // namespace

const float kDefaultIrradiance[9][4] = {
    {0.38f, 0.43f, 0.45f, 0.0f},   {0.29f, 0.36f, 0.41f, 0.0f},   {0.04f, 0.03f, 0.01f, 0.0f},
    {-0.10f, -0.10f, -0.09f, 0.0f}, {-0.06f, -0.06f, -0.04f, 0.0f}, {0.01f, -0.01f, -0.05f, 0.0f},
    {-0.09f, -0.13f, -0.15f, 0.0f}, {-0.06f, -0.05f, -0.04f, 0.0f}, {0.02f, 0.00f, -0.05f, 0.0f},
};

RenderDevice* GetGlobalRenderDevice() { return g_renderDevice; }
PCRenderDevice* GetPCRenderDevice() { return static_cast<PCRenderDevice*>(g_renderDevice); }

float GetCurrentViewNearPlane() {
    PCRenderDevice* d = GetPCRenderDevice();
    return d && d->CurrentScene() ? d->CurrentScene()->NearPlane() : PCRenderDevice::kDefaultNearPlane;
}

float GetCurrentViewFarPlane() {
    PCRenderDevice* d = GetPCRenderDevice();
    return d && d->CurrentScene() ? d->CurrentScene()->FarPlane() : PCRenderDevice::kDefaultFarPlane;
}

namespace {
// Null both without a scene and for a scene that draws into the context. The two functions below
// therefore return null for such a scene, while GetSceneColorSurface and GetSceneDepthSurface of
// the device fall back to the context's surfaces.
const PCBaseRenderTarget* CurrentSceneTarget() {
    PCRenderDevice* d = GetPCRenderDevice();
    return d && d->CurrentScene() ? d->CurrentScene()->m_target : nullptr;
}
}  // namespace

PCColorSurface* GetCurrentSceneColorSurface() {
    const PCBaseRenderTarget* target = CurrentSceneTarget();
    return target ? target->GetColorSurface() : nullptr;
}

PCDepthSurface* GetCurrentSceneDepthSurface() {
    const PCBaseRenderTarget* target = CurrentSceneTarget();
    return target ? target->GetDepthSurface() : nullptr;
}

// Takes one hold on the device manager and keeps it only on success; every failure path after that
// gives it back with ReleaseDeviceManager. PCRenderDevice::Release returns the hold of a
// successful call. A device that is already started makes this fail and return null instead of
// handing out the running device again.
PCRenderDevice* CreateRenderDevice(WindowHandle window, uint32_t width, uint32_t height, bool fullScreenEffectsAllowed) {
    PCDeviceManager* dm = AcquireDeviceManager();
    if (!dm) return nullptr;
    if (dm->State() == PCDeviceManager::kStateNoDevice && !dm->Device()) {
        if (!dm->Init(window, PCDeviceManager::Settings{})) {
            ReleaseDeviceManager();
            return nullptr;
        }
    }
    PCRenderDevice& device = GetRenderDevice();
    if (device.IsStarted() || !device.Startup(window, width, height, fullScreenEffectsAllowed)) {
        ReleaseDeviceManager();
        return nullptr;
    }
    g_renderDevice = &device;
    return &device;
}

// The device's place on the device-owned resource list: the pool is prepared
// for the back buffer and persistent targets take their textures again when
// a device is made; every target gives its textures back when it goes.
class PCRenderDevice::DeviceHooks final : public PCInternalResource {
public:
    explicit DeviceHooks(PCRenderDevice* device) : m_device(device) { CreateIfDeviceReady(); }
    bool OnCreateDevice() override {
        PCDeviceManager* dm = GetDeviceManager();
        // Without a running device there is nothing to build, and this does not count as a
        // failure.
        if (!dm || dm->State() != PCDeviceManager::kStateRunning) return true;
        const gfx::PresentParameters& pp = dm->PresentParameters();
        m_device->RebuildBufferTexturePool(pp.backBufferWidth, pp.backBufferHeight, m_device->m_fullScreenEffectsAllowed);
        for (PCBaseRenderTarget* t : m_device->m_registeredTargets) t->AcquireTextures();
        if (dm->State() == PCDeviceManager::kStateRunning)
            m_device->CreatePostEffects(pp.backBufferWidth, pp.backBufferHeight);
        // Creating the effects can itself lose the device, so the state is read again. The
        // half-made set is dropped and the failure reported.
        if (dm->State() != PCDeviceManager::kStateRunning) {
            m_device->DestroyPostEffects();
            return false;
        }
        return true;
    }
    // The effects go first because they may hold pooled textures and targets. The registered
    // targets stay on their list, so OnCreateDevice can have them take textures again.
    void OnDestroyDevice() override {
        m_device->DestroyPostEffects();
        m_device->ReleaseFrameTargets();
        for (PCBaseRenderTarget* t : m_device->m_registeredTargets) t->GiveBackTextures();
    }

private:
    PCRenderDevice* m_device;
};

namespace {

// The four built-in 1x1 blobs: white, transparent black, a flat normal and a
// cube map of six white texels.
std::vector<uint8_t> BuiltinBlob(const uint8_t* texels, uint32_t texelBytes, uint16_t flags) {
    TextureHeader h;
    h.format = gfx::kFmtA8R8G8B8;
    h.dataSize = texelBytes;
    h.width = h.height = 1;
    h.depthByte = 32;
    h.flags = flags;
    // The blob is one header followed directly by the texels, so the cube's 24 bytes are six faces
    // of one four-byte texel each.
    std::vector<uint8_t> blob(kTextureHeaderSize + texelBytes);
    StoreTextureHeader(blob.data(), h);
    std::memcpy(blob.data() + kTextureHeaderSize, texels, texelBytes);
    return blob;
}

}  // namespace

PCRenderDevice::PCRenderDevice() {
    m_frameTargets.reserve(64);
    m_registeredTargets.reserve(64);
    m_targetOwners.reserve(64);
}

PCRenderDevice::~PCRenderDevice() = default;

// Brings the device up from the state that the constructor or Shutdown leaves. A second call while
// started returns true and ignores its arguments. The order matters: the static pool must exist
// before the declaration cache and the quad index buffer that use it, and the device hooks read
// m_fullScreenEffectsAllowed as soon as they are constructed on a running device.
bool PCRenderDevice::Startup(void* window, uint32_t width, uint32_t height, bool effectsAllowed) {
    if (m_started) return true;
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm) return false;
    m_started = true;
    m_fullScreenEffectsAllowed = effectsAllowed;
    m_window = static_cast<WindowHandle>(window);
    m_lineVertices = std::make_unique<float[]>(static_cast<size_t>(kLineBatch) * 2 * kLineVertexFloats);
    m_internalHeap = std::make_unique<ThreadSafeMemHeapAllocator>(m_internalMemory, kInternalHeapSize, 16,
                                                                  "ThreadSafeMemHeapAllocator");
    m_submission = std::make_unique<JobChain>();
    // Lets the manager wait for this device's job through WaitForSubmission. The lambda holds a
    // bare this, so Shutdown has to replace it before the chain is destroyed.
    dm->SetSubmissionWaiter([this] {
        if (m_submission) m_submission->Wait();
    });
    SeedRand(static_cast<uint32_t>(std::time(nullptr)));
    m_requestedWidth = std::max<uint32_t>(width, 1);
    m_requestedHeight = std::max<uint32_t>(height, 1);
    CreateBuiltinTextures();
    m_staticPool =
        std::make_unique<PCStaticPool>(PCStaticPool::kVertexBlockSize, PCStaticPool::kIndexBlockSize, false);
    for (int i = 0; i < 2; ++i) {
        m_vertexPools[i] = std::make_unique<PCVertexBufferMemPool>(PCVertexBufferMemPool::kChunkSize, 1);
        m_indexPools[i] = std::make_unique<PCIndexPool>(16);
    }
    m_poolIndex = 0;
    m_streamDecls = std::make_unique<PCStreamDeclCache>(m_staticPool.get());
    for (int i = 0; i < 4; ++i) m_layouts[i] = BuildBuiltinVertexLayout(static_cast<BuiltinVertexLayout>(i));
    // Only the first two layouts get a stream declaration; the code below uses them as layout A
    // for primitives and layout B for lines and warm-up.
    for (int i = 0; i < 2; ++i) m_builtinDecls[i] = m_streamDecls->GetStreamDecl(m_layouts[i]);
    m_hooks = std::make_unique<DeviceHooks>(this);
    CreateBuiltinShaderTables();
    // Sizes of 0 take the back buffer's.
    m_defaultContext = std::make_unique<PCRenderContext>(window, width, height, 1);
    SetIrradiance(kDefaultIrradiance);

    // Two triangles per quad, the second set split along the other diagonal.
    m_quadIndices = std::make_unique<uint16_t[]>(kQuadIndexCount);
    for (int32_t i = 0; i < kQuadCount; ++i) {
        const uint16_t v = static_cast<uint16_t>(4 * i);
        // The first set starts at index 0 and the second at 6000, so they stay apart only while
        // kQuadCount is at most 1000. Quad 1 has vertices 4 to 7 and gets 4, 5, 6, 4, 6, 7 in the
        // first set and 4, 5, 7, 4, 7, 6 in the second.
        uint16_t* a = &m_quadIndices[6 * i];
        uint16_t* b = &m_quadIndices[6000 + 6 * i];
        const uint16_t first[6] = {v, uint16_t(v + 1), uint16_t(v + 2), v, uint16_t(v + 2), uint16_t(v + 3)};
        const uint16_t second[6] = {v, uint16_t(v + 1), uint16_t(v + 3), v, uint16_t(v + 3), uint16_t(v + 2)};
        std::memcpy(a, first, sizeof first);
        std::memcpy(b, second, sizeof second);
    }
    // Filled now, or when the device comes back if it is lost.
    m_quadIndexBuffer = std::make_unique<PCStaticIndexBuffer>(m_staticPool.get());
    m_quadIndexBuffer->Init(m_quadIndices.get(), kQuadIndexCount);
    m_lightManager.StartDeviceObjects();
    m_currentHeap = &m_heapA;
    return true;
}

// Undoes Startup and resets the frame fields, so the same object can be started again. The job
// must be idle first, since it reads the pools, the contexts and the targets. Users of a pool go
// before the pool itself, and the override context is only forgotten because the device does not
// own it.
void PCRenderDevice::Shutdown() {
    if (!m_started) return;
    if (m_submission) m_submission->Wait();
    PCDeviceManager* dm = GetDeviceManager();
    if (dm) dm->SetSubmissionWaiter({});
    m_submission.reset();
    // Three rotations carry a resource from the collecting list through waiting and destroying to
    // deletion, so all three lists are emptied whatever stage a resource had reached.
    for (int i = 0; i < 3; ++i) RotateDeferredRelease();
    DestroyPostEffects();
    while (m_externalResources) delete m_externalResources;
    ReleaseFrameTargets();
    for (PCBaseRenderTarget* t : m_registeredTargets) t->GiveBackTextures();
    m_overrideContext = nullptr;
    m_defaultContext.reset();
    for (auto& t : m_builtin) t.reset();
    m_lightManager.StopDeviceObjects();
    ReleaseBuiltinShaderTables();
    m_quadIndexBuffer.reset();  // before the static pool it lives in
    m_builtinDecls[0] = m_builtinDecls[1] = nullptr;
    m_streamDecls.reset();  // its default buffers live in the static pool
    for (VertexLayout*& l : m_layouts) {
        FreeVertexLayout(l);
        l = nullptr;
    }
    for (int i = 0; i < 2; ++i) {
        m_vertexPools[i].reset();
        m_indexPools[i].reset();
    }
    m_staticPool.reset();
    m_hooks.reset();
    ReleaseBufferTexturePool();
    m_poolShape = PoolShape{};
    m_heapA.Reset();
    m_heapB.Reset();
    m_internalHeap.reset();
    m_quadIndices.reset();
    m_lineVertices.reset();
    m_inFrame = m_inScene = m_frameDropped = false;
    m_currentScene = m_lastEndedScene = m_mainScene = m_jobScene = m_jobMainScene = nullptr;
    m_endedScenes = m_jobEndedScenes = nullptr;
    m_environmentInUse = m_environment;
    m_frameCounter = 0;
    m_totalTime = 0;
    m_frameTime = 0.0f;
    m_sceneDepth = 0;
    m_openRefused.clear();
    m_distanceOverride = false;
    m_state = SceneStateBlock{};
    {
        std::lock_guard<std::mutex> lock(m_warmUpLock);
        m_warmUpQueue.clear();
    }
    m_warmUpEnabled.store(true);
    if (g_secondDevice == this) g_secondDevice = nullptr;
    if (g_renderDevice == this) g_renderDevice = nullptr;
    m_started = false;
}

void PCRenderDevice::Release() {
    if (!m_started) return;
    Shutdown();
    ReleaseDeviceManager();
}

bool PCRenderDevice::IsReady() const {
    PCDeviceManager* dm = GetDeviceManager();
    return dm && dm->State() == PCDeviceManager::kStateRunning && !m_inFrame;
}

// The time wraps every 1000 seconds, which keeps the float small enough to resolve single
// milliseconds. A total of 1234567 ms leaves 234567 after the remainder and gives 234.567 in
// out[0].
void PCRenderDevice::TimeConstant(uint32_t totalTimeMs, float frameTime, float out[4]) {
    out[0] = static_cast<float>(totalTimeMs % 1000000u) * 0.001f;
    out[1] = frameTime;
    out[2] = 0.0f;
    out[3] = 0.0f;
}

// Starts recording with fresh lists and memory. Returns false without a usable device; the frame
// is then open but marked dropped, so the draw calls return at once and EndFrame queues no job.
// The next BeginFrame closes a dropped frame that was left open, which is why a caller may skip
// EndFrame after false.
bool PCRenderDevice::BeginFrame(float frameTime) {
    if (m_inFrame && m_frameDropped) EndFrame();
    ++m_frameCounter;
    // Set until the end of the function, where a usable device clears it again.
    m_frameDropped = true;
    m_currentScene = m_lastEndedScene = m_mainScene = nullptr;
    m_sceneCount = 0;
    m_sceneDepth = 0;
    m_openRefused.clear();
    m_inScene = false;
    m_lineCount = 0;
    m_lineFlags = 0xFFFFFFFFu;
    // Two heaps are enough because of the wait in EndFrame. Frame 1 fills one heap and its job
    // reads it during frame 2; the end of frame 2 waits for that job, so frame 3 can reset the
    // first heap. Pointers from AllocFrame are therefore dead two BeginFrame calls later.
    m_currentHeap = m_currentHeap == &m_heapA ? &m_heapB : &m_heapA;
    m_currentHeap->Reset();
    // The other pool set: what it held was drawn two frames ago.
    m_poolIndex ^= 1;
    if (m_vertexPools[m_poolIndex]) m_vertexPools[m_poolIndex]->NextFrame();
    if (m_indexPools[m_poolIndex]) m_indexPools[m_poolIndex]->NextFrame();
    m_targetOwners.clear();
    m_endedScenes = nullptr;
    m_waterRecords = nullptr;  // they lived in the heap just reset
    // If the frame heap cannot supply the list, m_endedScenes stays null; FileScene and the job
    // both check for that.
    if (void* memory = AllocFrame(sizeof(DrawList))) {
        m_endedScenes = new (memory) DrawList();
        m_endedScenes->Init(m_currentHeap);
    }
    WalkFrameCopies();
    m_lightManager.BeginFrame();
    m_frameTime = frameTime;
    // Truncated milliseconds; a negative or absurd step adds nothing.
    const double ms = static_cast<double>(frameTime) * 1000.0;
    // A frameTime of 0.0167 is 16.7 ms and adds 16; the lost fraction is not carried over. NaN
    // fails both comparisons, and the upper bound keeps the conversion to uint32_t defined.
    if (ms >= 1.0 && ms < 4294967296.0) m_totalTime += static_cast<uint32_t>(ms);
    m_flatView = true;
    m_inFrame = true;
    m_distanceOverride = false;
    if (!UsableDevice(GetDeviceManager())) return false;
    m_frameDropped = false;
    return true;
}

// Closes recording and passes the frame to the job. The wait has to come before any m_job field is
// written, because the previous job still reads them. A dropped frame does the same housekeeping,
// including the deferred releases, but gives its targets back here since no job will do it.
void PCRenderDevice::EndFrame() {
    m_state.constantWords[0] = 0;
    m_inFrame = false;
    // The block in use may live in the frame heap that is about to be reused.
    if (m_environmentInUse != m_environment) std::memcpy(m_environment, m_environmentInUse, sizeof m_environment);
    m_environmentInUse = m_environment;
    if (m_submission) m_submission->Wait();
    // The job draws from what the frame wrote into its pool.
    if (m_vertexPools[m_poolIndex]) m_vertexPools[m_poolIndex]->Unlock();
    m_lightManager.EndFrame();
    PCDeviceManager* dm = GetDeviceManager();
    // A failed device check drops a frame that was recorded normally; its scenes are not drawn or
    // presented.
    if (!dm || !dm->CheckDeviceLost()) m_frameDropped = true;
    RotateDeferredRelease();
    m_jobScene = m_currentScene;
    m_jobMainScene = m_mainScene;
    m_jobFrameNumber = m_frameCounter;
    m_jobEndedScenes = m_endedScenes;
    m_jobTotalTime = m_totalTime;
    m_jobWaterRecords = m_waterRecords;
    m_waterRecords = nullptr;
    m_jobFrameTime = m_frameTime;
    m_jobCapture = m_postEffects && m_postEffects->Enabled() && m_postEffects->TakeCaptureRequest();
    // The targets bound this frame are given back after the job has drawn with them.
    m_jobFrameTargets.swap(m_frameTargets);
    m_frameTargets.clear();
    if (m_frameDropped || !m_submission) ReleaseJobFrameTargets();
    // dm cannot be null in this block, since a null manager has set m_frameDropped above.
    if (!m_frameDropped && m_submission) {
        m_submitting = true;
        // Raised before the job is queued. Set afterwards, it could overwrite the false stored by
        // a job that had already finished, and waiters would never see the job as done.
        m_jobPending.store(true, std::memory_order_release);
        // The job's thread takes the graphics context over from here.
        if (gfx::IGfxDevice* device = dm->Device()) device->DetachThread();
        JobRecord record;
        record.Clear();
        record.SetFunction(JobFunction(&PCRenderDevice::SubmissionEntry, 0));
        record.AddBuffer(this, 0);
        m_submission->AddJob(record);
        m_submitting = false;
    }
    m_frameDropped = false;
}

void PCRenderDevice::SubmissionEntry(JobRecord* record) {
    static_cast<PCRenderDevice*>(record->m_buffers[0].m_pointer)->Submit();
}

// The job's body, run on the submission thread. With no usable device it skips the drawing but
// still releases the targets and reports completion, because WaitForJob and the next frame rely on
// both.
void PCRenderDevice::Submit() {
    PCDeviceManager* dm = GetDeviceManager();
    gfx::IGfxDevice* device = UsableDevice(dm);
    // AddFrameTarget and ForgetFrameTarget compare this with their own thread id to choose between
    // the job's list and the game thread's. Relaxed order is enough: only the thread that stored
    // its id can find a match.
    m_submitThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    if (device) {
        device->BeginThreadUse();
        dm->SetSubmissionBusy(true);
        // The ripples are stepped before anything of the frame is drawn.
        SimulateWater();
        PCRenderContext* context = GetCurrentContext();
        if (context) dm->SetRenderContext(context);
        // A scene the device refuses draws nothing; the frame is presented all the same.
        if (device->BeginScene() == gfx::kOk) {
            DrawSubmittedFrame(dm, context);
            device->EndScene();
        }
        dm->SetSubmissionBusy(false);
        if (dm->State() == PCDeviceManager::kStateRunning) {
            // With an override context the picture is not presented; the context is only marked
            // ready, and showing it is left to its owner.
            if (m_overrideContext) {
                m_overrideContext->SetFrameReady(true);
            } else if (m_defaultContext) {
                inPresent.store(1);
                m_defaultContext->Present(nullptr, nullptr, nullptr);
                inPresent.store(0);
            }
        }
        device->EndThreadUse();
    }
    ReleaseJobFrameTargets();
    m_submitThread.store(std::thread::id{}, std::memory_order_relaxed);
    {
        // The flag is cleared under the mutex although it is atomic. Otherwise the change and the
        // notification could fall between a waiter's test of the flag and its going to sleep, and
        // the waiter would sleep until its deadline.
        std::lock_guard<std::mutex> lock(m_jobDoneMutex);
        m_jobPending.store(false, std::memory_order_release);
    }
    m_jobDone.notify_all();
}

// Returns true as soon as no job is pending, at once if there is none, and false when the deadline
// passes first. The predicate is tested again after every wake-up, so a spurious one does not end
// the wait.
bool PCRenderDevice::WaitForJob(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock<std::mutex> lock(m_jobDoneMutex);
    m_jobWaiters.fetch_add(1, std::memory_order_acq_rel);
    const bool done = m_jobDone.wait_until(lock, deadline, [this] { return !JobPending(); });
    m_jobWaiters.fetch_sub(1, std::memory_order_acq_rel);
    return done;
}

// False means the job did not finish within the bound and the manager was not released, so the job
// can go on using it. Without a device there is nothing to wait for.
bool ReleaseDeviceManagerAfterSubmission(std::chrono::milliseconds bound) {
    if (const PCRenderDevice* device = GetPCRenderDevice())
        if (!device->WaitForJob(std::chrono::steady_clock::now() + bound)) return false;
    if (PCDeviceManager* dm = GetDeviceManager()) dm->Release();
    return true;
}

// Everything the job draws inside the device's scene bracket: the time
// constant, the frame's lights, one shader warm-up, the ended scenes, the
// end-of-frame captures; the textures are unbound last.
void PCRenderDevice::DrawSubmittedFrame(PCDeviceManager* dm, PCRenderContext* context) {
    PCStateManager* sm = dm->StateManager();
    if (sm) {
        float time[4];
        TimeConstant(m_jobTotalTime, m_jobFrameTime, time);
        sm->SetPixelConstants(53, time, 1);
        sm->SetVertexConstants(23, time, 1);
    }
    ShaderWarmUpEntry warmUp{nullptr, 0};
    bool warmUpRuns = false;
    if (m_warmUpEnabled.load()) {
        // One entry per frame spreads the cost of warming shaders up. It is taken from the back,
        // so the shader queued last goes first, and the lock is dropped before anything is drawn.
        std::lock_guard<std::mutex> lock(m_warmUpLock);
        if (!m_warmUpQueue.empty()) {
            warmUp = m_warmUpQueue.back();
            m_warmUpQueue.pop_back();
            warmUpRuns = true;
        }
    }
    m_lightManager.PrepareFrameLights(warmUpRuns);
    if (warmUpRuns && sm && warmUp.table) {
        sm->SetDepthState(gfx::kCmpEqual, false);
        sm->SetBlendMode(0, 128);
        // Warm-up draws one triangle of layout B with the warm-up vertex shader.
        if (const PCShaderTable* vs = m_builtinTables[kWarmUpVertexTable].get())
            sm->SetVertexShader(vs->GetVertexShaderVariant(0));
        if (PCStreamDecl* decl = m_builtinDecls[kLayoutB]) decl->Apply(sm);
        sm->WarmUpShader(warmUp.table[warmUp.index], m_builtin[kWhite].get(), m_builtin[kCubeMap].get());
    }
    // The light preparation and the warm-up may have changed the bound surfaces, so the context is
    // bound again before the scenes.
    if (context) dm->SetRenderContext(context);
    if (m_jobEndedScenes) {
        m_jobEndedScenes->SortByClass(1);
        m_jobEndedScenes->DrawAll(1);
    }
    // The feedback effect keeps the finished picture for the next frame.
    if (m_postEffects && m_postEffects->Enabled()) {
        if (context) dm->SetRenderContext(context);
        m_postEffects->CaptureFrame(m_jobCapture);
    }
    if (sm)
        for (uint32_t s = 0; s < 16; ++s) sm->SetTexture(s, nullptr, 0, 0.0f);
}

// Moves each list one stage on and deletes what was in the last. A resource deferred during frame
// 1 moves to waiting at the end of frame 1, to destroying at the end of frame 2 and is deleted at
// the end of frame 3. By then EndFrame has waited for the jobs of frames 1 and 2, which could
// still have used it.
void PCRenderDevice::RotateDeferredRelease() {
    PCExternalResource* doomed = m_destroying;
    m_destroying = m_waiting;
    m_waiting = m_collecting;
    m_collecting = m_collectingTail = nullptr;
    while (doomed) {
        // The link is part of the resource, so it has to be read before the delete.
        PCExternalResource* next = doomed->DeferredReleaseLink();
        delete doomed;
        doomed = next;
    }
}

// Takes the resource over for deletion in a later frame. The link is cleared first because it
// becomes the end of the list; a resource must not be deferred twice, or the list would be cut and
// the object deleted twice.
void PCRenderDevice::DeferRelease(PCExternalResource* resource) {
    if (!resource) return;
    resource->SetDeferredReleaseLink(nullptr);
    if (m_collectingTail) m_collectingTail->SetDeferredReleaseLink(resource);
    else m_collecting = resource;
    m_collectingTail = resource;
}

// Deletes everything deferred without waiting for frames to pass. The loop runs until the lists
// are empty rather than three times, so resources that a destructor defers are covered as well.
void PCRenderDevice::FlushFrames() {
    if (PCDeviceManager* dm = GetDeviceManager()) dm->WaitForSubmission();
    // No frame reads the instances' frame copies any more.
    WalkFrameCopies(true);
    while (m_destroying || m_waiting || m_collecting) RotateDeferredRelease();
}

void PCRenderDevice::QueueShaderWarmUp(PCPixelShader* const* table, int32_t index) {
    std::lock_guard<std::mutex> lock(m_warmUpLock);
    m_warmUpQueue.push_back({table, index});
}

bool PCRenderDevice::WarmUpQueueEmpty() const {
    std::lock_guard<std::mutex> lock(m_warmUpLock);
    return m_warmUpQueue.empty();
}

size_t PCRenderDevice::WarmUpQueueSize() const {
    std::lock_guard<std::mutex> lock(m_warmUpLock);
    return m_warmUpQueue.size();
}

// Scene state.

void PCRenderDevice::SetSceneFloats(float a, float b, float c) {
    m_state.sceneFloats[0] = a;
    m_state.sceneFloats[1] = b;
    m_state.sceneFloats[2] = c;
    m_state.sceneFloats[3] = 0.0f;
}

void PCRenderDevice::SetIrradiance(const float coefficients[9][4]) {
    // During a frame the block goes into the frame heap, so the job drawing the
    // previous frame keeps reading its own; EndFrame copies it out.
    float (*block)[4] = m_environment;
    if (m_inFrame) {
        // On a full frame heap the new coefficients are dropped and the block in use stays valid.
        block = static_cast<float (*)[4]>(AllocFrame(sizeof m_environment));
        if (!block) return;
    }
    ComputeIrradianceConstants(coefficients, block);
    m_environmentInUse = block;
}

void PCRenderDevice::SetLightLists(bool colorPass, PCRenderLight* const* lights, int32_t count,
                                   PCRenderLight* const* shadowLights, int32_t shadowCount, uint32_t shadowViewMask,
                                   bool subScene) {
    m_lightManager.SetActiveLights(lights, count, shadowLights, shadowCount, shadowViewMask);
    m_colorPass = colorPass;
    // When set, DrawPrimitive and DrawNGAPrimitive put their work into the current scene's newest
    // sub-scene instead of the scene itself.
    m_subSceneLights = subScene;
}

void PCRenderDevice::SetGlobalDevice() { g_secondDevice = this; }

void PCRenderDevice::SetFogParams(float start, float end, float red, float green, float blue, bool enabled) {
    m_state.fogStart = start;
    m_state.fogEnd = end;
    m_state.fogColor[0] = red;
    m_state.fogColor[1] = green;
    m_state.fogColor[2] = blue;
    m_state.fogEnabled = enabled ? 1u : 0u;
}

void PCRenderDevice::SetDistanceOverride(float a, float b, float c) {
    m_overrideDistances[0] = std::max(0.0f, a);
    m_overrideDistances[1] = std::max(a, b);
    m_overrideDistances[2] = std::max(b, c);
    m_distanceOverride = true;
}

void PCRenderDevice::SetConstants(int32_t first, int32_t count, const float* data) {
    // The count is compared with 16 - first rather than added to it, so large values cannot
    // overflow. A first of 14 accepts at most two vectors; a call that does not fit writes nothing
    // at all.
    if (!data || first < 0 || count < 0 || first > 16 || count > 16 - first) return;
    std::memcpy(m_state.constants[first], data, sizeof(float) * 4 * static_cast<size_t>(count));
}

// Indices 0 to 6 are stored and others ignored. EndFrame clears word 0, so that one has to be set
// again in each frame.
void PCRenderDevice::SetConstantWord(int32_t index, uint32_t value) {
    if (index < 0 || index > 6) return;
    m_state.constantWords[index] = value;
}

// Memory.

void* PCRenderDevice::AllocResourceData(size_t size, uint32_t alignment, MemTag tag) {
    // The default heap serves requests up to its own alignment. A stricter one is met only by a
    // GameHeapAllocator; with another allocator the block has just the heap's usual alignment.
    // Blocks go back through FreeResourceData.
    Allocator* heap = GetDefaultAllocator();
    if (alignment > heap->GetAlignment()) {
        if (auto* game = dynamic_cast<GameHeapAllocator*>(heap)) return game->AllocAligned(alignment, size, tag);
    }
    return heap->Alloc(size, tag);
}

void PCRenderDevice::FreeResourceData(void* block) { GetDefaultAllocator()->Free(block); }

void* PCRenderDevice::AllocFrame(size_t size) { return m_currentHeap ? m_currentHeap->Alloc(size) : nullptr; }

void* PCRenderDevice::AllocFrameMemory(size_t bytes) {
    if (!m_currentHeap) return nullptr;
    return bytes ? m_currentHeap->Alloc(bytes) : m_currentHeap->Peek(1);
}


void* PCRenderDevice::AllocInternal(size_t size) {
    void* block = m_internalHeap->TryAlloc(size, kMemTagMisc);
    if (!block) FatalError("PS3RenderDevice: Internal heap is out of memory!");
    return block;
}

void PCRenderDevice::FreeInternal(void* block) { m_internalHeap->Free(block); }

CapturedModel* PCRenderDevice::CaptureModel(const Matrix4& projection) {
    if (!m_currentScene) return nullptr;
    return new (std::nothrow) CapturedModel(projection);
}

// Copies the colour surface of the context in use into a block of tightly packed rows, four bytes
// per pixel. The caller owns the block and returns it with FreeResourceData. On failure the result
// is null and both sizes are 0; they are set only once the copy is complete.
uint8_t* PCRenderDevice::CaptureBackBuffer(uint32_t& width, uint32_t& height) {
    width = height = 0;
    PCDeviceManager* dm = GetDeviceManager();
    // The job may still be drawing into the surface.
    if (dm) dm->WaitForSubmission();
    gfx::IGfxDevice* device = UsableDevice(dm);
    PCRenderContext* context = GetCurrentContext();
    gfx::IGfxSurface* surface = context && context->ColorSurface() ? context->ColorSurface()->GetD3DSurface() : nullptr;
    if (!device || !surface) return nullptr;
    const gfx::SurfaceDesc desc = surface->GetDesc();
    if (desc.width == 0 || desc.height == 0) return nullptr;
    gfx::IGfxSurface* copy = nullptr;
    if (!gfx::Succeeded(device->CreateOffscreenPlainSurface(desc.width, desc.height, gfx::kFmtA8R8G8B8,
                                                            gfx::kPoolSystemMem, &copy)) ||
        !copy)
        return nullptr;
    uint8_t* pixels = nullptr;
    gfx::LockedRect locked;
    if (gfx::Succeeded(device->GetRenderTargetData(surface, copy)) &&
        gfx::Succeeded(copy->LockRect(locked, gfx::kLockReadOnly))) {
        const size_t row = static_cast<size_t>(desc.width) * 4;
        // The locked rows may be padded, so they are copied one by one: a width of 1920 needs 7680
        // bytes per row, and the source advances by its pitch instead. A negative or shorter pitch
        // is refused.
        if (locked.bits && locked.pitch >= static_cast<int32_t>(row)) {
            pixels = static_cast<uint8_t*>(AllocResourceData(row * desc.height, 16, kMemTagMisc));
            if (pixels) {
                for (uint32_t y = 0; y < desc.height; ++y)
                    std::memcpy(pixels + row * y, static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(locked.pitch) * y, row);
                width = desc.width;
                height = desc.height;
            }
        }
        copy->UnlockRect();
    }
    copy->Release();
    return pixels;
}

// Contexts.

PCRenderContext* PCRenderDevice::GetCurrentContext() const {
    return m_overrideContext ? m_overrideContext : m_defaultContext.get();
}

// Ignored during a drawable frame, whose scenes were recorded for the present context. Null goes
// back to the default context. The caller keeps ownership, so the context must outlive its use
// here.
void PCRenderDevice::SetOverrideContext(PCRenderContext* context) {
    if (m_inFrame && !m_frameDropped) return;
    // The job reads the context in use.
    if (PCDeviceManager* dm = GetDeviceManager()) dm->WaitForSubmission();
    m_overrideContext = context;
    RebuildSizeDependentTargets();
}

void PCRenderDevice::Resize(uint32_t width, uint32_t height) {
    m_requestedWidth = std::max<uint32_t>(width, 1);
    m_requestedHeight = std::max<uint32_t>(height, 1);
    if (PCDeviceManager* dm = GetDeviceManager()) dm->WaitForSubmission();
    if (m_defaultContext) m_defaultContext->Resize(m_requestedWidth, m_requestedHeight);
    RebuildSizeDependentTargets();
}

// Outside a drawable frame and with a usable device: the post effects and
// the pool follow the colour surface of the context in use.
void PCRenderDevice::RebuildSizeDependentTargets() {
    PCRenderContext* context = GetCurrentContext();
    if (!context || !UsableDevice(GetDeviceManager())) return;
    const uint32_t width = std::max<uint32_t>(1, context->Width()), height = std::max<uint32_t>(1, context->Height());
    // An override context that fits into the present effect targets uses them as they are, which
    // avoids remaking everything on each switch. Effects of 1920x1080 serve an override of
    // 1280x720; returning to the default context always goes on to the rebuild check.
    if (m_overrideContext && m_postEffects && m_postEffects->Width() >= width && m_postEffects->Height() >= height)
        return;
    if (m_postEffects) {
        m_postEffects->ReleaseFeedbackImage();
        m_postEffects->ReleaseDownsampleTextures();
        m_postEffects->SetSize(width, height);
    }
    RebuildBufferTexturePool(context->Width(), context->Height(), m_fullScreenEffectsAllowed);
    for (PCBaseRenderTarget* t : m_registeredTargets) t->AcquireTextures();
}

// Does nothing while a set exists, so a new one needs DestroyPostEffects first. With effects
// turned off in the settings the set is still made, only disabled.
void PCRenderDevice::CreatePostEffects(uint32_t width, uint32_t height) {
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || m_postEffects) return;
    const PCDeviceManager::Settings& s = dm->CurrentSettings();
    const bool enabled = m_fullScreenEffectsAllowed && s.enableFullscreenEffects && !s.disableNonPow2Textures;
    m_postEffects = std::make_unique<PostEffectSet>(enabled, std::max<uint32_t>(1, width), std::max<uint32_t>(1, height), this);
}

void PCRenderDevice::DestroyPostEffects() {
    if (!m_postEffects) return;
    // The job may be drawing with the set's targets and shaders.
    if (PCDeviceManager* dm = GetDeviceManager()) dm->WaitForSubmission();
    m_postEffects.reset();
}

// Feeds the record to two sums: the post effects take all of it and the current scene only its
// scene part. BeginScene resets the effects' sums, so records must be submitted after the scene is
// opened.
void PCRenderDevice::SubmitLight(const EnvironmentRecord& record, float weight) {
    if (!env::UsableWeight(weight)) return;
    if (m_postEffects) {
        const PCDeviceManager* dm = GetDeviceManager();
        const bool dof = dm && dm->CurrentSettings().enableDepthOfField && dm->CurrentSettings().enableFullscreenEffects;
        m_postEffects->Accumulate(record, weight, dof);
    }
    if (m_currentScene) m_currentScene->m_environment.Accumulate(record.scene, weight);
}

void PCRenderDevice::ProjectLightsToSH(const SHLight* lights, int32_t count, const float ambient[4], float out[9][4]) {
    qel::ProjectLightsToSH(lights, count, ambient, out);
}


// Scenes.

PCScene* PCRenderDevice::TargetOwner(const PCBaseRenderTarget* target) const {
    if (!target) return nullptr;
    // Searched from the newest entry, because one target can be drawn by several scenes in a frame
    // and the latest one counts.
    for (auto it = m_targetOwners.rbegin(); it != m_targetOwners.rend(); ++it)
        if (it->target == target) return it->scene;
    return nullptr;
}

// Builds a scene in frame memory, so it is never deleted and its pointer dies with the heap.
// Returns null when the heap is full, before anything is counted or registered. A scene with a
// target becomes that target's owner, which FileScene looks up later.
PCScene* PCRenderDevice::NewScene(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                                  PCBaseRenderTarget* depthSource) {
    void* memory = AllocFrame(sizeof(PCScene));
    if (!memory) return nullptr;
    RenderViewDesc copy = view;
    // Forces the last column to 0, 0, 0, 1 in a copy, so the caller's camera is not changed.
    copy.camera.m[0][3] = copy.camera.m[1][3] = copy.camera.m[2][3] = 0.0f;
    copy.camera.m[3][3] = 1.0f;
    auto* scene = new (memory) PCScene(this, m_sceneCount, copy, target, colorSource, depthSource);
    ++m_sceneCount;
    m_inScene = true;
    if (target) m_targetOwners.push_back({target, scene});
    return scene;
}

// Opens a scene and makes it current. The result says whether the view is orthographic, not
// whether the call worked: a refused scene returns false too. Each call adds one entry to
// m_openRefused and must be matched by one EndScene. With scenes A and B open and C refused, the
// next EndScene only removes C's entry and B stays current.
bool PCRenderDevice::BeginScene(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                                PCBaseRenderTarget* depthSource) {
    // A scene that cannot be held (a full stack or a full frame heap) is refused:
    // the current scene stays current and the matching EndScene does nothing.
    PCScene* scene = nullptr;
    if (!m_currentScene || m_sceneDepth < kSceneStackDepth) scene = NewScene(view, target, colorSource, depthSource);
    if (!scene) {
        QEL_DPRINTF(g_dcRender, "BeginScene refused: %s\n", m_currentScene ? "scene stack or frame heap full" : "frame heap full");
        m_openRefused.push_back(true);
        return false;
    }
    m_openRefused.push_back(false);
    ++pendingPass;
    if (m_currentScene) {
        // The suspended scene keeps its settings for EndScene to restore. m_state itself is not
        // reset, so the inner scene starts with the outer one's values.
        m_currentScene->m_state = m_state;
        m_sceneStack[m_sceneDepth++] = m_currentScene;
    }
    m_currentScene = scene;
    if (!target && !m_mainScene) m_mainScene = scene;
    m_lightManager.BeginScene(scene);
    if (m_postEffects && UsableDevice(GetDeviceManager())) m_postEffects->ResetAccumulators();
    const bool orthographic = scene->m_view.IsOrthographic();
    m_flatView = orthographic;
    return orthographic;
}

// Attaches a scene to the current one without making it current. It has no entry in m_openRefused
// and must not get an EndScene of its own; the parent's EndScene closes it.
bool PCRenderDevice::BeginSubScene(const RenderViewDesc& view, PCBaseRenderTarget* target, PCBaseRenderTarget* colorSource,
                                   PCBaseRenderTarget* depthSource) {
    PCScene* parent = m_currentScene;
    if (!parent) return false;
    PCScene* scene = NewScene(view, target, colorSource, depthSource);
    if (!scene) return false;
    scene->m_parent = parent;
    // In a sub-scene this field is the link to the next older sibling, while in the parent it is
    // the head of the list. After adding S1 and S2 the parent points to S2, S2 to S1, and S1 to
    // null.
    scene->m_firstSubScene = parent->m_firstSubScene;
    scene->m_newestSubScene = true;
    if (parent->m_firstSubScene) parent->m_firstSubScene->m_newestSubScene = false;
    parent->m_firstSubScene = scene;
    m_lightManager.BeginScene(scene);
    return scene->m_view.IsOrthographic();
}

PCBaseRenderTarget* PCRenderDevice::GetSceneRenderTarget() const { return m_currentScene ? m_currentScene->m_target : nullptr; }

PCColorSurface* PCRenderDevice::GetSceneColorSurface() const {
    if (!m_currentScene) return nullptr;
    if (m_currentScene->m_target) return m_currentScene->m_target->GetColorSurface();
    PCRenderContext* context = GetCurrentContext();
    return context ? context->ColorSurface() : nullptr;
}

PCDepthSurface* PCRenderDevice::GetSceneDepthSurface() const {
    if (!m_currentScene) return nullptr;
    if (m_currentScene->m_target) return m_currentScene->m_target->GetDepthSurface();
    PCRenderContext* context = GetCurrentContext();
    return context ? context->DepthSurface() : nullptr;
}

const RenderViewDesc* PCRenderDevice::GetViewParams() const {
    return m_currentScene ? &m_currentScene->m_view : nullptr;
}

// Pending lines are flushed first so that they still join a scene before it is filed. Effects and
// light closing apply to top-level scenes alone. FileScene reads m_lastEndedScene as the scene
// that ended before this one, so the field may change only after that call.
void PCRenderDevice::CloseScene(PCScene* scene) {
    FlushLineBatch();
    if (!scene->m_parent && m_postEffects) m_postEffects->SubmitEffects(scene->m_lists[6], scene);
    if (!scene->m_parent) m_lightManager.EndScene(scene);
    scene->m_state = m_state;
    FileScene(scene);
    m_lastEndedScene = scene;
}

void PCRenderDevice::EndScene() {
    if (m_openRefused.empty()) return;
    const bool refused = m_openRefused.back();
    // The entry is removed even for a refused scene, which keeps begins and ends paired.
    m_openRefused.pop_back();
    PCScene* scene = m_currentScene;
    if (refused || !scene) return;
    if (scene->m_firstSubScene && !scene->m_parent) {
        // Sub-scenes are closed newest first and before their parent. Each one is made current
        // meanwhile, because FlushLineBatch adds to the current scene.
        for (PCScene* sub = scene->m_firstSubScene; sub; sub = sub->m_firstSubScene) {
            m_currentScene = sub;
            CloseScene(sub);
        }
        m_currentScene = scene;
    }
    CloseScene(scene);
    if (m_sceneDepth > 0) {
        m_currentScene = m_sceneStack[--m_sceneDepth];
        m_state = m_currentScene->m_state;
    } else {
        m_currentScene = nullptr;
        m_inScene = false;
    }
}

// Decides when the job draws a scene. One that takes its depth from a target whose scene is still
// suspended on the stack becomes that scene's child. Scenes without a target and sub-scenes go to
// the frame's list. Another scene with a target follows the previously ended one into the same
// owner if that was nested, and otherwise joins the frame's list too.
void PCRenderDevice::FileScene(PCScene* scene) {
    PCScene* owner = TargetOwner(scene->m_depthSource);
    bool suspended = false;
    for (int32_t i = 0; owner && i < m_sceneDepth; ++i) suspended |= m_sceneStack[i] == owner;
    if (suspended) {
        owner->m_childScenes.Append(scene);
        scene->m_nestedIn = owner;
    } else if (!scene->m_target || scene->m_parent) {
        if (m_endedScenes) m_endedScenes->Append(scene);
    } else if (m_lastEndedScene && m_lastEndedScene->m_nestedIn) {
        m_lastEndedScene->m_nestedIn->m_childScenes.Append(scene);
    } else if (m_endedScenes) {
        m_endedScenes->Append(scene);
    }
}

void PCRenderDevice::ProjectPoint(float point[4]) const {
    if (m_currentScene) m_currentScene->ProjectPoint(point);
}

// Transforms the points at once and collects them, so many small calls with equal flags become one
// primitive. Two points make a line. A call longer than kLineBatch is cut into runs; outside a
// drawable frame nothing is recorded.
void PCRenderDevice::DrawLines(const Matrix4& matrix, const LinePoint* points, int32_t lineCount, uint32_t flags) {
    if (!m_inFrame || m_frameDropped || !points || lineCount <= 0) return;
    // Sets both kind bits, which is kPrimKindLines (3) shifted by kPrimKindShift (16).
    flags |= 0x30000u;
    while (lineCount > 0) {
        const int32_t run = std::min(lineCount, kLineBatch);
        // A batch holds one set of flags, and a run is never split across two batches: if it does
        // not fit behind the pending lines, those go out first.
        if (m_lineCount > 0 && (flags != m_lineFlags || m_lineCount + run > kLineBatch)) FlushLineBatch();
        m_lineFlags = flags;
        // Each line takes two vertices of four floats, so with 5 lines pending the next one starts
        // at float 40.
        float* out = &m_lineVertices[static_cast<size_t>(m_lineCount) * 2 * kLineVertexFloats];
        for (int32_t i = 0; i < run * 2; ++i) {
            const LinePoint& p = points[i];
            for (int c = 0; c < 3; ++c)
                out[c] = p.x * matrix.m[0][c] + p.y * matrix.m[1][c] + p.z * matrix.m[2][c] + matrix.m[3][c];
            // The colour's bits are copied unchanged into the float slot; assigning the integer
            // would convert its value.
            std::memcpy(&out[3], &p.color, sizeof(uint32_t));
            out += kLineVertexFloats;
        }
        m_lineCount += run;
        points += 2 * run;
        lineCount -= run;
    }
}

// Turns the pending lines into one primitive of the current scene. The batch is emptied before the
// checks, so without a scene, or with a full frame heap, the lines are discarded rather than
// carried over.
void PCRenderDevice::FlushLineBatch() {
    if (m_lineCount == 0) return;
    const int32_t count = m_lineCount;
    const uint32_t flags = m_lineFlags;
    m_lineCount = 0;
    m_lineFlags = 0xFFFFFFFFu;
    if (!m_currentScene) return;
    // Lines are a 3D primitive of layout B (no texture coordinates) with the
    // vertex-colour variant of the primitive vertex table, through the
    // scene's matrices unless the points are already in screen space.
    const PCShaderTable* table = m_builtinTables[kPrimitiveVertexTable].get();
    // This gives variant 5 with the scene's matrices and 4 without. Bit 2, the texture
    // coordinates, stays off because layout B has none.
    const uint32_t variant = ((flags & kPrimNoMatrix) ? 0u : 1u) | 4u;
    PCVertexShader* shader = table ? table->GetVertexShaderVariant(variant) : nullptr;
    void* memory = AllocFrame(sizeof(PCPrimitive), alignof(PCPrimitive));
    if (!memory) return;
    new (memory) PCPrimitive(this, m_currentScene, Matrix4{}, nullptr, m_lineVertices.get(), count, flags, 0.0f,
                             shader, m_builtinDecls[kLayoutB], kLineVertexFloats * sizeof(float));
}

void PCRenderDevice::CreateBuiltinTextures() {
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t black[4] = {0, 0, 0, 0};
    const uint8_t normal[4] = {0xFF, 0x80, 0x80, 0x80};
    uint8_t cube[24];
    std::memset(cube, 0xFF, sizeof cube);
    const std::vector<uint8_t> blobs[kBuiltinCount] = {
        BuiltinBlob(white, 4, 0), BuiltinBlob(black, 4, 0), BuiltinBlob(normal, 4, 0),
        BuiltinBlob(cube, sizeof cube, kTextureFlagCube)};
    for (int i = 0; i < kBuiltinCount; ++i) {
        m_builtin[i] = std::make_unique<PCTexture>();
        // The blobs live only until this function returns, so each texture is resolved right after
        // it receives its data.
        m_builtin[i]->ReceiveData(blobs[i].data(), static_cast<uint32_t>(blobs[i].size()), 0);
        m_builtin[i]->Resolve();
    }
}

PCRenderContext* PCRenderDevice::CreateRenderContext(void* window, uint32_t width, uint32_t height, uint32_t flags) {
    if (!GetDeviceManager()) return nullptr;
    return new PCRenderContext(window, width, height, flags);
}

// A transient target lives in frame memory: the caller must not delete it, and its destructor is
// run when the frame's targets are released. The persistent flag is removed because such a target
// cannot outlast its frame. Any other target is an ordinary heap object that the caller owns.
IRenderTarget* PCRenderDevice::CreateRenderTarget(uint32_t width, uint32_t height, uint32_t flags) {
    if (flags & kRenderTargetTransient) {
        void* memory = AllocFrame(sizeof(PCTransientRenderTarget), alignof(PCTransientRenderTarget));
        if (!memory) return nullptr;
        return new (memory) PCTransientRenderTarget(this, width, height, flags & ~kRenderTargetPersistent);
    }
    return new PCRenderTarget(this, width, height, flags);
}

void PCRenderDevice::UnregisterTarget(PCBaseRenderTarget* target) {
    m_registeredTargets.erase(std::remove(m_registeredTargets.begin(), m_registeredTargets.end(), target),
                              m_registeredTargets.end());
}

// Called from both threads. The job adds to its own list, which it releases itself, so the two
// threads do not change the same vector.
void PCRenderDevice::AddFrameTarget(PCBaseRenderTarget* target) {
    if (m_submitThread.load(std::memory_order_relaxed) == std::this_thread::get_id()) m_jobFrameTargets.push_back(target);
    else m_frameTargets.push_back(target);
}

void PCRenderDevice::ForgetFrameTarget(PCBaseRenderTarget* target) {
    // The job ends its transient targets itself; the game thread's list is not its to touch.
    std::vector<PCBaseRenderTarget*>& list =
        m_submitThread.load(std::memory_order_relaxed) == std::this_thread::get_id() ? m_jobFrameTargets : m_frameTargets;
    list.erase(std::remove(list.begin(), list.end(), target), list.end());
}

void PCRenderDevice::ReleaseFrameTargets() {
    std::vector<PCBaseRenderTarget*> targets;
    // Working on a swapped-out copy keeps the loops valid if a target changes m_frameTargets while
    // it lets go. The textures of all targets are given back before any target is destroyed.
    targets.swap(m_frameTargets);
    for (PCBaseRenderTarget* t : targets) t->GiveBackTextures();
    // Transient targets end with their frame: nothing else refers to them.
    for (PCBaseRenderTarget* t : targets)
        if (t->Flags() & kRenderTargetTransient) t->~PCBaseRenderTarget();
}

// Remakes the pool when its size or one of the compared settings has changed, and otherwise leaves
// it and the textures in use alone. The textures most frames need are created here in advance
// instead of at their first use.
void PCRenderDevice::RebuildBufferTexturePool(uint32_t width, uint32_t height, bool effectsAllowed) {
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm) return;
    const PCDeviceManager::Settings& s = dm->CurrentSettings();
    PoolShape shape;
    shape.width = width;
    shape.height = height;
    shape.antiAliasing = s.antiAliasing != 0;
    shape.reflection = s.enableReflection != 0;
    shape.depthOfField = effectsAllowed && s.enableDepthOfField;
    shape.effects = effectsAllowed && s.enableFullscreenEffects;
    shape.built = true;
    const PoolShape& old = m_poolShape;
    if (old.built && old.width == width && old.height == height && old.antiAliasing == shape.antiAliasing &&
        old.effects == shape.effects && old.reflection == shape.reflection)
        return;
    // Noted before the release, which takes the textures from every registered target; only those
    // that had some take new ones at the end.
    std::vector<PCBaseRenderTarget*> holding;
    for (PCBaseRenderTarget* t : m_registeredTargets)
        if (t->HoldsTextures()) holding.push_back(t);
    ReleaseBufferTexturePool();
    m_poolShape = shape;
    m_pool.SetSize(width, height);
    // Take and give back, so that the textures wait in the free lists.
    std::vector<PCBufferTexture*> taken;
    const int full = shape.depthOfField ? 2 : 1;
    // All are taken before the first is given back, or the pool could hand out the same texture
    // again. At 1920x1080 with depth of field and effects this leaves two full-size textures and
    // four of 960x540.
    for (int i = 0; i < full; ++i)
        taken.push_back(m_pool.AcquireBufferTexture(width, height, gfx::kFmtA8R8G8B8, kTextureRenderTarget));
    if (shape.effects)
        for (int i = 0; i < 4; ++i)
            taken.push_back(m_pool.AcquireBufferTexture(width / 2, height / 2, gfx::kFmtA8R8G8B8, kTextureRenderTarget));
    for (PCBufferTexture* t : taken) t->Destroy();
    if (shape.reflection) m_pool.AcquireDepthSurface(std::max(1u, width / 2), std::max(1u, height / 2));
    for (PCBaseRenderTarget* t : holding) t->AcquireTextures();
}

void PCRenderDevice::ReleaseBufferTexturePool() {
    // Anything still holding a pooled texture lets it go first.
    if (m_postEffects) m_postEffects->ReleaseFeedbackImage();
    for (PCBaseRenderTarget* t : m_registeredTargets) t->GiveBackTextures();
    ReleaseFrameTargets();
    if (m_defaultContext) m_defaultContext->ReleaseSceneColorTexture();
    if (m_overrideContext) m_overrideContext->ReleaseSceneColorTexture();
    m_pool.Clear();
}

PCRenderImage* PCRenderDevice::CreateRenderImage() { return new PCRenderImage(this); }

PCTexture* PCRenderDevice::CreateTexture() { return new PCTexture(); }

PCRenderTerrain* PCRenderDevice::CreateTerrain(uint32_t size) { return new PCRenderTerrain(this, size); }

PCRenderModel* PCRenderDevice::CreateRenderModel(uint32_t size) { return new PCRenderModel(this, size); }

PCRenderModelInstance* PCRenderDevice::CreateModelInstance(PCRenderModel* model) {
    return new PCRenderModelInstance(model, this);
}

// Puts the instance at the head of the list and returns the former head, which is null for the
// first one.
PCRenderModelInstance* PCRenderDevice::LinkCapturedModel(PCRenderModelInstance* instance) {
    PCRenderModelInstance* previous = m_frameCopies;
    instance->SetNextFrameCopy(previous);
    m_frameCopies = instance;
    return previous;
}

void PCRenderDevice::RemoveFrameCopy(PCRenderModelInstance* instance) {
    // Walks the links rather than the instances, so the head needs no case of its own. An instance
    // that is not in the list changes nothing.
    for (PCRenderModelInstance** at = &m_frameCopies; *at; at = &(*at)->NextFrameCopyLink()) {
        if (*at == instance) {
            *at = instance->NextFrameCopy();
            return;
        }
    }
}

// RefreshFrameCopy decides whether an instance stays. On false its link is taken out and at does
// not move, so the successor is examined next.
void PCRenderDevice::WalkFrameCopies(bool flushAll) {
    PCRenderModelInstance** at = &m_frameCopies;
    while (PCRenderModelInstance* instance = *at) {
        if (instance->RefreshFrameCopy(flushAll)) {
            at = &instance->NextFrameCopyLink();
        } else {
            *at = instance->NextFrameCopy();
        }
    }
}

PCPixelShader* PCRenderDevice::PrimitivePixelShader() const {
    const PCShaderTable* table = m_builtinTables[kPrimitivePixelTable].get();
    return table ? table->GetPixelShaderVariant(0) : nullptr;
}

// Records one primitive in frame memory; its constructor copies the vertices, so the caller's
// array can be reused at once. Null means nothing was recorded. The returned object belongs to the
// frame and must not be deleted or kept.
PCPrimitive* PCRenderDevice::DrawPrimitive(const Matrix4& world, const PCTexture* texture,
                                           const PrimitiveVertex* vertices, int32_t primitiveCount, uint32_t flags,
                                           float depth) {
    if (skipModels || !m_inFrame || m_frameDropped || !m_currentScene) return nullptr;
    PCScene* scene = m_currentScene;
    if (scene->m_firstSubScene && m_subSceneLights) scene = scene->m_firstSubScene;
    const PCShaderTable* table = m_builtinTables[kPrimitiveVertexTable].get();
    // Layout A always carries texture coordinates and colour, so the
    // variant always passes both on (bits 1 and 2 of the table); the matrix
    // and the environment lighting follow the flags.
    const uint32_t variant = ((flags & kPrimNoMatrix) ? 0u : 1u) | 2u | 4u | ((flags & kPrimEnvironment) ? 8u : 0u);
    PCVertexShader* shader = table ? table->GetVertexShaderVariant(variant) : nullptr;
    void* memory = AllocFrame(sizeof(PCPrimitive), alignof(PCPrimitive));
    if (!memory) return nullptr;
    ++frameDrawCount;
    return new (memory) PCPrimitive(this, scene, world, texture, vertices, primitiveCount, flags, depth, shader,
                                    m_builtinDecls[kLayoutA], sizeof(PrimitiveVertex));
}

PCNGAPrimitive* PCRenderDevice::DrawNGAPrimitive(const Matrix4& world, const void* vertices, const VertexLayout* format,
                                                 int32_t primitiveCount, uint32_t flags, PCMaterial* material,
                                                 const NGAPrimitiveParams* params, float depth, float depthScale) {
    if (!m_inFrame || m_frameDropped || !m_currentScene) return nullptr;
    PCScene* scene = m_currentScene;
    // The list head is the newest sub-scene, so with several of them the last one opened receives
    // the primitive.
    if (scene->m_firstSubScene && m_subSceneLights) scene = scene->m_firstSubScene;
    void* memory = AllocFrame(sizeof(PCNGAPrimitive), alignof(PCNGAPrimitive));
    if (!memory) return nullptr;
    ++frameDrawCount;
    return new (memory) PCNGAPrimitive(this, scene, world, vertices, format, primitiveCount, flags, material, params,
                                       depth, depthScale);
}

PCWaterSurface* PCRenderDevice::CreateWaterSurface(const float size[4], float damping, float speed,
                                                   float disturbanceScale) {
    return new (std::nothrow) PCWaterSurface(this, size, damping, speed, disturbanceScale);
}

// Links the record at the front, so the job steps the newest first. The record itself is not
// copied and must come from frame memory or live until the job has run.
void PCRenderDevice::QueueWaterRecord(WaterDisturbanceRecord* record) {
    if (!record) return;
    record->next = m_waterRecords;
    m_waterRecords = record;
}

// On the job: the ripples drawn this frame are stepped before any scene samples them.
void PCRenderDevice::SimulateWater() {
    WaterDisturbanceRecord* records = m_jobWaterRecords;
    m_jobWaterRecords = nullptr;
    for (WaterDisturbanceRecord* r = records; r; r = r->next)
        if (r->surface) r->surface->Simulate(*r, m_jobTotalTime);
}

PCLightResource* PCRenderDevice::CreateLightResource(const LightDataRecord& record) {
    auto* resource = new (std::nothrow) PCLightResource();
    if (!resource) return nullptr;
    // The data is handed over and resolved before the call returns, while the caller's record is
    // still there.
    resource->ReceiveData(reinterpret_cast<const uint8_t*>(&record), sizeof record, 0);
    resource->Resolve();
    return resource;
}

PCRenderLight* PCRenderDevice::CreateRenderLight(ILightResource* resource) {
    // Only the device's own resources make render lights.
    auto* own = dynamic_cast<PCLightResource*>(resource);
    if (own == nullptr) return nullptr;
    return new (std::nothrow) PCRenderLight(this, own);
}

// Runs on the job's thread at the end of Submit, or on the game thread when a frame has no job.
// The list is swapped out first for the same reason as in ReleaseFrameTargets.
void PCRenderDevice::ReleaseJobFrameTargets() {
    std::vector<PCBaseRenderTarget*> targets;
    targets.swap(m_jobFrameTargets);
    for (PCBaseRenderTarget* t : targets) t->GiveBackTextures();
    for (PCBaseRenderTarget* t : targets)
        if (t->Flags() & kRenderTargetTransient) t->~PCBaseRenderTarget();
}

void PCRenderDevice::EndCapture() {
    if (m_postEffects) m_postEffects->EndCapture();
}

// The one device object, made on the first call and kept until the program ends. It exists without
// being started, so callers cannot take a reference as a sign that Startup has run.
PCRenderDevice& GetRenderDevice() {
    static PCRenderDevice device;
    return device;
}

}  // namespace qel
