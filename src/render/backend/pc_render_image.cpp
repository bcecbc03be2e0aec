/*
 * Turns a streamed picture blob into a one-level texture and draws it as a tinted screen quad.
 * ReceiveData hands each chunk to the receiver together with this object as its target, through
 * which CreateImageTexture and ReceiveTexels are reached. The image's own size is kept apart from
 * the texture's so that GetUvExtent can limit the quad to the picture.
 */
#include "render/backend/pc_render_image.h"

#include <algorithm>

#include "render/backend/pc_render_device.h"

namespace qel {

PCRenderImage::PCRenderImage(PCRenderDevice* device)
    : PCExternalResource(device ? device->ExternalResourceList() : nullptr), m_device(device) {}

void PCRenderImage::Release() {
    if (m_device)
        m_device->DeferRelease(this);
    else
        delete this;
}

void PCRenderImage::ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) {
    // Offset 0 begins a new image, so the former texture and size go first and cannot show through
    // if the new header yields no texture.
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
    // A 100-wide image in a 128-wide texture gives u = 100 / 128 = 0.78125, which keeps the
    // padding off the quad.
    if (d.width) *u = static_cast<float>(m_width) / static_cast<float>(d.width);
    if (d.height) *v = static_cast<float>(m_height) / static_cast<float>(d.height);
}

namespace {
uint32_t ColorByte(float v) {
    // NaN and out-of-range channels are held to 0-255 before the conversion.
    const float scaled = v * 255.0f;
    // The negated comparison also catches NaN, which fails every ordered comparison.
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}
}  // namespace

void PCRenderImage::Draw(float x, float y, float width, float height, float depth, float red, float green,
                         float blue, float alpha, bool mode) {
    if (!m_device || !m_texture) return;
    float u, v;
    GetUvExtent(&u, &v);
    // Packed as 0xAARRGGBB: opaque red becomes 0xFFFF0000.
    const uint32_t color = ColorByte(alpha) << 24 | ColorByte(red) << 16 | ColorByte(green) << 8 | ColorByte(blue);
    QuadVertex* q = m_device->QuadVertices();
    q[0] = {x, y, depth, color, 0.0f, 0.0f, 0.0f, 0.0f};
    q[1] = {x + width, y, depth, color, u, 0.0f, 0.0f, 0.0f};
    q[2] = {x + width, y + height, depth, color, u, v, 0.0f, 0.0f};
    q[3] = {x, y + height, depth, color, 0.0f, v, 0.0f, 0.0f};
    m_device->DrawPrimitive(Matrix4{}, m_texture.get(), q, 1, mode ? 0x10010044u : 0x10010040u, 0.0f);
}

}  // namespace qel
