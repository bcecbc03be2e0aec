/*
 * Keeps one reference to a depth-stencil surface across device creation and destruction. Without
 * an owner the surface is created here in the adapter's depth format; with one, creation is
 * skipped and the texture passes its surface in through SetSurface.
 */
#include "render/backend/pc_depth_surface.h"

#include "render/backend/pc_device_manager.h"

namespace qel {

PCDepthSurface::PCDepthSurface(uint32_t width, uint32_t height, bool multisample)
    : m_width(width ? width : 1), m_height(height ? height : 1), m_multisample(multisample) {
    CreateIfDeviceReady();
}

PCDepthSurface::PCDepthSurface(uint32_t width, uint32_t height, bool multisample, PCDeviceTexture* owner)
    : m_owner(owner), m_width(width ? width : 1), m_height(height ? height : 1), m_multisample(multisample) {}

PCDepthSurface::~PCDepthSurface() { SetSurface(nullptr); }

void PCDepthSurface::SetSurface(gfx::IGfxSurface* surface) {
    // Taking the new reference first keeps the surface alive when it is the one already held.
    if (surface) surface->AddRef();
    if (m_surface) m_surface->Release();
    m_surface = surface;
}

bool PCDepthSurface::OnCreateDevice() {
    if (m_owner) return true;  // the texture supplies the surface
    PCDeviceManager* dm = GetDeviceManager();
    // A surface already held counts as success and is not made twice; having neither surface nor
    // device is a failure.
    if (!dm || !dm->Device() || m_surface) return m_surface != nullptr;
    const PCDeviceManager::Adapter* adapter = dm->CurrentAdapter();
    const uint32_t format = adapter ? adapter->depthFormat : gfx::kFmtD24S8;
    const gfx::PresentParameters& pp = dm->PresentParameters();
    const gfx::MultisampleType ms = m_multisample ? pp.multiSampleType : 0;
    const uint32_t quality = m_multisample ? pp.multiSampleQuality : 0;
    gfx::IGfxSurface* surface = nullptr;
    // One retry: the graphics layer frees what it can between the tries.
    for (int attempt = 0; attempt < 2 && !surface; ++attempt)
        if (!gfx::Succeeded(dm->Device()->CreateDepthStencilSurface(m_width, m_height, format, ms, quality, false,
                                                                    &surface)))
            surface = nullptr;
    if (!surface) {
        FailDevice();
        return false;
    }
    // The reference that came with creation is kept as it is, and SetSurface or OnDestroyDevice
    // releases it.
    m_surface = surface;
    return true;
}

void PCDepthSurface::OnDestroyDevice() {
    // Applies to a texture's surface as well, which the owner then has to hand over again.
    if (m_surface) m_surface->Release();
    m_surface = nullptr;
}

}  // namespace qel
