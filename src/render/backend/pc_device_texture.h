// Device textures: the graphics-device half of every texture. Each owns its
// device texture object, is re-made across device loss and re-creation
// through the device-owned resource list, and converts texel formats the
// adapter cannot sample into their substitutes. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/gfx_api.h"
#include "render/backend/formats/texel_upload.h"
#include "render/backend/pc_internal_resource.h"
#include "render/backend/pc_surface.h"

namespace qel {

class PCColorSurface;
class PCDepthSurface;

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

class PCDeviceTexture : public PCDeviceBaseTexture, public PCSurface {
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
    // Whether the global LOD bias applies to this texture (it does by default).
    void SetGlobalBiasApplies(bool on) { m_flags = on ? (m_flags | 1u) : (m_flags & ~1u); }
    // Dynamic kind: writes lock with discard (the default) or without.
    void SetLockDiscard(bool discard) { m_lockDiscard = discard; }

    uint32_t Format() const { return m_format; }
    uint32_t Kind() const { return m_kind; }
    uint32_t MipCount() const { return m_mipCount; }
    gfx::IGfxSurface* Level0Surface() const { return m_surface; }
    gfx::IGfxSurface* GetD3DSurface() const override { return m_surface; }
    // Render-target kind: its level 0 as a colour surface; depth kind: as a
    // depth surface (null for the other kinds).
    PCColorSurface* ColorSurface() const { return m_colorSurface.get(); }
    PCDepthSurface* DepthSurface() const { return m_depthSurface.get(); }
    // The kept source data (null when the device holds it).
    const uint8_t* SystemCopy() const { return m_copy.get(); }
    // The global bias added to every texture of more than one level.
    static void SetGlobalLodBias(float bias);

protected:
    TexelSourceLayout Layout() const;
    uint32_t LockFlags() const {
        return m_kind == kTextureDynamic && m_lockDiscard ? static_cast<uint32_t>(gfx::kLockDiscard) : 0u;
    }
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
    std::unique_ptr<PCColorSurface> m_colorSurface;
    std::unique_ptr<PCDepthSurface> m_depthSurface;
    bool m_formatsHeld = false;
    bool m_lockDiscard = true;
};

// A cube map: six faces of `edge` x `edge`, source data level-major (every
// face of level 0, then level 1, ...). Managed cubes keep their source data
// for the whole life of the object and upload it once it is complete.
class PCDeviceCubeTexture final : public PCDeviceBaseTexture {
public:
    static constexpr uint32_t kFaces = 6;

    // One face's level 0.
    class PCCubeMapSurface final : public PCSurface {
    public:
        ~PCCubeMapSurface() override { Set(nullptr); }
        gfx::IGfxSurface* GetD3DSurface() const override { return m_surface; }
        void Set(gfx::IGfxSurface* surface) {
            if (m_surface) m_surface->Release();
            m_surface = surface;  // the reference GetFaceSurface gave
        }

    private:
        gfx::IGfxSurface* m_surface = nullptr;
    };

    // Kinds 0, 1 and 3 (a depth cube is not made).
    PCDeviceCubeTexture(uint32_t edge, uint32_t format, uint32_t mipCount, uint32_t kind, int32_t filterLevel);
    ~PCDeviceCubeTexture() override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;
    gfx::IGfxTexture* GetD3DTexture() const override { return m_texture; }
    void Upload(const uint8_t* data) override;
    void ReceiveData(const uint8_t* data, uint64_t offset, uint32_t size) override;
    void SetFilterLevel(int32_t level) override { m_filterLevel = level; }
    uint32_t GetWidth() const override { return m_edge; }
    uint32_t GetHeight() const override { return m_edge; }

    const PCCubeMapSurface& FaceSurface(uint32_t face) const { return m_faces[face]; }
    // Render-target kind: face `face` as a colour surface (null otherwise).
    PCColorSurface* FaceColorSurface(uint32_t face) const { return m_faceColor[face].get(); }
    uint32_t Format() const { return m_format; }
    uint32_t MipCount() const { return m_mipCount; }
    const uint8_t* SystemCopy() const { return m_copy.get(); }

private:
    TexelSourceLayout Layout() const { return {m_format, m_edge, m_edge, m_mipCount, kFaces}; }
    void UploadCopy();
    void ReleaseDeviceObjects();

    uint32_t m_edge;
    uint32_t m_format;
    uint32_t m_mipCount;
    uint32_t m_kind;
    gfx::IGfxTexture* m_texture = nullptr;
    PCCubeMapSurface m_faces[kFaces];
    std::unique_ptr<PCColorSurface> m_faceColor[kFaces];
    std::unique_ptr<uint8_t[]> m_copy;
    uint64_t m_received = 0;  // highest byte of the source data written so far
    bool m_formatsHeld = false;
};

// A texture the CPU rewrites. With dynamic textures available, one dynamic
// device texture written with discard; otherwise `count` of them used in turn
// (the multi-texture mode), written without discard. One level each.
class PCDynamicTexture final : public PCDeviceBaseTexture {
public:
    PCDynamicTexture(uint32_t width, uint32_t height, uint32_t format, int32_t filterLevel, uint32_t count);
    ~PCDynamicTexture() override;

    bool OnCreateDevice() override;
    void OnDestroyDevice() override;
    gfx::IGfxTexture* GetD3DTexture() const override;
    // Writes the current texture's level 0.
    void Upload(const uint8_t* data) override;
    void ReceiveData(const uint8_t* data, uint64_t offset, uint32_t size) override;
    uint32_t GetWidth() const override { return m_width; }
    uint32_t GetHeight() const override { return m_height; }

    // Multi-texture mode: the next texture becomes current (wraps).
    void NextTexture();
    bool MultiMode() const { return !m_textures.empty(); }
    PCDeviceTexture* Current() const { return m_current; }
    uint32_t TextureCount() const { return m_count; }

private:
    uint32_t m_width, m_height, m_format, m_count;
    PCDeviceTexture* m_current = nullptr;  // owned alone, or one of m_textures
    std::vector<std::unique_ptr<PCDeviceTexture>> m_textures;
    uint32_t m_currentIndex = 0;
};

}  // namespace qel
