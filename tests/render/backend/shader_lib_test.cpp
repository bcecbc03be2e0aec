#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datagen/shader_lib_writer.h"
#include "render/backend/pc_shader_lib.h"

namespace qel {
namespace {

datagen::ShaderEntrySpec Entry(uint32_t family, uint64_t hash, bool pixel = true) {
    return {family, hash, datagen::MinimalShaderTokens(pixel)};
}

PCShaderLib* Load(const datagen::Bytes& blob, uint32_t chunk = 7) {
    auto* lib = new PCShaderLib(static_cast<uint32_t>(blob.size()), 42);
    for (uint32_t at = 0; at < blob.size(); at += chunk) {
        const uint32_t n = std::min<uint32_t>(chunk, static_cast<uint32_t>(blob.size()) - at);
        lib->ReceiveData(blob.data() + at, at, n, at + n == blob.size());
    }
    return lib;
}

TEST(ShaderLib, VariantsWithoutOffsetsHaveNoShader) {
    PCShaderLib* lib = Load(datagen::BuildShaderLibrary(1, datagen::BuildShaderTable({}, {-1, -1, -1})));
    ASSERT_NE(lib->Table(), nullptr);
    EXPECT_EQ(lib->Table()->VariantCount(), 3u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(lib->Table()->GetShaderVariant(i), nullptr);  // 3 is past the count
    lib->Release();
}

TEST(ShaderLib, SharedHashesShareOneShaderUntilBothTablesGo) {
    const int before = GetShaderManager().VertexCounters().created;
    PCShaderLib* a = Load(datagen::BuildShaderLibrary(0, datagen::BuildShaderTable({Entry(7, 0xABCD, false)}, {0})));
    PCShaderLib* b = Load(datagen::BuildShaderLibrary(0, datagen::BuildShaderTable({Entry(8, 0xABCD, false)}, {0})));
    PCShaderBase* shared = a->Table()->GetShaderVariant(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(b->Table()->GetShaderVariant(0), shared);
    EXPECT_EQ(shared->refCount, 2);
    EXPECT_EQ(GetShaderManager().VertexCounters().created, before + 1);
    a->Release();
    EXPECT_EQ(shared->refCount, 1);
    b->Release();
    EXPECT_EQ(GetShaderManager().VertexCounters().created, before);
    // Hash 0 is never shared, even for identical code.
    PCShaderLib* c = Load(datagen::BuildShaderLibrary(0, datagen::BuildShaderTable({Entry(7, 0, false)}, {0})));
    PCShaderLib* d = Load(datagen::BuildShaderLibrary(0, datagen::BuildShaderTable({Entry(7, 0, false)}, {0})));
    EXPECT_NE(c->Table()->GetShaderVariant(0), d->Table()->GetShaderVariant(0));
    c->Release();
    d->Release();
}

TEST(ShaderLib, PixelFamilyIdsToggleOncePerOddVariant) {
    // Offsets {A, B, A, A}: A toggled by variant 3, B by variant 1.
    PCShaderLib* lib = Load(datagen::BuildShaderLibrary(
        1, datagen::BuildShaderTable({Entry(0x100, 0), Entry(0x200, 0)}, {0, 1, 0, 0})));
    ASSERT_EQ(lib->Table()->VariantCount(), 4u);
    EXPECT_EQ(lib->Table()->GetShaderVariant(0)->Identifier(), 0x101u);
    EXPECT_EQ(lib->Table()->GetShaderVariant(1)->Identifier(), 0x201u);
    lib->Release();
    // Vertex libraries keep their ids.
    PCShaderLib* vertex = Load(datagen::BuildShaderLibrary(
        0, datagen::BuildShaderTable({Entry(0x100, 0, false)}, {-1, 0})));
    EXPECT_EQ(vertex->Table()->GetShaderVariant(1)->Identifier(), 0x100u);
    vertex->Release();
}

TEST(ShaderLib, TablesThatDoNotFitTheirDataHaveNoVariants) {
    const datagen::Bytes good = datagen::BuildShaderTable({Entry(1, 0)}, {0});
    auto patch32 = [](datagen::Bytes b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    auto patch16 = [](datagen::Bytes b, size_t at, uint16_t v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
        return b;
    };
    const uint32_t entry = 12;  // after the two words and one offset
    struct Case {
        const char* name;
        datagen::Bytes table;
    } cases[] = {
        {"variant count past the data", patch32(good, 0, 4000)},
        {"offset past the data", patch32(good, 8, 4000)},
        {"offset inside the offsets", patch32(good, 8, 4)},
        {"entry length below 16", patch16(good, entry + 4, 8)},
        {"entry length past the data", patch16(good, entry + 4, 200)},
        {"no version token", patch32(good, entry + 16, 0x12345678)},
        {"too short for a header", datagen::Bytes{4, 0, 0}},
    };
    for (const Case& c : cases) {
        PCShaderLib* lib = Load(datagen::BuildShaderLibrary(1, c.table));
        ASSERT_NE(lib->Table(), nullptr) << c.name;
        EXPECT_FALSE(lib->Table()->Valid()) << c.name;
        EXPECT_EQ(lib->Table()->VariantCount(), 0u) << c.name;
        EXPECT_EQ(lib->Table()->GetShaderVariant(0), nullptr) << c.name;
        lib->Release();
    }
    PCShaderLib* ok = Load(datagen::BuildShaderLibrary(1, good));
    EXPECT_TRUE(ok->Table()->Valid());
    ok->Release();
}

// Two entries that overlap: the odd variant's entry starts five bytes into the
// even one's, so the odd variant's family toggle flips the even entry's length
// by 256. Both pass the check before the toggle; after it the even one reaches
// past the data, and the table has no variants.
TEST(ShaderLib, AToggleThatBreaksAnOverlappingEntryLeavesNoVariants) {
    datagen::Bytes table(44, 0);
    auto put32 = [&table](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) table[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 8);           // two variants
    put32(8, 16);          // variant 0: the even entry
    put32(12, 21);         // variant 1: five bytes into it
    put32(16, 0x100);      // even entry: family
    table[20] = 24;        // its length (the toggle flips bit 0 of byte 21)
    table[25] = 20;        // the odd entry's length, inside the even one's hash
    put32(32, 0xFFFF0200); // the even entry's version
    put32(36, 0xFFFE0000); // its one token; with byte 40 the odd entry's version
    table[40] = 0xFF;
    PCShaderLib* lib = Load(datagen::BuildShaderLibrary(1, table));
    ASSERT_NE(lib->Table(), nullptr);
    EXPECT_FALSE(lib->Table()->Valid());
    EXPECT_EQ(lib->Table()->VariantCount(), 0u);
    lib->Release();

    // The same bytes as a vertex library are not toggled and load both entries.
    PCShaderLib* vertex = Load(datagen::BuildShaderLibrary(0, table));
    EXPECT_TRUE(vertex->Table()->Valid());
    EXPECT_EQ(vertex->Table()->VariantCount(), 2u);
    vertex->Release();
}

TEST(ShaderLib, BytesPastTheDataSizeAreRefused) {
    const datagen::Bytes blob = datagen::BuildShaderLibrary(1, datagen::BuildShaderTable({Entry(1, 0)}, {0}));
    PCShaderLib lib(static_cast<uint32_t>(blob.size()));
    EXPECT_FALSE(lib.ReceiveData(blob.data(), 8, static_cast<uint32_t>(blob.size()), false));
    EXPECT_FALSE(lib.ReceiveData(blob.data(), static_cast<uint32_t>(blob.size()) + 1, 0, false));
    EXPECT_TRUE(lib.ReceiveData(blob.data(), 0, static_cast<uint32_t>(blob.size()), true));
    EXPECT_TRUE(lib.Table()->Valid());
}

}  // namespace
}  // namespace qel
