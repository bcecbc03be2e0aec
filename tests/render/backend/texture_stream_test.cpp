/*
 * Feeds generated blobs in odd-sized chunks to the streaming receivers and compares the bytes that
 * reach a recording target with the blob's own. A receiver gathers the header first (24 bytes for
 * a texture, 128 for a render image), then has the target create its texture and hands over texels
 * at offsets counted from the loaded data, not from the blob. The upload tests take the next step
 * and copy or convert byte ranges into in-memory levels. The format choice made there outlives the
 * call, so its fixture clears it after each test. The last tests check the writer's headers and a
 * whole demo resource file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/fatal/fatal_error.h"
#include "data/res/res_format.h"
#include "datagen/texture_writer.h"
#include "render/backend/formats/pixel_format.h"
#include "render/backend/formats/render_image_format.h"
#include "render/backend/formats/texel_upload.h"
#include "render/backend/formats/texture_blob_receiver.h"

namespace qel {
namespace {

// Leaves spec.texels alone; a test that needs its own bytes assigns them before building the blob.
// The cube argument is separate from flags, so a cube can be asked for with flags of 0.
datagen::TextureSpec Spec(uint32_t format, uint16_t width, uint16_t height, uint32_t mips, uint16_t flags = 0,
                          bool cube = false) {
    datagen::TextureSpec spec;
    spec.format = format;
    spec.width = width;
    spec.height = height;
    spec.mipCount = mips;
    spec.flags = flags;
    spec.cube = cube;
    return spec;
}

// Records what the stream asks of its texture, and keeps the texels in a
// buffer of the loaded size (what a device texture's kept copy would hold).
struct Recorder : ITextureBlobTarget {
    int drops = 0, creates = 0;
    TextureHeader header;
    std::vector<uint8_t> texels;
    std::vector<bool> written;
    void DropDeviceTexture() override { ++drops; }
    // Sizes the buffer from the header the receiver passes, which already describes the reduced
    // texture when top levels are dropped. A second create replaces the contents, so after a
    // restart the buffer holds the new load alone.
    void CreateDeviceTexture(const TextureHeader& h) override {
        ++creates;
        header = h;
        texels.assign(TextureDataSize(h), 0);
        written.assign(texels.size(), false);
    }
    // The offset counts from the first kept texel. ASSERT_LE returns from this function on
    // failure, so a range outside the loaded size is reported without the memcpy running past the
    // buffer. The sum is done in 64 bits and cannot wrap for offsets near the 32-bit limit.
    void ReceiveTexels(const uint8_t* data, uint64_t offset, uint32_t size) override {
        ASSERT_LE(offset + size, texels.size());
        std::memcpy(texels.data() + offset, data, size);
        for (uint32_t i = 0; i < size; ++i) written[offset + i] = true;
    }
};

// Cuts are ascending blob offsets, header included, at which one chunk ends and the next begins:
// {5, 40} sends 0-5, 5-40 and then 40 to the end. An empty list sends the blob as one chunk. Each
// chunk carries its own start offset, as the receiver expects.
void Feed(TextureBlobReceiver& r, const std::vector<uint8_t>& blob, std::initializer_list<uint32_t> cuts,
          ITextureBlobTarget& target, int32_t detail = 0) {
    uint32_t at = 0;
    for (uint32_t cut : cuts) {
        r.ReceiveData(blob.data() + at, cut - at, at, detail, target);
        at = cut;
    }
    r.ReceiveData(blob.data() + at, static_cast<uint32_t>(blob.size()) - at, at, detail, target);
}

TEST(TextureBlob, HeaderGatheredAcrossChunksBeforeTheDeviceTexture) {
    const auto blob = datagen::BuildTextureBlob(Spec(kTexFmtA8R8G8B8, 4, 4, 3, 0x3));
    TextureBlobReceiver r;
    Recorder target;
    r.ReceiveData(blob.data(), 10, 0, 0, target);
    EXPECT_EQ(target.creates, 0);
    r.ReceiveData(blob.data() + 10, 13, 10, 0, target);
    EXPECT_EQ(target.creates, 0);  // 23 bytes: one short
    // The first of these 30 bytes completes the header and the other 29 are already texels. The
    // receiver has to create the texture in the middle of the chunk and still deliver that
    // remainder, or the comparison below finds zeros at the front.
    r.ReceiveData(blob.data() + 23, 30, 23, 0, target);
    EXPECT_EQ(target.creates, 1);
    r.ReceiveData(blob.data() + 53, static_cast<uint32_t>(blob.size() - 53), 53, 0, target);
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 24, blob.end()), target.texels);
    EXPECT_EQ(r.Flags(), 0x3);
    r.Resolve();
    EXPECT_EQ(r.GetData(), nullptr);
}

// One receiver takes two blobs in a row, and offset 0 is the sole sign that a new load begins. The
// second differs in format, size and cube-ness, so anything left over from the first would show.
// Its first chunk is 5 bytes, which means header gathering must restart as well.
TEST(TextureBlob, ChunkAtTheStartRestartsTheLoad) {
    const auto first = datagen::BuildTextureBlob(Spec(kTexFmtA8R8G8B8, 8, 8, 1));
    const auto second = datagen::BuildTextureBlob(Spec(kTexFmtDXT1, 16, 16, 1, 0x8000, true));
    TextureBlobReceiver r;
    Recorder target;
    Feed(r, first, {}, target);
    Feed(r, second, {5, 40}, target);
    EXPECT_EQ(target.creates, 2);
    // A lower bound: dropping more often than creating is allowed, but each load has to drop what
    // was there.
    EXPECT_GE(target.drops, 2);
    EXPECT_TRUE(target.header.IsCube());
    // A 16 x 16 DXT1 face is 4 x 4 blocks of 8 bytes, 128 in all, which is 16 * 8; a cube has six
    // of them.
    EXPECT_EQ(target.texels.size(), 6u * 16 * 8);
    EXPECT_EQ(std::vector<uint8_t>(second.begin() + 24, second.end()), target.texels);
    EXPECT_EQ(r.Flags(), 0);  // the cube bit is not kept
}

// The detail value is the number of top levels to drop, but several rules cut it short. 256 square
// at detail 2 loses 256 and 128 and starts at 64 with 7 of 9 levels. 64 x 32 loses nothing because
// its smaller side is already 32. Two DXT1 levels at detail 3 lose one, as the last level must
// stay. The 0x8 flag and cube maps switch dropping off.
TEST(TextureBlob, TextureDetailDropsTopLevels) {
    struct Case {
        const char* what;
        datagen::TextureSpec spec;
        int32_t detail;
        uint32_t width, height, mips;
        // Bytes of the dropped levels, which is also how far the first kept texel lies behind the
        // header in the blob. For 128 x 128 DXT1 the dropped level is 32 * 32 blocks of 8 bytes,
        // 8192.
        uint64_t skipped;
    } cases[] = {
        {"256 square, 9 levels, detail 2", Spec(kTexFmtA8R8G8B8, 256, 256, 9), 2, 64, 64, 7, (256 * 256 + 128 * 128) * 4},
        {"64 x 32 stops at 32", Spec(kTexFmtA8R8G8B8, 64, 32, 7), 2, 64, 32, 7, 0},
        {"keep-levels flag", Spec(kTexFmtA8R8G8B8, 256, 256, 9, 0x8), 2, 256, 256, 9, 0},
        {"one level", Spec(kTexFmtA8R8G8B8, 256, 256, 1), 2, 256, 256, 1, 0},
        {"two levels stop at one", Spec(kTexFmtDXT1, 128, 128, 2), 3, 64, 64, 1, 32 * 32 * 8},
        {"cube maps keep their levels", Spec(kTexFmtA8R8G8B8, 64, 64, 2, 0, true), 2, 64, 64, 2, 0},
    };
    for (const Case& c : cases) {
        const auto blob = datagen::BuildTextureBlob(c.spec);
        TextureBlobReceiver r;
        Recorder target;
        // Cut 7 falls inside the header and cut 24 exactly at its end, so the third chunk begins
        // with the first texel byte of the largest level, whether that level is kept or dropped.
        Feed(r, blob, {7, 24, 1000, 70000}, target, c.detail);
        EXPECT_EQ(target.header.width, c.width) << c.what;
        EXPECT_EQ(target.header.height, c.height) << c.what;
        EXPECT_EQ(target.header.MipCount(), c.mips) << c.what;
        EXPECT_EQ(r.SkippedBytes(), c.skipped) << c.what;
        // The kept levels are the blob's last bytes, all of them delivered.
        ASSERT_EQ(target.texels.size(), blob.size() - 24 - c.skipped) << c.what;
        EXPECT_TRUE(std::equal(target.texels.begin(), target.texels.end(), blob.begin() + 24 + c.skipped)) << c.what;
    }
}

// The size is 64 + 16 = 80 bytes for the plain texture and 480 for the cube, each followed by 100
// surplus bytes. After the cut at 50 the last chunk holds both real texels and surplus, so the
// receiver must clip it rather than drop it whole.
TEST(TextureBlob, BytesPastTheTexelDataAreIgnored) {
    for (bool cube : {false, true}) {
        datagen::TextureSpec spec = Spec(kTexFmtA8, 8, 8, 2, 0, cube);
        const uint64_t size = datagen::TextureSpecDataSize(spec);
        spec.texels.assign(size + 100, 0xEE);
        const auto blob = datagen::BuildTextureBlob(spec);
        TextureBlobReceiver r;
        Recorder target;  // asserts every range lies within the loaded size
        Feed(r, blob, {50}, target);
        EXPECT_EQ(target.texels.size(), size);
        // A chunk wholly past the end.
        r.ReceiveData(blob.data(), 10, static_cast<uint32_t>(24 + size + 5), 0, target);
    }
}

// Each case damages one header field of a valid 16 x 16 blob and expects the process to end, in
// contrast to render images, where a bad header just leaves no texture. The level case writes 9
// where a 16 x 16 chain has 5 (16, 8, 4, 2, 1).
TEST(TextureBlobDeathTest, HeadersThatCannotBeTexturesEnd) {
    struct Case {
        const char* what;
        uint32_t offset;
        uint32_t value;
        int bytes;
    } cases[] = {
        {"magic", 0, 0x39444351, 4},
        {"zero width", 16, 0, 2},
        {"zero height", 18, 0, 2},
        {"unknown format", 4, 77, 4},
        {"more levels than the chain", 21, 9, 1},
    };
    for (const Case& c : cases) {
        auto blob = datagen::BuildTextureBlob(Spec(kTexFmtA8R8G8B8, 16, 16, 1));
        // Header fields are little-endian, so the low byte goes first. The byte count keeps a
        // 2-byte width or 1-byte level count from spilling into the neighbouring field.
        for (int i = 0; i < c.bytes; ++i) blob[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
        // The statement runs in a child process, so the exit does not end the test run and the
        // loop goes on to the next case. Both the exit code and the message on stderr have to
        // match.
        EXPECT_EXIT(
            {
                TextureBlobReceiver r;
                Recorder target;
                r.ReceiveData(blob.data(), static_cast<uint32_t>(blob.size()), 0, 0, target);
            },
            ::testing::ExitedWithCode(kFatalExitCodeMainThread), "Corrupt texture data passed into PCTexture constructor!")
            << c.what;
    }
}

// Texel uploads ---------------------------------------------------------------

class TexelUpload : public ::testing::Test {
protected:
    // The chosen formats are shared state. TearDown runs even when an ASSERT has left the test
    // body early, so a substitute cannot leak into the next test.
    void TearDown() override { ClearTextureFormats(); }
};

TEST_F(TexelUpload, PaddedRowsAreCopiedRowByRowFromAnyOffset) {
    // Format, width, height, levels, faces. Level 0 has 3 rows of 20 bytes, level 1 is 2 x 1
    // texels or 8 bytes, so level 1 starts at 60 and the total is 68.
    const TexelSourceLayout layout{kTexFmtA8R8G8B8, 5, 3, 2, 1};
    std::vector<uint8_t> data(layout.TotalSize());
    // Counting from 1 keeps all 68 source bytes nonzero, so a zero in the destination can only
    // mean that nothing was written there.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    // The last argument adds 12 bytes to each destination row, giving a pitch of 32 against 20 in
    // the source. A copy that ignored the pitch would shift every row after the first.
    MemoryTexelLevels levels(kTexFmtA8R8G8B8, 5, 3, 2, 1, 12);
    // Chunks that start and end inside rows and cross the level boundary.
    for (uint64_t at = 0; at < data.size(); at += 7)
        ASSERT_TRUE(UploadTexelRange(layout, data.data() + at, at, std::min<uint64_t>(7, data.size() - at), nullptr,
                                     levels));
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(0, std::memcmp(levels.Level(0, 0).data() + y * 32, data.data() + y * 20, 20)) << y;
    EXPECT_EQ(levels.Level(0, 0)[20], 0);  // padding untouched
    EXPECT_EQ(0, std::memcmp(levels.Level(0, 1).data(), data.data() + 60, 8));
}

TEST_F(TexelUpload, NoSourceZeroesTheTouchedLevels) {
    const TexelSourceLayout layout{kTexFmtDXT5, 8, 8, 2, 1};
    MemoryTexelLevels levels(kTexFmtDXT5, 8, 8, 2, 1);
    levels.Level(0, 0).assign(levels.Level(0, 0).size(), 0xAA);
    levels.Level(0, 1).assign(levels.Level(0, 1).size(), 0xAA);
    // The range covers 10 bytes, yet all 64 of level 0 are cleared: without a source, the whole of
    // a touched level is zeroed. The 0xAA fill shows which bytes the call wrote.
    ASSERT_TRUE(UploadTexelRange(layout, nullptr, 0, 10, nullptr, levels));
    EXPECT_EQ(levels.Level(0, 0), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(levels.Level(0, 1)[0], 0xAA);  // not touched by the range
}

TEST_F(TexelUpload, CubeMapsAreLevelMajor) {
    const TexelSourceLayout layout{kTexFmtA8, 4, 4, 3, 6};
    std::vector<uint8_t> data(layout.TotalSize());
    // There are 96 + 24 + 6 = 126 bytes, so each value equals its own offset without wrapping, and
    // the first byte of a level tells where in the source it was read.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    MemoryTexelLevels levels(kTexFmtA8, 4, 4, 3, 6);
    ASSERT_TRUE(UploadTexelRange(layout, data.data(), 0, data.size(), nullptr, levels));
    EXPECT_EQ(levels.Level(0, 0)[0], 0);
    EXPECT_EQ(levels.Level(5, 0)[0], 5 * 16);
    EXPECT_EQ(levels.Level(0, 1)[0], 6 * 16);          // level 1 follows level 0 of every face
    EXPECT_EQ(levels.Level(2, 1)[0], 6 * 16 + 2 * 4);
    EXPECT_EQ(levels.Level(5, 2)[0], 6 * 16 + 6 * 4 + 5);
}

TEST_F(TexelUpload, SubstitutesConvertAndDecodeWholeUnitsOnly) {
    // Accepts neither DXT1 nor A8, so both need a substitute.
    struct Only {
        static bool Query(uint32_t f, void*) {
            return f == kTexFmtA8R8G8B8 || f == kTexFmtA1R5G5B5 || f == kTexFmtA4R4G4B4 || f == kTexFmtR5G6B5;
        }
    };
    ChooseTextureFormats({}, &Only::Query, nullptr);
    // DXT1 12 x 12 into A1R5G5B5, streamed through a kept copy in odd chunks,
    // matches decoding the whole level at once.
    const TexelSourceLayout layout{kTexFmtDXT1, 12, 12, 2, 1};
    const auto blob = datagen::BuildTextureBlob(Spec(kTexFmtDXT1, 12, 12, 2));
    const std::vector<uint8_t> data(blob.begin() + 24, blob.end());
    const PixelFormatInfo* sub = TextureSubstitute(kTexFmtDXT1);
    ASSERT_NE(sub, nullptr);
    // The substitute has 2 bytes per texel, so a row of 12 takes 24 bytes in the first set. The
    // second pads rows by 6 to 30, hence the different strides in the comparison.
    MemoryTexelLevels whole(sub->format, 12, 12, 2, 1), streamed(sub->format, 12, 12, 2, 1, 6);
    ASSERT_TRUE(UploadTexelRange(layout, data.data(), 0, data.size(), sub, whole));
    std::vector<uint8_t> copy(data.size(), 0);
    for (uint64_t at = 0; at < data.size(); at += 5) {
        const uint64_t n = std::min<uint64_t>(5, data.size() - at);
        std::memcpy(copy.data() + at, data.data() + at, n);
        uint64_t o = at, s = n;
        // A block can be decoded only as a whole, and a 5-byte chunk rarely ends on an 8-byte DXT1
        // block: bytes 5-9 touch blocks 0 and 1. The chunk is therefore stored in the kept copy
        // first, then the range is widened and uploaded from there. A block with bytes still to
        // come is decoded again when they arrive.
        WidenTexelRange(layout, &o, &s);
        ASSERT_TRUE(UploadTexelRange(layout, copy.data() + o, o, s, sub, streamed));
    }
    for (uint32_t y = 0; y < 12; ++y)
        EXPECT_EQ(0, std::memcmp(whole.Level(0, 0).data() + y * 24, streamed.Level(0, 0).data() + y * 30, 24)) << y;
    EXPECT_EQ(0, std::memcmp(whole.Level(0, 1).data(), streamed.Level(0, 1).data(), 12));
    // A8 has no substitute of its own here but A8R8G8B8.
    const PixelFormatInfo* a8 = TextureSubstitute(kTexFmtA8);
    ASSERT_NE(a8, nullptr);
    const TexelSourceLayout alpha{kTexFmtA8, 3, 1, 1, 1};
    const uint8_t texels[3] = {0x10, 0x20, 0x30};
    MemoryTexelLevels out(kTexFmtA8R8G8B8, 3, 1, 1, 1);
    // The data pointer belongs to the start of the range, not to the start of the texture, so
    // texel 1 is passed with offset 1. Texel 0 lies outside the range and stays 0; the others get
    // their A8 value as alpha over white.
    ASSERT_TRUE(UploadTexelRange(alpha, texels + 1, 1, 2, a8, out));
    uint32_t t[3];
    std::memcpy(t, out.Level(0, 0).data(), 12);
    EXPECT_EQ(t[0], 0u);
    EXPECT_EQ(t[1], 0x20FFFFFFu);
    EXPECT_EQ(t[2], 0x30FFFFFFu);
}

TEST_F(TexelUpload, LockFailureEndsTheUpload) {
    const TexelSourceLayout layout{kTexFmtA8, 4, 4, 1, 1};
    MemoryTexelLevels levels(kTexFmtA8, 4, 4, 1, 1);
    levels.m_failLocks = true;
    const uint8_t data[16] = {1};
    EXPECT_FALSE(UploadTexelRange(layout, data, 0, 16, nullptr, levels));
    // A level that was not locked must not be unlocked either.
    EXPECT_EQ(levels.m_unlocks, 0u);
}

// Render images ----------------------------------------------------------------

struct ImageRecorder : RenderImageReceiver::ITarget {
    int creates = 0;
    uint32_t width = 0, height = 0, format = 0;
    std::vector<uint8_t> texels;
    // The format arrives already translated from the file's index to a texture format. A render
    // image has one level, so the buffer is sized for that level alone.
    void CreateImageTexture(uint32_t w, uint32_t h, uint32_t f) override {
        ++creates;
        width = w;
        height = h;
        format = f;
        texels.assign(TextureLevelSize(f, w, h), 0);
    }
    void ReceiveTexels(const uint8_t* data, uint64_t offset, uint32_t size) override {
        ASSERT_LE(offset + size, texels.size());
        std::memcpy(texels.data() + offset, data, size);
    }
};

TEST(RenderImage, HeaderSplitAcrossChunksIsGatheredFirst) {
    const auto blob = datagen::BuildRenderImage(5, 10, 6);  // DXT1: 3 x 2 blocks
    ASSERT_EQ(blob.size(), 128u + 48);
    // The first three sizes leave the header incomplete, 128 ends exactly with it and 150 brings
    // 22 texel bytes along. After 127, the next chunk of 9 holds one header byte and 8 texel
    // bytes.
    for (uint32_t first : {1u, 60u, 127u, 128u, 150u}) {
        RenderImageReceiver r;
        ImageRecorder target;
        r.ReceiveData(blob.data(), first, 0, target);
        EXPECT_EQ(target.creates, first >= 128 ? 1 : 0) << first;
        for (uint32_t at = first; at < blob.size(); at += 9)
            r.ReceiveData(blob.data() + at, std::min<uint32_t>(9, static_cast<uint32_t>(blob.size()) - at), at,
                          target);
        EXPECT_EQ(target.creates, 1);
        EXPECT_EQ(target.format, kTexFmtDXT1);
        EXPECT_EQ(target.width, 10u);
        EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 128, blob.end()), target.texels) << first;
    }
}

TEST(RenderImage, UnusableHeadersLeaveTheImageWithoutATexture) {
    struct Case {
        uint32_t index, width, height;
    } cases[] = {{11, 4, 4}, {0xFFFFFFFF, 4, 4}, {3, 0, 4}, {3, 4, 70000}};
    for (const Case& c : cases) {
        auto blob = datagen::BuildRenderImage(c.index, c.width, c.height, std::vector<uint8_t>(64, 1));
        RenderImageReceiver r;
        ImageRecorder target;
        r.ReceiveData(blob.data(), static_cast<uint32_t>(blob.size()), 0, target);
        EXPECT_EQ(target.creates, 0) << c.index;
        // A complete header and a usable one are separate answers: gathering has finished, but the
        // format index or the size was refused.
        EXPECT_TRUE(r.HeaderComplete());
        EXPECT_FALSE(r.Usable());
    }
    // Starts at 1 so that the 0 written for index 4 is visible. The call succeeds there, so a
    // caller cannot take a format of 0 for failure.
    uint32_t format = 1;
    EXPECT_TRUE(RenderImageFormat(4, &format));
    EXPECT_EQ(format, 0u);
    EXPECT_TRUE(RenderImageFormat(10, &format));
    EXPECT_EQ(format, kTexFmtA8R8G8B8);
}

TEST(TextureWriter, HeadersOfEveryBlobFormat) {
    for (uint32_t format : {kTexFmtA8R8G8B8, kTexFmtX8R8G8B8, kTexFmtR5G6B5, kTexFmtX1R5G5B5, kTexFmtA1R5G5B5,
                            kTexFmtA4R4G4B4, kTexFmtA8L8, kTexFmtA8, kTexFmtDXT1, kTexFmtDXT2, kTexFmtDXT3,
                            kTexFmtDXT4, kTexFmtDXT5}) {
        // 20 x 12 with 5 levels is the full chain (20, 10, 5, 2, 1), so the sizes include levels
        // smaller than a DXT block.
        const auto blob = datagen::BuildTextureBlob(Spec(format, 20, 12, 5));
        const TextureHeader h = LoadTextureHeader(blob.data());
        EXPECT_EQ(CheckTextureHeader(h), nullptr) << format;
        EXPECT_EQ(h.dataSize, blob.size() - 24) << format;
        EXPECT_EQ(h.depthByte, 32) << format;
        EXPECT_EQ(h.dataSize, TextureDataSize(h)) << format;
    }
    const auto solid = datagen::BuildSolidTexture(1, 1, 0xFF102030u);
    // The colour is given as 0xAARRGGBB and stored low byte first, which puts blue in front and
    // alpha last.
    EXPECT_EQ(std::vector<uint8_t>(solid.begin() + 24, solid.end()), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF}));
}

}  // namespace
}  // namespace qel

namespace qel {
namespace {

// Every texture of the demo data streams through the loader in small chunks.
TEST(DemoTextures, EverySectionIsATextureTheLoaderTakes) {
    const auto file = datagen::BuildDemoTextureResFile();
    const ResHeader header = LoadResHeader(file.data());
    ASSERT_EQ(header.sectionCount, 5u);
    std::vector<ResSectionRecord> records;
    for (uint32_t i = 0; i < header.sectionCount; ++i)
        records.push_back(LoadResSectionRecord(file.data() + kResHeaderSize + i * kResSectionRecordSize));
    std::string why;
    // Ends the test before any blob pointer is derived from records that do not fit the file.
    ASSERT_TRUE(CheckResLayout(header, records, file.size(), &why)) << why;
    uint64_t at = ResSectionsStart(header);
    std::vector<uint32_t> formats;
    for (uint32_t i = 0; i < records.size(); ++i) {
        const ResSectionRecord& r = records[i];
        EXPECT_EQ(r.type, datagen::kTextureSectionType);
        EXPECT_EQ(r.SubType(), datagen::kTextureSectionSubType);
        const uint8_t* blob = file.data() + ResSectionDataStart(at, r, true);
        const TextureHeader h = LoadTextureHeader(blob);
        ASSERT_EQ(CheckTextureHeader(h), nullptr);
        EXPECT_EQ(r.dataSize, kTextureHeaderSize + TextureDataSize(h));
        // A cube is noted as 0 whatever its format, which is the last entry of the expected list.
        formats.push_back(h.IsCube() ? 0 : h.format);
        TextureBlobReceiver receiver;
        Recorder target;
        for (uint32_t o = 0; o < r.dataSize; o += 13)
            receiver.ReceiveData(blob + o, std::min<uint32_t>(13, r.dataSize - o), o, 0, target);
        EXPECT_EQ(target.texels, std::vector<uint8_t>(blob + 24, blob + r.dataSize));
        // Sections are found by walking: each start depends on the end of the one before, and the
        // last section is marked because its end is worked out with that flag. This has to come
        // after the data start has been taken from the old position.
        at = ResSectionEnd(at, r, i + 1 == records.size(), true);
    }
    EXPECT_EQ(formats, (std::vector<uint32_t>{kTexFmtA8R8G8B8, kTexFmtDXT1, kTexFmtDXT5, kTexFmtA8, 0}));
}

}  // namespace
}  // namespace qel
