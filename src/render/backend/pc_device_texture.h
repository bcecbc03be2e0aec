// Device textures: the graphics-device half of every texture. Each owns its
// device texture object, is re-made across device loss and re-creation
// through the device-owned resource list, and converts texel formats the
// adapter cannot sample into their substitutes. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/gfx/gfx_api.h"
#include "render/backend/formats/texel_upload.h"
#include "render/backend/pc_internal_resource.h"

namespace qel {

// Usage kinds of a device texture.
enum DeviceTextureKind : uint32_t {
    kTextureManaged = 0,
    kTextureRenderTarget = 1,
    kTextureDepth = 2,
    kTextureDynamic = 3,
};

// Filter levels textures ask for.
constexpr int32_t kTextureFilterLoaded = 18;  // anisotropic, degree 16
constexpr int32_t kTextureFilterBuffer = 1;   // bilinear

class PCDeviceBaseTexture : public PCInternalResource {
public:
    // Deletes the object (buffer textures drop a reference instead).
    virtual void Destroy() { delete this; }
    virtual gfx::IGfxTexture* GetD3DTexture() const = 0;
    // The whole source data (every level, and face).
    virtual void Upload(const uint8_t* data) = 0;
    // Bytes at `offset` of the source data; bytes past its end are ignored.
    virtual void ReceiveData(const uint8_t* data, uint64_t offset, uint32_t size) = 0;
    virtual float GetLodBias() const { return 0.0f; }
    virtual void SetFilterLevel(int32_t level) { m_filterLevel = level; }
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    int32_t FilterLevel() const { return m_filterLevel; }

protected:
    int32_t m_filterLevel = kTextureFilterLoaded;
};

class PCDeviceTexture : public PCDeviceBaseTexture {
public:
    PCDeviceTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t mipCount, uint32_t kind,
                    int32_t filterLevel);
    ~PCDeviceTexture() override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;

    gfx::IGfxTexture* GetD3DTexture() const override { return m_texture; }
    void Upload(const uint8_t* data) override;
    void ReceiveData(const uint8_t* data, uint64_t offset, uint32_t size) override;
    float GetLodBias() const override;
    void SetFilterLevel(int32_t level) override;
    // The size the source data has (the device texture may be larger).
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }
    virtual void AddRef() {}

    uint32_t Format() const { return m_format; }
    uint32_t Kind() const { return m_kind; }
    uint32_t MipCount() const { return m_mipCount; }
    gfx::IGfxSurface* Level0Surface() const { return m_surface; }
    // The kept source data (null when the device holds it).
    const uint8_t* SystemCopy() const { return m_copy.get(); }
    // The global bias added to every texture of more than one level.
    static void SetGlobalLodBias(float bias);

protected:
    TexelSourceLayout Layout() const;
    bool KeepCopy();
    void UploadRange(const uint8_t* data, uint64_t offset, uint64_t size);
    void UploadFromCopy(uint64_t offset, uint64_t size);
    void ReadBack();
    void ReleaseDeviceObjects();

    uint32_t m_flags = 1;  // bit 0: the global bias applies
    uint32_t m_width, m_height;
    uint32_t m_format;
    uint32_t m_mipCount;
    float m_lodBias = 0.0f;
    uint32_t m_kind;
    std::unique_ptr<uint8_t[]> m_copy;
    gfx::IGfxSurface* m_surface = nullptr;
    gfx::IGfxTexture* m_texture = nullptr;
    bool m_formatsHeld = false;
};

}  // namespace qel
