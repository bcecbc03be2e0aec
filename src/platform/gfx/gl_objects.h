// The OpenGL backend's objects, shared by its three parts: the device
// (contexts, presenting, drawing, the system object: gl_gfx.cpp), the
// resources it makes (formats, surfaces, textures, buffers, shaders:
// gl_resources.cpp) and its pipeline state (gl_state.cpp). Only those files
// include this header.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <mojoshader.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "platform/gfx/gfx_backend.h"

namespace qel::gfx::gl {

// ---------------------------------------------------------------------------
// Contexts

struct EglContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

// A surfaceless EGL context (3.3 compatibility); false when none can be made.
bool MakeEglContext(EglContext& out);

// ---------------------------------------------------------------------------
// Formats

struct GlFormat {
    GLenum internal = 0, format = 0, type = 0;
    uint32_t bytesPerPixel = 4;
    bool compressed = false;
    bool depth = false;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

// False for a format the backend does not know.
bool LookupFormat(uint32_t f, GlFormat& g);
// Bytes of one row of a level (compressed formats count 4x4 blocks) and its rows.
uint32_t LevelPitch(const GlFormat& g, uint32_t width);
uint32_t LevelRows(const GlFormat& g, uint32_t height);
// A D3DCOLOR (A8R8G8B8) as four floats, red first.
void ArgbToFloats(uint32_t c, float* out);

// ---------------------------------------------------------------------------
// Objects

class GlDevice;

// The context and its lock, shared by the device and every object made from
// it, so that an object released after its device still finds the context.
struct GlCore {
    std::recursive_mutex lock;
    SDL_Window* window = nullptr;
    SDL_GLContext sdl = nullptr;
    EglContext egl;
    MOJOSHADER_glContext* mojo = nullptr;
    GlDevice* device = nullptr;  // null once the device is gone
    static inline thread_local GlCore* current = nullptr;

    void MakeCurrent() {
        if (sdl) SDL_GL_MakeCurrent(window, sdl);
        else eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl.context);
        if (mojo) MOJOSHADER_glMakeContextCurrent(mojo);
        current = this;
    }
    // The context leaves the calling thread, so another thread can take it.
    void ReleaseCurrent() {
        if (current != this) return;
        if (sdl) {
            SDL_GL_MakeCurrent(window, nullptr);
            // SDL keeps the current window in thread-local storage it frees only
            // for its own threads; a job worker gives its storage back here.
            if (std::this_thread::get_id() != creator) SDL_TLSCleanup();
        } else if (egl.context != EGL_NO_CONTEXT) {
            eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        current = nullptr;
    }
    std::thread::id creator = std::this_thread::get_id();
    void Enter() {
        lock.lock();
        ++depth;
        if (current != this) MakeCurrent();
    }
    void Leave() {
        if (--depth == 0 && shared) ReleaseCurrent();
        lock.unlock();
    }
    // Guarded by the lock: nesting of Enter on the owning thread, and whether
    // more than one thread uses the context.
    int depth = 0;
    bool shared = false;
    ~GlCore() {
        if (sdl || egl.context != EGL_NO_CONTEXT) MakeCurrent();
        if (mojo) {
            MOJOSHADER_glMakeContextCurrent(nullptr);
            MOJOSHADER_glDestroyContext(mojo);
        }
        if (sdl) {
            SDL_GL_MakeCurrent(window, nullptr);
            SDL_GL_DeleteContext(sdl);
        } else if (egl.context != EGL_NO_CONTEXT) {
            eglMakeCurrent(egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(egl.display, egl.context);
        }
        if (current == this) current = nullptr;
    }
};

// Every call of an object enters the context: lock, context current.
struct DeviceScope {
    explicit DeviceScope(GlCore* c) : core(c) { c->Enter(); }
    ~DeviceScope() { core->Leave(); }
    GlCore* core;
};

std::shared_ptr<GlCore> CoreOf(GlDevice* d);

class GlSurface final : public IGfxSurface {
public:
    enum class Kind { TextureLevel, Renderbuffer, SystemMemory };
    GlSurface(GlDevice* d, Kind kind, SurfaceDesc desc) : core(CoreOf(d)), kind(kind), desc(desc) {}
    ~GlSurface() override;
    SurfaceDesc GetDesc() const override { return desc; }
    GfxResult LockRect(LockedRect& out, uint32_t flags) override;
    GfxResult UnlockRect() override;

    std::shared_ptr<GlCore> core;
    Kind kind;
    SurfaceDesc desc;
    GLuint texture = 0;  // TextureLevel: the texture (not owned), Renderbuffer: the renderbuffer (owned)
    GLenum target = GL_TEXTURE_2D;
    uint32_t level = 0;
    uint32_t face = 0;  // of a cube map
    // The GL image this surface is: the texture, or one face of a cube map.
    GLenum ImageTarget() const {
        return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
    }
    IGfxTexture* owner = nullptr;  // the texture a level surface belongs to (not referenced)
    bool ownsTexture = false;      // render targets made as single-level textures
    std::vector<uint8_t> bytes;    // system memory, or the lock shadow
    bool locked = false;
};

class GlTexture final : public TextureLevels<GlSurface> {
public:
    GlTexture(GlDevice* d, bool cube) : TextureLevels(cube), core(CoreOf(d)) {}
    ~GlTexture() override;

    std::shared_ptr<GlCore> core;
    GLuint texture = 0;
};

// A vertex or index buffer: locked through a CPU copy, whose locked range the
// unlock uploads (draws that expand indices read the copy too).
template <class Base, GLenum Target>
class GlBuffer : public Base {
public:
    GlBuffer(GlDevice* d, uint32_t length) : core(CoreOf(d)), shadow(length) {}
    ~GlBuffer() override {
        DeviceScope s(core.get());
        glDeleteBuffers(1, &buffer);
    }
    GfxResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t) override {
        if (!LockRange(shadow.size(), offset, size)) return kErrInvalidCall;
        lockOffset = offset;
        lockSize = size;
        *out = shadow.data() + offset;
        return kOk;
    }
    GfxResult Unlock() override {
        DeviceScope s(core.get());
        glBindBuffer(Target, buffer);
        glBufferSubData(Target, lockOffset, lockSize, shadow.data() + lockOffset);
        glBindBuffer(Target, 0);
        lockSize = 0;
        return kOk;
    }
    uint32_t Length() const override { return static_cast<uint32_t>(shadow.size()); }

    std::shared_ptr<GlCore> core;
    GLuint buffer = 0;
    std::vector<uint8_t> shadow;
    uint32_t lockOffset = 0, lockSize = 0;
};

class GlVertexBuffer final : public GlBuffer<IGfxVertexBuffer, GL_ARRAY_BUFFER> {
public:
    using GlBuffer::GlBuffer;
};

class GlIndexBuffer final : public GlBuffer<IGfxIndexBuffer, GL_ELEMENT_ARRAY_BUFFER> {
public:
    GlIndexBuffer(GlDevice* d, uint32_t length, uint32_t format) : GlBuffer(d, length), format(format) {}
    uint32_t IndexFormat() const override { return format; }
    uint32_t format;
};

class GlDecl final : public IGfxVertexDeclaration {
public:
    std::vector<VertexElement> elements;
};

class GlVertexShader final : public IGfxVertexShader {
public:
    GlVertexShader(GlDevice* d, MOJOSHADER_glShader* s) : core(CoreOf(d)), shader(s) {}
    ~GlVertexShader() override;
    std::shared_ptr<GlCore> core;
    MOJOSHADER_glShader* shader;
};

class GlPixelShader final : public IGfxPixelShader {
public:
    GlPixelShader(GlDevice* d, MOJOSHADER_glShader* s) : core(CoreOf(d)), shader(s) {}
    ~GlPixelShader() override;
    std::shared_ptr<GlCore> core;
    MOJOSHADER_glShader* shader;
};

class GlStateBlock final : public IGfxStateBlock {
public:
    explicit GlStateBlock(GlDevice* d) : core(CoreOf(d)) {}
    GfxResult Apply() override;
    std::shared_ptr<GlCore> core;
    std::vector<std::function<void(IGfxDevice&)>> calls;
};

// Byte size and layout of a flexible vertex format.
struct FvfLayout {
    uint32_t positionFloats = 3, normal = 0, diffuse = 0, specular = 0, tex = 0, texCount = 0, size = 0;
    bool rhw = false;
};
FvfLayout DescribeFvf(uint32_t fvf);

// ---------------------------------------------------------------------------
// The device

constexpr uint32_t kSamplerSlots = 20;
constexpr uint32_t kSamplerStates = 14;
constexpr uint32_t kStageStates = 33;

inline uint32_t SlotOf(uint32_t sampler) {
    if (sampler < 16) return sampler;
    if (sampler >= kVertexSampler0 && sampler < kVertexSampler0 + 4) return 16 + sampler - kVertexSampler0;
    return kSamplerSlots;
}

class GlDevice final : public IGfxDevice {
public:
    // `beginSceneFaults` is the system's countdown of BeginScene calls to refuse.
    explicit GlDevice(std::shared_ptr<std::atomic<int32_t>> beginSceneFaults)
        : m_beginSceneFaults(std::move(beginSceneFaults)) {}
    ~GlDevice() override;
    // Every present waits this long first (a fault for tests).
    void SetPresentDelay(int32_t milliseconds) { m_presentDelayMs = milliseconds; }

    bool Init(SDL_Window* window, const PresentParameters& params, std::string& error);
    const std::shared_ptr<GlCore>& Core() const { return m_core; }

    GfxResult TestCooperativeLevel() override { return kOk; }
    void BeginThreadUse() override {
        m_core->Enter();
        m_core->shared = true;
    }
    void EndThreadUse() override { m_core->Leave(); }
    void DetachThread() override {
        std::lock_guard<std::recursive_mutex> hold(m_core->lock);
        m_core->shared = true;
        if (m_core->depth == 0) m_core->ReleaseCurrent();
    }
    GfxResult Reset(PresentParameters& params) override;
    GfxResult Present() override;
    void SetGammaRamp(const GammaRamp& ramp) override;
    // GL has no scene bracket: only the nesting is checked, and the fault.
    GfxResult BeginScene() override {
        if (m_inScene || HitFault(*m_beginSceneFaults)) return kErrInvalidCall;
        m_inScene = true;
        return kOk;
    }
    GfxResult EndScene() override {
        if (!m_inScene) return kErrInvalidCall;
        m_inScene = false;
        return kOk;
    }
    GfxResult GetBackBuffer(IGfxSurface** out) override {
        m_backBuffer->AddRef();
        *out = m_backBuffer;
        return kOk;
    }
    GfxResult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                            IGfxTexture** out) override {
        return MakeTexture(w, h, levels, usage, format, pool, false, out);
    }
    GfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                IGfxTexture** out) override {
        return MakeTexture(edge, edge, levels, usage, format, pool, true, out);
    }
    GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool, IGfxVertexBuffer** out) override;
    GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool, IGfxIndexBuffer** out) override;
    GfxResult CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, MultisampleType ms, uint32_t quality, bool lockable,
                                 IGfxSurface** out) override;
    GfxResult CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, MultisampleType ms, uint32_t quality,
                                        bool discard, IGfxSurface** out) override;
    GfxResult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool, IGfxSurface** out) override;
    GfxResult CreateVertexDeclaration(const VertexElement* elements, IGfxVertexDeclaration** out) override;
    GfxResult CreateVertexShader(const uint32_t* tokens, IGfxVertexShader** out) override;
    GfxResult CreatePixelShader(const uint32_t* tokens, IGfxPixelShader** out) override;

    GfxResult SetRenderTarget(uint32_t index, IGfxSurface* surface) override;
    GfxResult SetDepthStencilSurface(IGfxSurface* surface) override;
    GfxResult SetViewport(const Viewport& viewport) override {
        if (Recording([=](IGfxDevice& d) { d.SetViewport(viewport); })) return kOk;
        m_viewport = viewport;
        return kOk;
    }
    GfxResult SetRenderState(uint32_t state, uint32_t value) override {
        if (state >= kRenderStateCount) return kErrInvalidCall;
        if (Recording([=](IGfxDevice& d) { d.SetRenderState(state, value); })) return kOk;
        m_rs[state] = value;
        return kOk;
    }
    GfxResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override;
    GfxResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        if (stage >= kTextureStages || type >= kStageStates) return kErrInvalidCall;
        if (Recording([=](IGfxDevice& d) { d.SetTextureStageState(stage, type, value); })) return kOk;
        m_tss[stage][type] = value;
        return kOk;
    }
    GfxResult SetTexture(uint32_t sampler, IGfxTexture* texture) override;
    GfxResult SetFVF(uint32_t fvf) override {
        if (Recording([=](IGfxDevice& d) { d.SetFVF(fvf); })) return kOk;
        m_fvf = fvf;
        Hold(m_decl, static_cast<GlDecl*>(nullptr));
        return kOk;
    }
    GfxResult SetVertexDeclaration(IGfxVertexDeclaration* decl) override {
        Hold(m_decl, static_cast<GlDecl*>(decl));
        if (decl) m_fvf = 0;
        return kOk;
    }
    // Streams 0 and 1. Stream 1 with stride 0 gives every vertex the same
    // values (the defaults of attributes a layout lacks).
    GfxResult SetStreamSource(uint32_t stream, IGfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) override {
        if (stream > 1) return kErrInvalidCall;
        if (stream == 1) {
            Hold(m_stream1, static_cast<GlVertexBuffer*>(buffer));
            m_stream1Offset = offset;
            m_stream1Stride = stride;
            return kOk;
        }
        Hold(m_stream, static_cast<GlVertexBuffer*>(buffer));
        m_streamOffset = offset;
        m_streamStride = stride;
        return kOk;
    }
    GfxResult SetIndices(IGfxIndexBuffer* buffer) override {
        Hold(m_indices, static_cast<GlIndexBuffer*>(buffer));
        return kOk;
    }
    GfxResult SetVertexShader(IGfxVertexShader* shader) override {
        if (Recording([=](IGfxDevice& d) { d.SetVertexShader(shader); })) return kOk;
        Hold(m_vs, static_cast<GlVertexShader*>(shader));
        return kOk;
    }
    GfxResult SetPixelShader(IGfxPixelShader* shader) override {
        if (Recording([=](IGfxDevice& d) { d.SetPixelShader(shader); })) return kOk;
        Hold(m_ps, static_cast<GlPixelShader*>(shader));
        return kOk;
    }
    GfxResult SetVertexShaderConstantF(uint32_t reg, const float* data, uint32_t count) override {
        DeviceScope s(m_core.get());
        MOJOSHADER_glSetVertexShaderUniformF(reg, data, count);
        return kOk;
    }
    GfxResult SetPixelShaderConstantF(uint32_t reg, const float* data, uint32_t count) override {
        DeviceScope s(m_core.get());
        MOJOSHADER_glSetPixelShaderUniformF(reg, data, count);
        return kOk;
    }
    GfxResult SetVertexShaderConstantB(uint32_t reg, const int32_t* data, uint32_t count) override {
        DeviceScope s(m_core.get());
        MOJOSHADER_glSetVertexShaderUniformB(reg, data, count);
        return kOk;
    }
    GfxResult SetPixelShaderConstantB(uint32_t reg, const int32_t* data, uint32_t count) override {
        DeviceScope s(m_core.get());
        MOJOSHADER_glSetPixelShaderUniformB(reg, data, count);
        return kOk;
    }
    GfxResult SetClipPlane(uint32_t index, const float* plane) override {
        if (index >= 6) return kErrInvalidCall;
        std::memcpy(m_clipPlanes[index], plane, sizeof m_clipPlanes[index]);
        return kOk;
    }
    GfxResult BeginStateBlock() override {
        if (m_recording) return kErrInvalidCall;
        m_recording = new GlStateBlock(this);
        return kOk;
    }
    GfxResult EndStateBlock(IGfxStateBlock** out) override {
        *out = m_recording;
        if (!m_recording) return kErrInvalidCall;
        m_recording = nullptr;
        return kOk;
    }
    GfxResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;
    GfxResult StretchRect(IGfxSurface* src, const Rect* srcRect, IGfxSurface* dst, const Rect* dstRect, uint32_t filter) override;
    GfxResult GetRenderTargetData(IGfxSurface* renderTarget, IGfxSurface* dst) override;
    GfxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) override;
    GfxResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                   uint32_t startIndex, uint32_t count) override;
    GfxResult DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) override;
    std::string LastError() const override { return m_lastError; }

    // Helpers for the objects.
    void AttachColor(GLuint fbo, GlSurface* s);
    void AttachDepth(GLuint fbo, GlSurface* s);
    void Forget(GlSurface* s) {
        if (m_rt == s) m_rt = nullptr;
        if (m_depth == s) m_depth = nullptr;
    }

private:
    template <class T>
    static void Hold(T*& slot, T* object) {
        if (object) object->AddRef();
        if (slot) slot->Release();
        slot = object;
    }
    bool Recording(std::function<void(IGfxDevice&)> call) {
        if (!m_recording) return false;
        m_recording->calls.push_back(std::move(call));
        return true;
    }
    GfxResult MakeTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool, bool cube,
                          IGfxTexture** out);
    GlSurface* MakeColorTarget(uint32_t w, uint32_t h, uint32_t format);
    void DestroyBackBuffer();
    bool MakeBackBuffer(const PresentParameters& params);
    // Binds the draw framebuffer and applies the pipeline state; false when nothing can be drawn.
    bool PrepareDraw();
    void ApplyFixedFunction();
    // Draws `vertices` from caller memory (fixed function) or from `buffer`
    // (shaders); `indices` may be null.
    GfxResult Draw(uint32_t type, uint32_t count, const uint8_t* cpuVertices, GLuint buffer, size_t bufferOffset,
                   uint32_t stride, uint32_t vertexCount, const void* indexData, GLenum indexType, GLuint indexBuffer,
                   int32_t baseVertex);
    bool SetShaderAttributes(GLuint buffer, size_t offset, uint32_t stride, std::vector<GLint>& enabled);
    void SetStream1Attribute(const VertexElement& e, std::vector<GLint>& enabled);
    MOJOSHADER_glShader* CompileShader(const uint32_t* tokens, uint32_t kind, const char* notKindError);
    // A pixel shader drawn without a vertex shader over pre-transformed
    // vertices: the positions go to clip space on the CPU and a pass-through
    // vertex shader hands colour and texture coordinates on.
    GfxResult DrawPixelShaderOnly(GLenum mode, const uint8_t* cpuVertices, uint32_t stride, uint32_t vertexCount,
                                  const void* indexData, GLenum indexType);

    std::shared_ptr<GlCore> m_core = std::make_shared<GlCore>();
    std::string m_lastError;
    PresentParameters m_params;

    GLuint m_drawFbo = 0, m_readFbo = 0, m_streamBuffer = 0, m_streamIndexBuffer = 0;
    GLuint m_samplers[kSamplerSlots] = {};
    GLuint m_gammaTexture = 0, m_presentProgram = 0, m_presentVao = 0;
    GlSurface* m_backBuffer = nullptr;
    GlSurface* m_rt = nullptr;     // not referenced: surfaces unbind themselves when destroyed
    GlSurface* m_depth = nullptr;
    GLuint m_attachedColor = 0, m_attachedDepth = 0;
    GLenum m_attachedColorKind = 0, m_attachedDepthKind = 0;
    Viewport m_viewport;
    uint32_t m_rs[kRenderStateCount] = {};
    uint32_t m_sampler[kSamplerSlots][kSamplerStates] = {};
    uint32_t m_tss[kTextureStages][kStageStates] = {};
    GlTexture* m_textures[kSamplerSlots] = {};
    uint32_t m_fvf = 0;
    GlDecl* m_decl = nullptr;
    GlVertexBuffer* m_stream = nullptr;
    uint32_t m_streamOffset = 0, m_streamStride = 0;
    GlVertexBuffer* m_stream1 = nullptr;
    uint32_t m_stream1Offset = 0, m_stream1Stride = 0;
    GlIndexBuffer* m_indices = nullptr;
    GlVertexShader* m_vs = nullptr;
    GlPixelShader* m_ps = nullptr;
    MOJOSHADER_glShader* m_passThroughVs = nullptr;
    float m_clipPlanes[6][4] = {};
    GlStateBlock* m_recording = nullptr;
    std::shared_ptr<std::atomic<int32_t>> m_beginSceneFaults;
    int32_t m_presentDelayMs = 0;
    bool m_inScene = false;
};

}  // namespace qel::gfx::gl
