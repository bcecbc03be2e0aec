#include "render/backend/pc_render_device.h"

#include <algorithm>
#include <cstring>

#include "render/backend/formats/texture_format.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_image.h"
#include "render/backend/pc_render_target.h"

namespace qel {

// The device's place on the device-owned resource list: the pool is prepared
// for the back buffer and persistent targets take their textures again when
// a device is made; every target gives its textures back when it goes.
class PCRenderDevice::DeviceHooks final : public PCInternalResource {
public:
    explicit DeviceHooks(PCRenderDevice* device) : m_device(device) { CreateIfDeviceReady(); }
    bool OnCreateDevice() override {
        PCDeviceManager* dm = GetDeviceManager();
        if (!dm || dm->State() != PCDeviceManager::kStateRunning) return true;
        const gfx::PresentParameters& pp = dm->PresentParameters();
        m_device->RebuildBufferTexturePool(pp.backBufferWidth, pp.backBufferHeight, m_device->m_effectsAllowed);
        for (PCBaseRenderTarget* t : m_device->m_registeredTargets) t->AcquireTextures();
        return dm->State() == PCDeviceManager::kStateRunning;
    }
    void OnDestroyDevice() override {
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
    std::vector<uint8_t> blob(kTextureHeaderSize + texelBytes);
    StoreTextureHeader(blob.data(), h);
    std::memcpy(blob.data() + kTextureHeaderSize, texels, texelBytes);
    return blob;
}

}  // namespace

PCRenderDevice::PCRenderDevice() {
    m_frameTargets.reserve(64);
    m_registeredTargets.reserve(64);
}

PCRenderDevice::~PCRenderDevice() = default;

bool PCRenderDevice::Startup(void* window, uint32_t width, uint32_t height, bool effectsAllowed) {
    if (m_started) return true;
    if (!GetDeviceManager()) return false;
    m_effectsAllowed = effectsAllowed;
    m_started = true;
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
    for (int i = 0; i < 2; ++i) m_builtinDecls[i] = m_streamDecls->GetStreamDecl(m_layouts[i]);
    m_hooks = std::make_unique<DeviceHooks>(this);
    m_defaultContext = std::make_unique<PCRenderContext>(window, width, height, 1);
    return true;
}

void PCRenderDevice::Shutdown() {
    if (!m_started) return;
    ReleaseFrameTargets();
    for (PCBaseRenderTarget* t : m_registeredTargets) t->GiveBackTextures();
    m_overrideContext = nullptr;
    m_defaultContext.reset();
    for (auto& t : m_builtin) t.reset();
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
    m_started = false;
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
        m_builtin[i]->ReceiveData(blobs[i].data(), static_cast<uint32_t>(blobs[i].size()), 0);
        m_builtin[i]->Resolve();
    }
}

void PCRenderDevice::BeginFrame() {
    ReleaseFrameTargets();
    ++m_frameNumber;
    m_heap = m_heap == &m_heapA ? &m_heapB : &m_heapA;
    m_heap->Reset();
    // The other pool set: what it held was drawn two frames ago.
    m_poolIndex ^= 1;
    if (m_vertexPools[m_poolIndex]) m_vertexPools[m_poolIndex]->NextFrame();
    if (m_indexPools[m_poolIndex]) m_indexPools[m_poolIndex]->NextFrame();
}

void* PCRenderDevice::AllocFrame(size_t size, size_t alignment) { return m_heap->Alloc(size, alignment); }

PCRenderContext* PCRenderDevice::CreateRenderContext(void* window, uint32_t width, uint32_t height, uint32_t flags) {
    if (!GetDeviceManager()) return nullptr;
    return new PCRenderContext(window, width, height, flags);
}

void PCRenderDevice::SetOverrideContext(PCRenderContext* context) { m_overrideContext = context; }

PCRenderContext* PCRenderDevice::ContextInUse() const {
    return m_overrideContext ? m_overrideContext : m_defaultContext.get();
}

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

void PCRenderDevice::ForgetFrameTarget(PCBaseRenderTarget* target) {
    m_frameTargets.erase(std::remove(m_frameTargets.begin(), m_frameTargets.end(), target), m_frameTargets.end());
}

void PCRenderDevice::ReleaseFrameTargets() {
    std::vector<PCBaseRenderTarget*> targets;
    targets.swap(m_frameTargets);
    for (PCBaseRenderTarget* t : targets) t->GiveBackTextures();
    // Transient targets end with their frame: nothing else refers to them.
    for (PCBaseRenderTarget* t : targets)
        if (t->Flags() & kRenderTargetTransient) t->~PCBaseRenderTarget();
}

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
    std::vector<PCBaseRenderTarget*> holding;
    for (PCBaseRenderTarget* t : m_registeredTargets)
        if (t->HoldsTextures()) holding.push_back(t);
    ReleaseBufferTexturePool();
    m_poolShape = shape;
    m_pool.SetSize(width, height);
    // Take and give back, so that the textures wait in the free lists.
    std::vector<PCBufferTexture*> taken;
    const int full = shape.depthOfField ? 2 : 1;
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
    for (PCBaseRenderTarget* t : m_registeredTargets) t->GiveBackTextures();
    ReleaseFrameTargets();
    if (m_defaultContext) m_defaultContext->ReleaseSceneColorTexture();
    if (m_overrideContext) m_overrideContext->ReleaseSceneColorTexture();
    m_pool.Clear();
}

PCRenderImage* PCRenderDevice::CreateRenderImage() { return new PCRenderImage(this); }

void PCRenderDevice::DrawPrimitive(const PCBaseTexture* texture, const QuadVertex* vertices, uint32_t primitiveCount,
                                   uint32_t flags) {
    m_lastPrimitive.texture = texture;
    std::copy(vertices, vertices + 4, m_lastPrimitive.vertices);
    m_lastPrimitive.primitiveCount = primitiveCount;
    m_lastPrimitive.flags = flags;
    ++m_lastPrimitive.calls;
}

PCRenderDevice& GetRenderDevice() {
    static PCRenderDevice device;
    return device;
}

}  // namespace qel
