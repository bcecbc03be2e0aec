// The render device's light manager: the lights of the frame, their
// double-buffered lists and the shadow atlas. This form keeps only the calls
// the device and its scenes make each frame; none of them has work to do
// until lights exist.
#pragma once
#include <cstdint>

namespace qel {

class PCScene;
class RenderLight;

class PCLightManager {
public:
    void SetActiveLights(RenderLight* const* lights, int32_t count, RenderLight* const* shadowLights,
                         int32_t shadowCount, uint32_t shadowViewMask) {
        (void)lights, (void)shadowLights, (void)shadowViewMask;
        m_activeCount = count;
        m_shadowCount = shadowCount;
    }
    // Swaps the double-buffered light lists at the end of a frame.
    void EndFrame() {
        ++m_framesEnded;
        m_casters = m_blendedCasters = 0;
    }
    // On the submission job, before the scenes draw.
    void PrepareFrame(bool warmUpRuns) { (void)warmUpRuns; }
    void BeginScene(PCScene* scene) { (void)scene; }
    void EndScene(PCScene* scene) { (void)scene; }

    // A drawable that casts a shadow this frame; `blended` when its material blends.
    void AddShadowCaster(const void* drawable, bool blended) {
        (void)drawable;
        ++m_casters;
        if (blended) ++m_blendedCasters;
    }
    int32_t CasterCount() const { return m_casters; }
    int32_t BlendedCasterCount() const { return m_blendedCasters; }

    int32_t ActiveCount() const { return m_activeCount; }
    int32_t ShadowCount() const { return m_shadowCount; }
    uint32_t FramesEnded() const { return m_framesEnded; }

private:
    int32_t m_activeCount = 0;
    int32_t m_shadowCount = 0;
    uint32_t m_framesEnded = 0;
    int32_t m_casters = 0;
    int32_t m_blendedCasters = 0;
};

}  // namespace qel
