/*
 * Answers the graphics interface without drawing: adapter queries are read from a scripted table,
 * and device calls are written to a call log. The system hands the log, the fault switches and the
 * serial counter to a device in one small bundle, and the device copies that bundle into the
 * surfaces, textures, buffers and state blocks it makes. A creation logs its request first and
 * then a result entry with the new object's serial, so a log reader can match later calls to the
 * object they name. Fault switches are read at the moment of a call, so a test can change them
 * while a device is alive.
 */
#include "platform/gfx/null_gfx.h"

#include "platform/gfx/gfx_backend.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace qel::gfx {
namespace {

bool Has(const std::vector<uint32_t>& list, uint32_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Sizes the memory and the pitch of locked surfaces. Formats not listed count as 4 bytes, which
// fits the 32-bit colour and depth formats. A 16-bit format such as R5G6B5 gives a 640-pixel row a
// pitch of 1280.
uint32_t BytesPerPixel(uint32_t format) {
    switch (format) {
        case kFmtR5G6B5: case kFmtX1R5G5B5: case kFmtA1R5G5B5: case kFmtA4R4G4B4: case kFmtD16: case kFmtD15S1:
        case kFmtD16Lockable: return 2;
        case kFmtA8: case kFmtL8: return 1;
        case kFmtA16B16G16R16F: return 8;
        case kFmtA32B32G32R32F: return 16;
        default: return 4;
    }
}

// Copied by value into the objects that use it. The shared pointers keep the log, faults and
// counter alive, so a resource may outlive both its device and the system and still log or run the
// hook in its destructor.
struct Shared {
    std::shared_ptr<GfxCallLog> log;
    std::shared_ptr<NullFaults> faults;
    std::shared_ptr<std::atomic<uint32_t>> serials;
    template <class T>
    T* Make(T* o) {
        // The increment comes first, so the first object gets serial 1 and 0 stays free for the
        // failed creations that FailCreate logs. The counter is atomic and shared, so serials are
        // unique across all devices of one system.
        o->SetSerial(++*serials);
        return o;
    }
    void RunResourceHook() const {
        // Hook and user pointer are two separate loads. Store the user pointer before the hook, or
        // a call on another thread may run the hook with the old one.
        if (auto hook = faults->resourceHook.load()) hook(faults->resourceHookUser.load());
    }
};

class NullSurface final : public IGfxSurface {
public:
    NullSurface(Shared s, SurfaceDesc desc) : m_s(std::move(s)), m_desc(desc) {}
    // The body runs before m_s is destroyed, so the faults are still there for the hook.
    ~NullSurface() override { m_s.RunResourceHook(); }
    SurfaceDesc GetDesc() const override { return m_desc; }
    // Logged before the fault check, so refused locks appear in the log too; on refusal the
    // caller's rectangle is left unwritten. Nothing tracks whether the surface is already locked.
    GfxResult LockRect(LockedRect& out, uint32_t flags) override {
        m_s.log->Add("LockRect", Serial(), flags);
        if (HitFault(m_s.faults->failLock)) return kErrInvalidCall;
        // Memory only for surfaces that are locked: large targets never are.
        if (m_bytes.empty())
            m_bytes.resize(static_cast<size_t>(m_desc.width) * m_desc.height * BytesPerPixel(m_desc.format));
        // The memory is sized once and never again, so the pointer stays valid and written bytes
        // survive from one lock to the next until the surface is destroyed. The first lock sees
        // zeros.
        out.pitch = static_cast<int32_t>(m_desc.width * BytesPerPixel(m_desc.format));
        out.bits = m_bytes.data();
        return kOk;
    }
    GfxResult UnlockRect() override {
        m_s.log->Add("UnlockRect", Serial());
        return kOk;
    }

private:
    Shared m_s;
    SurfaceDesc m_desc;
    std::vector<uint8_t> m_bytes;
};

class NullTexture final : public TextureLevels<IGfxSurface> {
public:
    NullTexture(Shared s, SurfaceDesc top, uint32_t levels, bool cube) : TextureLevels(cube), m_s(std::move(s)) {
        // Zero levels asks for the full chain down to 1 x 1. For 256 x 64 the loop halves eight
        // times, with the height staying at 1 once it gets there, and ends with 9 levels.
        if (levels == 0) {
            levels = 1;
            for (uint32_t w = top.width, h = top.height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
                ++levels;
        }
        levelCount = levels;
        for (uint32_t i = 0; i < levels; ++i) {
            SurfaceDesc d = top;
            // The clamp keeps the shorter side at 1 when the longer one still shrinks: 8 x 2 gives
            // 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
            d.width = std::max(1u, top.width >> i);
            d.height = std::max(1u, top.height >> i);
            // Surfaces are stored level by level with the faces of one level side by side, so a
            // face sits at level * faces + face. They take their serials here, before Created
            // numbers the texture: if the device is 1 and a three-level flat texture is made next,
            // its surfaces are 2 to 4 and the texture is 5.
            for (uint32_t f = 0; f < faces; ++f) surfaces.push_back(m_s.Make(new NullSurface(m_s, d)));
        }
    }

private:
    Shared m_s;
};

// A vertex or index buffer: bytes a lock hands out, nothing uploaded.
template <class Base>
class NullBuffer : public Base {
public:
    // The memory is allocated up front and zeroed, unlike a surface's, and its size never changes,
    // so locked pointers hold for the buffer's life.
    NullBuffer(Shared s, uint32_t length) : m_s(std::move(s)), m_bytes(length) {}
    ~NullBuffer() override { m_s.RunResourceHook(); }
    GfxResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override {
        m_s.log->Add("Lock", this->Serial(), offset, size, flags);
        // The fault is tested first, so an injected failure uses up its count whether or not the
        // range is valid. On either failure the caller's pointer is not written.
        if (HitFault(m_s.faults->failLock) || !LockRange(m_bytes.size(), offset, size)) return kErrInvalidCall;
        *out = m_bytes.data() + offset;
        return kOk;
    }
    GfxResult Unlock() override {
        m_s.log->Add("Unlock", this->Serial());
        return kOk;
    }
    uint32_t Length() const override { return static_cast<uint32_t>(m_bytes.size()); }

private:
    Shared m_s;
    std::vector<uint8_t> m_bytes;
};

class NullVertexBuffer final : public NullBuffer<IGfxVertexBuffer> {
public:
    using NullBuffer::NullBuffer;
};

class NullIndexBuffer final : public NullBuffer<IGfxIndexBuffer> {
public:
    // The format is kept only to be reported back; the buffer itself is plain bytes and locks do
    // not depend on the index size.
    NullIndexBuffer(Shared s, uint32_t length, uint32_t format) : NullBuffer(std::move(s), length), m_format(format) {}
    uint32_t IndexFormat() const override { return m_format; }

private:
    uint32_t m_format;
};

// These three hold no shared bundle, so destroying one runs no resource hook; they exist to carry
// a serial that later bind calls can log.
class NullDecl final : public IGfxVertexDeclaration {};
class NullVertexShader final : public IGfxVertexShader {};
class NullPixelShader final : public IGfxPixelShader {};

// Holds no recorded state. Applying it leaves one log entry, and the state calls made while
// recording are found in the log before the EndStateBlock entry with its serial.
class NullStateBlock final : public IGfxStateBlock {
public:
    explicit NullStateBlock(Shared s) : m_s(std::move(s)) {}
    GfxResult Apply() override {
        m_s.log->Add("Apply", Serial());
        return kOk;
    }

private:
    Shared m_s;
};

class NullDevice final : public IGfxDevice {
public:
    NullDevice(Shared s, const PresentParameters& params) : m_s(std::move(s)), m_params(params) {}

    // The forced answers win over the scripted loss. With lostAtPresent 3 and lostTests 2, tests
    // answer OK until the third Present has returned, then lost twice, then not-reset until Reset
    // succeeds.
    GfxResult TestCooperativeLevel() override {
        NullFaults& f = *m_s.faults;
        GfxResult r = kOk;
        if (f.lost) r = kErrDeviceLost;
        else if (f.notReset || m_notReset) r = kErrDeviceNotReset;
        else if (f.lostAtPresent > 0 && m_presents >= static_cast<uint32_t>(f.lostAtPresent.load()) && !m_recovered) {
            // Only tests that reach this branch are counted, so forced answers do not shorten the
            // scripted loss. A zero or negative lostTests goes straight to not-reset.
            if (m_lostAnswers < static_cast<uint32_t>(std::max(0, f.lostTests.load()))) {
                ++m_lostAnswers;
                r = kErrDeviceLost;
            } else {
                // Latched, so later tests take the earlier branch, and so Reset can tell that the
                // scripted loss has run its course.
                m_notReset = true;
                r = kErrDeviceNotReset;
            }
        }
        m_s.log->Add("TestCooperativeLevel", static_cast<int32_t>(r));
        return r;
    }
    GfxResult Reset(PresentParameters& params) override {
        m_s.log->Add("Reset", params.backBufferWidth, params.backBufferHeight, params.backBufferFormat);
        // The injected failure is tested before the lost flag, so it uses up a count even while
        // the device is forced lost. A failed Reset changes neither the parameters nor the loss
        // state.
        if (HitFault(m_s.faults->failReset) || m_s.faults->lost) return kErrDeviceLost;
        m_params = params;
        // Without this flag the present count would still be past lostAtPresent and the loss would
        // start over at the next test. A Reset made while tests still answer lost does not set it,
        // so the countdown goes on.
        if (m_notReset) m_recovered = true;
        m_notReset = false;
        // Clears the forced switch, which all devices of the system share. The forced lost switch
        // is not cleared; whoever set it has to take it back.
        m_s.faults->notReset = false;
        return kOk;
    }
    GfxResult Present() override {
        // Delay and hook both block the calling thread before the present is counted or logged.
        // While a test holds the hook, the log does not yet show this present and lostAtPresent
        // has not seen it.
        if (const int32_t delay = m_s.faults->presentDelayMs.load(); delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        if (auto hook = m_s.faults->presentHook.load()) hook(m_s.faults->presentHookUser.load());
        ++m_presents;
        // Present reports success even during a loss; callers learn of one through
        // TestCooperativeLevel or a failing Reset.
        m_s.log->Add("Present");
        return kOk;
    }
    void SetGammaRamp(const GammaRamp& ramp) override {
        // Three samples of the red curve, start, middle and end, stand for the whole ramp in the
        // log; a change in green or blue alone does not show.
        m_s.log->Add("SetGammaRamp", ramp.red[0], ramp.red[128], ramp.red[255]);
    }
    GfxResult GetBackBuffer(IGfxSurface** out) override {
        // Made on the first request and kept for the device's life, so repeated calls log the same
        // serial. It goes through Make directly and so uses up no failResourceCreation count.
        if (!m_backBuffer) {
            SurfaceDesc d{m_params.backBufferFormat, kUsageRenderTarget, kPoolDefault, m_params.backBufferWidth,
                          m_params.backBufferHeight};
            m_backBuffer = m_s.Make(new NullSurface(m_s, d));
        }
        // The device keeps its own reference and the caller gets another one, which the caller has
        // to release.
        m_backBuffer->AddRef();
        *out = m_backBuffer;
        m_s.log->Add("GetBackBuffer", m_backBuffer->Serial());
        return kOk;
    }
    GfxResult BeginScene() override {
        m_s.log->Add("BeginScene");
        // A nested scene is refused before the fault is looked at, so it uses up no count. An
        // injected failure leaves m_inScene false, and an EndScene that follows it fails as well.
        if (m_inScene || HitFault(m_s.faults->failBeginScene)) return kErrInvalidCall;
        m_inScene = true;
        return kOk;
    }
    GfxResult EndScene() override {
        m_s.log->Add("EndScene");
        if (!m_inScene) return kErrInvalidCall;
        m_inScene = false;
        return kOk;
    }
    ~NullDevice() override {
        // Drops only the device's own reference; a caller that still holds the back buffer keeps
        // it alive.
        if (m_backBuffer) m_backBuffer->Release();
    }

    // T is named by the callers because the new object has the concrete type while the out pointer
    // has the interface type, and deduction from both would clash.
    template <class T>
    GfxResult Created(const char* name, T* object, T** out) {
        *out = m_s.Make(object);
        m_s.log->Add(name, object->Serial());
        return kOk;
    }
    // Has to run before the object is constructed: the hook sees the creation before anything
    // exists, and a hit fault means nothing is allocated. The result entry with serial 0 marks the
    // failure in the log.
    bool FailCreate(const char* name) {
        m_s.RunResourceHook();
        if (!HitFault(m_s.faults->failResourceCreation)) return false;
        m_s.log->Add(name, 0);
        return true;
    }

    GfxResult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                            IGfxTexture** out) override {
        m_s.log->Add("CreateTexture", w, h, levels, usage, format, pool);
        *out = nullptr;
        // Zero sizes short-circuit: neither the hook nor the fault count is touched, and no result
        // entry follows the request. The other creation methods treat their bad input the same
        // way.
        if (w == 0 || h == 0 || FailCreate("Created")) return kErrOutOfMemory;
        return Created<IGfxTexture>("Created", new NullTexture(m_s, {format, usage, pool, w, h}, levels, false), out);
    }
    GfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                IGfxTexture** out) override {
        m_s.log->Add("CreateCubeTexture", edge, levels, usage, format, pool);
        *out = nullptr;
        // Both sides get the same edge length, and the last argument makes the texture hold a
        // surface per face at each level.
        if (edge == 0 || FailCreate("Created")) return kErrOutOfMemory;
        return Created<IGfxTexture>("Created", new NullTexture(m_s, {format, usage, pool, edge, edge}, levels, true), out);
    }
    GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                 IGfxVertexBuffer** out) override {
        m_s.log->Add("CreateVertexBuffer", length, usage, fvf, pool);
        *out = nullptr;
        if (length == 0 || FailCreate("Created")) return kErrOutOfMemory;
        return Created<IGfxVertexBuffer>("Created", new NullVertexBuffer(m_s, length), out);
    }
    GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                IGfxIndexBuffer** out) override {
        m_s.log->Add("CreateIndexBuffer", length, usage, format, pool);
        *out = nullptr;
        if (length == 0 || FailCreate("Created")) return kErrOutOfMemory;
        // The format is only passed on to the buffer; the length is in bytes.
        return Created<IGfxIndexBuffer>("Created", new NullIndexBuffer(m_s, length, format), out);
    }
    GfxResult CreateRenderTarget(uint32_t w, uint32_t h, uint32_t format, MultisampleType ms, uint32_t quality,
                                 bool lockable, IGfxSurface** out) override {
        m_s.log->Add("CreateRenderTarget", w, h, format, ms, quality, lockable);
        *out = nullptr;
        if (w == 0 || h == 0 || FailCreate("Created")) return kErrOutOfMemory;
        // No pixel memory is taken here; a target costs its size only once it is locked.
        // Multisampling and the lockable flag are logged but do not reach the surface.
        return Created<IGfxSurface>("Created", new NullSurface(m_s, {format, kUsageRenderTarget, kPoolDefault, w, h}), out);
    }
    GfxResult CreateDepthStencilSurface(uint32_t w, uint32_t h, uint32_t format, MultisampleType ms, uint32_t quality,
                                        bool discard, IGfxSurface** out) override {
        m_s.log->Add("CreateDepthStencilSurface", w, h, format, ms, quality, discard);
        *out = nullptr;
        if (w == 0 || h == 0 || FailCreate("Created")) return kErrOutOfMemory;
        return Created<IGfxSurface>("Created", new NullSurface(m_s, {format, kUsageDepthStencil, kPoolDefault, w, h}), out);
    }
    GfxResult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, uint32_t format, uint32_t pool,
                                          IGfxSurface** out) override {
        m_s.log->Add("CreateOffscreenPlainSurface", w, h, format, pool);
        *out = nullptr;
        if (w == 0 || h == 0 || FailCreate("Created")) return kErrOutOfMemory;
        return Created<IGfxSurface>("Created", new NullSurface(m_s, {format, 0, pool, w, h}), out);
    }
    GfxResult CreateVertexDeclaration(const VertexElement* elements, IGfxVertexDeclaration** out) override {
        // Counts elements up to the one with stream 0xFF, which ends the list, so position, normal
        // and end marker log 2. An array without that marker would be read past its end. A null
        // pointer logs 0 and is refused below.
        uint32_t n = 0;
        while (elements && elements[n].stream != 0xFF) ++n;
        m_s.log->Add("CreateVertexDeclaration", n);
        *out = nullptr;
        if (!elements || FailCreate("Created")) return kErrInvalidCall;
        return Created<IGfxVertexDeclaration>("Created", new NullDecl(), out);
    }
    GfxResult CreateVertexShader(const uint32_t* tokens, IGfxVertexShader** out) override {
        // Only the first token is read, so the byte code is neither checked nor copied and the
        // caller may free it after the call. A null pointer logs 0.
        m_s.log->Add("CreateVertexShader", tokens ? tokens[0] : 0u);
        *out = nullptr;
        if (!tokens || FailCreate("Created")) return kErrCreateFailed;
        return Created<IGfxVertexShader>("Created", new NullVertexShader(), out);
    }
    GfxResult CreatePixelShader(const uint32_t* tokens, IGfxPixelShader** out) override {
        m_s.log->Add("CreatePixelShader", tokens ? tokens[0] : 0u);
        *out = nullptr;
        if (!tokens || FailCreate("Created")) return kErrCreateFailed;
        return Created<IGfxPixelShader>("Created", new NullPixelShader(), out);
    }

    // The binding calls below only log serials. The device stores no pointer and takes no
    // reference, so binding does not keep an object alive.
    GfxResult SetRenderTarget(uint32_t index, IGfxSurface* s) override { return Log("SetRenderTarget", index, SerialOf(s)); }
    GfxResult SetDepthStencilSurface(IGfxSurface* s) override { return Log("SetDepthStencilSurface", SerialOf(s)); }
    GfxResult SetViewport(const Viewport& v) override {
        return Log("SetViewport", v.x, v.y, v.width, v.height, v.minZ, v.maxZ);
    }
    GfxResult SetRenderState(uint32_t state, uint32_t value) override { return Log("SetRenderState", state, value); }
    GfxResult SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) override {
        return Log("SetSamplerState", sampler, type, value);
    }
    GfxResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override {
        return Log("SetTextureStageState", stage, type, value);
    }
    GfxResult SetTexture(uint32_t sampler, IGfxTexture* t) override { return Log("SetTexture", sampler, SerialOf(t)); }
    GfxResult SetFVF(uint32_t fvf) override { return Log("SetFVF", fvf); }
    GfxResult SetVertexDeclaration(IGfxVertexDeclaration* d) override { return Log("SetVertexDeclaration", SerialOf(d)); }
    GfxResult SetStreamSource(uint32_t stream, IGfxVertexBuffer* b, uint32_t offset, uint32_t stride) override {
        return Log("SetStreamSource", stream, SerialOf(b), offset, stride);
    }
    GfxResult SetIndices(IGfxIndexBuffer* b) override { return Log("SetIndices", SerialOf(b)); }
    GfxResult SetVertexShader(IGfxVertexShader* s) override { return Log("SetVertexShader", SerialOf(s)); }
    GfxResult SetPixelShader(IGfxPixelShader* s) override { return Log("SetPixelShader", SerialOf(s)); }
    GfxResult SetVertexShaderConstantF(uint32_t reg, const float* data, uint32_t count) override {
        // Registers hold four floats each, so a count of 3 reads 12 floats from the caller's
        // array.
        m_s.log->AddFloats("SetVertexShaderConstantF", reg, data, count * 4);
        return kOk;
    }
    GfxResult SetPixelShaderConstantF(uint32_t reg, const float* data, uint32_t count) override {
        m_s.log->AddFloats("SetPixelShaderConstantF", reg, data, count * 4);
        return kOk;
    }
    GfxResult SetVertexShaderConstantB(uint32_t reg, const int32_t* data, uint32_t count) override {
        // Boolean registers take one integer each, so the count is passed on unscaled.
        m_s.log->AddInts("SetVertexShaderConstantB", reg, data, count);
        return kOk;
    }
    GfxResult SetPixelShaderConstantB(uint32_t reg, const int32_t* data, uint32_t count) override {
        m_s.log->AddInts("SetPixelShaderConstantB", reg, data, count);
        return kOk;
    }
    GfxResult SetClipPlane(uint32_t index, const float* p) override {
        return Log("SetClipPlane", index, p[0], p[1], p[2], p[3]);
    }
    GfxResult BeginStateBlock() override {
        // Refused calls return before logging, unlike BeginScene, so the log holds only recordings
        // that really started.
        if (m_recording) return kErrInvalidCall;
        m_recording = true;
        return Log("BeginStateBlock");
    }
    GfxResult EndStateBlock(IGfxStateBlock** out) override {
        *out = nullptr;
        if (!m_recording) return kErrInvalidCall;
        // Recording ends before the block is made, so a new BeginStateBlock is accepted right
        // after this call. The block belongs to the caller.
        m_recording = false;
        *out = m_s.Make(new NullStateBlock(m_s));
        m_s.log->Add("EndStateBlock", (*out)->Serial());
        return kOk;
    }
    GfxResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override {
        return Log("Clear", flags, color, z, stencil);
    }
    GfxResult StretchRect(IGfxSurface* src, const Rect*, IGfxSurface* dst, const Rect*, uint32_t filter) override {
        // The rectangles are left out of the log, so a partial and a full copy between the same
        // surfaces look alike there.
        return Log("StretchRect", SerialOf(src), SerialOf(dst), filter);
    }
    GfxResult GetRenderTargetData(IGfxSurface* rt, IGfxSurface* dst) override {
        // No pixels move. Locking the destination afterwards shows what was written through
        // earlier locks, or zeros.
        return Log("GetRenderTargetData", SerialOf(rt), SerialOf(dst));
    }
    GfxResult DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override {
        return Log("DrawPrimitive", type, start, count);
    }
    GfxResult DrawIndexedPrimitive(uint32_t type, int32_t base, uint32_t minIndex, uint32_t numVertices,
                                   uint32_t startIndex, uint32_t count) override {
        // The entry is written whether or not the draw then fails. This is the one draw call that
        // looks at failDraw.
        Log("DrawIndexedPrimitive", type, base, minIndex, numVertices, startIndex, count);
        return HitFault(m_s.faults->failDraw) ? kErrInvalidCall : kOk;
    }
    GfxResult DrawPrimitiveUP(uint32_t type, uint32_t count, const void*, uint32_t stride) override {
        return Log("DrawPrimitiveUP", type, count, stride);
    }
    std::string LastError() const override { return {}; }

private:
    // Logs and returns success in one expression, which keeps the setters to one line. Calls that
    // can fail or must log before a check use the log directly.
    template <class... A>
    GfxResult Log(const char* name, const A&... a) {
        m_s.log->Add(name, a...);
        return kOk;
    }
    Shared m_s;
    PresentParameters m_params;
    // Owned through one reference, taken at creation and dropped in the destructor; null until
    // GetBackBuffer is first called.
    IGfxSurface* m_backBuffer = nullptr;
    bool m_recording = false;
    bool m_inScene = false;
    uint32_t m_presents = 0;
    // Lost answers given so far in the scripted loss, compared with lostTests.
    uint32_t m_lostAnswers = 0;
    bool m_notReset = false;
    // Set once the scripted loss has been answered by a successful Reset and never cleared, so the
    // script plays once per device.
    bool m_recovered = false;
};

void SetDescription(AdapterIdentifier& id, const char* text) {
    // Longer text is cut. The last byte of each array is not written here, so it has to be zero
    // beforehand for the string to end.
    std::strncpy(id.description, text, sizeof id.description - 1);
    std::strncpy(id.driver, "null", sizeof id.driver - 1);
}

}  // namespace

NullAdapter DefaultNullAdapter(const char* description) {
    NullAdapter a;
    SetDescription(a.identifier, description);
    // The same 16 bytes, 0xA0 to 0xAF, for each default adapter. A test that needs to tell two
    // adapters apart by identifier has to change them.
    for (int i = 0; i < 16; ++i) a.identifier.deviceIdentifier[i] = static_cast<uint8_t>(0xA0 + i);
    a.caps.textureCaps = kPtexMipmap;
    a.caps.caps2 = kCaps2DynamicTextures;
    a.caps.textureFilterCaps = kFcMinPoint | kFcMinLinear | kFcMinAnisotropic | kFcMipPoint | kFcMipLinear | kFcMagPoint |
                               kFcMagLinear | kFcMagAnisotropic;
    a.caps.stretchRectFilterCaps = kFcMinPoint | kFcMinLinear | kFcMagPoint | kFcMagLinear;
    a.caps.maxAnisotropy = 16;
    a.caps.vertexShaderVersion = VertexShaderVersion(3, 0);
    a.caps.pixelShaderVersion = PixelShaderVersion(3, 0);
    a.displayFormats = {kFmtX8R8G8B8, kFmtR5G6B5};
    a.renderTargetFormats = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR5G6B5, kFmtA16B16G16R16F, kFmtR32F, kFmtA32B32G32R32F};
    a.depthFormats = {kFmtD24S8, kFmtD24X8, kFmtD16};
    a.depthTextureFormats = {kFmtINTZ};
    a.textureFormats = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR5G6B5, kFmtA1R5G5B5, kFmtA4R4G4B4, kFmtA8, kFmtL8,
                        kFmtDXT1,     kFmtDXT3,     kFmtDXT5,   kFmtA16B16G16R16F, kFmtR32F, kFmtA32B32G32R32F,
                        kFmtG16R16};
    // Indexed by sample count, so only 2 and 4 samples are offered; the other entries keep their
    // zero.
    a.qualityLevels[2] = 1;
    a.qualityLevels[4] = 1;
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    // Format 0 lets one list serve each display format; EnumAdapterModes fills in the format that
    // was asked for.
    for (const auto& s : sizes) a.modes.push_back({s[0], s[1], 60, 0});
    return a;
}

NullGfxSystem::NullGfxSystem(std::vector<NullAdapter> adapters)
    : m_adapters(std::move(adapters)),
      m_faults(std::make_shared<NullFaults>()),
      m_log(std::make_shared<GfxCallLog>()),
      m_serials(std::make_shared<std::atomic<uint32_t>>(0)) {}

NullGfxSystem::~NullGfxSystem() {
    // Entries added later by a device that outlives the system still reach the shared log but not
    // the written trace.
    if (!m_tracePath.empty()) m_log->WriteTo(m_tracePath);
}

uint32_t NullGfxSystem::GetAdapterCount() { return static_cast<uint32_t>(m_adapters.size()); }

GfxResult NullGfxSystem::GetAdapterIdentifier(uint32_t adapter, AdapterIdentifier& out) {
    const NullAdapter* a = At(adapter);
    if (!a || a->identifierFails) return kErrInvalidCall;
    out = a->identifier;
    return kOk;
}

GfxResult NullGfxSystem::GetDeviceCaps(uint32_t adapter, uint32_t deviceType, Caps& out) {
    const NullAdapter* a = At(adapter);
    if (!a || a->capsFail) return kErrInvalidCall;
    out = a->caps;
    // The scripted caps are the same for each device type, so the requested type is put in to make
    // the answer consistent with the question.
    out.deviceType = deviceType;
    return kOk;
}

GfxResult NullGfxSystem::CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t adapterFormat, uint32_t usage,
                                           uint32_t resourceType, uint32_t format) {
    const NullAdapter* a = At(adapter);
    if (!a || !Has(a->displayFormats, adapterFormat)) return kErrNotAvailable;
    bool ok;
    // Depth usage is tested before render-target usage, and only here does the resource type
    // matter. With the default adapter, INTZ is available as a depth texture but not as a depth
    // surface, and D24S8 the other way round.
    if (usage & kUsageDepthStencil)
        ok = resourceType == kRtypeSurface ? Has(a->depthFormats, format) : Has(a->depthTextureFormats, format);
    else if (usage & kUsageRenderTarget)
        ok = Has(a->renderTargetFormats, format);
    else
        ok = Has(a->textureFormats, format) || Has(a->renderTargetFormats, format);
    return ok ? kOk : kErrNotAvailable;
}

GfxResult NullGfxSystem::CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t adapterFormat, uint32_t,
                                                uint32_t depthFormat) {
    const NullAdapter* a = At(adapter);
    if (!a || !Has(a->displayFormats, adapterFormat)) return kErrNotAvailable;
    // The render-target format is ignored: a depth format listed for either surfaces or textures
    // matches all targets.
    return Has(a->depthFormats, depthFormat) || Has(a->depthTextureFormats, depthFormat) ? kOk : kErrNotAvailable;
}

GfxResult NullGfxSystem::CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, bool, MultisampleType type,
                                                    uint32_t* qualityLevels) {
    const NullAdapter* a = At(adapter);
    // The bound protects the 17-entry table. On the default adapter type 4 gives one level and
    // type 8 gives none; an unknown adapter also gives none.
    const uint32_t levels = a && type <= 16 ? a->qualityLevels[type] : 0;
    // Written on failure too, so the caller reads 0 rather than an old value.
    if (qualityLevels) *qualityLevels = levels;
    return levels ? kOk : kErrNotAvailable;
}

uint32_t NullGfxSystem::GetAdapterModeCount(uint32_t adapter, uint32_t format) {
    const NullAdapter* a = At(adapter);
    if (!a) return 0;
    // Uses the same filter as EnumAdapterModes, so indexes from 0 to the count less one succeed
    // there. Change both together.
    return static_cast<uint32_t>(std::count_if(a->modes.begin(), a->modes.end(),
                                               [&](const DisplayMode& m) { return m.format == 0 || m.format == format; }));
}

GfxResult NullGfxSystem::EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t index, DisplayMode& out) {
    const NullAdapter* a = At(adapter);
    if (!a) return kErrInvalidCall;
    for (const DisplayMode& m : a->modes) {
        if (m.format != 0 && m.format != format) continue;
        // The index counts down over matching modes only. On the default adapter index 2 passes
        // 640 x 480 and 800 x 600 and returns 1024 x 768. An index past the end leaves the output
        // unwritten and fails.
        if (index-- == 0) {
            out = m;
            out.format = format;
            return kOk;
        }
    }
    return kErrInvalidCall;
}

GfxResult NullGfxSystem::GetAdapterDisplayMode(uint32_t adapter, DisplayMode& out) {
    const NullAdapter* a = At(adapter);
    if (!a) return kErrInvalidCall;
    out = a->desktop;
    return kOk;
}

bool NullGfxSystem::GetAdapterMonitorRect(uint32_t adapter, Rect& out) {
    const NullAdapter* a = At(adapter);
    if (!a || !a->hasMonitor) return false;
    out = a->monitor;
    return true;
}

GfxResult NullGfxSystem::CreateDevice(uint32_t adapter, uint32_t deviceType, void*, uint32_t behaviorFlags,
                                      PresentParameters& params, IGfxDevice** out) {
    *out = nullptr;
    // Logged before the checks, so refused attempts can be counted in the log.
    m_log->Add("CreateDevice", adapter, deviceType, behaviorFlags, params.backBufferWidth, params.backBufferHeight,
               params.backBufferFormat, params.backBufferCount, params.multiSampleType, params.multiSampleQuality,
               params.presentationInterval);
    if (!At(adapter) || m_faults->refuseCreate) return kErrNotAvailable;
    // The device gets copies of the shared pointers, not a pointer to the system, which is why it
    // may outlive it.
    Shared s{m_log, m_faults, m_serials};
    *out = s.Make(new NullDevice(s, params));
    return kOk;
}

}  // namespace qel::gfx
