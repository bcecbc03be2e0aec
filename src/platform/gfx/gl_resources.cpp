// The OpenGL backend's resources: formats, surfaces, textures, buffers,
// vertex declarations and shaders.
#include "platform/gfx/gl_objects.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qel::gfx::gl {

// Maps the API's surface formats to GL ones and builds textures, surfaces, buffers, declarations
// and shaders on top of that mapping. Creation checks its arguments first, then enters the context
// where GL or MojoShader is called, and hands back an object holding a share of the context core,
// which its destructor enters again to free the GL name. Texture levels are edited through a CPU
// copy: locking fills it, unlocking uploads it. Pixel shader tokens pass through a rewrite of
// ps_1_x dependent reads before the compile step that both shader kinds share.
bool LookupFormat(uint32_t f, GlFormat& g) {
    // Start from the defaults, so each case names only what differs from four bytes per pixel,
    // uncompressed colour and an identity swizzle. An unknown format leaves these defaults behind.
    g = GlFormat{};
    switch (f) {
        // The REV type reads a texel as one 32-bit integer with alpha in the top byte, which is
        // how a D3DCOLOR is laid out.
        case kFmtA8R8G8B8: g.internal = GL_RGBA8; g.format = GL_BGRA; g.type = GL_UNSIGNED_INT_8_8_8_8_REV; return true;
        case kFmtX8R8G8B8:
            g.internal = GL_RGBA8; g.format = GL_BGRA; g.type = GL_UNSIGNED_INT_8_8_8_8_REV;
            // The X byte may hold anything, so sampling must return 1 for alpha. The swizzle acts
            // only on sampling; uploads and readbacks still carry the stored byte.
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
            // The single stored channel is red in GL; the swizzle presents it as alpha with black
            // colour.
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
        // For compressed formats bytesPerPixel counts the bytes of one 4x4 block, and format and
        // type stay 0 because the compressed upload calls take only the internal format.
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
    // Partial blocks round up: a DXT1 level 5 wide has (5 + 3) / 4 = 2 blocks, so a pitch of 16
    // bytes. Uncompressed rows are tightly packed, which is why transfers set a pixel alignment of
    // 1.
    return g.compressed ? std::max(1u, (width + 3) / 4) * g.bytesPerPixel : width * g.bytesPerPixel;
}
uint32_t LevelRows(const GlFormat& g, uint32_t height) { return g.compressed ? std::max(1u, (height + 3) / 4) : height; }

// Returns a new share of the core, so the context outlives the device for as long as one of its
// objects remains. It is defined out of line because GlDevice is still incomplete where the
// header's constructors call it.
std::shared_ptr<GlCore> CoreOf(GlDevice* d) { return d->Core(); }

GlSurface::~GlSurface() {
    // The scope ends with the destructor body, before the core member is destroyed, so the lock is
    // already released if this was the last share.
    DeviceScope s(core.get());
    // The device keeps its bound colour and depth surfaces without a reference, so they must be
    // cleared here or they would dangle. The device pointer is null once the device is gone.
    if (core->device) core->device->Forget(this);
    if (kind == Kind::Renderbuffer && texture) glDeleteRenderbuffers(1, &texture);
    // Level surfaces of a GlTexture leave ownsTexture false, since the texture deletes the shared
    // GL name itself; only a target from MakeColorTarget frees it here.
    if (kind == Kind::TextureLevel && ownsTexture && texture) glDeleteTextures(1, &texture);
}

// Locks the whole surface; the flags are ignored. A second lock before the unlock is refused, as
// are renderbuffers, which have no CPU copy. The returned pointer stays valid until UnlockRect.
GfxResult GlSurface::LockRect(LockedRect& out, uint32_t) {
    GlFormat g;
    if (locked || !LookupFormat(desc.format, g)) return kErrInvalidCall;
    const uint32_t pitch = LevelPitch(g, desc.width);
    if (kind == Kind::Renderbuffer) return kErrInvalidCall;
    // System memory already has this size, so its contents survive. A texture level starts from an
    // empty vector and gets zeroed bytes.
    bytes.resize(static_cast<size_t>(pitch) * LevelRows(g, desc.height));
    // Only uncompressed colour levels are read back. For compressed and depth levels the caller
    // starts from zeros and must write the full level, because the unlock uploads all of it.
    if (kind == Kind::TextureLevel && !g.compressed && !g.depth) {
        DeviceScope s(core.get());
        glBindTexture(target, texture);
        // The default alignment of 4 would pad rows: an L8 level 5 wide has a pitch of 5, but GL
        // would write 8 bytes per row and overrun the vector.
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
    // For system memory the bytes are the surface itself, so they stay and no context is needed.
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
    // The texture now holds the pixels. Clearing and shrinking returns the memory, so an unlocked
    // level costs no CPU copy.
    bytes.clear();
    bytes.shrink_to_fit();
    return kOk;
}

// The level surfaces are released after the GL texture is gone: they do not
// own it.
GlTexture::~GlTexture() {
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

// Replays the recorded setters in the order they were made, through the public interface. Fails
// once the device is gone, which the core's pointer shows even though the block keeps the core
// alive.
GfxResult GlStateBlock::Apply() {
    if (!core->device) return kErrInvalidCall;
    for (auto& call : calls) call(*static_cast<IGfxDevice*>(core->device));
    return kOk;
}

// Makes a single-level texture that its surface owns, usable both as a framebuffer attachment and
// as a source to sample. The caller must already have entered the context. Returns null for
// unknown, compressed or depth formats.
GlSurface* GlDevice::MakeColorTarget(uint32_t w, uint32_t h, uint32_t format) {
    GlFormat g;
    if (!LookupFormat(format, g) || g.compressed || g.depth) return nullptr;
    auto* s = new GlSurface(this, GlSurface::Kind::TextureLevel, {format, kUsageRenderTarget, kPoolDefault, w, h});
    glGenTextures(1, &s->texture);
    s->ownsTexture = true;
    glBindTexture(GL_TEXTURE_2D, s->texture);
    // Without this limit GL expects a full mipmap chain and treats the texture as incomplete under
    // a mipmapping filter.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(g.internal), static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0,
                 g.format, g.type, nullptr);
    return s;
}

// Shared by 2D and cube textures: allocates storage for every level and face, then makes one
// surface for each. The result is either a complete texture or null with an error code.
GfxResult GlDevice::MakeTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                                bool cube, IGfxTexture** out) {
    *out = nullptr;
    GlFormat g;
    if (w == 0 || h == 0 || !LookupFormat(format, g)) return kErrInvalidCall;
    DeviceScope s(m_core.get());
    // Zero asks for the full chain down to 1x1, sized by the longer edge: 256x64 halves 256 eight
    // times and gets 9 levels.
    if (levels == 0) {
        levels = 1;
        for (uint32_t x = std::max(w, h); x > 1; x /= 2) ++levels;
    }
    auto* t = new GlTexture(this, cube);
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    glGenTextures(1, &t->texture);
    glBindTexture(target, t->texture);
    // A shorter chain than the full one counts as complete only when GL knows its last level.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    if (!g.depth) glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, g.swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int faces = cube ? 6 : 1;
    for (uint32_t l = 0; l < levels; ++l) {
        // Each edge halves on its own and stops at 1: level 7 of 256x64 is 2x1.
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
        // Surfaces are stored level by level with the faces inside each level, so a cube's level
        // 2, face 3 sits at index 2 * 6 + 3 = 15.
        for (int f = 0; f < faces; ++f) {
            auto* surface = new GlSurface(this, GlSurface::Kind::TextureLevel, {format, usage, pool, lw, lh});
            surface->texture = t->texture;
            surface->target = target;
            surface->level = l;
            surface->face = static_cast<uint32_t>(f);
            // A plain back pointer: a counted reference would form a cycle, as the texture already
            // holds its surfaces.
            surface->owner = t;
            t->surfaces.push_back(surface);
        }
    }
    t->levelCount = levels;
    // GL keeps an error flag until it is read, so one check after the loops covers the allocations
    // of all levels and faces.
    if (glGetError() != GL_NO_ERROR) {
        t->Release();
        return kErrOutOfMemory;
    }
    *out = t;
    return kOk;
}

// Usage, vertex format and pool do not affect the buffer. Its GL storage is allocated once at the
// same length as the CPU copy, so the range that Unlock uploads fits.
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
    // The index binding belongs to the bound vertex array object, so it is not left pointing at
    // this buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    *out = b;
    return kOk;
}

// Multisampling, quality and the lockable flag are ignored: targets are single-sampled textures,
// and LockRect can read them back.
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
    // The renderbuffer's name goes into the texture field; the Kind tells the destructor which
    // delete call to use.
    auto* surface = new GlSurface(this, GlSurface::Kind::Renderbuffer, {format, kUsageDepthStencil, kPoolDefault, w, h});
    glGenRenderbuffers(1, &surface->texture);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->texture);
    glRenderbufferStorage(GL_RENDERBUFFER, g.internal, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    *out = surface;
    return kOk;
}

// Makes no GL object, so creation does not enter the context. The zeroed bytes exist from the
// start and persist across locks.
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
    // The element with stream 0xFF ends the list and is not stored. A declaration holds no GL name
    // and so needs no core.
    for (uint32_t i = 0; elements[i].stream != 0xFF && i < 64; ++i) d->elements.push_back(elements[i]);
    *out = d;
    return kOk;
}

// Length in bytes of a token stream up to and including its end token; 0 when
// there is none within a sane bound.
uint32_t TokenBytes(const uint32_t* tokens) {
    constexpr uint32_t kMaxTokens = 1u << 20;
    // For a version token, one instruction token and the end token at index 2 the result is 12
    // bytes.
    for (uint32_t i = 0; i < kMaxTokens; ++i)
        if (tokens[i] == 0x0000FFFFu) return (i + 1) * 4;
    return 0;
}

// Compiles a token stream whose version token carries `kind` (0xFFFE vertex,
// 0xFFFF pixel); null with the reason in m_lastError.
MOJOSHADER_glShader* GlDevice::CompileShader(const uint32_t* tokens, uint32_t kind, const char* notKindError) {
    const uint32_t bytes = tokens ? TokenBytes(tokens) : 0;
    // The zero length for null or unterminated input is tested first, so tokens[0] is read only
    // from a stream that exists. For vertex shaders the upper half must be 0xFFFE, as in
    // 0xFFFE0200.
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
    // The rewrite takes operand counts from this table rather than from the instruction token. The
    // counts include the destination, so mad has 4, and def has a register plus four floats. -1
    // makes the rewrite give up.
    switch (opcode) {
        case 0: return 0;                             // nop
        case 1: return 2;                             // mov
        case 2: case 3: case 5: case 8: case 9: return 3;  // add sub mul dp3 dp4
        case 4: case 18: return 4;                    // mad lrp
        case 81: return 5;                            // def
        default: return -1;
    }
}

// Opcode 0x42 is read with one operand in the old program but is written as texld with three, so
// it cannot be copied across.
constexpr uint32_t kOpTex = 0x42, kOpTexReg2Ar = 0x45, kOpTexReg2Gb = 0x46;

// A register token with the texture register N (type 3) of a ps_1_x program
// turned into temporary 4 + N, which holds what was sampled into it.
uint32_t MapPs1Register(uint32_t token) {
    // The register type is split: its low three bits sit at 28-30 and its high two at 11-12.
    const uint32_t type = ((token >> 28) & 7) | ((token >> 8) & 0x18);
    if (type != 3) return token;
    const uint32_t number = token & 0x7FF;
    // Clearing the type bits gives type 0, a temporary, while swizzle and modifiers stay: t1 as
    // 0xB0E40001 becomes r5 as 0x80E40005. Starting at 4 keeps the results of t0-t3 in r4-r7,
    // clear of r0.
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
    // This pass checks the whole program before anything is emitted, so a refusal returns an empty
    // vector, never half a program. The second pass relies on it and repeats no bounds or opcode
    // checks.
    for (uint32_t i = 1; i < count && tokens[i] != 0x0000FFFFu;) {
        const uint32_t op = tokens[i] & 0xFFFF;
        if (op == kOpTexReg2Ar || op == kOpTexReg2Gb) dependent = true;
        const int n = op == kOpTex ? 1 : (op == kOpTexReg2Ar || op == kOpTexReg2Gb) ? 2 : Ps1OperandTokens(op);
        if (n < 0 || (tokens[i] & 0x40000000u)) return out;  // unknown, or co-issued
        i += 1 + static_cast<uint32_t>(n);
        if (i >= count) return out;
    }
    // A program without dependent reads stays as it is and goes to the translator unchanged.
    if (!dependent) return out;
    out.push_back(0xFFFF0200u);
    // ps_2_0 requires coordinates and samplers to be declared before use. All four pairs are
    // declared, whether or not the program samples them.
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
            // A swizzle byte holds two bits per component, x lowest: 0x03 is w, x, x, x, so alpha
            // and red become u and v; 0xA9 is y, z, z, z, so green and blue do. The mov is needed
            // because a ps_2_0 texld takes no such swizzle on its coordinates. r8 is scratch,
            // above the sampled r4-r7.
            out.insert(out.end(), {0x02000001u, 0x80030008u, 0x80000000u | swizzle << 16 | (4 + m)});
            out.insert(out.end(), {0x03000042u, 0x800F0004u + n, 0x80E40008u, 0xA0E40800u | n});
            i += 3;
        } else {
            const uint32_t n = static_cast<uint32_t>(Ps1OperandTokens(op));
            // ps_2_0 keeps the operand count in bits 24-27 of the instruction token, so mad
            // becomes 0x04000004.
            out.push_back((tokens[i] & 0xFFFF) | n << 24);
            // The operands of def are copied untouched because its floats can look like registers:
            // 1.0 is 0x3F800000, whose type bits read as 3 and would be remapped.
            for (uint32_t k = 1; k <= n; ++k) out.push_back(op == 81 ? tokens[i + k] : MapPs1Register(tokens[i + k]));
            i += 1 + n;
        }
    }
    // ps_1_x returns whatever r0 holds at the end, while ps_2_0 must write its colour output
    // explicitly.
    out.insert(out.end(), {0x02000001u, 0x800F0800u, 0x80E40000u});  // mov oC0, r0
    out.push_back(0x0000FFFFu);
    return out;
}

GfxResult GlDevice::CreatePixelShader(const uint32_t* tokens, IGfxPixelShader** out) {
    *out = nullptr;
    // Declared outside the if because tokens may point into it until CompileShader returns.
    std::vector<uint32_t> rewritten;
    // Null or unterminated input skips the rewrite and reaches CompileShader unchanged, which
    // rejects it and sets the error text.
    if (const uint32_t bytes = tokens ? TokenBytes(tokens) : 0) rewritten = RewriteDependentReads(tokens, bytes / 4);
    if (!rewritten.empty()) tokens = rewritten.data();
    MOJOSHADER_glShader* shader = CompileShader(tokens, 0xFFFF, "not a pixel shader token stream");
    if (!shader) return kErrCreateFailed;
    *out = new GlPixelShader(this, shader);
    return kOk;
}

}  // namespace qel::gfx::gl
