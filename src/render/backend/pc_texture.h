// The texture resource the rest of the engine holds: parses a streamed
// "PCD9" blob and owns the device texture made from it. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "render/backend/formats/texture_blob_receiver.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_internal_resource.h"

namespace qel {

class TextureMap : public RenderResource {
public:
    // Textures live in the engine arena: other resources refer to them by Ref32.
    static void* operator new(size_t size);
    static void operator delete(void* block);

    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    // The flags word's low three bits: wrap u, v, w (clear: clamp).
    virtual uint32_t GetAddressBits() const = 0;
    virtual void SetAddressBits(uint32_t bits) = 0;
    virtual PCDeviceBaseTexture* GetDeviceTexture() const = 0;
};

class PCBaseTexture : public TextureMap {
public:
    ~PCBaseTexture() override;
    // The submission job binds the textures of the frames it is still
    // drawing (an object's file unloading under the frame in flight): the
    // texture goes once that submission is done.
    void Release() override;
    uint32_t GetWidth() const override { return m_device ? m_device->GetWidth() : 0; }
    uint32_t GetHeight() const override { return m_device ? m_device->GetHeight() : 0; }
    uint32_t GetAddressBits() const override { return m_flags & kTextureFlagAddressMask; }
    void SetAddressBits(uint32_t bits) override {
        m_flags = static_cast<uint16_t>((m_flags & ~kTextureFlagAddressMask) | (bits & kTextureFlagAddressMask));
    }
    PCDeviceBaseTexture* GetDeviceTexture() const override { return m_device; }
    // What the state manager binds: null without a device object.
    gfx::IGfxTexture* GetD3DTexture() const { return m_device ? m_device->GetD3DTexture() : nullptr; }
    int32_t FilterLevel() const { return m_device ? m_device->FilterLevel() : 0; }
    float LodBias() const { return m_device ? m_device->GetLodBias() : 0.0f; }

protected:
    uint16_t m_flags = 0;
    PCDeviceBaseTexture* m_device = nullptr;  // owned (Destroy) unless the view of another owner
    bool m_ownsDevice = true;
};

class PCTexture : public PCBaseTexture, private ITextureBlobTarget {
public:
    PCTexture() = default;
    // Around an existing device texture (owned from here on).
    PCTexture(PCDeviceBaseTexture* device, uint16_t flags);

    // Consecutive chunks of a "PCD9" blob (see TextureBlobReceiver).
    void ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) override;
    uint8_t* GetData() override { return const_cast<uint8_t*>(m_receiver.GetData()); }
    void Resolve() override { m_receiver.Resolve(); }
    uint64_t SkippedBytes() const { return m_receiver.SkippedBytes(); }

    // A managed A8R8G8B8 texture of `mipCount` levels; wraps u and v unless `clamp`.
    void CreateBlank(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t unused, bool clamp);
    // The whole mip chain of a blank texture.
    void Upload(const uint8_t* data);

    // TextureDetail as read at each load (tests set it).
    static void SetTextureDetailOverride(int32_t detail);

private:
    void DropDeviceTexture() override;
    void CreateDeviceTexture(const TextureHeader& header) override;
    void ReceiveTexels(const uint8_t* data, uint64_t texelOffset, uint32_t size) override;

    TextureBlobReceiver m_receiver;
    TextureHeader m_blank;
};

// A texture view of another owner's device texture: releases nothing.
class PCTransientTexture : public PCBaseTexture {
public:
    PCTransientTexture() { m_ownsDevice = false; }
    void SetDeviceTexture(PCDeviceBaseTexture* device) { m_device = device; }
};

}  // namespace qel
