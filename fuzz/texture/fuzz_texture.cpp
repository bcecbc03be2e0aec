// Streams arbitrary bytes as a texture blob or a render image, in random
// chunkings, twice: into levels held in memory (with padded rows), and
// through the texture and render-image objects into device textures of the
// null graphics device. Either way texels go in directly, converted into a
// substitute, or decoded from blocks, on an adapter whose sampleable formats
// the input chooses. No write may land outside a level or the kept copy, and
// nothing may be read past a chunk. Headers the loader ends the process on are
// mended first (the death tests cover that path), so the search gets past them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "render/backend/formats/pixel_format.h"
#include "render/backend/formats/render_image_format.h"
#include "render/backend/formats/texel_upload.h"
#include "render/backend/formats/texture_blob_receiver.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_render_image.h"
#include "render/backend/pc_texture.h"

namespace {

using namespace qel;

constexpr uint64_t kMaxBytes = 4u << 20;

uint32_t s_supported = 0;  // bit per candidate format
constexpr uint32_t kCandidates[] = {kTexFmtR5G6B5, kTexFmtA1R5G5B5, kTexFmtA4R4G4B4, kTexFmtA8R8G8B8,
                                    kTexFmtA8L8,   kTexFmtDXT1,     kTexFmtDXT2,     kTexFmtDXT3,
                                    kTexFmtDXT4,   kTexFmtDXT5};
bool Query(uint32_t format, void*) {
    for (uint32_t i = 0; i < sizeof(kCandidates) / sizeof(kCandidates[0]); ++i)
        if (kCandidates[i] == format) return (s_supported >> i) & 1;
    return false;
}

// A device texture in memory: the kept copy and the levels, as a streamed
// texture with a substitute keeps them.
struct Device : ITextureBlobTarget, RenderImageReceiver::ITarget {
    TexelSourceLayout layout;
    std::vector<uint8_t> copy;
    std::unique_ptr<MemoryTexelLevels> levels;
    const PixelFormatInfo* substitute = nullptr;
    uint32_t padding = 0;

    void DropDeviceTexture() override {
        levels.reset();
        copy.clear();
    }
    void Make(uint32_t format, uint32_t w, uint32_t h, uint32_t mips, uint32_t faces) {
        layout = {format, w, h, mips, faces};
        if (layout.TotalSize() > kMaxBytes) return;
        substitute = TextureSubstitute(format);
        levels = std::make_unique<MemoryTexelLevels>(DeviceTextureFormat(format), w, h, mips, faces, padding);
        copy.assign(layout.TotalSize(), 0);
    }
    void CreateDeviceTexture(const TextureHeader& h) override {
        Make(h.format, h.width, h.IsCube() ? h.width : h.height, h.MipCount(), h.FaceCount());
    }
    void CreateImageTexture(uint32_t w, uint32_t h, uint32_t format) override {
        if (format == 0) return;
        Make(format, w, h, 1, 1);
    }
    void ReceiveTexels(const uint8_t* data, uint64_t offset, uint32_t size) override {
        if (!levels) return;
        if (offset + size > copy.size()) __builtin_trap();
        std::memcpy(copy.data() + offset, data, size);
        if (substitute == nullptr) {
            UploadTexelRange(layout, data, offset, size, nullptr, *levels);
            return;
        }
        uint64_t o = offset, s = size;
        WidenTexelRange(layout, &o, &s);
        UploadTexelRange(layout, copy.data() + o, o, s, substitute, *levels);
    }
};

// Keeps the header fields the loader would end the process on within what it
// accepts, and the texture within a few megabytes.
void MendTextureHeader(uint8_t* b) {
    TextureHeader h = LoadTextureHeader(b);
    h.magic = kTextureMagic;
    static const uint32_t formats[] = {kTexFmtA8R8G8B8, kTexFmtX8R8G8B8, kTexFmtR5G6B5, kTexFmtX1R5G5B5,
                                       kTexFmtA1R5G5B5, kTexFmtA4R4G4B4, kTexFmtA8L8,   kTexFmtA8,
                                       kTexFmtDXT1,     kTexFmtDXT2,     kTexFmtDXT3,   kTexFmtDXT4,
                                       kTexFmtDXT5};
    if (!IsTextureBlobFormat(h.format)) h.format = formats[h.format % (sizeof(formats) / sizeof(formats[0]))];
    h.width = static_cast<uint16_t>(1 + h.width % 300);
    h.height = static_cast<uint16_t>(1 + h.height % 300);
    const uint32_t full = TextureFullMipCount(h.width, h.height);
    if (h.MipCount() > full) h.mipCountMinusOne = static_cast<uint8_t>(h.mipCountMinusOne % full);
    StoreTextureHeader(b, h);
}

// One null device for the whole run; each input scripts the formats the
// adapter can sample before its first texture chooses the substitutes.
gfx::NullGfxSystem* s_system = nullptr;

PCDeviceManager* NullDevice() {
    static PCDeviceManager* manager = [] {
        SetGfxSystemFactory([]() -> std::unique_ptr<gfx::IGfxSystem> {
            auto system = std::make_unique<gfx::NullGfxSystem>();
            s_system = system.get();
            return system;
        });
        PCDeviceManager* dm = AcquireDeviceManager();
        if (!dm) return dm;
        PCDeviceManager::Settings settings;
        settings.fullscreenModeId = dm->Adapters()[0].resolutions[0].modes[0].modeId;
        dm->CreateDevice(nullptr, false, settings);
        return dm;
    }();
    return manager && manager->State() == PCDeviceManager::kStateRunning ? manager : nullptr;
}

void StreamOnDevice(const std::vector<uint8_t>& bytes, uint8_t mode, uint32_t seed) {
    PCDeviceManager* dm = NullDevice();
    if (!dm) return;
    std::vector<uint32_t>& formats = s_system->Adapters()[0].textureFormats;
    formats.assign({kTexFmtX8R8G8B8});
    for (uint32_t i = 0; i < sizeof(kCandidates) / sizeof(kCandidates[0]); ++i)
        if ((s_supported >> i) & 1) formats.push_back(kCandidates[i]);
    PCDeviceManager::Settings& settings = dm->CurrentSettings();
    settings.disable32BitTextures = (mode & 2) != 0;
    settings.disableHardwareDXTC = (mode & 4) != 0;
    settings.disableNonPow2Textures = (mode & 8) != 0;
    PCTexture::SetTextureDetailOverride((mode >> 6) & 3);
    s_system->Log().Clear();

    const bool image = (mode & 1) != 0;
    PCTexture texture;
    PCRenderImage* renderImage = new PCRenderImage;
    uint32_t at = 0;
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    while (at < total) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(total - at, 1 + (seed >> 16) % 97);
        std::vector<uint8_t> chunk(bytes.begin() + at, bytes.begin() + at + n);
        if (image)
            renderImage->ReceiveData(chunk.data(), n, at);
        else
            texture.ReceiveData(chunk.data(), n, at);
        at += n;
    }
    texture.Resolve();
    renderImage->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    const uint8_t mode = raw[0];
    s_supported = raw[1] | (static_cast<uint32_t>(raw[2]) << 8);
    // Every input keeps at least 16- and 32-bit colour usable, as every adapter does.
    s_supported |= 1u << 3 | 1u << 2;
    uint32_t seed = raw[3] | 1;
    std::vector<uint8_t> bytes(raw + 4, raw + size);
    ChooseTextureFormats({(mode & 2) != 0, (mode & 4) != 0}, &Query, nullptr);

    Device device;
    device.padding = (mode >> 3) & 7;
    const bool image = (mode & 1) != 0;
    if (!image && bytes.size() >= kTextureHeaderSize) MendTextureHeader(bytes.data());

    TextureBlobReceiver texture;
    RenderImageReceiver renderImage;
    const int32_t detail = (mode >> 6) & 3;
    // Random chunks, sometimes restarting at the start (a reload).
    uint32_t at = 0;
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    while (at < total) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(total - at, 1 + (seed >> 16) % 97);
        // Each chunk in its own buffer, so that a read past it is reported.
        std::vector<uint8_t> chunk(bytes.begin() + at, bytes.begin() + at + n);
        if (image)
            renderImage.ReceiveData(chunk.data(), n, at, device);
        else
            texture.ReceiveData(chunk.data(), n, at, detail, device);
        at += n;
    }
    texture.Resolve();
    ClearTextureFormats();

    // Device textures are bounded like the memory levels: a mended header
    // stays within 300 x 300, a render image is cut to the same.
    if (image && bytes.size() >= kRenderImageHeaderSize) {
        RenderImageHeader h = LoadRenderImageHeader(bytes.data());
        h.width = 1 + h.width % 300;
        h.height = 1 + h.height % 300;
        StoreRenderImageHeader(bytes.data(), h);
    }
    StreamOnDevice(bytes, mode, raw[3] | 1);
    return 0;
}
