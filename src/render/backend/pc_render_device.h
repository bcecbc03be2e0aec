// The render device: the renderer's one entry point for the rest of the
// engine. This form holds what textures, surfaces, targets, contexts and
// matrix states need of it: the frame counter and the two frame heaps, the
// default and override render contexts, the buffer texture pool, the lists of
// render targets, the four built-in textures and the primitive path that
// render images draw through, the static and per-frame geometry pools, the
// stream declarations and the built-in vertex layouts. Frame submission, scenes and the resource
// factories join it with the frame-submission work.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "render/backend/buffer_texture_pool.h"
#include "render/backend/frame_heap.h"
#include "render/backend/pc_buffer_pools.h"
#include "render/backend/pc_stream_decl.h"
#include "render/backend/vertex_layout.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_texture.h"

namespace qel {

class PCBaseRenderTarget;
class PCRenderContext;
class PCRenderImage;
class IRenderTarget;

// Render target flags.
enum RenderTargetFlags : uint32_t {
    kRenderTargetColor = 0x1,
    kRenderTargetDepth = 0x2,       // a depth texture
    kRenderTargetPersistent = 0x8,  // textures held from construction
    kRenderTargetPercent = 0x10,    // width and height are percent of the render context
    kRenderTargetTransient = 0x20,  // made in the frame heap; never persistent
};

// One vertex of the shared screen quad: position, A8R8G8B8 colour, texcoord.
struct QuadVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

class PCRenderDevice {
public:
    static constexpr uint32_t kFrameHeapSize = 5242880;

    PCRenderDevice();
    ~PCRenderDevice();

    // The shell's words.
    int32_t presentMode = 0;
    int32_t frameMode = 0;
    // Raised while the device is inside its present: the pump then leaves the
    // device check alone.
    uint8_t inPresent = 0;

    // Makes the device-side parts (built-in textures, buffer texture pool,
    // the default render context on `window`) once the device manager has a
    // device; Shutdown releases them. False when there is no device manager.
    bool Startup(void* window, uint32_t width, uint32_t height, bool effectsAllowed);
    void Shutdown();
    bool IsStarted() const { return m_started; }

    // The shader-usage list of the level about to play (null: none). Shaders
    // are still created on first use; the list's size is kept for the
    // diagnostics.
    void PrecreateShaders(const void* list, size_t size) { m_precreateListSize = list != nullptr ? size : 0; }
    size_t PrecreateListSize() const { return m_precreateListSize; }

    // Frames. BeginFrame switches and empties the frame heap, counts the
    // frame and gives back the textures of the targets bound last frame.
    void BeginFrame();
    uint32_t GetFrameNumber() const { return m_frameNumber; }
    // Frame memory (16-byte aligned); null when the frame heap is full.
    void* AllocFrame(size_t size, size_t alignment = 16);

    // Render contexts.
    PCRenderContext* CreateRenderContext(void* window, uint32_t width, uint32_t height, uint32_t flags);
    PCRenderContext* DefaultContext() const { return m_defaultContext.get(); }
    void SetOverrideContext(PCRenderContext* context);
    // The override context when set, else the default one.
    PCRenderContext* ContextInUse() const;

    // Render targets. Transient targets (flag 0x20) live in the frame heap
    // (null when it is full) and lose flag 0x8.
    IRenderTarget* CreateRenderTarget(uint32_t width, uint32_t height, uint32_t flags);
    void AddFrameTarget(PCBaseRenderTarget* target) { m_frameTargets.push_back(target); }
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
    // The primitive path: one screen quad with a texture. The drawables of
    // the primitive path do not exist yet, so the last call is only kept.
    struct PrimitiveCall {
        const PCBaseTexture* texture = nullptr;
        QuadVertex vertices[4] = {};
        uint32_t primitiveCount = 0;
        uint32_t flags = 0;
        uint32_t calls = 0;
    };
    void DrawPrimitive(const PCBaseTexture* texture, const QuadVertex* vertices, uint32_t primitiveCount,
                       uint32_t flags);
    const PrimitiveCall& LastPrimitive() const { return m_lastPrimitive; }
    // The shared screen quad that render images fill.
    QuadVertex* QuadVertices() { return m_quad; }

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

private:
    class DeviceHooks;
    void CreateBuiltinTextures();

    bool m_started = false;
    size_t m_precreateListSize = 0;
    bool m_effectsAllowed = false;
    uint32_t m_frameNumber = 0;
    FrameHeap m_heapA{kFrameHeapSize, false, "RenderDevice"};
    FrameHeap m_heapB{kFrameHeapSize, false, "RenderDevice"};
    FrameHeap* m_heap = &m_heapA;
    std::unique_ptr<PCRenderContext> m_defaultContext;
    PCRenderContext* m_overrideContext = nullptr;
    std::vector<PCBaseRenderTarget*> m_frameTargets;
    std::vector<PCBaseRenderTarget*> m_registeredTargets;
    BufferTexturePool m_pool;
    struct PoolShape {
        uint32_t width = 0, height = 0;
        bool antiAliasing = false, effects = false, reflection = false, depthOfField = false;
        bool built = false;
    } m_poolShape;
    std::unique_ptr<PCTexture> m_builtin[kBuiltinCount];
    std::unique_ptr<DeviceHooks> m_hooks;
    PrimitiveCall m_lastPrimitive;
    std::unique_ptr<PCStaticPool> m_staticPool;
    std::unique_ptr<PCVertexBufferMemPool> m_vertexPools[2];
    std::unique_ptr<PCIndexPool> m_indexPools[2];
    uint32_t m_poolIndex = 0;
    std::unique_ptr<PCStreamDeclCache> m_streamDecls;
    VertexLayout* m_layouts[4] = {};
    PCStreamDecl* m_builtinDecls[2] = {};
    QuadVertex m_quad[4] = {};
};

PCRenderDevice& GetRenderDevice();

}  // namespace qel
