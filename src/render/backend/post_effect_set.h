// The post-effect set: the full-screen effects of one render device and the
// image passes they share (a blur over a chain of ever smaller targets with a
// fractional radius, a per-channel colour transform through three lookup
// textures, and pre-transformed screen quads). The render device makes it
// when its graphics device becomes usable, destroys it on loss and at
// shutdown, and resizes it with the render context in use.
//
// Threads: construction, sizing, accumulation and submission run on the game
// thread while no submission job runs or before the frame is handed over;
// every pass runs on the submission job.
#pragma once
#include <cstdint>
#include <memory>

#include "render/backend/formats/environment_format.h"
#include "render/backend/post_effects.h"

namespace qel {

class PCBufferTexture;
class PCColorSurface;
class PCDeviceBaseTexture;
class PCDeviceTexture;
class PCDynamicTexture;
class PCPixelShader;
class PCRenderContext;
class PCRenderDevice;
class PCShaderTable;
class PCTransientTexture;

class PostEffectSet {
public:
    static constexpr int32_t kDownsampleLevels = 4;

    // `enabled`: full-screen effects on. The noise effect exists either way.
    PostEffectSet(bool enabled, uint32_t width, uint32_t height, PCRenderDevice* device);
    ~PostEffectSet();
    PostEffectSet(const PostEffectSet&) = delete;
    PostEffectSet& operator=(const PostEffectSet&) = delete;

    bool Enabled() const { return m_enabled; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    // Sizes of 0 count as 1. Enabled: makes the four downsample targets.
    void SetSize(uint32_t width, uint32_t height);
    // Drops the downsample targets (the device's resize does this first).
    void ReleaseDownsampleTextures();

    // Per-scene reset of the accumulators.
    void ResetAccumulators();
    // Adds one environment record x weight into the effects.
    void Accumulate(const EnvironmentRecord& record, float weight, bool depthOfFieldAllowed);
    // Submits the active effects' drawables: B, feedback, finish, A when
    // enabled, then noise.
    void SubmitEffects(DrawList& list, PCScene* scene);
    // End of a frame on the game thread: whether the job should capture.
    bool TakeCaptureRequest();
    // Job, end of a submitted frame: keeps the picture for the feedback effect.
    void CaptureFrame(bool requested);
    void ReleaseFeedbackImage();
    // Game thread: ends the feedback capture (a level change).
    void EndCapture();

    PCColorDOFEffect* EffectA() const { return m_effectA.get(); }
    PCColorDOFEffect* EffectB() const { return m_effectB.get(); }
    PCFeedbackEffect* Feedback() const { return m_feedback.get(); }
    PCFinishEffect* Finish() const { return m_finish.get(); }
    PCNoiseEffect* Noise() const { return m_noise.get(); }
    PCDeviceTexture* DownsampleTexture(int32_t level) const {
        return level >= 1 && level <= kDownsampleLevels ? m_downsample[level - 1].get() : nullptr;
    }
    PCPixelShader* ColorTransformShader() const { return m_colorTransform; }
    const PCShaderTable* PostEffectTable() const { return m_postTable.get(); }
    const PCShaderTable* FourTapTable() const { return m_fourTap.get(); }
    PCRenderDevice* Device() const { return m_device; }

    // Image passes (submission job).
    // A blurred copy of `image` (a new reference); `image` itself (one more
    // reference) when `radius` is not above 0. Null when no target is free.
    PCBufferTexture* Blur(PCBufferTexture* image, float radius);
    void Downsample(PCDeviceTexture* destination, PCDeviceTexture* source);
    void BlendUp(PCDeviceTexture* destination, PCDeviceTexture* source, uint32_t weight);
    void ApplyColorTransform(const ColorTransformTables& tables);
    void ColorTransformPass(PCColorSurface* destination, PCDeviceTexture* source, const ColorTransformTables& tables);
    PCBufferTexture* TransformHalf(PCBufferTexture* image, const ColorTransformTables& tables);
    void TransformFull(const ColorTransformTables& tables, PCRenderContext* context);
    void ClearLookupSamplers();
    void DrawScreenQuad(PCDeviceBaseTexture* texture0, PCDeviceBaseTexture* texture1, float left, float top,
                        float right, float bottom, float uLeft, float vTop, float uRight, float vBottom,
                        uint32_t color, int32_t blendMode, int32_t preset);
    void DrawQuad(float left, float top, float right, float bottom, float uLeft, float vTop, float uRight,
                  float vBottom, uint32_t color);
    static uint32_t PackArgb(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
        return (alpha & 0xFF) << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
    }
    // Level 0 of `texture` locked (with discard unless dynamic textures are
    // off); null, after failing the device, when the lock fails. `pitch`
    // receives the row pitch.
    uint8_t* TextureLock(PCDeviceTexture* texture, int32_t& pitch);
    void TextureUnlock(PCDeviceTexture* texture);

    // Binding helpers for the effects (submission job).
    // Binds `texture` on `sampler` with clamping (or wrapping) at its own filter level.
    void BindTexture(uint32_t sampler, PCDeviceBaseTexture* texture, bool wrap = false);
    // A half-size temporary target from the buffer texture pool.
    PCBufferTexture* AcquireHalf();
    PCBufferTexture* AcquireFull();
    // Stretch-copies the context's colour surface into `destination` (filtered).
    bool CopyContext(PCRenderContext* context, PCDeviceTexture* destination);
    // Binds the context's colour surface and, when that works, its depth surface.
    void BindContext(PCRenderContext* context);
    // True when passes may draw (a usable device).
    bool CanDraw() const;
    // The pass states every quad shares: depth test off without writes, all
    // colour channels, no vertex buffer / vertex shader / layout, depth bias 0.
    void CommonQuadState();

private:
    void DrawStrip(const void* vertices, uint32_t stride, uint32_t fvf, uint32_t primitives, uint32_t type);
    void FourTapPass(PCDeviceTexture* destination, PCDeviceTexture* source, uint32_t diffuse, bool blend);
    void WriteLookup(PCDeviceBaseTexture* texture, const ColorTransformTables& tables, int32_t channel);
    PCDeviceTexture* Level(int32_t level, PCBufferTexture* result) const;

    bool m_enabled;
    uint32_t m_width = 1, m_height = 1;
    std::unique_ptr<PCColorDOFEffect> m_effectA, m_effectB;
    std::unique_ptr<PCFeedbackEffect> m_feedback;
    std::unique_ptr<PCFinishEffect> m_finish;
    std::unique_ptr<PCNoiseEffect> m_noise;
    std::unique_ptr<PCDeviceTexture> m_downsample[kDownsampleLevels];
    std::unique_ptr<PCShaderTable> m_fourTap;
    PCPixelShader* m_colorTransform = nullptr;
    std::unique_ptr<PCDynamicTexture> m_lookup[3];
    std::unique_ptr<PCShaderTable> m_postTable;
    std::unique_ptr<PCTransientTexture> m_views[4];
    PCRenderDevice* m_device;
};

// A depth image the render layer registers for the binocular view: the
// colour and depth-of-field effects then mask their blur with it (sampler 3,
// c5 = (parameter, 0, near plane, far plane)). Registered on the game thread
// while no frame is being submitted.
struct BinocularDepthSource {
    PCDeviceBaseTexture* texture = nullptr;
    float parameter = 0.0f;
};
void SetBinocularDepthSource(const BinocularDepthSource& source);
// Null while none is registered.
const BinocularDepthSource* GetBinocularDepthSource();

// The environment record of a loaded data-table item; null when the item is
// not loaded, or (with a "Render" message) shorter than a record.
const EnvironmentRecord* EnvironmentItemRecord(uint32_t item);

// The colour-transform pixel program as graphics-device tokens (ps_1_1):
// tex t0; texreg2ar t1, t0; texreg2gb t2, t0; texreg2gb t3, t0;
// add r1, t1, t2; add r0, t3, r1.
extern const uint32_t kColorTransformShaderTokens[];
extern const uint32_t kColorTransformShaderTokenCount;

}  // namespace qel
