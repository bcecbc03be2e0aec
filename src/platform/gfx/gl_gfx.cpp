// The OpenGL backend's device: contexts, its life (creation, reset, release),
// presenting through the gamma ramp, drawing, clears and copies, and the
// system object that probes the driver and makes devices.
#include "platform/gfx/gl_gfx.h"

#include "platform/gfx/gl_objects.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/gfx_device.h"

namespace qel::gfx {
namespace gl {

namespace {

// The lambda initialises a function-local static, so the extension lookup and eglInitialize run
// once, even with several threads calling. A failure is cached as well: after one EGL_NO_DISPLAY
// every later call returns it without a retry. The display is shared by all contexts made from it,
// so whoever destroys a context leaves the display alone.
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

}  // namespace

// On success the caller owns out.context and must destroy it; out.display stays shared.
// EGL_OPENGL_API has to be bound before eglCreateContext, because the bound API decides which kind
// of context is made. No config is named, since the context is only ever made current without a
// surface.
bool MakeEglContext(EglContext& out) {
    out.display = SurfacelessDisplay();
    if (out.display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return false;
    // The compatibility profile is a requirement: the draw code uses client-side arrays, glColor4f
    // and the alpha test, and the present shaders declare "330 compatibility".
    const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    out.context = eglCreateContext(out.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attribs);
    return out.context != EGL_NO_CONTEXT;
}

namespace {

// Each lookup asks the library that made the context for its entry points; Init passes the one
// that matches, so the translator's functions belong to the context in use.
void* MOJOSHADERCALL LookupGl(const char* name, void*) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }
void* MOJOSHADERCALL LookupSdl(const char* name, void*) { return SDL_GL_GetProcAddress(name); }

// Turns a primitive count into a vertex count: 4 triangles need 12 vertices as a list but 6 as a
// strip or fan. An unknown type yields 0 vertices, which Draw takes as an invalid call. The
// callers run it first for their bounds checks, and Draw runs it again for the GL mode.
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

// One triangle covers the whole target with no vertex data: the three vertex ids give (-1,-1),
// (3,-1) and (-1,3), and uv runs from 0 to 2 so that the visible part spans 0 to 1. With the
// upper-left clip origin set in Init, clip y = -1 lands at the top of the window, where uv.y = 0
// reads the back buffer's first row, so the picture stands upright.
const char* kPresentVertex =
    "#version 330 compatibility\n"
    "out vec2 uv;\n"
    "void main() {\n"
    "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
    "  uv = (p + 1.0) * 0.5;\n"
    "  gl_Position = vec4(p, 0.5, 1.0);\n"
    "}\n";
// The scale and offset aim at texel centres of the 256-entry ramp: 0.0 becomes 0.5/256, the centre
// of entry 0, and 1.0 becomes 255.5/256, the centre of entry 255. Without them the linear filter
// would blend neighbouring entries and an identity ramp would shift colours. Each channel looks up
// its own column of the ramp.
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

// Needs a current context. Compile status is not read separately, because a stage that fails to
// compile also makes the link fail; the result is then 0, which Present takes as "nothing to draw
// with".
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
    // The shaders are still attached, so this only marks them; GL frees them together with the
    // program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(p);
        return 0;
    }
    // glUniform1i writes to the program in use, hence the bind around it. Units 0 and 1 must agree
    // with the units on which Present binds the back buffer and the ramp.
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "image"), 0);
    glUniform1i(glGetUniformLocation(p, "ramp"), 1);
    glUseProgram(0);
    return p;
}

}  // namespace

// Order matters here: context, then shader translator, then GL objects, then default state, then
// the back buffer. On false, error says which step failed and the device is left partly built, to
// be given up with Release as CreateDevice does.
bool GlDevice::Init(SDL_Window* window, const PresentParameters& params, std::string& error) {
    // A null window, one made without the OpenGL flag, or a failed SDL context all lead to the
    // surfaceless EGL context below. m_core->window is set only together with an SDL context, and
    // Present relies on that to tell whether there is anything to swap.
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
    // The mutex is recursive, so this thread can take it again inside the device methods called
    // further down.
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
    // Immediate gives interval 0, two gives 2, and every other value waits for one refresh.
    // Without an SDL context there is no swap to pace.
    if (m_core->sdl)
        SDL_GL_SetSwapInterval(params.presentationInterval == kPresentIntervalImmediate ? 0
                               : params.presentationInterval == kPresentIntervalTwo     ? 2
                                                                                         : 1);
    // Puts row 0 at the top of a render target and depth in 0 to 1. Viewports, scissor rectangles
    // and copies can therefore use top-left coordinates unflipped; changing this would turn images
    // over and also break the orientation the present shader counts on.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glGenFramebuffers(1, &m_drawFbo);
    glGenFramebuffers(1, &m_readFbo);
    glGenBuffers(1, &m_streamBuffer);
    glGenBuffers(1, &m_streamIndexBuffer);
    glGenSamplers(kSamplerSlots, m_samplers);
    // The shadow array m_sampler gets its defaults first, then each state is pushed through
    // SetSamplerState so that the GL sampler objects, which must exist by now, agree with it.
    // Slots from 16 up are addressed from outside as vertex samplers: i = 17 becomes
    // kVertexSampler0 + 1. State index 0 is skipped.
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
    // Only stage 0 starts enabled: colour is texture times current, alpha is the texture's alone.
    // The other stages are off but already have their arguments, and stage s reads coordinate set
    // s.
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
    // 257 spreads 8 bits over the full 16: 0 stays 0, 128 becomes 32896 and 255 becomes 65535, so
    // this ramp leaves colours as they are.
    for (int i = 0; i < 256; ++i) identity.red[i] = identity.green[i] = identity.blue[i] = static_cast<uint16_t>(i * 257);
    SetGammaRamp(identity);
    // Presenting objects exist only when there is a window to present to. A program that does not
    // link is no Init failure; Present then just flushes.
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

// The inner block ends the DeviceScope before the members are destroyed, since the scope works on
// the pointer taken from m_core. All GL names are deleted inside it, while the context is still
// there. Clearing m_core->device last leaves no pointer to a dead device in the core.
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

// Sizes are raised to at least 1, so a request for 0 x 720 makes a 1 x 720 target, and format 0
// means kFmtA8R8G8B8. On success the new buffer also becomes the current render target and the
// viewport covers all of it, dropping whatever was set before. m_rt is a plain copy of the
// pointer; the reference given up by DestroyBackBuffer is m_backBuffer's.
bool GlDevice::MakeBackBuffer(const PresentParameters& params) {
    const uint32_t w = std::max(1u, params.backBufferWidth), h = std::max(1u, params.backBufferHeight);
    m_backBuffer = MakeColorTarget(w, h, params.backBufferFormat ? params.backBufferFormat : kFmtA8R8G8B8);
    if (!m_backBuffer) return false;
    m_rt = m_backBuffer;
    m_viewport = {0, 0, w, h, 0.0f, 1.0f};
    return true;
}

// Does nothing when there is no back buffer, which lets the destructor call it after an Init that
// stopped early.
void GlDevice::DestroyBackBuffer() {
    if (!m_backBuffer) return;
    m_backBuffer->Release();
    m_backBuffer = nullptr;
}

// The old buffer goes before the new one is made, so the two are not held by the device at once.
// m_params changes only on success; after kErrDeviceLost it still describes the previous setup.
GfxResult GlDevice::Reset(PresentParameters& params) {
    DeviceScope s(m_core.get());
    DestroyBackBuffer();
    if (!MakeBackBuffer(params)) return kErrDeviceLost;
    m_params = params;
    return kOk;
}

// Interleaves the three 256-entry curves into one RGB texture, entry i at texels[3i] to texels[3i
// + 2], and uploads it at 16 bits per channel. Present samples it, so a new ramp shows from the
// next presented frame and the back buffer's own pixels stay unchanged.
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
    // The rows hold 16-bit values, so 2-byte alignment matches the array. This is context-wide
    // state that stays set, so an upload expecting another alignment has to set its own.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB16, 256, 0, GL_RGB, GL_UNSIGNED_SHORT, texels);
}

GfxResult GlDevice::Present() {
    // The delay is slept out before the DeviceScope is taken, so the device is not held while this
    // thread waits.
    if (m_presentDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_presentDelayMs));
    DeviceScope s(m_core.get());
    // Without a window or a working program the frame is only flushed to the driver, and the call
    // still counts as a success.
    if (!m_core->window || !m_presentProgram) {
        glFlush();
        return kOk;
    }
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_core->window, &w, &h);
    // Framebuffer 0 is the window. Whatever the last draw left enabled would otherwise cut, blend
    // or discard parts of the full-screen triangle, so each such test is switched off. These
    // settings are not restored afterwards.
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
    // A bound sampler object overrides the texture's own parameters. Unbinding it makes the linear
    // filters set next count, which matter when the window and the back buffer differ in size; the
    // same goes for the ramp on unit 1.
    glBindSampler(0, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_1D, m_gammaTexture);
    glBindSampler(1, 0);
    // This vertex array has no attributes enabled, so arrays left on by earlier draws play no
    // part; the vertex shader needs only gl_VertexID.
    glBindVertexArray(m_presentVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    SDL_GL_SwapWindow(m_core->window);
    return kOk;
}

// Takes the vertices in two forms. With both shaders set, the GPU reads buffer at bufferOffset and
// cpuVertices may be null; the other paths read cpuVertices, which must hold vertexCount vertices
// of stride bytes, starting at the first one to draw. Callers do the bounds checks. The path is
// chosen from m_vs, m_ps and m_fvf: both shaders, a pixel shader with pre-transformed vertices, or
// neither shader with a vertex format.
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
        // The translator links the pair when it is made ready. A current program of 0 means that
        // failed, so the reason is stored in m_lastError, with a fixed text when the translator
        // gives none.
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
        // With an index buffer bound, indexData is a byte offset, not an address, and is null when
        // drawing starts at index 0. Testing indexBuffer too keeps such a draw from being taken as
        // non-indexed.
        if (indexData || indexBuffer)
            glDrawElementsBaseVertex(mode, static_cast<GLsizei>(vertices), indexType, indexData, baseVertex);
        else
            glDrawArrays(mode, 0, static_cast<GLsizei>(vertices));
        // Attributes are switched off again because the next draw may use other locations, and an
        // array left enabled would still be fetched from the old buffer.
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
        // Undoes the viewport mapping so that GL repeats it. With an 800-pixel viewport at x = 0,
        // pixel 200 and rhw 0.5: w = 2, the normalised x is -0.5, and c[0] = -1.0; GL divides by w
        // and is back at -0.5. Multiplying through by w keeps texture coordinates
        // perspective-correct. y is flipped because pixels count downwards, and an rhw of 0 is
        // taken as w = 1.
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
    // With no array buffer bound, the pointers given below are CPU addresses instead of offsets.
    // GL reads them during the draw call, so clip and cpuVertices must live until it returns.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, clip.data());
    if (m_fvf & kFvfDiffuse) {
        glEnableClientState(GL_COLOR_ARRAY);
        // GL_BGRA matches a packed ARGB colour, which lies in little-endian memory as blue, green,
        // red, alpha. Without a diffuse field the vertices are white, so modulating leaves the
        // texture colour unchanged.
        glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), cpuVertices + l.diffuse);
    } else {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    // All eight units are set one way or the other, so no coordinate array from an earlier draw
    // stays enabled with a stale pointer. Each set is two floats, hence the step of 8 bytes: set 2
    // starts at l.tex + 16.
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

// Repacks the vertices into one fixed layout, so that a single vertex shader serves every vertex
// format with pre-transformed positions. That shader is compiled on first use and kept until the
// destructor. The repacked data replaces the contents of m_streamBuffer, and cpuVertices is only
// read.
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
        // Sixteen bytes are x, y, z and rhw; Draw comes here only when the format has kFvfXyzRhw,
        // so all four are present.
        std::memcpy(p, in, 16);
        const float w = p[3] != 0.0f ? 1.0f / p[3] : 1.0f;
        Out& o = v[i];
        o.clip[0] = ((p[0] - vx) / vw * 2.0f - 1.0f) * w;
        o.clip[1] = (1.0f - (p[1] - vy) / vh * 2.0f) * w;
        o.clip[2] = p[2] * w;
        o.clip[3] = w;
        // Fields the format lacks get neutral values, opaque white and coordinates of 0, because
        // the vertex shader reads all of them whatever the source format holds.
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
    // Adds one attribute from the buffer bound just above, so that binding must stay in place. A
    // negative location means the linked program does not use the input, and it is skipped.
    // Coordinate set 2, for example, is read at 20 + 16 = 36 bytes into each vertex.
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
    // No element buffer may be bound here, or GL would read indexData as an offset into it instead
    // of as a CPU address.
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
    // The same byte offset serves both the CPU copy and the GL buffer, which is why Draw can go on
    // with first vertex 0. With stride 20, no stream offset and startVertex 10, two listed
    // triangles cover bytes 200 to 320, and the CPU copy must be at least 320 bytes long.
    const size_t start = m_streamOffset + static_cast<size_t>(startVertex) * m_streamStride;
    if (start + static_cast<size_t>(vertices) * m_streamStride > m_stream->shadow.size()) return kErrInvalidCall;
    return Draw(type, count, m_stream->shadow.data() + start, m_stream->buffer, start, m_streamStride, vertices, nullptr, 0, 0, 0);
}

// With both shaders set, the GPU does the indexing from the bound buffers. Otherwise the vertices
// are gathered into a flat array and drawn without indices, since the other paths work from CPU
// memory. The unnamed parameter is not used.
GfxResult GlDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t, uint32_t numVertices,
                                         uint32_t startIndex, uint32_t count) {
    DeviceScope s(m_core.get());
    if (!m_stream || !m_indices || m_streamStride == 0) return kErrInvalidCall;
    uint32_t indices = 0;
    GlPrimitive(type, count, indices);
    const uint32_t indexSize = m_indices->format == kFmtIndex32 ? 4 : 2;
    // The start index turns into a byte offset: index 6 is byte 12 with 16-bit indices and byte 24
    // with 32-bit ones. The range is checked against the CPU copy of the index buffer.
    const size_t first = static_cast<size_t>(startIndex) * indexSize;
    if (first + static_cast<size_t>(indices) * indexSize > m_indices->shadow.size()) return kErrInvalidCall;
    const GLenum indexType = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    if (m_vs && m_ps)
        return Draw(type, count, nullptr, m_stream->buffer, m_streamOffset, m_streamStride, numVertices,
                    reinterpret_cast<const void*>(first), indexType, m_indices->buffer, baseVertex);
    // Fixed function: expand the indices on the CPU.
    std::vector<uint8_t> expanded(static_cast<size_t>(indices) * m_streamStride);
    for (uint32_t i = 0; i < indices; ++i) {
        // The zero matters for 16-bit indices: only two bytes are copied, and the upper half must
        // read as 0.
        uint32_t index = 0;
        std::memcpy(&index, m_indices->shadow.data() + first + static_cast<size_t>(i) * indexSize, indexSize);
        // The sum is signed and 64 bits wide because baseVertex may be negative: index 5 with base
        // -2 is vertex 3, at byte 60 for stride 20. One index outside the stream fails the whole
        // call before anything is drawn.
        const int64_t v = static_cast<int64_t>(index) + baseVertex;
        const size_t at = m_streamOffset + static_cast<size_t>(v) * m_streamStride;
        if (v < 0 || at + m_streamStride > m_stream->shadow.size()) return kErrInvalidCall;
        std::memcpy(expanded.data() + static_cast<size_t>(i) * m_streamStride, m_stream->shadow.data() + at, m_streamStride);
    }
    return Draw(type, count, expanded.data(), 0, 0, m_streamStride, indices, nullptr, 0, 0, 0);
}

// Draws straight from the caller's memory, which is only needed during the call. The bound stream
// is dropped first, even when the arguments are then refused, so a later DrawPrimitive needs its
// stream set again. The data goes to m_streamBuffer for the shader path, while the CPU pointer is
// passed along for the other two.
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

// Clears the viewport's area only. glClear pays no heed to the viewport but does respect the
// scissor, so the viewport is set as the scissor for the call and the test is switched off again
// at the end.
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
        // glClear obeys the write masks, so a mask left by an earlier draw would keep old values
        // in place. Each mask is opened just for the buffers being cleared, and it stays open
        // afterwards.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    // Depth and stencil flags are ignored when no depth surface is set; the colour clear still
    // happens, and a call left with nothing to clear returns kOk.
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

// Copies colour between two texture levels, scaling when the rectangles differ in size; a missing
// rectangle means the whole surface. Only kFilterLinear smooths, any other filter picks the
// nearest texel. Both sides store their top row first, so no flip is needed.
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
    // Binds m_drawFbo for reading as well as drawing, so m_readFbo does not stay behind as the
    // read source.
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
    return kOk;
}

// Reads a render target back into a system-memory surface of the same size. GL converts the pixels
// to the destination's format, so the two formats may differ, but a compressed destination is
// refused. LookupFormat fills g inside the condition, so g.compressed is read only after a
// successful lookup.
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
    // Rows are written without padding. With GL's default alignment of 4, a 6-byte row would take
    // 8 bytes and the image would outgrow and skew within the buffer sized below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    b->bytes.resize(static_cast<size_t>(LevelPitch(g, b->desc.width)) * b->desc.height);
    glReadPixels(0, 0, static_cast<GLsizei>(a->desc.width), static_cast<GLsizei>(a->desc.height), g.format, g.type, b->bytes.data());
    glBindFramebuffer(GL_FRAMEBUFFER, m_drawFbo);
    // glReadPixels returns nothing, so the GL error flag is the only sign that the read failed.
    return glGetError() == GL_NO_ERROR ? kOk : kErrInvalidCall;
}

namespace {

// ---------------------------------------------------------------------------
// The system

struct Probe {
    std::string renderer, version;
    float maxAnisotropy = 1.0f;
    GLint maxSamples = 0;
};

// Makes a short-lived surfaceless context just to ask the driver. The strings are copied because
// glGetString returns memory that belongs to GL. The context is released from the thread before it
// is destroyed; destroying a current context would only postpone its end.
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
    // Takes a snapshot of the driver and display facts; the queries below answer from it, so later
    // changes to the display modes do not show. The fault counter is shared, not copied: all
    // devices made here count down the same one, and it outlives the system if a device does.
    GlSystem(const Probe& probe, int32_t failBeginScenes, int32_t presentDelayMs)
        : m_probe(probe), m_beginSceneFaults(std::make_shared<std::atomic<int32_t>>(failBeginScenes)),
          m_presentDelayMs(presentDelayMs) {
        std::snprintf(m_id.description, sizeof m_id.description, "%s", probe.renderer.c_str());
        std::snprintf(m_id.driver, sizeof m_id.driver, "%s", probe.version.c_str());
        // Each of the 16 identifier bytes comes from its own hash of the renderer name, seeded
        // with the lane number. The version string takes no part, so a new driver version with the
        // same renderer name keeps the same identifier.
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
    // Starts from an empty Caps, so whatever is not set here reads as unsupported. Apart from the
    // echoed device type, only maxAnisotropy depends on the driver. The stretch filters leave out
    // anisotropy because StretchRect knows only linear and nearest.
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
        // From here depth usage and depth formats must go together: a depth format asked for
        // without the usage is refused, and so is a colour format asked for with it.
        if (usage & kUsageDepthStencil) return g.depth ? kOk : kErrNotAvailable;
        if (g.depth) return kErrNotAvailable;
        if ((usage & kUsageRenderTarget) && (g.compressed || resourceType == kRtypeVertexBuffer)) return kErrNotAvailable;
        // Sampled only: the shadow maps keep choosing their float formats.
        if ((usage & kUsageRenderTarget) && format == kFmtG16R16) return kErrNotAvailable;
        return kOk;
    }
    // The adapter and render-target formats do not matter here; any format that LookupFormat knows
    // as a depth format matches.
    GfxResult CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t, uint32_t depthFormat) override {
        GlFormat g;
        return adapter == 0 && LookupFormat(depthFormat, g) && g.depth ? kOk : kErrNotAvailable;
    }
    GfxResult CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, bool, MultisampleType type,
                                         uint32_t* qualityLevels) override {
        // Only 2, 4 and 8 samples are offered, up to the driver's limit: with maxSamples at 4,
        // type 8 is refused. The quality count is written on refusal too, as 0, and its pointer
        // may be null.
        const bool ok = adapter == 0 && (type == 2 || type == 4 || type == 8) && static_cast<GLint>(type) <= m_probe.maxSamples;
        if (qualityLevels) *qualityLevels = ok ? 1 : 0;
        return ok ? kOk : kErrNotAvailable;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t) override {
        return adapter == 0 ? static_cast<uint32_t>(m_display.modes.size()) : 0;
    }
    // The format is not used to filter, only copied into the result. The mode count ignores it as
    // well, so the same index range holds for every format.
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
    // The window must be an SDL_Window or null; null gives a device that renders without
    // presenting. *out is null on every failure. A device whose Init fails is given up through
    // Release, and the reason stays readable through LastError, since Init writes the text only
    // when it fails.
    GfxResult CreateDevice(uint32_t adapter, uint32_t, void* window, uint32_t, PresentParameters& params,
                           IGfxDevice** out) override {
        *out = nullptr;
        if (adapter != 0) return kErrInvalidCall;
        auto* device = new GlDevice(m_beginSceneFaults);
        device->SetPresentDelay(m_presentDelayMs);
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
    std::shared_ptr<std::atomic<int32_t>> m_beginSceneFaults;
    int32_t m_presentDelayMs = 0;
    AdapterIdentifier m_id;
    GfxAdapterInfo m_display;
    std::string m_lastError;
};

}  // namespace

}  // namespace gl

// Returns null when the probe cannot get a surfaceless context, and so even when the devices would
// later draw to an SDL window. Callers must check for it.
std::unique_ptr<IGfxSystem> CreateGlGfxSystem(int32_t failBeginScenes, int32_t presentDelayMs) {
    gl::Probe probe;
    if (!gl::ProbeGl(probe)) return nullptr;
    return std::make_unique<gl::GlSystem>(probe, failBeginScenes, presentDelayMs);
}

}  // namespace qel::gfx
