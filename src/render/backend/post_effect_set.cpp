/*
 * Runs the full-screen effects and the image operations behind them: blur, colour transform by
 * lookup textures, and textured quads in screen space. Weighted environment records go through
 * Accumulate into the effect objects, SubmitEffects then passes them the draw list, and
 * ResetAccumulators resets them. The image operations render into pooled targets and the set's own
 * downsample chain, and they draw strips straight from memory after setting the shared state
 * manager. Samplers, render target and depth surface are shared state, so what a helper leaves
 * bound matters to the next one. A set built disabled has the noise effect but none of the others,
 * no lookups and no chain.
 */
#include "render/backend/post_effect_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "data/res/dtp_data_section.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/builtin_shader_tables.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_texture.h"

namespace qel {

// texreg2ar reads a texture at (alpha, red) of t0 and texreg2gb at (green, blue). Stage 1 is thus
// indexed by red in v, stage 2 by green in u and stage 3 by blue in v. The three results are
// added, so each lookup holds one input channel's contribution to all output channels.
const uint32_t kColorTransformShaderTokens[] = {
    0xFFFF0101u,                                       // ps_1_1
    0x00000042u, 0xB00F0000u,                          // tex t0
    0x00000045u, 0xB00F0001u, 0xB0E40000u,             // texreg2ar t1, t0
    0x00000046u, 0xB00F0002u, 0xB0E40000u,             // texreg2gb t2, t0
    0x00000046u, 0xB00F0003u, 0xB0E40000u,             // texreg2gb t3, t0
    0x00000002u, 0x800F0001u, 0xB0E40001u, 0xB0E40002u,  // add r1, t1, t2
    0x00000002u, 0x800F0000u, 0xB0E40003u, 0x80E40001u,  // add r0, t3, r1
    0x0000FFFFu,
};
// Counted in 32-bit tokens, whereas AcquirePixelShader below is given the size in bytes.
const uint32_t kColorTransformShaderTokenCount = sizeof kColorTransformShaderTokens / sizeof(uint32_t);

namespace {

// Depth of the pre-transformed quads. CommonQuadState makes the depth compare pass regardless of
// it, but DrawQuad keeps the depth state in force, so there the value can decide visibility.
constexpr float kQuadZ = 0.0001f;

PCDeviceManager* Manager() { return GetDeviceManager(); }
PCStateManager* States() {
    PCDeviceManager* dm = Manager();
    return dm ? dm->StateManager() : nullptr;
}

// Keeps texture sizes and divisors above zero: halving a side of 1 gives 0, which is neither a
// valid texture size nor a valid divisor.
uint32_t AtLeastOne(uint32_t v) { return v ? v : 1; }

// Screen quads are measured from the bound colour surface's viewport.
void ViewportOrigin(float& x, float& y) {
    // Pre-transformed vertices are in render target pixels and ignore the viewport's offset, so
    // the quad functions add this origin themselves. Without a bound surface it is (0, 0).
    PCDeviceManager* dm = Manager();
    PCColorSurface* surface = dm ? dm->CurrentColorSurface() : nullptr;
    x = surface ? static_cast<float>(surface->Viewport().x) : 0.0f;
    y = surface ? static_cast<float>(surface->Viewport().y) : 0.0f;
}

// One source for the whole process; a null texture means that none is set.
BinocularDepthSource g_binocular;

}  // namespace

// Returns a view into the loaded item, not a copy, so the pointer must not outlive that data. Null
// when the item is not loaded or is shorter than a record; a longer item is accepted and its tail
// ignored.
const EnvironmentRecord* EnvironmentItemRecord(uint32_t item) {
    const void* data = DTP_GetLoadedData(item);
    if (!data) return nullptr;
    const uint32_t size = DTP_GetLoadedDataSize(item);
    if (size < sizeof(EnvironmentRecord)) {
        QEL_DPRINTF(g_dcRender, "Environment item %u: %u bytes, a record needs %u\n", item, size,
                    static_cast<uint32_t>(sizeof(EnvironmentRecord)));
        return nullptr;
    }
    return static_cast<const EnvironmentRecord*>(data);
}

void SetBinocularDepthSource(const BinocularDepthSource& source) { g_binocular = source; }
// Points at the shared global, so a later SetBinocularDepthSource changes what an earlier caller
// sees through this pointer.
const BinocularDepthSource* GetBinocularDepthSource() { return g_binocular.texture ? &g_binocular : nullptr; }

// The post table, the sampler views and the noise effect are created even when disabled; the rest
// depends on m_enabled, which SetSize also reads and which must therefore be set first.
PostEffectSet::PostEffectSet(bool enabled, uint32_t width, uint32_t height, PCRenderDevice* device)
    : m_enabled(enabled), m_device(device) {
    const BuiltinShaderTableData post = GetBuiltinShaderTableData(kPostEffectPixelTable);
    m_postTable = std::make_unique<PCPixelShaderTable>(post.data, post.size, 0, true);
    // One reusable view per sampler. BindTexture dereferences them unchecked, so they must exist
    // for the set's whole life.
    for (auto& view : m_views) view = std::make_unique<PCTransientTexture>();
    SetSize(width, height);
    if (m_enabled) {
        const BuiltinShaderTableData tap = GetBuiltinShaderTableData(kFourTapPixelTable);
        m_fourTap = std::make_unique<PCPixelShaderTable>(tap.data, tap.size, 0, true);
        // A raw pointer acquired from the shader manager, which the destructor must hand back. The
        // transform functions test it for null and then skip the pass.
        m_colorTransform = GetShaderManager().AcquirePixelShader(
            reinterpret_cast<const uint8_t*>(kColorTransformShaderTokens), sizeof kColorTransformShaderTokens, false);
        // The shapes follow the shader's addressing: red and blue arrive in v and need a column,
        // green arrives in u and needs a row. On the one-texel axis the other channel in the
        // coordinate pair has no effect.
        m_lookup[0] = std::make_unique<PCDynamicTexture>(1, 256, gfx::kFmtA8R8G8B8, 0, 16);
        m_lookup[1] = std::make_unique<PCDynamicTexture>(256, 1, gfx::kFmtA8R8G8B8, 0, 16);
        m_lookup[2] = std::make_unique<PCDynamicTexture>(1, 256, gfx::kFmtA8R8G8B8, 0, 16);
        // Both settings must be on; without a device manager depth of field stays off.
        PCDeviceManager* dm = Manager();
        const bool dof = dm && dm->CurrentSettings().enableDepthOfField && dm->CurrentSettings().enableFullscreenEffects;
        m_effectA = std::make_unique<PCColorDOFEffect>(this, -5000000.0f, dof);
        m_effectB = std::make_unique<PCColorDOFEffect>(this, -15000000.0f, dof);
        m_finish = std::make_unique<PCFinishEffect>(this);
        m_feedback = std::make_unique<PCFeedbackEffect>(this);
    }
    m_noise = std::make_unique<PCNoiseEffect>(this);
}

// The feedback image is released while m_feedback still exists, and samplers 0 to 3 are cleared
// before the lookups are destroyed, since the state manager may still refer to them.
PostEffectSet::~PostEffectSet() {
    ReleaseFeedbackImage();
    ReleaseDownsampleTextures();
    // Nothing may stay bound to what goes now.
    if (PCStateManager* sm = States())
        for (uint32_t s = 0; s < 4; ++s) sm->SetTexture(s, nullptr, 0, 0.0f);
    m_fourTap.reset();
    for (auto& l : m_lookup) l.reset();
    m_effectA.reset();
    m_effectB.reset();
    m_feedback.reset();
    m_finish.reset();
    m_noise.reset();
    if (m_colorTransform) GetShaderManager().ReleasePixelShader(m_colorTransform);
    m_colorTransform = nullptr;
    m_postTable.reset();
}

// Rebuilds the downsample chain, dropping the old one first so that the two never exist together.
// A disabled set only records the size.
void PostEffectSet::SetSize(uint32_t width, uint32_t height) {
    m_width = AtLeastOne(width);
    m_height = AtLeastOne(height);
    ReleaseDownsampleTextures();
    if (!m_enabled) return;
    // Level k is the size shifted right by k and sits at index k - 1. For 1024x768, level 1 is
    // 512x384 and level 2 is 256x192; a side that shifts down to 0 becomes 1.
    for (int32_t k = 1; k <= kDownsampleLevels; ++k)
        m_downsample[k - 1] = std::make_unique<PCDeviceTexture>(AtLeastOne(m_width >> k), AtLeastOne(m_height >> k),
                                                                gfx::kFmtA8R8G8B8, 1, kTextureRenderTarget,
                                                                kTextureFilterLoaded);
}

void PostEffectSet::ReleaseDownsampleTextures() {
    for (auto& t : m_downsample) t.reset();
}

void PostEffectSet::ResetAccumulators() {
    if (m_enabled) {
        m_effectA->Reset();
        m_effectB->Reset();
        m_finish->Reset();
        m_feedback->Reset();
    }
    m_noise->Reset();
}

// Adds one record's settings with the given weight. Both colour and depth-of-field effects get the
// near and far planes of the view current at this call, so the right view must be current.
void PostEffectSet::Accumulate(const EnvironmentRecord& record, float weight, bool depthOfFieldAllowed) {
    if (m_enabled) {
        const float n = GetCurrentViewNearPlane(), f = GetCurrentViewFarPlane();
        m_effectA->Accumulate(record.colorDof[0], weight, depthOfFieldAllowed, n, f);
        m_effectB->Accumulate(record.colorDof[1], weight, depthOfFieldAllowed, n, f);
        m_finish->Accumulate(record.finish, weight);
        m_feedback->Accumulate(record.feedback, weight);
    }
    m_noise->Accumulate(record.noise, weight);
}

// The order of submission is fixed here: m_effectB, feedback, finish, m_effectA, then noise. The
// view planes are read again, so they belong to the view current now and not to the one seen by
// Accumulate.
void PostEffectSet::SubmitEffects(DrawList& list, PCScene* scene) {
    if (m_enabled) {
        const float n = GetCurrentViewNearPlane(), f = GetCurrentViewFarPlane();
        m_effectB->Submit(list, scene, n, f);
        m_feedback->Submit(list, scene);
        m_finish->Submit(list, scene);
        m_effectA->Submit(list, scene, n, f);
    }
    m_noise->Submit(list, scene);
}

void PostEffectSet::EndCapture() {
    if (m_feedback) m_feedback->EndCapture();
}

// A disabled set has no feedback effect, so the answer is false; the other capture calls do
// nothing in that case.
bool PostEffectSet::TakeCaptureRequest() { return m_feedback && m_feedback->TakeCaptureRequest(); }

void PostEffectSet::CaptureFrame(bool requested) {
    if (m_feedback) m_feedback->Capture(requested);
}

void PostEffectSet::ReleaseFeedbackImage() {
    if (m_feedback) m_feedback->ReleaseImage();
}

// Binding.

bool PostEffectSet::CanDraw() const {
    // Drawing needs a running device as well as a state manager. DrawStrip relies on this test
    // before it dereferences the manager and its device.
    PCDeviceManager* dm = Manager();
    return dm && dm->State() == PCDeviceManager::kStateRunning && dm->Device() && dm->StateManager();
}

// Binds through the sampler's reusable view. A null texture just clears the sampler, and samplers
// from 4 up are ignored. The filter comes from the texture, so a caller that wants another one
// must set it after this call.
void PostEffectSet::BindTexture(uint32_t sampler, PCDeviceBaseTexture* texture, bool wrap) {
    PCStateManager* sm = States();
    if (!sm || sampler >= 4) return;
    // The views are reused, so the cache is told first that the sampler changes.
    sm->SetTexture(sampler, nullptr, 0, 0.0f);
    if (!texture) return;
    m_views[sampler]->SetDeviceTexture(texture);
    sm->SetTexture(sampler, m_views[sampler].get(), texture->FilterLevel(), 0.0f);
    sm->SetAddress(sampler, wrap ? 3u : 0u);
}

// Sized from the pool, not from m_width and m_height. The caller owns the result and must check
// for null.
PCBufferTexture* PostEffectSet::AcquireHalf() {
    BufferTexturePool& pool = m_device->BufferTextures();
    return pool.AcquireBufferTexture(AtLeastOne(pool.Width() / 2), AtLeastOne(pool.Height() / 2), gfx::kFmtA8R8G8B8,
                                     kTextureRenderTarget);
}

PCBufferTexture* PostEffectSet::AcquireFull() {
    BufferTexturePool& pool = m_device->BufferTextures();
    return pool.AcquireBufferTexture(AtLeastOne(pool.Width()), AtLeastOne(pool.Height()), gfx::kFmtA8R8G8B8,
                                     kTextureRenderTarget);
}

// Copies whole surface to whole surface, scaling if the sizes differ. True means that the copy was
// issued; the outcome of StretchRect is not looked at.
bool PostEffectSet::CopyContext(PCRenderContext* context, PCDeviceTexture* destination) {
    PCDeviceManager* dm = Manager();
    if (!dm || !context || !destination || !context->ColorSurface() || !destination->ColorSurface()) return false;
    dm->StretchRect(context->ColorSurface(), nullptr, destination->ColorSurface(), nullptr, true);
    return true;
}

// The depth surface is changed only when the colour surface was accepted, so a refused target does
// not leave this context's depth paired with another colour surface.
void PostEffectSet::BindContext(PCRenderContext* context) {
    PCDeviceManager* dm = Manager();
    if (!dm || !context) return;
    if (dm->SetColorSurface(context->ColorSurface())) dm->SetDepthSurface(context->DepthSurface());
}

// Common ground for quads drawn from memory: no depth test or write, all colour channels written,
// no depth bias. Vertex buffer, vertex shader and stream layout are cleared because DrawStrip
// describes its vertices by an FVF code, which needs the fixed vertex path.
void PostEffectSet::CommonQuadState() {
    PCStateManager* sm = States();
    if (!sm) return;
    sm->SetDepthState(gfx::kCmpAlways, false);
    sm->SetColorWrite(0xF);
    sm->SetVertexBuffer(nullptr, 0);
    sm->SetVertexShader(nullptr);
    sm->SetStreamLayout(nullptr);
    sm->SetRenderState(gfx::kRsDepthBias, 0);
}

// The FVF goes directly to the device, past the state manager, so callers clear the vertex shader
// and layout beforehand. The count is in primitives: a four-vertex strip has 2.
void PostEffectSet::DrawStrip(const void* vertices, uint32_t stride, uint32_t fvf, uint32_t primitives, uint32_t type) {
    if (!CanDraw()) return;
    gfx::IGfxDevice* device = Manager()->Device();
    device->SetFVF(fvf);
    device->DrawPrimitiveUP(type, primitives, vertices, stride);
}

// Blur.

PCDeviceTexture* PostEffectSet::Level(int32_t level, PCBufferTexture* result) const {
    // Level 0 is the blur's result, a half-size pooled target, and higher levels come from the
    // chain. Level 1 is also half of the set's size, so with equal pool and set sizes the step
    // from 1 to 0 does not enlarge.
    return level == 0 ? result : DownsampleTexture(level);
}

// Returns a reference that the caller must give up, or null without an image or a pooled target.
// On success the depth surface is left unset and the result is left as render target, so the
// caller must bind its own surfaces again.
PCBufferTexture* PostEffectSet::Blur(PCBufferTexture* image, float radius) {
    if (!image) return nullptr;
    // Written as a negated comparison so that NaN also takes this path. The extra reference lets
    // the caller treat the unblurred image like a new result.
    if (!(radius > 0.0f)) {
        image->AddRef();
        return image;
    }
    const float r = std::min(radius, 4.0f);
    if (PCDeviceManager* dm = Manager()) dm->SetDepthSurface(nullptr);
    PCBufferTexture* result = AcquireHalf();
    if (!result) return nullptr;
    // n is the deepest level used and f the share, out of 255, of the next finer one. With at
    // least two levels, radius 1.25 gives n = 2 and f = 191 (0.75 * 255, cut). The image is drawn
    // into levels 2 and 1, level 2 is blended over level 1 with weight 64, and level 1 then
    // replaces level 0.
    const int32_t n = std::clamp(static_cast<int32_t>(std::ceil(r)), 1, kDownsampleLevels);
    const uint32_t f = std::min<uint32_t>(255, static_cast<uint32_t>((static_cast<float>(n) - r) * 255.0f));
    Downsample(Level(n, result), image);
    // At a whole radius f is 0 and level n - 1 keeps old pixels. That is harmless because the
    // first upward step then has weight 255 and overwrites them.
    if (f != 0) Downsample(Level(n - 1, result), image);
    for (int32_t c = n - 1; c >= 0; --c) BlendUp(Level(c, result), Level(c + 1, result), c == n - 1 ? 255 - f : 255);
    return result;
}

// Draws the whole source over the whole destination, with the source on all four samplers and a
// differently offset coordinate set for each.
void PostEffectSet::FourTapPass(PCDeviceTexture* destination, PCDeviceTexture* source, uint32_t diffuse, bool blend) {
    PCDeviceManager* dm = Manager();
    PCStateManager* sm = States();
    if (!dm || !sm || !destination || !source) return;
    // The target moves before the source is bound: on the way up, the previous pass's destination
    // is this pass's source, and a texture must not be sampled while it is the render target.
    dm->SetColorSurface(destination->ColorSurface());
    for (uint32_t s = 0; s < 4; ++s) BindTexture(s, source);
    CommonQuadState();
    sm->SetBlendMode(blend ? 4 : 0, 128);
    sm->SetPixelShader(m_fourTap ? m_fourTap->GetPixelShaderVariant(0) : nullptr);
    const float w = static_cast<float>(destination->GetWidth()), h = static_cast<float>(destination->GetHeight());
    const float su = 1.0f / static_cast<float>(AtLeastOne(source->GetWidth()));
    const float sv = 1.0f / static_cast<float>(AtLeastOne(source->GetHeight()));
    // Offsets in source texels. They lie one texel to either side of +0.5, the half-texel shift
    // the other passes use, so the four taps do not move the image.
    static constexpr float kTaps[4][2] = {{-0.5f, -0.5f}, {1.5f, -0.5f}, {-0.5f, 1.5f}, {1.5f, 1.5f}};
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse;
        float uv[4][2];
    };
    Vertex quad[4];
    // Corner order is top left, top right, bottom left, bottom right, as a two-triangle strip
    // needs.
    const float corners[4][4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {0, h, 0, 1}, {w, h, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        quad[i] = Vertex{corners[i][0], corners[i][1], kQuadZ, 1.0f, diffuse, {}};
        for (int t = 0; t < 4; ++t) {
            quad[i].uv[t][0] = corners[i][2] + kTaps[t][0] * su;
            quad[i].uv[t][1] = corners[i][3] + kTaps[t][1] * sv;
        }
    }
    // Bits 8 and up of the FVF hold the number of coordinate sets, 4 here. The Vertex fields must
    // keep this order: position, diffuse, coordinates.
    DrawStrip(quad, sizeof(Vertex), gfx::kFvfXyzRhw | gfx::kFvfDiffuse | (4u << 8), 2, gfx::kPrimTriangleStrip);
    // Frees the source so that a later pass can render into it.
    for (uint32_t s = 0; s < 4; ++s) BindTexture(s, nullptr);
}

void PostEffectSet::Downsample(PCDeviceTexture* destination, PCDeviceTexture* source) {
    FourTapPass(destination, source, 0xFFFFFFFFu, false);
}

// The weight travels in the vertex colour. At 255 blending is switched off altogether, so the
// destination's earlier contents cannot show through.
void PostEffectSet::BlendUp(PCDeviceTexture* destination, PCDeviceTexture* source, uint32_t weight) {
    weight = std::min<uint32_t>(weight, 255);
    FourTapPass(destination, source, PackArgb(0, 0, 0, weight), weight != 255);
}

// Colour transform.

uint8_t* PostEffectSet::TextureLock(PCDeviceTexture* texture, int32_t& pitch) {
    // Returns the texels of level 0 or null, with a pitch of 0 on failure. Each non-null result
    // must be paired with TextureUnlock.
    pitch = 0;
    gfx::IGfxTexture* d3d = texture ? texture->GetD3DTexture() : nullptr;
    if (!d3d) return nullptr;
    PCDeviceManager* dm = Manager();
    const PCDeviceManager::Adapter* adapter = dm ? dm->CurrentAdapter() : nullptr;
    // The discard flag is valid only for dynamic textures, so it is used only if both the settings
    // and the adapter allow them; otherwise it is a plain lock.
    const bool discard = dm && !dm->CurrentSettings().disableDynamicTextures && adapter &&
                         (adapter->capabilityFlags & PCDeviceManager::kCapsDynamicTextures);
    gfx::LockedRect locked;
    if (!gfx::Succeeded(d3d->LockRect(0, locked, discard ? static_cast<uint32_t>(gfx::kLockDiscard) : 0u)) ||
        !locked.bits) {
        PCInternalResource::FailDevice();
        return nullptr;
    }
    pitch = locked.pitch;
    return static_cast<uint8_t*>(locked.bits);
}

void PostEffectSet::TextureUnlock(PCDeviceTexture* texture) {
    if (gfx::IGfxTexture* d3d = texture ? texture->GetD3DTexture() : nullptr) d3d->UnlockRect(0);
}

// The lookup must be a PCDynamicTexture, as the cast is unchecked. tables[k][c][i] is what value i
// of input channel k adds to output channel c, both counted red, green, blue. An identity
// transform has tables[k][k][i] = i and zeros elsewhere.
void PostEffectSet::WriteLookup(PCDeviceBaseTexture* lookup, const ColorTransformTables& tables, int32_t k) {
    auto* dynamic = static_cast<PCDynamicTexture*>(lookup);
    // Advances before Current is read, so the texture written here is also the one
    // ApplyColorTransform binds afterwards.
    dynamic->NextTexture();
    PCDeviceTexture* texture = dynamic->Current();
    int32_t pitch = 0;
    uint8_t* texels = TextureLock(texture, pitch);
    if (!texels) return;
    // The red and blue lookups are one texel wide: one texel per row.
    const bool column = k != 1;
    for (uint32_t i = 0; i < 256; ++i) {
        // Rows are pitch bytes apart, which can exceed the 4 bytes of a one-texel row. For red 200
        // the entry starts at pitch * 200; for green 200 it starts at byte 800 of the only row.
        uint8_t* t = column ? texels + static_cast<size_t>(pitch) * i : texels + 4 * i;
        t[0] = tables[k][2][i];  // blue
        t[1] = tables[k][1][i];  // green
        t[2] = tables[k][0][i];  // red
        t[3] = 255;
    }
    TextureUnlock(texture);
}

void PostEffectSet::ApplyColorTransform(const ColorTransformTables& tables) {
    // The three lookups are created together, so testing the first covers them all.
    if (!m_lookup[0]) return;
    for (int32_t k = 0; k < 3; ++k) WriteLookup(m_lookup[k].get(), tables, k);
    PCStateManager* sm = States();
    if (!sm) return;
    for (uint32_t k = 0; k < 3; ++k) {
        PCDynamicTexture* lookup = m_lookup[k].get();
        // Lookup k belongs on sampler 1 + k, matching the shader's t1 to t3; sampler 0 is for the
        // image.
        BindTexture(1 + k, lookup->Current());
        // Must follow BindTexture, which has just applied the texture's own filter level.
        sm->SetFilter(1 + k, 0);
    }
}

void PostEffectSet::ClearLookupSamplers() {
    for (uint32_t s = 1; s <= 3; ++s) BindTexture(s, nullptr);
}

// Source and destination must be different surfaces, since one is sampled while the other is
// written. The destination stays bound as colour surface on return.
void PostEffectSet::ColorTransformPass(PCColorSurface* destination, PCDeviceTexture* source,
                                       const ColorTransformTables& tables) {
    PCDeviceManager* dm = Manager();
    PCStateManager* sm = States();
    if (!CanDraw() || !m_colorTransform || !sm || !destination || !source) return;
    // Kept so that the depth surface can be put back at the end; the pass itself runs without one.
    PCDepthSurface* depth = dm->CurrentDepthSurface();
    dm->SetDepthSurface(nullptr);
    ApplyColorTransform(tables);
    sm->SetTextureStagePreset(7);
    sm->SetBlendMode(0, 128);
    CommonQuadState();
    BindTexture(0, source);
    sm->SetPixelShader(m_colorTransform);
    gfx::IGfxSurface* d3d = destination->GetD3DSurface();
    const gfx::SurfaceDesc desc = d3d ? d3d->GetDesc() : gfx::SurfaceDesc{};
    const float w = static_cast<float>(desc.width), h = static_cast<float>(desc.height);
    // Direct3D 9 puts pixel centres at whole coordinates and texel centres at halves. With 512
    // texels drawn to 512 pixels, pixel 0 reads u = 0.5 / 512, the middle of texel 0, instead of
    // the edge between two texels.
    const float hu = 0.5f / static_cast<float>(AtLeastOne(source->GetWidth()));
    const float hv = 0.5f / static_cast<float>(AtLeastOne(source->GetHeight()));
    struct Vertex {
        float x, y, z, rhw, u, v;
    };
    const Vertex quad[4] = {{0, 0, kQuadZ, 1, hu, hv}, {w, 0, kQuadZ, 1, 1 + hu, hv}, {0, h, kQuadZ, 1, hu, 1 + hv},
                            {w, h, kQuadZ, 1, 1 + hu, 1 + hv}};
    dm->SetColorSurface(destination);
    DrawStrip(quad, sizeof(Vertex), gfx::kFvfXyzRhw | gfx::kFvfTex1, 2, gfx::kPrimTriangleStrip);
    ClearLookupSamplers();
    BindTexture(0, nullptr);
    dm->SetDepthSurface(depth);
}

// Like Blur, returns a reference for the caller to give up. If the transform cannot run, this is
// the input image itself, with its colours and size unchanged; otherwise it is a new half-size
// target.
PCBufferTexture* PostEffectSet::TransformHalf(PCBufferTexture* image, const ColorTransformTables& tables) {
    if (!image) return nullptr;
    PCBufferTexture* result = CanDraw() && m_colorTransform ? AcquireHalf() : nullptr;
    if (!result || !result->ColorSurface()) {
        if (result) result->Destroy();
        image->AddRef();
        return image;
    }
    ColorTransformPass(result->ColorSurface(), image, tables);
    return result;
}

// Transforms the context's colour surface in place. The pass cannot read the surface it writes, so
// it reads a full-size pooled copy; if that cannot be had, the picture stays as it was.
void PostEffectSet::TransformFull(const ColorTransformTables& tables, PCRenderContext* context) {
    if (!CanDraw() || !m_colorTransform || !context) return;
    PCBufferTexture* copy = AcquireFull();
    if (!copy) return;
    if (CopyContext(context, copy)) ColorTransformPass(context->ColorSurface(), copy, tables);
    copy->Destroy();
}

// Quads.

void PostEffectSet::DrawScreenQuad(PCDeviceBaseTexture* texture0, PCDeviceBaseTexture* texture1, float left, float top,
                                   float right, float bottom, float uLeft, float vTop, float uRight, float vBottom,
                                   uint32_t color, int32_t blendMode, int32_t preset) {
    // Positions are pixels relative to the viewport. The function sets no pixel shader or render
    // target itself, and it leaves both textures bound on return.
    PCStateManager* sm = States();
    if (!CanDraw() || !sm) return;
    BindTexture(0, texture0);
    BindTexture(1, texture1);
    sm->SetTextureStagePreset(preset);
    sm->SetBlendMode(blendMode, 128);
    CommonQuadState();
    // Both textures share one set of corner coordinates but need their own half-texel shift: 0.5 /
    // 256 for a 256-wide texture, 0.5 / 1024 for a 1024-wide one. A missing texture keeps 0.
    float shift[2][2] = {};
    PCDeviceBaseTexture* textures[2] = {texture0, texture1};
    for (int t = 0; t < 2; ++t) {
        if (!textures[t]) continue;
        shift[t][0] = 0.5f / static_cast<float>(AtLeastOne(textures[t]->GetWidth()));
        shift[t][1] = 0.5f / static_cast<float>(AtLeastOne(textures[t]->GetHeight()));
    }
    float ox = 0.0f, oy = 0.0f;
    ViewportOrigin(ox, oy);
    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float uv[2][2];
    };
    const float corners[4][4] = {
        {left, top, uLeft, vTop}, {right, top, uRight, vTop}, {left, bottom, uLeft, vBottom}, {right, bottom, uRight, vBottom}};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i) {
        quad[i] = Vertex{corners[i][0] + ox, corners[i][1] + oy, kQuadZ, 1.0f, color, {}};
        for (int t = 0; t < 2; ++t) {
            quad[i].uv[t][0] = corners[i][2] + shift[t][0];
            quad[i].uv[t][1] = corners[i][3] + shift[t][1];
        }
    }
    DrawStrip(quad, sizeof(Vertex), gfx::kFvfXyzRhw | gfx::kFvfDiffuse | (2u << 8), 2, gfx::kPrimTriangleStrip);
}

void PostEffectSet::DrawQuad(float left, float top, float right, float bottom, float uLeft, float vTop, float uRight,
                             float vBottom, uint32_t color) {
    // For callers that have already set textures, blending, depth state, colour write and pixel
    // shader, which are left alone here. Coordinates are used as given in both sets, so any
    // half-texel shift must already be in them.
    PCStateManager* sm = States();
    if (!CanDraw() || !sm) return;
    sm->SetVertexBuffer(nullptr, 0);
    sm->SetVertexShader(nullptr);
    sm->SetStreamLayout(nullptr);
    sm->SetRenderState(gfx::kRsDepthBias, 0);
    float ox = 0.0f, oy = 0.0f;
    ViewportOrigin(ox, oy);
    struct Vertex {
        float x, y, z, rhw;
        uint32_t color;
        float uv[2][2];
    };
    const float corners[4][4] = {
        {left, top, uLeft, vTop}, {right, top, uRight, vTop}, {left, bottom, uLeft, vBottom}, {right, bottom, uRight, vBottom}};
    Vertex quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = Vertex{corners[i][0] + ox, corners[i][1] + oy, kQuadZ, 1.0f, color,
                         {{corners[i][2], corners[i][3]}, {corners[i][2], corners[i][3]}}};
    DrawStrip(quad, sizeof(Vertex), gfx::kFvfXyzRhw | gfx::kFvfDiffuse | (2u << 8), 2, gfx::kPrimTriangleStrip);
}

}  // namespace qel
