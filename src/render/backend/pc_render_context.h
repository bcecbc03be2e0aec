// What a scene without a render target draws into: the device's back buffer,
// a depth surface and a depth texture later passes can sample. With a
// readable depth format and no multisampling the depth texture is the depth
// buffer itself; otherwise depth is written encoded as colour into an
// A8R8G8B8 texture (through a resolve surface when multisampled). Made,
// resized and destroyed on the game thread after the submission chain is
// idle; bound and presented by the submission job.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gfx/gfx_api.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_texture.h"

namespace qel {

class PCBufferTexture;
class PCColorSurface;
class PCDepthSurface;
class PCDeviceTexture;

class PCRenderContext final : public PCInternalResource {
public:
    // c3 for a depth texture that samples as depth.
    static constexpr float kDepthDecodeIntz[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    // c3 for depth encoded into red, green and blue.
    static constexpr float kDepthDecodeEncoded[4] = {0.99609375f, 0.0038909912109375f, 0.00001519918441772461f, 0.0f};

    // Sizes of 0 take the back buffer's.
    PCRenderContext(void* window, uint32_t width, uint32_t height, uint32_t surfaceFlags);
    ~PCRenderContext() override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;
    // Nothing when unchanged; else re-made at the new size (0 counts as 1).
    void Resize(uint32_t width, uint32_t height);
    // False without a usable device or back buffer. The graphics layer
    // presents the whole back buffer to the device's window: the rectangles
    // and the window are not used.
    bool Present(const gfx::Rect* sourceRect, const gfx::Rect* destinationRect, void* window);
    bool IsFrameReady() const { return m_frameReady; }
    void SetFrameReady(bool ready) { m_frameReady = ready; }

    // The surface list 0 of a scene writes encoded depth into: the resolve
    // surface when there is one, else the depth texture's colour surface.
    PCColorSurface* GetDepthCopySurface() const;
    // With a resolve surface: copies it into the depth texture.
    void CopyDepthCopyToTexture();
    // A copy of the back buffer, refreshed at every call (made on demand from
    // the buffer texture pool at the pool's size).
    PCBaseTexture* GetSceneColorTexture();
    void ReleaseSceneColorTexture();

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    PCColorSurface* ColorSurface() const { return m_colorSurface.get(); }
    PCDepthSurface* DepthSurface() const { return m_depthSurface; }
    PCDeviceTexture* DepthTexture() const { return m_depthTexture.get(); }
    PCBaseTexture* DepthTextureWrapper() { return &m_depthWrapper; }
    PCBaseTexture* ColorTextureWrapper() { return &m_colorWrapper; }
    PCColorSurface* ResolveSurface() const { return m_resolveSurface.get(); }
    bool DepthIsTexture() const { return m_depthIsTexture; }
    // "INTZ", "RAWZ" or 0: the format of a depth texture that samples as depth.
    uint32_t ReadableDepthFormat() const { return m_readableDepthFormat; }
    const float* DepthDecode() const { return m_depthDecode; }

private:
    bool Build();
    void ReleaseParts();

    uint32_t m_width, m_height;
    std::unique_ptr<PCColorSurface> m_colorSurface;
    std::unique_ptr<PCDepthSurface> m_ownDepthSurface;
    PCDepthSurface* m_depthSurface = nullptr;  // own, or the depth texture's
    uint32_t m_surfaceFlags;
    bool m_depthIsTexture = false;
    PCBufferTexture* m_sceneColor = nullptr;
    PCTransientTexture m_colorWrapper;
    std::unique_ptr<PCDeviceTexture> m_depthTexture;
    PCTransientTexture m_depthWrapper;
    std::unique_ptr<PCColorSurface> m_resolveSurface;
    uint32_t m_readableDepthFormat = 0;
    float m_depthDecode[4] = {};
    bool m_frameReady = false;
    void* m_window;
};

}  // namespace qel
