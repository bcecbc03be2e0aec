/*
 * Checks which device texture format stands in for a source format, how texels are converted into
 * it, and how long a choice lasts. A scripted adapter answers the chooser's query from a set of
 * formats, and the result lands in shared state that DeviceTextureFormat, TextureSubstitute and
 * GetPixelFormatInfo read back. A conversion therefore needs a choice made first, and the fixture
 * clears the state after its tests. The death tests run the failing call in a child process and
 * match its exit code and message.
 */
#include "render/backend/formats/pixel_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <set>

#include "core/fatal/fatal_error.h"
#include "render/backend/formats/texture_format.h"

namespace qel {
namespace {

// An adapter that samples exactly the formats it lists.
struct Adapter {
    std::set<uint32_t> formats;
    static bool Query(uint32_t format, void* context) {
        return static_cast<Adapter*>(context)->formats.count(format) != 0;
    }
};

const std::set<uint32_t> kEverything = {kTexFmtR5G6B5, kTexFmtA1R5G5B5, kTexFmtA4R4G4B4, kTexFmtA8R8G8B8,
                                        kTexFmtA8,     kTexFmtA8L8,     kTexFmtDXT1,     kTexFmtDXT2,
                                        kTexFmtDXT3,   kTexFmtDXT4,     kTexFmtDXT5};

class PixelFormat : public ::testing::Test {
protected:
    // The choices would otherwise outlive the test and decide formats in the next one.
    void TearDown() override { ClearTextureFormats(); }
    void Choose(std::set<uint32_t> formats, TextureFormatSettings settings = {}) {
        m_adapter.formats = std::move(formats);
        ChooseTextureFormats(settings, &Adapter::Query, &m_adapter);
    }
    Adapter m_adapter;
};

TEST_F(PixelFormat, LookupWalksToTheZeroRow) {
    EXPECT_EQ(GetPixelFormatInfo(kTexFmtA8L8).bytesPerTexel, 2);
    EXPECT_EQ(GetPixelFormatInfo(kTexFmtDXT5).bytesPerTexel, 4);
    // An unlisted code gets the row with format 0, so the returned reference can be read without a
    // null check.
    EXPECT_EQ(GetPixelFormatInfo(12345).format, 0u);
}

TEST_F(PixelFormat, FullAdapterSubstitutesNothing) {
    Choose(kEverything);
    for (uint32_t f : kEverything) {
        if (f == kTexFmtA8) continue;  // A8 itself is never a choice
        EXPECT_EQ(DeviceTextureFormat(f), f) << f;
    }
    EXPECT_EQ(DeviceTextureFormat(kTexFmtA8), kTexFmtA8L8);
}

// Rows vary the settings or what the adapter lacks. Turning 32-bit textures off moves 8888 input
// to 4444, yet DXT3 input still ends in 8888 when hardware DXT is off too. Missing DXT1 goes to
// 1555 even though 8888 is on offer.
TEST_F(PixelFormat, ChoicesFollowEachFormatsList) {
    struct Case {
        const char* what;
        std::set<uint32_t> formats;
        TextureFormatSettings settings;
        uint32_t source, chosen;
    } cases[] = {
        {"32-bit textures off", kEverything, {true, false}, kTexFmtA8R8G8B8, kTexFmtA4R4G4B4},
        {"A8 with A8L8", kEverything, {}, kTexFmtA8, kTexFmtA8L8},
        {"A8 without A8L8", {kTexFmtA8R8G8B8, kTexFmtR5G6B5, kTexFmtA1R5G5B5, kTexFmtA4R4G4B4}, {}, kTexFmtA8,
         kTexFmtA8R8G8B8},
        {"no DXT1", {kTexFmtA8R8G8B8, kTexFmtR5G6B5, kTexFmtA1R5G5B5, kTexFmtA4R4G4B4, kTexFmtA8L8}, {}, kTexFmtDXT1,
         kTexFmtA1R5G5B5},
        {"hardware DXT off", kEverything, {false, true}, kTexFmtDXT5, kTexFmtA8R8G8B8},
        {"hardware DXT off, 32-bit off", kEverything, {true, true}, kTexFmtDXT3, kTexFmtA8R8G8B8},
        {"no 565", {kTexFmtA8R8G8B8, kTexFmtA1R5G5B5, kTexFmtA4R4G4B4, kTexFmtA8L8}, {}, kTexFmtR5G6B5,
         kTexFmtA1R5G5B5},
    };
    for (const Case& c : cases) {
        Choose(c.formats, c.settings);
        EXPECT_EQ(DeviceTextureFormat(c.source), c.chosen) << c.what;
    }
}

// Channels are scaled by their ranges and rounded down, not shifted: 0x80FF4010 to 4444 gives
// alpha 128 * 15 / 255 = 7, red 15, green 64 * 15 / 255 = 3 and blue 0, so 0x7F30. Taking the top
// four bits would give 0x8F41.
TEST_F(PixelFormat, ConvertsIntoTheSubstitute) {
    struct Case {
        const char* what;
        std::set<uint32_t> formats;
        TextureFormatSettings settings;
        uint32_t source;
        uint32_t in;
        uint32_t out;
    } cases[] = {
        {"8888 to 4444", kEverything, {true, false}, kTexFmtA8R8G8B8, 0x80FF4010u, 0x7F30},
        {"8888 white stays opaque white", kEverything, {true, false}, kTexFmtA8R8G8B8, 0xFFFFFFFFu, 0xFFFF},
        {"A8 to A8L8 with full luminance", kEverything, {}, kTexFmtA8, 0x7F, 0x7FFF},
        {"A8 to 8888 white", {kTexFmtA8R8G8B8, kTexFmtR5G6B5, kTexFmtA1R5G5B5, kTexFmtA4R4G4B4}, {}, kTexFmtA8, 0x40,
         0x40FFFFFFu},
        {"565 to 1555 opaque", {kTexFmtA8R8G8B8, kTexFmtA1R5G5B5, kTexFmtA4R4G4B4, kTexFmtA8L8}, {}, kTexFmtR5G6B5,
         0xF81F, 0xFC1F},
        {"565 to 8888 opaque", {kTexFmtA8R8G8B8, kTexFmtA4R4G4B4, kTexFmtA8L8}, {}, kTexFmtR5G6B5, 0xFFFF,
         0xFFFFFFFFu},
        {"1555 to 8888", {kTexFmtA8R8G8B8, kTexFmtA4R4G4B4, kTexFmtA8L8}, {}, kTexFmtA1R5G5B5, 0x801F, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        Choose(c.formats, c.settings);
        const PixelFormatInfo& source = GetPixelFormatInfo(c.source);
        ASSERT_NE(source.substitute, nullptr) << c.what;
        uint8_t in[4], out[4] = {};
        std::memcpy(in, &c.in, 4);
        ConvertTexels(source, in, out, 1);
        uint32_t result = 0;
        // Copies just the substitute's 2 or 4 bytes into a zeroed word, which matches the expected
        // value on a little-endian machine.
        std::memcpy(&result, out, source.substitute->bytesPerTexel);
        EXPECT_EQ(result, c.out) << c.what;
    }
}

TEST_F(PixelFormat, LiveCountChoosesOnceAndClearsAtZero) {
    m_adapter.formats = {kTexFmtA8R8G8B8, kTexFmtA4R4G4B4, kTexFmtA1R5G5B5, kTexFmtA8L8};
    AcquireTextureFormats({}, &Adapter::Query, &m_adapter);
    EXPECT_EQ(DeviceTextureFormat(kTexFmtDXT1), kTexFmtA1R5G5B5);
    m_adapter.formats = kEverything;  // a later texture on the same device does not choose again
    AcquireTextureFormats({}, &Adapter::Query, &m_adapter);
    EXPECT_EQ(DeviceTextureFormat(kTexFmtDXT1), kTexFmtA1R5G5B5);
    // One of two textures is gone; the choice stays until the count reaches zero.
    ReleaseTextureFormats();
    EXPECT_EQ(DeviceTextureFormat(kTexFmtDXT1), kTexFmtA1R5G5B5);
    ReleaseTextureFormats();
    EXPECT_EQ(LiveDeviceTextureCount(), 0);
    EXPECT_EQ(TextureSubstitute(kTexFmtDXT1), nullptr);
    EXPECT_EQ(GetPixelFormatInfo(kTexFmtR5G6B5).scale[kChannelR], 0u);
}

// Inputs are settled in the order 565, 1555, 4444, and the message names the first that finds
// nothing. Each row therefore adds the format that got the previous one through.
TEST(PixelFormatDeathTest, NoUsableFormatEndsWithTheFormatsMessage) {
    struct Case {
        std::set<uint32_t> formats;
        const char* message;
    } cases[] = {
        {{}, "No texture-format available to pick for 0565 input!"},
        {{kTexFmtR5G6B5}, "No texture-format available to pick for 1555 input!"},
        {{kTexFmtR5G6B5, kTexFmtA1R5G5B5}, "No texture-format available to pick for 4444 input!"},
    };
    for (const Case& c : cases) {
        Adapter adapter{c.formats};
        EXPECT_EXIT(ChooseTextureFormats({}, &Adapter::Query, &adapter),
                    ::testing::ExitedWithCode(kFatalExitCodeMainThread), c.message);
    }
    // 32-bit textures off leaves nothing for 8888 input on a 32-bit-only adapter.
    Adapter wide{{kTexFmtA8R8G8B8}};
    // 565 input can fall back to 8888, but the setting rules that out, so it is already the first
    // to fail.
    EXPECT_EXIT(ChooseTextureFormats({true, false}, &Adapter::Query, &wide),
                ::testing::ExitedWithCode(kFatalExitCodeMainThread), "pick for 0565 input!");
}

TEST(PixelFormatDeathTest, ConvertingAnUnknownSourceEnds) {
    uint8_t in[4] = {}, out[4] = {};
    EXPECT_EXIT(ConvertTexels(GetPixelFormatInfo(kTexFmtA8L8), in, out, 1),
                ::testing::ExitedWithCode(kFatalExitCodeMainThread), "Unknown texture-format!");
}

}  // namespace
}  // namespace qel
