/*
 * Follows vertex data from its description to the device: layouts get offsets, strides and a hash,
 * buffers are carved out of shared blocks, and a layout joined with a signature becomes a stream
 * declaration. The hash, layout and range allocator tests need no device. The fixture tests start
 * a null device before making any pool, then read its call log to see which buffers were created,
 * locked or bound. A test frees the layouts it builds, while declarations stay with their cache.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/util/crc32.h"
#include "null_system_fixture.h"
#include "platform/gfx/null_gfx.h"
#include "render/backend/hash64.h"
#include "render/backend/material_slot_block.h"
#include "render/backend/pc_buffer_pools.h"
#include "render/backend/pc_state_manager.h"
#include "render/backend/pc_stream_decl.h"
#include "render/backend/range_allocator.h"
#include "render/backend/vertex_layout.h"

namespace qel {
namespace {

TEST(Hash64, KnownValues) {
    EXPECT_EQ(Hash64("abc", 3), 0x93F9A8965E495C70ull);
    // A null pointer with length 0 is valid input and gives all ones, not 0.
    EXPECT_EQ(Hash64(nullptr, 0), 0xFFFFFFFFFFFFFFFFull);
}

TEST(VertexLayout, AttributeKeysAreTheCrcOfTheirNames) {
    // The length leaves out the terminating zero; counting it would give another key.
    EXPECT_EQ(VertexAttributeKey(kAttrTexcoord1), ComputeCrc32("Texcoord1", 9));
    EXPECT_EQ(VertexAttributeKey(kAttrPBTexcoord4), ComputeCrc32("PBTexcoord4", 11));
    EXPECT_NE(VertexAttributeKey(kAttrColor1), VertexAttributeKey(kAttrColor2));
}

// Layouts A and D have the same offsets but strides of 32 and 48, so comparing offsets alone would
// not tell them apart.
TEST(VertexLayout, BuiltinLayoutsGetTheirOffsetsAndStrides) {
    struct Case {
        BuiltinVertexLayout which;
        std::vector<uint16_t> offsets;
        uint8_t stride;
    } cases[] = {{kLayoutA, {0, 12, 16, 24}, 32}, {kLayoutB, {0, 12}, 16}, {kLayoutC, {0, 12, 20}, 32},
                 {kLayoutD, {0, 12, 16, 24}, 48}};
    for (const Case& c : cases) {
        VertexLayout* layout = BuildBuiltinVertexLayout(c.which);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->stride0, c.stride) << c.which;
        // Must hold before the loop, which indexes the elements by the expected count.
        ASSERT_EQ(layout->count, c.offsets.size());
        for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(layout->Elements()[i].offset, c.offsets[i]) << c.which;
        EXPECT_NE(layout->hash, 0u);
        FreeVertexLayout(layout);
    }
}

TEST(VertexLayout, FinalisingIsDoneOnceAndTheHashFollowsTheStrides) {
    VertexLayout* a = BuildBuiltinVertexLayout(kLayoutB);
    VertexLayout* b = BuildBuiltinVertexLayout(kLayoutB);
    EXPECT_EQ(a->hash, b->hash);
    const uint64_t hash = a->hash;
    a->Elements()[1].offset = 40;  // a second finalise changes nothing
    EXPECT_TRUE(FinaliseVertexLayout(a));
    EXPECT_EQ(a->Elements()[1].offset, 40);
    EXPECT_EQ(a->hash, hash);
    // Element fields are key, offset, type and stream. The offsets are left at 0 for the builder
    // to fill in.
    const VertexLayoutElement e[] = {{VertexAttributeKey(kAttrPosition), 0, 2, 0}, {VertexAttributeKey(kAttrColor1), 0, 4, 0}};
    // An explicit stride of 20, where layout B comes to 16, must reach the hash. A stride of 0, as
    // in the calls below, lets the builder add it up from the elements.
    VertexLayout* wide = BuildVertexLayout(e, 2, 20);
    EXPECT_NE(wide->hash, b->hash);
    // Types above 20 take no bytes; stream 1 runs its own offsets.
    const VertexLayoutElement mixed[] = {{1, 0, 21, 0}, {2, 0, 3, 1}, {3, 0, 0, 0}, {4, 0, 1, 1}};
    // In stream 0 the type 21 element takes no room, so the next one also lands at 0 and the
    // stride is its 4 bytes. In stream 1 the first element takes 16 bytes, the second starts there
    // and takes 8, which makes 24.
    VertexLayout* m = BuildVertexLayout(mixed, 4, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Elements()[2].offset, 0);
    EXPECT_EQ(m->Elements()[3].offset, 16);
    EXPECT_EQ(m->stride0, 4);
    EXPECT_EQ(m->stride1, 24);
    // A stream other than 0 and 1 makes the layout invalid.
    const VertexLayoutElement bad[] = {{1, 0, 2, 2}};
    EXPECT_EQ(BuildVertexLayout(bad, 1, 0), nullptr);
    for (VertexLayout* l : {a, b, wide, m}) FreeVertexLayout(l);
}

// Keeps the order in which the allocator visits its free ranges. The tests compare whole lists and
// take front() as the lowest range, so they depend on ascending offsets.
std::vector<std::pair<uint32_t, uint32_t>> FreeRanges(const RangeAllocator& r) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    r.ForEachFree([&](uint32_t start, uint32_t size) { out.emplace_back(start, size); });
    return out;
}

TEST(RangeAllocator, AlignmentIsWithinTheBlockAndNoRangeCrossesOne) {
    RangeAllocator r(1000);
    const auto a = r.Alloc(12 * 5, 12);
    // The first range ends at 60, so this one moves up to 64 and ends at 160. That leaves 840
    // bytes in block 0, too few for the 900 asked for next.
    const auto b = r.Alloc(32 * 3, 32);
    ASSERT_NE(a.node, nullptr);
    ASSERT_NE(b.node, nullptr);
    EXPECT_EQ(a.offset, 0u);
    // Alignment counts from the start of the block, hence the first modulo: 1000 is not a multiple
    // of 32, so an aligned place in a later block need not be a multiple of 32 overall.
    EXPECT_EQ(b.offset % 1000 % 32, 0u);
    EXPECT_GE(b.offset, 60u);
    // A request that does not fit the rest of block 0 goes to block 1 whole.
    const auto c = r.Alloc(900, 1);
    ASSERT_NE(c.node, nullptr);
    EXPECT_EQ(c.offset / 1000, (c.offset + 899) / 1000);
    for (const auto& [start, size] : FreeRanges(r)) EXPECT_EQ(start / 1000, (start + size - 1) / 1000) << start;
}

TEST(RangeAllocator, ExactlyOneBlockFitsAndOneByteMoreFails) {
    RangeAllocator r(4096);
    const auto whole = r.Alloc(4096, 1);
    ASSERT_NE(whole.node, nullptr);
    EXPECT_EQ(r.Committed(), 4096u);
    // Adding blocks cannot help here, because a range has to lie within a single one.
    EXPECT_EQ(r.Alloc(4097, 1).node, nullptr);
    const auto next = r.Alloc(4096, 4);
    ASSERT_NE(next.node, nullptr);
    EXPECT_EQ(next.offset, 4096u);
    // The second argument caps the total. After 4000 bytes only 96 are left in the one permitted
    // block, so 200 would need a second block and the request fails.
    RangeAllocator limited(4096, 4096);
    ASSERT_NE(limited.Alloc(4000, 1).node, nullptr);
    EXPECT_EQ(limited.Alloc(200, 1).node, nullptr);  // past the limit
}

TEST(RangeAllocator, FreeingMergesWithFreeNeighbours) {
    // Four 128-byte ranges and a free rest; each case frees some and checks the free ranges.
    struct Case {
        const char* name;
        // The ranges start at 0, 128, 256 and 384. The last one stays allocated in all cases,
        // which keeps the free rest at 512 from joining the merge.
        std::vector<int> freeFirst;  // freed before the one under test
        int freed;
        std::vector<std::pair<uint32_t, uint32_t>> expected;
    } cases[] = {
        {"no free neighbour", {}, 1, {{128, 128}, {512, 512}}},
        {"free next only", {2}, 1, {{128, 256}, {512, 512}}},
        {"free previous only", {0}, 1, {{0, 256}, {512, 512}}},
        {"both free", {0, 2}, 1, {{0, 384}, {512, 512}}},
    };
    for (const Case& c : cases) {
        RangeAllocator r(1024);
        RangeAllocator::Allocation a[4];
        for (auto& x : a) x = r.Alloc(128, 1);
        for (int i : c.freeFirst) r.Free(a[i].node);
        r.Free(a[c.freed].node);
        EXPECT_EQ(FreeRanges(r), c.expected) << c.name;
    }
}

TEST(RangeAllocator, SmallPaddingIsKeptAndLargePaddingIsSplitOff) {
    RangeAllocator r(4096);
    ASSERT_NE(r.Alloc(10, 1).node, nullptr);
    const auto small = r.Alloc(16, 16);  // padding 6: kept in the node
    EXPECT_EQ(small.offset, 16u);
    const auto large = r.Alloc(256, 256);  // padding 224: a free range of its own
    EXPECT_EQ(large.offset, 256u);
    EXPECT_EQ(FreeRanges(r).front(), (std::pair<uint32_t, uint32_t>{32, 224}));
    // The node takes its 6 bytes of padding back with it: the free range starts at 10, not 16, and
    // 6 + 16 + 224 gives 246. Padding that was lost here would never become free again.
    r.Free(small.node);  // merges with the free range after it
    EXPECT_EQ(FreeRanges(r).front(), (std::pair<uint32_t, uint32_t>{10, 246}));
}

class BufferPools : public testing_gfx::NullSystemTest {};

TEST_F(BufferPools, StaticBuffersFillTheirPieceOfASharedBuffer) {
    ASSERT_NE(StartDevice(gfx::DefaultNullAdapter()), nullptr);
    PCStaticPool pool(PCStaticPool::kVertexBlockSize, PCStaticPool::kIndexBlockSize, false);
    const std::vector<float> a(3 * 3, 1.0f);
    // The two buffers get different fill values, so the read-back at the end shows whose data sits
    // at the second offset.
    const std::vector<float> b(8 * 3, 2.0f);
    PCStaticVertexBuffer va(&pool), vb(&pool);
    ASSERT_TRUE(va.Init(a.data(), 12, 3, nullptr));
    ASSERT_TRUE(vb.Init(b.data(), 32, 3, nullptr));
    EXPECT_EQ(va.GetD3DBuffer(), vb.GetD3DBuffer());
    // Drawing addresses a shared buffer by base vertex, in whole vertices, so a piece has to start
    // at a multiple of its stride. The first buffer uses 36 bytes; the next multiple of 32 is 64,
    // which is base vertex 2.
    EXPECT_EQ(vb.Allocation().offset % 32, 0u);
    EXPECT_EQ(vb.GetBaseVertex(), vb.Allocation().offset / 32);
    EXPECT_EQ(CountPrefix("CreateVertexBuffer 8388480 0 0 1"), 1);
    const uint16_t indices[] = {0, 1, 2};
    PCStaticIndexBuffer ib(&pool);
    ASSERT_TRUE(ib.Init(indices, 3));
    EXPECT_EQ(CountPrefix("CreateIndexBuffer 4194304 0 101 1"), 1);
    void* bits = nullptr;
    // Locks at the piece's own offset, as the start of the shared buffer belongs to the other
    // vertex buffer.
    ASSERT_TRUE(gfx::Succeeded(vb.GetD3DBuffer()->Lock(vb.Allocation().offset, 4, &bits, gfx::kLockReadOnly)));
    float first;
    std::memcpy(&first, bits, 4);
    vb.GetD3DBuffer()->Unlock();
    EXPECT_EQ(first, 2.0f);
}

TEST_F(BufferPools, PerFrameChunksAreLockedOnceAndDiscardedEachFrame) {
    ASSERT_NE(StartDevice(gfx::DefaultNullAdapter()), nullptr);
    PCVertexBufferMemPool pool(1024, 1);
    PCDynamicVertexBuffer first(&pool, 12, 10);
    PCDynamicVertexBuffer second(&pool, 32, 4);
    ASSERT_NE(first.Data(), nullptr);
    ASSERT_NE(second.Data(), nullptr);
    EXPECT_EQ(second.GetBaseVertex(), 4u);  // 120 bytes used, aligned up to 128
    // 256 of the 1024 bytes are in use by now, so 1000 more cannot fit and the buffer starts a
    // fresh chunk at base vertex 0.
    PCDynamicVertexBuffer third(&pool, 100, 10);  // 1000 bytes: a second chunk
    EXPECT_EQ(pool.ChunkCount(), 2u);
    EXPECT_EQ(third.GetBaseVertex(), 0u);
    // Two locks for three buffers: a chunk is locked when first used and stays so while more
    // buffers are placed in it.
    EXPECT_EQ(CountPrefix("Lock"), 2);
    // One byte more than a chunk holds. The failure shows as a null Data(), which callers have to
    // check.
    PCDynamicVertexBuffer tooLarge(&pool, 1, 1025);
    EXPECT_EQ(tooLarge.Data(), nullptr);
    // Unlocks both chunks, so pointers from Data() end with the frame. The chunks themselves are
    // kept: the next buffer starts again at 0 and the count stays at 2.
    pool.NextFrame();
    EXPECT_EQ(CountPrefix("Unlock"), 2);
    PCDynamicVertexBuffer again(&pool, 12, 1);
    EXPECT_EQ(again.GetBaseVertex(), 0u);
    EXPECT_EQ(pool.ChunkCount(), 2u);
}

class StreamDecls : public testing_gfx::NullSystemTest {
protected:
    // A signature block with its entries in one buffer.
    struct Signature {
        std::vector<uint8_t> bytes;
        const MaterialSlotBlock* Block() const { return reinterpret_cast<const MaterialSlotBlock*>(bytes.data()); }
    };
    // Lays the entries directly behind the block header, where the code under test reads them. The
    // hash is stored as given and not worked out from the entries, so signatures with different
    // entries need different hashes from the caller.
    static Signature MakeSignature(const std::vector<MaterialSlotEntry>& entries, uint64_t hash) {
        Signature s;
        s.bytes.resize(sizeof(MaterialSlotBlock) + entries.size() * sizeof(MaterialSlotEntry));
        MaterialSlotBlock block{hash, static_cast<uint32_t>(entries.size()), 0};
        std::memcpy(s.bytes.data(), &block, sizeof block);
        std::memcpy(s.bytes.data() + sizeof block, entries.data(), entries.size() * sizeof(MaterialSlotEntry));
        return s;
    }
    // The fallback is an index into the signature's own entry list, not an attribute: 3 means the
    // fourth entry. The four floats are the value used when neither the attribute nor a fallback
    // is found.
    static MaterialSlotEntry Entry(VertexAttribute a, uint16_t usage, uint32_t fallback = MaterialSlotEntry::kNoFallback,
                                   uint8_t modeMask = 0) {
        return MaterialSlotEntry{VertexAttributeKey(a), fallback, usage, modeMask, 0, {1.0f, 0.5f, 0.25f, 1.0f}};
    }
};

TEST_F(StreamDecls, LayoutDeclarationsNameUsagesByAttribute) {
    ASSERT_NE(StartDevice(gfx::DefaultNullAdapter()), nullptr);
    PCStaticPool pool(PCStaticPool::kVertexBlockSize, PCStaticPool::kIndexBlockSize, false);
    PCStreamDeclCache cache(&pool);
    VertexLayout* layout = BuildBuiltinVertexLayout(kLayoutA);
    PCStreamDecl* d = cache.GetStreamDecl(layout);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->Elements().size(), 4u);
    EXPECT_EQ(d->Elements()[1].usage, gfx::kUsageColor);
    EXPECT_EQ(d->Elements()[1].type, gfx::kDeclColor);
    EXPECT_EQ(d->Elements()[3].usage, gfx::kUsageTexCoord);
    EXPECT_EQ(d->Elements()[3].usageIndex, 1);
    EXPECT_NE(d->Declaration(), nullptr);
    // The same layout gives the same object, so the pointer is the cache's and the test does not
    // free it.
    EXPECT_EQ(cache.GetStreamDecl(layout), d);
    FreeVertexLayout(layout);
}

TEST_F(StreamDecls, SignatureDefaultsScalesAndFallbacks) {
    ASSERT_NE(StartDevice(gfx::DefaultNullAdapter()), nullptr);
    PCStaticPool pool(PCStaticPool::kVertexBlockSize, PCStaticPool::kIndexBlockSize, false);
    PCStreamDeclCache cache(&pool);
    // Position FLOAT3, short texture coordinates (type 19), a FLOAT3 normal.
    const VertexLayoutElement e[] = {{VertexAttributeKey(kAttrPosition), 0, 2, 0},
                                     {VertexAttributeKey(kAttrTexcoord2), 0, 19, 0},
                                     {VertexAttributeKey(kAttrNormal), 0, 2, 0}};
    VertexLayout* layout = BuildVertexLayout(e, 3, 0);
    const Signature sig = MakeSignature(
        {Entry(kAttrPosition, 1),
         Entry(kAttrColor1, 7),                 // missing, no fallback: a default
         Entry(kAttrTexcoord1, 9, 3),           // missing, falls back to Texcoord2
         Entry(kAttrTexcoord2, 10),
         Entry(kAttrNormal, 4),
         Entry(kAttrColor2, 8, 6),              // a fallback cycle ends in a default
         Entry(kAttrSkinWeights, 2, 5),
         Entry(kAttrTangent, 6, 99, 4)},        // skipped in the first mode
        0x1234567800000000ull);
    PCStreamDecl* d = cache.GetStreamDeclForSignature(layout, sig.Block(), 8, false, false);
    ASSERT_NE(d, nullptr);
    const auto& el = d->Elements();
    // Eight entries less the tangent. Both texture coordinates are present although the layout has
    // one, since the first reads the element of the second.
    ASSERT_EQ(el.size(), 7u);
    // Sorted by stream, then offset: stream 0 first.
    EXPECT_EQ(el[0].usage, gfx::kUsagePosition);
    EXPECT_EQ(el.back().stream, 1);
    int defaults = 0;
    for (const auto& x : el) {
        // The layout uses stream 0 alone, so whatever sits in stream 1 is a default.
        if (x.stream != 1) continue;
        EXPECT_EQ(x.type, gfx::kDeclFloat4);
        ++defaults;
    }
    EXPECT_EQ(defaults, 3);  // Color1, Color2, SkinWeights
    // Three defaults of four floats each.
    EXPECT_EQ(d->Defaults().size(), 12u);
    ASSERT_NE(d->DefaultsBuffer(), nullptr);
    EXPECT_NE(d->DefaultsBuffer()->GetD3DBuffer(), nullptr);
    EXPECT_FLOAT_EQ(d->TexcoordScales()[0], 1.0f / 2048.0f);  // Texcoord1 found as type 19
    EXPECT_FLOAT_EQ(d->TexcoordScales()[1], 1.0f / 2048.0f);
    EXPECT_FLOAT_EQ(d->NormalUnpack()[0], 1.0f);  // a FLOAT3 normal needs no unpacking
    EXPECT_FLOAT_EQ(d->NormalUnpack()[1], 0.0f);
    EXPECT_EQ(cache.GetStreamDeclForSignature(layout, sig.Block(), 8, false, false), d);
    // Another mode is another declaration: now the tangent (missing) is read too.
    PCStreamDecl* second = cache.GetStreamDeclForSignature(layout, sig.Block(), 8, false, true);
    EXPECT_NE(second, d);
    EXPECT_EQ(second->Elements().size(), 8u);
    // Empties the log so that the searches below see just the calls made by Apply.
    system_->Log().Clear();
    d->Apply(manager->StateManager());
    // 0.00048828125 is 1/2048, once for each of the two texture coordinates. The next check finds
    // the normal's scale of 1 and bias of 0 in constant 21.
    EXPECT_GE(Find("SetVertexShaderConstantF 254 0.00048828125 0.00048828125 0 0"), 0);
    EXPECT_GE(Find("SetVertexShaderConstantF 21 1 0 0 0"), 0);
    // The buffer of default values has to be bound along with the declaration, or the stream 1
    // elements would have no data to read.
    EXPECT_EQ(CountPrefix("SetStreamSource 1 "), 1);
    FreeVertexLayout(layout);
}

}  // namespace
}  // namespace qel
