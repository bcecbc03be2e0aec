// The shadow map the light manager draws every shadow tile into: either a
// depth texture with a shared colour surface beside it (the hardware depth
// modes), or a colour render-target texture holding the depth with a shared
// depth surface. Re-made with the device.
#pragma once
#include <cstdint>
#include <memory>

#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_texture.h"

namespace qel {

class PCColorSurface;
class PCDepthSurface;
class PCDeviceTexture;
class PCLightManager;

class PCShadowMap final : public PCInternalResource {
public:
    PCShadowMap(PCLightManager* manager, uint32_t width, uint32_t height);
    // Releases the device objects first.
    ~PCShadowMap() override;
    // Makes the texture and takes the surfaces; false (and nothing kept) when
    // the device cannot make them.
    bool CreateDeviceObjects();
    // Drops the surfaces (the shared ones stay with the manager) and the texture.
    void ReleaseDeviceObjects();
    bool OnCreateDevice() override { return CreateDeviceObjects(); }
    void OnDestroyDevice() override { ReleaseDeviceObjects(); }

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    PCDeviceTexture* DepthTexture() const { return m_texture; }
    PCColorSurface* ColorSurface() const { return m_colorSurface; }
    PCDepthSurface* DepthSurface() const { return m_depthSurface; }
    PCLightManager* Manager() const { return m_manager; }
    // What receivers sample: the texture as a texture view (null before creation).
    const PCTexture* SampledTexture() const { return m_sampled.get(); }

private:
    uint32_t m_width, m_height;
    PCDeviceTexture* m_texture = nullptr;
    PCColorSurface* m_colorSurface = nullptr;
    PCDepthSurface* m_depthSurface = nullptr;
    PCLightManager* m_manager;
    std::unique_ptr<PCTexture> m_sampled;  // owns the texture
};

}  // namespace qel
