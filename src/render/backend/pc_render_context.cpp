/*
 * Builds the surfaces a scene without a render target draws into and tears them down with the
 * device. Build wraps the back buffer, then creates either a depth texture that is the depth
 * buffer itself or a separate depth surface plus a colour texture for encoded depth. A failed
 * Build is undone by ReleaseParts, so the parts are either all there or all gone. Resize goes
 * through the same two steps, and the wrappers keep their addresses while the textures behind them
 * change.
 */
#include "render/backend/pc_render_context.h"

#include "core/debug/debug_channels.h"
#include "render/backend/buffer_texture_pool.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_state_manager.h"

namespace qel {

namespace {
bool DeviceUsable(const PCDeviceManager* dm) {
    return dm && dm->Device() && dm->State() == PCDeviceManager::kStateRunning;
}
}  // namespace

PCRenderContext::PCRenderContext(void* window, uint32_t width, uint32_t height, uint32_t surfaceFlags)
    : m_width(width), m_height(height), m_surfaceFlags(surfaceFlags), m_window(window) {
    CreateIfDeviceReady();
}

PCRenderContext::~PCRenderContext() { OnDestroyDevice(); }

// The colour surface doubles as the mark that the parts exist, so a second call for the same
// device builds nothing. Build can stop halfway, and without ReleaseParts that mark would stay set
// over a half-made context.
bool PCRenderContext::OnCreateDevice() {
    m_frameReady = false;
    if (m_colorSurface) return true;
    if (Build()) return true;
    ReleaseParts();
    return false;
}

bool PCRenderContext::Build() {
    PCDeviceManager* dm = GetDeviceManager();
    if (!DeviceUsable(dm)) return false;
    gfx::IGfxSurface* backBuffer = nullptr;
    if (!gfx::Succeeded(dm->Device()->GetBackBuffer(&backBuffer)) || !backBuffer) return false;
    const gfx::SurfaceDesc desc = backBuffer->GetDesc();
    // A size of 0 is replaced once and kept, so a context built again later keeps this size even
    // if the back buffer has changed. The colour surface below still takes the back buffer's own
    // size.
    if (m_width == 0) m_width = desc.width ? desc.width : 1;
    if (m_height == 0) m_height = desc.height ? desc.height : 1;

    m_colorSurface = std::make_unique<PCColorSurface>(desc.width, desc.height, false, PCColorSurface::kOwnerSupplied,
                                                      desc.format);
    m_colorSurface->SetSurface(backBuffer);
    backBuffer->Release();
    m_colorSurface->OnCreateDevice();
    if (!DeviceUsable(dm)) return false;

    const PCDeviceManager::Adapter* adapter = dm->CurrentAdapter();
    const uint32_t readable = adapter ? adapter->readableDepthFormat : 0;
    const bool multisampled = dm->PresentParameters().multiSampleType != 0;
    if (readable == 0 || multisampled) {
        // Depth is drawn into a surface of its own and written encoded as
        // colour into an A8R8G8B8 texture.
        m_ownDepthSurface = std::make_unique<PCDepthSurface>(m_width, m_height, multisampled);
        if (!m_ownDepthSurface->OnCreateDevice() || !DeviceUsable(dm)) return false;
        m_depthSurface = m_ownDepthSurface.get();
        m_depthTexture = std::make_unique<PCDeviceTexture>(m_width, m_height, gfx::kFmtA8R8G8B8, 1,
                                                           kTextureRenderTarget, 0);
        if (!m_depthTexture->OnCreateDevice() || !DeviceUsable(dm)) return false;
        if (multisampled) {
            m_resolveSurface = std::make_unique<PCColorSurface>(m_width, m_height, false, PCColorSurface::kOwnTarget,
                                                                gfx::kFmtA8R8G8B8);
            if (!m_resolveSurface->OnCreateDevice() || !DeviceUsable(dm)) return false;
        }
        m_readableDepthFormat = readable == gfx::kFmtRAWZ ? static_cast<uint32_t>(gfx::kFmtRAWZ) : 0u;
        m_depthIsTexture = false;
    } else {
        m_depthTexture = std::make_unique<PCDeviceTexture>(m_width, m_height, readable, 1, kTextureDepth, 0);
        if (!m_depthTexture->OnCreateDevice() || !DeviceUsable(dm)) return false;
        m_depthSurface = m_depthTexture->DepthSurface();
        m_depthIsTexture = true;
        m_readableDepthFormat = readable;
    }
    m_depthWrapper.SetDeviceTexture(m_depthTexture.get());
    // The encoded weights are 255/256, 255/65536 and 255/16777216: a red byte of 128 with green
    // and blue at 0 samples as 128/255 and gives 128/256 = 0.5. Only a depth texture in the INTZ
    // format gets the other vector.
    const float* decode =
        m_depthIsTexture && m_readableDepthFormat == gfx::kFmtINTZ ? kDepthDecodeIntz : kDepthDecodeEncoded;
    for (int i = 0; i < 4; ++i) m_depthDecode[i] = decode[i];
    if (PCStateManager* sm = dm->StateManager()) sm->SetPixelConstants(3, m_depthDecode, 1);
    return true;
}

// Borrowed pointers are cleared before their owners go: m_depthSurface may belong to the depth
// texture, and both wrappers refer to textures released here.
void PCRenderContext::ReleaseParts() {
    ReleaseSceneColorTexture();
    m_resolveSurface.reset();
    m_depthSurface = nullptr;
    m_ownDepthSurface.reset();
    m_depthWrapper.SetDeviceTexture(nullptr);
    m_colorWrapper.SetDeviceTexture(nullptr);
    m_depthTexture.reset();
    m_colorSurface.reset();
    m_depthIsTexture = false;
}

void PCRenderContext::OnDestroyDevice() {
    PCDeviceManager* dm = GetDeviceManager();
    if (dm && dm->CurrentRenderContext() == this) dm->ForgetBinding();
    ReleaseParts();
}

void PCRenderContext::Resize(uint32_t width, uint32_t height) {
    if (width == 0) width = 1;
    if (height == 0) height = 1;
    if (width == m_width && height == m_height) return;
    PCDeviceManager* dm = GetDeviceManager();
    if (dm) dm->WaitForSubmission();
    if (dm && dm->CurrentRenderContext() == this) dm->ForgetBinding();
    OnDestroyDevice();
    // Stored even when no device is usable, so that the next OnCreateDevice builds at the new
    // size.
    m_width = width;
    m_height = height;
    if (DeviceUsable(dm)) OnCreateDevice();
}

bool PCRenderContext::Present(const gfx::Rect*, const gfx::Rect*, void*) {
    PCDeviceManager* dm = GetDeviceManager();
    if (!DeviceUsable(dm) || !m_colorSurface) return false;
    return gfx::Succeeded(dm->Device()->Present());
}

PCColorSurface* PCRenderContext::GetDepthCopySurface() const {
    if (m_resolveSurface) return m_resolveSurface.get();
    return m_depthTexture ? m_depthTexture->ColorSurface() : nullptr;
}

void PCRenderContext::CopyDepthCopyToTexture() {
    if (!m_resolveSurface || !m_depthTexture) return;
    if (PCDeviceManager* dm = GetDeviceManager())
        dm->StretchRect(m_resolveSurface.get(), nullptr, m_depthTexture.get(), nullptr, false);
}

// Each call overwrites the one copy and returns the same wrapper, so an earlier picture is gone
// after the next call. The texture is kept until ReleaseSceneColorTexture, which the device also
// calls before it clears the pool the texture came from.
PCBaseTexture* PCRenderContext::GetSceneColorTexture() {
    if (!m_sceneColor) {
        BufferTexturePool& pool = GetRenderDevice().BufferTextures();
        m_sceneColor = pool.AcquireBufferTexture(pool.Width(), pool.Height(), gfx::kFmtA8R8G8B8, kTextureRenderTarget);
        m_colorWrapper.SetDeviceTexture(m_sceneColor);
    }
    if (PCDeviceManager* dm = GetDeviceManager())
        dm->StretchRect(m_colorSurface.get(), nullptr, m_sceneColor, nullptr, true);
    return &m_colorWrapper;
}

void PCRenderContext::ReleaseSceneColorTexture() {
    if (m_sceneColor) m_sceneColor->Destroy();
    m_sceneColor = nullptr;
    m_colorWrapper.SetDeviceTexture(nullptr);
}

}  // namespace qel
