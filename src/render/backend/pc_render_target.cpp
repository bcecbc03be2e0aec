/*
 * Fills a target's colour and depth slots from the device's buffer texture pool and makes them the
 * bound surfaces. Whether textures are held is the state the paths share: AcquireTextures does
 * nothing while they are, and GiveBackTextures clears it, so a target can go through the cycle
 * repeatedly. Pixel sizes are worked out at each acquire, which lets a percentage target follow
 * the render context's size. BindRenderTarget is the entry for drawing and acquires on demand for
 * non-persistent targets.
 */
#include "render/backend/pc_render_target.h"

#include "render/backend/buffer_texture_pool.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_context.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/surface_viewport.h"

namespace qel {

PCBaseRenderTarget::PCBaseRenderTarget(PCRenderDevice* device, uint32_t width, uint32_t height, uint32_t flags)
    : m_device(device), m_width(width), m_height(height), m_flags(flags) {
    // Size and flags come from the initialiser list, so AcquireTextures can already use them. If
    // the device is not running, the target stays listed but holds no textures.
    if (m_flags & kRenderTargetPersistent) {
        m_device->RegisterTarget(this);
        m_listed = true;
        AcquireTextures();
    }
}

PCBaseRenderTarget::~PCBaseRenderTarget() {
    // Both links from the device to this object end here: ReleaseTextures unlists a persistent
    // target, and ForgetFrameTarget covers the frame's list, which would otherwise keep a pointer
    // to freed memory.
    ReleaseTextures();
    m_device->ForgetFrameTarget(this);
}

PCRenderTarget::PCRenderTarget(PCRenderDevice* device, uint32_t width, uint32_t height, uint32_t flags)
    : PCBaseRenderTarget(device, width, height, flags), PCExternalResource(device->ExternalResourceList()) {}

void PCRenderTarget::Release() { m_device->DeferRelease(this); }

uint32_t PCBaseRenderTarget::GetWidth() const {
    const PCRenderContext* context = m_device->ContextInUse();
    return RenderTargetExtent(m_width, context ? context->Width() : 0, (m_flags & kRenderTargetPercent) != 0);
}

uint32_t PCBaseRenderTarget::GetHeight() const {
    const PCRenderContext* context = m_device->ContextInUse();
    return RenderTargetExtent(m_height, context ? context->Height() : 0, (m_flags & kRenderTargetPercent) != 0);
}

PCColorSurface* PCBaseRenderTarget::GetColorSurface() const {
    return (m_flags & kRenderTargetColor) && m_color ? m_color->ColorSurface() : nullptr;
}

PCBaseTexture* PCBaseRenderTarget::GetColorTexture() {
    return (m_flags & kRenderTargetColor) ? &m_colorView : nullptr;
}

PCDepthSurface* PCBaseRenderTarget::GetDepthSurface() const {
    return (m_flags & kRenderTargetDepth) ? m_depthSurface : nullptr;
}

PCBaseTexture* PCBaseRenderTarget::GetDepthTexture() {
    return (m_flags & kRenderTargetDepth) ? &m_depthView : nullptr;
}

PCRenderColorSurface* PCBaseRenderTarget::GetColorSurfaceView() {
    return (m_flags & kRenderTargetColor) ? &m_colorSurfaceView : nullptr;
}

PCRenderDepthSurface* PCBaseRenderTarget::GetDepthSurfaceView() {
    return (m_flags & kRenderTargetDepth) ? &m_depthSurfaceView : nullptr;
}

void PCBaseRenderTarget::AcquireTextures() {
    // A second acquire would overwrite the pointers to textures already held, and those could no
    // longer be given back.
    if (HoldsTextures()) return;
    BufferTexturePool& pool = m_device->BufferTextures();
    const uint32_t w = GetWidth(), h = GetHeight();
    if (m_flags & kRenderTargetColor) {
        m_color = pool.AcquireBufferTexture(w, h, gfx::kFmtA8R8G8B8, kTextureRenderTarget);
        m_color->SetFilterLevel(1);
        m_colorView.SetDeviceTexture(m_color);
    }
    if (m_flags & kRenderTargetDepth) {
        const PCRenderContext* context = m_device->ContextInUse();
        const uint32_t depthFormat = context ? context->ReadableDepthFormat() : 0;
        // Format 0, also the result without a context, selects the fallback: a colour-format
        // texture stands behind the depth view, and a separate depth surface of the same size is
        // drawn with.
        if (depthFormat) {
            m_depth = pool.AcquireBufferTexture(w, h, depthFormat, kTextureDepth);
            m_depthSurface = m_depth->DepthSurface();
        } else {
            m_depth = pool.AcquireBufferTexture(w, h, gfx::kFmtA8R8G8B8, kTextureRenderTarget);
            m_depthSurface = pool.AcquireDepthSurface(w, h);
            m_depthFromPool = true;
        }
        m_depth->SetFilterLevel(0);
        m_depthView.SetDeviceTexture(m_depth);
    } else {
        // Without the depth flag the target still needs a surface to depth-test against;
        // GetDepthSurface answers null for it, but TargetDepthSurface hands it out for binding.
        m_depthSurface = pool.AcquireDepthSurface(w, h);
    }
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || dm->State() != PCDeviceManager::kStateRunning) GiveBackTextures();
}

void PCBaseRenderTarget::GiveBackTextures() {
    m_colorView.SetDeviceTexture(nullptr);
    m_depthView.SetDeviceTexture(nullptr);
    // The views were emptied first, so neither is left naming a destroyed texture. The depth
    // surface is just dropped, since it came from the depth texture or the pool.
    if (m_color) m_color->Destroy();
    if (m_depth) m_depth->Destroy();
    m_color = m_depth = nullptr;
    m_depthSurface = nullptr;
    m_depthFromPool = false;
}

void PCBaseRenderTarget::ReleaseTextures() {
    GiveBackTextures();
    if (m_listed) {
        m_device->UnregisterTarget(this);
        m_listed = false;
    }
}

void BindRenderTarget(PCRenderDevice* device, PCBaseRenderTarget* target) {
    if (!target || !(target->Flags() & kRenderTargetColor)) return;
    if (!(target->Flags() & kRenderTargetPersistent) && !target->HoldsTextures()) {
        target->AcquireTextures();
        device->AddFrameTarget(target);
    }
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm) return;
    if (PCColorSurface* color = target->ColorBuffer() ? target->ColorBuffer()->ColorSurface() : nullptr)
        dm->SetColorSurface(color);
    PCDepthSurface* depth = target->TargetDepthSurface();
    dm->SetDepthSurface(depth);
}

}  // namespace qel
