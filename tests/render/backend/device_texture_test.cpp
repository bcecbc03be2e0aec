/*
 * Checks how textures, pooled buffers and interface images get from a byte stream into textures of
 * the null device. Start brings up a manager with one adapter and a running device, Feed streams a
 * generated blob in small pieces, and Level reads a mip level back for comparison with the source
 * bytes. All tests share one fixture, whose TearDown demands that no device texture is left alive,
 * so a test has to release or destroy what it made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datagen/texture_writer.h"
#include "null_system_fixture.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/formats/pixel_format.h"
#include "render/backend/pc_device_manager.h"
#include "render/backend/pc_device_texture.h"
#include "render/backend/pc_texture.h"

namespace qel {
namespace {

// A device manager over the null backend with one scripted adapter.
class DeviceTexture : public testing_gfx::NullSystemTest {
protected:
    // The display mode id is always replaced by a valid one, so callers set only the fields they
    // care about. A failed ASSERT leaves this helper, not the calling test.
    void Start(gfx::NullAdapter adapter, PCDeviceManager::Settings settings = {}) {
        Use({adapter});
        m_dm = Acquire();
        ASSERT_NE(m_dm, nullptr);
        const PCDeviceManager::Settings valid = testing_gfx::ValidSettings(*m_dm);
        settings.fullscreenModeId = valid.fullscreenModeId;
        ASSERT_TRUE(m_dm->CreateDevice(nullptr, false, settings));
        ASSERT_EQ(m_dm->State(), PCDeviceManager::kStateRunning);
    }
    // The base class goes first, and only then are live textures counted. The detail override is
    // static and would carry over into the next test if it were not set back to -1.
    void TearDown() override {
        testing_gfx::NullSystemTest::TearDown();
        PCTexture::SetTextureDetailOverride(-1);
        EXPECT_EQ(LiveDeviceTextureCount(), 0);
    }
    // Offsets rise without gaps and the last piece may be shorter: 192 bytes in pieces of 7 make
    // 28 calls, the last with 3 bytes. chunk must not be 0, or the loop would not advance. Resolve
    // follows once all bytes are in.
    static void Feed(PCTexture& t, const std::vector<uint8_t>& blob, uint32_t chunk) {
        for (uint32_t at = 0; at < blob.size(); at += chunk)
            t.ReceiveData(blob.data() + at, std::min<uint32_t>(chunk, static_cast<uint32_t>(blob.size()) - at), at);
        t.Resolve();
    }
    // The bytes are copied out before UnlockRect, as the locked pointer is valid only until then.
    // Whole rows of pitch bytes are taken, so any padding at the end of a row is part of the
    // result.
    static std::vector<uint8_t> Level(gfx::IGfxTexture* t, uint32_t level) {
        gfx::LockedRect r;
        EXPECT_TRUE(gfx::Succeeded(t->LockRect(level, r, gfx::kLockReadOnly)));
        const gfx::SurfaceDesc d = t->GetLevelDesc(level);
        std::vector<uint8_t> out(static_cast<const uint8_t*>(r.bits),
                                 static_cast<const uint8_t*>(r.bits) + static_cast<size_t>(r.pitch) * d.height);
        t->UnlockRect(level);
        return out;
    }
    PCDeviceManager* m_dm = nullptr;
};

// Leaves the texels as TextureSpec has them; tests that don't set them compare with the blob
// itself.
datagen::TextureSpec Spec(uint32_t format, uint16_t w, uint16_t h, uint32_t mips) {
    datagen::TextureSpec s;
    s.format = format;
    s.width = w;
    s.height = h;
    s.mipCount = mips;
    return s;
}

// Pieces of 7 bytes cut through both the 24-byte header and the 4-byte texels. The levels follow
// the header with 8*4*4 = 128, 32 and 8 bytes, which gives the offsets used below.
TEST_F(DeviceTexture, StreamedTextureUploadsItsLevelsAndDropsTheCopy) {
    Start(gfx::DefaultNullAdapter());
    const auto blob = datagen::BuildTextureBlob(Spec(kTexFmtA8R8G8B8, 8, 4, 3));
    PCTexture t;
    Feed(t, blob, 7);
    auto* device = static_cast<PCDeviceTexture*>(t.GetDeviceTexture());
    ASSERT_NE(device, nullptr);
    ASSERT_NE(device->GetD3DTexture(), nullptr);
    EXPECT_EQ(device->SystemCopy(), nullptr);
    EXPECT_EQ(Level(device->GetD3DTexture(), 0), std::vector<uint8_t>(blob.begin() + 24, blob.begin() + 24 + 128));
    EXPECT_EQ(Level(device->GetD3DTexture(), 2), std::vector<uint8_t>(blob.begin() + 24 + 128 + 32, blob.end()));
    EXPECT_EQ(t.GetWidth(), 8u);
}

// Detail 2 drops two levels: 256 becomes 64 and nine levels become seven. The skipped bytes are
// (65536 + 16384) * 4 = 327680, so the first level kept starts at 24 + 327680 in the blob.
TEST_F(DeviceTexture, TextureDetailSkipsTopLevelsWithoutUploadingThem) {
    Start(gfx::DefaultNullAdapter());
    PCTexture::SetTextureDetailOverride(2);
    const auto blob = datagen::BuildTextureBlob(Spec(kTexFmtA8R8G8B8, 256, 256, 9));
    PCTexture t;
    Feed(t, blob, 4096);
    EXPECT_EQ(t.GetWidth(), 64u);
    EXPECT_EQ(t.SkippedBytes(), (256u * 256 + 128 * 128) * 4);
    gfx::IGfxTexture* d = t.GetD3DTexture();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetLevelCount(), 7u);
    const size_t start = 24 + t.SkippedBytes();
    EXPECT_EQ(Level(d, 0), std::vector<uint8_t>(blob.begin() + start, blob.begin() + start + 64 * 64 * 4));
}

// A loaded texture grows to the next power of two on each side, 100 to 128 and 60 to 64, while a
// render target keeps its exact size on the same adapter.
TEST_F(DeviceTexture, NonPowerOfTwoSizesAreRaisedWithoutSupport) {
    gfx::NullAdapter adapter = gfx::DefaultNullAdapter();
    adapter.caps.textureCaps |= gfx::kPtexPow2;  // sizes must be powers of two
    Start(adapter);
    PCDeviceTexture plain(100, 60, kTexFmtA8R8G8B8, 1, kTextureManaged, kTextureFilterLoaded);
    EXPECT_EQ(plain.GetD3DTexture()->GetLevelDesc(0).width, 128u);
    EXPECT_EQ(plain.GetD3DTexture()->GetLevelDesc(0).height, 64u);
    PCDeviceTexture target(100, 60, kTexFmtA8R8G8B8, 1, kTextureRenderTarget, kTextureFilterBuffer);
    EXPECT_EQ(target.GetD3DTexture()->GetLevelDesc(0).width, 100u);
    EXPECT_EQ(target.GetD3DTexture()->GetLevelDesc(0).height, 60u);
}

// Each case streams in pieces that do not line up with the format, 5 bytes against 4-byte texels
// and 3 bytes against 8-byte DXT1 blocks, so conversion has to cope with split units.
TEST_F(DeviceTexture, SubstitutedFormatsHoldConvertedTexels) {
    PCDeviceManager::Settings settings;
    settings.disable32BitTextures = 1;
    settings.disableHardwareDXTC = 1;
    Start(gfx::DefaultNullAdapter(), settings);
    // 8888 into 4444: opaque white stays opaque white.
    std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
    datagen::TextureSpec spec = Spec(kTexFmtA8R8G8B8, 4, 4, 1);
    spec.texels = white;
    PCTexture t;
    Feed(t, datagen::BuildTextureBlob(spec), 5);
    ASSERT_NE(t.GetD3DTexture(), nullptr);
    EXPECT_EQ(t.GetD3DTexture()->GetLevelDesc(0).format, kTexFmtA4R4G4B4);
    const auto level = Level(t.GetD3DTexture(), 0);
    // 16 texels of 2 bytes each make 32 bytes, and full channels of 4 bits fill every one of them
    // with 0xFF.
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(level[i], 0xFF) << i;
    // DXT1 without hardware decoding: A1R5G5B5 texels.
    PCTexture d;
    Feed(d, datagen::BuildTextureBlob(Spec(kTexFmtDXT1, 8, 8, 2)), 3);
    ASSERT_NE(d.GetD3DTexture(), nullptr);
    EXPECT_EQ(d.GetD3DTexture()->GetLevelDesc(0).format, kTexFmtA1R5G5B5);
}

// The content must come back although no system copy is held before the reset, nor after it. The
// texture is asked for again instead of kept, since the reset may replace it.
TEST_F(DeviceTexture, ManagedTextureSurvivesAFullDeviceRecreation) {
    Start(gfx::DefaultNullAdapter());
    const auto blob = datagen::BuildTextureBlob(Spec(kTexFmtDXT5, 16, 8, 2));
    PCTexture t;
    Feed(t, blob, 11);
    const auto before = Level(t.GetD3DTexture(), 0);
    ASSERT_TRUE(m_dm->ResetDevice(m_dm->CurrentSettings()));
    ASSERT_NE(t.GetD3DTexture(), nullptr);
    EXPECT_EQ(Level(t.GetD3DTexture(), 0), before);
    const auto* device = static_cast<PCDeviceTexture*>(t.GetDeviceTexture());
    EXPECT_EQ(device->SystemCopy(), nullptr);
}

TEST_F(DeviceTexture, BlankTexturesUploadTheirChain) {
    Start(gfx::DefaultNullAdapter());
    PCTexture t;
    t.CreateBlank(4, 4, 2, 0, true);
    EXPECT_EQ(t.GetAddressBits(), 0u);
    // A 4x4 level and a 2x2 level at 4 bytes per texel, 80 bytes in all. Level 1 starts at byte
    // 64, and since the values run from 0 to 79 no byte repeats.
    std::vector<uint8_t> chain((16 + 4) * 4);
    for (size_t i = 0; i < chain.size(); ++i) chain[i] = static_cast<uint8_t>(i);
    t.Upload(chain.data());
    EXPECT_EQ(Level(t.GetD3DTexture(), 1), std::vector<uint8_t>(chain.begin() + 64, chain.end()));
    PCTexture wrapped;
    // The last argument decides the addressing: true gave 0 address bits above, false gives 3.
    wrapped.CreateBlank(2, 2, 1, 0, false);
    EXPECT_EQ(wrapped.GetAddressBits(), 3u);
}

// A texture given back while the submission job may still bind it (its
// object's file unloading under the frame in flight) waits for that
// submission before it goes.
TEST_F(DeviceTexture, AReleasedTextureGoesOnlyAfterTheSubmissionInFlight) {
    Start(gfx::DefaultNullAdapter());
    auto* t = new PCTexture();
    t->CreateBlank(4, 4, 1, 0, true);
    int waits = 0;
    // Stays -1 if the waiter is never called, which no real count could be.
    int liveWhileWaiting = -1;
    m_dm->SetSubmissionWaiter([&] {
        ++waits;
        liveWhileWaiting = LiveDeviceTextureCount();
    });
    // Taken after CreateBlank, so it includes the texture about to be released.
    const int before = LiveDeviceTextureCount();
    t->Release();
    // The waiter holds references to locals of this test, so it is removed before they go out of
    // scope.
    m_dm->SetSubmissionWaiter(nullptr);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(liveWhileWaiting, before) << "still there while the submission runs";
    EXPECT_EQ(LiveDeviceTextureCount(), before - 1);
}

TEST_F(DeviceTexture, BytesPastTheChainNeverReachTheCopyOrALevel) {
    Start(gfx::DefaultNullAdapter());
    PCDeviceTexture d(4, 4, kTexFmtA8, 1, kTextureManaged, kTextureFilterLoaded);
    std::vector<uint8_t> bytes(64, 0xAB);
    // Here the offset comes before the size, the reverse of PCTexture::ReceiveData as used in
    // Feed. The chain is 4 * 4 = 16 bytes, so a write at 8 has room for 8 and one at 16 for none.
    d.ReceiveData(bytes.data(), 8, 64);  // 8 of them fit
    d.ReceiveData(bytes.data(), 16, 64);  // none fit
    // A8 is held as A8R8G8B8 here (no A8L8): texel 15 is white with the alpha.
    const auto level = Level(d.GetD3DTexture(), 0);
    ASSERT_EQ(level.size(), 64u);
    EXPECT_EQ(level[63], 0xAB);
    EXPECT_EQ(level[60], 0xFF);
    // Byte 28 belongs to texel 7, the last one before the first write. It stays zero because
    // texels that never arrived are not turned white.
    EXPECT_EQ(level[28], 0x00);
}

}  // namespace
}  // namespace qel

#include "render/backend/buffer_texture_pool.h"

namespace qel {
namespace {

// Destroy hands a buffer texture back to the pool for reuse. Two requests made while the first is
// still out give two textures in one bucket, and a later request may get either of them.
TEST_F(DeviceTexture, BufferTexturesOfOneSizeAreReusedOnceGivenBack) {
    Start(gfx::DefaultNullAdapter());
    BufferTexturePool pool;
    PCBufferTexture* a = pool.AcquireBufferTexture(640, 360, kTexFmtA8R8G8B8, kTextureRenderTarget);
    PCBufferTexture* b = pool.AcquireBufferTexture(640, 360, kTexFmtA8R8G8B8, kTextureRenderTarget);
    EXPECT_NE(a, b);
    ASSERT_NE(a->GetD3DTexture(), nullptr);
    a->Destroy();
    b->Destroy();
    PCBufferTexture* c = pool.AcquireBufferTexture(640, 360, kTexFmtA8R8G8B8, kTextureRenderTarget);
    EXPECT_TRUE(c == a || c == b);
    EXPECT_EQ(pool.BucketCount(), 1u);
    // Another kind or size is another bucket; 0 x 0 is 1 x 1.
    PCBufferTexture* depth = pool.AcquireBufferTexture(640, 360, kTexFmtINTZ, kTextureDepth);
    PCBufferTexture* tiny = pool.AcquireBufferTexture(0, 0, kTexFmtA8R8G8B8, kTextureRenderTarget);
    EXPECT_EQ(pool.BucketCount(), 3u);
    EXPECT_EQ(tiny->GetWidth(), 1u);
    c->Destroy();
    depth->Destroy();
    tiny->Destroy();
}

TEST_F(DeviceTexture, ThirtyTwoDepthSurfaceSizesAndNoMore) {
    Start(gfx::DefaultNullAdapter());
    BufferTexturePool pool;
    PCDepthSurface* first = pool.AcquireDepthSurface(100, 100);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetD3DSurface(), nullptr);
    EXPECT_EQ(pool.AcquireDepthSurface(100, 100), first);  // shared by size
    // Sizes 101 to 131 join the first one, which makes 32.
    for (uint32_t i = 1; i < BufferTexturePool::kMaxDepthSurfaces; ++i)
        ASSERT_NE(pool.AcquireDepthSurface(100 + i, 100), nullptr) << i;
    EXPECT_EQ(pool.DepthSurfaceCount(), 32u);
    EXPECT_EQ(pool.AcquireDepthSurface(500, 500), nullptr);  // a 33rd size
    EXPECT_EQ(pool.DepthSurfaceCount(), 32u);
    // 131 is the last size added above, so a full table still finds what it holds.
    EXPECT_EQ(pool.AcquireDepthSurface(131, 100), pool.AcquireDepthSurface(131, 100));
}

}  // namespace
}  // namespace qel

#include "render/backend/pc_render_image.h"

namespace qel {
namespace {

// The image of 100 by 30 sits in a texture of 128 by 32, so the UV extent is 0.78125 by 0.9375.
// Pieces of 50 bytes split the 128-byte header over three calls.
TEST_F(DeviceTexture, RenderImagesStreamIntoAOneLevelTexture) {
    gfx::NullAdapter adapter = gfx::DefaultNullAdapter();
    adapter.caps.textureCaps |= gfx::kPtexPow2;
    Start(adapter);
    const auto blob = datagen::BuildRenderImage(3, 100, 30);  // A8R8G8B8
    auto* image = new PCRenderImage;
    // The user interface streams and measures it through its interface.
    IRenderImage* held = image;
    for (uint32_t at = 0; at < blob.size(); at += 50)
        held->ReceiveData(blob.data() + at, std::min<uint32_t>(50, static_cast<uint32_t>(blob.size()) - at), at);
    uint32_t w = 0, h = 0;
    held->GetSize(&w, &h);
    EXPECT_EQ(w, 100u);
    EXPECT_EQ(h, 30u);
    ASSERT_NE(image->GetTexture(), nullptr);
    float u, v;
    image->GetUvExtent(&u, &v);
    EXPECT_FLOAT_EQ(u, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(v, 30.0f / 32.0f);
    const auto level = Level(image->GetTexture()->GetD3DTexture(), 0);
    // Row 1 starts at 128 * 4 = 512 in the texture but at 128 + 400 = 528 in the blob, because the
    // source rows are packed and the texture rows are wider.
    EXPECT_EQ(0, std::memcmp(level.data() + 128 * 4, blob.data() + 128 + 100 * 4, 100 * 4));  // row 1
    image->Release();
    auto* bad = new PCRenderImage;
    // Kind 11 is not accepted: the image takes the data but ends up without a texture, and is
    // released like any other.
    const auto badBlob = datagen::BuildRenderImage(11, 4, 4, std::vector<uint8_t>(64, 1));
    bad->ReceiveData(badBlob.data(), static_cast<uint32_t>(badBlob.size()), 0);
    EXPECT_EQ(bad->GetTexture(), nullptr);
    bad->Release();
}

}  // namespace
}  // namespace qel
