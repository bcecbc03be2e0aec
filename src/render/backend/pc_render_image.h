// User-interface pictures streamed from render image blobs (a 128-byte header,
// then one level of texels): a one-level managed texture and the image's own
// size (the texture may be raised to powers of two). Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "render/backend/formats/render_image_format.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_texture.h"

namespace qel {

class PCRenderDevice;

// What the user interface holds of a render image.
class IRenderImage : public RenderResource {
public:
    virtual void GetSize(uint32_t* width, uint32_t* height) const = 0;
    virtual void Draw(float x, float y, float width, float height, float depth, float red, float green, float blue,
                      float alpha, bool mode) = 0;
};

class PCRenderImage final : public IRenderImage, public PCExternalResource, private RenderImageReceiver::ITarget {
public:
    explicit PCRenderImage(PCRenderDevice* device = nullptr);
    ~PCRenderImage() override = default;

    // Consecutive chunks; offset 0 starts the image. See RenderImageReceiver.
    void ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) override;
    // With a device the image goes on its deferred-release list: a quad drawn
    // this frame still samples the texture when the frame is submitted (a
    // menu closed in the same frame lets its picture go). Without one it is
    // deleted at once.
    void Release() override;
    void GetSize(uint32_t* width, uint32_t* height) const override {
        *width = m_width;
        *height = m_height;
    }
    // Null when the header named no usable format or size.
    PCTexture* GetTexture() const { return m_texture.get(); }
    // The texture-coordinate extent of the image within its texture: below 1
    // when the texture was raised to a power of two.
    void GetUvExtent(float* u, float* v) const;
    // One screen quad from (x, y) to (x + width, y + height) at `depth`,
    // tinted by the colour (0-1 each), through the render device's primitive
    // path; `mode` picks the second of its two blends. Nothing without a
    // texture or a device.
    void Draw(float x, float y, float width, float height, float depth, float red, float green, float blue,
              float alpha, bool mode) override;

private:
    void CreateImageTexture(uint32_t width, uint32_t height, uint32_t format) override;
    void ReceiveTexels(const uint8_t* data, uint64_t texelOffset, uint32_t size) override;

    PCRenderDevice* m_device;
    RenderImageReceiver m_receiver;
    std::unique_ptr<PCTexture> m_texture;
    uint32_t m_width = 0, m_height = 0;
};

}  // namespace qel
