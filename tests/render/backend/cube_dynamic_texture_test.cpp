/*
 * Checks cube textures, dynamic textures and the device's small built-in textures on a null
 * graphics system. Texels go in through the texture classes and are read back by locking the
 * device texture, or the log of graphics calls shows how they were written. Textures made by a
 * test are locals and die before the fixture's TearDown, which shuts the render device down and
 * then expects no device texture to be left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datagen/texture_writer.h"
#include "null_system_fixture.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/formats/pixel_format.h"
#include "render/backend/pc_color_surface.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_render_device.h"
#include "render/backend/pc_texture.h"

namespace qel {
namespace {

class CubeAndDynamic : public testing_gfx::NullSystemTest {
protected:
    // The order matters: the render device holds textures of its own, so it is shut down before
    // the system, and the live count is taken last.
    void TearDown() override {
        GetRenderDevice().Shutdown();
        testing_gfx::NullSystemTest::TearDown();
        EXPECT_EQ(LiveDeviceTextureCount(), 0);
    }
    // Copies the start of one face and level, so the result stays valid after the unlock. It reads
    // straight through and ignores the pitch, so it suits levels whose rows are packed without
    // gaps, and bytes must not exceed the level's size.
    static std::vector<uint8_t> Face(gfx::IGfxTexture* t, uint32_t face, uint32_t level, size_t bytes) {
        gfx::LockedRect r;
        EXPECT_TRUE(gfx::Succeeded(t->LockFaceRect(face, level, r, gfx::kLockReadOnly)));
        std::vector<uint8_t> out(static_cast<const uint8_t*>(r.bits), static_cast<const uint8_t*>(r.bits) + bytes);
        t->UnlockFaceRect(face, level);
        return out;
    }
    // One edge length is enough, because cube faces are square.
    static datagen::TextureSpec CubeSpec(uint32_t format, uint16_t edge, uint32_t mips) {
        datagen::TextureSpec s;
        s.format = format;
        s.width = s.height = edge;
        s.mipCount = mips;
        s.cube = true;
        return s;
    }
};

TEST_F(CubeAndDynamic, CubeBlobFillsEachFaceFromItsLevelMajorData) {
    ASSERT_NE(StartDevice(gfx::DefaultNullAdapter()), nullptr);
    const auto blob = datagen::BuildTextureBlob(CubeSpec(kTexFmtA8R8G8B8, 4, 2));
    PCTexture t;
    // Pieces of 13 bytes do not line up with the 24 bytes before the texels or with the faces, so
    // both get split between calls. The min shortens the last piece to what is left.
    for (uint32_t at = 0; at < blob.size(); at += 13)
        t.ReceiveData(blob.data() + at, std::min<uint32_t>(13, static_cast<uint32_t>(blob.size()) - at), at);
    // Called once all bytes are in; the device texture is looked up only after it.
    t.Resolve();
    auto* cube = dynamic_cast<PCDeviceCubeTexture*>(t.GetDeviceTexture());
    ASSERT_NE(cube, nullptr);
    gfx::IGfxTexture* d3d = cube->GetD3DTexture();
    ASSERT_NE(d3d, nullptr);
    EXPECT_TRUE(d3d->IsCube());
    EXPECT_EQ(t.GetWidth(), 4u);
    // Level 0 of faces 0-5 (64 bytes each), then level 1 of faces 0-5 (16 bytes each).
    const uint8_t* texels = blob.data() + 24;
    // For face 2, level 0 starts at 2 x 64 = 128 and level 1 at 6 x 64 + 2 x 16 = 416.
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(Face(d3d, face, 0, 64), std::vector<uint8_t>(texels + face * 64, texels + face * 64 + 64)) << face;
        const uint8_t* level1 = texels + 6 * 64 + face * 16;
        EXPECT_EQ(Face(d3d, face, 1, 16), std::vector<uint8_t>(level1, level1 + 16)) << face;
        EXPECT_NE(cube->FaceSurface(face).GetD3DSurface(), nullptr);
    }
    // Faces are distinct surfaces; a face outside 0-5 is refused.
    EXPECT_NE(cube->FaceSurface(0).GetD3DSurface(), cube->FaceSurface(5).GetD3DSurface());
    gfx::LockedRect r;
    EXPECT_FALSE(gfx::Succeeded(d3d->LockFaceRect(6, 0, r, 0)));
}

TEST_F(CubeAndDynamic, CubeKeepsItsDataAcrossADeviceRecreationAndIgnoresBytesPastIt) {
    PCDeviceManager* dm = StartDevice(gfx::DefaultNullAdapter());
    ASSERT_NE(dm, nullptr);
    // An edge of 2 with one level is 16 bytes a face and 96 for the cube.
    PCDeviceCubeTexture cube(2, kTexFmtA8R8G8B8, 1, kTextureManaged, kTextureFilterLoaded);
    std::vector<uint8_t> data(6 * 16 + 32);
    // Every byte holds its own offset, and 128 of them fit without wrapping, so misplaced data
    // can't go unnoticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    cube.ReceiveData(data.data(), 0, static_cast<uint32_t>(data.size()));  // 32 bytes too many
    cube.ReceiveData(data.data(), 6 * 16, 8);                               // wholly past the faces
    // The data is not sent again after the reset, so what is read back has to come from what the
    // texture kept.
    ASSERT_TRUE(dm->ResetDevice(dm->CurrentSettings()));
    ASSERT_NE(cube.GetD3DTexture(), nullptr);
    // Face 5 is the last one, bytes 80 to 95, right next to the surplus that must not have spilled
    // into it.
    EXPECT_EQ(Face(cube.GetD3DTexture(), 5, 0, 16), std::vector<uint8_t>(data.begin() + 80, data.begin() + 96));
}

TEST_F(CubeAndDynamic, RenderTargetCubeGivesEachFaceAColourSurface) {
    ASSERT_NE(StartDevice(gfx::DefaultNullAdapter()), nullptr);
    PCDeviceCubeTexture cube(16, kTexFmtA8R8G8B8, 3, kTextureRenderTarget, kTextureFilterBuffer);
    // Three levels were asked for, but a render target cube gets one.
    EXPECT_EQ(cube.MipCount(), 1u);
    for (uint32_t face = 0; face < 6; ++face) {
        ASSERT_NE(cube.FaceColorSurface(face), nullptr);
        // Both wrappers must refer to the same device surface, so drawing to one is seen through
        // the other.
        EXPECT_EQ(cube.FaceColorSurface(face)->GetD3DSurface(), cube.FaceSurface(face).GetD3DSurface());
    }
    EXPECT_EQ(CountPrefix("CreateCubeTexture 16 1 1 21 0"), 1);
}

TEST_F(CubeAndDynamic, DynamicTexturesUseOneDiscardedTextureOrARingOfPlainOnes) {
    gfx::NullAdapter adapter = gfx::DefaultNullAdapter();
    PCDeviceManager::Settings settings;
    settings.disableDynamicTextures = 0;
    ASSERT_NE(StartDevice(adapter, settings), nullptr);
    std::vector<uint8_t> texels(8 * 8 * 4, 0x5A);
    {
        PCDynamicTexture single(8, 8, kTexFmtA8R8G8B8, kTextureFilterBuffer, 3);
        EXPECT_FALSE(single.MultiMode());
        ASSERT_NE(single.GetD3DTexture(), nullptr);
        // Leaves the upload's lock as the first log entry, which the check below relies on.
        system_->Log().Clear();
        single.Upload(texels.data());
        EXPECT_EQ(CountPrefix("LockRect"), 1);
        // The text after the last space is the lock's final argument, its flags.
        EXPECT_EQ(Log()[0].substr(Log()[0].rfind(' ') + 1), std::to_string(gfx::kLockDiscard));
    }
    // Dynamic textures turned off by the settings: a ring, written without discard.
    manager->CurrentSettings().disableDynamicTextures = 1;
    // The mode is chosen on construction, so the ring has to be made after the setting changes.
    PCDynamicTexture ring(8, 8, kTexFmtA8R8G8B8, kTextureFilterBuffer, 3);
    ASSERT_TRUE(ring.MultiMode());
    gfx::IGfxTexture* first = ring.GetD3DTexture();
    // Two steps lead to the third and last texture of the ring; the step after the upload returns
    // to the first.
    ring.NextTexture();
    ring.NextTexture();
    EXPECT_NE(ring.GetD3DTexture(), first);
    system_->Log().Clear();
    ring.Upload(texels.data());
    EXPECT_EQ(Log()[0].substr(Log()[0].rfind(' ') + 1), "0");
    ring.NextTexture();
    EXPECT_EQ(ring.GetD3DTexture(), first);  // wraps after three
}

TEST_F(CubeAndDynamic, BuiltinTexturesAreOneTexelEach) {
    ASSERT_NE(StartDevice(gfx::DefaultNullAdapter()), nullptr);
    PCRenderDevice& device = GetRenderDevice();
    ASSERT_TRUE(device.Startup(nullptr, 0, 0, true));
    struct Case {
        PCRenderDevice::BuiltinTexture which;
        uint32_t texel;  // A8R8G8B8 as stored, little-endian
    } cases[] = {{PCRenderDevice::kWhite, 0xFFFFFFFFu},
                 {PCRenderDevice::kTransparentBlack, 0u},
                 {PCRenderDevice::kFlatNormal, 0x808080FFu}};
    // The flat normal 0x808080FF has alpha, red and green at 0x80 and blue at 0xFF: x and y about
    // zero, z full.
    for (const Case& c : cases) {
        PCTexture* t = device.GetBuiltinTexture(c.which);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->GetD3DTexture(), nullptr);
        EXPECT_EQ(t->GetWidth(), 1u);
        uint32_t texel;
        // Face returns a temporary, which lives until the end of this statement, so the copy is
        // made in time.
        std::memcpy(&texel, Face(t->GetD3DTexture(), 0, 0, 4).data(), 4);
        EXPECT_EQ(texel, c.texel) << c.which;
        EXPECT_EQ(t->GetData(), nullptr);  // resolved
    }
    PCTexture* cube = device.GetBuiltinTexture(PCRenderDevice::kCubeMap);
    ASSERT_NE(cube->GetD3DTexture(), nullptr);
    ASSERT_TRUE(cube->GetD3DTexture()->IsCube());
    // The cube map is white too: all four bytes of the texel are 0xFF on all six faces.
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(Face(cube->GetD3DTexture(), face, 0, 4), std::vector<uint8_t>(4, 0xFF)) << face;
}

}  // namespace
}  // namespace qel
