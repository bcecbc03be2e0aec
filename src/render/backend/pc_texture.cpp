/*
 * Connects streamed texture blobs to device textures. Incoming chunks go to the receiver, which
 * calls back into the texture to drop, create and fill the device object. Blank textures skip the
 * receiver and are filled by Upload.
 */
#include "render/backend/pc_texture.h"

#include "core/memory/allocator.h"

#include "render/backend/pc_device_manager.h"

namespace qel {

void* TextureMap::operator new(size_t size) { return GetDefaultAllocator()->Alloc(size, kMemTagMisc); }
void TextureMap::operator delete(void* block) { GetDefaultAllocator()->Free(block); }


namespace {
// Negative means no override, so 0 is a detail level that can be forced.
int32_t s_detailOverride = -1;

int32_t TextureDetail() {
    if (s_detailOverride >= 0) return s_detailOverride;
    PCDeviceManager* dm = GetDeviceManager();
    return dm ? dm->CurrentSettings().textureDetail : 0;
}
}  // namespace

void PCTexture::SetTextureDetailOverride(int32_t detail) { s_detailOverride = detail; }

PCBaseTexture::~PCBaseTexture() {
    if (m_device && m_ownsDevice) m_device->Destroy();
}

void PCBaseTexture::Release() {
    // The wait must come before the delete, since a submission in progress may still use the
    // texture.
    if (PCDeviceManager* dm = GetDeviceManager()) dm->WaitForSubmission();
    delete this;
}

PCTexture::PCTexture(PCDeviceBaseTexture* device, uint16_t flags) {
    m_device = device;
    m_flags = flags;
}

void PCTexture::ReceiveData(const uint8_t* data, uint32_t size, uint32_t offset) {
    m_receiver.ReceiveData(data, size, offset, TextureDetail(), *this);
    // The flags are taken over once the receiver has begun a blob; until then the old ones stand.
    if (m_receiver.Begun()) m_flags = m_receiver.Flags();
}

void PCTexture::DropDeviceTexture() {
    if (m_device) m_device->Destroy();
    m_device = nullptr;
    m_flags = 0;
}

void PCTexture::CreateDeviceTexture(const TextureHeader& h) {
    // A cube has square faces, so its width alone gives the size. If the allocation fails,
    // m_device is null and later texels are ignored.
    if (h.IsCube()) {
        m_device = new (std::nothrow) PCDeviceCubeTexture(h.width, h.format, h.MipCount(), kTextureManaged,
                                                          kTextureFilterLoaded);
        return;
    }
    m_device = new (std::nothrow) PCDeviceTexture(h.width, h.height, h.format, h.MipCount(), kTextureManaged,
                                                  kTextureFilterLoaded);
}

void PCTexture::ReceiveTexels(const uint8_t* data, uint64_t texelOffset, uint32_t size) {
    if (m_device) m_device->ReceiveData(data, texelOffset, size);
}

void PCTexture::CreateBlank(uint32_t width, uint32_t height, uint32_t mipCount, uint32_t, bool clamp) {
    if (m_device) m_device->Destroy();
    m_blank = TextureHeader{};
    m_blank.format = kTexFmtA8R8G8B8;
    m_blank.width = static_cast<uint16_t>(width);
    m_blank.height = static_cast<uint16_t>(height);
    // The header stores the count less one; a request for 0 levels is treated as 1.
    m_blank.mipCountMinusOne = static_cast<uint8_t>(mipCount == 0 ? 0 : mipCount - 1);
    // The value 3 sets the wrap bits for u and v; 0 clamps.
    m_flags = clamp ? 0 : 3;
    m_device = new (std::nothrow)
        PCDeviceTexture(width, height, kTexFmtA8R8G8B8, m_blank.MipCount(), kTextureManaged, kTextureFilterLoaded);
}

void PCTexture::Upload(const uint8_t* data) {
    if (m_device) m_device->Upload(data);
}

}  // namespace qel
