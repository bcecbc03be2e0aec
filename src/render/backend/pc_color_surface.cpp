/*
 * Holds one reference to a colour surface and the viewport that goes with it. OnCreateDevice makes
 * the surface for the two kinds that own theirs, while the other kinds wait for SetSurface.
 * Viewport changes are stored first and reach the device through ApplyViewport, which does nothing
 * unless this surface is the bound one.
 */
#include "render/backend/pc_color_surface.h"

#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_state_manager.h"

namespace qel {

PCColorSurface::PCColorSurface(uint32_t width, uint32_t height, bool multisample, uint32_t kind, uint32_t format)
    : m_width(width ? width : 1), m_height(height ? height : 1), m_kind(kind), m_format(format),
      m_multisample(multisample) {
    if (m_kind == kPlaceholder) m_width = m_height = 1;
    m_viewport.width = m_width;
    m_viewport.height = m_height;
    CreateIfDeviceReady();
}

PCColorSurface::~PCColorSurface() {
    if (PCDeviceManager* dm = GetDeviceManager()) dm->ForgetSurface(this);
    SetSurface(nullptr);
}

void PCColorSurface::SetSurface(gfx::IGfxSurface* surface) {
    // The new reference is taken before the old one is dropped, so passing the surface already
    // held can't free it.
    if (surface) surface->AddRef();
    if (m_surface) m_surface->Release();
    m_surface = surface;
}

bool PCColorSurface::OnCreateDevice() {
    if (m_kind == kOwnTarget || m_kind == kPlaceholder) {
        PCDeviceManager* dm = GetDeviceManager();
        if (!dm || !dm->Device()) return false;
        if (!m_surface) {
            const PCDeviceManager::Adapter* adapter = dm->CurrentAdapter();
            const uint32_t format = m_format ? m_format : (adapter ? adapter->backBufferFormat : gfx::kFmtA8R8G8B8);
            const gfx::PresentParameters& pp = dm->PresentParameters();
            // Multisampling needs both the request made at construction and a nonzero
            // anti-aliasing setting.
            const bool ms = m_multisample && dm->CurrentSettings().antiAliasing != 0;
            gfx::IGfxSurface* surface = nullptr;
            // One retry: the graphics layer frees what it can between the tries.
            for (int attempt = 0; attempt < 2 && !surface; ++attempt)
                if (!gfx::Succeeded(dm->Device()->CreateRenderTarget(m_width, m_height, format,
                                                                     ms ? pp.multiSampleType : 0,
                                                                     ms ? pp.multiSampleQuality : 0, false, &surface)))
                    surface = nullptr;
            if (!surface) {
                FailDevice();
                return false;
            }
            // Creation already returns a reference, so the pointer is stored directly; SetSurface
            // would add a second one.
            m_surface = surface;
        }
    }
    // Goes back to the whole surface for every kind, so a smaller viewport has to be set again
    // after the device is re-made.
    m_viewport.SetFractions(0.0f, 0.0f, 1.0f, 1.0f, m_width, m_height);
    return true;
}

void PCColorSurface::OnDestroyDevice() {
    if (PCDeviceManager* dm = GetDeviceManager()) dm->ForgetSurface(this);
    // A surface that was handed over is dropped too, and OnCreateDevice doesn't bring it back: its
    // owner must call SetSurface again.
    SetSurface(nullptr);
}

void PCColorSurface::SetViewport(float x, float y, float width, float height) {
    m_viewport.SetFractions(x, y, width, height, m_width, m_height);
    ApplyViewport();
}

void PCColorSurface::SetViewportAndDepth(float x, float y, float width, float height, float minDepth,
                                         float maxDepth) {
    // The depth range goes first because SetViewport ends by sending the stored values to the
    // device.
    m_viewport.SetDepth(minDepth, maxDepth);
    SetViewport(x, y, width, height);
}

void PCColorSurface::ApplyViewport() {
    PCDeviceManager* dm = GetDeviceManager();
    // SetForeground and SetFullDepthRange only change stored flags, which take effect here at the
    // next call that passes this test.
    if (!dm || !dm->Device() || dm->State() != PCDeviceManager::kStateRunning || dm->CurrentColorSurface() != this)
        return;
    gfx::Viewport vp;
    vp.x = m_viewport.x;
    vp.y = m_viewport.y;
    vp.width = m_viewport.width;
    vp.height = m_viewport.height;
    m_viewport.DepthRange(&vp.minZ, &vp.maxZ);
    dm->Device()->SetViewport(vp);
    if (PCStateManager* sm = dm->StateManager()) {
        float c[4];
        m_viewport.PixelSizeConstant(c);
        sm->SetPixelConstants(51, c, 1);
        sm->SetClipPlaneAllowed(!m_viewport.foreground);
        m_viewport.DepthRangeConstant(c);
        sm->SetPixelConstants(78, c, 1);
    }
}

}  // namespace qel
