/*
 * Mixes weighted environment records into full-screen effects (colour grading with depth of field,
 * feedback, finish and noise) and draws them over the current render context. Each effect goes
 * through the same steps: Reset clears the accumulators, Accumulate adds an enabled block times
 * its weight, and Submit fills in neutral values where the weights fall short of 1. Submit then
 * copies the result into a drawable in frame memory, whose Draw runs the image passes on the
 * submission job. Because of that copy, the accumulators can be reset for another scene while the
 * job still draws. Feedback also carries a picture from one frame into the next.
 */
#include "render/backend/post_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/math/random.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/formats/texture_format.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_shader.h"
#include "render/backend/pc_shader_lib.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_texture.h"
#include "render/backend/post_effect_set.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace env {

// Zero passes; negative, NaN and infinite weights do not.
bool UsableWeight(float weight) { return std::isfinite(weight) && weight >= 0.0f; }

// A product that is NaN or infinite leaves the accumulator as it was, so one bad record value
// cannot spoil the sum. Otherwise the sum is clamped: acc 3, value 4, weight 0.5 and high 4 give
// 5, stored as 4.
float AddFloat(float acc, float value, float weight, float high, float low) {
    const float add = weight * value;
    if (!std::isfinite(add)) return acc;
    float v = acc + add;
    if (!(v <= high)) v = high;  // NaN too
    if (v < low) v = low;
    return v;
}

// The range is tested before the cast, because converting a float that does not fit into uint32_t
// is undefined behaviour. Fractions are cut off, not rounded: 127.5 becomes 127.
uint32_t SaturateToUnsigned(float v, uint32_t limit) {
    if (!(v > 0.0f)) return 0;  // NaN too
    if (v >= static_cast<float>(limit)) return limit;
    return std::min(static_cast<uint32_t>(v), limit);
}

// The weighted value is truncated before it is added, so 255 added twice at weight 0.5 gives 127 +
// 127 = 254. The sum stops at 255 instead of wrapping.
uint8_t AddByte(uint8_t acc, uint8_t value, float weight) {
    const uint32_t add = SaturateToUnsigned(weight * static_cast<float>(value), 255);
    return static_cast<uint8_t>(std::min<uint32_t>(255, acc + add));
}

uint32_t AddUnsigned(uint32_t acc, uint32_t value, float weight, uint32_t limit) {
    const uint32_t add = SaturateToUnsigned(weight * static_cast<float>(value), limit);
    // Compares against the room left rather than adding first, so the sum cannot wrap around. With
    // acc 200, add 100 and limit 255 the room is 55, so the result is 255.
    return acc >= limit || add >= limit - acc ? limit : acc + add;
}

void AddBytes(uint8_t* acc, const uint8_t* value, size_t count, float weight) {
    for (size_t i = 0; i < count; ++i) acc[i] = AddByte(acc[i], value[i], weight);
}

void AddIdentity(uint8_t* acc, float weight) {
    for (uint32_t i = 0; i < 256; ++i) acc[i] = AddByte(acc[i], static_cast<uint8_t>(i), weight);
}

}  // namespace env

namespace {

// The neutral tint: Submit adds it for the weight that no record supplied.
const uint8_t kWhite[3] = {255, 255, 255};

// The identity ramp x weight into the diagonal of a transform.
void AddIdentityDiagonal(uint8_t (&tables)[3][3][256], float weight) {
    // Only the tables that map a channel to itself are filled; the six cross-channel tables get
    // nothing, since an unchanged picture has no mixing between channels.
    for (int c = 0; c < 3; ++c) env::AddIdentity(tables[c][c], weight);
}

// What every effect's drawable holds: the set, the scene and the effect it
// draws for. Effect drawables keep their submission order.
template <class Effect>
class EffectDrawableOf : public RenderDrawable {
public:
    bool Compare(uint32_t, const RenderDrawable*) const override { return true; }

    PostEffectSet* set = nullptr;
    PCScene* scene = nullptr;
    Effect* effect = nullptr;
};

// An effect's drawable in frame memory, filled with what every one holds; null
// when the frame heap is full.
template <class T, class Effect>
T* NewEffectDrawable(PostEffectSet* set, PCScene* scene, Effect* effect, float sortDepth) {
    PCRenderDevice* device = set ? set->Device() : nullptr;
    void* memory = device ? device->AllocFrame(sizeof(T), alignof(T)) : nullptr;
    if (!memory) return nullptr;
    // The parentheses matter: no drawable type here declares a constructor, so T() zeroes the
    // whole object before the member initialisers run. Tables that Submit leaves uncopied
    // therefore hold zeros, not old frame memory.
    T* d = new (memory) T();
    d->sortDepth = sortDepth;
    d->set = set;
    d->scene = scene;
    d->effect = effect;
    return d;
}

// The render context the job draws into, with its colour surface's size.
PCRenderContext* ContextInUse(PostEffectSet* set, float& width, float& height) {
    // Returns null when there is no context, colour surface or device surface, and then leaves
    // width and height untouched, which is why callers set them to 0 first.
    PCRenderContext* context = set->Device()->GetCurrentContext();
    PCColorSurface* surface = context ? context->ColorSurface() : nullptr;
    gfx::IGfxSurface* d3d = surface ? surface->GetD3DSurface() : nullptr;
    if (!d3d) return nullptr;
    const gfx::SurfaceDesc desc = d3d->GetDesc();
    width = static_cast<float>(desc.width);
    height = static_cast<float>(desc.height);
    return context;
}

PCStateManager* StateManager() {
    PCDeviceManager* dm = GetDeviceManager();
    return dm ? dm->StateManager() : nullptr;
}

uint32_t ColorWord(const uint8_t bgr[3], uint32_t alpha) {
    // The record stores its bytes blue first, so the order is swapped here: {10, 20, 30} with
    // alpha 255 gives 0xFF1E140A.
    return PostEffectSet::PackArgb(bgr[2], bgr[1], bgr[0], alpha);
}

// Gives back one reference and accepts null, so the drawing code can release all its images at the
// end whichever pass failed.
void Drop(PCBufferTexture* texture) {
    if (texture) texture->Destroy();
}

// A pre-transformed, coloured, textured vertex of the screen-space effects.
struct ScreenVertex {
    // The member order must match the vertex format set in DrawScreenVertices: position with rhw,
    // then diffuse colour, then one texture coordinate pair. The struct size is passed as the
    // stride.
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

// Draws screen vertices with the texture bound to sampler 0 (unbound after)
// in the given blend mode, when the device can draw.
void DrawScreenVertices(PostEffectSet* set, PCStateManager* sm, uint32_t blendMode, uint32_t primitive, uint32_t count,
                        const ScreenVertex* vertices) {
    // The caller binds sampler 0 beforehand. `count` is a number of primitives, not vertices: a
    // strip of four vertices is 2. The texture is unbound even when the device cannot draw.
    sm->SetBlendMode(blendMode, 128);
    set->CommonQuadState();
    sm->SetTextureStagePreset(7);
    if (set->CanDraw()) {
        gfx::IGfxDevice* device = GetDeviceManager()->Device();
        device->SetFVF(gfx::kFvfXyzRhw | gfx::kFvfDiffuse | gfx::kFvfTex1);
        device->DrawPrimitiveUP(primitive, count, vertices, sizeof(ScreenVertex));
    }
    set->BindTexture(0, nullptr);
}

}  // namespace

// Colour grading and depth of field.

class PCColorDOFEffect::EffectDrawable final : public EffectDrawableOf<PCColorDOFEffect> {
public:
    void Draw(uint32_t, RenderDrawable*) override;

    // A snapshot of the accumulators taken by Submit. firstTransform and ramp are only copied, and
    // only read, when their flags are set.
    float nearFocus = 0.0f, farFocus = 0.0f, opacity = 0.0f, blurRadius = 0.0f;
    uint8_t tint[3] = {};
    bool hasFirstTransform = false, hasRamp = false;
    uint8_t secondTransform[3][3][256];
    uint8_t firstTransform[3][3][256];
    uint8_t ramp[256];
};

// The blur radius shrinks with the square root of the width below 1280 and stays at 0.75 above it:
// a width of 320 gives 0.75 x sqrt(0.25) = 0.375. The width is read once, at construction.
PCColorDOFEffect::PCColorDOFEffect(PostEffectSet* set, float depth, bool withRampTexture)
    : blurScale(0.75f * std::min(1.0f, std::sqrt(static_cast<float>(set->Width()) / 1280.0f))),
      sortDepth(depth),
      m_set(set) {
    if (withRampTexture)
        m_rampTexture = std::make_unique<PCDeviceTexture>(256, 1, gfx::kFmtA8R8G8B8, 1, kTextureDynamic,
                                                          kTextureFilterLoaded);
}

PCColorDOFEffect::~PCColorDOFEffect() = default;

// The tables start at zero, not at identity, because Accumulate sums into them and Submit adds the
// identity share for the weight still missing.
void PCColorDOFEffect::Reset() {
    weight = dofWeight = firstWeight = 0.0f;
    std::memset(firstTransform, 0, sizeof firstTransform);
    std::memset(secondTransform, 0, sizeof secondTransform);
    std::memset(ramp, 0, sizeof ramp);
    blurRadius = opacity = 0.0f;
    std::memset(tint, 0, sizeof tint);
    hasRamp = hasFirstTransform = active = false;
    nearFocus = farFocus = 0.0f;
}

// A block that is disabled or not allowed adds no weight either, so Submit makes up its share with
// neutral values.
void PCColorDOFEffect::Accumulate(const EnvColorDofBlock& b, float w, bool allowed, float viewNear, float viewFar) {
    if (!b.enabled || !allowed) return;
    active = true;
    weight += w;
    blurRadius = env::AddFloat(blurRadius, b.blurRadius, w, 4.0f);
    opacity = env::AddFloat(opacity, b.opacity, w, 1.0f);
    env::AddBytes(tint, b.color, 3, w);
    env::AddBytes(&secondTransform[0][0][0], &b.secondTransform[0][0][0], sizeof secondTransform, w);
    // Depth of field and the first transform are optional parts of a block, so each keeps its own
    // weight sum. Using the common weight would leave them short when only some records carry
    // them.
    if (b.hasDepthOfField) {
        hasRamp = true;
        dofWeight += w;
        env::AddBytes(ramp, b.dofRamp, sizeof ramp, w);
        // A record without its own focus range contributes the view's near and far distances, so
        // it still takes part in the weighted average.
        const float n = b.ownFocus ? b.nearFocus : viewNear;
        const float f = b.ownFocus ? b.farFocus : viewFar;
        nearFocus = env::AddFloat(nearFocus, n, w, kFocusLimit);
        farFocus = env::AddFloat(farFocus, f, w, kFocusLimit);
    }
    if (b.hasFirstTransform) {
        hasFirstTransform = true;
        firstWeight += w;
        env::AddBytes(&firstTransform[0][0][0], &b.firstTransform[0][0][0], sizeof firstTransform, w);
    }
}

void PCColorDOFEffect::Submit(DrawList& list, PCScene* scene, float viewNear, float viewFar) {
    if (!active) return;
    // Fills the accumulators in place without updating the weights, so a second call without a
    // Reset would add the missing share again. Opacity and blur radius are not topped up, which
    // lets the effect fade with its weight: opacity 0.8 at weight 0.25 is drawn at 0.2.
    const float missing = 1.0f - weight;
    if (missing > 0.0f) {
        env::AddBytes(tint, kWhite, 3, missing);
        AddIdentityDiagonal(secondTransform, missing);
    }
    const float missingFirst = 1.0f - firstWeight;
    if (missingFirst > 0.0f) AddIdentityDiagonal(firstTransform, missingFirst);
    // With no depth-of-field weight at all, the ramp becomes 255 throughout and the focus range is
    // exactly the view's near and far distances.
    const float missingDof = 1.0f - dofWeight;
    if (missingDof > 0.0f) {
        uint8_t ones[256];
        std::memset(ones, 255, sizeof ones);
        env::AddBytes(ramp, ones, sizeof ramp, missingDof);
        nearFocus = env::AddFloat(nearFocus, viewNear, missingDof, kFocusLimit);
        farFocus = env::AddFloat(farFocus, viewFar, missingDof, kFocusLimit);
    } else if (dofWeight > 1.0f) {
        // Byte tables merely saturate when weights exceed 1, but distances would grow, so they are
        // averaged: near values 10 and 20, each at weight 1, sum to 30 and become 15.
        nearFocus /= dofWeight;
        farFocus /= dofWeight;
    }
    // The drawing needs far > near: s = 1 / (far - near) must stay finite.
    if (!(nearFocus >= 0.0f)) nearFocus = 0.0f;
    // Written as a negated comparison so that NaN is caught as well. Near 50 and far 40 become 50
    // and 51, which makes s = 1.
    if (!(farFocus > nearFocus)) farFocus = nearFocus + 1.0f;

    // When the frame heap is full the effect is simply left out for this frame.
    auto* d = NewEffectDrawable<EffectDrawable>(m_set, scene, this, sortDepth);
    if (!d) return;
    d->nearFocus = nearFocus;
    d->farFocus = farFocus;
    d->opacity = opacity;
    d->blurRadius = blurRadius;
    std::memcpy(d->tint, tint, sizeof tint);
    d->hasFirstTransform = hasFirstTransform;
    d->hasRamp = hasRamp;
    std::memcpy(d->secondTransform, secondTransform, sizeof secondTransform);
    if (hasFirstTransform) std::memcpy(d->firstTransform, firstTransform, sizeof firstTransform);
    if (hasRamp) std::memcpy(d->ramp, ramp, sizeof ramp);
    list.Add(d);
}

// Feedback.

class PCFeedbackEffect::EffectDrawable final : public EffectDrawableOf<PCFeedbackEffect> {
public:
    void Draw(uint32_t, RenderDrawable*) override;

    float amount = 0.0f, alpha = 0.0f, blurRadius = 0.0f, zoomX = 0.0f, zoomY = 0.0f;
    float uRotation = 0.0f, vRotation = 0.0f;
    uint8_t color[3] = {};
};

PCFeedbackEffect::~PCFeedbackEffect() { ReleaseImage(); }

// The kept picture and the capture request are left alone on purpose: they span frames, while
// these accumulators belong to one scene.
void PCFeedbackEffect::Reset() {
    weight = alpha = amount = blurRadius = zoomX = zoomY = uRotation = vRotation = 0.0f;
    std::memset(color, 0, sizeof color);
    active = false;
}

void PCFeedbackEffect::Accumulate(const EnvFeedbackBlock& b, float w) {
    if (!b.enabled) return;
    active = true;
    // Requests a capture even though this frame may have nothing to show yet; the picture is for
    // the next frame.
    m_captureRequest = true;
    weight += w;
    alpha = env::AddFloat(alpha, b.alpha, w, 1.0f);
    amount = env::AddFloat(amount, b.amount, w, 1.0f);
    blurRadius = env::AddFloat(blurRadius, b.blurRadius, w, 4.0f);
    zoomX = env::AddFloat(zoomX, b.zoomX, w, 4.0f);
    zoomY = env::AddFloat(zoomY, b.zoomY, w, 4.0f);
    // Rotations are signed, in half turns: CornerCoordinates multiplies them by pi, so -1 to 1
    // covers a full turn either way.
    uRotation = env::AddFloat(uRotation, b.uRotation, w, 1.0f, -1.0f);
    vRotation = env::AddFloat(vRotation, b.vRotation, w, 1.0f, -1.0f);
    env::AddBytes(color, b.color, 3, w);
}

void PCFeedbackEffect::Submit(DrawList& list, PCScene* scene) {
    // The effect starts one frame late. In its first frame Accumulate requests a capture but no
    // valid image exists, so nothing is drawn; TakeCaptureRequest then marks the image valid, and
    // the next frame can draw it.
    if (!active || !m_imageValid) return;
    const float missing = 1.0f - weight;
    if (missing > 0.0f) {
        // The neutral amount is 1, at which Draw skips its darkening quad. Alpha gets no such
        // filling, so the picture fades out with the weight.
        amount = env::AddFloat(amount, 1.0f, missing, 1.0f);
        zoomX = env::AddFloat(zoomX, 1.0f, missing, 1.0f);
        zoomY = env::AddFloat(zoomY, 1.0f, missing, 1.0f);
        env::AddBytes(color, kWhite, 3, missing);
    }
    auto* d = NewEffectDrawable<EffectDrawable>(m_set, scene, this, kSortDepth);
    if (!d) return;
    d->amount = amount;
    d->alpha = alpha;
    d->blurRadius = blurRadius;
    d->zoomX = zoomX;
    d->zoomY = zoomY;
    d->uRotation = uRotation;
    d->vRotation = vRotation;
    std::memcpy(d->color, color, sizeof color);
    list.Add(d);
}

void PCFeedbackEffect::CornerCoordinates(float uRotation, float vRotation, float zoomX, float zoomY, float hu, float hv,
                                         const float sx[4], const float sy[4], float out[4][2]) {
    // A zoom of 0 would divide by zero.
    const float zx = std::max(zoomX, 1.0f / 256.0f), zy = std::max(zoomY, 1.0f / 256.0f);
    const float pi = 3.14159265358979f;
    // Zoom divides the coordinates, so a larger zoom shows a smaller part of the image. Without
    // rotation, zoom 1 spans u from 0 to 1 and zoom 2 spans 0.25 to 0.75, in both cases shifted by
    // hu.
    const float c1 = std::cos(pi * uRotation) / zx, s1 = std::sin(pi * uRotation) / zx;
    const float c2 = std::cos(pi * vRotation) / zy, s2 = std::sin(pi * vRotation) / zy;
    for (int i = 0; i < 4; ++i) {
        out[i][0] = 0.5f + 0.5f * c1 * sx[i] + 0.375f * s1 * sy[i] + hu;
        out[i][1] = 0.5f + 0.5f * c2 * sy[i] + 0.6667f * s2 * sx[i] + hv;
    }
}

bool PCFeedbackEffect::TakeCaptureRequest() {
    // Reading the request also clears it, so capturing goes on only while Accumulate keeps asking
    // each frame. A frame without a request makes the image invalid, and an old picture is not
    // shown when the effect returns.
    const bool requested = m_captureRequest;
    m_captureRequest = false;
    // The job captures before it draws the next frame (jobs run in order).
    m_imageValid = requested;
    return requested;
}

void PCFeedbackEffect::Capture(bool requested) {
    if (!requested) return;
    float w = 0.0f, h = 0.0f;
    PCRenderContext* context = ContextInUse(m_set, w, h);
    if (!context) return;
    // The target is acquired once and reused for later captures until ReleaseImage. The valid flag
    // was already set on the game thread, whether or not this succeeds, so Draw has to test the
    // image for null itself.
    if (!m_image) m_image = m_set->AcquireHalf();
    if (m_image) m_set->CopyContext(context, m_image);
}

void PCFeedbackEffect::ReleaseImage() {
    // The image came from the set as a reference, so it is given back rather than deleted.
    // Clearing the pointer and the flag makes repeated calls harmless and stops Submit until a new
    // capture is requested.
    Drop(m_image);
    m_image = nullptr;
    m_imageValid = false;
}

// Finish.

class PCFinishEffect::EffectDrawable final : public EffectDrawableOf<PCFinishEffect> {
public:
    void Draw(uint32_t, RenderDrawable*) override;

    bool hasTransform = false;
    float blurRadius = 0.0f, intensity = 0.0f;
    uint32_t variant = 1;
    uint8_t transform[3][3][256];
};

void PCFinishEffect::Reset() {
    weight = colorWeight = 0.0f;
    std::memset(transform, 0, sizeof transform);
    blurRadius = intensity = 0.0f;
    hasTransform = active = hasColorPart = false;
}

void PCFinishEffect::Accumulate(const EnvFinishBlock& b, float w) {
    if (!b.enabled) return;
    active = true;
    weight += w;
    blurRadius = env::AddFloat(blurRadius, b.blurRadius, w, 4.0f);
    // The limit of 2 matches Draw, which scales by 127.5 so that 2 becomes the full alpha of 255.
    intensity = env::AddFloat(intensity, b.intensity, w, 2.0f);
    if (!b.hasColorPart) return;
    hasColorPart = true;
    colorWeight += w;
    // A colour part without a transform counts as identity. One record with a transform and one
    // without, each at weight 0.5, give tables halfway between that transform and an unchanged
    // picture.
    if (b.hasTransform) {
        hasTransform = true;
        env::AddBytes(&transform[0][0][0], &b.transform[0][0][0], sizeof transform, w);
    } else {
        AddIdentityDiagonal(transform, w);
    }
}

void PCFinishEffect::Submit(DrawList& list, PCScene* scene) {
    if (!active) return;
    // Measured against colorWeight, not weight, because only blocks with a colour part add to the
    // tables.
    const float missing = 1.0f - colorWeight;
    if (missing > 0.0f) AddIdentityDiagonal(transform, missing);
    auto* d = NewEffectDrawable<EffectDrawable>(m_set, scene, this, kSortDepth);
    if (!d) return;
    d->hasTransform = hasTransform;
    d->blurRadius = blurRadius;
    d->intensity = intensity;
    // Selects the pixel shader: 1 without a colour part, 2 with one, 3 when the lookup tables are
    // needed too. Draw binds those tables under the same hasTransform flag.
    d->variant = !hasColorPart ? 1u : hasTransform ? 3u : 2u;
    if (hasTransform) std::memcpy(d->transform, transform, sizeof transform);
    list.Add(d);
}

// Noise.

class PCNoiseEffect::EffectDrawable final : public EffectDrawableOf<PCNoiseEffect> {
public:
    void Draw(uint32_t, RenderDrawable*) override;

    uint8_t color[3] = {};
    uint32_t alpha = 0, tileSize = 0;
    // Each tile's texture origin, drawn on the game thread (the generator is
    // the game thread's).
    float origins[kTiles][2];
};

PCNoiseEffect::PCNoiseEffect(PostEffectSet* set) : m_set(set) {
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (size_t i = 0; i < 64 * 64; ++i) {
        // Every texel is white and only its alpha is random, so the vertex colour alone decides
        // the tint. This takes 4096 values from the game thread's generator, so the constructor
        // has to run on that thread.
        const float a = static_cast<float>(Rand()) / 32767.0f * 255.0f;
        texels[i * 4 + 0] = texels[i * 4 + 1] = texels[i * 4 + 2] = 255;
        texels[i * 4 + 3] = static_cast<uint8_t>(env::SaturateToUnsigned(a, 255));
    }
    m_texture = std::make_unique<PCTexture>();
    m_texture->CreateBlank(64, 64, 1, 0, false);
    m_texture->Upload(texels.data());
}

PCNoiseEffect::~PCNoiseEffect() = default;

void PCNoiseEffect::Reset() {
    weight = 0.0f;
    std::memset(color, 0, sizeof color);
    alpha = second = tileSize = 0;
    active = false;
}

void PCNoiseEffect::Accumulate(const EnvNoiseBlock& b, float w) {
    if (!b.enabled) return;
    active = true;
    weight += w;
    env::AddBytes(color, b.color, 3, w);
    alpha = env::AddUnsigned(alpha, b.alpha, w, 255);
    second = env::AddUnsigned(second, b.second, w, 255);
    tileSize = env::AddUnsigned(tileSize, b.tileSize, w, 16384);
}

void PCNoiseEffect::Submit(DrawList& list, PCScene* scene) {
    if (!active) return;
    const float missing = 1.0f - weight;
    if (missing > 0.0f) {
        // The neutral tile size is 64, the width of the texture, so a tile then shows it exactly
        // once. A record of 128 at weight 0.25 gives 32 + 48 = 80.
        const uint32_t add = env::SaturateToUnsigned(64.0f * missing, 16384);
        tileSize = std::min<uint32_t>(16384, tileSize + add);
    }
    auto* d = NewEffectDrawable<EffectDrawable>(m_set, scene, this, kSortDepth);
    if (!d) return;
    std::memcpy(d->color, color, sizeof color);
    d->alpha = alpha;
    d->tileSize = tileSize;
    // New origins for each submission move the pattern in every tile, so the noise changes from
    // frame to frame with a single texture.
    for (auto& o : d->origins) {
        o[0] = static_cast<float>(Rand()) / 32767.0f;
        o[1] = static_cast<float>(Rand()) / 32767.0f;
    }
    list.Add(d);
}

// Drawing (submission job).

void PCColorDOFEffect::EffectDrawable::Draw(uint32_t, RenderDrawable*) {
    PCStateManager* sm = StateManager();
    float W = 0.0f, H = 0.0f;
    PCRenderContext* context = ContextInUse(set, W, H);
    if (!sm || !context) return;
    // Opacity below 1/255 truncates to 0 and skips the blurred layer with all its passes; the
    // first transform is still applied.
    const uint32_t amount = env::SaturateToUnsigned(opacity * 255.0f, 255);
    PCBufferTexture* half = nullptr;
    if (amount != 0) {
        // The half-size copy must be taken before TransformFull changes the context, so the
        // blurred layer starts from the ungraded picture and gets only the second transform.
        half = set->AcquireHalf();
        if (half) set->CopyContext(context, half);
    }
    if (hasFirstTransform) set->TransformFull(firstTransform, context);
    if (amount == 0 || !half) {
        Drop(half);
        return;
    }
    PCBufferTexture* image = set->TransformHalf(half, secondTransform);
    PCBufferTexture* blurred = image ? set->Blur(image, blurRadius * effect->blurScale) : nullptr;
    // The passes above draw into targets of their own, so the context has to be bound again before
    // the quad.
    set->BindContext(context);
    const uint32_t color = ColorWord(tint, amount);
    if (blurred && hasRamp) {
        // s * x + t maps the near focus to 0 and the far focus to 1. Near 10 and far 60 give s =
        // 0.02 and t = -0.2, so 35 maps to 0.5. Submit guarantees that the difference is not zero.
        const float s = 1.0f / (farFocus - nearFocus);
        const float t = -nearFocus * s;
        if (PCDeviceTexture* rampTexture = effect->RampTexture()) {
            int32_t pitch = 0;
            if (uint8_t* texels = set->TextureLock(rampTexture, pitch)) {
                // The same value goes into all four bytes of a texel, so it does not matter which
                // channel is sampled. The texture has a single row, so the pitch is not needed.
                for (uint32_t i = 0; i < 256; ++i) std::memset(texels + 4 * i, ramp[i], 4);
                set->TextureUnlock(rampTexture);
            }
        }
        sm->SetBlendMode(4, 128);
        set->BindTexture(0, context->DepthTexture());
        set->BindTexture(1, blurred);
        set->BindTexture(2, effect->RampTexture());
        set->CommonQuadState();
        const BinocularDepthSource* binocular = GetBinocularDepthSource();
        uint32_t variant = 0;
        if (binocular && binocular->texture) {
            sm->SetPixelConstant(5, binocular->parameter, 0.0f, scene ? scene->NearPlane() : 0.0f,
                                 scene ? scene->FarPlane() : 0.0f);
            set->BindTexture(3, binocular->texture);
            variant = 8;
        }
        const PCShaderTable* table = set->PostEffectTable();
        sm->SetPixelShader(table ? table->GetPixelShaderVariant(variant) : nullptr);
        sm->SetPixelConstant(79, s, t, 0.0f, 0.0f);
        set->DrawQuad(0.0f, 0.0f, W, H, 0.0f, 0.0f, 1.0f, 1.0f, color);
        // Unbinds the blurred image and the depth texture, so that they are no longer bound for
        // reading when a later pass draws into them.
        for (uint32_t sampler = 0; sampler < 3; ++sampler) set->BindTexture(sampler, nullptr);
        if (variant == 8) set->BindTexture(3, nullptr);
    } else if (blurred) {
        set->DrawScreenQuad(blurred, nullptr, 0.0f, 0.0f, W, H, 0.0f, 0.0f, 1.0f, 1.0f, color, 4, 7);
    }
    // Blur returns its input with one more reference when the radius is not above 0. `blurred` and
    // `image` may then be the same texture, and both releases are still needed.
    Drop(blurred);
    Drop(image);
    Drop(half);
}

void PCFeedbackEffect::EffectDrawable::Draw(uint32_t, RenderDrawable*) {
    PCStateManager* sm = StateManager();
    float W = 0.0f, H = 0.0f;
    PCRenderContext* context = ContextInUse(set, W, H);
    PCBufferTexture* kept = effect->KeptImage();
    if (!sm || !context || !kept) return;
    const float a = std::clamp(amount, 0.0f, 1.0f);
    if (1.0f - a != 0.0f) {
        // Darkens the picture with a black quad before the kept image goes on top: amount 0.75
        // gives an alpha of 63. This comes before Blur, while the context is still the bound
        // target.
        const uint32_t dark = env::SaturateToUnsigned((1.0f - a) * 255.0f, 255);
        set->DrawScreenQuad(nullptr, nullptr, 0.0f, 0.0f, W, H, 0.0f, 0.0f, 1.0f, 1.0f, PostEffectSet::PackArgb(0, 0, 0, dark),
                            4, 7);
    }
    PCBufferTexture* blurred = set->Blur(kept, blurRadius);
    if (!blurred) return;
    // Half a texel of the blurred image, added to the coordinates because Direct3D 9 style
    // pre-transformed vertices put pixel centres on whole numbers. The max avoids a division by
    // zero.
    const float hu = 0.5f / static_cast<float>(std::max<uint32_t>(1, blurred->GetWidth()));
    const float hv = 0.5f / static_cast<float>(std::max<uint32_t>(1, blurred->GetHeight()));
    const uint32_t color = ColorWord(this->color, env::SaturateToUnsigned(alpha * 255.0f, 255));
    // Strip order: (W, 0), (0, 0), (W, H), (0, H).
    const float sx[4] = {1.0f, -1.0f, 1.0f, -1.0f}, sy[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    float uv[4][2];
    PCFeedbackEffect::CornerCoordinates(uRotation, vRotation, zoomX, zoomY, hu, hv, sx, sy, uv);
    ScreenVertex quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i] = ScreenVertex{sx[i] > 0.0f ? W : 0.0f, sy[i] > 0.0f ? H : 0.0f, 0.1f, 1.0f, color, uv[i][0], uv[i][1]};
    set->BindContext(context);
    set->BindTexture(0, blurred);
    DrawScreenVertices(set, sm, 5, gfx::kPrimTriangleStrip, 2, quad);
    Drop(blurred);
}

void PCFinishEffect::EffectDrawable::Draw(uint32_t, RenderDrawable*) {
    PCStateManager* sm = StateManager();
    float W = 0.0f, H = 0.0f;
    PCRenderContext* context = ContextInUse(set, W, H);
    if (!sm || !context) return;
    PCBufferTexture* copy = set->AcquireHalf();
    if (!copy) return;
    // The context cannot be sampled while it is being drawn into, so the effect works from a
    // half-size copy.
    set->CopyContext(context, copy);
    PCBufferTexture* blurred = set->Blur(copy, blurRadius);
    set->BindContext(context);
    if (blurred) {
        // The lookup textures must be bound before the quad is drawn, and ClearLookupSamplers
        // removes them afterwards so that later draws do not inherit them.
        if (hasTransform) set->ApplyColorTransform(transform);
        const float level = std::clamp(intensity, 0.0f, 2.0f);
        set->BindTexture(0, blurred);
        set->CommonQuadState();
        sm->SetBlendMode(5, 128);
        const PCShaderTable* table = set->PostEffectTable();
        sm->SetPixelShader(table ? table->GetPixelShaderVariant(variant) : nullptr);
        // Intensity travels in the vertex alpha: 1 gives 127 and 2 gives 255.
        set->DrawQuad(0.0f, 0.0f, W, H, 0.0f, 0.0f, 1.0f, 1.0f,
                      PostEffectSet::PackArgb(255, 255, 255, env::SaturateToUnsigned(level * 127.5f, 255)));
        if (hasTransform) set->ClearLookupSamplers();
        set->BindTexture(0, nullptr);
    }
    Drop(blurred);
    Drop(copy);
}

void PCNoiseEffect::EffectDrawable::Draw(uint32_t, RenderDrawable*) {
    PCStateManager* sm = StateManager();
    float W = 0.0f, H = 0.0f;
    PCRenderContext* context = ContextInUse(set, W, H);
    if (!sm || !context) return;
    // Tiles scale with the target: at 1280 x 720 each is 128 x 90 pixels.
    const float tileW = W * 0.1f, tileH = H * 0.125f;
    // How often the 64-texel texture repeats across a tile: tile size 128 gives 2.
    const float span = static_cast<float>(tileSize) / 64.0f;
    const uint32_t colorWord = ColorWord(color, alpha);
    ScreenVertex vertices[kTiles * 6];
    ScreenVertex* out = vertices;
    int32_t tile = 0;
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t column = 0; column < kColumns; ++column, ++tile) {
            const float x0 = tileW * static_cast<float>(column), y0 = tileH * static_cast<float>(row);
            const float x1 = x0 + tileW, y1 = y0 + tileH;
            const float u0 = origins[tile][0], v0 = origins[tile][1];
            const float u1 = u0 + span, v1 = v0 + span;
            // The four corners become two triangles, a b c and c b d, which share the edge from b
            // to c.
            const ScreenVertex a{x0, y0, 0.1f, 1.0f, colorWord, u0, v0}, b{x1, y0, 0.1f, 1.0f, colorWord, u1, v0},
                c{x0, y1, 0.1f, 1.0f, colorWord, u0, v1}, d{x1, y1, 0.1f, 1.0f, colorWord, u1, v1};
            *out++ = a;
            *out++ = b;
            *out++ = c;
            *out++ = c;
            *out++ = b;
            *out++ = d;
        }
    }
    PCTexture* texture = effect->NoiseTexture();
    // Wrapping is required: an origin can be anywhere from 0 to 1 and the span is added to it, so
    // coordinates run past 1.
    set->BindTexture(0, texture ? texture->GetDeviceTexture() : nullptr, true);
    DrawScreenVertices(set, sm, 4, gfx::kPrimTriangleList, kTiles * 2, vertices);
}

namespace {
ColourPostEffectInput s_colourInput;
}  // namespace

void ColourPostEffect(PCBaseTexture* texture, float strength) {
    s_colourInput.texture = texture;
    // Without a texture the strength is forced to 0, so a reader that checks only the strength
    // also sees the effect as off.
    s_colourInput.strength = texture != nullptr ? strength : 0.0f;
}

// Returns a reference to the stored input, not a copy, so a later ColourPostEffect call shows
// through it.
const ColourPostEffectInput& ColourPostEffect_Input() { return s_colourInput; }

}  // namespace qel
