/*
 * Keeps one process-wide table of texel formats and records in it, per source format, what a
 * device texture uses when the adapter or the settings rule that format out. ChooseTextureFormats
 * has Chooser find a usable format for each source, and Substitute writes the result into the
 * source's own row together with the factors that rescale its channels. DeviceTextureFormat and
 * ConvertTexels only read those rows, so a choice has to come first. A count of live device
 * textures bounds its life: the first acquire makes the choice and the last release wipes it.
 */
#include "render/backend/formats/pixel_format.h"

#include <cstring>
#include <initializer_list>

#include "core/fatal/fatal_error.h"
#include "render/backend/formats/texture_format.h"

namespace qel {

namespace {

// Leaves out the zero row. A row added without raising this fails to compile; a count that is too
// high only adds further zero rows, and Row stops at the first.
constexpr uint32_t kTableRows = 27;

// Rows in the order the format lookup walks them, then the zero row.
PixelFormatInfo s_formats[kTableRows + 1] = {
    {kTexFmtR5G6B5, {0, 0xF800, 0x07E0, 0x001F}, {0, 11, 5, 0}, {}, 2, nullptr},
    {kTexFmtX1R5G5B5, {0, 0x7C00, 0x03E0, 0x001F}, {15, 10, 5, 0}, {}, 2, nullptr},
    {kTexFmtA1R5G5B5, {0x8000, 0x7C00, 0x03E0, 0x001F}, {15, 10, 5, 0}, {}, 2, nullptr},
    {kTexFmtA4R4G4B4, {0xF000, 0x0F00, 0x00F0, 0x000F}, {12, 8, 4, 0}, {}, 2, nullptr},
    {kTexFmtX8R8G8B8, {0, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}, {}, 4, nullptr},
    {kTexFmtA8R8G8B8, {0xFF000000u, 0xFF0000, 0xFF00, 0xFF}, {24, 16, 8, 0}, {}, 4, nullptr},
    {kTexFmtDXT1, {}, {}, {}, 2, nullptr},
    {kTexFmtDXT2, {}, {}, {}, 4, nullptr},
    {kTexFmtDXT3, {}, {}, {}, 4, nullptr},
    {kTexFmtDXT4, {}, {}, {}, 4, nullptr},
    {kTexFmtDXT5, {}, {}, {}, 4, nullptr},
    {kTexFmtR16F, {}, {}, {}, 2, nullptr},
    {kTexFmtG16R16F, {}, {}, {}, 4, nullptr},
    {kTexFmtR32F, {}, {}, {}, 4, nullptr},
    {kTexFmtG16R16, {0, 0xFFFF, 0xFFFF0000u, 0}, {0, 0, 16, 0}, {}, 4, nullptr},
    {kTexFmtA8, {0xFF, 0, 0, 0}, {0, 0, 0, 0}, {}, 1, nullptr},
    {kTexFmtA8L8, {0xFF00, 0xFF, 0xFF, 0xFF}, {8, 0, 0, 0}, {}, 2, nullptr},
    {kTexFmtD24X8, {}, {}, {}, 4, nullptr},
    {kTexFmtD24S8, {}, {}, {}, 4, nullptr},
    {kTexFmtD24X4S4, {}, {}, {}, 4, nullptr},
    {kTexFmtD16, {}, {}, {}, 2, nullptr},
    {kTexFmtD32, {}, {}, {}, 4, nullptr},
    {kTexFmtD24FS8, {}, {}, {}, 4, nullptr},
    {kTexFmtINTZ, {}, {}, {}, 4, nullptr},
    {kTexFmtRAWZ, {}, {}, {}, 4, nullptr},
    {kTexFmtDF24, {}, {}, {}, 4, nullptr},
    {kTexFmtDF16, {}, {}, {}, 4, nullptr},
    {0, {}, {}, {}, 0, nullptr},
};

int32_t s_liveDeviceTextures = 0;

// The search needs no bound because the zero row ends it. An unknown format therefore yields that
// shared row, with 0 bytes per texel and empty masks, and never a null.
PixelFormatInfo& Row(uint32_t format) {
    PixelFormatInfo* row = s_formats;
    while (row->format != 0 && row->format != format) ++row;
    return *row;
}

// Lives only for one ChooseTextureFormats call: it refers to the caller's settings and does not
// copy them.
struct Chooser {
    const TextureFormatSettings& settings;
    TextureFormatSupportQuery query;
    void* context;

    // The settings can only take formats away; what they leave is up to the adapter. Without a
    // query everything they allow counts as usable.
    bool Usable(uint32_t format) const {
        const PixelFormatInfo& row = Row(format);
        if (settings.disable32BitTextures && row.bytesPerTexel == 4) return false;
        if (settings.disableHardwareDxtc && IsDxtFormat(format)) return false;
        return query == nullptr || query(format, context);
    }

    // The first usable format of `choices`; fatal with `message` when none is.
    uint32_t Pick(std::initializer_list<uint32_t> choices, const char* message) const {
        for (uint32_t format : choices)
            if (Usable(format)) return format;
        FatalError("%s", message);
    }
};

// A source that is usable itself keeps a null substitute, which is how readers recognise it. A DXT
// source gets a substitute but no factors: it has no channel masks, and ConvertTexels does not
// take it.
void Substitute(uint32_t sourceFormat, uint32_t chosen) {
    PixelFormatInfo& source = Row(sourceFormat);
    if (chosen == sourceFormat) return;
    const PixelFormatInfo& dest = Row(chosen);
    source.substitute = &dest;
    if (IsDxtFormat(sourceFormat)) return;
    for (int c = 0; c < 4; ++c) {
        // Both values are the channel's maximum. From 5 to 8 bits, 31 and 255 give the factor
        // 539087, and 31 * 539087 >> 16 is 255 again. A channel the source lacks has maximum 0 and
        // must not become a divisor.
        const uint32_t from = source.mask[c] >> source.shift[c];
        const uint32_t to = dest.mask[c] >> dest.shift[c];
        // Rounded up, so that a full channel stays full (opaque stays opaque,
        // white stays white); truncating it would turn 255 into 14 of 15.
        source.scale[c] = from == 0 ? 0 : ((to << 16) + from - 1) / from;
    }
}

}  // namespace

const PixelFormatInfo& GetPixelFormatInfo(uint32_t format) { return Row(format); }

// Works on the rows in place, so references from GetPixelFormatInfo stay valid but lose their
// substitute; ConvertTexels on such a row ends the process.
void ClearTextureFormats() {
    for (PixelFormatInfo& row : s_formats) {
        row.substitute = nullptr;
        std::memset(row.scale, 0, sizeof(row.scale));
    }
}

void ChooseTextureFormats(const TextureFormatSettings& settings, TextureFormatSupportQuery query, void* context) {
    // Needed because Substitute returns early for a format that is used as it is: without this, a
    // substitute from an earlier choice would survive there.
    ClearTextureFormats();
    const Chooser c{settings, query, context};
    const uint32_t r565 = c.Pick({kTexFmtR5G6B5, kTexFmtA1R5G5B5, kTexFmtA8R8G8B8, kTexFmtA4R4G4B4},
                                 "No texture-format available to pick for 0565 input!");
    const uint32_t r1555 = c.Pick({kTexFmtA1R5G5B5, kTexFmtA8R8G8B8, kTexFmtA4R4G4B4},
                                  "No texture-format available to pick for 1555 input!");
    const uint32_t r4444 =
        c.Pick({kTexFmtA4R4G4B4, kTexFmtA8R8G8B8}, "No texture-format available to pick for 4444 input!");
    const uint32_t r8888 =
        c.Pick({kTexFmtA8R8G8B8, kTexFmtA4R4G4B4}, "No texture-format available to pick for 8888 input!");
    // A8 is not among its own candidates, so A8 texels are converted on every device.
    const uint32_t a8 = c.Pick({kTexFmtA8L8, kTexFmtA8R8G8B8, kTexFmtA4R4G4B4},
                               "No texture-format available to pick for A8 input!");
    // The stand-ins for block-compressed data are not checked: every adapter
    // samples 16- and 32-bit colour.
    const uint32_t dxt1 = c.Usable(kTexFmtDXT1) ? kTexFmtDXT1 : kTexFmtA1R5G5B5;
    const uint32_t dxt2 = c.Usable(kTexFmtDXT2) ? kTexFmtDXT2 : kTexFmtA8R8G8B8;
    const uint32_t dxt3 = c.Usable(kTexFmtDXT3) ? kTexFmtDXT3 : kTexFmtA8R8G8B8;
    const uint32_t dxt4 = c.Usable(kTexFmtDXT4) ? kTexFmtDXT4 : kTexFmtA8R8G8B8;
    const uint32_t dxt5 = c.Usable(kTexFmtDXT5) ? kTexFmtDXT5 : kTexFmtA8R8G8B8;
    Substitute(kTexFmtR5G6B5, r565);
    Substitute(kTexFmtA1R5G5B5, r1555);
    Substitute(kTexFmtA4R4G4B4, r4444);
    Substitute(kTexFmtA8R8G8B8, r8888);
    Substitute(kTexFmtA8, a8);
    Substitute(kTexFmtDXT1, dxt1);
    Substitute(kTexFmtDXT2, dxt2);
    Substitute(kTexFmtDXT3, dxt3);
    Substitute(kTexFmtDXT4, dxt4);
    Substitute(kTexFmtDXT5, dxt5);
}

// Only the call that raises the count from 0 looks at its arguments. Later textures share that
// choice even if they pass other settings or another query.
void AcquireTextureFormats(const TextureFormatSettings& settings, TextureFormatSupportQuery query, void* context) {
    if (s_liveDeviceTextures++ == 0) ChooseTextureFormats(settings, query, context);
}

// The test for a positive count keeps a surplus release from driving it below 0, after which the
// next acquire would no longer choose.
void ReleaseTextureFormats() {
    if (s_liveDeviceTextures > 0 && --s_liveDeviceTextures == 0) ClearTextureFormats();
}

int32_t LiveDeviceTextureCount() { return s_liveDeviceTextures; }

// Null covers two cases the caller cannot tell apart: the format is used as it is, or the table
// does not know it.
const PixelFormatInfo* TextureSubstitute(uint32_t format) {
    const PixelFormatInfo& row = Row(format);
    return row.format == 0 ? nullptr : row.substitute;
}

// Unknown formats come back unchanged, and so does every format while no choice is in force.
uint32_t DeviceTextureFormat(uint32_t format) {
    const PixelFormatInfo* substitute = TextureSubstitute(format);
    return substitute ? substitute->format : format;
}

// Each channel is cut out, scaled by its 16.16 factor and moved to its place in the substitute.
// R5G6B5 red, 0xF800, going to A8R8G8B8 scales 31 to 255 and gains full alpha: 0xFFFF0000. The
// output needs room for count texels of the substitute's size; where that is larger, as for A8, it
// must not share the input's memory, since writing would overtake reading.
void ConvertTexels(const PixelFormatInfo& s, const uint8_t* in, uint8_t* out, uint32_t count) {
    const PixelFormatInfo* d = s.substitute;
    bool channels[4] = {true, true, true, true};
    uint32_t orMask = 0;
    switch (s.format) {
        case kTexFmtA8R8G8B8:
        case kTexFmtX8R8G8B8:
        case kTexFmtA1R5G5B5:
        case kTexFmtA4R4G4B4:
            break;
        case kTexFmtR5G6B5:
        case kTexFmtX1R5G5B5:
            channels[kChannelA] = false;
            // The substitute may still be null here; the check after the switch reports that.
            if (d) orMask = d->mask[kChannelA];  // opaque
            break;
        case kTexFmtA8:
            channels[kChannelR] = channels[kChannelG] = channels[kChannelB] = false;
            if (d) orMask = d->mask[kChannelR] | d->mask[kChannelG] | d->mask[kChannelB];  // white
            break;
        default:
            FatalError("Unknown texture-format!");
    }
    if (d == nullptr) FatalError("Unknown texture-format!");
    const uint32_t inBytes = s.bytesPerTexel;
    const uint32_t outBytes = d->bytesPerTexel;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t texel = 0;
        for (uint32_t b = 0; b < inBytes; ++b) texel |= static_cast<uint32_t>(in[i * inBytes + b]) << (8 * b);
        uint32_t result = orMask;
        for (int c = 0; c < 4; ++c) {
            if (!channels[c]) continue;
            const uint32_t value = static_cast<uint32_t>(
                (static_cast<uint64_t>((texel & s.mask[c]) >> s.shift[c]) * s.scale[c]) >> 16);
            // Adding works like OR only while no two parts share bits. In A8L8 the masks of R, G
            // and B are the same byte, so for an A8 source those channels are skipped and the byte
            // comes from orMask alone: alpha 0x80 becomes 0x80FF.
            result += (value << d->shift[c]) & d->mask[c];
        }
        // Going byte by byte, low byte first, fixes the byte order and lets both pointers be
        // unaligned.
        for (uint32_t b = 0; b < outBytes; ++b) out[i * outBytes + b] = static_cast<uint8_t>(result >> (8 * b));
    }
}

}  // namespace qel
