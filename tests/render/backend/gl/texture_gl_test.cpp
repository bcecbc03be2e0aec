// Device textures on a real OpenGL context: texels converted into substitute
// formats read back as converted, and managed textures keep their texels
// across a full device re-creation.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/gl_gfx.h"
#include "render/backend/formats/dxt_decode.h"
#include "render/backend/formats/pixel_format.h"
#include "render/backend/formats/texture_format.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_device_texture.h"

namespace {

using namespace qel;

// The fixture has no SetUp: each test calls Start first with the switches it needs, and TearDown
// undoes whatever Start got done.
class GlTextureTest : public ::testing::Test {
protected:
    // Makes a device with one 32 x 32 mode. The first switch turns 32-bit textures off and the
    // second the hardware decoding of DXT blocks, which makes textures take a substitute format;
    // with both false they keep their own.
    void Start(bool disable32Bit, bool disableDxt) {
        SetGfxSystemFactory([] { return gfx::CreateGlGfxSystem(); });
        manager = AcquireDeviceManager();
        if (!manager) GTEST_SKIP() << "no OpenGL context on this machine";
        PCDeviceManager::Adapter& a = const_cast<PCDeviceManager::Adapter&>(manager->Adapters()[0]);
        a.resolutions = {{32, 32, {{MakeFullscreenModeId(32, 32, 60), 60}}}};
        PCDeviceManager::Settings s;
        s.fullscreenModeId = MakeFullscreenModeId(32, 32, 60);
        s.disable32BitTextures = disable32Bit;
        s.disableHardwareDXTC = disableDxt;
        ASSERT_TRUE(manager->CreateDevice(s));
    }
    // A Release drops one reference, so the loop goes on until no manager is left, and the factory
    // is cleared after that. Textures local to a test are already destroyed, as TearDown runs
    // after the test body.
    void TearDown() override {
        while (GetDeviceManager()) GetDeviceManager()->Release();
        SetGfxSystemFactory(nullptr);
    }
    // Copies level 0 row by row, because the locked pitch may be larger than rowBytes; the result
    // is packed tightly and can be compared with plain arrays. The lock is checked with EXPECT, as
    // ASSERT cannot be used in a function that returns a value.
    static std::vector<uint8_t> Level0(gfx::IGfxTexture* t, uint32_t rowBytes, uint32_t rows) {
        gfx::LockedRect r;
        EXPECT_EQ(t->LockRect(0, r, gfx::kLockReadOnly), gfx::kOk);
        std::vector<uint8_t> out;
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(r.bits) + y * r.pitch;
            out.insert(out.end(), row, row + rowBytes);
        }
        t->UnlockRect(0);
        return out;
    }
    PCDeviceManager* manager = nullptr;
};

// A linear congruential generator with a fixed seed, so each run gets the same bytes. Bits 16 to
// 23 are taken because the low bits of such a generator repeat after a few steps.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 7;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return v;
}

TEST_F(GlTextureTest, ThirtyTwoBitTexelsReadBackConvertedInto4444) {
    Start(true, false);
    const auto texels = Pattern(8 * 8 * 4);
    PCDeviceTexture t(8, 8, kTexFmtA8R8G8B8, 1, kTextureManaged, kTextureFilterLoaded);
    t.Upload(texels.data());
    ASSERT_NE(t.GetD3DTexture(), nullptr);
    ASSERT_EQ(t.GetD3DTexture()->GetLevelDesc(0).format, kTexFmtA4R4G4B4);
    // 64 texels shrink from four bytes to two, so 256 bytes go in, 128 come out and a row is 8 * 2
    // = 16 bytes.
    std::vector<uint8_t> expected(8 * 8 * 2);
    ConvertTexels(GetPixelFormatInfo(kTexFmtA8R8G8B8), texels.data(), expected.data(), 64);
    EXPECT_EQ(Level0(t.GetD3DTexture(), 16, 8), expected);
}

TEST_F(GlTextureTest, BlocksReadBackDecodedWithoutHardwareDecoding) {
    Start(false, true);
    // DXT1 is decoded into a 16-bit format with one alpha bit, the other two into 32 bits, so the
    // byte count per texel below depends on the case.
    struct Case {
        uint32_t format, decoded;
    } cases[] = {{kTexFmtDXT1, kTexFmtA1R5G5B5}, {kTexFmtDXT5, kTexFmtA8R8G8B8}, {kTexFmtDXT3, kTexFmtA8R8G8B8}};
    for (const Case& c : cases) {
        // 12 x 8 texels are 3 x 2 blocks: 48 bytes for DXT1 at 8 bytes a block, 96 for the other
        // two at 16.
        const auto blocks = Pattern(TextureLevelSize(c.format, 12, 8));
        PCDeviceTexture t(12, 8, c.format, 1, kTextureManaged, kTextureFilterLoaded);
        // In two pieces, the cut inside a block.
        t.ReceiveData(blocks.data(), 0, 13);
        // For DXT1 the first 13 bytes are one block and 5 bytes of the next; for the others they
        // do not fill even one. The texture has to join the halves of the cut block before it can
        // decode it.
        t.ReceiveData(blocks.data() + 13, 13, static_cast<uint32_t>(blocks.size() - 13));
        ASSERT_NE(t.GetD3DTexture(), nullptr);
        const uint32_t bytes = c.decoded == kTexFmtA8R8G8B8 ? 4 : 2;
        ASSERT_EQ(t.GetD3DTexture()->GetLevelDesc(0).format, c.decoded);
        const uint32_t width = t.GetD3DTexture()->GetLevelDesc(0).width;  // 16 without non-power-of-two support
        std::vector<uint8_t> expected(12 * 8 * bytes);
        // The reference is decoded from all blocks in one go, so it does not depend on the cut.
        DecodeDxtBlocks(blocks.data(), 0, blocks.size(), 12, 8, c.decoded, expected.data(), 0, expected.size(), c.format);
        // Rows are read at the stored width, which may be 16, but only their first 12 texels are
        // compared; columns past the image are not checked.
        const auto level = Level0(t.GetD3DTexture(), width * bytes, 8);
        for (uint32_t y = 0; y < 8; ++y)
            EXPECT_EQ(0, std::memcmp(level.data() + y * width * bytes, expected.data() + y * 12 * bytes, 12 * bytes))
                << c.format << " row " << y;
    }
}

TEST_F(GlTextureTest, ManagedTextureSurvivesAFullDeviceRecreation) {
    Start(false, false);
    // Two levels one after the other: 16 * 16 * 4 = 1024 bytes, then 8 * 8 * 4 = 256.
    const auto texels = Pattern(16 * 16 * 4 + 8 * 8 * 4);
    PCDeviceTexture t(16, 16, kTexFmtA8R8G8B8, 2, kTextureManaged, kTextureFilterLoaded);
    t.Upload(texels.data());
    // With no system copy at hand, the texture still has to show the same texels after the reset.
    // Only level 0, the first 1024 bytes, is compared.
    ASSERT_EQ(t.SystemCopy(), nullptr);
    ASSERT_TRUE(manager->ResetDevice(manager->CurrentSettings()));
    ASSERT_NE(t.GetD3DTexture(), nullptr);
    EXPECT_EQ(Level0(t.GetD3DTexture(), 64, 16), std::vector<uint8_t>(texels.begin(), texels.begin() + 1024));
}

}  // namespace

namespace {

// Every face of a cube map is its own image: what each face was given reads
// back from that face (and survives a full re-creation through the kept copy).
TEST_F(GlTextureTest, CubeFacesHoldTheirOwnTexels) {
    Start(false, false);
    const auto data = Pattern(6 * (4 * 4 * 4 + 2 * 2 * 4));
    PCDeviceCubeTexture cube(4, kTexFmtA8R8G8B8, 2, kTextureManaged, kTextureFilterLoaded);
    cube.ReceiveData(data.data(), 0, static_cast<uint32_t>(data.size()));
    // The first pass reads the cube as uploaded, and the reset at its end makes the second pass
    // read the re-created one.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "made" : "re-made");
        ASSERT_NE(cube.GetD3DTexture(), nullptr);
        for (uint32_t face = 0; face < 6; ++face) {
            gfx::LockedRect r;
            ASSERT_EQ(cube.GetD3DTexture()->LockFaceRect(face, 1, r, gfx::kLockReadOnly), gfx::kOk);
            // The data is ordered by level first and face second: six faces of 64 bytes, then six
            // of 16. Face 2 of level 1 thus starts at 384 + 32 = 416.
            const uint8_t* expected = data.data() + 6 * 64 + face * 16;
            for (uint32_t y = 0; y < 2; ++y)
                EXPECT_EQ(0, std::memcmp(static_cast<const uint8_t*>(r.bits) + y * r.pitch, expected + y * 8, 8))
                    << face;
            cube.GetD3DTexture()->UnlockFaceRect(face, 1);
        }
        ASSERT_TRUE(manager->ResetDevice(manager->CurrentSettings()));
    }
}

}  // namespace

namespace {

// The ripple maps' format: two 16-bit channels, red in the low half.
TEST_F(GlTextureTest, TwoChannelSixteenBitTexelsReadBackAsWritten) {
    Start(false, false);
    // The format must be usable for sampling without being offered as a render target; the two
    // queries differ only in the usage flag.
    ASSERT_TRUE(manager->CheckFormatSupport(kTexFmtG16R16, gfx::kRtypeTexture, 0));
    EXPECT_FALSE(manager->CheckFormatSupport(kTexFmtG16R16, gfx::kRtypeTexture, gfx::kUsageRenderTarget));
    const auto texels = Pattern(4 * 4 * 4);
    PCDeviceTexture t(4, 4, kTexFmtG16R16, 1, kTextureManaged, kTextureFilterLoaded);
    t.Upload(texels.data());
    ASSERT_NE(t.GetD3DTexture(), nullptr);
    // No substitute format may step in here, as the texels are compared byte for byte, in rows of
    // 4 * 4 = 16 bytes.
    EXPECT_EQ(t.GetD3DTexture()->GetLevelDesc(0).format, kTexFmtG16R16);
    EXPECT_EQ(Level0(t.GetD3DTexture(), 16, 4), texels);
}

}  // namespace
