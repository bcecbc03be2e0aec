// The OpenGL backend's pipeline state: targets, render, sampler and texture
// stage states, and their translation into GL state before a draw.
#include "platform/gfx/gl_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qel::gfx::gl {

namespace {

constexpr float kHalfPixelY = 0.0f;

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

}  // namespace

// Unpacks a packed colour with alpha in the top byte and blue in the lowest into red, green, blue,
// alpha order, each scaled to 0..1. For example 0x80FF4000 gives about {1.0, 0.251, 0.0, 0.502}.
// The caller must supply room for four floats.
void ArgbToFloats(uint32_t c, float* out) {
    out[0] = static_cast<float>((c >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((c >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(c & 0xFF) / 255.0f;
    out[3] = static_cast<float>(c >> 24) / 255.0f;
}

// Only target 0 can hold a surface: a higher index accepts null as a harmless clear and rejects
// anything else. A null or unsuitable surface for index 0 leaves the previous target in place. No
// GL call happens here; PrepareDraw attaches the surface.
GfxResult GlDevice::SetRenderTarget(uint32_t index, IGfxSurface* surface) {
    if (index != 0) return surface ? kErrInvalidCall : kOk;
    auto* s = static_cast<GlSurface*>(surface);
    if (!s || s->kind != GlSurface::Kind::TextureLevel) return kErrInvalidCall;
    m_rt = s;
    // A new target resets the viewport to the whole surface with depth range 0..1, so a smaller
    // viewport has to be set after the target, not before it.
    m_viewport = {0, 0, s->desc.width, s->desc.height, 0.0f, 1.0f};
    return kOk;
}

// Null is allowed: PrepareDraw then detaches depth from the framebuffer and turns the depth test
// off.
GfxResult GlDevice::SetDepthStencilSurface(IGfxSurface* surface) {
    m_depth = static_cast<GlSurface*>(surface);
    return kOk;
}

// Unlike the render states, which wait for PrepareDraw, a sampler state goes into its GL sampler
// object at once. The range checks come before the recording check, so a bad index fails while
// recording too.
GfxResult GlDevice::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    const uint32_t slot = SlotOf(sampler);
    if (slot >= kSamplerSlots || type >= kSamplerStates) return kErrInvalidCall;
    // The lambda captures the caller's sampler number rather than the slot, because the replay
    // comes through a device method that maps it again.
    if (Recording([=](IGfxDevice& d) { d.SetSamplerState(sampler, type, value); })) return kOk;
    DeviceScope s(m_core.get());
    // Stored before the switch because the filter cases combine several states from this array and
    // must see the new value among them.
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
            // Every filter other than point and none, anisotropic included, magnifies linearly.
            glSamplerParameteri(so, GL_TEXTURE_MAG_FILTER, value == kFilterPoint || value == kFilterNone ? GL_NEAREST : GL_LINEAR);
            break;
        // GL packs the minification and mip filters into one enum, so a change to either state
        // rebuilds it from both. Linear minification with a point mip filter gives
        // GL_LINEAR_MIPMAP_NEAREST; with no mip filter it stays GL_LINEAR, which samples the base
        // level only.
        case kSampMinFilter:
        case kSampMipFilter: {
            const bool linear = st[kSampMinFilter] >= kFilterLinear;
            const uint32_t mip = st[kSampMipFilter];
            GLint f = linear ? GL_LINEAR : GL_NEAREST;
            if (mip == kFilterPoint) f = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (mip >= kFilterLinear) f = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            glSamplerParameteri(so, GL_TEXTURE_MIN_FILTER, f);
            // Written on each filter change so that leaving the anisotropic filter brings the
            // limit back to 1. GL rejects limits below 1, hence the max with 1.
            glSamplerParameterf(so, GL_TEXTURE_MAX_ANISOTROPY,
                                st[kSampMinFilter] == kFilterAnisotropic ? static_cast<float>(std::max(1u, st[kSampMaxAnisotropy])) : 1.0f);
            break;
        }
        // With another minification filter the limit is only stored; the filter case above picks
        // it up when the filter becomes anisotropic.
        case kSampMaxAnisotropy:
            if (st[kSampMinFilter] == kFilterAnisotropic)
                glSamplerParameterf(so, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(std::max(1u, value)));
            break;
        // The bias arrives as the bits of a float, so it is copied, not converted: 0xBF800000
        // means -1.0.
        case kSampMipMapLodBias: {
            float bias;
            std::memcpy(&bias, &value, sizeof bias);
            glSamplerParameterf(so, GL_TEXTURE_LOD_BIAS, bias);
            break;
        }
        // States without a case are kept in m_sampler and still report success.
        default: break;
    }
    return kOk;
}

// Records the texture for the slot without binding it; PrepareDraw binds every slot and treats a
// null entry as texture 0.
GfxResult GlDevice::SetTexture(uint32_t sampler, IGfxTexture* texture) {
    const uint32_t slot = SlotOf(sampler);
    if (slot >= kSamplerSlots) return kErrInvalidCall;
    if (Recording([=](IGfxDevice& d) { d.SetTexture(sampler, texture); })) return kOk;
    Hold(m_textures[slot], static_cast<GlTexture*>(texture));
    return kOk;
}

// Leaves fbo bound, which the completeness check in PrepareDraw relies on.
void GlDevice::AttachColor(GLuint fbo, GlSurface* s) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, s->ImageTarget(), s->texture, static_cast<GLint>(s->level));
}

// Replaces whatever depth and stencil images fbo had. A null surface, or one whose format
// LookupFormat does not know, leaves both points empty.
void GlDevice::AttachDepth(GLuint fbo, GlSurface* s) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    GlFormat g;
    const bool ok = s && LookupFormat(s->desc.format, g);
    // A packed depth-stencil format must fill both attachment points; a depth-only format may fill
    // only the depth point.
    const GLenum point = ok && g.format == GL_DEPTH_STENCIL ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    // Both points are cleared first: attaching a depth-only image replaces just the depth point,
    // and a stencil image from an earlier surface would otherwise stay attached.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (!ok) return;
    if (s->kind == GlSurface::Kind::Renderbuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, s->texture);
    else if (s->kind == GlSurface::Kind::TextureLevel)
        glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, s->texture, static_cast<GLint>(s->level));
}

// Pushes the stored state into GL before a draw. False means there is no colour target or the
// framebuffer is incomplete, and the caller must not draw. The attachments come first because the
// status check examines the framebuffer they leave bound.
bool GlDevice::PrepareDraw() {
    if (!m_rt) return false;
    AttachColor(m_drawFbo, m_rt);
    AttachDepth(m_drawFbo, m_depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    // The float viewport call is needed below because glViewport takes integers and would lose the
    // half pixel: x = 10 becomes 10.5.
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
        // One pair of factors and one equation serve both colour and alpha.
        glBlendFunc(GlBlend(m_rs[kRsSrcBlend]), GlBlend(m_rs[kRsDestBlend]));
        glBlendEquation(GlBlendOp(m_rs[kRsBlendOp]));
        float f[4];
        ArgbToFloats(m_rs[kRsBlendFactor], f);
        glBlendColor(f[0], f[1], f[2], f[3]);
    } else {
        glDisable(GL_BLEND);
    }
    // Bits 0 to 3 enable red, green, blue and alpha in that order, so 7 writes colour and
    // preserves the target's alpha.
    const uint32_t cw = m_rs[kRsColorWriteEnable];
    glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
    if (m_rs[kRsAlphaTestEnable]) {
        glEnable(GL_ALPHA_TEST);
        // Only the low byte of the reference counts, scaled to GL's 0..1 range: 128 becomes about
        // 0.502.
        glAlphaFunc(GlCompare(m_rs[kRsAlphaFunc]), static_cast<float>(m_rs[kRsAlphaRef] & 0xFF) / 255.0f);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    // GL writes no depth while the depth test is off, so the other branch needs no depth mask.
    // Writing depth without comparing takes an enabled test with the always function.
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
    // NaN compares unequal to zero and would pass the first test, so the finite checks are what
    // keep it out of glPolygonOffset.
    if ((depthBias != 0.0f || slopeBias != 0.0f) && std::isfinite(depthBias) && std::isfinite(slopeBias)) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // The slope factor goes first and the constant units second. A depth bias of 0.001 becomes
        // about 16777 units.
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
        // Both targets are set on every unit, at least one of them to 0, so a slot that changes
        // from a 2D to a cube texture leaves no stale binding behind.
        glBindTexture(GL_TEXTURE_2D, t && !t->IsCube() ? t->texture : 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, t && t->IsCube() ? t->texture : 0);
        // A bound sampler object overrides the texture's own filter and wrap parameters, which is
        // how the values from SetSamplerState take effect.
        glBindSampler(slot, m_samplers[slot]);
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

namespace {

// Returns the GL combine function and, through scale, the multiplier GL keeps as a separate
// setting. Both select operations become GL_REPLACE, which reads only the first argument, so the
// caller must move the wanted argument there. Operations without a case fall back to modulate.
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

// The low four bits of arg choose the source and the higher bits modify it. The alpha combiner
// accepts only alpha operands, so alpha forces them even without the replicate flag. A
// complemented texture argument gives GL_TEXTURE with GL_ONE_MINUS_SRC_COLOR for colour and
// GL_ONE_MINUS_SRC_ALPHA for alpha.
void CombineArg(uint32_t arg, bool alpha, GLenum& source, GLenum& operand) {
    switch (arg & 0xF) {
        case kTaDiffuse: case kTaSpecular: source = GL_PRIMARY_COLOR; break;
        case kTaTexture: source = GL_TEXTURE; break;
        case kTaTFactor: source = GL_CONSTANT; break;
        // On unit 0 GL_PREVIOUS means the primary colour, so the first stage also has a valid
        // input.
        default: source = GL_PREVIOUS; break;
    }
    const bool complement = (arg & kTaComplement) != 0;
    if (alpha || (arg & kTaAlphaReplicate)) operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

}  // namespace

// Sets up drawing without shaders by translating the texture stage states into GL texture
// combiners. Both matrices are identity, so vertex positions pass through untransformed and must
// already suit clip space.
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
    // The first stage whose colour operation is disabled ends the chain. The loop still visits the
    // later units, because their texture targets must be switched off.
    bool disabled = false;
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
        glActiveTexture(GL_TEXTURE0 + stage);
        glClientActiveTexture(GL_TEXTURE0 + stage);
        // Both targets go off before one is chosen, since GL prefers the cube map when both are
        // enabled and a leftover one would hide a 2D texture.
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
        // The same texture factor goes to each active unit, where arguments mapped to GL_CONSTANT
        // read it.
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, tf);
        // Pass 0 sets the colour combiner and pass 1 the alpha combiner, each from its own
        // operation and arguments.
        for (int part = 0; part < 2; ++part) {
            const bool alpha = part == 1;
            const uint32_t op = alpha ? st[kTssAlphaOp] : st[kTssColorOp];
            uint32_t a1 = alpha ? st[kTssAlphaArg1] : st[kTssColorArg1];
            uint32_t a2 = alpha ? st[kTssAlphaArg2] : st[kTssColorArg2];
            const uint32_t a0 = alpha ? st[kTssAlphaArg0] : st[kTssColorArg0];
            // GL_REPLACE reads only source 0, so the second argument is moved into the first
            // place.
            if (op == kTopSelectArg2) a1 = a2;
            // Alpha can be disabled while colour is active. Replacing with the current value then
            // hands the previous stage's alpha on unchanged.
            if (op == kTopDisable) a1 = kTaCurrent;
            GLint scale = 1;
            const GLenum combine = op == kTopDisable ? GL_REPLACE : CombineOp(op, scale);
            glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB, static_cast<GLint>(combine));
            // Written even when it is 1, since a 2 or 4 from an earlier setup would otherwise
            // remain on the unit.
            glTexEnvi(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, scale);
            // Argument 0 goes last because GL_INTERPOLATE takes its weight from source 2: the
            // result is a1 * a0 + a2 * (1 - a0).
            const uint32_t args[3] = {a1, a2, a0};
            for (int i = 0; i < 3; ++i) {
                GLenum source, operand;
                CombineArg(args[i], alpha, source, operand);
                // The GL names for sources 0 to 2, and likewise the operands, are consecutive
                // values, so adding i selects the right one.
                glTexEnvi(GL_TEXTURE_ENV, (alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB) + static_cast<GLenum>(i), static_cast<GLint>(source));
                glTexEnvi(GL_TEXTURE_ENV, (alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB) + static_cast<GLenum>(i),
                          static_cast<GLint>(operand));
            }
        }
    }
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
}

// Computes byte offsets by adding up the fields in their fixed order: position, normal, diffuse,
// specular, texture coordinates. A position with rhw, a diffuse colour and one texture set put
// diffuse at 16, texture at 20 and the size at 28. Offsets of absent fields are not set, so
// readers must test the flags first, as SetShaderAttributes does.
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
    // Bits 8 to 11 hold the number of texture coordinate sets, so 0x200 means two. Each set counts
    // as two floats, 8 bytes.
    l.texCount = (fvf >> 8) & 0xF;
    l.tex = off;
    off += l.texCount * 8;
    l.size = off;
    return l;
}

// Connects vertex data to the inputs of the current MojoShader program, using the declaration if
// there is one and the FVF code otherwise. The shaders must be bound beforehand, since locations
// are looked up in them. Each array switched on has its location appended to enabled.
bool GlDevice::SetShaderAttributes(GLuint buffer, size_t offset, uint32_t stride, std::vector<GLint>& enabled) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    auto attrib = [&](int usage, int index, GLint size, GLenum type, bool normalized, size_t at) {
        const GLint loc = MOJOSHADER_glGetVertexAttribLocation(static_cast<MOJOSHADER_usage>(usage), index);
        // A vertex field the shader does not read has no location and is skipped.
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
            // Elements from streams other than 0 and 1 are ignored.
            if (e.stream != 0) continue;
            switch (e.type) {
                case kDeclFloat1: attrib(e.usage, e.usageIndex, 1, GL_FLOAT, false, e.offset); break;
                case kDeclFloat2: attrib(e.usage, e.usageIndex, 2, GL_FLOAT, false, e.offset); break;
                case kDeclFloat3: attrib(e.usage, e.usageIndex, 3, GL_FLOAT, false, e.offset); break;
                case kDeclFloat4: attrib(e.usage, e.usageIndex, 4, GL_FLOAT, false, e.offset); break;
                // GL_BGRA in place of a component count makes GL swap red and blue while reading,
                // matching colours stored as B, G, R, A bytes. GL accepts it only with normalized
                // data.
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
    // Positions that carry rhw are looked up under a separate usage, so the shader must declare
    // that one to receive them.
    attrib(l.rhw ? kUsagePositionT : kUsagePosition, 0, static_cast<GLint>(l.positionFloats), GL_FLOAT, false, 0);
    if (m_fvf & kFvfNormal) attrib(kUsageNormal, 0, 3, GL_FLOAT, false, l.normal);
    if (m_fvf & kFvfDiffuse) attrib(kUsageColor, 0, GL_BGRA, GL_UNSIGNED_BYTE, true, l.diffuse);
    if (m_fvf & kFvfSpecular) attrib(kUsageColor, 1, GL_BGRA, GL_UNSIGNED_BYTE, true, l.specular);
    // Sets are packed 8 bytes apart: with l.tex at 20, set 1 starts at 28.
    for (uint32_t t = 0; t < l.texCount; ++t) attrib(kUsageTexCoord, static_cast<int>(t), 2, GL_FLOAT, false, l.tex + t * 8);
    return true;
}

// Feeds one declaration element from the second stream, either as an ordinary array or, with
// stride 0, as a constant read from the buffer's CPU copy.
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
    // Stride 0 cannot simply be passed on: GL takes it to mean tightly packed data and would
    // advance with every vertex.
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
    // The first test keeps the subtraction from wrapping. With 16 bytes of data and at = 12, an
    // 8-byte element exceeds the 4 left and is skipped.
    if (at > m_stream1->shadow.size() || bytes > m_stream1->shadow.size() - at) return;
    // GL uses the constant value only while the attribute's array is disabled.
    glDisableVertexAttribArray(index);
    const uint8_t* p = m_stream1->shadow.data() + at;
    if (type == GL_FLOAT) {
        // Components the element lacks keep the defaults GL itself uses for short arrays: a
        // two-float value (3, 4) becomes (3, 4, 0, 1).
        float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(v, p, bytes);
        glVertexAttrib4fv(index, v);
    } else {
        glVertexAttrib4Nub(index, p[2], p[1], p[0], p[3]);  // stored B, G, R, A
    }
}

}  // namespace qel::gfx::gl
