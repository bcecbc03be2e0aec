// Texel formats as the texture code sees them: channel masks and shifts, the
// format substitution chosen once per device for formats the adapter cannot
// sample, and the conversion of texels into a substitute.
//
// The table and its substitution are process-wide and unguarded: textures are
// created and streamed on the main thread only.
#pragma once
#include <cstdint>

namespace qel {

enum PixelChannel : uint32_t { kChannelA = 0, kChannelR = 1, kChannelG = 2, kChannelB = 3 };

struct PixelFormatInfo {
    uint32_t format;
    uint32_t mask[4];   // A, R, G, B
    uint8_t shift[4];   // A, R, G, B
    uint32_t scale[4];  // 16.16 factors into the substitute; set with it
    uint8_t bytesPerTexel;
    const PixelFormatInfo* substitute;  // null: the format is used as it is
};

// The row of `format`, or the zero row (format 0) when the table lacks it.
const PixelFormatInfo& GetPixelFormatInfo(uint32_t format);

// What decides which formats a device may sample.
struct TextureFormatSettings {
    bool disable32BitTextures = false;
    bool disableHardwareDxtc = false;
};
// Whether the adapter can sample textures of `format` (usage 0).
using TextureFormatSupportQuery = bool (*)(uint32_t format, void* context);

// Called by every device texture as it is created on a device: the first one
// chooses the substitutes (ending the process with the format's message when
// nothing can stand in for it); the count of live device textures goes up.
void AcquireTextureFormats(const TextureFormatSettings& settings, TextureFormatSupportQuery query, void* context);
// Called as a device texture lets go of its device: the last one clears the
// choice so that the next device chooses again.
void ReleaseTextureFormats();
int32_t LiveDeviceTextureCount();
// Chooses afresh, whatever the live count (tests, device changes).
void ChooseTextureFormats(const TextureFormatSettings& settings, TextureFormatSupportQuery query, void* context);
void ClearTextureFormats();

// The format a device texture of `format` is created with.
uint32_t DeviceTextureFormat(uint32_t format);
// The substitute row of `format`, null when the format is used as it is.
const PixelFormatInfo* TextureSubstitute(uint32_t format);

// Converts `count` texels of `source` (whose substitute must be chosen) into
// its substitute, written as 16- or 32-bit texels. A source format other than
// A8R8G8B8, X8R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4 or A8 ends the
// process with "Unknown texture-format!".
void ConvertTexels(const PixelFormatInfo& source, const uint8_t* in, uint8_t* out, uint32_t count);

}  // namespace qel
