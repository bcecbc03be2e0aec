#include "render/backend/pc_render_image.h"

namespace qel {

void PCRenderImage::ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) {
    if (offset == 0) {
        m_texture.reset();
        m_width = m_height = 0;
    }
    m_receiver.ReceiveData(data, size, offset, *this);
}

void PCRenderImage::CreateImageTexture(uint32_t width, uint32_t height, uint32_t format) {
    m_width = width;
    m_height = height;
    if (format == 0) return;  // index 4 names no format: nothing to sample
    auto* device = new (std::nothrow)
        PCDeviceTexture(width, height, format, 1, kTextureManaged, kTextureFilterLoaded);
    if (device) m_texture = std::make_unique<PCTexture>(device, 0);
}

void PCRenderImage::ReceiveTexels(const uint8_t* data, uint64_t texelOffset, uint32_t size) {
    if (m_texture && m_texture->GetDeviceTexture()) m_texture->GetDeviceTexture()->ReceiveData(data, texelOffset, size);
}

void PCRenderImage::GetUvExtent(float* u, float* v) const {
    *u = *v = 1.0f;
    const gfx::IGfxTexture* t = m_texture ? m_texture->GetD3DTexture() : nullptr;
    if (!t) return;
    const gfx::SurfaceDesc d = t->GetLevelDesc(0);
    if (d.width) *u = static_cast<float>(m_width) / static_cast<float>(d.width);
    if (d.height) *v = static_cast<float>(m_height) / static_cast<float>(d.height);
}

}  // namespace qel
