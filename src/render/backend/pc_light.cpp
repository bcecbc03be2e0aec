/*
 * Carries a light from its loaded data item to the record built for a frame. BuildItem checks the
 * item, swaps texture ids for loaded textures and fills a light resource, whose Resolve derives
 * the colour, flicker and falloff values. A render light starts from those values, takes changes
 * through setters that mark it dirty, and builds its LightRecord on demand in frame memory. The
 * resource is registered with the light manager before that, because the record takes its row from
 * the resource. The shadow functions work from the finished record and its scene.
 */
#include "render/backend/pc_light.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "core/math/random.h"
#include "core/memory/allocator.h"
#include "core/memory/arena.h"
#include "data/res/dtp_data_section.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_light_manager.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_texture.h"
#include "render/backend/render_resource_section.h"
#include "render/backend/shadow_view.h"
#include "render/scene/pc_scene.h"

namespace qel {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.0f;

// Held to 0..1 before the conversion (NaN gives 0).
uint32_t FalloffTexel(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255u << 16;
    // Truncates and puts the byte in bits 16 to 23: 0.5 gives 127.5, so 127, stored as 0x7F0000.
    return static_cast<uint32_t>(v * 255.0f) << 16;
}

float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// 0..1 rising over [0, 1], falling over [1, 2], period 2.
float Triangle(float p) {
    // Halving first gives the period of 2: p = 1.5 leaves t = 1.5 and returns 0.5, and p = -0.5
    // lands on the same point.
    const float t = FractionalPart(p * 0.5f) * 2.0f;
    return t <= 1.0f ? t : 2.0f - t;
}
}  // namespace

// Built on floor, so negative input counts up from the integer below: -0.25 gives 0.75. The result
// lies in [0, 1), and infinities and NaN give 0.
float FractionalPart(float x) {
    if (!std::isfinite(x)) return 0.0f;
    const float f = x - std::floor(x);
    // A tiny negative value rounds up to exactly 1.
    return f < 1.0f ? f : 0.0f;
}

// Light resources.

void* PCLightResource::operator new(size_t size) {
    void* p = GetDefaultAllocator()->Alloc(size, kMemTagMisc);
    if (!p) throw std::bad_alloc();
    return p;
}
void* PCLightResource::operator new(size_t size, const std::nothrow_t&) noexcept {
    return GetDefaultAllocator()->Alloc(size, kMemTagMisc);
}
void PCLightResource::operator delete(void* p) { GetDefaultAllocator()->Free(p); }

// The frame texture wins only while its frame number matches, so an old one needs no clearing
// before the fixed texture takes over again.
const PCBaseTexture* PCLightResource::ProjectedTextureFor(uint32_t frame) const {
    if (m_frameTexture != nullptr && m_frameTextureFrame == frame) return m_frameTexture;
    return m_projected;
}

void PCLightResource::Release() {
    m_projected = nullptr;
    TouchLightState();
    // A table of a frame the job may still read can name the resource.
    if (PCRenderDevice* device = GetPCRenderDevice()) {
        // The order matters: the job has to finish before the manager's tables change, and the
        // tables have to drop the resource before it is freed.
        if (PCDeviceManager* dm = GetDeviceManager()) dm->WaitForSubmission();
        device->LightManager().ForgetResource(this);
    }
    delete this;
}

void PCLightResource::ReceiveData(const uint8_t* source, uint32_t length, uint32_t offset) {
    // The sum is made in 64 bits, because offset plus length could wrap in 32 bits and pass the
    // test. A chunk that does not fit is dropped whole.
    if (!source || uint64_t{offset} + length > sizeof(LightDataRecord)) {
        QEL_DPRINTF(g_dcRender, "Light resource: %u bytes at %u do not fit its %u-byte record\n", length, offset,
                    static_cast<uint32_t>(sizeof(LightDataRecord)));
        m_bad = true;
        return;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(&m_record) + offset, source, length);
    TouchLightState();
}

// Run this after the last chunk is in and the textures are set: it derives the working values from
// the record and drops textures the record's flags do not ask for.
void PCLightResource::Resolve() {
    TouchLightState();
    for (int i = 0; i < 3; ++i) m_color[i] = static_cast<float>(m_record.color[i]) / 255.0f;
    m_color[3] = 1.0f;
    const float period = m_record.flickerPeriod;
    // A zero or non-finite period gives 0, which holds the flicker phase at the first entry of the
    // curve instead of dividing by zero.
    m_flickerReciprocal = (period != 0.0f && std::isfinite(period)) ? 1.0f / period : 0.0f;
    std::memcpy(m_flickerCurve, m_record.flickerCurve, sizeof m_flickerCurve);
    m_flickerOn = m_record.flickerOn;
    m_randomPhase = m_record.randomPhase;
    // Corrected in the stored record itself, so render lights made from this resource later see an
    // omni light as casting no shadows.
    if (m_record.kind == kLightOmni) m_record.castsShadows = 0;
    if (!m_record.hasProjectedTexture) m_projected = nullptr;
    if (!m_record.animatedProjection) m_source = nullptr;
    if (m_record.kind == kLightDirectional) m_record.shadowMapSize = std::min<uint32_t>(m_record.shadowMapSize, 1024);
    for (uint32_t i = 0; i < LightDataRecord::kFalloffTexels; ++i) m_falloff[i] = FalloffTexel(m_record.falloff[i]);
    // Back to the state of a resource in no frame table; BuildRecord reads a negative frameIndex
    // as row 0.
    inFrameTable = false;
    frameIndex = -1;
}

// Render lights.

PCRenderLight::PCRenderLight(PCRenderDevice* device, PCLightResource* resource)
    : m_device(device), m_resource(resource) {
    if (m_resource) {
        const LightDataRecord& r = m_resource->Record();
        m_kind = r.kind;
        // Done before ApplyResource, which writes the real terms for a spot light. A directional
        // light keeps the zeros, as SetSpotAngles skips it.
        if (m_kind != kLightOmni) m_spotTerms[0] = m_spotTerms[1] = 0.0f;
        ApplyResource(15);
        // Shifts the flicker by up to 123456 milliseconds, so lights sharing a resource do not
        // flicker in step. BuildRecord divides by the same number to get a value in 0..1 back.
        if (m_resource->RandomPhase()) m_seed = static_cast<float>(Rand()) / static_cast<float>(kRandMax) * 123456.0f;
        if (r.castsShadows) {
            m_shadowViews = m_kind == kLightDirectional ? 4 : 1;
            m_shadowViewMask = m_kind == kLightDirectional ? 15u : 0u;
        }
    }
    MarkDirty();
    // Added last, so the manager is handed a light whose fields are already set.
    if (m_device) m_device->LightManager().AddLight(this);
}

PCRenderLight::~PCRenderLight() {
    // Another light may be made at this address.
    TouchLightState();
    if (m_device) m_device->LightManager().RemoveLight(this);
}

void PCRenderLight::SetIntensity(float intensity) {
    m_intensity = intensity;
    MarkDirty();
}

void PCRenderLight::SetColor(const float color[4]) {
    std::memcpy(m_color, color, sizeof m_color);
    MarkDirty();
}

void PCRenderLight::SetMatrix(const Matrix4& matrix) {
    m_world = matrix;
    MarkDirty();
}

void PCRenderLight::SetSecondMatrix(const Matrix4& matrix) {
    m_second = matrix;
    MarkDirty();
}

void PCRenderLight::SetRange(float range) {
    m_range = range;
    MarkDirty();
}

// Takes full cone angles in radians and stores a scale and an offset that turn the cosine from the
// axis into 0 at the outer edge and 1 at the inner. Inner 1.047 and outer 1.571 have half-angle
// cosines 0.866 and 0.707, so the scale is about 6.29 and the offset about -4.45. Other kinds only
// become dirty.
void PCRenderLight::SetSpotAngles(float inner, float outer) {
    MarkDirty();
    if (m_kind != kLightSpot) return;
    // Holds the inner angle a thousandth below the outer at least: with outer 1.0, an inner of 1.2
    // becomes 0.999.
    inner = std::min(inner, outer - outer / 1000.0f);
    float difference = std::cos(inner * 0.5f) - std::cos(outer * 0.5f);
    // Equal or zero angles leave no difference in float: the cone edge is
    // then a step rather than an infinite scale.
    if (!(difference > 1e-6f)) difference = 1e-6f;
    const float scale = 1.0f / difference;
    m_spotTerms[0] = scale;
    m_spotTerms[1] = -std::cos(outer * 0.5f) * scale;
    m_spotTerms[2] = m_spotTerms[3] = 0.0f;
    m_tanHalfOuter = std::tan(outer * 0.5f);
    m_spotOuter = outer;
}

// Bits pick what is taken from the resource again: 1 intensity, 2 colour, 4 range, 8 spot angles.
// Values set on the light since are overwritten for the chosen bits.
void PCRenderLight::ApplyResource(uint32_t mask) {
    MarkDirty();
    if (!m_resource) return;
    const LightDataRecord& r = m_resource->Record();
    if (mask & 1u) m_intensity = r.intensity;
    if (mask & 2u) std::memcpy(m_color, m_resource->Color(), sizeof m_color);
    if (mask & 4u) m_range = r.range;
    if (mask & 8u) SetSpotAngles(r.spotInner, r.spotOuter);
}

void PCRenderLight::SetShadowParams(bool on, float a, float b, float c) {
    const float given[3] = {a, b, c};
    // Switching off brings the defaults back; the three given values are then ignored.
    for (int i = 0; i < 3; ++i) m_shadowParams[i] = on ? given[i] : kDefaultShadowParams[i];
    MarkDirty();
}

void PCRenderLight::SetShadowCasting(bool on) {
    m_state = on ? (m_state | kStateShadows) : (m_state & ~kStateShadows);
    MarkDirty();
}

bool PCRenderLight::SetEnabled(bool on) {
    const bool was = IsEnabled();
    m_state = on ? (m_state | kStateEnabled) : (m_state & ~kStateEnabled);
    MarkDirty();
    // Reports whether the state changed, though the light is marked dirty either way.
    return was != on;
}

bool PCRenderLight::IsShadowReady() const {
    // The setting alone is not enough: without a built record that has casters and is in use, the
    // answer is false.
    return CastsShadows() && m_record && m_record->hasCasters && m_record->inUse;
}

void PCRenderLight::SetSecondaryFlag(bool on, float a, float b, float c) {
    // A directional light never becomes secondary, but its three values are stored all the same.
    const bool secondary = on && m_kind != kLightDirectional;
    m_state = secondary ? (m_state | kStateSecondary) : (m_state & ~kStateSecondary);
    m_secondary[0] = a;
    m_secondary[1] = b;
    m_secondary[2] = c;
    MarkDirty();
}

// Finds the place in the 256-entry curve: `index` is the entry and `fraction` the way to the next.
// With seed 0, a period of 2 seconds and 500 ms, the phase is 0.25 * 255 = 63.75, giving index 63
// and fraction 0.75.
void PCRenderLight::FlickerPhase(uint32_t timeMs, int32_t& index, float& fraction) const {
    index = 0;
    fraction = 0.0f;
    if (!m_resource) return;
    const float phase =
        FractionalPart((static_cast<float>(timeMs) + m_seed) * 0.001f * m_resource->FlickerReciprocal()) * 255.0f;
    index = std::clamp(static_cast<int32_t>(phase), 0, 255);
    fraction = std::clamp(phase - static_cast<float>(index), 0.0f, 1.0f);
}

float PCRenderLight::AnimatedIntensity(uint32_t timeMs) const {
    if (!m_resource || !m_resource->FlickerOn()) return m_intensity;
    int32_t i;
    float f;
    FlickerPhase(timeMs, i, f);
    const float* curve = m_resource->FlickerCurve();
    // Blends neighbouring entries: 0.2 and 0.6 at fraction 0.75 give a factor of 0.5. The modulo
    // keeps the neighbour inside the curve even at index 255, the top of FlickerPhase's clamp.
    return m_intensity * (curve[i] * (1.0f - f) + curve[(i + 1) % 256] * f);
}

LightRecord* PCRenderLight::BuildOrKeepRecord() {
    PCScene* scene = m_device ? m_device->CurrentScene() : nullptr;
    // A rebuild takes both a change and a different scene. A light changed in the middle of a
    // scene therefore keeps its record, and the change shows only in a record built for another
    // scene.
    if (m_record && !(m_dirty && m_record->scene != scene)) return m_record;
    if (!m_device || !m_resource) return nullptr;
    PCLightManager& manager = m_device->LightManager();
    // Comes before BuildRecord, which reads the resource's frameIndex.
    if (!manager.RegisterLightResource(m_resource)) return nullptr;
    void* memory = m_device->AllocFrame(sizeof(LightRecord), alignof(LightRecord));
    if (!memory) return nullptr;
    auto* record = static_cast<LightRecord*>(memory);
    // Fields that BuildRecord does not set, such as hasCasters and inUse, have to start at zero,
    // because IsShadowReady reads them.
    std::memset(static_cast<void*>(record), 0, sizeof(LightRecord));
    record->light = this;
    record->scene = scene;
    BuildRecord(record);
    // The light adopts the record only once the manager accepts it. After a refusal m_record and
    // m_dirty are unchanged, so a later call tries again.
    if (manager.RegisterRecord(record) == 0) return nullptr;
    m_record = record;
    m_dirty = false;
    return record;
}

bool PCRenderLight::HasProjectedTexture() const {
    return m_resource != nullptr && m_resource->ProjectedTextureFor(m_device->GetFrameNumber()) != nullptr;
}

// Expects a zeroed record with light and scene set, and a device and resource that
// BuildOrKeepRecord has already checked.
void PCRenderLight::BuildRecord(LightRecord* r) {
    const LightDataRecord& data = m_resource->Record();
    const uint32_t time = m_device->GetTotalTime();
    const float intensity = AnimatedIntensity(time);
    for (int i = 0; i < 3; ++i) r->color[i] = m_color[i] * intensity;
    // Weighted brightness of the colour after intensity: (1, 0.5, 0) gives 0.6.
    r->color[3] = 0.3f * r->color[0] + 0.6f * r->color[1] + 0.1f * r->color[2];
    r->kind = static_cast<uint8_t>(m_kind);
    r->shadows = CastsShadows() ? 1 : 0;
    r->projects = (HasProjectedTexture() && m_kind != kLightOmni) ? 1 : 0;
    r->fallback = data.shadowFallback;
    // The motion works on a copy, so each record starts from the set matrix and the wobble does
    // not pile up.
    Matrix4 m = m_world;

    // Animated motion: a wobble of the rotation and of the position.
    if (data.motionOn) {
        const float t = static_cast<float>(time) * 0.001f;
        const float random = m_seed / 123456.0f;
        float angles[3];
        for (int a = 0; a < 3; ++a) {
            const float* w = data.rotationWobble[a];
            const float randomness = Clamp01(w[3]);
            // w[3] mixes the light's own fixed number with running time: at 0 the angle follows
            // time alone, at 1 it stands still at a phase given by the seed. w[2] scales the
            // result.
            const float phase = (random * randomness + t * (1.0f - randomness)) * w[2];
            const float span = w[1] - w[0];
            // A span of 360 degrees or more runs one way and starts over; a smaller one swings
            // back and forth without a jump. From -10 to 10 at phase 1.5, Triangle gives 0.5 and
            // the angle is 0.
            const float k = span >= 360.0f ? FractionalPart(phase) : Triangle(phase);
            const float angle = (w[0] + span * k) * kDegToRad;
            angles[a] = std::isfinite(angle) ? angle : 0.0f;
        }
        Matrix4 rotation;
        Matrix4BuildRotationXYZ(rotation, Vector3{angles[0], angles[1], angles[2]});
        Matrix4 rotated;
        Matrix4Multiply(rotated, m, rotation);  // the light's own axes turn
        // The position comes from the unturned matrix, so the rotation wobble cannot shift the
        // light. The position wobble is then added along world axes.
        rotated.m[3][0] = m.m[3][0];
        rotated.m[3][1] = m.m[3][1];
        rotated.m[3][2] = m.m[3][2];
        m = rotated;
        for (int a = 0; a < 3; ++a) {
            const float* w = data.positionWobble[a];
            // w[0] and w[2] are distances, w[1] and w[3] radians per second. The cosine part is at
            // its full w[2] when time is 0.
            const float move = w[0] * std::sin(w[1] * t) + w[2] * std::cos(w[3] * t);
            if (std::isfinite(move)) m.m[3][a] += move;
        }
    }
    r->lightToWorld = m;
    r->lightToWorldCopy = m;

    float direction[3] = {m.m[2][0], m.m[2][1], m.m[2][2]};
    const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // A zero axis stays zero instead of turning into NaN.
    if (length > 0.0f)
        for (float& d : direction) d /= length;
    float position[3] = {m.m[3][0], m.m[3][1], m.m[3][2]};
    float range = m_range;
    float nearOffset;
    if (m_kind == kLightSpot) {
        // Moves the apex back until the cone is sourceRadius wide at the light's position. Radius
        // 0.5 and tangent 0.5 give an offset of 1, so a range of 10 becomes 11 and still ends at
        // the same point.
        nearOffset = m_tanHalfOuter > 0.0f ? data.sourceRadius / m_tanHalfOuter : 0.0f;
        if (!std::isfinite(nearOffset)) nearOffset = 0.0f;
        range += nearOffset;
        for (int i = 0; i < 3; ++i) position[i] -= direction[i] * nearOffset;
    } else {
        // Lies just beyond the negative range: 10 gives -11. It goes into spotTerms[2] as well,
        // while PrepareShadow uses the offset for spot lights only.
        nearOffset = -range - 1.0f;
    }
    r->nearOffset = nearOffset;
    r->range = range;
    r->spotOuter = m_spotOuter;
    for (int i = 0; i < 3; ++i) {
        r->position[i] = position[i];
        r->direction[i] = direction[i];
    }
    r->position[3] = 1.0f;
    r->direction[3] = 0.0f;
    const float inverseRange = range > 0.0f ? 1.0f / range : 0.0f;
    const int32_t row = m_resource->frameIndex < 0 ? 0 : m_resource->frameIndex;
    r->rangeTerms[0] = inverseRange;
    r->rangeTerms[1] = 0.0f;
    r->rangeTerms[2] = m_kind == kLightSpot ? -nearOffset * inverseRange : 0.0f;
    // The half step aims at the middle of a row instead of its edge: row 3 gives 3.5 / 128, about
    // 0.0273.
    r->rangeTerms[3] = (static_cast<float>(row) + 0.5f) / 128.0f;
    r->spotTerms[0] = m_spotTerms[0];
    r->spotTerms[1] = m_spotTerms[1];
    r->spotTerms[2] = nearOffset;
    r->spotTerms[3] = 0.0f;

    // Projected texture: world to light space, turned, then scaled about the
    // texture centre; spot lights divide by depth / range.
    std::memset(r->projected, 0, sizeof r->projected);
    const PCBaseTexture* texture = m_resource->ProjectedTextureFor(m_device->GetFrameNumber());
    r->projectedTexture = r->projects ? texture : nullptr;
    if (texture && (m_kind == kLightSpot || m_kind == kLightDirectional)) {
        // The speed is in degrees per second and time in milliseconds, hence 180000: speed 90
        // after 1000 ms gives a quarter turn.
        const float angle = static_cast<float>(time) * data.projectedRotationSpeed * kPi / 180000.0f;
        // Only the fraction is kept, so the offset stays small as time grows: 0.5 per second after
        // 2500 ms is 1.25, kept as 0.25.
        const float scroll[2] = {FractionalPart(static_cast<float>(time) * 0.001f * data.projectedScrollU),
                                 FractionalPart(static_cast<float>(time) * 0.001f * data.projectedScrollV)};
        const float size = data.projectedSize;
        // Fits half the texture to the cone's radius at full range. With tangent 0.5, range 10 and
        // size 1 the scale is 0.1, so a point 5 off the axis at depth 10 lands 0.5 from the
        // centre, on the edge. A directional light has no cone: size 1 reaches 1000 units each
        // way.
        float scale = m_kind == kLightSpot ? 0.5f / (m_tanHalfOuter * range * size) : 0.5f / (size * 1000.0f);
        if (!std::isfinite(scale)) scale = 0.0f;
        Matrix4 toLight;
        Matrix4InvertRigid(toLight, m);
        Matrix4 turn;
        const float a = std::isfinite(angle) ? angle : 0.0f;
        Matrix4BuildRotationXYZ(turn, Vector3{0.0f, 0.0f, a});
        Matrix4 t;
        Matrix4Multiply(t, turn, toLight);  // to light space, then turned
        float w[4];
        for (int i = 0; i < 4; ++i) w[i] = m_kind == kLightSpot ? t.m[i][2] * inverseRange : (i == 3 ? 1.0f : 0.0f);
        for (int i = 0; i < 4; ++i) {
            // The centre and scroll are multiplied by w so that the later division by w leaves
            // them whole; added plainly, they would drift with depth.
            r->projected[0][i] = t.m[i][0] * scale + (0.5f + scroll[0]) * w[i];
            r->projected[1][i] = t.m[i][1] * scale + (0.5f + scroll[1]) * w[i];
            r->projected[2][i] = w[i];
            r->projected[3][i] = w[i];
        }
    } else {
        // Keeps the divisor at a constant 1 when nothing is projected.
        r->projected[2][3] = r->projected[3][3] = 1.0f;
    }
    std::memset(r->shadow, 0, sizeof r->shadow);
    r->shadow[3][2] = -1.0f;
    for (DrawList& list : r->casters) list.Init(m_device->CurrentFrameHeap());
    // Empty bounds, with the maximum below the minimum, so the first point taken in sets both.
    r->boundsMax[0] = r->boundsMax[1] = -FLT_MAX;
    r->boundsMin[0] = r->boundsMin[1] = FLT_MAX;
    r->boundsMin[2] = 1.0f;

    // Light space looks along the light's z axis from the spot's apex.
    Matrix4 frame = m;
    // Uses the apex moved back for spot lights, so this is not the plain inverse of lightToWorld,
    // which keeps the light's own position.
    for (int i = 0; i < 3; ++i) frame.m[3][i] = position[i];
    Matrix4InvertRigid(r->worldToLight, frame);
    r->shadowMapSize = data.shadowMapSize;
    r->secondary = (m_state & kStateSecondary) ? 1 : 0;
    r->crop = (m_state & kStateCrop) ? 1 : 0;
    r->shadowViews = static_cast<uint8_t>(m_shadowViews);
    for (int i = 0; i < 3; ++i) {
        r->secondaryThresholds[i] = m_secondary[i];
        r->shadowParams[i] = m_shadowParams[i];
    }
}

void PCRenderLight::SetCropToCasters(bool on) {
    m_state = on ? (m_state | kStateCrop) : (m_state & ~kStateCrop);
    MarkDirty();
}

void PCRenderLight::PrepareShadow(const Vector3& centre, const Vector3& axis1, const Vector3& axis2,
                                  const Vector3& axis3) {
    // The qualifier is needed, since the member of the same name hides the free function. Without
    // a record nothing happens.
    if (LightRecord* record = GetRecord()) qel::PrepareShadow(record, centre, axis1, axis2, axis3);
}

// Needs a record with a scene; otherwise it returns false and leaves the outputs untouched.
// `rects` must have room for four rectangles.
bool PCRenderLight::ComputeCascadeBounds(Vector3& firstAxis, Vector3& secondAxis, float (*rects)[4]) {
    LightRecord* record = GetRecord();
    const PCScene* scene = record ? record->scene : nullptr;
    if (!scene) return false;
    const RenderViewDesc& view = scene->m_view;
    const Vector3 direction{record->direction[0], record->direction[1], record->direction[2], 0.0f};
    CascadeRectangles(view.camera, std::tan(view.fieldOfView * 0.5f), view.aspect, scene->m_rangeDistances,
                      std::min(m_shadowViews, 4), direction, firstAxis, secondAxis, rects);
    return true;
}

bool PCRenderLight::SetupDirectionalShadow(Vector4 data[6]) {
    Vector3 first, second;
    // All four rectangles are copied out below, so any that are not computed for this light have
    // to read as zero.
    float rects[4][4] = {};
    if (!ComputeCascadeBounds(first, second, rects)) return false;
    data[0] = Vector4(first.x, first.y, first.z, 0.0f);
    data[1] = Vector4(second.x, second.y, second.z, 0.0f);
    for (int i = 0; i < 4; ++i) data[2 + i] = Vector4(rects[i][0], rects[i][1], rects[i][2], rects[i][3]);
    return true;
}

bool PCRenderLight::GetCascadeSplits(float splits[4]) const {
    const PCScene* scene = m_device ? m_device->CurrentScene() : nullptr;
    if (!scene) return false;
    // Takes entries 1 to 4 and leaves out entry 0.
    for (int i = 0; i < 4; ++i) splits[i] = scene->m_rangeDistances[i + 1];
    return true;
}

void PrepareShadow(LightRecord* record, const Vector3& centre, const Vector3& axis1, const Vector3& axis2,
                   const Vector3& axis3) {
    PCScene* scene = record ? record->scene : nullptr;
    if (!scene) return;
    const ShadowFrustum* frustum = scene->ShadowFrustumOf();
    if (!frustum) return;
    // Spot lights see nothing nearer than their near plane; others divide
    // by a small positive depth at least.
    const float nearDistance = record->kind == kLightSpot ? std::max(record->nearOffset, record->range * 0.00001f) : 1e-3f;
    WidenCasterBounds({record->boundsMax, record->boundsMin}, record->worldToLight,
                      nearDistance > 1e-6f ? nearDistance : 1e-6f, *frustum, centre, axis1, axis2, axis3);
}

}  // namespace qel

// Light items.

namespace {
DTPDataSection* DataTable() { return dynamic_cast<DTPDataSection*>(GetSectionHandler(7)); }

// Hands out the loaded item's own bytes, so BuildItem's writes change the item itself. On null,
// `size` is left untouched.
qel::LightDataRecord* ItemRecord(int32_t item, uint32_t* size) {
    DTPDataSection* table = DataTable();
    void* data = DTP_GetLoadedData(static_cast<uint32_t>(item));
    if (!table || !data) return nullptr;
    *size = table->GetResourceDataSize(item);
    return static_cast<qel::LightDataRecord*>(data);
}

// The loaded texture of a resource id, or null.
qel::PCTexture* LoadedTexture(uint32_t id) {
    auto* section = dynamic_cast<qel::RenderResourceSection*>(GetSectionHandler(12));
    const qel::RenderResourceSection::Entry* entry = section ? section->FindEntry(id) : nullptr;
    // A resource of another type under this id gives null too.
    return entry ? dynamic_cast<qel::PCTexture*>(entry->resource) : nullptr;
}
}  // namespace

void LightResourceType::BuildItem(int32_t item) {
    using namespace qel;
    uint32_t size = 0;
    LightDataRecord* record = ItemRecord(item, &size);
    if (!record) return;
    if (size < sizeof(LightDataRecord)) {
        QEL_DPRINTF(g_dcRender, "Light item %d: %u bytes, a light needs %u\n", item, size,
                    static_cast<uint32_t>(sizeof(LightDataRecord)));
        return;
    }
    record->builtResource = 0;
    if (record->kind > kLightDirectional) {
        QEL_DPRINTF(g_dcRender, "Light item %d: unknown kind %u\n", item, record->kind);
        return;
    }
    PCTexture* texture = nullptr;
    if (record->hasProjectedTexture) {
        const uint32_t id = record->projectedTexture;
        texture = LoadedTexture(id);
        if (!texture) QEL_DPRINTF(g_dcRender, "Light item %d: projected texture %08X is not loaded\n", item, id);
    }
    // From here the field holds an arena offset, or 0, and no longer the id. The flag follows, so
    // Resolve sees a projection only when there is a texture.
    record->projectedTexture = texture ? ArenaOffsetOf(texture) : 0;
    record->hasProjectedTexture = texture ? 1 : 0;
    // The animated projection's source: a light whose source is not loaded
    // draws none.
    PCTexture* source = nullptr;
    if (record->animatedProjection) {
        const uint32_t id = record->animatedSource;
        source = LoadedTexture(id);
        if (!source) QEL_DPRINTF(g_dcRender, "Light item %d: animated projection source %08X is not loaded\n", item, id);
    }
    record->animatedSource = source ? ArenaOffsetOf(source) : 0;
    record->animatedProjection = source ? 1 : 0;
    auto* resource = new (std::nothrow) PCLightResource();
    if (!resource) return;
    // Copied only after the item is patched, so the resource gets the corrected flags. The
    // textures are set before Resolve, which clears those whose flag is off.
    resource->ReceiveData(reinterpret_cast<const uint8_t*>(record), sizeof(LightDataRecord), 0);
    resource->SetProjectedTexture(texture);
    resource->SetAnimationSource(source);
    resource->Resolve();
    // The item's earlier resource goes only once its successor is resolved. ReleaseItem zeroes
    // builtResource, so the new offset has to be written after it.
    ReleaseItem(item);
    m_built[item] = resource;
    record->builtResource = ArenaOffsetOf(resource);
}

namespace {
LightResourceType::GoingAwayHook s_goingAwayHook = nullptr;
}  // namespace

// There is one hook for all items: a later call replaces it, and null turns it off.
void LightResourceType::SetGoingAwayHook(GoingAwayHook hook) { s_goingAwayHook = hook; }

void LightResourceType::ReleaseItem(int32_t item) {
    // The side table, not the item's slot: an item that never built holds
    // whatever its file had there.
    auto it = m_built.find(item);
    if (it == m_built.end()) return;
    qel::PCLightResource* resource = it->second;
    // Erased before the hook runs, so Built no longer finds the resource, while the pointer given
    // to the hook is still alive until Release.
    m_built.erase(it);
    if (s_goingAwayHook) s_goingAwayHook(resource);
    if (DataTable() && DataTable()->GetResourceDataSize(item) >= sizeof(qel::LightDataRecord))
        if (auto* record = static_cast<qel::LightDataRecord*>(DataTable()->GetBaseResourcePointer(item)))
            record->builtResource = 0;
    resource->Release();
}

// Null for an item that never built or has been released.
qel::PCLightResource* LightResourceType::Built(int32_t item) const {
    auto it = m_built.find(item);
    return it == m_built.end() ? nullptr : it->second;
}
