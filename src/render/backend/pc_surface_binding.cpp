// The device manager's binding of colour and depth surfaces.
#include <algorithm>

#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_context.h"

namespace qel {

// Skips the device call when the device surface is already bound; the viewport is then not applied
// again either. A null surface is refused and leaves the binding unchanged.
bool PCDeviceManager::SetColorSurface(PCColorSurface* surface) {
    if (!surface || !m_device) return false;
    gfx::IGfxSurface* d3d = surface->GetD3DSurface();
    if (d3d && d3d == m_boundColorDevice) {
        // Another wrapper may share the same device surface, so the wrapper is recorded even
        // though nothing is sent.
        m_boundColor = surface;
        return true;
    }
    const bool ok = d3d && gfx::Succeeded(m_device->SetRenderTarget(0, d3d));
    m_boundColor = surface;
    // On failure the wrapper is kept but the device pointer is cleared, so the next call for this
    // surface tries again instead of taking the early return.
    m_boundColorDevice = ok ? d3d : nullptr;
    // Comes after the target is set, because setting a render target in Direct3D 9 resets the
    // viewport to the full target.
    surface->ApplyViewport();
    return ok;
}

// Unlike colour, a null surface is valid here and unbinds depth.
bool PCDeviceManager::SetDepthSurface(PCDepthSurface* surface) {
    if (!m_device) return false;
    gfx::IGfxSurface* d3d = surface ? surface->GetD3DSurface() : nullptr;
    if (surface && d3d && d3d == m_boundDepthDevice) {
        m_boundDepth = surface;
        return true;
    }
    // A surface with no device object must not reach the call below, where null would unbind the
    // device's depth buffer.
    if (surface && !d3d) {
        m_boundDepth = surface;
        m_boundDepthDevice = nullptr;
        return false;
    }
    const bool ok = gfx::Succeeded(m_device->SetDepthStencilSurface(d3d));
    m_boundDepth = surface;
    m_boundDepthDevice = ok ? d3d : nullptr;
    return ok;
}

// Both surfaces are tried even if colour fails. The context is remembered for the two Restore
// methods; a null one is recorded but leaves the surfaces bound.
bool PCDeviceManager::SetRenderContext(PCRenderContext* context) {
    m_boundContext = context;
    if (!context) return false;
    const bool color = SetColorSurface(context->ColorSurface());
    const bool depth = SetDepthSurface(context->DepthSurface());
    return color && depth;
}

void PCDeviceManager::PushColorSurface(PCColorSurface* surface) {
    // The old surface is saved even when it is null or the new one fails to bind, so each push
    // needs its pop.
    m_colorSurfaceStack.push_back(m_boundColor);
    SetColorSurface(surface);
}

bool PCDeviceManager::PopColorSurface() {
    if (m_colorSurfaceStack.empty()) return false;
    PCColorSurface* surface = m_colorSurfaceStack.back();
    m_colorSurfaceStack.pop_back();
    // A null entry leaves the present target bound, but it still counts as popped.
    if (surface) SetColorSurface(surface);
    return true;
}

void PCDeviceManager::PushDepthSurface(PCDepthSurface* surface) {
    m_depthSurfaceStack.push_back(m_boundDepth);
    SetDepthSurface(surface);
}

void PCDeviceManager::PopSurfaces() {
    PopColorSurface();
    if (m_depthSurfaceStack.empty()) return;
    PCDepthSurface* surface = m_depthSurfaceStack.back();
    m_depthSurfaceStack.pop_back();
    // Null is passed on here, so depth goes back to unbound if it was unbound at the push.
    SetDepthSurface(surface);
}

void PCDeviceManager::RestoreContextColorSurface() {
    if (m_boundContext) SetColorSurface(m_boundContext->ColorSurface());
}

void PCDeviceManager::RestoreContextDepthSurface() {
    if (m_boundContext) SetDepthSurface(m_boundContext->DepthSurface());
}

// Clears the records without touching the device or the stacks, so the next set call goes to the
// device.
void PCDeviceManager::ForgetBinding() {
    m_boundContext = nullptr;
    m_boundColor = nullptr;
    m_boundColorDevice = nullptr;
    m_boundDepth = nullptr;
    m_boundDepthDevice = nullptr;
}

void PCDeviceManager::ForgetSurface(const PCSurface* surface) {
    if (!surface) return;
    // The device pointer is cleared too; otherwise a new surface made at the same address would
    // pass for already bound.
    if (static_cast<const PCSurface*>(m_boundColor) == surface) {
        m_boundColor = nullptr;
        m_boundColorDevice = nullptr;
    }
    if (static_cast<const PCSurface*>(m_boundDepth) == surface) {
        m_boundDepth = nullptr;
        m_boundDepthDevice = nullptr;
    }
    // A stacked surface that is gone is popped as nothing.
    for (PCColorSurface*& s : m_colorSurfaceStack)
        if (static_cast<const PCSurface*>(s) == surface) s = nullptr;
    for (PCDepthSurface*& s : m_depthSurfaceStack)
        if (static_cast<const PCSurface*>(s) == surface) s = nullptr;
}

// Judged by the adapter's depth format, not by the bound surface's own.
bool PCDeviceManager::HasStencil() const {
    if (!m_boundDepth) return false;
    const Adapter* adapter = CurrentAdapter();
    if (!adapter) return false;
    switch (adapter->depthFormat) {
        case gfx::kFmtD15S1: case gfx::kFmtD24S8: case gfx::kFmtD24X4S4: case gfx::kFmtD24FS8: return true;
        default: return false;
    }
}

void PCDeviceManager::Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil) {
    if (!m_device) return;
    // Direct3D 9 fails the whole clear when it names a buffer that isn't there. Colour, depth and
    // stencil with no depth surface bound is cut down to colour.
    if (!m_boundDepth) flags &= ~static_cast<uint32_t>(gfx::kClearZBuffer | gfx::kClearStencil);
    if (!HasStencil()) flags &= ~static_cast<uint32_t>(gfx::kClearStencil);
    if (flags) m_device->Clear(flags, color, depth, stencil);
}

void PCDeviceManager::StretchRect(PCSurface* source, const gfx::Rect* sourceRect, PCSurface* destination,
                                  const gfx::Rect* destinationRect, bool filtered) {
    if (!m_device || !source || !destination) return;
    gfx::IGfxSurface* src = source->GetD3DSurface();
    gfx::IGfxSurface* dst = destination->GetD3DSurface();
    if (!src || !dst) return;
    const Adapter* adapter = CurrentAdapter();
    // Filter 0 is used when no filtering is asked for or no adapter is known.
    const uint32_t filter = filtered && adapter ? adapter->stretchFilter : 0;
    m_device->StretchRect(src, sourceRect, dst, destinationRect, filter);
}

}  // namespace qel
