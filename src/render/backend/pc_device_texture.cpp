/*
 * Makes the renderer's 2D, cube and dynamic textures, fills them with texels and carries the
 * objects across the loss of the device. Constructors only record size, format and kind;
 * OnCreateDevice turns these into device objects using the device manager's current settings and
 * adapter capabilities, and OnDestroyDevice drops them again. Texels arrive whole through Upload
 * or in pieces through ReceiveData. A 2D texture sends them straight to the device when its format
 * needs no substitute, and otherwise goes through a copy in system memory; a cube map goes through
 * such a copy in both cases. A dynamic texture owns one or several 2D textures and forwards to the
 * current one.
 */
#include "render/backend/pc_device_texture.h"

#include <algorithm>
#include <cstring>

#include "core/debug/debug_channels.h"
#include "render/backend/formats/pixel_format.h"
#include "render/backend/formats/texture_format.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_depth_surface.h"
#include "render/backend/pc_device_manager.h"

namespace qel {

namespace {

// Shared by the 2D textures and read at each GetLodBias call, so a change takes effect without
// touching any texture.
float s_globalLodBias = 0.0f;

bool IsPow2(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
// Smallest power of two not below v: 100 gives 128, 64 stays 64, and 0 gives 1.
uint32_t NextPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Callback for AcquireTextureFormats. The context must be the PCDeviceManager passed beside it, as
// the cast is unchecked.
bool QueryTextureFormat(uint32_t format, void* context) {
    return static_cast<PCDeviceManager*>(context)->CheckFormatSupport(format, gfx::kRtypeTexture, 0);
}

// The levels of a device texture, locked through the graphics layer.
class DeviceLevels final : public ITexelLevelAccess {
public:
    DeviceLevels(gfx::IGfxTexture* texture, uint32_t flags) : m_texture(texture), m_flags(flags) {}
    bool LockLevel(uint32_t face, uint32_t level, LockedTexelLevel* locked) override {
        // The source layout can name more levels than the device texture has, because
        // OnCreateDevice makes a single level on an adapter without mipmaps. Refusing here keeps
        // such levels from being locked.
        if (level >= m_texture->GetLevelCount()) return false;
        gfx::LockedRect rect;
        if (!gfx::Succeeded(m_texture->LockFaceRect(face, level, rect, m_flags)) || rect.pitch <= 0) return false;
        const gfx::SurfaceDesc desc = m_texture->GetLevelDesc(level);
        // Block-compressed formats have one pitch per row of 4x4 blocks, so a height of 64 gives
        // 16 rows and a height of 2 still gives 1. The size reported below is the pitch times
        // these rows, padding included.
        const uint32_t rows = IsDxtFormat(desc.format) ? (desc.height + 3) / 4 : desc.height;
        locked->bits = static_cast<uint8_t*>(rect.bits);
        locked->pitch = static_cast<uint32_t>(rect.pitch);
        locked->size = static_cast<uint64_t>(rect.pitch) * rows;
        return true;
    }
    void UnlockLevel(uint32_t face, uint32_t level) override { m_texture->UnlockFaceRect(face, level); }

private:
    gfx::IGfxTexture* m_texture;
    uint32_t m_flags;
};

// Usage and pool of a device texture by kind: kinds 1-3 live in the default
// pool, everything else is managed.
void UsageAndPool(uint32_t kind, uint32_t* usage, uint32_t* pool) {
    *usage = 0;
    *pool = gfx::kPoolManaged;
    // The range test relies on the render target, depth and dynamic kinds being adjacent values,
    // with dynamic the last. A new kind placed between them would silently get dynamic usage.
    if (kind < kTextureRenderTarget || kind > kTextureDynamic) return;
    *usage = kind == kTextureRenderTarget ? gfx::kUsageRenderTarget
             : kind == kTextureDepth      ? gfx::kUsageDepthStencil
                                          : gfx::kUsageDynamic;
    *pool = gfx::kPoolDefault;
}

}  // namespace

void PCDeviceTexture::SetGlobalLodBias(float bias) { s_globalLodBias = bias; }

PCDeviceTexture::PCDeviceTexture(uint32_t width, uint32_t height, uint32_t format, uint32_t mipCount, uint32_t kind,
                                 int32_t filterLevel)
    : m_width(width), m_height(height), m_format(format), m_mipCount(mipCount == 0 ? 1 : mipCount), m_kind(kind) {
    m_filterLevel = filterLevel;
    // Overrides the count taken in the initializer list: targets have just the one level that is
    // shared with their surface object.
    if (kind == kTextureRenderTarget || kind == kTextureDepth) m_mipCount = 1;
    // The surface objects are listed after the texture, so a device walk
    // makes the texture (which hands them their surface) first.
    if (kind == kTextureRenderTarget)
        m_colorSurface = std::make_unique<PCColorSurface>(width, height, false, PCColorSurface::kTextureLevel, format);
    if (kind == kTextureDepth) m_depthSurface = std::make_unique<PCDepthSurface>(width, height, false, this);
    // Comes last because device creation reads the level count, filter level and surface objects
    // set above.
    CreateIfDeviceReady();
}

PCDeviceTexture::~PCDeviceTexture() {
    m_copy.reset();  // nothing to keep: no read-back on the way out
    ReleaseDeviceObjects();
}

// Describes the texels as the caller supplies them, not as the device holds them. Offsets into the
// copy and into arriving chunks therefore stay the same when the device texture is rounded up in
// size or has fewer levels.
TexelSourceLayout PCDeviceTexture::Layout() const { return {m_format, m_width, m_height, m_mipCount, 1}; }

// Can be called repeatedly: a texture already made returns true untouched, and a missing manager
// or device returns false without reporting a failure. Only a refused CreateTexture goes through
// FailDevice.
bool PCDeviceTexture::OnCreateDevice() {
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || !dm->Device() || m_texture) return m_texture != nullptr;
    const PCDeviceManager::Settings& settings = dm->CurrentSettings();
    // The flag pairs one acquire with one release per texture. It stays set when CreateTexture
    // fails below, so a second attempt does not acquire again, and ReleaseDeviceObjects gives the
    // formats back.
    if (!m_formatsHeld) {
        AcquireTextureFormats({settings.disable32BitTextures != 0, settings.disableHardwareDXTC != 0},
                              &QueryTextureFormat, dm);
        m_formatsHeld = true;
    }
    const PCDeviceManager::Adapter* adapter = dm->CurrentAdapter();
    const uint32_t caps = adapter ? adapter->capabilityFlags : 0;
    uint32_t width = m_width, height = m_height;
    // Both sides are rounded up even if only one needs it, so 100x64 becomes 128x64. Render
    // targets and depth textures keep their exact size, which their surface objects were built
    // with.
    if ((!IsPow2(width) || !IsPow2(height)) &&
        (settings.disableNonPow2Textures || !(caps & PCDeviceManager::kCapsNonPow2)) && m_kind != kTextureRenderTarget &&
        m_kind != kTextureDepth) {
        width = NextPow2(width);
        height = NextPow2(height);
    }
    const uint32_t levels = (caps & PCDeviceManager::kCapsMipmaps) ? m_mipCount : 1;
    uint32_t usage, pool;
    UsageAndPool(m_kind, &usage, &pool);
    uint32_t format = DeviceTextureFormat(m_format);
    // Format 0 on a default-pool texture stands for the adapter's back buffer format. A managed
    // texture passes its format on unchanged.
    if (pool == gfx::kPoolDefault && format == 0 && adapter) format = adapter->backBufferFormat;
    if (!gfx::Succeeded(dm->Device()->CreateTexture(width, height, levels, usage, format, pool, &m_texture))) {
        // A null pointer is how the rest of the class knows there is no device texture, so it must
        // not keep whatever the failed call left.
        m_texture = nullptr;
        FailDevice();
        return false;
    }
    // This reference is held in m_surface until ReleaseDeviceObjects; the surface objects below
    // are handed the same pointer.
    m_texture->GetSurfaceLevel(0, &m_surface);
    if (m_colorSurface) {
        m_colorSurface->SetSurface(m_surface);
        m_colorSurface->OnCreateDevice();  // its viewport covers the surface
    }
    if (m_depthSurface) m_depthSurface->SetSurface(m_surface);
    // The copy holds either data that came before there was a device or what ReadBack saved from
    // the last one. A substituted format keeps it after the upload, since later chunks are
    // converted from it.
    if (m_kind == kTextureManaged && m_copy) {
        if (TextureSubstitute(m_format) == nullptr) {
            // The managed pool keeps the texels from here on.
            UploadRange(m_copy.get(), 0, Layout().TotalSize());
            m_copy.reset();
        } else {
            UploadFromCopy(0, Layout().TotalSize());
        }
    }
    // Run again now that there is a surface whose real format can be checked.
    SetFilterLevel(m_filterLevel);
    return true;
}

// Copies the device texels into a new m_copy laid out as Layout() describes, with rows packed
// tightly. The texture must exist. When the format has no known texel size or memory runs out,
// m_copy stays empty and the texels are not carried over.
void PCDeviceTexture::ReadBack() {
    if (IsDxtFormat(m_format) ? false : GetPixelFormatInfo(m_format).bytesPerTexel == 0) return;
    const TexelSourceLayout layout = Layout();
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[layout.TotalSize()]);
    if (!copy) return;
    // Levels that the device lacks or that cannot be locked are left as zeros instead of random
    // memory.
    std::memset(copy.get(), 0, layout.TotalSize());
    uint64_t at = 0;
    // The device texture may have been made with fewer levels than were asked for.
    const uint32_t levels = std::min(m_mipCount, m_texture->GetLevelCount());
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = TextureLevelExtent(m_width, level), h = TextureLevelExtent(m_height, level);
        const uint32_t block = DxtBlockBytes(m_format);
        // Row size in the packed copy. For a 10x10 level, 8-byte blocks give 3 blocks or 24 bytes
        // in each of 3 rows, while 4-byte texels give 40 bytes in each of 10 rows.
        const uint64_t rowBytes = block ? (w + 3) / 4 * block : static_cast<uint64_t>(w) * GetPixelFormatInfo(m_format).bytesPerTexel;
        const uint32_t rows = block ? (h + 3) / 4 : h;
        gfx::LockedRect rect;
        // A failed lock ends the loop but keeps the levels already read.
        if (!gfx::Succeeded(m_texture->LockRect(level, rect, gfx::kLockReadOnly)) || rect.pitch <= 0) break;
        const gfx::SurfaceDesc desc = m_texture->GetLevelDesc(level);
        const uint32_t lockedRows = block ? (desc.height + 3) / 4 : desc.height;
        // The locked pitch may be wider than the packed row, so source and destination advance by
        // different steps and the smaller of the two bounds each copy.
        const uint64_t n = std::min<uint64_t>(rowBytes, static_cast<uint64_t>(rect.pitch));
        for (uint32_t y = 0; y < rows && y < lockedRows; ++y)
            std::memcpy(copy.get() + at + y * rowBytes, static_cast<const uint8_t*>(rect.bits) + y * rect.pitch, n);
        m_texture->UnlockRect(level);
        at += layout.LevelSize(level);
    }
    m_copy = std::move(copy);
}

// The read-back must come before the release, which drops m_texture. A substituted texture is left
// out because its device texels are not in m_format; its uploads keep a copy instead.
void PCDeviceTexture::OnDestroyDevice() {
    // A managed texture whose device object holds the only copy of its texels
    // reads them back, so that the next device gets them again.
    if (m_kind == kTextureManaged && m_texture && !m_copy && TextureSubstitute(m_format) == nullptr) ReadBack();
    ReleaseDeviceObjects();
}

// The surface objects let go of the shared surface before its reference is released. Each pointer
// and flag is cleared, so a second call releases nothing twice.
void PCDeviceTexture::ReleaseDeviceObjects() {
    if (m_colorSurface) m_colorSurface->SetSurface(nullptr);
    if (m_depthSurface) m_depthSurface->SetSurface(nullptr);
    if (m_surface) m_surface->Release();
    m_surface = nullptr;
    if (m_texture) m_texture->Release();
    m_texture = nullptr;
    if (m_formatsHeld) {
        ReleaseTextureFormats();
        m_formatsHeld = false;
    }
}

// Makes sure m_copy exists. An existing copy is returned as it is, so chunks add up in it; a new
// one is zeroed, so parts that have not arrived yet upload as zeros.
bool PCDeviceTexture::KeepCopy() {
    if (m_copy) return true;
    const uint64_t size = Layout().TotalSize();
    m_copy.reset(new (std::nothrow) uint8_t[size]);
    if (!m_copy) {
        QEL_DPRINTF(g_dcRender, "texture: no memory for a %llu-byte copy\n", static_cast<unsigned long long>(size));
        return false;
    }
    std::memset(m_copy.get(), 0, size);
    return true;
}

// Sends bytes up without conversion. The data pointer is the first byte of the range, not of the
// whole texture; offset only says where the range belongs.
void PCDeviceTexture::UploadRange(const uint8_t* data, uint64_t offset, uint64_t size) {
    if (!m_texture) return;
    DeviceLevels levels(m_texture, LockFlags());
    UploadTexelRange(Layout(), data, offset, size, nullptr, levels);
}

// Converts from the copy, so the new bytes must already be in it. Does nothing without a device
// texture; the copy then waits for OnCreateDevice.
void PCDeviceTexture::UploadFromCopy(uint64_t offset, uint64_t size) {
    if (!m_texture || !m_copy) return;
    DeviceLevels levels(m_texture, LockFlags());
    // Converting and decoding work on whole texels and blocks: the copy holds
    // the bytes of earlier chunks that a split one needs.
    WidenTexelRange(Layout(), &offset, &size);
    UploadTexelRange(Layout(), m_copy.get() + offset, offset, size, TextureSubstitute(m_format), levels);
}

// Replaces all texels; data must hold the layout's total size. On the path through the copy, null
// data means zeros.
void PCDeviceTexture::Upload(const uint8_t* data) {
    const uint64_t size = Layout().TotalSize();
    const bool substituted = TextureSubstitute(m_format) != nullptr;
    if (m_texture && !substituted) {
        UploadRange(data, 0, size);
        return;
    }
    if (!KeepCopy()) return;
    if (data)
        std::memcpy(m_copy.get(), data, size);
    else
        std::memset(m_copy.get(), 0, size);
    UploadFromCopy(0, size);
}

void PCDeviceTexture::ReceiveData(const uint8_t* data, uint64_t offset, uint32_t size) {
    const uint64_t total = Layout().TotalSize();
    if (offset >= total || size == 0) return;
    // A chunk running past the end is cut: with 1000 bytes in total, 200 bytes at offset 900 store
    // 100.
    const uint64_t n = std::min<uint64_t>(size, total - offset);
    // No copy is made on this path. For a managed texture the device then has the only texels,
    // which is what ReadBack is for.
    if (m_texture && TextureSubstitute(m_format) == nullptr) {
        UploadRange(data, offset, n);
        return;
    }
    if (!KeepCopy()) return;
    std::memcpy(m_copy.get() + offset, data, n);
    UploadFromCopy(offset, n);
}

float PCDeviceTexture::GetLodBias() const {
    // With a single level there is nothing for a bias to choose between. Otherwise the global bias
    // is added only for textures with bit 0 of m_flags set.
    if (m_mipCount <= 1) return 0.0f;
    return m_lodBias + ((m_flags & 1) ? s_globalLodBias : 0.0f);
}

// Before there is a surface the level is stored unchecked, hence the second call in
// OnCreateDevice. A level lowered to 0 replaces the requested one, so it does not come back with a
// later device.
void PCDeviceTexture::SetFilterLevel(int32_t level) {
    if (m_surface) {
        const uint32_t format = m_surface->GetDesc().format;
        if (format >= 111 && format <= 116) level = 0;  // floating-point formats filter by point
    }
    m_filterLevel = level;
}

// ---------------------------------------------------------------------------
// Cube maps

PCDeviceCubeTexture::PCDeviceCubeTexture(uint32_t edge, uint32_t format, uint32_t mipCount, uint32_t kind,
                                         int32_t filterLevel)
    : m_edge(edge ? edge : 1), m_format(format), m_mipCount(mipCount == 0 ? 1 : mipCount), m_kind(kind) {
    m_filterLevel = filterLevel;
    // A cube render target gets one surface object per face. They must exist before device
    // creation, which hands each its face surface.
    if (kind == kTextureRenderTarget) {
        m_mipCount = 1;
        for (auto& surface : m_faceColor)
            surface = std::make_unique<PCColorSurface>(m_edge, m_edge, false, PCColorSurface::kTextureLevel, format);
    }
    CreateIfDeviceReady();
}

PCDeviceCubeTexture::~PCDeviceCubeTexture() { ReleaseDeviceObjects(); }

bool PCDeviceCubeTexture::OnCreateDevice() {
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || !dm->Device() || m_texture) return m_texture != nullptr;
    // Reports success although m_texture stays null, so this kind does not count as a device
    // failure; users must expect a null texture.
    if (m_kind == kTextureDepth) {
        QEL_DPRINTF(g_dcRender, "texture: a depth cube map is not made\n");
        return true;
    }
    const PCDeviceManager::Settings& settings = dm->CurrentSettings();
    if (!m_formatsHeld) {
        AcquireTextureFormats({settings.disable32BitTextures != 0, settings.disableHardwareDXTC != 0},
                              &QueryTextureFormat, dm);
        m_formatsHeld = true;
    }
    const PCDeviceManager::Adapter* adapter = dm->CurrentAdapter();
    const uint32_t caps = adapter ? adapter->capabilityFlags : 0;
    const uint32_t levels = (caps & PCDeviceManager::kCapsMipmaps) ? m_mipCount : 1;
    uint32_t usage, pool;
    UsageAndPool(m_kind, &usage, &pool);
    uint32_t format = DeviceTextureFormat(m_format);
    if (pool == gfx::kPoolDefault && format == 0 && adapter) format = adapter->backBufferFormat;
    if (!gfx::Succeeded(dm->Device()->CreateCubeTexture(m_edge, levels, usage, format, pool, &m_texture))) {
        m_texture = nullptr;
        FailDevice();
        return false;
    }
    for (uint32_t face = 0; face < kFaces; ++face) {
        gfx::IGfxSurface* surface = nullptr;
        // A face whose surface cannot be had goes on with null, and the other faces are still set
        // up.
        if (!gfx::Succeeded(m_texture->GetFaceSurface(face, 0, &surface))) surface = nullptr;
        m_faces[face].Set(surface);
        if (m_faceColor[face]) {
            m_faceColor[face]->SetSurface(surface);
            m_faceColor[face]->OnCreateDevice();
        }
    }
    // The copy stays after the upload, ready for the next device. If chunks are still arriving,
    // the upload in ReceiveData sends the full set later.
    if (m_copy) UploadCopy();
    return true;
}

// Needs no read-back, because Upload and ReceiveData leave the texels in m_copy.
void PCDeviceCubeTexture::OnDestroyDevice() { ReleaseDeviceObjects(); }

void PCDeviceCubeTexture::ReleaseDeviceObjects() {
    for (uint32_t face = 0; face < kFaces; ++face) {
        if (m_faceColor[face]) m_faceColor[face]->SetSurface(nullptr);
        m_faces[face].Set(nullptr);
    }
    if (m_texture) m_texture->Release();
    m_texture = nullptr;
    if (m_formatsHeld) {
        ReleaseTextureFormats();
        m_formatsHeld = false;
    }
}

void PCDeviceCubeTexture::UploadCopy() {
    if (!m_texture || !m_copy) return;
    // Discarding suits a dynamic cube because the whole layout is written each time, so no old
    // texels have to survive.
    DeviceLevels levels(m_texture, m_kind == kTextureDynamic ? static_cast<uint32_t>(gfx::kLockDiscard) : 0u);
    UploadTexelRange(Layout(), m_copy.get(), 0, Layout().TotalSize(), TextureSubstitute(m_format), levels);
}

void PCDeviceCubeTexture::Upload(const uint8_t* data) {
    const uint64_t size = Layout().TotalSize();
    if (!m_copy) {
        m_copy.reset(new (std::nothrow) uint8_t[size]);
        // Without memory the call gives up and the device texture keeps what it had.
        if (!m_copy) return;
    }
    if (data)
        std::memcpy(m_copy.get(), data, size);
    else
        std::memset(m_copy.get(), 0, size);
    m_received = size;
    UploadCopy();
}

// Gathers chunks in the copy and uploads when one reaches the end. With 600 bytes sent as 256, 256
// and 88, the third chunk triggers it. The chunk holding the final byte must therefore come last.
void PCDeviceCubeTexture::ReceiveData(const uint8_t* data, uint64_t offset, uint32_t size) {
    const uint64_t total = Layout().TotalSize();
    if (offset >= total || size == 0) return;
    const uint64_t n = std::min<uint64_t>(size, total - offset);
    if (!m_copy) {
        m_copy.reset(new (std::nothrow) uint8_t[total]);
        if (!m_copy) {
            QEL_DPRINTF(g_dcRender, "texture: no memory for a %llu-byte cube copy\n",
                        static_cast<unsigned long long>(total));
            return;
        }
        std::memset(m_copy.get(), 0, total);
    }
    std::memcpy(m_copy.get() + offset, data, n);
    // Records the furthest byte reached, not the number of bytes received, and does not decide
    // when to upload.
    m_received = std::max(m_received, offset + n);
    // The faces go up together once the last byte is in.
    if (offset + n == total) UploadCopy();
}

// ---------------------------------------------------------------------------
// Dynamic textures

PCDynamicTexture::PCDynamicTexture(uint32_t width, uint32_t height, uint32_t format, int32_t filterLevel,
                                   uint32_t count)
    : m_width(width ? width : 1), m_height(height ? height : 1), m_format(format), m_count(count ? count : 1) {
    m_filterLevel = filterLevel;
    CreateIfDeviceReady();
}

PCDynamicTexture::~PCDynamicTexture() { OnDestroyDevice(); }

// Works in one of two ways. With dynamic textures enabled and supported, m_current is a single
// texture owned directly; otherwise m_textures holds a ring of m_count and m_current points into
// it. An empty m_textures is what tells the two apart elsewhere.
bool PCDynamicTexture::OnCreateDevice() {
    PCDeviceManager* dm = GetDeviceManager();
    if (!dm || !dm->Device() || m_current) return m_current != nullptr;
    const PCDeviceManager::Adapter* adapter = dm->CurrentAdapter();
    const bool dynamic = !dm->CurrentSettings().disableDynamicTextures && adapter &&
                         (adapter->capabilityFlags & PCDeviceManager::kCapsDynamicTextures);
    // The textures made here are listed after this object; they are made now
    // and the device walk finds them made.
    if (dynamic) {
        m_current = new (std::nothrow) PCDeviceTexture(m_width, m_height, m_format, 1, kTextureDynamic, m_filterLevel);
        if (m_current && !m_current->OnCreateDevice()) return false;
        return m_current != nullptr;
    }
    // An attempt that failed partway leaves textures here with m_current still null, so the ring
    // is started afresh.
    m_textures.clear();
    for (uint32_t i = 0; i < m_count; ++i) {
        auto t = std::make_unique<PCDeviceTexture>(m_width, m_height, m_format, 1, kTextureDynamic, m_filterLevel);
        t->SetLockDiscard(false);  // a texture of the ring may still be read by an earlier frame's draw
        if (!t->OnCreateDevice()) return false;
        m_textures.push_back(std::move(t));
    }
    m_currentIndex = 0;
    m_current = m_textures.front().get();
    return true;
}

// Deletes m_current only when it is the single texture; in a ring the vector owns it and a delete
// would free it twice. The texels go too, so the caller has to fill the texture again on the next
// device.
void PCDynamicTexture::OnDestroyDevice() {
    if (m_textures.empty())
        delete m_current;
    m_textures.clear();
    m_current = nullptr;
    m_currentIndex = 0;
}

gfx::IGfxTexture* PCDynamicTexture::GetD3DTexture() const { return m_current ? m_current->GetD3DTexture() : nullptr; }

// Moves on to the next texture of the ring, with three going 0, 1, 2, 0. Call it before writing
// new contents, so that the texture written last is left alone. A single texture stays current.
void PCDynamicTexture::NextTexture() {
    if (m_textures.empty()) return;
    m_currentIndex = (m_currentIndex + 1) % static_cast<uint32_t>(m_textures.size());
    m_current = m_textures[m_currentIndex].get();
}

// Data sent while there is no current texture is dropped, not held for later as the other two
// classes do.
void PCDynamicTexture::Upload(const uint8_t* data) {
    if (m_current) m_current->Upload(data);
}

void PCDynamicTexture::ReceiveData(const uint8_t* data, uint64_t offset, uint32_t size) {
    if (m_current) m_current->ReceiveData(data, offset, size);
}

}  // namespace qel
