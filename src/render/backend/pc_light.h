// Lights in three layers: a light resource is the immutable definition read
// from a data-table item; a render light is a placed light built from one;
// a light record is what a render light looks like in one frame (built in
// frame memory on first use, read by the shaders through the light manager).
#pragma once
#include <atomic>
#include <cstdint>
#include <new>
#include <unordered_map>

#include "core/math/matrix.h"
#include "data/res/resolve_section.h"
#include "render/backend/formats/light_format.h"
#include "render/backend/pc_internal_resource.h"
#include "render/scene/draw_list.h"

namespace qel {

class PCLightManager;
class PCBaseTexture;
class PCRenderDevice;
class PCRenderLight;
class PCScene;
class PCTexture;

// A number that changes with everything a light set is made from: each
// setter of a render light or a light resource, lights made and deleted,
// and each frame start. The light manager keeps the set a light list gave
// only while it stays the same. Atomic because lights of any device bump it.
inline std::atomic<uint64_t> g_lightStateVersion{1};
inline uint64_t LightStateVersion() { return g_lightStateVersion.load(std::memory_order_relaxed); }
inline void TouchLightState() { g_lightStateVersion.fetch_add(1, std::memory_order_relaxed); }

class ILightResource : public RenderResource {
public:
    virtual const LightDataRecord& Record() const = 0;
    virtual void SetProjectedTexture(PCTexture* texture) = 0;
    // The texture the animated projection draws its layers from; null when
    // the light has none.
    virtual PCTexture* AnimationSource() const { return nullptr; }
    // A projected texture for one frame only (a transient target's, which
    // ends with that frame): lights of the resource project it in place of
    // the loaded one while the device is in frame `frame`, and never after.
    virtual void SetFrameProjectedTexture(PCBaseTexture*, uint32_t) {}
};

// Arena-allocated, so that the item's run-time slot can name it by offset.
class PCLightResource final : public ILightResource {
public:
    static void* operator new(size_t size);
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p);

    // Releases the projected texture reference (not owned) and deletes.
    void Release() override;
    uint32_t GetMemorySize() const override { return sizeof(*this); }
    // Copies into the data record; bytes past the record are refused and
    // reported, and the resource is then marked bad.
    void ReceiveData(const uint8_t* source, uint32_t length, uint32_t offset) override;
    // Whoever takes the record to write it may change what lights of it do.
    uint8_t* GetData() override {
        TouchLightState();
        return reinterpret_cast<uint8_t*>(&m_record);
    }
    // Derives the run-time fields from the record.
    void Resolve() override;
    const LightDataRecord& Record() const override { return m_record; }
    void SetProjectedTexture(PCTexture* texture) override {
        m_projected = texture;
        TouchLightState();
    }

    PCTexture* ProjectedTexture() const { return m_projected; }
    PCTexture* AnimationSource() const override { return m_source; }
    void SetAnimationSource(PCTexture* texture) {
        m_source = texture;
        TouchLightState();
    }
    void SetFrameProjectedTexture(PCBaseTexture* texture, uint32_t frame) override {
        m_frameTexture = texture;
        m_frameTextureFrame = frame;
        TouchLightState();
    }
    // What lights of the resource project in frame `frame`: that frame's
    // own texture when one was handed for it, else the loaded one.
    const PCBaseTexture* ProjectedTextureFor(uint32_t frame) const;
    const uint32_t* FalloffTexels() const { return m_falloff; }
    const float* Color() const { return m_color; }
    float FlickerReciprocal() const { return m_flickerReciprocal; }
    const float* FlickerCurve() const { return m_flickerCurve; }
    bool FlickerOn() const { return m_flickerOn != 0; }
    bool RandomPhase() const { return m_randomPhase != 0; }
    bool Bad() const { return m_bad; }
    // The row of the falloff texture this frame; -1 when not registered.
    int32_t frameIndex = -1;
    bool inFrameTable = false;

private:
    uint32_t m_falloff[LightDataRecord::kFalloffTexels] = {};
    PCTexture* m_projected = nullptr;
    PCTexture* m_source = nullptr;
    PCBaseTexture* m_frameTexture = nullptr;
    uint32_t m_frameTextureFrame = 0;
    float m_color[4] = {};
    LightDataRecord m_record{};
    float m_flickerReciprocal = 0.0f;
    float m_flickerCurve[LightDataRecord::kFlickerSamples] = {};
    uint8_t m_flickerOn = 0;
    uint8_t m_randomPhase = 0;
    bool m_bad = false;
};

// What a render light is in one frame; lives in frame memory.
struct LightRecord {
    PCRenderLight* light;
    PCScene* scene;
    float position[4];
    float direction[4];
    float rangeTerms[4];  // 1 / range, 0, apex term, falloff row coordinate
    float spotTerms[4];   // scale, offset, near offset, 0
    float color[4];       // colour x animated intensity, luminance
    uint8_t kind;
    uint8_t shadows;      // casts shadows
    uint8_t projects;     // a projected texture on a light that is not omni
    uint8_t fallback;     // the record's shadow fallback byte
    const PCBaseTexture* projectedTexture;
    int32_t frameIndex;   // 1-based position in the frame's record table
    uint8_t inUse;
    uint8_t hasCasters;
    float nearOffset;
    float range;
    float spotOuter;
    Matrix4 lightToWorld;
    Matrix4 lightToWorldCopy;
    float projected[4][4];  // transposed, fourth row copied over the third
    float shadow[4][4];
    DrawList casters[4];
    float cascade[4][16];
    float boundsMax[4];
    float boundsMin[4];
    // What the submission job reads of the light, copied when the record is
    // built so the job never reads a render light the game thread changes.
    Matrix4 worldToLight;  // from the spot apex (or the light's place) into light space
    uint32_t shadowMapSize;
    uint8_t secondary;     // shadow-map size shrinks with the camera's distance
    uint8_t crop;          // crop the spot projection to the caster bounds
    uint8_t shadowViews;
    uint8_t pad;
    float secondaryThresholds[3];
    float shadowParams[3];  // depth bias, slope-scaled bias, scale term
};

// Widens the record's caster bounds by a caster box (centre, half axes)
// clipped against its scene's view frustum (made in frame memory on first use).
void PrepareShadow(LightRecord* record, const Vector3& centre, const Vector3& axis1, const Vector3& axis2,
                   const Vector3& axis3);

class IRenderLight : public RenderResource {
public:
    virtual ILightResource* GetLightResource() const = 0;
    virtual void SetIntensity(float intensity) = 0;
    virtual void SetColor(const float color[4]) = 0;
    virtual void SetMatrix(const Matrix4& matrix) = 0;
    virtual void SetSecondMatrix(const Matrix4& matrix) = 0;
    virtual void SetRange(float range) = 0;
    virtual void SetSpotAngles(float inner, float outer) = 0;
    virtual void ApplyResource(uint32_t mask) = 0;
    virtual void SetShadowParams(bool on, float a, float b, float c) = 0;
    virtual void SetShadowCasting(bool on) = 0;
    virtual bool CastsShadows() const = 0;
    virtual bool SetEnabled(bool on) = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool IsShadowReady() const = 0;
    virtual void SetSecondaryFlag(bool on, float a, float b, float c) = 0;
};

class PCRenderLight final : public IRenderLight {
public:
    static constexpr uint32_t kStateEnabled = 1, kStateSecondary = 2, kStateShadows = 4, kStateCrop = 8,
                              kStateShadowBoxes = 16;
    static constexpr float kDefaultShadowParams[3] = {1.0f / 65536.0f, 2.2f, 0.0f};

    // Joins the device's light manager; `seedRandom` gives the random phase
    // seed in 0..1 (the project's generator by default).
    PCRenderLight(PCRenderDevice* device, PCLightResource* resource);
    ~PCRenderLight() override;

    uint32_t GetMemorySize() const override { return sizeof(*this); }
    ILightResource* GetLightResource() const override { return m_resource; }
    void SetIntensity(float intensity) override;
    void SetColor(const float color[4]) override;
    void SetMatrix(const Matrix4& matrix) override;
    void SetSecondMatrix(const Matrix4& matrix) override;
    void SetRange(float range) override;
    // Spot lights only; the inner angle is held below the outer one.
    void SetSpotAngles(float inner, float outer) override;
    // Bit 0 intensity, 1 colour, 2 range, 3 cone angles, from the record.
    void ApplyResource(uint32_t mask) override;
    void SetShadowParams(bool on, float a, float b, float c) override;
    void SetShadowCasting(bool on) override;
    bool CastsShadows() const override {
        return (m_state & kStateShadows) && m_resource && m_resource->Record().castsShadows;
    }
    bool SetEnabled(bool on) override;
    bool IsEnabled() const override { return (m_state & kStateEnabled) != 0; }
    bool IsShadowReady() const override;
    void SetSecondaryFlag(bool on, float a, float b, float c) override;
    // Spot lights: the shadow projection is cropped to what the casters cover.
    void SetCropToCasters(bool on);
    // Widens this frame's record's caster bounds by a caster's box; the
    // record is built (or rebuilt for the current scene) first.
    void PrepareShadow(const Vector3& centre, const Vector3& axis1, const Vector3& axis2, const Vector3& axis3);
    // The scene hands the light its casters' oriented boxes (AddShadowBox)
    // only when set; off at creation.
    void SetUsesShadowBoxes(bool on) { m_state = on ? (m_state | kStateShadowBoxes) : (m_state & ~kStateShadowBoxes); }
    bool UsesShadowBoxes() const { return (m_state & kStateShadowBoxes) != 0; }
    // A caster's oriented box (centre, half axes scaled) widens this frame's
    // shadow data, which is made first when there is none.
    void AddShadowBox(const Vector3& centre, const Vector3& axis0, const Vector3& axis1, const Vector3& axis2) {
        PrepareShadow(centre, axis0, axis1, axis2);
    }
    // Directional lights: the scene's sun shadow data for the view being
    // rendered: the two axes across the light, then the four split
    // rectangles. False (the data untouched) without a record or scene.
    bool SetupDirectionalShadow(Vector4 data[6]);
    // Directional lights: the axes across the light and each view's rectangle
    // {min, max along the first axis, min, max along the second} of the
    // current scene's cascade slices; false without a record or scene.
    bool ComputeCascadeBounds(Vector3& firstAxis, Vector3& secondAxis, float (*rects)[4]);
    // The current scene's cascade split distances from the second one (four).
    bool GetCascadeSplits(float splits[4]) const;

    // The intensity at a device time (milliseconds), with flicker.
    float AnimatedIntensity(uint32_t timeMs) const;
    // The flicker curve position at a time: index 0-255 and fraction.
    void FlickerPhase(uint32_t timeMs, int32_t& index, float& fraction) const;
    // This frame's record, built when there is none or when the light is
    // dirty and the record was built for another scene; null when frame
    // memory is exhausted.
    LightRecord* GetRecord() { return (m_record && !m_dirty) ? m_record : BuildOrKeepRecord(); }
    LightRecord* CurrentRecord() const { return m_record; }
    // The device starts a frame: records of the last one are gone.
    void ForgetRecord() { m_record = nullptr; }

    uint32_t Kind() const { return m_kind; }
    uint32_t State() const { return m_state; }
    const float* Color() const { return m_color; }
    float Intensity() const { return m_intensity; }
    float Range() const { return m_range; }
    float SpotOuter() const { return m_spotOuter; }
    float TanHalfOuter() const { return m_tanHalfOuter; }
    const float* SpotTerms() const { return m_spotTerms; }
    const float* ShadowParams() const { return m_shadowParams; }
    const float* SecondaryFloats() const { return m_secondary; }
    float PhaseSeed() const { return m_seed; }
    int32_t ShadowViewCount() const { return m_shadowViews; }
    uint32_t ShadowViewMask() const { return m_shadowViewMask; }
    bool Dirty() const { return m_dirty; }
    const Matrix4& WorldMatrix() const { return m_world; }
    PCLightResource* Resource() const { return m_resource; }
    bool HasProjectedTexture() const;

private:
    LightRecord* BuildOrKeepRecord();
    void BuildRecord(LightRecord* record);
    // Every change of the light goes through here.
    void MarkDirty() {
        m_dirty = true;
        TouchLightState();
    }

    PCRenderDevice* m_device;
    LightRecord* m_record = nullptr;
    PCLightResource* m_resource;
    Matrix4 m_world;
    Matrix4 m_second;
    float m_color[4] = {};
    float m_intensity = 0.0f;
    float m_range = 0.0f;
    float m_spotOuter = 0.0f;
    float m_tanHalfOuter = 0.0f;
    uint32_t m_kind = 0;
    uint32_t m_state = kStateShadows;
    float m_secondary[3] = {};
    float m_spotTerms[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    float m_seed = 0.0f;
    int32_t m_shadowViews = 0;
    uint32_t m_shadowViewMask = 0;
    float m_shadowParams[3] = {kDefaultShadowParams[0], kDefaultShadowParams[1], kDefaultShadowParams[2]};
    bool m_dirty = true;
};

// Fractional part as x - floor(x): in [0, 1) for every finite x, negative
// ones included; 0 for a value that is not finite.
float FractionalPart(float x);

}  // namespace qel

// Builds a light resource from each data-table item of the light sub-type
// once its file has loaded, and releases it when the item goes away.
class LightResourceType : public qel::ResourceTypeHandler {
public:
    // Takes the loaded item's record; a short item or an unknown kind builds
    // nothing and is reported on "Render".
    void BuildItem(int32_t item);
    void ReleaseItem(int32_t item);
    void EntryLoaded(int32_t id) override { BuildItem(id); }
    void EntryGoingAway(int32_t id) override { ReleaseItem(id); }
    // The resource built from an item, or null.
    qel::PCLightResource* Built(int32_t item) const;
    // Called with a built resource just before it is released, so that lights
    // made from it let go of it first.
    using GoingAwayHook = void (*)(qel::PCLightResource* resource);
    static void SetGoingAwayHook(GoingAwayHook hook);

private:
    std::unordered_map<int32_t, qel::PCLightResource*> m_built;
};
