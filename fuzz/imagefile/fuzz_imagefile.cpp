// The data folder's picture files from arbitrary bytes, read as the image
// loader receives them: in random chunks (the first byte seeds them), then
// the read's end. A picture the loader calls whole has the size its header
// names and every texel that size needs; any other gives its image back
// when the loader goes. Header sizes are kept to a few hundred texels a side
// so the search spends its time on the loader rather than on allocations.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/objects/image_file.h"
#include "render/backend/formats/render_image_format.h"
#include "render/backend/formats/texture_format.h"
#include "render/backend/pc_render_image.h"

namespace {

using namespace qel;

uint32_t Bounded(uint32_t extent) { return extent == 0 ? 0 : 1 + (extent - 1) % 300; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* raw, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    uint32_t seed = raw[0] | 1u;
    std::vector<uint8_t> bytes(raw + 1, raw + size);
    if (bytes.size() >= kRenderImageHeaderSize) {
        RenderImageHeader h = LoadRenderImageHeader(bytes.data());
        h.width = Bounded(h.width);
        h.height = Bounded(h.height);
        StoreRenderImageHeader(bytes.data(), h);
    }

    ImageLoader loader(0);
    const uint32_t total = static_cast<uint32_t>(bytes.size());
    loader.ReceiveStarted(nullptr, total);
    uint32_t at = 0;
    while (at < total) {
        seed = seed * 1103515245u + 12345u;
        const uint32_t n = std::min<uint32_t>(total - at, 1 + (seed >> 16) % 97);
        // Each chunk in its own buffer, so that a read past it is reported.
        std::vector<uint8_t> chunk(bytes.begin() + at, bytes.begin() + at + n);
        if (loader.ReceiveData(chunk.data(), n, at) != n) __builtin_trap();
        at += n;
    }
    loader.ReceiveCompleted(nullptr);
    if (!loader.ImageWhole()) return 0;

    // Whole: the header is in, names a known format and a size, and the
    // texels that size needs all arrived.
    if (bytes.size() < kRenderImageHeaderSize) __builtin_trap();
    const RenderImageHeader h = LoadRenderImageHeader(bytes.data());
    uint32_t format = 0;
    if (!RenderImageFormat(h.formatIndex, &format) || h.width == 0 || h.height == 0) __builtin_trap();
    const uint64_t texels = format != 0 ? TextureLevelSize(format, h.width, h.height) : 0;
    if (bytes.size() - kRenderImageHeaderSize < texels) __builtin_trap();
    PCRenderImage* image = loader.TakeImage();
    if (image == nullptr) __builtin_trap();
    uint32_t w = 0, hh = 0;
    image->GetSize(&w, &hh);
    if (w != h.width || hh != h.height) __builtin_trap();
    image->Release();
    return 0;
}
