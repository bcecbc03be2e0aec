// Depth-stencil surfaces: a depth texture's level 0, or a surface of the
// adapter's depth format made for a size (shared through the buffer texture
// pool). Re-made across device loss. Main thread only.
#pragma once
#include <cstdint>

#include "platform/gfx/gfx_api.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_surface.h"

namespace qel {

class PCDeviceTexture;

class PCDepthSurface final : public PCInternalResource, public PCSurface {
public:
    // A surface of its own, made at once when the device is ready.
    PCDepthSurface(uint32_t width, uint32_t height, bool multisample);
    // The level-0 surface of `owner`, which hands it over.
    PCDepthSurface(uint32_t width, uint32_t height, bool multisample, PCDeviceTexture* owner);
    ~PCDepthSurface() override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;
    gfx::IGfxSurface* GetD3DSurface() const override { return m_surface; }
    // Takes a reference to a surface its owning texture supplies (null lets go).
    void SetSurface(gfx::IGfxSurface* surface);
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    PCDeviceTexture* Owner() const { return m_owner; }

private:
    PCDeviceTexture* m_owner = nullptr;
    gfx::IGfxSurface* m_surface = nullptr;
    uint32_t m_width, m_height;
    bool m_multisample;
};

}  // namespace qel
