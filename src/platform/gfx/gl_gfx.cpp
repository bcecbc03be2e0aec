#include "platform/gfx/gl_gfx.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <mojoshader.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/gfx_device.h"

namespace qel::gfx {
namespace {

constexpr float kHalfPixelY = 0.0f;

// ---------------------------------------------------------------------------
// Contexts

struct EglContext {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

EGLDisplay SurfacelessDisplay() {
    static EGLDisplay display = [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return EGL_NO_DISPLAY;
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

bool MakeEglContext(EglContext& out) {
    out.display = SurfacelessDisplay();
    if (out.display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    out.context = eglCreateContext(out.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    return out.context != EGL_NO_CONTEXT;
}

void* MOJOSHADERCALL LookupGl(const char* name, void*) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
void* MOJOSHADERCALL LookupSdl(const char* name, void*) { return SDL_GL_GetProcAddress(name); }

// ---------------------------------------------------------------------------
// Formats

struct GlFormat {
    GLenum internal = 0, format = 0, type = 0;
    uint32_t bytesPerPixel = 4;
    bool compressed = false;
    bool depth = false;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
};

bool LookupFormat(uint32_t f, GlFormat& g) {
    g = GlFormat{};
    switch (f) {
        case kFmtA8R8G8B8: g.internal = GL_RGBA8; g.format = GL_BGRA; g.type = GL_UNSIGNED_INT_8_8_8_8_REV; return true;
        case kFmtX8R8G8B8:
            g.internal = GL_RGBA8; g.format = GL_BGRA; g.type = GL_UNSIGNED_INT_8_8_8_8_REV;
            g.swizzle[3] = GL_ONE;
            return true;
        case kFmtA8B8G8R8: g.internal = GL_RGBA8; g.format = GL_RGBA; g.type = GL_UNSIGNED_BYTE; return true;
        case kFmtR5G6B5: g.internal = GL_RGB565; g.format = GL_RGB; g.type = GL_UNSIGNED_SHORT_5_6_5; g.bytesPerPixel = 2; return true;
        case kFmtA1R5G5B5: g.internal = GL_RGB5_A1; g.format = GL_BGRA; g.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; g.bytesPerPixel = 2; return true;
        case kFmtX1R5G5B5:
            g.internal = GL_RGB5_A1; g.format = GL_BGRA; g.type = GL_UNSIGNED_SHORT_1_5_5_5_REV; g.bytesPerPixel = 2;
            g.swizzle[3] = GL_ONE;
            return true;
        case kFmtA4R4G4B4: g.internal = GL_RGBA4; g.format = GL_BGRA; g.type = GL_UNSIGNED_SHORT_4_4_4_4_REV; g.bytesPerPixel = 2; return true;
        case kFmtA8:
            g.internal = GL_R8; g.format = GL_RED; g.type = GL_UNSIGNED_BYTE; g.bytesPerPixel = 1;
            g.swizzle[0] = g.swizzle[1] = g.swizzle[2] = GL_ZERO; g.swizzle[3] = GL_RED;
            return true;
        case kFmtL8:
            g.internal = GL_R8; g.format = GL_RED; g.type = GL_UNSIGNED_BYTE; g.bytesPerPixel = 1;
            g.swizzle[0] = g.swizzle[1] = g.swizzle[2] = GL_RED; g.swizzle[3] = GL_ONE;
            return true;
        case kFmtG16R16:
            // Red in the low half of the texel: the first short.
            g.internal = GL_RG16; g.format = GL_RG; g.type = GL_UNSIGNED_SHORT;
            g.swizzle[2] = GL_ONE; g.swizzle[3] = GL_ONE;
            return true;
        case kFmtA16B16G16R16F: g.internal = GL_RGBA16F; g.format = GL_RGBA; g.type = GL_HALF_FLOAT; g.bytesPerPixel = 8; return true;
        case kFmtR32F:
            g.internal = GL_R32F; g.format = GL_RED; g.type = GL_FLOAT;
            g.swizzle[1] = g.swizzle[2] = g.swizzle[3] = GL_ONE;
            return true;
        case kFmtA32B32G32R32F: g.internal = GL_RGBA32F; g.format = GL_RGBA; g.type = GL_FLOAT; g.bytesPerPixel = 16; return true;
        case kFmtDXT1: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; g.compressed = true; g.bytesPerPixel = 8; return true;
        case kFmtDXT3: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT; g.compressed = true; g.bytesPerPixel = 16; return true;
        case kFmtDXT5: g.internal = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT; g.compressed = true; g.bytesPerPixel = 16; return true;
        case kFmtD24S8: case kFmtD24X8: case kFmtD24X4S4: case kFmtD24FS8: case kFmtINTZ: case kFmtRAWZ:
            g.internal = GL_DEPTH24_STENCIL8; g.format = GL_DEPTH_STENCIL; g.type = GL_UNSIGNED_INT_24_8; g.depth = true;
            return true;
        case kFmtD16: case kFmtD15S1: case kFmtD16Lockable:
            g.internal = GL_DEPTH_COMPONENT16; g.format = GL_DEPTH_COMPONENT; g.type = GL_UNSIGNED_SHORT; g.depth = true;
            g.bytesPerPixel = 2;
            return true;
        case kFmtD32:
            g.internal = GL_DEPTH_COMPONENT32; g.format = GL_DEPTH_COMPONENT; g.type = GL_UNSIGNED_INT; g.depth = true;
            return true;
        default: return false;
    }
}

// Bytes of one level (pitch x rows; compressed formats count 4x4 blocks).
uint32_t LevelPitch(const GlFormat& g, uint32_t width) {
    return g.compressed ? std::max(1u, (width + 3) / 4) * g.bytesPerPixel : width * g.bytesPerPixel;
}
uint32_t LevelRows(const GlFormat& g, uint32_t height) { return g.compressed ? std::max(1u, (height + 3) / 4) : height; }

GLenum GlPrimitive(uint32_t type, uint32_t count, uint32_t& vertices) {
    switch (type) {
        case kPrimPointList: vertices = count; return GL_POINTS;
        case kPrimLineList: vertices = count * 2; return GL_LINES;
        case kPrimLineStrip: vertices = count + 1; return GL_LINE_STRIP;
        case kPrimTriangleList: vertices = count * 3; return GL_TRIANGLES;
        case kPrimTriangleStrip: vertices = count + 2; return GL_TRIANGLE_STRIP;
        case kPrimTriangleFan: vertices = count + 2; return GL_TRIANGLE_FAN;
        default: vertices = 0; return GL_POINTS;
    }
}

GLenum GlBlend(uint32_t b) {
    switch (b) {
        case kBlendZero: return GL_ZERO;
        case kBlendOne: return GL_ONE;
        case kBlendSrcColor: return GL_SRC_COLOR;
        case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case kBlendSrcAlpha: return GL_SRC_ALPHA;
        case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case kBlendDestAlpha: return GL_DST_ALPHA;
        case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case kBlendDestColor: return GL_DST_COLOR;
        case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case 11: return GL_SRC_ALPHA_SATURATE;
        case kBlendBlendFactor: return GL_CONSTANT_COLOR;
        case kBlendInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
        default: return GL_ONE;
    }
}

GLenum GlBlendOp(uint32_t op) {
    switch (op) {
        case kBlendOpSubtract: return GL_FUNC_SUBTRACT;
        case kBlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case kBlendOpMin: return GL_MIN;
        case kBlendOpMax: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLenum GlCompare(uint32_t c) {
    switch (c) {
        case kCmpNever: return GL_NEVER;
        case kCmpLess: return GL_LESS;
        case kCmpEqual: return GL_EQUAL;
        case kCmpLessEqual: return GL_LEQUAL;
        case kCmpGreater: return GL_GREATER;
        case kCmpNotEqual: return GL_NOTEQUAL;
        case kCmpGreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

void ArgbToFloats(uint32_t c, float* out) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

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
    static thread_local GlCore* current;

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
thread_local GlCore* GlCore::current = nullptr;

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

class GlTexture final : public IGfxTexture {
public:
    GlTexture(GlDevice* d, bool cube) : core(CoreOf(d)), faces(cube ? 6 : 1) {}
    ~GlTexture() override;
    uint32_t GetLevelCount() const override { return levelCount; }
    bool IsCube() const override { return faces == 6; }
    SurfaceDesc GetLevelDesc(uint32_t level) const override {
        return level < levelCount ? surfaces[level * faces]->desc : SurfaceDesc{};
    }
    GfxResult GetFaceSurface(uint32_t face, uint32_t level, IGfxSurface** out) override {
        GlSurface* s = Find(face, level);
        if (!s) return kErrInvalidCall;
        s->AddRef();
        *out = s;
        return kOk;
    }
    GfxResult LockFaceRect(uint32_t face, uint32_t level, LockedRect& out, uint32_t flags) override {
        GlSurface* s = Find(face, level);
        return s ? s->LockRect(out, flags) : kErrInvalidCall;
    }
    GfxResult UnlockFaceRect(uint32_t face, uint32_t level) override {
        GlSurface* s = Find(face, level);
        return s ? s->UnlockRect() : kErrInvalidCall;
    }
    GlSurface* Find(uint32_t face, uint32_t level) const {
        return face < faces && level < levelCount ? surfaces[level * faces + face] : nullptr;
    }

    std::shared_ptr<GlCore> core;
    uint32_t faces;
    uint32_t levelCount = 0;
    GLuint texture = 0;
    std::vector<GlSurface*> surfaces;  // level-major: every face of level 0, then level 1, ...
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
        if (offset > shadow.size()) return kErrInvalidCall;
        if (size == 0) size = static_cast<uint32_t>(shadow.size()) - offset;
        if (size > shadow.size() - offset) return kErrInvalidCall;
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

// ---------------------------------------------------------------------------
// The device

constexpr uint32_t kSamplerSlots = 20;
constexpr uint32_t kSamplerStates = 14;
constexpr uint32_t kStageStates = 33;

uint32_t SlotOf(uint32_t sampler) {
    if (sampler < 16) return sampler;
    if (sampler >= kVertexSampler0 && sampler < kVertexSampler0 + 4) return 16 + sampler - kVertexSampler0;
    return kSamplerSlots;
}

class GlDevice final : public IGfxDevice {
public:
    GlDevice() = default;
    ~GlDevice() override;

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
};

std::shared_ptr<GlCore> CoreOf(GlDevice* d) { return d->Core(); }

GlSurface::~GlSurface() {
    DeviceScope s(core.get());
    if (core->device) core->device->Forget(this);
    if (kind == Kind::Renderbuffer && texture) glDeleteRenderbuffers(1, &texture);
    if (kind == Kind::TextureLevel && ownsTexture && texture) glDeleteTextures(1, &texture);
}

GfxResult GlSurface::LockRect(LockedRect& out, uint32_t) {
    GlFormat g;
    if (locked || !LookupFormat(desc.format, g)) return kErrInvalidCall;
    const uint32_t pitch = LevelPitch(g, desc.width);
    if (kind == Kind::Renderbuffer) return kErrInvalidCall;
    bytes.resize(static_cast<size_t>(pitch) * LevelRows(g, desc.height));
    if (kind == Kind::TextureLevel && !g.compressed && !g.depth) {
        DeviceScope s(core.get());
        glBindTexture(target, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(ImageTarget(), static_cast<GLint>(level), g.format, g.type, bytes.data());
    }
    locked = true;
    out.pitch = static_cast<int32_t>(pitch);
    out.bits = bytes.data();
    return kOk;
}

GfxResult GlSurface::UnlockRect() {
    if (!locked) return kErrInvalidCall;
    locked = false;
    if (kind != Kind::TextureLevel) return kOk;
    GlFormat g;
    LookupFormat(desc.format, g);
    DeviceScope s(core.get());
    glBindTexture(target, texture);
    const GLenum face = ImageTarget();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (g.compressed)
        glCompressedTexSubImage2D(face, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(desc.width),
                                  static_cast<GLsizei>(desc.height), g.internal, static_cast<GLsizei>(bytes.size()), bytes.data());
    else
        glTexSubImage2D(face, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(desc.width),
                        static_cast<GLsizei>(desc.height), g.format, g.type, bytes.data());
    bytes.clear();
    bytes.shrink_to_fit();
    return kOk;
}

GlTexture::~GlTexture() {
    for (GlSurface* l : surfaces) l->Release();
    DeviceScope s(core.get());
    if (texture) glDeleteTextures(1, &texture);
}

GlVertexShader::~GlVertexShader() {
    DeviceScope s(core.get());
    MOJOSHADER_glDeleteShader(shader);
}

GlPixelShader::~GlPixelShader() {
    DeviceScope s(core.get());
    MOJOSHADER_glDeleteShader(shader);
}

GfxResult GlStateBlock::Apply() {
    if (!core->device) return kErrInvalidCall;
    for (auto& call : calls) call(*static_cast<IGfxDevice*>(core->device));
    return kOk;
}

const char* kPresentVertex =
    "#version 330 compatibility\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  uv = (p + 1.0) * 0.5;\n"
    "  gl_Position = vec4(p, 0.5, 1.0);\n"
    "}\n";
const char* kPresentFragment =
    "#version 330 compatibility\n"
    "in vec2 uv;\n"
    "uniform sampler2D image;\n"
    "uniform sampler1D ramp;\n"
    "out vec4 color;\n"
    "void main() {\n"
    "  vec3 c = texture(image, uv).rgb * (255.0 / 256.0) + 0.5 / 256.0;\n"
    "  color = vec4(texture(ramp, c.r).r, texture(ramp, c.g).g, texture(ramp, c.b).b, 1.0);\n"
    "}\n";

GLuint CompileProgram() {
    auto stage = [](GLenum kind, const char* text) {
        GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    };
    GLuint vs = stage(GL_VERTEX_SHADER, kPresentVertex), fs = stage(GL_FRAGMENT_SHADER, kPresentFragment);
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "image"), 0);
    glUniform1i(glGetUniformLocation(p, "ramp"), 1);
    glUseProgram(0);
    return p;
}

bool GlDevice::Init(SDL_Window* window, const PresentParameters& params, std::string& error) {
    if (window && (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        m_core->sdl = SDL_GL_CreateContext(window);
        if (m_core->sdl) m_core->window = window;
    }
    if (!m_core->sdl && !MakeEglContext(m_core->egl)) {
        error = "no OpenGL context";
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_core->lock);
    m_core->MakeCurrent();
    MOJOSHADER_glGetProcAddress lookup = m_core->sdl ? LookupSdl : LookupGl;
    m_core->mojo = MOJOSHADER_glCreateContext(MOJOSHADER_PROFILE_GLSL, lookup, nullptr, nullptr, nullptr, nullptr);
    if (!m_core->mojo) {
        error = std::string("shader translator: ") + MOJOSHADER_glGetError();
        return false;
    }
    m_core->MakeCurrent();
    m_core->device = this;
    if (m_core->sdl)
        SDL_GL_SetSwapInterval(params.presentationInterval == kPresentIntervalImmediate ? 0
                               : params.presentationInterval == kPresentIntervalTwo     ? 2
                                                                                         : 1);
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glGenFramebuffers(1, &m_drawFbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenBuffers(1, &m_streamBuffer);
    glGenBuffers(1, &m_streamIndexBuffer);
    glGenSamplers(kSamplerSlots, m_samplers);
    for (uint32_t i = 0; i < kSamplerSlots; ++i) {
        m_sampler[i][kSampAddressU] = m_sampler[i][kSampAddressV] = m_sampler[i][kSampAddressW] = kAddressWrap;
        m_sampler[i][kSampMagFilter] = m_sampler[i][kSampMinFilter] = kFilterPoint;
        m_sampler[i][kSampMipFilter] = kFilterNone;
        m_sampler[i][kSampMaxAnisotropy] = 1;
        for (uint32_t t = 1; t < kSamplerStates; ++t) SetSamplerState(i < 16 ? i : kVertexSampler0 + i - 16, t, m_sampler[i][t]);
    }
    // Render-state defaults of the device model.
    m_rs[kRsZEnable] = 1;
    m_rs[kRsZWriteEnable] = 1;
    m_rs[kRsZFunc] = kCmpLessEqual;
    m_rs[kRsCullMode] = kCullCCW;
    m_rs[kRsSrcBlend] = kBlendOne;
    m_rs[kRsDestBlend] = kBlendZero;
    m_rs[kRsBlendOp] = kBlendOpAdd;
    m_rs[kRsAlphaFunc] = kCmpAlways;
    m_rs[kRsColorWriteEnable] = 0xF;
    m_rs[kRsBlendFactor] = 0xFFFFFFFFu;
    m_rs[kRsLighting] = 1;
    for (uint32_t s = 0; s < kTextureStages; ++s) {
        m_tss[s][kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
        m_tss[s][kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
        m_tss[s][kTssColorArg1] = m_tss[s][kTssAlphaArg1] = kTaTexture;
        m_tss[s][kTssColorArg2] = m_tss[s][kTssAlphaArg2] = kTaCurrent;
        m_tss[s][kTssResultArg] = kTaCurrent;
        m_tss[s][kTssTexCoordIndex] = s;
    }
    glGenTextures(1, &m_gammaTexture);
    GammaRamp identity;
    for (int i = 0; i < 256; ++i) identity.red[i] = identity.green[i] = identity.blue[i] = static_cast<uint16_t>(i * 257);
    SetGammaRamp(identity);
    if (m_core->sdl) {
        m_presentProgram = CompileProgram();
        glGenVertexArrays(1, &m_presentVao);
    }
    if (!MakeBackBuffer(params)) {
        error = "back buffer";
        return false;
    }
    m_params = params;
    return true;
}

GlDevice::~GlDevice() {
    {
        DeviceScope s(m_core.get());
        for (GlTexture*& t : m_textures) Hold(t, static_cast<GlTexture*>(nullptr));
        Hold(m_decl, static_cast<GlDecl*>(nullptr));
        Hold(m_stream, static_cast<GlVertexBuffer*>(nullptr));
        Hold(m_stream1, static_cast<GlVertexBuffer*>(nullptr));
        Hold(m_indices, static_cast<GlIndexBuffer*>(nullptr));
        Hold(m_vs, static_cast<GlVertexShader*>(nullptr));
        Hold(m_ps, static_cast<GlPixelShader*>(nullptr));
        if (m_passThroughVs) MOJOSHADER_glDeleteShader(m_passThroughVs);
        if (m_recording) m_recording->Release();
        DestroyBackBuffer();
        glDeleteFramebuffers(1, &m_drawFbo);
        glDeleteFramebuffers(1, &m_readFbo);
        glDeleteBuffers(1, &m_streamBuffer);
        glDeleteBuffers(1, &m_streamIndexBuffer);
        glDeleteSamplers(kSamplerSlots, m_samplers);
        glDeleteTextures(1, &m_gammaTexture);
        if (m_presentProgram) glDeleteProgram(m_presentProgram);
        if (m_presentVao) glDeleteVertexArrays(1, &m_presentVao);
        m_core->device = nullptr;
    }
}

GlSurface* GlDevice::MakeColorTarget(uint32_t w, uint32_t h, uint32_t format) {
    GlFormat g;
    if (!LookupFormat(format, g) || g.compressed || g.depth) return nullptr;
    auto* s = new GlSurface(this, GlSurface::Kind::TextureLevel, {format, kUsageRenderTarget, kPoolDefault, w, h});
    glGenTextures(1, &s->texture);
    s->ownsTexture = true;
    glBindTexture(GL_TEXTURE_2D, s->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(g.internal), static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 g.format, g.type, nullptr);
    return s;
}

bool GlDevice::MakeBackBuffer(const PresentParameters& params) {
    const uint32_t w = std::max(1u, params.backBufferWidth), h = std::max(1u, params.backBufferHeight);
    m_backBuffer = MakeColorTarget(w, h, params.backBufferFormat ? params.backBufferFormat : kFmtA8R8G8B8);
    if (!m_backBuffer) return false;
    m_rt = m_backBuffer;
    m_viewport = {0, 0, w, h, 0.0f, 1.0f};
    return true;
}

void GlDevice::DestroyBackBuffer() {
    if (!m_backBuffer) return;
    m_backBuffer->Release();
    m_backBuffer = nullptr;
}

GfxResult GlDevice::Reset(PresentParameters& params) {
    DeviceScope s(m_core.get());
    DestroyBackBuffer();
    if (!MakeBackBuffer(params)) return kErrDeviceLost;
    m_params = params;
    return kOk;
}

void GlDevice::SetGammaRamp(const GammaRamp& ramp) {
    DeviceScope s(m_core.get());
    uint16_t texels[256 * 3];
    for (int i = 0; i < 256; ++i) {
        texels[i * 3] = ramp.red[i];
        texels[i * 3 + 1] = ramp.green[i];
        texels[i * 3 + 2] = ramp.blue[i];
    }
    glBindTexture(GL_TEXTURE_1D, m_gammaTexture);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB16, 256, 0, GL_RGB, GL_UNSIGNED_SHORT, texels);
}

GfxResult GlDevice::Present() {
    DeviceScope s(m_core.get());
    if (!m_core->window || !m_presentProgram) {
        glFlush();
        return kOk;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_core->window, &w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(m_presentProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_backBuffer->texture);
    glBindSampler(0, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, m_gammaTexture);
    glBindSampler(1, 0);
    glBindVertexArray(m_presentVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    SDL_GL_SwapWindow(m_core->window);
    return kOk;
}

GfxResult GlDevice::MakeTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                bool cube, IGfxTexture** out) {
    *out = nullptr;
    GlFormat g;
    if (w == 0 || h == 0 || !LookupFormat(format, g)) return kErrInvalidCall;
    DeviceScope s(m_core.get());
    if (levels == 0) {
        levels = 1;
        for (uint32_t x = std::max(w, h); x > 1; x /= 2) ++levels;
    }
    auto* t = new GlTexture(this, cube);
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glGenTextures(1, &t->texture);
    glBindTexture(target, t->texture);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    if (!g.depth) glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int faces = cube ? 6 : 1;
    for (uint32_t l = 0; l < levels; ++l) {
        const uint32_t lw = std::max(1u, w >> l), lh = std::max(1u, h >> l);
        for (int f = 0; f < faces; ++f) {
            const GLenum face = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(f) : GL_TEXTURE_2D;
            if (g.compressed) {
                std::vector<uint8_t> zero(static_cast<size_t>(LevelPitch(g, lw)) * LevelRows(g, lh));
                glCompressedTexImage2D(face, static_cast<GLint>(l), g.internal, static_cast<GLsizei>(lw),
                                       static_cast<GLsizei>(lh), 0, static_cast<GLsizei>(zero.size()), zero.data());
            } else {
                glTexImage2D(face, static_cast<GLint>(l), static_cast<GLint>(g.internal), static_cast<GLsizei>(lw),
                             static_cast<GLsizei>(lh), 0, g.format, g.type, nullptr);
            }
        }
        for (int f = 0; f < faces; ++f) {
            auto* surface = new GlSurface(this, GlSurface::Kind::TextureLevel, {format, usage, pool, lw, lh});
            surface->texture = t->texture;
            surface->target = target;
            surface->level = l;
            surface->face = static_cast<uint32_t>(f);
            surface->owner = t;
            t->surfaces.push_back(surface);
        }
    }
    t->levelCount = levels;
    if (glGetError() != GL_NO_ERROR) {
        t->Release();
        return kErrOutOfMemory;
    }
    *out = t;
    return kOk;
}

GfxResult GlDevice::CreateVertexBuffer(uint32_t length, uint32_t, uint32_t, uint32_t, IGfxVertexBuffer** out) {
    *out = nullptr;
    if (length == 0) return kErrInvalidCall;
    DeviceScope s(m_core.get());
    auto* b = new GlVertexBuffer(this, length);
    glGenBuffers(1, &b->buffer);
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    glBufferData(GL_ARRAY_BUFFER, length, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    *out = b;
    return kOk;
}

GfxResult GlDevice::CreateIndexBuffer(uint32_t length, uint32_t, uint32_t format, uint32_t, IGfxIndexBuffer** out) {
    *out = nullptr;
    if (length == 0 || (format != kFmtIndex16 && format != kFmtIndex32)) return kErrInvalidCall;
    DeviceScope s(m_core.get());
    auto* b = new GlIndexBuffer(this, length, format);
    glGenBuffers(1, &b->buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b->buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, length, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    *out = b;
    return kOk;
}

GfxResult GlDevice::CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, MultisampleType, uint32_t, bool,
                                       IGfxSurface** out) {
    *out = nullptr;
    if (w == 0 || h == 0) return kErrInvalidCall;
    DeviceScope s(m_core.get());
    GlSurface* surface = MakeColorTarget(w, h, format);
    if (!surface) return kErrNotAvailable;
    *out = surface;
    return kOk;
}

GfxResult GlDevice::CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, MultisampleType, uint32_t, bool,
                                              IGfxSurface** out) {
    *out = nullptr;
    GlFormat g;
    if (w == 0 || h == 0 || !LookupFormat(format, g) || !g.depth) return kErrNotAvailable;
    DeviceScope s(m_core.get());
    auto* surface = new GlSurface(this, GlSurface::Kind::Renderbuffer, {format, kUsageDepthStencil, kPoolDefault, w, h});
    glGenRenderbuffers(1, &surface->texture);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->texture);
    glRenderbufferStorage(GL_RENDERBUFFER, g.internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    *out = surface;
    return kOk;
}

GfxResult GlDevice::CreateOffscreenPlainSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool, IGfxSurface** out) {
    *out = nullptr;
    GlFormat g;
    if (w == 0 || h == 0 || !LookupFormat(format, g)) return kErrNotAvailable;
    auto* surface = new GlSurface(this, GlSurface::Kind::SystemMemory, {format, 0, pool, w, h});
    surface->bytes.resize(static_cast<size_t>(LevelPitch(g, w)) * LevelRows(g, h));
    *out = surface;
    return kOk;
}

GfxResult GlDevice::CreateVertexDeclaration(const VertexElement* elements, IGfxVertexDeclaration** out) {
    *out = nullptr;
    if (!elements) return kErrInvalidCall;
    auto* d = new GlDecl();
    for (uint32_t i = 0; elements[i].stream != 0xFF && i < 64; ++i) d->elements.push_back(elements[i]);
    *out = d;
    return kOk;
}

// Length in bytes of a token stream up to and including its end token; 0 when
// there is none within a sane bound.
uint32_t TokenBytes(const uint32_t* tokens) {
    constexpr uint32_t kMaxTokens = 1u << 20;
    for (uint32_t i = 0; i < kMaxTokens; ++i)
        if (tokens[i] == 0x0000FFFFu) return (i + 1) * 4;
    return 0;
}

// Compiles a token stream whose version token carries `kind` (0xFFFE vertex,
// 0xFFFF pixel); null with the reason in m_lastError.
MOJOSHADER_glShader* GlDevice::CompileShader(const uint32_t* tokens, uint32_t kind, const char* notKindError) {
    const uint32_t bytes = tokens ? TokenBytes(tokens) : 0;
    if (!bytes || (tokens[0] & 0xFFFF0000u) != kind << 16) {
        m_lastError = notKindError;
        return nullptr;
    }
    DeviceScope s(m_core.get());
    MOJOSHADER_glShader* shader =
        MOJOSHADER_glCompileShader(reinterpret_cast<const unsigned char*>(tokens), bytes, nullptr, 0, nullptr, 0);
    if (!shader) m_lastError = MOJOSHADER_glGetError();
    return shader;
}

GfxResult GlDevice::CreateVertexShader(const uint32_t* tokens, IGfxVertexShader** out) {
    *out = nullptr;
    MOJOSHADER_glShader* shader = CompileShader(tokens, 0xFFFE, "not a vertex shader token stream");
    if (!shader) return kErrCreateFailed;
    *out = new GlVertexShader(this, shader);
    return kOk;
}

namespace {

// Instruction tokens after the opcode of the ps_1_x instructions the rewrite
// below carries over.
int Ps1OperandTokens(uint32_t opcode) {
    switch (opcode) {
        case 0: return 0;                             // nop
        case 1: return 2;                             // mov
        case 2: case 3: case 5: case 8: case 9: return 3;  // add sub mul dp3 dp4
        case 4: case 18: return 4;                    // mad lrp
        case 81: return 5;                            // def
        default: return -1;
    }
}

constexpr uint32_t kOpTex = 0x42, kOpTexReg2Ar = 0x45, kOpTexReg2Gb = 0x46;

// A register token with the texture register N (type 3) of a ps_1_x program
// turned into temporary 4 + N, which holds what was sampled into it.
uint32_t MapPs1Register(uint32_t token) {
    const uint32_t type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    if (type != 3) return token;
    const uint32_t number = token & 0x7FF;
    return (token & ~(0x70000000u | 0x1800u | 0x7FFu)) | (4 + number);
}

}  // namespace

// The translator has no dependent reads of ps_1_x (texreg2ar, texreg2gb):
// such a program is rewritten into the equivalent ps_2_0 one, where each
// dependent read is a swizzle of the first sample and a plain texld.
// Empty when the program is something else or uses what the rewrite does not
// know (the translator then reports it as it is).
std::vector<uint32_t> RewriteDependentReads(const uint32_t* tokens, uint32_t count) {
    std::vector<uint32_t> out;
    if (count < 2 || (tokens[0] & 0xFFFFFF00u) != 0xFFFF0100u) return out;
    bool dependent = false;
    for (uint32_t i = 1; i < count && tokens[i] != 0x0000FFFFu;) {
        const uint32_t op = tokens[i] & 0xFFFF;
        if (op == kOpTexReg2Ar || op == kOpTexReg2Gb) dependent = true;
        const int n = op == kOpTex ? 1 : (op == kOpTexReg2Ar || op == kOpTexReg2Gb) ? 2 : Ps1OperandTokens(op);
        if (n < 0 || (tokens[i] & 0x40000000u)) return out;  // unknown, or co-issued
        i += 1 + static_cast<uint32_t>(n);
        if (i >= count) return out;
    }
    if (!dependent) return out;
    out.push_back(0xFFFF0200u);
    for (uint32_t t = 0; t < 4; ++t) {
        out.insert(out.end(), {0x0200001Fu, 0x80000000u, 0xB0030000u | t});  // dcl tN.xy
        out.insert(out.end(), {0x0200001Fu, 0x90000000u, 0xA00F0800u | t});  // dcl_2d sN
    }
    for (uint32_t i = 1; tokens[i] != 0x0000FFFFu;) {
        const uint32_t op = tokens[i] & 0xFFFF;
        if (op == kOpTex) {
            const uint32_t n = tokens[i + 1] & 0x7FF;
            // texld r(4+n), tn, sn
            out.insert(out.end(), {0x03000042u, 0x800F0004u + n, 0xB0E40000u | n, 0xA0E40800u | n});
            i += 2;
        } else if (op == kOpTexReg2Ar || op == kOpTexReg2Gb) {
            const uint32_t n = tokens[i + 1] & 0x7FF;
            const uint32_t m = tokens[i + 2] & 0x7FF;
            // mov r8.xy, r(4+m).wx (or .yz); texld r(4+n), r8, sn
            const uint32_t swizzle = op == kOpTexReg2Ar ? 0x03u : 0xA9u;
            out.insert(out.end(), {0x02000001u, 0x80030008u, 0x80000000u | swizzle << 16 | (4 + m)});
            out.insert(out.end(), {0x03000042u, 0x800F0004u + n, 0x80E40008u, 0xA0E40800u | n});
            i += 3;
        } else {
            const uint32_t n = static_cast<uint32_t>(Ps1OperandTokens(op));
            out.push_back((tokens[i] & 0xFFFF) | n << 24);
            for (uint32_t k = 1; k <= n; ++k) out.push_back(op == 81 ? tokens[i + k] : MapPs1Register(tokens[i + k]));
            i += 1 + n;
        }
    }
    out.insert(out.end(), {0x02000001u, 0x800F0800u, 0x80E40000u});  // mov oC0, r0
    out.push_back(0x0000FFFFu);
    return out;
}

GfxResult GlDevice::CreatePixelShader(const uint32_t* tokens, IGfxPixelShader** out) {
    *out = nullptr;
    std::vector<uint32_t> rewritten;
    if (const uint32_t bytes = tokens ? TokenBytes(tokens) : 0) rewritten = RewriteDependentReads(tokens, bytes / 4);
    if (!rewritten.empty()) tokens = rewritten.data();
    MOJOSHADER_glShader* shader = CompileShader(tokens, 0xFFFF, "not a pixel shader token stream");
    if (!shader) return kErrCreateFailed;
    *out = new GlPixelShader(this, shader);
    return kOk;
}

GfxResult GlDevice::SetRenderTarget(uint32_t index, IGfxSurface* surface) {
    if (index != 0) return surface ? kErrInvalidCall : kOk;
    auto* s = static_cast<GlSurface*>(surface);
    if (!s || s->kind != GlSurface::Kind::TextureLevel) return kErrInvalidCall;
    m_rt = s;
    m_viewport = {0, 0, s->desc.width, s->desc.height, 0.0f, 1.0f};
    return kOk;
}

GfxResult GlDevice::SetDepthStencilSurface(IGfxSurface* surface) {
    m_depth = static_cast<GlSurface*>(surface);
    return kOk;
}

GfxResult GlDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    const uint32_t slot = SlotOf(sampler);
    if (slot >= kSamplerSlots || type >= kSamplerStates) return kErrInvalidCall;
    if (Recording([=](IGfxDevice& d) { d.SetSamplerState(sampler, type, value); })) return kOk;
    DeviceScope s(m_core.get());
    m_sampler[slot][type] = value;
    const GLuint so = m_samplers[slot];
    auto wrap = [](uint32_t a) -> GLint {
        switch (a) {
            case kAddressMirror: return GL_MIRRORED_REPEAT;
            case kAddressClamp: return GL_CLAMP_TO_EDGE;
            case kAddressBorder: return GL_CLAMP_TO_BORDER;
            default: return GL_REPEAT;
        }
    };
    const uint32_t* st = m_sampler[slot];
    switch (type) {
        case kSampAddressU: glSamplerParameteri(so, GL_TEXTURE_WRAP_S, wrap(value)); break;
        case kSampAddressV: glSamplerParameteri(so, GL_TEXTURE_WRAP_T, wrap(value)); break;
        case kSampAddressW: glSamplerParameteri(so, GL_TEXTURE_WRAP_R, wrap(value)); break;
        case kSampMagFilter:
            glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, value == kFilterPoint || value == kFilterNone ? GL_NEAREST : GL_LINEAR);
            break;
        case kSampMinFilter:
        case kSampMipFilter: {
            const bool linear = st[kSampMinFilter] >= kFilterLinear;
            const uint32_t mip = st[kSampMipFilter];
            GLint f = linear ? GL_LINEAR : GL_NEAREST;
            if (mip == kFilterPoint) f = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (mip >= kFilterLinear) f = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, f);
            glSamplerParameterf(so, GL_TEXTURE_MAX_ANISOTROPY,
                                st[kSampMinFilter] == kFilterAnisotropic ? static_cast<float>(std::max(1u, st[kSampMaxAnisotropy])) : 1.0f);
            break;
        }
        case kSampMaxAnisotropy:
            if (st[kSampMinFilter] == kFilterAnisotropic)
                glSamplerParameterf(so, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::max(1u, value)));
            break;
        case kSampMipMapLodBias: {
            float bias;
            std::memcpy(&bias, &value, sizeof bias);
            glSamplerParameterf(so, GL_TEXTURE_LOD_BIAS, bias);
            break;
        }
        default: break;
    }
    return kOk;
}

GfxResult GlDevice::SetTexture(uint32_t sampler, IGfxTexture* texture) {
    const uint32_t slot = SlotOf(sampler);
    if (slot >= kSamplerSlots) return kErrInvalidCall;
    if (Recording([=](IGfxDevice& d) { d.SetTexture(sampler, texture); })) return kOk;
    Hold(m_textures[slot], static_cast<GlTexture*>(texture));
    return kOk;
}

void GlDevice::AttachColor(GLuint fbo, GlSurface* s) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s->ImageTarget(), s->texture, static_cast<GLint>(s->level));
}

void GlDevice::AttachDepth(GLuint fbo, GlSurface* s) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    GlFormat g;
    const bool ok = s && LookupFormat(s->desc.format, g);
    const GLenum point = ok && g.format == GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (!ok) return;
    if (s->kind == GlSurface::Kind::Renderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, s->texture);
    else if (s->kind == GlSurface::Kind::TextureLevel)
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, s->texture, static_cast<GLint>(s->level));
}

bool GlDevice::PrepareDraw() {
    if (!m_rt) return false;
    AttachColor(m_drawFbo, m_rt);
    AttachDepth(m_drawFbo, m_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    const Viewport& v = m_viewport;
    // Pixel centres on integer coordinates: the picture moves half a pixel
    // right. Rows need no shift: with the upper-left origin the rasteriser
    // already samples rows where the device model expects them.
    glViewportIndexedf(0, static_cast<float>(v.x) + 0.5f, static_cast<float>(v.y) + kHalfPixelY, static_cast<float>(v.width),
                       static_cast<float>(v.height));
    glDepthRange(v.minZ, v.maxZ);
    glDisable(GL_SCISSOR_TEST);
    // Blending.
    if (m_rs[kRsAlphaBlendEnable]) {
        glEnable(GL_BLEND);
        glBlendFunc(GlBlend(m_rs[kRsSrcBlend]), GlBlend(m_rs[kRsDestBlend]));
        glBlendEquation(GlBlendOp(m_rs[kRsBlendOp]));
        float f[4];
        ArgbToFloats(m_rs[kRsBlendFactor], f);
        glBlendColor(f[0], f[1], f[2], f[3]);
    } else {
        glDisable(GL_BLEND);
    }
    const uint32_t cw = m_rs[kRsColorWriteEnable];
    glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
    if (m_rs[kRsAlphaTestEnable]) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GlCompare(m_rs[kRsAlphaFunc]), static_cast<float>(m_rs[kRsAlphaRef] & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    if (m_depth && m_rs[kRsZEnable]) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GlCompare(m_rs[kRsZFunc]));
        glDepthMask(m_rs[kRsZWriteEnable] ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Depth bias (render state 195, a fraction of the depth range) and the
    // slope-scaled bias (175), both float bits: the constant part becomes
    // steps of a 24-bit depth buffer.
    float depthBias, slopeBias;
    std::memcpy(&depthBias, &m_rs[195], sizeof depthBias);
    std::memcpy(&slopeBias, &m_rs[175], sizeof slopeBias);
    if ((depthBias != 0.0f || slopeBias != 0.0f) && std::isfinite(depthBias) && std::isfinite(slopeBias)) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(slopeBias, depthBias * 16777215.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Faces clockwise on screen are front faces; under the upper-left origin
    // those are the ones GL calls front with counter-clockwise winding, so the
    // device's "cull counter-clockwise" culls GL's front faces.
    glFrontFace(GL_CCW);
    switch (m_rs[kRsCullMode]) {
        case kCullCCW: glEnable(GL_CULL_FACE); glCullFace(GL_FRONT); break;
        case kCullCW: glEnable(GL_CULL_FACE); glCullFace(GL_BACK); break;
        default: glDisable(GL_CULL_FACE); break;
    }
    if (m_rs[kRsStencilEnable]) glEnable(GL_STENCIL_TEST);
    else glDisable(GL_STENCIL_TEST);
    // Textures.
    for (uint32_t slot = 0; slot < kSamplerSlots; ++slot) {
        glActiveTexture(GL_TEXTURE0 + slot);
        GlTexture* t = m_textures[slot];
        glBindTexture(GL_TEXTURE_2D, t && !t->IsCube() ? t->texture : 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, t && t->IsCube() ? t->texture : 0);
        glBindSampler(slot, m_samplers[slot]);
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

GLenum CombineOp(uint32_t op, GLint& scale) {
    scale = 1;
    switch (op) {
        case kTopSelectArg1: case kTopSelectArg2: return GL_REPLACE;
        case kTopModulate2x: scale = 2; return GL_MODULATE;
        case kTopModulate4x: scale = 4; return GL_MODULATE;
        case kTopAdd: return GL_ADD;
        case kTopLerp: return GL_INTERPOLATE;
        default: return GL_MODULATE;
    }
}

void CombineArg(uint32_t arg, bool alpha, GLenum& source, GLenum& operand) {
    switch (arg & 0xF) {
        case kTaDiffuse: case kTaSpecular: source = GL_PRIMARY_COLOR; break;
        case kTaTexture: source = GL_TEXTURE; break;
        case kTaTFactor: source = GL_CONSTANT; break;
        default: source = GL_PREVIOUS; break;
    }
    const bool complement = (arg & kTaComplement) != 0;
    if (alpha || (arg & kTaAlphaReplicate)) operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

void GlDevice::ApplyFixedFunction() {
    MOJOSHADER_glBindShaders(nullptr, nullptr);
    glUseProgram(0);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    float tf[4];
    ArgbToFloats(m_rs[kRsTextureFactor], tf);
    bool disabled = false;
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glClientActiveTexture(GL_TEXTURE0 + stage);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        const uint32_t* st = m_tss[stage];
        if (disabled || st[kTssColorOp] == kTopDisable) {
            disabled = true;
            continue;
        }
        GlTexture* t = stage < 16 ? m_textures[stage] : nullptr;
        if (!t) {
            // A stage without a texture passes its input on.
            continue;
        }
        glEnable(t->IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tf);
        for (int part = 0; part < 2; ++part) {
            const bool alpha = part == 1;
            const uint32_t op = alpha ? st[kTssAlphaOp] : st[kTssColorOp];
            uint32_t a1 = alpha ? st[kTssAlphaArg1] : st[kTssColorArg1];
            uint32_t a2 = alpha ? st[kTssAlphaArg2] : st[kTssColorArg2];
            const uint32_t a0 = alpha ? st[kTssAlphaArg0] : st[kTssColorArg0];
            if (op == kTopSelectArg2) a1 = a2;
            if (op == kTopDisable) a1 = kTaCurrent;
            GLint scale = 1;
            const GLenum combine = op == kTopDisable ? GL_REPLACE : CombineOp(op, scale);
            glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, static_cast<GLint>(combine));
            glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
            const uint32_t args[3] = {a1, a2, a0};
            for (int i = 0; i < 3; ++i) {
                GLenum source, operand;
                CombineArg(args[i], alpha, source, operand);
                glTexEnvi(GL_TEXTURE_ENV, (alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB) + static_cast<GLenum>(i), static_cast<GLint>(source));
                glTexEnvi(GL_TEXTURE_ENV, (alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB) + static_cast<GLenum>(i),
                          static_cast<GLint>(operand));
            }
        }
    }
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
}

// Byte size and layout of a flexible vertex format.
struct FvfLayout {
    uint32_t positionFloats = 3, normal = 0, diffuse = 0, specular = 0, tex = 0, texCount = 0, size = 0;
    bool rhw = false;
};
FvfLayout DescribeFvf(uint32_t fvf) {
    FvfLayout l;
    uint32_t off = 0;
    if (fvf & kFvfXyzRhw) {
        l.rhw = true;
        l.positionFloats = 4;
    }
    off += l.positionFloats * 4;
    if (fvf & kFvfNormal) {
        l.normal = off;
        off += 12;
    }
    if (fvf & kFvfDiffuse) {
        l.diffuse = off;
        off += 4;
    }
    if (fvf & kFvfSpecular) {
        l.specular = off;
        off += 4;
    }
    l.texCount = (fvf >> 8) & 0xF;
    l.tex = off;
    off += l.texCount * 8;
    l.size = off;
    return l;
}

bool GlDevice::SetShaderAttributes(GLuint buffer, size_t offset, uint32_t stride, std::vector<GLint>& enabled) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    auto attrib = [&](int usage, int index, GLint size, GLenum type, bool normalized, size_t at) {
        const GLint loc = MOJOSHADER_glGetVertexAttribLocation(static_cast<MOJOSHADER_usage>(usage), index);
        if (loc < 0) return;
        glVertexAttribPointer(static_cast<GLuint>(loc), size, type, normalized ? GL_TRUE : GL_FALSE,
                              static_cast<GLsizei>(stride), reinterpret_cast<const void*>(offset + at));
        glEnableVertexAttribArray(static_cast<GLuint>(loc));
        enabled.push_back(loc);
    };
    if (m_decl) {
        for (const VertexElement& e : m_decl->elements) {
            if (e.stream == 1) {
                SetStream1Attribute(e, enabled);
                continue;
            }
            if (e.stream != 0) continue;
            switch (e.type) {
                case kDeclFloat1: attrib(e.usage, e.usageIndex, 1, GL_FLOAT, false, e.offset); break;
                case kDeclFloat2: attrib(e.usage, e.usageIndex, 2, GL_FLOAT, false, e.offset); break;
                case kDeclFloat3: attrib(e.usage, e.usageIndex, 3, GL_FLOAT, false, e.offset); break;
                case kDeclFloat4: attrib(e.usage, e.usageIndex, 4, GL_FLOAT, false, e.offset); break;
                case kDeclColor: attrib(e.usage, e.usageIndex, GL_BGRA, GL_UNSIGNED_BYTE, true, e.offset); break;
                case kDeclUByte4: attrib(e.usage, e.usageIndex, 4, GL_UNSIGNED_BYTE, false, e.offset); break;
                case kDeclUByte4N: attrib(e.usage, e.usageIndex, 4, GL_UNSIGNED_BYTE, true, e.offset); break;
                case kDeclShort2: attrib(e.usage, e.usageIndex, 2, GL_SHORT, false, e.offset); break;
                case kDeclShort4: attrib(e.usage, e.usageIndex, 4, GL_SHORT, false, e.offset); break;
                case kDeclShort2N: attrib(e.usage, e.usageIndex, 2, GL_SHORT, true, e.offset); break;
                case kDeclShort4N: attrib(e.usage, e.usageIndex, 4, GL_SHORT, true, e.offset); break;
                case kDeclFloat16x2: attrib(e.usage, e.usageIndex, 2, GL_HALF_FLOAT, false, e.offset); break;
                case kDeclFloat16x4: attrib(e.usage, e.usageIndex, 4, GL_HALF_FLOAT, false, e.offset); break;
                default: break;
            }
        }
        return true;
    }
    const FvfLayout l = DescribeFvf(m_fvf);
    attrib(l.rhw ? kUsagePositionT : kUsagePosition, 0, static_cast<GLint>(l.positionFloats), GL_FLOAT, false, 0);
    if (m_fvf & kFvfNormal) attrib(kUsageNormal, 0, 3, GL_FLOAT, false, l.normal);
    if (m_fvf & kFvfDiffuse) attrib(kUsageColor, 0, GL_BGRA, GL_UNSIGNED_BYTE, true, l.diffuse);
    if (m_fvf & kFvfSpecular) attrib(kUsageColor, 1, GL_BGRA, GL_UNSIGNED_BYTE, true, l.specular);
    for (uint32_t t = 0; t < l.texCount; ++t) attrib(kUsageTexCoord, static_cast<int>(t), 2, GL_FLOAT, false, l.tex + t * 8);
    return true;
}

void GlDevice::SetStream1Attribute(const VertexElement& e, std::vector<GLint>& enabled) {
    if (!m_stream1) return;
    const GLint loc = MOJOSHADER_glGetVertexAttribLocation(static_cast<MOJOSHADER_usage>(e.usage), e.usageIndex);
    if (loc < 0) return;
    const GLuint index = static_cast<GLuint>(loc);
    GLint size = 0;
    GLenum type = GL_FLOAT;
    bool normalized = false;
    switch (e.type) {
        case kDeclFloat1: size = 1; break;
        case kDeclFloat2: size = 2; break;
        case kDeclFloat3: size = 3; break;
        case kDeclFloat4: size = 4; break;
        case kDeclColor: size = GL_BGRA, type = GL_UNSIGNED_BYTE, normalized = true; break;
        default: return;  // the defaults stream holds floats and colours only
    }
    const size_t at = static_cast<size_t>(m_stream1Offset) + e.offset;
    if (m_stream1Stride != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, m_stream1->buffer);
        glVertexAttribPointer(index, size, type, normalized ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(m_stream1Stride),
                              reinterpret_cast<const void*>(at));
        glEnableVertexAttribArray(index);
        enabled.push_back(loc);
        return;
    }
    // Stride 0: one value for every vertex, as a constant attribute.
    const size_t bytes = type == GL_FLOAT ? 4 * static_cast<size_t>(size) : 4;
    if (at > m_stream1->shadow.size() || bytes > m_stream1->shadow.size() - at) return;
    glDisableVertexAttribArray(index);
    const uint8_t* p = m_stream1->shadow.data() + at;
    if (type == GL_FLOAT) {
        float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(v, p, bytes);
        glVertexAttrib4fv(index, v);
    } else {
        glVertexAttrib4Nub(index, p[2], p[1], p[0], p[3]);  // stored B, G, R, A
    }
}

GfxResult GlDevice::Draw(uint32_t type, uint32_t count, const uint8_t* cpuVertices, GLuint buffer, size_t bufferOffset,
                         uint32_t stride, uint32_t vertexCount, const void* indexData, GLenum indexType, GLuint indexBuffer,
                         int32_t baseVertex) {
    uint32_t vertices = 0;
    const GLenum mode = GlPrimitive(type, count, vertices);
    if (vertices == 0) return kErrInvalidCall;
    if (!PrepareDraw()) return kErrInvalidCall;
    const bool shaders = m_vs && m_ps;
    if (shaders) {
        MOJOSHADER_glBindShaders(m_vs->shader, m_ps->shader);
        MOJOSHADER_glProgramReady();
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        if (program == 0) {
            const char* why = MOJOSHADER_glGetError();
            m_lastError = why && *why ? why : "the shader pair does not link";
            return kErrCreateFailed;
        }
        std::vector<GLint> enabled;
        SetShaderAttributes(buffer, bufferOffset, stride, enabled);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        if (indexData || indexBuffer)
            glDrawElementsBaseVertex(mode, static_cast<GLsizei>(vertices), indexType, indexData, baseVertex);
        else
            glDrawArrays(mode, 0, static_cast<GLsizei>(vertices));
        for (GLint loc : enabled) glDisableVertexAttribArray(static_cast<GLuint>(loc));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        return kOk;
    }
    if (m_ps && !m_vs && (m_fvf & kFvfXyzRhw) && cpuVertices)
        return DrawPixelShaderOnly(mode, cpuVertices, stride, vertexCount, indexData, indexType);
    if (m_vs || m_ps || !m_fvf) {
        m_lastError = "a draw needs both shaders, or neither with a vertex format";
        return kErrInvalidCall;
    }
    // Fixed function: positions to clip space on the CPU (pre-transformed
    // vertices are in pixels of the viewport), the rest straight from memory.
    ApplyFixedFunction();
    const FvfLayout l = DescribeFvf(m_fvf);
    std::vector<float> clip(static_cast<size_t>(vertexCount) * 4);
    const float vx = static_cast<float>(m_viewport.x), vy = static_cast<float>(m_viewport.y);
    const float vw = static_cast<float>(std::max(1u, m_viewport.width)), vh = static_cast<float>(std::max(1u, m_viewport.height));
    for (uint32_t i = 0; i < vertexCount; ++i) {
        float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(p, cpuVertices + static_cast<size_t>(i) * stride, l.positionFloats * 4);
        float* c = &clip[static_cast<size_t>(i) * 4];
        if (l.rhw) {
            const float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
            c[0] = ((p[0] - vx) / vw * 2.0f - 1.0f) * w;
            c[1] = (1.0f - (p[1] - vy) / vh * 2.0f) * w;
            c[2] = p[2] * w;
            c[3] = w;
        } else {
            c[0] = p[0];
            c[1] = p[1];
            c[2] = p[2];
            c[3] = 1.0f;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, clip.data());
    if (m_fvf & kFvfDiffuse) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), cpuVertices + l.diffuse);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    for (uint32_t t = 0; t < 8; ++t) {
        glClientActiveTexture(GL_TEXTURE0 + t);
        if (t < l.texCount) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, static_cast<GLsizei>(stride), cpuVertices + l.tex + t * 8);
        } else {
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    glClientActiveTexture(GL_TEXTURE0);
    if (indexData) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDrawElements(mode, static_cast<GLsizei>(vertices), indexType, indexData);
    } else {
        glDrawArrays(mode, 0, static_cast<GLsizei>(vertices));
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    return kOk;
}

GfxResult GlDevice::DrawPixelShaderOnly(GLenum mode, const uint8_t* cpuVertices, uint32_t stride,
                                         uint32_t vertexCount, const void* indexData, GLenum indexType) {
    if (!m_passThroughVs) {
        // vs_2_0: position, colour and four texture coordinates passed on.
        static const uint32_t kPassThrough[] = {
            0xFFFE0200u,
            0x0200001Fu, 0x80000000u, 0x900F0000u, 0x0200001Fu, 0x8000000Au, 0x900F0001u,
            0x0200001Fu, 0x80000005u, 0x900F0002u, 0x0200001Fu, 0x80010005u, 0x900F0003u,
            0x0200001Fu, 0x80020005u, 0x900F0004u, 0x0200001Fu, 0x80030005u, 0x900F0005u,
            0x02000001u, 0xC00F0000u, 0x90E40000u, 0x02000001u, 0xD00F0000u, 0x90E40001u,
            0x02000001u, 0xE00F0000u, 0x90E40002u, 0x02000001u, 0xE00F0001u, 0x90E40003u,
            0x02000001u, 0xE00F0002u, 0x90E40004u, 0x02000001u, 0xE00F0003u, 0x90E40005u,
            0x0000FFFFu};
        m_passThroughVs = CompileShader(kPassThrough, 0xFFFE, "not a vertex shader token stream");
        if (!m_passThroughVs) return kErrCreateFailed;
    }
    // Each vertex: clip position (4 floats), colour, four coordinate pairs.
    struct Out {
        float clip[4];
        uint8_t color[4];
        float tex[4][2];
    };
    const FvfLayout l = DescribeFvf(m_fvf);
    std::vector<Out> v(vertexCount);
    const float vx = static_cast<float>(m_viewport.x), vy = static_cast<float>(m_viewport.y);
    const float vw = static_cast<float>(std::max(1u, m_viewport.width)), vh = static_cast<float>(std::max(1u, m_viewport.height));
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint8_t* in = cpuVertices + static_cast<size_t>(i) * stride;
        float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(p, in, 16);
        const float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
        Out& o = v[i];
        o.clip[0] = ((p[0] - vx) / vw * 2.0f - 1.0f) * w;
        o.clip[1] = (1.0f - (p[1] - vy) / vh * 2.0f) * w;
        o.clip[2] = p[2] * w;
        o.clip[3] = w;
        if (m_fvf & kFvfDiffuse) std::memcpy(o.color, in + l.diffuse, 4);
        else std::memset(o.color, 0xFF, 4);
        for (uint32_t t = 0; t < 4; ++t) {
            if (t < l.texCount) std::memcpy(o.tex[t], in + l.tex + t * 8, 8);
            else o.tex[t][0] = o.tex[t][1] = 0.0f;
        }
    }
    MOJOSHADER_glBindShaders(m_passThroughVs, m_ps->shader);
    MOJOSHADER_glProgramReady();
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program == 0) {
        const char* why = MOJOSHADER_glGetError();
        m_lastError = why && *why ? why : "the pixel shader does not link with the pass-through vertex shader";
        return kErrCreateFailed;
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Out)), v.data(), GL_STREAM_DRAW);
    std::vector<GLint> enabled;
    auto attrib = [&](int usage, int index, GLint size, GLenum type, bool normalized, size_t at) {
        const GLint loc = MOJOSHADER_glGetVertexAttribLocation(static_cast<MOJOSHADER_usage>(usage), index);
        if (loc < 0) return;
        glVertexAttribPointer(static_cast<GLuint>(loc), size, type, normalized ? GL_TRUE : GL_FALSE,
                              static_cast<GLsizei>(sizeof(Out)), reinterpret_cast<const void*>(at));
        glEnableVertexAttribArray(static_cast<GLuint>(loc));
        enabled.push_back(loc);
    };
    attrib(kUsagePosition, 0, 4, GL_FLOAT, false, offsetof(Out, clip));
    attrib(kUsageColor, 0, GL_BGRA, GL_UNSIGNED_BYTE, true, offsetof(Out, color));
    for (int t = 0; t < 4; ++t) attrib(kUsageTexCoord, t, 2, GL_FLOAT, false, offsetof(Out, tex) + 8 * static_cast<size_t>(t));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    uint32_t drawn = vertexCount;
    if (indexData) {
        glDrawElements(mode, static_cast<GLsizei>(drawn), indexType, indexData);
    } else {
        glDrawArrays(mode, 0, static_cast<GLsizei>(drawn));
    }
    for (GLint loc : enabled) glDisableVertexAttribArray(static_cast<GLuint>(loc));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return kOk;
}

GfxResult GlDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) {
    DeviceScope s(m_core.get());
    if (!m_stream || m_streamStride == 0) return kErrInvalidCall;
    uint32_t vertices = 0;
    GlPrimitive(type, count, vertices);
    const size_t start = m_streamOffset + static_cast<size_t>(startVertex) * m_streamStride;
    if (start + static_cast<size_t>(vertices) * m_streamStride > m_stream->shadow.size()) return kErrInvalidCall;
    return Draw(type, count, m_stream->shadow.data() + start, m_stream->buffer, start, m_streamStride, vertices, nullptr, 0, 0, 0);
}

GfxResult GlDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t, uint32_t numVertices,
                                         uint32_t startIndex, uint32_t count) {
    DeviceScope s(m_core.get());
    if (!m_stream || !m_indices || m_streamStride == 0) return kErrInvalidCall;
    uint32_t indices = 0;
    GlPrimitive(type, count, indices);
    const uint32_t indexSize = m_indices->format == kFmtIndex32 ? 4 : 2;
    const size_t first = static_cast<size_t>(startIndex) * indexSize;
    if (first + static_cast<size_t>(indices) * indexSize > m_indices->shadow.size()) return kErrInvalidCall;
    const GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    if (m_vs && m_ps)
        return Draw(type, count, nullptr, m_stream->buffer, m_streamOffset, m_streamStride, numVertices,
                    reinterpret_cast<const void*>(first), indexType, m_indices->buffer, baseVertex);
    // Fixed function: expand the indices on the CPU.
    std::vector<uint8_t> expanded(static_cast<size_t>(indices) * m_streamStride);
    for (uint32_t i = 0; i < indices; ++i) {
        uint32_t index = 0;
        std::memcpy(&index, m_indices->shadow.data() + first + static_cast<size_t>(i) * indexSize, indexSize);
        const int64_t v = static_cast<int64_t>(index) + baseVertex;
        const size_t at = m_streamOffset + static_cast<size_t>(v) * m_streamStride;
        if (v < 0 || at + m_streamStride > m_stream->shadow.size()) return kErrInvalidCall;
        std::memcpy(expanded.data() + static_cast<size_t>(i) * m_streamStride, m_stream->shadow.data() + at, m_streamStride);
    }
    return Draw(type, count, expanded.data(), 0, 0, m_streamStride, indices, nullptr, 0, 0, 0);
}

GfxResult GlDevice::DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) {
    DeviceScope s(m_core.get());
    Hold(m_stream, static_cast<GlVertexBuffer*>(nullptr));
    if (!vertices || stride == 0) return kErrInvalidCall;
    uint32_t n = 0;
    GlPrimitive(type, count, n);
    const size_t bytes = static_cast<size_t>(n) * stride;
    glBindBuffer(GL_ARRAY_BUFFER, m_streamBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), vertices, GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return Draw(type, count, static_cast<const uint8_t*>(vertices), m_streamBuffer, 0, stride, n, nullptr, 0, 0, 0);
}

GfxResult GlDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    DeviceScope s(m_core.get());
    if (!m_rt) return kErrInvalidCall;
    AttachColor(m_drawFbo, m_rt);
    AttachDepth(m_drawFbo, m_depth);
    const Viewport& v = m_viewport;
    glEnable(GL_SCISSOR_TEST);
    glScissor(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width), static_cast<GLsizei>(v.height));
    GLbitfield bits = 0;
    if (flags & kClearTarget) {
        float c[4];
        ArgbToFloats(color, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (m_depth && (flags & kClearZBuffer)) {
        glClearDepth(z);
        glDepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (m_depth && (flags & kClearStencil)) {
        glClearStencil(static_cast<GLint>(stencil));
        glStencilMask(0xFFFFFFFFu);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) glClear(bits);
    glDisable(GL_SCISSOR_TEST);
    return kOk;
}

GfxResult GlDevice::StretchRect(IGfxSurface* src, const Rect* srcRect, IGfxSurface* dst, const Rect* dstRect, uint32_t filter) {
    auto* a = static_cast<GlSurface*>(src);
    auto* b = static_cast<GlSurface*>(dst);
    if (!a || !b || a->kind != GlSurface::Kind::TextureLevel || b->kind != GlSurface::Kind::TextureLevel) return kErrInvalidCall;
    DeviceScope s(m_core.get());
    const Rect ra = srcRect ? *srcRect : Rect{0, 0, static_cast<int32_t>(a->desc.width), static_cast<int32_t>(a->desc.height)};
    const Rect rb = dstRect ? *dstRect : Rect{0, 0, static_cast<int32_t>(b->desc.width), static_cast<int32_t>(b->desc.height)};
    AttachColor(m_readFbo, a);
    AttachColor(m_drawFbo, b);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_drawFbo);
    glBlitFramebuffer(ra.left, ra.top, ra.right, ra.bottom, rb.left, rb.top, rb.right, rb.bottom, GL_COLOR_BUFFER_BIT,
                      filter == kFilterLinear ? GL_LINEAR : GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
    return kOk;
}

GfxResult GlDevice::GetRenderTargetData(IGfxSurface* renderTarget, IGfxSurface* dst) {
    auto* a = static_cast<GlSurface*>(renderTarget);
    auto* b = static_cast<GlSurface*>(dst);
    GlFormat g;
    if (!a || !b || a->kind != GlSurface::Kind::TextureLevel || b->kind != GlSurface::Kind::SystemMemory ||
        a->desc.width != b->desc.width || a->desc.height != b->desc.height || !LookupFormat(b->desc.format, g) || g.compressed)
        return kErrInvalidCall;
    DeviceScope s(m_core.get());
    AttachColor(m_readFbo, a);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_readFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    b->bytes.resize(static_cast<size_t>(LevelPitch(g, b->desc.width)) * b->desc.height);
    glReadPixels(0, 0, static_cast<GLsizei>(a->desc.width), static_cast<GLsizei>(a->desc.height), g.format, g.type, b->bytes.data());
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
    return glGetError() == GL_NO_ERROR ? kOk : kErrInvalidCall;
}

// ---------------------------------------------------------------------------
// The system

struct Probe {
    std::string renderer, version;
    float maxAnisotropy = 1.0f;
    GLint maxSamples = 0;
};

bool ProbeGl(Probe& out) {
    EglContext ctx;
    if (!MakeEglContext(ctx)) return false;
    if (!eglMakeCurrent(ctx.display, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx.context)) {
        eglDestroyContext(ctx.display, ctx.context);
        return false;
    }
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* v = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    out.renderer = r ? r : "OpenGL";
    out.version = v ? v : "";
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &out.maxAnisotropy);
    glGetIntegerv(GL_MAX_SAMPLES, &out.maxSamples);
    eglMakeCurrent(ctx.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(ctx.display, ctx.context);
    return true;
}

class GlSystem final : public IGfxSystem {
public:
    explicit GlSystem(const Probe& probe) : m_probe(probe) {
        std::snprintf(m_id.description, sizeof m_id.description, "%s", probe.renderer.c_str());
        std::snprintf(m_id.driver, sizeof m_id.driver, "%s", probe.version.c_str());
        for (int lane = 0; lane < 16; ++lane) {
            uint32_t h = 2166136261u ^ static_cast<uint32_t>(lane);
            for (char c : probe.renderer) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
            m_id.deviceIdentifier[lane] = static_cast<uint8_t>(h >> 8);
        }
        m_display = QueryGfxAdapter();
    }
    const char* BackendName() const override { return "gl"; }
    uint32_t GetAdapterCount() override { return 1; }
    GfxResult GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) override {
        if (adapter != 0) return kErrInvalidCall;
        out = m_id;
        return kOk;
    }
    GfxResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps& out) override {
        if (adapter != 0) return kErrInvalidCall;
        out = Caps{};
        out.deviceType = deviceType;
        out.caps2 = kCaps2DynamicTextures;
        out.textureCaps = kPtexMipmap;
        out.textureFilterCaps = kFcMinPoint | kFcMinLinear | kFcMinAnisotropic | kFcMipPoint | kFcMipLinear | kFcMagPoint |
                                kFcMagLinear | kFcMagAnisotropic;
        out.stretchRectFilterCaps = kFcMinPoint | kFcMinLinear | kFcMagPoint | kFcMagLinear;
        out.maxAnisotropy = static_cast<uint32_t>(m_probe.maxAnisotropy);
        out.vertexShaderVersion = VertexShaderVersion(3, 0);
        out.pixelShaderVersion = PixelShaderVersion(3, 0);
        return kOk;
    }
    GfxResult CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t adapterFormat, uint32_t usage, uint32_t resourceType,
                                uint32_t format) override {
        if (adapter != 0 || (adapterFormat != kFmtX8R8G8B8 && adapterFormat != kFmtR5G6B5)) return kErrNotAvailable;
        GlFormat g;
        if (!LookupFormat(format, g)) return kErrNotAvailable;
        // The shader translator cannot sample a depth texture with a
        // comparison: plain depth formats are no depth-stencil textures here
        // (the readable INTZ / RAWZ ones are).
        if ((usage & kUsageDepthStencil) && resourceType == kRtypeTexture && (format == kFmtD16 || format == kFmtD24S8))
            return kErrNotAvailable;
        if (usage & kUsageDepthStencil) return g.depth ? kOk : kErrNotAvailable;
        if (g.depth) return kErrNotAvailable;
        if ((usage & kUsageRenderTarget) && (g.compressed || resourceType == kRtypeVertexBuffer)) return kErrNotAvailable;
        // Sampled only: the shadow maps keep choosing their float formats.
        if ((usage & kUsageRenderTarget) && format == kFmtG16R16) return kErrNotAvailable;
        return kOk;
    }
    GfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t, uint32_t depthFormat) override {
        GlFormat g;
        return adapter == 0 && LookupFormat(depthFormat, g) && g.depth ? kOk : kErrNotAvailable;
    }
    GfxResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, bool, MultisampleType type,
                                         uint32_t* qualityLevels) override {
        const bool ok = adapter == 0 && (type == 2 || type == 4 || type == 8) && static_cast<GLint>(type) <= m_probe.maxSamples;
        if (qualityLevels) *qualityLevels = ok ? 1 : 0;
        return ok ? kOk : kErrNotAvailable;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t) override {
        return adapter == 0 ? static_cast<uint32_t>(m_display.modes.size()) : 0;
    }
    GfxResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& out) override {
        if (adapter != 0 || index >= m_display.modes.size()) return kErrInvalidCall;
        const VideoMode& m = m_display.modes[index];
        out = {static_cast<uint32_t>(m.width), static_cast<uint32_t>(m.height), static_cast<uint32_t>(m.refreshRate), format};
        return kOk;
    }
    GfxResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) override {
        if (adapter != 0) return kErrInvalidCall;
        out = {static_cast<uint32_t>(m_display.desktop.width), static_cast<uint32_t>(m_display.desktop.height),
               static_cast<uint32_t>(m_display.desktop.refreshRate), kFmtX8R8G8B8};
        return kOk;
    }
    bool GetAdapterMonitorRect(uint32_t adapter, Rect& out) override {
        if (adapter != 0) return false;
        out = {m_display.rect.left, m_display.rect.top, m_display.rect.right, m_display.rect.bottom};
        return true;
    }
    GfxResult CreateDevice(uint32_t adapter, uint32_t, void* window, uint32_t, PresentParameters& params,
                           IGfxDevice** out) override {
        *out = nullptr;
        if (adapter != 0) return kErrInvalidCall;
        auto* device = new GlDevice();
        if (!device->Init(static_cast<SDL_Window*>(window), params, m_lastError)) {
            device->Release();
            return kErrNotAvailable;
        }
        *out = device;
        return kOk;
    }
    std::string LastError() const override { return m_lastError; }

private:
    Probe m_probe;
    AdapterIdentifier m_id;
    GfxAdapterInfo m_display;
    std::string m_lastError;
};

}  // namespace

std::unique_ptr<IGfxSystem> CreateGlGfxSystem() {
    Probe probe;
    if (!ProbeGl(probe)) return nullptr;
    return std::make_unique<GlSystem>(probe);
}

}  // namespace qel::gfx
