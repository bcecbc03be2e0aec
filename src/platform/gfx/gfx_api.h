// The graphics layer: a system object that lists adapters and answers format
// and mode questions, and a device made from it that owns every resource and
// draws. Two backends implement it: OpenGL (a compatibility context on the
// game window, or surfaceless through EGL when headless) and the null device,
// which records every call (gfx_call_log.h) and can be scripted to fail.
//
// Threading: the device may be used from any thread, one thread at a time;
// the GL backend makes its context current on the calling thread under one
// lock. Objects hold a reference on nothing; release them before the device.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/gfx_types.h"

namespace qel::gfx {

// Reference-counted base of every object the layer hands out. Serial is the
// creation number the call log shows (0 stands for null).
class GfxObject {
public:
    virtual ~GfxObject() = default;
    uint32_t AddRef() { return ++m_refs; }
    // Deletes the object at 0; returns what remains.
    uint32_t Release() {
        const uint32_t left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    uint32_t Serial() const { return m_serial; }
    void SetSerial(uint32_t serial) { m_serial = serial; }

private:
    std::atomic<uint32_t> m_refs{1};
    uint32_t m_serial = 0;
};

inline uint32_t SerialOf(const GfxObject* o) { return o ? o->Serial() : 0; }

class IGfxSurface : public GfxObject {
public:
    virtual SurfaceDesc GetDesc() const = 0;
    virtual GfxResult LockRect(LockedRect& out, uint32_t flags) = 0;
    virtual GfxResult UnlockRect() = 0;
};

class IGfxTexture : public GfxObject {
public:
    virtual uint32_t GetLevelCount() const = 0;
    virtual bool IsCube() const = 0;
    virtual SurfaceDesc GetLevelDesc(uint32_t level) const = 0;
    // A new reference to one face's level surface. Faces 0-5 of a cube are
    // +x, -x, +y, -y, +z, -z; a 2D texture has face 0 only.
    virtual GfxResult GetFaceSurface(uint32_t face, uint32_t level, IGfxSurface** out) = 0;
    virtual GfxResult LockFaceRect(uint32_t face, uint32_t level, LockedRect& out, uint32_t flags) = 0;
    virtual GfxResult UnlockFaceRect(uint32_t face, uint32_t level) = 0;

    // Face 0 (the whole of a 2D texture).
    GfxResult GetSurfaceLevel(uint32_t level, IGfxSurface** out) { return GetFaceSurface(0, level, out); }
    GfxResult LockRect(uint32_t level, LockedRect& out, uint32_t flags) { return LockFaceRect(0, level, out, flags); }
    GfxResult UnlockRect(uint32_t level) { return UnlockFaceRect(0, level); }
};

class IGfxVertexBuffer : public GfxObject {
public:
    virtual GfxResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) = 0;
    virtual GfxResult Unlock() = 0;
    virtual uint32_t Length() const = 0;
};

class IGfxIndexBuffer : public GfxObject {
public:
    virtual GfxResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) = 0;
    virtual GfxResult Unlock() = 0;
    virtual uint32_t Length() const = 0;
    virtual uint32_t IndexFormat() const = 0;
};

class IGfxVertexDeclaration : public GfxObject {};
class IGfxVertexShader : public GfxObject {};
class IGfxPixelShader : public GfxObject {};

class IGfxStateBlock : public GfxObject {
public:
    virtual GfxResult Apply() = 0;
};

class IGfxDevice : public GfxObject {
public:
    // Cooperative-level test: kOk, kErrDeviceLost or kErrDeviceNotReset.
    virtual GfxResult TestCooperativeLevel() = 0;
    // Re-makes the back buffer; every default-pool object must be released first.
    virtual GfxResult Reset(PresentParameters& params) = 0;
    virtual GfxResult Present() = 0;
    // Applied at the next present (the GL backend maps the back buffer through it).
    virtual void SetGammaRamp(const GammaRamp& ramp) = 0;
    virtual GfxResult GetBackBuffer(IGfxSurface** out) = 0;
    // Brackets a frame's drawing. BeginScene fails inside an open scene (and
    // when a fault says so); EndScene fails outside one.
    virtual GfxResult BeginScene() = 0;
    virtual GfxResult EndScene() = 0;

    // Handing the device between threads. A context can be current on one
    // thread only: BeginThreadUse makes the device the calling thread's until
    // EndThreadUse (calls from other threads wait meanwhile), and DetachThread
    // lets a thread that used it give it up. Once either has been called, a
    // thread's single calls give the context up again when they return.
    virtual void BeginThreadUse() {}
    virtual void EndThreadUse() {}
    virtual void DetachThread() {}

    virtual GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                    uint32_t pool, IGfxTexture** out) = 0;
    virtual GfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                        IGfxTexture** out) = 0;
    virtual GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                         IGfxVertexBuffer** out) = 0;
    virtual GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                        IGfxIndexBuffer** out) = 0;
    virtual GfxResult CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, MultisampleType ms,
                                         uint32_t quality, bool lockable, IGfxSurface** out) = 0;
    virtual GfxResult CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, MultisampleType ms,
                                                uint32_t quality, bool discard, IGfxSurface** out) = 0;
    virtual GfxResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                                  IGfxSurface** out) = 0;
    // `elements` ends with kDeclEnd.
    virtual GfxResult CreateVertexDeclaration(const VertexElement* elements, IGfxVertexDeclaration** out) = 0;
    // Shader bytecode tokens, ending with the end token 0x0000FFFF. A stream
    // the backend cannot translate fails with kErrCreateFailed; LastError()
    // then holds the reason.
    virtual GfxResult CreateVertexShader(const uint32_t* tokens, IGfxVertexShader** out) = 0;
    virtual GfxResult CreatePixelShader(const uint32_t* tokens, IGfxPixelShader** out) = 0;

    virtual GfxResult SetRenderTarget(uint32_t index, IGfxSurface* surface) = 0;
    virtual GfxResult SetDepthStencilSurface(IGfxSurface* surface) = 0;
    virtual GfxResult SetViewport(const Viewport& viewport) = 0;
    virtual GfxResult SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual GfxResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) = 0;
    virtual GfxResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) = 0;
    virtual GfxResult SetTexture(uint32_t sampler, IGfxTexture* texture) = 0;
    virtual GfxResult SetFVF(uint32_t fvf) = 0;
    virtual GfxResult SetVertexDeclaration(IGfxVertexDeclaration* decl) = 0;
    virtual GfxResult SetStreamSource(uint32_t stream, IGfxVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual GfxResult SetIndices(IGfxIndexBuffer* buffer) = 0;
    virtual GfxResult SetVertexShader(IGfxVertexShader* shader) = 0;
    virtual GfxResult SetPixelShader(IGfxPixelShader* shader) = 0;
    // `count` float4 registers from `reg`.
    virtual GfxResult SetVertexShaderConstantF(uint32_t reg, const float* data, uint32_t count) = 0;
    virtual GfxResult SetPixelShaderConstantF(uint32_t reg, const float* data, uint32_t count) = 0;
    // `count` Boolean registers from `reg`, one int each (non-zero is true).
    virtual GfxResult SetVertexShaderConstantB(uint32_t reg, const int32_t* data, uint32_t count) = 0;
    virtual GfxResult SetPixelShaderConstantB(uint32_t reg, const int32_t* data, uint32_t count) = 0;
    // Plane (a, b, c, d) in clip space.
    virtual GfxResult SetClipPlane(uint32_t index, const float* plane) = 0;
    // Records the state calls made until EndStateBlock instead of applying
    // them; the block's Apply applies them.
    virtual GfxResult BeginStateBlock() = 0;
    virtual GfxResult EndStateBlock(IGfxStateBlock** out) = 0;

    // `color` is A8R8G8B8.
    virtual GfxResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) = 0;
    // Null rectangles mean whole surfaces. `filter` is a TextureFilter.
    virtual GfxResult StretchRect(IGfxSurface* src, const Rect* srcRect, IGfxSurface* dst, const Rect* dstRect,
                                  uint32_t filter) = 0;
    // Copies a render target into a system-memory surface of its size and format.
    virtual GfxResult GetRenderTargetData(IGfxSurface* renderTarget, IGfxSurface* dst) = 0;
    virtual GfxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
    virtual GfxResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                                           uint32_t startIndex, uint32_t primitiveCount) = 0;
    // Draws from caller memory; unbinds stream 0 afterwards.
    virtual GfxResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) = 0;

    // The last shader translation or link message ("" when none).
    virtual std::string LastError() const = 0;
};

// The adapters and the device factory.
class IGfxSystem {
public:
    virtual ~IGfxSystem() = default;
    // "gl" or "null".
    virtual const char* BackendName() const = 0;
    virtual uint32_t GetAdapterCount() = 0;
    virtual GfxResult GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) = 0;
    virtual GfxResult GetDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps& out) = 0;
    virtual GfxResult CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                                        uint32_t resourceType, uint32_t format) = 0;
    virtual GfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                             uint32_t renderTargetFormat, uint32_t depthFormat) = 0;
    // `qualityLevels` receives the number of quality levels (0 when unsupported).
    virtual GfxResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format, bool windowed,
                                                 MultisampleType type, uint32_t* qualityLevels) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual GfxResult EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& out) = 0;
    // The display's current mode.
    virtual GfxResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) = 0;
    // The rectangle of the monitor that shows the adapter; false when unknown.
    virtual bool GetAdapterMonitorRect(uint32_t adapter, Rect& out) = 0;
    // `window` is the focus window (an SDL window for the GL backend, or null).
    virtual GfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, void* window, uint32_t behaviorFlags,
                                   PresentParameters& params, IGfxDevice** out) = 0;
    // Why the last CreateDevice failed ("" when it did not say).
    virtual std::string LastError() const { return {}; }
};

// Chooses the backend: VEMRA_GFX=gl|null (default gl; null when no GL context
// can be made). VEMRA_GFX_FAULT=create makes every device creation fail;
// VEMRA_GFX_FAULT=beginscene makes every BeginScene fail (beginscene:N the
// first N), on either backend; VEMRA_GFX_FAULT=lost:N loses the null device at
// its N-th present.
// VEMRA_GFX_TRACE=FILE makes the null backend write its call log there when
// the system is destroyed. Null when neither backend can start.
std::unique_ptr<IGfxSystem> CreateGfxSystem();

}  // namespace qel::gfx
