/*
 * Builds a shadow-map texture together with the colour and depth surfaces needed to draw into it.
 * In depth-texture mode the texture supplies the depth surface and the light manager lends the
 * colour surface; otherwise the roles swap. Creation fails as a whole unless the texture and both
 * surfaces are there. The raw pointer owns the texture until the sampled view takes it over at the
 * end of creation, and release follows whichever owner it finds.
 */
#include "render/backend/pc_shadow_map.h"

#include <new>

#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_light_manager.h"

namespace qel {

PCShadowMap::PCShadowMap(PCLightManager* manager, uint32_t width, uint32_t height)
    : m_width(width), m_height(height), m_manager(manager) {}

PCShadowMap::~PCShadowMap() { ReleaseDeviceObjects(); }

bool PCShadowMap::CreateDeviceObjects() {
    // A second call while the texture exists changes nothing and reports success.
    if (m_texture) return true;
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || !dm->Device() || !m_manager) return false;
    if (m_manager->DepthTextureMode()) {
        m_colorSurface = m_manager->GetShadowColorSurface(m_width, m_height);
        m_texture = new (std::nothrow) PCDeviceTexture(m_width, m_height, m_manager->ShadowDepthFormat(), 1, kTextureDepth,
                                                       kTextureFilterBuffer);
        if (m_texture) {
            m_texture->SetGlobalBiasApplies(false);
            m_depthSurface = m_texture->DepthSurface();
        }
    } else {
        m_depthSurface = m_manager->GetShadowDepthSurface(m_width, m_height);
        m_texture = new (std::nothrow) PCDeviceTexture(m_width, m_height, m_manager->ShadowColorFormat(), 1,
                                                       kTextureRenderTarget, 0);
        if (m_texture) m_colorSurface = m_texture->ColorSurface();
    }
    // Inside the device manager's walk the texture is made when the walk
    // reaches it; otherwise it had to be made just now.
    const bool made = m_texture && (dm->IsCreatingAttachedResources() || m_texture->GetD3DTexture());
    if (!made || !m_colorSurface || !m_depthSurface) {
        ReleaseDeviceObjects();
        return false;
    }
    m_sampled.reset(new PCTexture(m_texture, 0));
    m_colorSurface->SetFullDepthRange(true);
    if (dm->CurrentColorSurface() == m_colorSurface) m_colorSurface->ApplyViewport();
    return true;
}

void PCShadowMap::ReleaseDeviceObjects() {
    m_colorSurface = nullptr;
    m_depthSurface = nullptr;
    if (m_sampled) {
        m_sampled.reset();  // destroys the texture it holds
        m_texture = nullptr;
    }
    // Reached with a texture when creation failed before the view took ownership. The member is
    // cleared before Destroy, so a nested release would find nothing left to free.
    if (m_texture) {
        PCDeviceTexture* texture = m_texture;
        m_texture = nullptr;
        texture->Destroy();
    }
}

}  // namespace qel
