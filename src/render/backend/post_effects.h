// The full-screen effects drawn over a scene: two colour-grading and
// depth-of-field effects (A and B), feedback of the previous frame, a
// finishing glow and a noise overlay. Their parameters are only ever
// accumulated: SubmitLight adds each environment record's block x weight
// into the accumulators (every addition clamped), the scene start clears
// them, and when the scene ends each active effect adds its neutral values
// for the weight still missing up to 1 and files one drawable holding a copy
// of the result on the scene's effect list. The drawables draw on the
// submission job from their copies only, so the game thread may accumulate
// the next frame meanwhile.
//
// Accumulation rules: floats acc = min(limit, acc + w x v); colour bytes and
// 256-byte tables acc = min(255, acc + trunc(w x v)); unsigned values acc =
// min(limit, acc + trunc(w x v)). A non-finite value adds nothing; every
// float-to-integer conversion saturates.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "render/backend/formats/environment_format.h"
#include "render/scene/draw_list.h"

namespace qel {

class PCBaseTexture;
class PCBufferTexture;
class PCDeviceTexture;
class PCScene;
class PCTexture;
class PostEffectSet;

// The accumulation rules, shared by the effects and the scene.
namespace env {
// acc + w x v limited to [low, high]; acc unchanged when w x v is not finite.
float AddFloat(float acc, float value, float weight, float high, float low = -3.4028235e38f);
uint8_t AddByte(uint8_t acc, uint8_t value, float weight);
uint32_t AddUnsigned(uint32_t acc, uint32_t value, float weight, uint32_t limit);
// Every byte of `count` bytes.
void AddBytes(uint8_t* acc, const uint8_t* value, size_t count, float weight);
// The identity ramp (entry i = i) x weight into a 256-byte table.
void AddIdentity(uint8_t* acc, float weight);
// A weight that can be added: finite and not negative.
bool UsableWeight(float weight);
// truncate(v), saturated to 0..limit.
uint32_t SaturateToUnsigned(float v, uint32_t limit);
}  // namespace env

class PCRenderEffect {
public:
    virtual ~PCRenderEffect() = default;
};

// Colour grading and depth of field.
class PCColorDOFEffect final : public PCRenderEffect {
public:
    static constexpr float kFocusLimit = 524288.0f;

    PCColorDOFEffect(PostEffectSet* set, float sortDepth, bool withRampTexture);
    ~PCColorDOFEffect() override;

    void Reset();
    // Nothing unless the block is enabled and `allowed` (depth of field and
    // full-screen effects on). `viewNear` / `viewFar`: the current view's planes.
    void Accumulate(const EnvColorDofBlock& block, float weight, bool allowed, float viewNear, float viewFar);
    // Adds the neutral remainder and files a drawable in `list`.
    void Submit(DrawList& list, PCScene* scene, float viewNear, float viewFar);

    // Accumulated values.
    float weight = 0.0f, dofWeight = 0.0f, firstWeight = 0.0f;
    uint8_t firstTransform[3][3][256] = {};
    uint8_t secondTransform[3][3][256] = {};
    uint8_t ramp[256] = {};
    float blurRadius = 0.0f;
    float opacity = 0.0f;
    uint8_t tint[3] = {};  // blue, green, red
    bool hasRamp = false, hasFirstTransform = false, active = false;
    float nearFocus = 0.0f, farFocus = 0.0f;
    const float blurScale;
    const float sortDepth;
    PCDeviceTexture* RampTexture() const { return m_rampTexture.get(); }

    class EffectDrawable;

private:
    PostEffectSet* m_set;
    std::unique_ptr<PCDeviceTexture> m_rampTexture;
};

// The previous frame drawn back over the picture.
class PCFeedbackEffect final : public PCRenderEffect {
public:
    static constexpr float kSortDepth = -10000000.0f;

    explicit PCFeedbackEffect(PostEffectSet* set) : m_set(set) {}
    ~PCFeedbackEffect() override;

    void Reset();
    void Accumulate(const EnvFeedbackBlock& block, float weight);
    void Submit(DrawList& list, PCScene* scene);

    // End of a frame, game thread: the capture the frame asked for is handed
    // to the job; the image drawn next frame is valid only when one was.
    bool TakeCaptureRequest();
    // Job: copies the finished picture into the kept half-size image.
    void Capture(bool requested);
    // Device loss and destruction: drops the kept image.
    void ReleaseImage();
    // Game thread, a level change: no capture is asked for and the kept image
    // no longer counts, so the next level never draws the last one's picture.
    void EndCapture() {
        m_captureRequest = false;
        m_imageValid = false;
    }
    bool ImageValid() const { return m_imageValid; }
    PCBufferTexture* KeptImage() const { return m_image; }
    // Texture coordinates of the screen corners (sx, sy = -1 or +1; left, top
    // is -1) for rotations in half-turns, zooms (floored at 1/256) and the
    // half-texel shift (hu, hv); out[i] = (u, v) of corner (sx[i], sy[i]).
    static void CornerCoordinates(float uRotation, float vRotation, float zoomX, float zoomY, float hu, float hv,
                                  const float sx[4], const float sy[4], float out[4][2]);

    float weight = 0.0f;
    float alpha = 0.0f, amount = 0.0f, blurRadius = 0.0f, zoomX = 0.0f, zoomY = 0.0f;
    float uRotation = 0.0f, vRotation = 0.0f;
    uint8_t color[3] = {};
    bool active = false;

    class EffectDrawable;

private:
    PostEffectSet* m_set;
    PCBufferTexture* m_image = nullptr;  // job side
    bool m_captureRequest = false;
    bool m_imageValid = false;  // the job holds a capture of the previous frame
};

// The finishing glow: a blurred copy added over the picture.
class PCFinishEffect final : public PCRenderEffect {
public:
    static constexpr float kSortDepth = 5000000.0f;

    explicit PCFinishEffect(PostEffectSet* set) : m_set(set) {}

    void Reset();
    void Accumulate(const EnvFinishBlock& block, float weight);
    void Submit(DrawList& list, PCScene* scene);

    float weight = 0.0f, colorWeight = 0.0f;
    uint8_t transform[3][3][256] = {};
    float blurRadius = 0.0f, intensity = 0.0f;
    bool hasTransform = false, active = false, hasColorPart = false;

    class EffectDrawable;

private:
    PostEffectSet* m_set;
};

// Noise tiles over the picture.
class PCNoiseEffect final : public PCRenderEffect {
public:
    static constexpr float kSortDepth = 10000000.0f;
    static constexpr int32_t kRows = 8, kColumns = 10, kTiles = kRows * kColumns;

    explicit PCNoiseEffect(PostEffectSet* set);
    ~PCNoiseEffect() override;

    void Reset();
    void Accumulate(const EnvNoiseBlock& block, float weight);
    void Submit(DrawList& list, PCScene* scene);
    PCTexture* NoiseTexture() const { return m_texture.get(); }

    float weight = 0.0f;
    uint8_t color[3] = {};
    uint32_t alpha = 0, second = 0, tileSize = 0;
    bool active = false;

    class EffectDrawable;

private:
    PostEffectSet* m_set;
    std::unique_ptr<PCTexture> m_texture;
};

// The colour post effect's outside picture: the render layer's one-pixel
// sample pass hands it, every view, the texture it rendered the frame before
// and a strength (null and 0 while there is none). The effect only keeps
// what it was last handed; the texture is the caller's and stays valid until
// it hands another.
struct ColourPostEffectInput {
    PCBaseTexture* texture = nullptr;
    float strength = 0.0f;
};
void ColourPostEffect(PCBaseTexture* texture, float strength);
const ColourPostEffectInput& ColourPostEffect_Input();

}  // namespace qel
